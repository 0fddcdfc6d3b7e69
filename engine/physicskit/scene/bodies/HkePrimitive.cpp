/*
 * Reads primitive blocks and gives each a kit shape where it can. Both classes read the common
 * keys, then their own, make the shape, and read the collision switch before the block closes. A
 * geometric primitive looks its geometry up in the world and tries DetectBox on the vertices
 * first; only when that fails does CONVEX choose between a hull and the geometry's shared mesh. A
 * box also changes transform_, so the common keys must have been read before MakeShape runs.
 */
#include "physicskit/scene/bodies/HkePrimitive.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "physicskit/scene/bodies/HkeGeometry.h"
#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeWorld.h"
#include "platform/physics/PhysicsKit.h"

namespace {

// Ritter's bounding sphere: exact for the corners of a box (the first
// diameter found is a diagonal), close for anything else.
void BoundingSphere(std::span<const Vector> points, Vector& centre, float& radius) {
  auto farthest = [&](const Vector& from) {
    Vector best = from;
    // Lies below any squared distance, so even a point at distance 0 replaces it.
    float bestSq = -1;
    for (const Vector& p : points) {
      const float d = (p - from).LengthSq();
      if (d > bestSq) {
        bestSq = d;
        best = p;
      }
    }
    return best;
  };
  // Needs at least one point; DetectBox calls this only with eight.
  const Vector a = farthest(points[0]);
  const Vector b = farthest(a);
  centre = (a + b) * 0.5f;
  radius = (b - a).Length() * 0.5f;
  for (const Vector& p : points) {
    const float d = (p - centre).Length();
    if (d <= radius) continue;
    // The new sphere just takes in p and still touches the old one on the far side. With radius 2
    // and p at distance 4, the radius becomes 3 and the centre moves 1 towards p.
    const float grown = (radius + d) * 0.5f;
    centre += (p - centre) * ((grown - radius) / d);
    radius = grown;
  }
}

// The rotation whose matrix has the columns a1, a2, a3 (orthonormal).
KitQuat FromColumns(const Vector& a1, const Vector& a2, const Vector& a3) {
  // The digits are row, then column, so the components of a1 run down the first column.
  const float m00 = a1.x, m10 = a1.y, m20 = a1.z;
  const float m01 = a2.x, m11 = a2.y, m21 = a2.z;
  const float m02 = a3.x, m12 = a3.y, m22 = a3.z;
  KitQuat q;
  const float trace = m00 + m11 + m22;
  // Each branch takes its root from a sum that its test keeps clear of zero, because s is a
  // divisor. The identity has trace 3, so s is 4 and q is (0, 0, 0, 1). A half turn about x has
  // the diagonal 1, -1, -1 and trace -1; the next branch then gets s = 4 and q = (1, 0, 0, 0).
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = KitQuat((m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s);
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = KitQuat(0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s);
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = KitQuat((m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s);
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = KitQuat((m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s);
  }
  // Takes out the rounding error left in the axes, so the result is a unit quaternion.
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return KitQuat(q.x / length, q.y / length, q.z / length, q.w / length);
}

}  // namespace

void HkePrimitive::ReadPrimitiveCommon(HkeTokenReader& reader) {
  reader.ReadKey(hke::MASS, mass_);
  reader.ReadKey(hke::ROTATION, transform_.rotation);
  reader.ReadKey(hke::TRANSLATION, transform_.translation);
  // In older files the key is absent and the mask stays 0.
  if (reader.GetVersion() >= 1350) {
    reader.ReadKey(hke::COLLISION_MASK, collisionMask_);
  }
}

void HkePrimitive::ReadCollisionsDisabled(HkeTokenReader& reader) {
  reader.ReadKey(hke::COLLISIONS_DISABLED, collisionsDisabled_);
}

SphericalPrimitive::SphericalPrimitive(RigidBody& owner) : HkePrimitive(owner) {
  MakeDefaultName(instances_);
}

bool SphericalPrimitive::Import(HkeTokenReader& reader, HkeReport& report) {
  reader.ReadString(nameBuffer_);
  SetName(nameBuffer_);
  report.BeginSection("SPHERE PRIMITIVE", GetName().c_str());
  ReadPrimitiveCommon(reader);
  reader.ReadKey(hke::RADIUS, radius_);
  shape_ = owner_.GetWorld().GetKit().CreateSphere(radius_);
  ReadCollisionsDisabled(reader);
  reader.Expect(hke::END_PRIMITIVE);
  return report.EndSection();
}

GeometricPrimitive::GeometricPrimitive(RigidBody& owner) : HkePrimitive(owner) {
  MakeDefaultName(instances_);
}

bool GeometricPrimitive::Import(HkeTokenReader& reader, HkeReport& report) {
  reader.ReadString(nameBuffer_);
  SetName(nameBuffer_);
  report.BeginSection("GEOMETRIC PRIMITIVE", GetName().c_str());
  ReadPrimitiveCommon(reader);
  reader.ReadKey(hke::GEOMETRY, nameBuffer_);
  geometry_ = owner_.GetWorld().FindGeometry(nameBuffer_);
  // A bad geometry can still be found by name but has no vertices, so it is treated like an
  // unknown one.
  if (geometry_ && !geometry_->IsValid()) geometry_ = nullptr;
  if (!geometry_) HkePrintError("Unknown geometry used in Geometric Primitive");
  if (reader.GetVersion() >= 140) {
    // Before version 140 convex_ stays false, so whatever is not a box becomes a mesh.
    reader.ReadKey(hke::CONVEX, convex_);
  }
  if (!convex_ && mass_ > 0) {
    report.AddMessage(
        "Warning : Movable concave primitive. Notice that collisions between concave objects are "
        "not supported");
    // Comes before MakeShape, so a mesh built there starts with this radius; a mesh that already
    // exists is changed in place.
    if (geometry_) geometry_->SetMeshRadius(0.01f);
  }
  if (geometry_) MakeShape();
  ReadCollisionsDisabled(reader);
  reader.Expect(hke::END_PRIMITIVE);
  return report.EndSection();
}

void GeometricPrimitive::MakeShape() {
  PhysicsKit& kit = owner_.GetWorld().GetKit();
  const std::span<const Vector> vertices = geometry_->GetVertices();
  Vector halfExtents;
  KitTransform boxFrame;
  if (DetectBox(vertices, 0.01f, halfExtents, boxFrame)) {
    shape_ = kit.CreateBox(halfExtents);
    // The box frame goes on the right: a point of the centred box passes first into the vertices'
    // frame, then into the body's.
    transform_ = transform_ * boxFrame;
  } else if (convex_) {
    // The kit computes the planes, and keeps the faces it found for the
    // body's mass.
    shape_ = kit.CreateConvexHull(vertices, {}, 0.01f);
  } else {
    shape_ = KitRef<KitShape>(geometry_->GetMeshShape());
  }
}

bool GeometricPrimitive::DetectBox(std::span<const Vector> v, float tolerance, Vector& halfExtents,
                                   KitTransform& boxFrame) {
  if (v.size() != 8) return false;
  Vector centre;
  float radius = 0;
  BoundingSphere(v, centre, radius);
  // The corners of a box are all equally far from its centre. Writing the test as a negated "less
  // than" also refuses NaN distances.
  for (const Vector& p : v)
    if (!(std::fabs((p - centre).Length() - radius) < tolerance)) return false;

  // The two shortest edges from vertex 0 (the earlier one on equal lengths).
  Vector e1 = v[0] - v[1];
  Vector e2 = v[0] - v[2];
  // Vertices 1 and 2 seeded the pair, so the search starts at 3. In a 1 by 2 by 3 box the squared
  // distances from a corner are 1, 4, 9, 5, 10, 13 and 14; the two smallest, 1 and 4, are edges,
  // since a diagonal is longer than the edges it spans.
  for (size_t k = 3; k < 8; ++k) {
    const Vector c = v[0] - v[k];
    if (c.LengthSq() < e1.LengthSq()) {
      // The pair is not kept sorted, so e1 moves to e2 only when it is the shorter one, and the
      // longer of the two drops out. With squared lengths 9 and 4, a new 1 replaces the 9 and
      // leaves the 4.
      if (e1.LengthSq() < e2.LengthSq()) e2 = e1;
      e1 = c;
    } else if (c.LengthSq() < e2.LengthSq()) {
      e2 = c;
    }
  }
  // Both signs of a skew are refused: the kit's box needs a true rotation.
  if (!(std::fabs(e1.Dot(e2)) <= 0.00001f)) return false;
  Vector a1 = e1;
  // A zero length means that another vertex coincides with vertex 0, which leaves no direction to
  // use as an axis.
  if (a1.Normalize() == 0) return false;
  // Removes the small part of e2 along a1 that the skew tolerance let through, so the axes meet at
  // right angles.
  Vector a2 = e2 - a1 * a1.Dot(e2);
  if (a2.Normalize() == 0) return false;
  // The cross product makes the three axes right-handed whatever the vertex order, as FromColumns
  // needs for a true rotation.
  const Vector a3 = a1.Cross(a2);

  // Each corner must lie on a face pair of every axis.
  Vector low(FLT_MAX, FLT_MAX, FLT_MAX);
  Vector high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  Vector mapped[8];
  for (size_t i = 0; i < 8; ++i) {
    mapped[i] = Vector(a1.Dot(v[i]), a2.Dot(v[i]), a3.Dot(v[i]));
    low = Vector(std::min(low.x, mapped[i].x), std::min(low.y, mapped[i].y),
                 std::min(low.z, mapped[i].z));
    high = Vector(std::max(high.x, mapped[i].x), std::max(high.y, mapped[i].y),
                  std::max(high.z, mapped[i].z));
  }
  // Equal distance from the centre is not enough, as any eight points on one sphere have it. Each
  // coordinate along the axes must also lie within this distance of its lowest or highest value.
  constexpr float kFace = 0.001f;
  auto onFace = [&](float value, float lo, float hi) {
    return std::fabs(value - lo) <= kFace || std::fabs(value - hi) <= kFace;
  };
  for (const Vector& m : mapped)
    if (!onFace(m.x, low.x, high.x) || !onFace(m.y, low.y, high.y) || !onFace(m.z, low.z, high.z))
      return false;

  // If x runs from 2 to 6 along a1, the half extent is 2 and the middle 4.
  halfExtents = (high - low) * 0.5f;
  const Vector mid = (low + high) * 0.5f;
  // The middle is measured along the box's axes, so it is multiplied back through them to give a
  // translation in the vertices' frame.
  boxFrame = KitTransform(FromColumns(a1, a2, a3), a1 * mid.x + a2 * mid.y + a3 * mid.z);
  return true;
}

const HkeRegistry<HkePrimitive, RigidBody>& HkePrimitiveRegistry() {
  using Registry = HkeRegistry<HkePrimitive, RigidBody>;
  // Built once, on the first call. The planar entry has no creator and carries the message to
  // report instead.
  static const Registry registry{
      {hke::GeometricPrimitive, &Registry::MakeElement<GeometricPrimitive>},
      {hke::SphericalPrimitive, &Registry::MakeElement<SphericalPrimitive>},
      {hke::PlanarPrimitive, nullptr,
       "Planar primitives not supported in Havok 2, primitive not imported."},
  };
  return registry;
}
