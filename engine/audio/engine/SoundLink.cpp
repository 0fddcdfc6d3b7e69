#include "audio/engine/SoundLink.h"

SeamSlot<SoundSeam>& SoundSeamSlot() {
  static SeamSlot<SoundSeam> slot;
  return slot;
}
