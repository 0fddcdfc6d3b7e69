/*
 * Holds the single slot, built on the first call, that callers share.
 */
#include "audio/engine/SoundLink.h"

LinkSlot<SoundLink>& SoundLinkSlot() {
  static LinkSlot<SoundLink> slot;
  return slot;
}
