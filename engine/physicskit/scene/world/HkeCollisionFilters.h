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
// listens to them: a body that leaves its world takes its pairs along, and a
// body left without pairs no longer hears from the filter.
//
// EnabledCollisionGroups reads a subspace's BEGIN_ENABLED_COLLISION_GROUPS
// block into the world's group filter.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "physicskit/scene/reader/HkeElement.h"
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
  // A pair is keyed by its two bodies, the one at the higher address first.
  // Scenes disable many pairs (a ragdoll's limbs, every piece of a heap
  // against every other), so adding, testing and dropping one costs the
  // same however many there are.
  struct Key {
    const KitBody* first;
    const KitBody* second;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };
  struct Pair {  // holds both bodies
    KitRef<KitBody> a;
    KitRef<KitBody> b;
  };
  // The bodies a body was paired with, to find its pairs when it leaves its
  // world: an entry may be stale (the pair went with the other body), and
  // live counts the pairs it still has.
  struct Partners {
    std::vector<KitBody*> bodies;
    int live = 0;
  };

  static Key KeyOf(const KitBody* a, const KitBody* b);
  // Drops the pair of body and other when there is one (other may be a
  // stale partner, already gone); other forgets the filter once it has no
  // pair left.
  void DropPair(KitBody& body, KitBody* other);

  std::unordered_map<Key, Pair, KeyHash> pairs_;
  std::unordered_map<KitBody*, Partners> partners_;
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
