// Picking: the entity under a pixel of a viewport, by the physics world's
// line trace or by the boxes of the placed entities.
#include "render/device/RenderDevice.h"
#include "world/World.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

constexpr float kTraceDepth = 1024.0f;

// The ray from origin along direction against the box, ends included: a
// ray that starts inside hits; otherwise the farthest of the distances at
// which it reaches the nearer face on each axis where it starts outside
// must be 0 or more, and the point there must lie within the box on the
// other two axes.
bool RayHitsBox(const Vector& origin, const Vector& direction, const BoundingBox& box) {
  const float o[3] = {origin.x, origin.y, origin.z};
  const float d[3] = {direction.x, direction.y, direction.z};
  const float lo[3] = {box.min.x, box.min.y, box.min.z};
  const float hi[3] = {box.max.x, box.max.y, box.max.z};
  bool inside = true;
  float t[3] = {-1.0f, -1.0f, -1.0f};
  for (int axis = 0; axis < 3; ++axis) {
    float face;
    if (o[axis] < lo[axis])
      face = lo[axis];
    else if (o[axis] > hi[axis])
      face = hi[axis];
    else
      continue;
    inside = false;
    if (d[axis] != 0.0f) t[axis] = (face - o[axis]) / d[axis];
  }
  if (inside) return true;
  int farthest = 0;
  for (int axis = 1; axis < 3; ++axis)
    if (t[axis] > t[farthest]) farthest = axis;
  if (!(t[farthest] >= 0.0f)) return false;
  for (int axis = 0; axis < 3; ++axis) {
    if (axis == farthest) continue;
    const float p = o[axis] + d[axis] * t[farthest];
    if (p < lo[axis] || p > hi[axis]) return false;
  }
  return true;
}

}  // namespace

Entity* World::PickEntity(const Viewport& viewport, int x, int y, int trace) {
  Entity* remembered = lastPicked;
  lastPicked = nullptr;
  // A viewport without a size or projection has no pixel to pick.
  if (viewport.width <= 0 || viewport.height <= 0 || viewport.projection.m[0][0] == 0.0f ||
      viewport.projection.m[1][1] == 0.0f)
    return nullptr;
  const Vector direction(
      (2.0f * float(x) / float(viewport.width) - 1.0f) / viewport.projection.m[0][0],
      -(2.0f * float(y) / float(viewport.height) - 1.0f) / viewport.projection.m[1][1], 1.0f);
  if (!trace) return PickByBoxes(viewport, direction);
  Entity* hit = PickByTrace(viewport, direction);
  if (!hit || hit == remembered) return nullptr;
  lastPicked = hit;
  return hit;
}

Entity* World::PickByTrace(const Viewport& viewport, const Vector& direction) {
  const Matrix cameraToWorld = viewport.view.Inverse();
  Vector along = cameraToWorld.RotateVector(direction);
  along.Normalize();
  const Vector from = cameraToWorld.GetRow(3);
  return GetWorldPhysicsLink().LineTraceEntity(*this, from, from + along * kTraceDepth);
}

Entity* World::PickByBoxes(const Viewport& viewport, const Vector& direction) const {
  for (Entity* entity = entityList; entity; entity = entity->worldNext) {
    if (!IsPickable(*entity)) continue;
    const Matrix viewToEntity = (entity->worldMatrix * viewport.view).Inverse();
    const Vector origin = viewToEntity.GetRow(3);
    const Vector along = viewToEntity.RotateVector(direction);
    if (RayHitsBox(origin, along, entity->localBox)) return entity;
  }
  return nullptr;
}
