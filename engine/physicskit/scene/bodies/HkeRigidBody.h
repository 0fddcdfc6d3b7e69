#pragma once
// Rigid body collections (BEGIN_COLLECTION RBCollection) and their rigid
// bodies (BEGIN_RIGID_BODY).
//
// A body block gives material, placement, velocities and flags, then one or
// more primitives (HkePrimitive.h). The reader makes one kit body of them:
//   shape     the one primitive's shape (wrapped in a placed compound unless
//             its placement is the identity within 0.001), or a compound of
//             all the shapes in file order, each placed unless at identity;
//   mass      the kit's combination of the primitives' masses (those above
//             0) at their placements; a body whose masses add up to exactly 0
//             is fixed and gets no velocity;
//   filter    the OR of the primitives' collision masks, with bit 31 added
//             when COLLISIONS_DISABLED is true (HkeCollisionFilters.h);
//   placement position TRANSLATION - rotate(ROTATION, DISPLACEMENT).
// Points of the block's body frame map into the kit body's frame by the
// frame adjustment (translation DISPLACEMENT), for the actions and
// constraints that name the body.
//
// A body with no shape, or a movable body whose inertia tensor holds a NaN
// or no positive first moment, or one the kit refuses, gets no kit body: the
// collection drops it, and later blocks cannot find it by name. Kept bodies
// enter the kit world at the end of their collection, after its disabled
// pairs are in the pair filter; a body that is not ACTIVE is then put to
// sleep.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "physicskit/scene/reader/HkeElement.h"
#include "platform/physics/KitBody.h"

class HkePrimitive;
class HkeWorld;
class RigidBodyCollection;
class Subspace;

class RigidBody final : public HkeElement {
 public:
  explicit RigidBody(RigidBodyCollection& owner);
  ~RigidBody() override;

  const char* GetTypeName() const override { return "RigidBody"; }
  int GetInstanceCount() const override { return instances_; }
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

  // Never null for a body kept by its collection.
  KitBody* GetKitBody() const { return body_.Get(); }
  // Every primitive the registry made, with or without a shape, in file order.
  const std::vector<std::unique_ptr<HkePrimitive>>& GetPrimitives() const { return primitives_; }
  const KitTransform& GetFrameAdjustment() const { return frameAdjustment_; }
  bool AreCollisionsDisabled() const { return collisionsDisabled_; }
  bool StartsInactive() const { return startsInactive_; }
  RigidBodyCollection& GetOwner() const { return owner_; }
  HkeWorld& GetWorld() const;

 private:
  struct Parts;
  void ReadPrimitives(HkeTokenReader& reader, HkeReport& report, Parts& parts);
  bool Build(HkeTokenReader& reader, HkeReport& report, Parts& parts);
  void Refuse(const char* text, HkeTokenReader& reader, HkeReport& report);

  static inline int instances_ = 1;
  RigidBodyCollection& owner_;
  std::vector<std::unique_ptr<HkePrimitive>> primitives_;
  KitRef<KitBody> body_;
  bool collisionsDisabled_ = false;
  bool startsInactive_ = false;
  KitTransform frameAdjustment_;
};

class RigidBodyCollection final : public HkeElement {
 public:
  explicit RigidBodyCollection(Subspace& owner);
  ~RigidBodyCollection() override;

  const char* GetTypeName() const override { return "RigidBodyCollection"; }
  int GetInstanceCount() const override { return instances_; }
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

  // The first body named exactly so or like the name with 'A'-'Z'
  // lower-cased; null when none is.
  RigidBody* FindRigidBody(std::string_view name) const;
  const std::vector<std::unique_ptr<RigidBody>>& GetBodies() const { return bodies_; }
  Subspace& GetOwner() const { return owner_; }

 private:
  void ReadDisabledPairs(HkeTokenReader& reader, HkeReport& report);

  static inline int instances_ = 1;
  Subspace& owner_;
  std::vector<std::unique_ptr<RigidBody>> bodies_;
  std::unordered_map<std::string, size_t> bodyIndex_;  // the first body of each name
};

// A point or direction of a body's scene frame in its kit body's frame (the
// frame adjustment); as it is for the world's fixed anchor (null).
inline Vector AdjustPoint(const RigidBody* body, const Vector& point) {
  return body ? body->GetFrameAdjustment().Apply(point) : point;
}
inline Vector AdjustDirection(const RigidBody* body, const Vector& direction) {
  return body ? body->GetFrameAdjustment().Rotate(direction) : direction;
}
