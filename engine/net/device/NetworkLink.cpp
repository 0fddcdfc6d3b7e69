/*
 * Holds the single NetworkLink slot, built on the first call.
 */
#include "net/device/NetworkLink.h"

LinkSlot<NetworkLink>& NetworkLinkSlot() {
  static LinkSlot<NetworkLink> slot;
  return slot;
}
