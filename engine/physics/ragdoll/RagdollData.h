#pragma once
// RagdollData: a ragdoll's state as a value (RagdollPhysics::FillRagdollData
// and SetFromRagdollData): one place, rotation, pair of velocities and pin
// per body in body order, the ragdoll's dampings, its total mass and the
// first body's collision group. Rotations are in the physics layer's
// convention (the engine's Quaternion, w minus the kit's).

#include <cstdint>
#include <vector>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

struct RagdollData {
  std::vector<Vector> positions;
  std::vector<Quaternion> rotations;
  std::vector<Vector> linearVelocities;
  std::vector<Vector> angularVelocities;
  std::vector<uint8_t> pinned;  // 1: pinned
  float linearDamping = 0;
  float angularDamping = 0;
  float mass = 0;
  uint8_t collisionGroup = 0;

  // Whether every per-body array holds n entries.
  bool HoldsBodies(size_t n) const {
    return positions.size() == n && rotations.size() == n && linearVelocities.size() == n &&
           angularVelocities.size() == n && pinned.size() == n;
  }
};
