#include "ui/hud/InterfaceLink.h"

SeamSlot<InterfaceSeam>& InterfaceSeamSlot() {
  static SeamSlot<InterfaceSeam> slot;
  return slot;
}
