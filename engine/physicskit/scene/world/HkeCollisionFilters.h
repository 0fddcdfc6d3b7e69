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
  int GetPairCount() const { return static_cast<int>(pairCount_); }

  bool IsCollisionEnabled(const KitBody& a, const KitBody& b) const override;
  void OnBodyRemoved(KitBody& body) override;

 private:
  // A pair is keyed by its two bodies, the one at the higher address first.
  // Scenes disable many pairs (a ragdoll's limbs, every piece of a heap
  // against every other), and a step asks for every pair of bodies that
  // come close, so adding, testing and dropping one costs the same however
  // many there are: the pairs live in one open table (linear probing, at
  // most three quarters full, a dropped pair's place closed up by moving
  // the entries after it back); a free place has a null first.
  struct Key {
    const KitBody* first = nullptr;
    const KitBody* second = nullptr;
    bool operator==(const Key&) const = default;
  };
  // The bodies a body was paired with, to find its pairs when it leaves its
  // world: an entry may be stale (the pair went with the other body), and
  // live counts the pairs it still has. The entry holds the body while it
  // has a pair.
  struct Partners {
    std::vector<KitBody*> bodies;
    int live = 0;
    KitRef<KitBody> held;
  };

  static Key KeyOf(const KitBody* a, const KitBody* b);
  size_t Home(const Key& key) const;
  // The place of key, or the free place where it would go.
  size_t Place(const Key& key) const;
  void Grow();
  // Empties the place and closes the gap after it.
  void Erase(size_t place);
  // Drops the pair of body and other when there is one (other may be a
  // stale partner, already gone); other forgets the filter once it has no
  // pair left.
  void DropPair(KitBody& body, KitBody* other);

  std::vector<Key> slots_;  // a power of two of them, or none
  size_t pairCount_ = 0;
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
