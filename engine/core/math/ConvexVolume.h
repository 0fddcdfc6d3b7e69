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
// volumes): it owns one heap Plane per entry and frees them in Clear and in
// its destructor; assignment copies the planes into new ones.
//
// Box tests take the box as centre and half size and answer 0 outside,
// 1 crossing, 2 wholly inside.

#include "core/base/DynamicArray.h"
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
};

static_assert(sizeof(ConvexVolume) == 16 * 16 + 4, "ConvexVolume is 16 planes and a count");

class ConvexVolumeResizable {
 public:
  ConvexVolumeResizable() = default;
  ConvexVolumeResizable(const ConvexVolumeResizable& other) { *this = other; }
  ConvexVolumeResizable& operator=(const ConvexVolumeResizable& other) {
    if (this == &other) return *this;
    Clear();
    for (int i = 0; i < other.planes.Size(); ++i) Add(*other.planes[i]);
    return *this;
  }
  ~ConvexVolumeResizable() { Clear(); }

  void Add(const Plane& plane) { planes.Add(new Plane(plane)); }
  void Clear() {
    for (int i = 0; i < planes.Size(); ++i) delete planes[i];
    planes.Clear();
  }
  int Size() const { return planes.Size(); }
  Plane& operator[](int i) const { return *planes[i]; }

  bool PointTest(const Vector& p) const {
    return convex_detail::PointInside(planes.Elements(), nullptr, planes.Size(), p);
  }
  int BoxTest(const Vector& centre, const Vector& halfSize) const {
    return convex_detail::BoxClass(planes.Elements(), nullptr, planes.Size(), centre, halfSize);
  }

 private:
  DynamicArray<Plane*> planes;
};
