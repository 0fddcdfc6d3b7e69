#include "world/registry/WorldPhysicsLink.h"

namespace {

WorldPhysicsLink& Absent() {
  static WorldPhysicsLink absent;
  return absent;
}

WorldPhysicsLink*& Installed() {
  static WorldPhysicsLink* link = &Absent();
  return link;
}

}  // namespace

WorldPhysicsLink& GetWorldPhysicsLink() { return *Installed(); }

WorldPhysicsLink* SetWorldPhysicsLink(WorldPhysicsLink* link) {
  WorldPhysicsLink* previous = Installed();
  Installed() = link ? link : &Absent();
  return previous;
}
