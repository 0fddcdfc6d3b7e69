/*
 * Answers collision queries from one group's mask, which suffices because edits update both
 * groups' masks.
 */
#include "platform/physics/KitGroupFilter.h"

KitGroupFilter::KitGroupFilter() {
  for (uint32_t& mask : masks_) mask = ~0u;
}

void KitGroupFilter::EnablePairs(uint32_t maskA, uint32_t maskB) {
  for (int i = 0; i < 32; ++i) {
    if (maskA & (1u << i)) masks_[i] |= maskB;
    if (maskB & (1u << i)) masks_[i] |= maskA;
  }
}

void KitGroupFilter::DisablePair(int a, int b) {
  // Keeps the index and shift within 0-31; -1 becomes 31.
  a &= 31;
  b &= 31;
  masks_[a] &= ~(1u << b);
  masks_[b] &= ~(1u << a);
}

bool KitGroupFilter::IsCollisionEnabled(uint32_t wordA, uint32_t wordB) const {
  const uint32_t systemA = wordA >> 16;
  // Words 0x10001 and 0x10002 stop here, whatever the masks say.
  if (systemA != 0 && systemA == (wordB >> 16)) return false;
  return (masks_[wordA & 31] >> (wordB & 31)) & 1u;
}
