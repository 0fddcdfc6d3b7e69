#include "core/math/ConvexPolygon.h"

#include <cmath>

ConvexPolygon& ConvexPolygon::operator=(const ConvexPolygon& other) {
  if (this == &other) return *this;
  tag = other.tag;
  count = other.count;
  for (int i = 0; i < count; ++i) points[i] = other.points[i];
  return *this;
}

void ConvexPolygon::Reverse() {
  for (int i = 0, j = count - 1; i < j; ++i, --j) {
    const Vector t = points[i];
    points[i] = points[j];
    points[j] = t;
  }
}

Vector ConvexPolygon::GetNormal() const {
  if (count < 3) return Vector(0, 0, 0);
  return Plane(points[0], points[1], points[2]).normal;
}

int ConvexPolygon::CreateFromPlane(const Plane& plane, float size) {
  const Vector& n = plane.normal;
  const float components[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
  int dominant = -1;
  float largest = -999999.0f;
  for (int axis = 0; axis < 3; ++axis)
    if (components[axis] > largest) {
      largest = components[axis];
      dominant = axis;
    }
  if (dominant < 0) {
    count = 0;
    return 0;
  }
  const Vector a = dominant == 2 ? Vector(1, 0, 0) : Vector(0, 0, 1);
  Vector u = a - n * n.Dot(a);
  u.Normalize();
  const Vector c = n * plane.d;
  const Vector w = u.Cross(n);
  const Vector sw = w * size, su = u * size;
  points[0] = c - sw + su;
  points[1] = c + sw + su;
  points[2] = c + sw - su;
  points[3] = c - sw - su;
  count = 4;
  return 1;
}

namespace {

enum Side { OnPlane = 0, InFront = 1, Behind = 2 };

Side SideOf(float d, float epsilon) {
  if (d > epsilon) return InFront;
  if (d < -epsilon) return Behind;
  return OnPlane;
}

// Appends within capacity; remembers an overflow instead of writing past it.
struct PieceWriter {
  ConvexPolygon& polygon;
  bool overflow = false;
  void Add(const Vector& p) {
    if (polygon.count >= ConvexPolygon::MaxPolyVerts)
      overflow = true;
    else
      polygon.points[polygon.count++] = p;
  }
};

// Where the edge from a to b crosses the plane. On an axis that the plane's
// normal is exactly aligned with, the coordinate is the plane's distance
// itself, so axis-aligned cuts land exactly on the plane.
Vector Crossing(const Plane& plane, const Vector& a, const Vector& b, float da, float db) {
  const float t = da / (da - db);
  const float n[3] = {plane.normal.x, plane.normal.y, plane.normal.z};
  const float pa[3] = {a.x, a.y, a.z};
  const float pb[3] = {b.x, b.y, b.z};
  float out[3];
  for (int axis = 0; axis < 3; ++axis) {
    if (n[axis] == 1.0f)
      out[axis] = plane.d;
    else if (n[axis] == -1.0f)
      out[axis] = -plane.d;
    else
      out[axis] = pa[axis] + (pb[axis] - pa[axis]) * t;
  }
  return Vector(out[0], out[1], out[2]);
}

}  // namespace

int ConvexPolygon::Classify(const Plane& plane, float epsilon) const {
  int front = 0, behind = 0;
  for (int i = 0; i < count; ++i) {
    const Side side = SideOf(plane.Distance(points[i]), epsilon);
    if (side == InFront) ++front;
    if (side == Behind) ++behind;
  }
  if (front == 0 && behind == 0) return 1;
  if (behind == 0) return 2;
  if (front == 0) return 3;
  return 4;
}

int ConvexPolygon::Split(const Plane& plane, ConvexPolygon& front, ConvexPolygon& back,
                         float epsilon) const {
  front.count = 0;
  back.count = 0;
  float distance[MaxPolyVerts];
  Side side[MaxPolyVerts];
  int inFront = 0, behind = 0;
  for (int i = 0; i < count; ++i) {
    distance[i] = plane.Distance(points[i]);
    side[i] = SideOf(distance[i], epsilon);
    if (side[i] == InFront) ++inFront;
    if (side[i] == Behind) ++behind;
  }
  if (inFront == 0) {
    back = *this;
    return SplitBack;
  }
  if (behind == 0) {
    front = *this;
    return SplitFront;
  }

  PieceWriter f{front}, b{back};
  for (int i = 0; i < count; ++i) {
    const int next = i + 1 < count ? i + 1 : 0;
    if (side[i] == OnPlane) {
      f.Add(points[i]);
      b.Add(points[i]);
      continue;
    }
    (side[i] == InFront ? f : b).Add(points[i]);
    if (side[next] != OnPlane && side[next] != side[i]) {
      const Vector cut = Crossing(plane, points[i], points[next], distance[i], distance[next]);
      f.Add(cut);
      b.Add(cut);
    }
  }
  if (f.overflow || b.overflow) {
    front.count = 0;
    back.count = 0;
    return SplitDegenerate;
  }
  if (front.count < 3 || back.count < 3) return SplitDegenerate;
  front.tag = tag;
  back.tag = tag;
  return SplitInTwo;
}

bool ConvexPolygon::ConvexVolumeTest(const ConvexVolumeResizable& volume, float distance) const {
  if (count == 0) return false;
  const Vector offset = GetNormal() * distance;
  Vector centre(0, 0, 0);
  for (int i = 0; i < count; ++i) centre += points[i];
  centre = centre * (1.0f / float(count));
  return volume.PointTest(centre + offset) || volume.PointTest(centre - offset);
}

bool ConvexPolygon::BoxTest(const BoundingBox& box, float distance) const {
  const Vector offset = GetNormal() * distance;
  for (int i = 0; i < count; ++i)
    if (box.Contains(points[i] + offset) || box.Contains(points[i] - offset)) return true;
  return false;
}

bool ConvexPolygon::BoxTestForBoxTypeZonePortalInclusion(const BoundingBox& box,
                                                         float distance) const {
  const Vector offset = GetNormal() * distance;
  BoundingBox swept;
  swept.Reset();
  for (int i = 0; i < count; ++i) {
    swept.AddPoint(points[i] + offset);
    swept.AddPoint(points[i] - offset);
  }
  return !(swept.min.x >= box.max.x || box.min.x >= swept.max.x || swept.min.y >= box.max.y ||
           box.min.y >= swept.max.y || swept.min.z >= box.max.z || box.min.z >= swept.max.z);
}

ConvexVolume ConvexPolygon::Extrude(float distance) const {
  ConvexVolume volume;
  if (count < 3 || count + 2 > ConvexVolume::MaxPlanes) return volume;
  const Vector o = GetNormal() * distance;
  volume.planes[0] = Plane(points[0] + o, points[1] + o, points[2] + o);
  volume.planes[1] = Plane(points[1] - o, points[0] - o, points[2] - o);
  for (int i = 0; i < count; ++i) {
    const Vector& a = points[i];
    const Vector& b = points[i + 1 < count ? i + 1 : 0];
    volume.planes[2 + i] = Plane(a - o, b - o, b + o);
  }
  volume.count = 2 + count;
  return volume;
}
