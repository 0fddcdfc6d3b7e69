#pragma once
// The two collision filters of an imported physics scene, which the HkeWorld
// installs on its kit world in one KitFilterList (pair filter first):
//
// HkeGroupCollisionFilter: a body's 32-bit filter word is a group mask, bit i
// meaning group i + 1. Bit 31 ("group 32") is reserved: such a body collides
// with nothing. A body of mask 0 collides with every body without bit 31.
// Otherwise two bodies collide when a group of one is enabled with a group
// of the other. Enabling is symmetric and never undone.
//
// HkePairCollisionFilter: pairs of bodies that never collide (a collection's
// NO_COLLISION entries). It holds a reference on each body it names and
// listens to them: a body that leaves its world takes its pairs along.
//
// EnabledCollisionGroups reads a subspace's BEGIN_ENABLED_COLLISION_GROUPS
// block into the world's group filter.

#include <cstdint>
#include <vector>

#include "physics/scene/reader/HkeElement.h"
#include "platform/physics/KitWorld.h"

class Subspace;

class HkeGroupCollisionFilter final : public KitCollisionFilter {
 public:
  static constexpr uint32_t kCollidesWithNothing = 0x80000000u;

  // Every group of mask a may collide with every group of mask b; nothing
  // when either mask is 0.
  void EnableGroups(uint32_t a, uint32_t b);
  // The groups group i + 1 may collide with.
  uint32_t GetEnabled(int i) const { return enabled_[i & 31]; }

  bool IsCollisionEnabled(uint32_t maskA, uint32_t maskB) const;
  bool IsCollisionEnabled(const KitBody& a, const KitBody& b) const override {
    return IsCollisionEnabled(a.GetFilterWord(), b.GetFilterWord());
  }

 private:
  uint32_t enabled_[32] = {};
};

class HkePairCollisionFilter final : public KitCollisionFilter, public KitBodyListener {
 public:
  ~HkePairCollisionFilter() override;

  // a and b (in either order) no longer collide; listing a pair twice keeps
  // one record.
  void DisablePair(KitBody& a, KitBody& b);
  int GetPairCount() const { return static_cast<int>(pairs_.size()); }

  bool IsCollisionEnabled(const KitBody& a, const KitBody& b) const override;
  void OnBodyRemoved(KitBody& body) override;

 private:
  struct Pair {
    KitRef<KitBody> first;  // the body at the higher address
    KitRef<KitBody> second;
  };
  std::vector<Pair> pairs_;
};

class EnabledCollisionGroups final : public HkeElement {
 public:
  explicit EnabledCollisionGroups(Subspace& owner);

  const char* GetTypeName() const override { return "EnabledCollisionGroups"; }
  int GetInstanceCount() const override { return instances_; }
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

 private:
  static inline int instances_ = 1;
  Subspace& owner_;
};
