#pragma once
// Hides a body from the engine's rays (the NoLineTrace property) for the
// life of the guard, unless it was hidden already. Main thread only.

#include "physics/CollisionGroups.h"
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
