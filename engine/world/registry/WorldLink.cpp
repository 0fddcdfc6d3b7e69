/*
 * Keeps the program's single world link slot, built on first call.
 */
#include "world/registry/WorldLink.h"

LinkSlot<WorldLink>& WorldLinkSlot() {
  static LinkSlot<WorldLink> slot;
  return slot;
}
