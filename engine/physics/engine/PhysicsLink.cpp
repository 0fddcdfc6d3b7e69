/*
 * Holds the one PhysicsLink slot, made on the first call.
 */
#include "physics/engine/PhysicsLink.h"

LinkSlot<PhysicsLink>& PhysicsLinkSlot() {
  static LinkSlot<PhysicsLink> slot;
  return slot;
}
