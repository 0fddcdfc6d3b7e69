#include "physics/world/PhysicsObjectLink.h"

namespace {

PhysicsObjectLink& Absent() {
  static PhysicsObjectLink absent;
  return absent;
}

PhysicsObjectLink*& Installed() {
  static PhysicsObjectLink* link = &Absent();
  return link;
}

}  // namespace

PhysicsObjectLink& GetPhysicsObjectLink() { return *Installed(); }

PhysicsObjectLink* SetPhysicsObjectLink(PhysicsObjectLink* link) {
  PhysicsObjectLink* previous = Installed();
  Installed() = link ? link : &Absent();
  return previous;
}
