/*
 * Decides which bodies of an imported scene may collide, by group masks and by listed pairs.
 * EnableGroups fills one mask per group; a query ORs together the masks of the first body's groups
 * and tests the second body's mask against the result. Pairs are stored in one address order, so a
 * query looks for a single ordering, and the listener on each named body spares the search for
 * bodies no pair has named. Import hands each enabled pair of groups it reads to the HkeWorld.
 */
#include "physics/scene/world/HkeCollisionFilters.h"

#include <functional>

#include "physics/scene/reader/HkeKeywords.h"
#include "physics/scene/reader/HkeReport.h"
#include "physics/scene/world/HkeSubspace.h"
#include "physics/scene/world/HkeWorld.h"

void HkeGroupCollisionFilter::EnableGroups(uint32_t a, uint32_t b) {
  if (a == 0 || b == 0) return;
  // Both directions are written, so a query may take the bodies in either order. On an empty
  // table, masks 1 and 6 set enabled_[0] to 6 and enabled_[1] and enabled_[2] to 1.
  for (int i = 0; i < 32; ++i) {
    if (a & (1u << i)) enabled_[i] |= b;
    if (b & (1u << i)) enabled_[i] |= a;
  }
}

bool HkeGroupCollisionFilter::IsCollisionEnabled(uint32_t maskA, uint32_t maskB) const {
  if ((maskA | maskB) & kCollidesWithNothing) return false;
  if (maskA == 0 || maskB == 0) return true;
  uint32_t enabled = 0;
  // Bit 31 was ruled out above, so 31 groups are enough here.
  for (int i = 0; i < 31; ++i)
    if (maskA & (1u << i)) enabled |= enabled_[i];
  return (maskB & enabled) != 0;
}

HkePairCollisionFilter::~HkePairCollisionFilter() {
  for (Pair& pair : pairs_) {
    pair.first->RemoveListener(this);
    pair.second->RemoveListener(this);
  }
}

void HkePairCollisionFilter::DisablePair(KitBody& a, KitBody& b) {
  KitBody* first = &a;
  KitBody* second = &b;
  // std::less orders unrelated pointers, which a plain < does not guarantee; IsCollisionEnabled
  // must sort the same way to find the pair.
  if (std::less<KitBody*>()(first, second)) std::swap(first, second);
  for (const Pair& pair : pairs_)
    if (pair.first.Get() == first && pair.second.Get() == second) return;
  pairs_.push_back({KitRef<KitBody>(first), KitRef<KitBody>(second)});
  a.AddListener(this);
  b.AddListener(this);
}

bool HkePairCollisionFilter::IsCollisionEnabled(const KitBody& a, const KitBody& b) const {
  // Only bodies named by a pair carry this listener.
  if (!a.HasListener(this) || !b.HasListener(this)) return true;
  const KitBody* first = &a;
  const KitBody* second = &b;
  if (std::less<const KitBody*>()(first, second)) std::swap(first, second);
  for (const Pair& pair : pairs_)
    if (pair.first.Get() == first && pair.second.Get() == second) return false;
  return true;
}

void HkePairCollisionFilter::OnBodyRemoved(KitBody& body) {
  // Holds the body while its last pair goes.
  const KitRef<KitBody> keep(&body);
  // The last pair moves into the gap, so i stays to examine it. A partner keeps its listener; its
  // queries then search and find nothing.
  for (size_t i = 0; i < pairs_.size();) {
    if (pairs_[i].first.Get() == &body || pairs_[i].second.Get() == &body) {
      pairs_[i] = std::move(pairs_.back());
      pairs_.pop_back();
    } else {
      ++i;
    }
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
