#pragma once
// Contacts of spheres with single triangles: the kit's own collision test
// for a sphere or a multi-sphere against a triangle (of a mesh, or a
// triangle shape), used by every kit world for those shape pairs in both
// orders. One contact point per sphere that touches the triangle:
//   - only from the triangle's front: the side its normal
//     (P1 - P0) x (P2 - P0) points to, the side the engine's level meshes
//     face (a degenerate triangle, of no area, has no back);
//   - when the centre is closer to the triangle than the reach (tolerance +
//     triangle radius + sphere radius; strictly);
//   - the normal points from the triangle towards the centre, the distance
//     is that between the two surfaces (negative when they overlap), the
//     position half-way between the surfaces.
// Degenerate triangles (zero area, collinear or coincident corners) are
// tested as their edges or their point; nothing divides by zero.

#include "platform/physics/KitMath.h"

// What a triangle's test needs, computed once from its corners.
struct KitTriangleData {
  Vector p0{0, 0, 0}, p1{0, 0, 0}, p2{0, 0, 0};
  float invDet = 0;     // 1 / (|e1|^2 |e0|^2 - (e0.e1)^2), e0 = P0 - P1, e1 = P2 - P1
  float e0Sq = 0;
  float e1Sq = 0;
  float e0DotE1 = 0;
  float planeScale = 0;  // 1 / |(P1 - P0) x (P2 - P0)|^2; 0 when degenerate
  bool degenerate = false;
};

KitTriangleData KitPrepareTriangle(const Vector& p0, const Vector& p1, const Vector& p2);

// The point of the triangle (corners in the same frame as point) nearest
// to point.
Vector KitClosestPointOnTriangle(const KitTriangleData& triangle, const Vector& p0,
                                 const Vector& p1, const Vector& p2, const Vector& point);

struct KitSphereContact {
  Vector position{0, 0, 0};
  Vector normal{0, 0, 0};  // from the triangle towards the sphere's centre
  float distance = 0;      // between the surfaces
};

// The triangle placed by triangleToWorld (its corners are the data's, in
// the triangle's frame) against a sphere at centre (world) of radius r; t
// is the triangle's radius. True, with contact filled, when it touches.
bool KitSphereTriangleContact(const KitTriangleData& triangle, const KitTransform& triangleToWorld,
                              const Vector& centre, float r, float t, float tolerance,
                              KitSphereContact& contact);
// Overlap without tolerance or side: (t + r)^2 > squared distance.
bool KitSpherePenetratesTriangle(const KitTriangleData& triangle,
                                 const KitTransform& triangleToWorld, const Vector& centre,
                                 float r, float t);
