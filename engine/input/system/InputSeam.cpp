/*
 * Holds the shared seam slot, constructed when first asked for.
 */
#include "input/system/InputSeam.h"

SeamSlot<InputSeam>& InputSeamSlot() {
  static SeamSlot<InputSeam> slot;
  return slot;
}
