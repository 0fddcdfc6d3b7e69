#pragma once
// Convex volumes: lists of planes whose normals face OUT of the volume. A
// point is inside when n . p - d <= 0 for every plane (a point on a plane is
// inside); a list without planes contains every point.
//
// ConvexVolume holds up to 16 planes by value and a count (view frusta,
// portal volumes, a spot light's volume, extruded polygons); it never
// allocates, so the visibility pass can build them on the stack. Its copy
// constructor copies all 16 slots, its assignment only the planes in use.
//
// ConvexVolumeResizable is the growable form (zone shapes, occlusion
// volumes): its planes lie by value in one growing array, which Clear
// empties without giving its storage back (a reference to a plane lasts
// until the next Add); copies and assignment copy the planes.
//
// Box tests take the box as centre and half size and answer 0 outside,
// 1 crossing, 2 wholly inside. A box that only touches a plane from inside
// is inside it; one that only touches it from outside is crossing, not
// outside. Tests allocate nothing and stop at the first plane that puts the
// box or point outside.

#include "core/base/DynamicArray.h"
#include "core/math/Matrix.h"
#include "core/math/Plane.h"
#include "core/math/Vector.h"

namespace convex_detail {

inline bool PointInside(const Plane* const* planes, const Plane* flat, int count, const Vector& p) {
  for (int i = 0; i < count; ++i) {
    const Plane& plane = planes ? *planes[i] : flat[i];
    if (plane.Distance(p) > 0.0f) return false;
  }
  return true;
}

inline int BoxClass(const Plane* const* planes, const Plane* flat, int count, const Vector& centre,
                    const Vector& halfSize) {
  int result = 2;
  for (int i = 0; i < count; ++i) {
    const Plane& plane = planes ? *planes[i] : flat[i];
    const float h = plane.Distance(centre);
    const float g = std::fabs(plane.normal.x) * halfSize.x +
                    std::fabs(plane.normal.y) * halfSize.y + std::fabs(plane.normal.z) * halfSize.z;
    if (g < h) return 0;
    if (h > -g) result = 1;
  }
  return result;
}

}  // namespace convex_detail

struct ConvexVolume {
  static constexpr int MaxPlanes = 16;

  Plane planes[MaxPlanes];
  int count = 0;

  ConvexVolume() = default;
  ConvexVolume(const ConvexVolume& other) = default;
  ConvexVolume& operator=(const ConvexVolume& other) {
    if (this == &other) return *this;
    count = other.count;
    for (int i = 0; i < count; ++i) planes[i] = other.planes[i];
    return *this;
  }

  // Appends a plane; false (and nothing added) when all 16 slots are used.
  bool Add(const Plane& plane) {
    if (count >= MaxPlanes) return false;
    planes[count++] = plane;
    return true;
  }

  bool PointTest(const Vector& p) const {
    return convex_detail::PointInside(nullptr, planes, count, p);
  }
  int BoxTest(const Vector& centre, const Vector& halfSize) const {
    return convex_detail::BoxClass(nullptr, planes, count, centre, halfSize);
  }

  // The six clip planes of a world-to-screen matrix m, facing out and
  // normalised, in the order left, right, top, bottom, near, far:
  //   left   -(m00 + m03), -(m10 + m13), -(m20 + m23); d = m30 + m33
  //   right    m00 - m03,    m10 - m13,    m20 - m23;  d = m33 - m30
  //   top      m01 - m03,    m11 - m13,    m21 - m23;  d = m33 - m31
  //   bottom -(m01 + m03), -(m11 + m13), -(m21 + m23); d = m31 + m33
  //   near    -m02,         -m12,         -m22;        d = m32
  //   far      m02 - m03,    m12 - m13,    m22 - m23;  d = m33 - m32
  static ConvexVolume FromClipMatrix(const Matrix& m);

  // The view volume through a convex opening: `opening` (the opening's own
  // plane, turned so that the eye is on its outer side) first, then one
  // plane through the eye and each edge of the polygon, points[i] to
  // points[i + 1] (Plane's three-point rule, so the points must wind with
  // the opening's plane), then `last` (the view's far plane): count + 2
  // planes. An opening of more than 14 points would overflow the 16 slots:
  // its last edge planes are left out, which only widens the volume, so
  // nothing seen through the opening is ever cut off.
  static ConvexVolume ThroughOpening(const Vector& eye, const Plane& opening, const Vector* points,
                                     int count, const Plane& last);
};

static_assert(sizeof(ConvexVolume) == 16 * 16 + 4, "ConvexVolume is 16 planes and a count");

class ConvexVolumeResizable {
 public:
  ConvexVolumeResizable() = default;
  ConvexVolumeResizable(const ConvexVolumeResizable& other) { *this = other; }
  ConvexVolumeResizable& operator=(const ConvexVolumeResizable& other) {
    if (this == &other) return *this;
    Clear();
    for (int i = 0; i < other.planes.Size(); ++i) Add(other.planes[i]);
    return *this;
  }
  ~ConvexVolumeResizable() = default;

  void Add(const Plane& plane) { planes.Add(plane); }
  // Empties the list; the storage stays for reuse (the destructor frees it).
  void Clear() { planes.FastClear(); }
  int Size() const { return planes.Size(); }
  int Capacity() const { return planes.Capacity(); }
  Plane& operator[](int i) const { return planes[i]; }

  bool PointTest(const Vector& p) const {
    return convex_detail::PointInside(nullptr, planes.Elements(), planes.Size(), p);
  }
  int BoxTest(const Vector& centre, const Vector& halfSize) const {
    return convex_detail::BoxClass(nullptr, planes.Elements(), planes.Size(), centre, halfSize);
  }

 private:
  DynamicArray<Plane> planes;
};
