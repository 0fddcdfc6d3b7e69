#pragma once
// A world's physics link that frees nothing: it records which bodies the
// world asked it to free. Bodies are tokens (PhysicsToken(n), n < 8).

#include <vector>

#include "world/registry/WorldPhysicsLink.h"

struct RecordingPhysicsLink : WorldPhysicsLink {
  std::vector<PhysicsObject*> destroyed;
  void DestroyObject(PhysicsObject* body) override { destroyed.push_back(body); }
};

inline PhysicsObject* PhysicsToken(int n) {
  static char storage[8];
  return reinterpret_cast<PhysicsObject*>(&storage[n]);
}
