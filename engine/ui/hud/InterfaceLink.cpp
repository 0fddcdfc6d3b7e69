/*
 * Holds the one InterfaceLink slot, made on first call and shared afterwards.
 */
#include "ui/hud/InterfaceLink.h"

LinkSlot<InterfaceLink>& InterfaceLinkSlot() {
  static LinkSlot<InterfaceLink> slot;
  return slot;
}
