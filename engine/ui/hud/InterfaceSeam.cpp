/*
 * Holds the one InterfaceSeam slot, made on first call, which GetInterfaceSeam reads.
 */
#include "ui/hud/InterfaceSeam.h"

SeamSlot<InterfaceSeam>& InterfaceSeamSlot() {
  static SeamSlot<InterfaceSeam> slot;
  return slot;
}
