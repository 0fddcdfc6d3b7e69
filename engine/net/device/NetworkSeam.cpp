/*
 * Holds the single NetworkSeam slot, built on first use.
 */
#include "net/device/NetworkSeam.h"

SeamSlot<NetworkSeam>& NetworkSeamSlot() {
  static SeamSlot<NetworkSeam> slot;
  return slot;
}
