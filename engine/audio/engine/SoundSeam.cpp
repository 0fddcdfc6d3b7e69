/*
 * Hands callers a reference to one slot, constructed on first use.
 */
#include "audio/engine/SoundSeam.h"

SeamSlot<SoundSeam>& SoundSeamSlot() {
  static SeamSlot<SoundSeam> slot;
  return slot;
}
