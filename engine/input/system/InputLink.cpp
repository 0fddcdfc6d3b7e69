/*
 * Builds the one link slot on first call, so static initialization order cannot matter.
 */
#include "input/system/InputLink.h"

LinkSlot<InputLink>& InputLinkSlot() {
  static LinkSlot<InputLink> slot;
  return slot;
}
