#include "physics/world/PhysicsObjectLink.h"

#include "physics/object/PhysicsObjectLinks.h"

namespace {

PhysicsObjectLink& Absent() { return ObjectLinkOfPhysicsObjects::Get(); }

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
