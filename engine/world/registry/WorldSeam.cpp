/*
 * Keeps the program's single world seam slot, built on first call.
 */
#include "world/registry/WorldSeam.h"

SeamSlot<WorldSeam>& WorldSeamSlot() {
  static SeamSlot<WorldSeam> slot;
  return slot;
}
