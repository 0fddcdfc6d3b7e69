/*
 * Holds the one PhysicsSeam slot, made on the first call.
 */
#include "physics/engine/PhysicsSeam.h"

SeamSlot<PhysicsSeam>& PhysicsSeamSlot() {
  static SeamSlot<PhysicsSeam> slot;
  return slot;
}
