#pragma once
// PredictionSnapshots: the places and velocities of a physics world's
// moving ragdoll bodies, kept for a multiplayer prediction pass
// (PhysicsWorldImpl::TakeRagdollSnapshots and RestorePredictionSnapshots).
// One fixed block of slots, made once with its first use, so a pass
// allocates nothing; slots are filled in the order of the bodies' ids and
// found again by id (a binary search), which never mistakes a body made
// since at a freed body's address for the one kept.

#include <algorithm>
#include <array>
#include <cstdint>

#include "physics/world/PhysicsWorldImpl.h"

struct PredictionSnapshots {
  struct Slot {
    uint64_t id = 0;
    KitTransform transform;
    Vector linearVelocity;
    Vector angularVelocity;
  };
  std::array<Slot, PhysicsWorldImpl::kSnapshotSlots> slots;
  int count = 0;

  const Slot* Find(const KitBody& body) const {
    const auto end = slots.begin() + count;
    const auto at = std::lower_bound(slots.begin(), end, body.GetId(),
                                     [](const Slot& s, uint64_t id) { return s.id < id; });
    return at != end && at->id == body.GetId() ? &*at : nullptr;
  }
};
