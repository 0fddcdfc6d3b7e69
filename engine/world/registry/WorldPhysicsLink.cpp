/*
 * Defines the physics engine hook and keeps the pointer to the physics link in use, which starts
 * at an absent link.
 */
#include "world/registry/WorldPhysicsLink.h"

EngineHook<PhysicsEngine> GEnginePhysics;

namespace {

WorldPhysicsLink& AbsentPhysicsLink() {
  static WorldPhysicsLink absent;
  return absent;
}

WorldPhysicsLink*& InstalledPhysicsLink() {
  static WorldPhysicsLink* link = &AbsentPhysicsLink();
  return link;
}

}  // namespace

WorldPhysicsLink& GetWorldPhysicsLink() { return *InstalledPhysicsLink(); }

// With nothing installed before, the result is the absent link, not null, so handing it back
// restores that state.
WorldPhysicsLink* SetWorldPhysicsLink(WorldPhysicsLink* link) {
  WorldPhysicsLink* previous = InstalledPhysicsLink();
  InstalledPhysicsLink() = link ? link : &AbsentPhysicsLink();
  return previous;
}
