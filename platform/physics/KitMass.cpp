// Mass properties by moments: every shape gives its volume, first moment and
// second moment (the integral of x x^T) at unit density about its own
// origin; parts are moved into a common frame and added; the inertia about
// the centre of mass follows at the end. Sums run in double precision.

#include "platform/physics/KitMass.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/physics/BulletInternal.h"
#include "platform/physics/KitShape.h"

namespace {

struct V3 {
  double x = 0, y = 0, z = 0;
  V3() = default;
  V3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
  explicit V3(const Vector& v) : x(v.x), y(v.y), z(v.z) {}
  V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  V3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double Dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
  V3 Cross(const V3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

struct M3 {
  double m[3][3] = {};
  static M3 Outer(const V3& a, const V3& b) {
    M3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = a[i] * b[j];
    return r;
  }
  static M3 Diagonal(double a, double b, double c) {
    M3 r;
    r.m[0][0] = a;
    r.m[1][1] = b;
    r.m[2][2] = c;
    return r;
  }
  static M3 Rotation(const KitQuat& q) {
    M3 r;
    const V3 axes[3] = {V3(q.Rotate(Vector(1, 0, 0))), V3(q.Rotate(Vector(0, 1, 0))),
                        V3(q.Rotate(Vector(0, 0, 1)))};
    for (int c = 0; c < 3; ++c)
      for (int row = 0; row < 3; ++row) r.m[row][c] = axes[c][row];
    return r;
  }
  M3 operator+(const M3& o) const {
    M3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][j] + o.m[i][j];
    return r;
  }
  M3 operator*(double s) const {
    M3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][j] * s;
    return r;
  }
  M3 operator*(const M3& o) const {
    M3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r.m[i][j] += m[i][k] * o.m[k][j];
    return r;
  }
  V3 operator*(const V3& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
  M3 Transposed() const {
    M3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
    return r;
  }
  double Trace() const { return m[0][0] + m[1][1] + m[2][2]; }
};

// Volume (or mass), first moment and second moment about the frame origin.
struct Moments {
  double volume = 0;
  V3 first;
  M3 second;

  Moments& operator+=(const Moments& o) {
    volume += o.volume;
    first = first + o.first;
    second = second + o.second;
    return *this;
  }
  Moments operator*(double s) const { return {volume * s, first * s, second * s}; }

  // The same matter seen from the frame that placement maps into.
  Moments Placed(const KitTransform& placement) const {
    const M3 r = M3::Rotation(placement.rotation);
    const V3 t(placement.translation);
    const V3 f = r * first;
    return {
        volume, f + t * volume,
        r * second * r.Transposed() + M3::Outer(f, t) + M3::Outer(t, f) + M3::Outer(t, t) * volume};
  }
};

Moments SphereMoments(double r, const V3& centre) {
  const double volume = 4.0 / 3.0 * std::numbers::pi * r * r * r;
  const double s = volume * r * r / 5.0;
  return {volume, centre * volume, M3::Diagonal(s, s, s) + M3::Outer(centre, centre) * volume};
}

Moments BoxMoments(const V3& h, const V3& centre) {
  const double volume = 8.0 * h.x * h.y * h.z;
  return {volume, centre * volume,
          M3::Diagonal(volume * h.x * h.x / 3, volume * h.y * h.y / 3, volume * h.z * h.z / 3) +
              M3::Outer(centre, centre) * volume};
}

// A closed surface of triangles wound outwards: tetrahedra from the origin.
// The second moment is summed over its upper half and mirrored (each
// entry the same sum, in the same order, as the whole outer products give).
void AddTriangle(Moments& sum, const V3& a, const V3& b, const V3& c) {
  const double d = a.Dot(b.Cross(c));
  const V3 s = a + b + c;
  sum.volume += d / 6.0;
  sum.first = sum.first + s * (d / 24.0);
  const double pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, pc[3] = {c.x, c.y, c.z},
               ps[3] = {s.x, s.y, s.z};
  const double k = d / 120.0;
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) {
      const double add = (pa[i] * pa[j] + pb[i] * pb[j] + pc[i] * pc[j] + ps[i] * ps[j]) * k;
      sum.second.m[i][j] += add;
      if (j != i) sum.second.m[j][i] += add;
    }
}

// A solid box of the points' bounds, kept from being flat: what shapes
// without volume weigh as.
Moments BoundsMoments(std::span<const Vector> points) {
  if (points.empty()) return {};
  V3 lo(points[0]), hi(points[0]);
  for (const Vector& p : points) {
    lo = V3(std::min(lo.x, double(p.x)), std::min(lo.y, double(p.y)), std::min(lo.z, double(p.z)));
    hi = V3(std::max(hi.x, double(p.x)), std::max(hi.y, double(p.y)), std::max(hi.z, double(p.z)));
  }
  V3 h = (hi - lo) * 0.5;
  const double floor = std::max({h.x, h.y, h.z, 0.005}) * 0.01;
  h = V3(std::max(h.x, floor), std::max(h.y, floor), std::max(h.z, floor));
  return BoxMoments(h, (hi + lo) * 0.5);
}

bool Solid(const Moments& m, std::span<const Vector> points) {
  if (points.empty()) return false;
  const Moments bounds = BoundsMoments(points);
  return m.volume > bounds.volume * 1e-6;
}

// The solid convex hull of the shape's points, summed over its faces (each
// a fan of triangles) by the divergence theorem: the faces the kit kept
// when it made the shape, or else Bullet's hull found again. The shape's
// planes are not used: they were fitted to the hull builder's rounded
// corners, and matching points to them by distance loses faces.
Moments HullMoments(const KitConvexHullShape& hull) {
  const std::span<const Vector> vertices = hull.GetVertices();
  const KitHullFaces* faces = hull.GetFaces();
  KitHullFaces found;
  if (!faces) {
    BulletHullFaces(vertices, found);
    faces = &found;
  }
  if (faces->ends.size() < 4) return BoundsMoments(vertices);
  Moments sum;
  const std::vector<uint32_t>& corners = faces->corners;
  uint32_t begin = 0;
  for (const uint32_t end : faces->ends) {
    // Faces turn counter-clockwise seen from outside.
    for (uint32_t i = begin + 1; i + 1 < end; ++i)
      AddTriangle(sum, V3(vertices[corners[begin]]), V3(vertices[corners[i]]),
                  V3(vertices[corners[i + 1]]));
    begin = end;
  }
  if (sum.volume < 0) sum = sum * -1.0;
  return Solid(sum, vertices) ? sum : BoundsMoments(vertices);
}

Moments MeshMoments(const KitMeshShape& mesh) {
  Moments sum;
  const std::span<const Vector> v = mesh.GetVertices();
  for (const KitTriangle& t : mesh.GetTriangles())
    AddTriangle(sum, V3(v[t.a]), V3(v[t.b]), V3(v[t.c]));
  if (sum.volume < 0) sum = sum * -1.0;  // wound inwards
  // Only a closed surface encloses the same volume seen from any point: an
  // open one (a floor, a wall) has no inside and weighs as its bounds.
  const Moments bounds = BoundsMoments(v);
  const V3 shift = bounds.first * (1.0 / bounds.volume) + V3(1, 1, 1);
  double shifted = 0;
  for (const KitTriangle& t : mesh.GetTriangles()) {
    const V3 a = V3(v[t.a]) - shift, b = V3(v[t.b]) - shift, c = V3(v[t.c]) - shift;
    shifted += a.Dot(b.Cross(c)) / 6.0;
  }
  const bool closed = std::fabs(std::fabs(shifted) - sum.volume) <= 1e-4 * bounds.volume;
  return closed && Solid(sum, v) ? sum : bounds;
}

Moments ShapeMoments(const KitShape& shape) {
  switch (shape.GetType()) {
    case KitShapeType::Sphere:
      return SphereMoments(static_cast<const KitSphereShape&>(shape).GetRadius(), V3());
    case KitShapeType::Box:
      return BoxMoments(V3(static_cast<const KitBoxShape&>(shape).GetHalfExtents()), V3());
    case KitShapeType::ConvexVertices:
      return HullMoments(static_cast<const KitConvexHullShape&>(shape));
    case KitShapeType::BvTree:
      return MeshMoments(static_cast<const KitMeshShape&>(shape));
    case KitShapeType::MultiSphere: {
      Moments sum;
      for (const KitSphere& s : static_cast<const KitMultiSphereShape&>(shape).GetSpheres())
        sum += SphereMoments(s.radius, V3(s.centre));
      return sum;
    }
    case KitShapeType::List: {
      const auto& compound = static_cast<const KitCompoundShape&>(shape);
      Moments sum;
      for (int i = 0; i < compound.GetChildCount(); ++i)
        sum += ShapeMoments(compound.GetChild(i)).Placed(compound.GetChildPlacement(i));
      return sum;
    }
    default:
      return {};
  }
}

// Mass moments (volume = mass) to mass properties about the centre of mass.
KitMassProperties ToProperties(const Moments& m, double volume) {
  KitMassProperties out;
  out.volume = float(volume);
  if (!(m.volume > 0)) return out;
  const V3 centre = m.first * (1.0 / m.volume);
  const M3 c = m.second + M3::Outer(centre, centre) * -m.volume;
  const M3 inertia = M3::Diagonal(c.Trace(), c.Trace(), c.Trace()) + c * -1.0;
  out.mass = float(m.volume);
  out.centreOfMass = Vector(float(centre.x), float(centre.y), float(centre.z));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.inertia[i][j] = float(inertia.m[i][j]);
  return out;
}

KitMassProperties FromMoments(const Moments& unit, float mass) {
  if (!(unit.volume > 0) || !(mass > 0)) {
    KitMassProperties out;
    out.volume = float(std::max(unit.volume, 0.0));
    return out;
  }
  return ToProperties(unit * (mass / unit.volume), unit.volume);
}

}  // namespace

KitMassProperties KitSphereMass(float radius, float mass) {
  return FromMoments(SphereMoments(radius, V3()), mass);
}

KitMassProperties KitBoxMass(const Vector& halfExtents, float mass) {
  return FromMoments(BoxMoments(V3(halfExtents), V3()), mass);
}

KitMassProperties KitTriangleMass(const Vector& a, const Vector& b, const Vector& c, float mass,
                                  float thickness) {
  const V3 p(a), q(b), r(c);
  const V3 cross = (q - p).Cross(r - p);
  const double twiceArea = std::sqrt(cross.Dot(cross));
  if (!(twiceArea > 0) || !(thickness > 0)) return FromMoments({}, mass);
  const double area = 0.5 * twiceArea;
  const V3 n = cross * (1.0 / twiceArea);
  const V3 s = p + q + r;
  // The lamina's second moment (area / 12 times the corners' outer products
  // and their sum's), spread over the thickness, plus the thickness's own.
  const Moments plate{
      area * thickness, s * (area * thickness / 3.0),
      (M3::Outer(p, p) + M3::Outer(q, q) + M3::Outer(r, r) + M3::Outer(s, s)) *
              (area * thickness / 12.0) +
          M3::Outer(n, n) * (area * thickness * thickness * thickness / 12.0)};
  return FromMoments(plate, mass);
}

KitMassProperties KitShapeMass(const KitShape& shape, float mass) {
  return FromMoments(ShapeMoments(shape), mass);
}

KitMassProperties KitCombineMass(std::span<const KitPlacedMass> parts) {
  Moments sum;
  double volume = 0;
  for (const KitPlacedMass& part : parts) {
    const KitMassProperties& p = part.properties;
    if (!(p.mass > 0)) continue;
    // The inverse of inertia = tr(C) 1 - C: C = tr(I)/2 1 - I.
    M3 inertia;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) inertia.m[i][j] = p.inertia[i][j];
    const double half = inertia.Trace() / 2;
    const V3 centre(p.centreOfMass);
    const Moments own{
        p.mass, centre * p.mass,
        M3::Diagonal(half, half, half) + inertia * -1.0 + M3::Outer(centre, centre) * p.mass};
    sum += own.Placed(part.placement);
    volume += p.volume;
  }
  return ToProperties(sum, volume);
}
