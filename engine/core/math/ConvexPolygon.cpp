#include "core/math/ConvexPolygon.h"

#include <algorithm>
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

// Side codes are chosen so that an edge crosses the plane exactly when the
// codes of its ends XOR to 3 (one in front, one behind).
enum Side : unsigned char { OnPlane = 0, InFront = 1, Behind = 2 };

Side SideOf(float d, float epsilon) {
  if (d > epsilon) return InFront;
  if (d < -epsilon) return Behind;
  return OnPlane;
}

bool Crosses(Side a, Side b) { return (a ^ b) == 3; }

// Where the edge from a to b crosses the plane. On an axis that the plane's
// normal is exactly aligned with, the coordinate is the plane's distance
// itself, so axis-aligned cuts land exactly on the plane.
struct Cutter {
  Plane plane;
  bool aligned;  // some normal component is exactly 1 or -1

  explicit Cutter(const Plane& p)
      : plane(p),
        aligned(std::fabs(p.normal.x) == 1.0f || std::fabs(p.normal.y) == 1.0f ||
                std::fabs(p.normal.z) == 1.0f) {}

  Vector Crossing(const Vector& a, const Vector& b, float da, float db) const {
    const float t = da / (da - db);
    Vector out = a + (b - a) * t;
    if (aligned) {
      Snap(out.x, plane.normal.x);
      Snap(out.y, plane.normal.y);
      Snap(out.z, plane.normal.z);
    }
    return out;
  }

  void Snap(float& coordinate, float n) const {
    if (n == 1.0f)
      coordinate = plane.d;
    else if (n == -1.0f)
      coordinate = -plane.d;
  }
};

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

namespace {

// Split's walk (see there). Without a back piece (ClipToFront) the points
// behind are only counted, and a polygon wholly in front is not copied.
template <bool kBack>
int SplitPieces(const ConvexPolygon& polygon, const Plane& plane, ConvexPolygon& front,
                ConvexPolygon* back, float epsilon) {
  constexpr int kMax = ConvexPolygon::MaxPolyVerts;
  front.count = 0;
  if constexpr (kBack) back->count = 0;
  const int n = polygon.count;
  if (n == 0) {
    if constexpr (kBack) *back = polygon;
    return ConvexPolygon::SplitBack;
  }

  // One walk classifies the points and writes both pieces: each point goes
  // to its side (both when in the plane) followed by the cut of the edge to
  // the next point. A polygon wholly on one side is copied over what was
  // written. Every cut edge has one end on each side, so a piece holds at
  // most 3n/2 points: small polygons are cut straight into the outputs,
  // larger ones into scratch space first so that a piece that would overflow
  // is refused without writing past the outputs.
  Vector scratch[2][2 * kMax];
  const bool direct = 3 * n <= 2 * kMax;
  Vector* const frontStart = direct ? front.points : scratch[0];
  Vector* const backStart = kBack ? (direct ? back->points : scratch[1]) : nullptr;
  Vector* f = frontStart;
  [[maybe_unused]] Vector* b = backStart;
  int nb = 0;
  const auto toBack = [&](const Vector& point) {
    if constexpr (kBack) *b++ = point;
    ++nb;
  };
  // Kept by value: the stores into the pieces could otherwise alias it.
  const Cutter cutter(plane);
  const Plane& cutPlane = cutter.plane;
  Vector p = polygon.points[0];
  const float firstDistance = cutPlane.Distance(p);
  float d = firstDistance;
  Side side = SideOf(d, epsilon);
  const Side firstSide = side;
  int inFront = 0, behind = 0;
  for (int i = 0; i < n; ++i) {
    const bool last = i + 1 == n;
    const Vector next = polygon.points[last ? 0 : i + 1];
    const float nextDistance = last ? firstDistance : cutPlane.Distance(next);
    const Side nextSide = last ? firstSide : SideOf(nextDistance, epsilon);
    inFront += side == InFront;
    behind += side == Behind;
    if (side == OnPlane) {
      *f++ = p;
      toBack(p);
    } else {
      if (side == InFront)
        *f++ = p;
      else
        toBack(p);
      if (Crosses(side, nextSide)) {
        const Vector crossing = cutter.Crossing(p, next, d, nextDistance);
        *f++ = crossing;
        toBack(crossing);
      }
    }
    p = next;
    d = nextDistance;
    side = nextSide;
  }
  if (inFront == 0) {
    if constexpr (kBack) *back = polygon;
    return ConvexPolygon::SplitBack;
  }
  if (behind == 0) {
    if constexpr (kBack) front = polygon;
    return ConvexPolygon::SplitFront;
  }

  const int nf = int(f - frontStart);
  if (!direct) {
    if (nf > kMax || nb > kMax) return ConvexPolygon::SplitDegenerate;
    std::copy(frontStart, f, front.points);
    if constexpr (kBack) std::copy(backStart, b, back->points);
  }
  front.count = nf;
  if constexpr (kBack) back->count = nb;
  if (nf < 3 || nb < 3) return ConvexPolygon::SplitDegenerate;
  front.tag = polygon.tag;
  if constexpr (kBack) back->tag = polygon.tag;
  return ConvexPolygon::SplitInTwo;
}

}  // namespace

int ConvexPolygon::Split(const Plane& plane, ConvexPolygon& front, ConvexPolygon& back,
                         float epsilon) const {
  return SplitPieces<true>(*this, plane, front, &back, epsilon);
}

int ConvexPolygon::ClipToFront(const Plane& plane, ConvexPolygon& front, float epsilon) const {
  return SplitPieces<false>(*this, plane, front, nullptr, epsilon);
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
