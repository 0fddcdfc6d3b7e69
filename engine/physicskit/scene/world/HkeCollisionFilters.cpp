/*
 * Decides which bodies of an imported scene may collide, by group masks and by listed pairs, and
 * fills the group table from a scene block. The group filter is a symmetric table of 32 masks. The
 * pair filter keeps two records in step: a hash table that answers collision queries, and a
 * per-body partner list used to find a body's pairs when it leaves its world. Adding a pair
 * updates both; removing a body clears its pairs from the table and lowers each partner's live
 * count.
 */
#include "physicskit/scene/world/HkeCollisionFilters.h"

#include <cstdint>
#include <functional>
#include <utility>

#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeSubspace.h"
#include "physicskit/scene/world/HkeWorld.h"

// Records the permission in both directions, so a query may start from either mask. With a = 1 and
// b = 6, entry 0 gains 6 and entries 1 and 2 each gain 1.
void HkeGroupCollisionFilter::EnableGroups(uint32_t a, uint32_t b) {
  if (a == 0 || b == 0) return;
  for (int i = 0; i < 32; ++i) {
    if (a & (1u << i)) enabled_[i] |= b;
    if (b & (1u << i)) enabled_[i] |= a;
  }
}

bool HkeGroupCollisionFilter::IsCollisionEnabled(uint32_t maskA, uint32_t maskB) const {
  if ((maskA | maskB) & kCollidesWithNothing) return false;
  if (maskA == 0 || maskB == 0) return true;
  uint32_t enabled = 0;
  // Bit 31 was rejected above, so 31 entries are enough.
  for (int i = 0; i < 31; ++i)
    if (maskA & (1u << i)) enabled |= enabled_[i];
  return (maskB & enabled) != 0;
}

HkePairCollisionFilter::Key HkePairCollisionFilter::KeyOf(const KitBody* a, const KitBody* b) {
  // std::less orders unrelated pointers consistently, which the built-in comparison does not
  // promise; both argument orders must give one key.
  if (std::less<const KitBody*>()(a, b)) return {b, a};
  return {a, b};
}

size_t HkePairCollisionFilter::Home(const Key& key) const {
  const uint64_t a = reinterpret_cast<uintptr_t>(key.first);
  const uint64_t b = reinterpret_cast<uintptr_t>(key.second);
  uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
  // The mask below keeps only low bits, so high bits are folded into them first.
  h ^= h >> 29;
  return size_t(h) & (slots_.size() - 1);
}

// Needs a non-empty table with at least one free place, or the probe would not end; the load limit
// in DisablePair guarantees that.
size_t HkePairCollisionFilter::Place(const Key& key) const {
  const size_t mask = slots_.size() - 1;
  size_t at = Home(key);
  while (slots_[at].first && !(slots_[at] == key)) at = (at + 1) & mask;
  return at;
}

void HkePairCollisionFilter::Grow() {
  const std::vector<Key> old = std::move(slots_);
  // Doubling from 64 keeps the size a power of two, as masking requires. Homes depend on the size,
  // so each key is placed anew.
  slots_.assign(old.empty() ? 64 : old.size() * 2, Key());
  for (const Key& key : old)
    if (key.first) slots_[Place(key)] = key;
}

void HkePairCollisionFilter::Erase(size_t place) {
  const size_t mask = slots_.size() - 1;
  slots_[place] = Key();
  --pairCount_;
  // An entry after the gap moves into it when its home does not lie
  // between the gap and the entry (it would not be found past the gap).
  for (size_t at = (place + 1) & mask; slots_[at].first; at = (at + 1) & mask) {
    const size_t home = Home(slots_[at]);
    // Distances are masked so they stay right across the table's end. With the gap at 5, an entry
    // at 6 with home 5 moves (1 >= 1), while one at 7 with home 6 stays (1 < 2).
    if (((at - home) & mask) >= ((at - place) & mask)) {
      slots_[place] = slots_[at];
      slots_[at] = Key();
      place = at;
    }
  }
}

HkePairCollisionFilter::~HkePairCollisionFilter() {
  // Every body with an entry has a pair, which holds it, and the listener.
  for (const auto& [body, partners] : partners_) body->RemoveListener(this);
}

void HkePairCollisionFilter::DisablePair(KitBody& a, KitBody& b) {
  // Growing comes before the slot reference is taken, since it replaces the table. 64 places hold
  // 48 pairs; the 49th doubles them.
  if ((pairCount_ + 1) * 4 > slots_.size() * 3) Grow();
  const Key key = KeyOf(&a, &b);
  Key& slot = slots_[Place(key)];
  if (slot.first) return;
  slot = key;
  ++pairCount_;
  for (KitBody* body : {&a, &b}) {
    Partners& partners = partners_[body];
    partners.bodies.push_back(body == &a ? &b : &a);
    // A body with pairs is held already and listened to.
    if (partners.live++ == 0) {
      partners.held = KitRef<KitBody>(body);
      body->AddListener(this);
    }
  }
}

bool HkePairCollisionFilter::IsCollisionEnabled(const KitBody& a, const KitBody& b) const {
  // The count test also keeps Place away from a table that was never allocated.
  return pairCount_ == 0 || !slots_[Place(KeyOf(&a, &b))].first;
}

// Only the partner's count is lowered here, because OnBodyRemoved has already erased the body's
// own entry. The partner's list keeps the stale pointer, which later finds no pair and returns
// early.
void HkePairCollisionFilter::DropPair(KitBody& body, KitBody* other) {
  if (pairCount_ == 0) return;
  const size_t place = Place(KeyOf(&body, other));
  if (!slots_[place].first) return;
  Erase(place);
  // A body paired with itself has no entry left by now.
  const auto found = partners_.find(other);
  if (found != partners_.end() && --found->second.live == 0) {
    other->RemoveListener(this);
    // Other is let go last: it may go with its last reference.
    const KitRef<KitBody> last = std::move(found->second.held);
    partners_.erase(found);
  }
}

void HkePairCollisionFilter::OnBodyRemoved(KitBody& body) {
  // Holds the body while its last pair goes.
  const KitRef<KitBody> keep(&body);
  const auto found = partners_.find(&body);
  if (found != partners_.end()) {
    // The list is moved out first: erasing the entry destroys it, and DropPair changes the map
    // too.
    const std::vector<KitBody*> others = std::move(found->second.bodies);
    partners_.erase(found);
    for (KitBody* other : others) DropPair(body, other);
  }
  body.RemoveListener(this);
}

EnabledCollisionGroups::EnabledCollisionGroups(Subspace& owner) : owner_(owner) {
  MakeDefaultName(instances_);
}

bool EnabledCollisionGroups::Import(HkeTokenReader& reader, HkeReport& report) {
  reader.ReadString(nameBuffer_);
  SetName(nameBuffer_);
  HkeWorld& world = owner_.GetWorld();
  reader.ReadToken(token_);
  // Each entry is this keyword followed by two GROUP values; the first other token ends the loop
  // and is already consumed when it is checked below.
  while (token_.Is(hke::COLLISIONS_ENABLED)) {
    int32_t a = 0;
    int32_t b = 0;
    reader.ReadKey(hke::GROUP, a);
    reader.ReadKey(hke::GROUP, b);
    if (a == 32 || b == 32) {
      report.AddMessage(
          "You are enabling collisions for group 32 on import. This has been ignored as 32 is "
          "reserved for havok 2 import of disable all collisions.");
      report.AddMessage("This could cause some unexpected behavior.");
    }
    world.EnableGroups(uint32_t(a), uint32_t(b));
    reader.ReadToken(token_);
  }
  if (!token_.Is(hke::END_ENABLED_COLLISION_GROUPS))
    HkePrintError("Unexpected token. END_ENABLED_COLLISION_GROUPS was expected");
  return false;
}
