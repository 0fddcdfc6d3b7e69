#include "world/registry/WorldLink.h"

SeamSlot<WorldSeam>& WorldSeamSlot() {
  static SeamSlot<WorldSeam> slot;
  return slot;
}
