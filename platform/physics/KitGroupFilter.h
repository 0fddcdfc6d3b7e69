#pragma once
// KitGroupFilter: the kit's collision filter by group pairs.
//
// Each body's 32-bit filter word carries its collision group in bits 0-4 and
// its system group in bits 16-31. The filter keeps one 32-bit mask per
// group; bit b of mask a set means groups a and b may collide. Every change
// keeps the table symmetric.
//
// Decision for two words A and B:
//   1. equal, non-zero system groups never collide (the parts of one
//      compound object, say);
//   2. otherwise they collide when bit (B & 31) of mask[A & 31] is set.
// Only the low five bits select a group, so group 33 behaves as group 1.

#include <cstdint>

#include "platform/physics/KitWorld.h"

class KitGroupFilter final : public KitCollisionFilter {
 public:
  // Every group collides with every group.
  KitGroupFilter();

  // For every group i: when bit i of maskA is set, mask[i] |= maskB; when
  // bit i of maskB is set, mask[i] |= maskA.
  void EnablePairs(uint32_t maskA, uint32_t maskB);
  // Groups a and b (low five bits) no longer collide.
  void DisablePair(int a, int b);

  uint32_t GetMask(int group) const { return masks_[group & 31]; }
  bool IsCollisionEnabled(uint32_t wordA, uint32_t wordB) const;
  bool IsCollisionEnabled(const KitBody& a, const KitBody& b) const override {
    return IsCollisionEnabled(a.GetFilterWord(), b.GetFilterWord());
  }

 private:
  uint32_t masks_[32];
};
