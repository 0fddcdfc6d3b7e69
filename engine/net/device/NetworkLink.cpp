#include "net/device/NetworkLink.h"

SeamSlot<NetworkSeam>& NetworkSeamSlot() {
  static SeamSlot<NetworkSeam> slot;
  return slot;
}
