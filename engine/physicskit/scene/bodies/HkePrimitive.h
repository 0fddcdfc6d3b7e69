#pragma once
// The primitives of a rigid body (BEGIN_PRIMITIVE kind ... END_PRIMITIVE):
// each makes at most one kit shape, placed in the body by its transform, with
// a mass and a collision mask that the body reader combines.
//
//   SphericalPrimitive  a kit sphere of RADIUS.
//   GeometricPrimitive  the named geometry of the scene as a kit box when
//                       DetectBox finds one (its frame composed into the
//                       transform), else as a convex hull (CONVEX TRUE,
//                       radius 0.01), else as the geometry's kit mesh.
//   PlanarPrimitive     refused by the registry.
//
// A geometric primitive naming a geometry that does not exist, or a bad one,
// prints "Unknown geometry used in Geometric Primitive" and makes no shape.
// A movable concave primitive (CONVEX FALSE, MASS above 0) is warned about
// and sets its geometry's mesh radius to 0.01, for every primitive sharing
// it. Values are not range-tested here: the kit refuses what it cannot use
// (a radius of 0, say) and the primitive then has no shape.

#include <span>

#include "physicskit/scene/reader/HkeElement.h"
#include "physicskit/scene/reader/HkeRegistry.h"
#include "platform/physics/KitShape.h"

class Geometry;
class RigidBody;

class HkePrimitive : public HkeElement {
 public:
  // The shape made, or null.
  KitShape* GetShape() const { return shape_.Get(); }
  float GetMass() const { return mass_; }
  // The primitive's frame in its body's frame (as the block gives it).
  const KitTransform& GetTransform() const { return transform_; }
  int32_t GetCollisionMask() const { return collisionMask_; }
  bool AreCollisionsDisabled() const { return collisionsDisabled_; }
  RigidBody& GetOwner() const { return owner_; }

 protected:
  explicit HkePrimitive(RigidBody& owner) : owner_(owner) {}

  // MASS, ROTATION, TRANSLATION and, from version 1350, COLLISION_MASK.
  void ReadPrimitiveCommon(HkeTokenReader& reader);
  void ReadCollisionsDisabled(HkeTokenReader& reader);

  RigidBody& owner_;
  float mass_ = 0;
  KitTransform transform_;
  int32_t collisionMask_ = 0;
  bool collisionsDisabled_ = false;
  KitRef<KitShape> shape_;
};

class SphericalPrimitive final : public HkePrimitive {
 public:
  explicit SphericalPrimitive(RigidBody& owner);

  const char* GetTypeName() const override { return "SphericalPrimitive"; }
  int GetInstanceCount() const override { return instances_; }
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

  float GetRadius() const { return radius_; }

 private:
  static inline int instances_ = 1;
  float radius_ = 0;
};

class GeometricPrimitive final : public HkePrimitive {
 public:
  explicit GeometricPrimitive(RigidBody& owner);

  const char* GetTypeName() const override { return "GeometricPrimitive"; }
  int GetInstanceCount() const override { return instances_; }
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

  // The geometry named by the block, or null when it named none usable.
  Geometry* GetGeometry() const { return geometry_; }
  bool IsConvex() const { return convex_; }

  // Whether the eight vertices are the corners of a box (within tolerance).
  // On yes: the half extents, and the box frame, which maps a point of the
  // box's own centred frame into the vertices' frame.
  static bool DetectBox(std::span<const Vector> vertices, float tolerance, Vector& halfExtents,
                        KitTransform& boxFrame);

 private:
  void MakeShape();

  static inline int instances_ = 1;
  Geometry* geometry_ = nullptr;
  bool convex_ = false;
};

// The primitive classes by kind keyword: geometric, spherical, then the
// refused planar kind.
const HkeRegistry<HkePrimitive, RigidBody>& HkePrimitiveRegistry();
