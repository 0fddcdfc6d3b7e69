/*
 * Keeps the process's one installed physics-object link in a function-local static, set up on
 * first use, and replaces a null link with the default one.
 */
#include "physics/world/PhysicsObjectLink.h"

#include "physics/object/PhysicsObjectLinks.h"

namespace {

PhysicsObjectLink& Absent() { return ObjectLinkOfPhysicsObjects::Get(); }

PhysicsObjectLink*& InstalledLink() {
  static PhysicsObjectLink* link = &Absent();
  return link;
}

}  // namespace

PhysicsObjectLink& GetPhysicsObjectLink() { return *InstalledLink(); }

PhysicsObjectLink* SetPhysicsObjectLink(PhysicsObjectLink* link) {
  PhysicsObjectLink* previous = InstalledLink();
  InstalledLink() = link ? link : &Absent();
  return previous;
}
