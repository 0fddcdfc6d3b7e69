#include "physics/engine/PhysicsLink.h"

SeamSlot<PhysicsSeam>& PhysicsSeamSlot() {
  static SeamSlot<PhysicsSeam> slot;
  return slot;
}
