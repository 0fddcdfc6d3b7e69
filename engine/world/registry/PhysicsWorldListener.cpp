/*
 * Keeps one pointer to the current listener, swapped by the setter and dereferenced unchecked by
 * the getter, so it must never hold null.
 */
#include "world/registry/PhysicsWorldListener.h"

namespace {
PhysicsWorldListener gAbsent;
PhysicsWorldListener* gListener = &gAbsent;
}  // namespace

PhysicsWorldListener& GetPhysicsWorldListener() { return *gListener; }

PhysicsWorldListener* SetPhysicsWorldListener(PhysicsWorldListener* listener) {
  PhysicsWorldListener* previous = gListener;
  gListener = listener ? listener : &gAbsent;
  return previous;
}
