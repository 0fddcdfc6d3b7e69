#pragma once
// RagdollPhysics: the kit bodies, constraints and actions of one model's
// ragdoll, as the ragdoll build makes them (PhysicsWorldImpl::BuildRagdoll,
// RagdollBuild.cpp) from the model's ragdoll description: one body per
// description body, each tied to the skeleton joint of its name, placed
// where the joint's bind pose puts it and pinned; the constraints and
// actions between them are made but not in the kit world (activating the
// ragdoll adds them).
//
// Ownership: the caller of the build owns the object; the physics world
// lists it (its ragdolls) until it is destroyed. The object holds a
// reference on each of its kit objects; destroying it takes its bodies,
// constraints and actions out of the kit world. A world that goes first
// takes them out itself and the object is left without a world (Detach).
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "physics/ragdoll/RagdollModel.h"
#include "platform/physics/PhysicsKit.h"

class PhysicsWorldImpl;

struct RagdollBody {
  KitRef<KitBody> body;
  // joint matrix = jointOffset x body transform.
  Matrix jointOffset = GIdentityMatrix;
  Matrix jointOffsetInverse = GIdentityMatrix;
  uint32_t joint = 0;
  // Bit 0: the body stays pinned when the ragdoll activates; bits 1 to 7:
  // its remembered collision group.
  uint8_t state = 0;
  Vector previousPosition{0, 0, 0};
};

struct RagdollConstraintEntry {
  KitRef<KitConstraint> constraint;  // the joint, or its breakable wrapper
  // The description's constraint kind; 10 more for a breakable wrapper.
  uint8_t kind = 0;
};

struct RagdollActionEntry {
  KitRef<KitAction> action;
  uint8_t kind = 0;  // the description's action kind
};

class RagdollPhysics {
 public:
  enum Flag : uint8_t {
    kActive = 0x01,
    kParked = 0x02,
    kEternallyFrozen = 0x04,
    kHardDeactivated = 0x08,
    kMovedByExplosions = 0x10,
  };
  // The collision group every body remembers at first.
  static constexpr uint8_t kRememberedGroup = 6;
  // The jointToBody entry of a joint without a body.
  static constexpr uint8_t kNoBody = 255;

  // Listed in the world's ragdolls.
  RagdollPhysics(PhysicsWorldImpl& world, const RagdollModel& model);
  ~RagdollPhysics();
  RagdollPhysics(const RagdollPhysics&) = delete;
  RagdollPhysics& operator=(const RagdollPhysics&) = delete;

  // jointToBody for a skeleton of jointCount joints: each body's index at
  // its joint (joints beyond the count are left out), kNoBody elsewhere.
  void BuildJointToBody(int jointCount);
  // Takes every body, constraint and action out of the kit world and
  // forgets the world (the world's destructor calls it).
  void Detach();
  PhysicsWorldImpl* World() const { return world; }

  uint8_t flags = kMovedByExplosions;
  std::vector<RagdollBody> bodies;
  std::vector<uint8_t> jointToBody;
  std::vector<RagdollConstraintEntry> constraints;
  std::vector<RagdollActionEntry> actions;
  float linearDamping = 0.05f;
  float angularDamping = 0.003f;
  float inertiaScale = 1.0f;
  RagdollModel model;

 private:
  PhysicsWorldImpl* world;
};
