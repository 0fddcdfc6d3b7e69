/*
 * Both directions use a temporary tweak block, so a read reports success but keeps no values.
 */
#include "netgame/lifecycle/DefaultTweaksGameLink.h"

#include "physics/engine/PhysicsTweaks.h"

void DefaultTweaksGameLink::PackTweaks(UdpMessage& message) {
  PhysicsTweaks().PackIntoMessage(message);
}

bool DefaultTweaksGameLink::ReadTweaks(UdpMessage& message) {
  PhysicsTweaks scratch;
  return scratch.ReadFromMessage(message);
}
