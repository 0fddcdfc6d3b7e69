#include "physicskit/scene/world/HkeCollisionFilters.h"

#include <functional>

#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeSubspace.h"
#include "physicskit/scene/world/HkeWorld.h"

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
  for (int i = 0; i < 31; ++i)
    if (maskA & (1u << i)) enabled |= enabled_[i];
  return (maskB & enabled) != 0;
}

size_t HkePairCollisionFilter::KeyHash::operator()(const Key& key) const {
  const size_t a = std::hash<const void*>()(key.first);
  const size_t b = std::hash<const void*>()(key.second);
  return a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
}

HkePairCollisionFilter::Key HkePairCollisionFilter::KeyOf(const KitBody* a, const KitBody* b) {
  if (std::less<const KitBody*>()(a, b)) return {b, a};
  return {a, b};
}

HkePairCollisionFilter::~HkePairCollisionFilter() {
  // Every body with an entry has a pair, which holds it, and the listener.
  for (const auto& [body, partners] : partners_) body->RemoveListener(this);
}

void HkePairCollisionFilter::DisablePair(KitBody& a, KitBody& b) {
  const auto [it, added] = pairs_.try_emplace(KeyOf(&a, &b));
  if (!added) return;
  it->second = {KitRef<KitBody>(&a), KitRef<KitBody>(&b)};
  for (KitBody* body : {&a, &b}) {
    Partners& partners = partners_[body];
    partners.bodies.push_back(body == &a ? &b : &a);
    ++partners.live;
    body->AddListener(this);
  }
}

bool HkePairCollisionFilter::IsCollisionEnabled(const KitBody& a, const KitBody& b) const {
  return pairs_.find(KeyOf(&a, &b)) == pairs_.end();
}

void HkePairCollisionFilter::DropPair(KitBody& body, KitBody* other) {
  const auto it = pairs_.find(KeyOf(&body, other));
  if (it == pairs_.end()) return;
  // The pair holds other until it is erased. A body paired with itself has
  // no entry left by now.
  const auto found = partners_.find(other);
  if (found != partners_.end() && --found->second.live == 0) {
    other->RemoveListener(this);
    partners_.erase(found);
  }
  pairs_.erase(it);
}

void HkePairCollisionFilter::OnBodyRemoved(KitBody& body) {
  // Holds the body while its last pair goes.
  const KitRef<KitBody> keep(&body);
  const auto found = partners_.find(&body);
  if (found != partners_.end()) {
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
