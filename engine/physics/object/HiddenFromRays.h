#pragma once
// Hides a body from the engine's rays (the NoLineTrace property) for the
// life of the guard, unless it was hidden already. Main thread only.

#include "physicskit/CollisionGroups.h"
#include "physics/world/PhysicsObjectLink.h"
#include "platform/physics/KitBody.h"

class HiddenFromRays {
 public:
  explicit HiddenFromRays(KitBody& hidden)
      : body(hidden), was(HasBodyProperty(hidden, BodyPropertyKey::NoLineTrace)) {
    if (!was) SetBodyProperty(body, BodyPropertyKey::NoLineTrace, 1);
  }
  ~HiddenFromRays() { Restore(); }
  HiddenFromRays(const HiddenFromRays&) = delete;
  HiddenFromRays& operator=(const HiddenFromRays&) = delete;
  void Restore() {
    if (!was && !restored) RemoveBodyProperty(body, BodyPropertyKey::NoLineTrace);
    restored = true;
  }

 private:
  KitBody& body;
  const bool was;
  bool restored = false;
};

// Hides an entity's ragdoll from the engine's rays for the life of the
// guard, through the physics objects' link (nothing for an entity without
// one). Main thread only.
class RagdollHiddenFromRays {
 public:
  explicit RagdollHiddenFromRays(Entity* owner)
      : entity(owner), hidden(owner && GetPhysicsObjectLink().HideRagdollFromRays(owner)) {}
  ~RagdollHiddenFromRays() { Restore(); }
  RagdollHiddenFromRays(const RagdollHiddenFromRays&) = delete;
  RagdollHiddenFromRays& operator=(const RagdollHiddenFromRays&) = delete;
  void Restore() {
    if (hidden) GetPhysicsObjectLink().RestoreRagdollForRays(entity);
    hidden = false;
  }

 private:
  Entity* entity;
  bool hidden;
};
