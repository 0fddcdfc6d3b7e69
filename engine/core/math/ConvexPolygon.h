#pragma once
// ConvexPolygon: a convex polygon in 3D of at most 32 points, with an integer
// tag that copies and splits carry along (the scene renderer gives it its
// meaning; -1 in a new polygon). Portals are ConvexPolygons, the renderer
// clips them against view volumes, and decals cut triangles with them.
//
// Points are ordered around the polygon; its plane is the plane through
// points 0, 1 and 2, so the winding decides which way it faces.
//
// Fixed capacity, no allocation: polygons live on the stack and inside
// portals. Operations that would need more room refuse instead of writing
// past it: appending a 33rd point is ignored, Split reports -5 when a piece
// would exceed 32 points, and Extrude returns an empty volume (count 0) for
// a polygon that would need more than 16 planes or has fewer than 3 points.

#include "core/math/BoundingBox.h"
#include "core/math/ConvexVolume.h"
#include "core/math/Plane.h"
#include "core/math/Vector.h"

class ConvexPolygon {
 public:
  static constexpr int MaxPolyVerts = 32;

  // Results of Split.
  enum SplitResult {
    SplitInTwo = 0,
    SplitFront = 2,       // wholly in front: copied to front
    SplitBack = 3,        // wholly behind or in the plane: copied to back
    SplitDegenerate = -5  // a piece would have fewer than 3 (or more than 32) points
  };

  Vector points[MaxPolyVerts];  // slots past count are uninitialised
  int count;
  int tag;

  ConvexPolygon() : count(0), tag(-1) {}
  ConvexPolygon(const ConvexPolygon& other) = default;
  ConvexPolygon& operator=(const ConvexPolygon& other);

  ConvexPolygon& operator+=(const Vector& p) {
    if (count < MaxPolyVerts) points[count++] = p;
    return *this;
  }

  void Reverse();

  // A square of half side `size` lying on the plane. 0 (and an empty
  // polygon) when the plane's normal has no largest component (NaN).
  int CreateFromPlane(const Plane& plane, float size);

  // 1 every point within epsilon of the plane (also when empty), 2 all in
  // front or on it, 3 all behind or on it, 4 crossing.
  int Classify(const Plane& plane, float epsilon) const;

  // Cuts the polygon by the plane; see SplitResult. Both outputs are emptied
  // first; on -5 they keep what was appended before the cut failed (nothing
  // when a piece would have overflowed).
  int Split(const Plane& plane, ConvexPolygon& front, ConvexPolygon& back, float epsilon) const;
  // Split keeping only the front piece: the same result and, when it is
  // SplitInTwo or SplitDegenerate, the same front; on SplitFront the
  // polygon itself is the front (front is left empty), on SplitBack there
  // is none.
  int ClipToFront(const Plane& plane, ConvexPolygon& front, float epsilon) const;

  // True when the centroid moved `distance` along the normal, either way,
  // lies inside the volume. False for an empty polygon.
  bool ConvexVolumeTest(const ConvexVolumeResizable& volume, float distance) const;

  // True when some point moved `distance` along the normal, either way,
  // lies inside the box (bounds included).
  bool BoxTest(const BoundingBox& box, float distance) const;

  // True when the box swept by the polygon `distance` along both sides of its
  // normal overlaps the given box with positive extent on every axis
  // (touching does not count): a portal belongs to a box zone only then.
  bool BoxTestForBoxTypeZonePortalInclusion(const BoundingBox& box, float distance) const;

  // The prism swept `distance` along the normal: the front cap, the back cap
  // and one plane per edge, all facing out.
  ConvexVolume Extrude(float distance) const;

  // The unit normal of the polygon's plane; zero with fewer than 3 points.
  Vector GetNormal() const;
};
