#pragma once
// Worlds built in code for the visibility tests: box rooms joined by
// square portals, entities as boxes, convex anti-portals, and a viewport
// looking from an eye at a target.

#include <cmath>
#include <vector>

#include "core/math/BoundingBox.h"
#include "physicskit/hull/ConvexHull.h"
#include "render/camera/Camera.h"
#include "render/device/RenderDevice.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace vistest {

inline Zone* AddRoom(World& world, const Vector& lo, const Vector& hi) {
  Zone* zone = new Zone;
  zone->SetBox(BoundingBox(lo, hi));
  zone->index = world.AddNormalZone(zone);
  return zone;
}

// A portal of the four corners (in order), its plane in the world's table.
inline Portal* AddPortal(World& world, const std::vector<Vector>& corners) {
  Portal* portal = new Portal;
  for (const Vector& p : corners) portal->polygon += p;
  portal->BuildBox();
  portal->BuildOtherPoly();
  portal->planeIndex = world.CreatePlane(corners[0], corners[1], corners[2]);
  world.portals.Add(portal);
  return portal;
}

// The square opening of half size `half` around (at, cy, cz) in the plane
// x = at.
inline Portal* AddPortalX(World& world, float at, float cy, float cz, float half) {
  return AddPortal(world, {Vector(at, cy - half, cz - half), Vector(at, cy + half, cz - half),
                           Vector(at, cy + half, cz + half), Vector(at, cy - half, cz + half)});
}

// The same in the plane y = at around (cx, at, cz).
inline Portal* AddPortalY(World& world, float at, float cx, float cz, float half) {
  return AddPortal(world, {Vector(cx - half, at, cz - half), Vector(cx - half, at, cz + half),
                           Vector(cx + half, at, cz + half), Vector(cx + half, at, cz - half)});
}

// A placed entity (a plain one, or a level mesh: the pass counts meshes).
inline Entity* AddThing(World& world, const BoundingBox& box, bool mesh = false,
                        uint32_t flags = 0) {
  Entity* entity = mesh ? static_cast<Entity*>(new WorldMesh) : new Entity;
  entity->localBox = box;
  entity->flags |= flags;
  world.AddEntity(entity);
  entity->UpdateTransform(true);
  return entity;
}

inline BoundingBox Around(const Vector& centre, float half) {
  return BoundingBox(centre - Vector(half, half, half), centre + Vector(half, half, half));
}

// A convex anti-portal: the hull of the box's corners, linked like the
// level loader links one.
inline AntiPortal* AddAntiPortal(World& world, const BoundingBox& box) {
  AntiPortal* anti = new AntiPortal;
  DynamicArray<Vector> corners;
  for (int i = 0; i < 8; ++i)
    corners.Add(Vector(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                       i & 4 ? box.max.z : box.min.z));
  ComputeConvexHull(corners, anti->hullPoints, anti->hullTriangles);
  anti->BuildBox();
  anti->BuildConvex();
  anti->BuildTriangleAdjacencies();
  world.antiPortals.Add(anti);
  return anti;
}

// A viewport of 640 x 480 at the eye, looking at the target (the field of
// view horizontal, y up).
inline void Look(Viewport& viewport, const Vector& eye, const Vector& target,
                 float fieldOfView = 90.0f, float farPlane = 1000.0f) {
  Camera camera;
  camera.SetFOV(fieldOfView);
  camera.SetPosition(eye);
  Matrix view;
  const Vector forward = target - eye;
  const bool upright = std::fabs(forward.y) < 0.99f * forward.Length();
  camera.SetViewMatrix(view.LookAt(eye, target, upright ? Vector(0, 1, 0) : Vector(0, 0, 1)));
  viewport.width = viewport.deviceWidth = 640;
  viewport.height = viewport.deviceHeight = 480;
  viewport.nearPlane = 0.1f;
  viewport.farPlane = farPlane;
  viewport.Update(camera);
  viewport.SetCameraToScreen(1.0f);
  viewport.Update(camera);
}

}  // namespace vistest
