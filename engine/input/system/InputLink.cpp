#include "input/system/InputLink.h"

SeamSlot<InputSeam>& InputSeamSlot() {
  static SeamSlot<InputSeam> slot;
  return slot;
}
