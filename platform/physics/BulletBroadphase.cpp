// The broadphase's batches of fixed proxies (BulletInternal.h).

#include <algorithm>
#include <utility>

#include "platform/physics/BulletInternal.h"

namespace {

// The proxies in the order of a balanced split: the middle one (along the
// longest side of their centres' box) first, then the middles of the two
// halves, and so on breadth-first. Bullet's insertion puts each proxy
// beside its nearest subtree: the first ones spread over the whole level
// and the tree stays about as deep as the logarithm of its leaves.
void BalancedOrder(std::vector<btDbvtProxy*>& proxies) {
  struct Placed {
    btVector3 centre;
    btDbvtProxy* proxy;
  };
  std::vector<Placed> placed;
  placed.reserve(proxies.size());
  for (btDbvtProxy* proxy : proxies)
    placed.push_back({(proxy->m_aabbMin + proxy->m_aabbMax) * 0.5f, proxy});
  proxies.clear();
  std::vector<std::pair<size_t, size_t>> ranges{{0, placed.size()}};
  for (size_t next = 0; next < ranges.size(); ++next) {
    const auto [begin, end] = ranges[next];
    if (begin >= end) continue;
    btVector3 low = placed[begin].centre, high = low;
    for (size_t i = begin + 1; i < end; ++i) {
      low.setMin(placed[i].centre);
      high.setMax(placed[i].centre);
    }
    const int axis = (high - low).maxAxis();
    const size_t middle = begin + (end - begin) / 2;
    std::nth_element(
        placed.begin() + ptrdiff_t(begin), placed.begin() + ptrdiff_t(middle),
        placed.begin() + ptrdiff_t(end), [axis](const Placed& a, const Placed& b) {
          // Equal centres in the order the proxies were made.
          return a.centre[axis] < b.centre[axis] ||
                 (a.centre[axis] == b.centre[axis] && a.proxy->m_uniqueId < b.proxy->m_uniqueId);
        });
    proxies.push_back(placed[middle].proxy);
    ranges.emplace_back(begin, middle);
    ranges.emplace_back(middle + 1, end);
  }
}

btDbvtVolume Box(const btDbvtProxy* proxy) {
  return btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
}

// Pairs one proxy with the batch's leaves (ids from first on) its box
// overlaps, each pair as Bullet's tree collider hands it to the pair cache.
struct PairsWithBatch : btDbvt::ICollide {
  btDbvtBroadphase& broadphase;
  btDbvtProxy* proxy;
  int first;
  PairsWithBatch(btDbvtBroadphase& b, btDbvtProxy* p, int f) : broadphase(b), proxy(p), first(f) {}
  void Process(const btDbvtNode* leaf) override {
    btDbvtProxy* a = proxy;
    btDbvtProxy* b = static_cast<btDbvtProxy*>(leaf->data);
    if (b == a || b->m_uniqueId < first) return;
    if (a->m_uniqueId > b->m_uniqueId) std::swap(a, b);
    broadphase.m_paircache->addOverlappingPair(a, b);
    ++broadphase.m_newpairs;
  }
};

}  // namespace

btBroadphaseProxy* BulletBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                                 int shapeType, void* userPtr,
                                                 int collisionFilterGroup, int collisionFilterMask,
                                                 btDispatcher* dispatcher) {
  const auto* object = static_cast<const btCollisionObject*>(userPtr);
  if (!batching_ || !object || !object->isStaticObject())
    return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup,
                                         collisionFilterMask, dispatcher);
  // As Bullet makes a proxy, listed with the fixed ones; its leaf waits.
  auto* proxy = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
      btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
  proxy->stage = STAGECOUNT;
  proxy->m_uniqueId = ++m_gid;
  proxy->leaf = nullptr;
  proxy->links[0] = nullptr;
  proxy->links[1] = m_stageRoots[STAGECOUNT];
  if (m_stageRoots[STAGECOUNT]) m_stageRoots[STAGECOUNT]->links[0] = proxy;
  m_stageRoots[STAGECOUNT] = proxy;
  waiting_.push_back(proxy);
  return proxy;
}

void BulletBroadphase::EndBatch() {
  batching_ = false;
  if (waiting_.empty()) return;
  // Made in order: the first has the lowest id.
  const int first = waiting_.front()->m_uniqueId;
  int groups = 0, masks = 0;
  for (const btDbvtProxy* proxy : waiting_) {
    groups |= proxy->m_collisionFilterGroup;
    masks |= proxy->m_collisionFilterMask;
  }
  BalancedOrder(waiting_);
  for (btDbvtProxy* proxy : waiting_) proxy->leaf = m_sets[FIXED_SET].insert(Box(proxy), proxy);
  waiting_.clear();
  // As Bullet after moving proxies into the fixed set: its tree is tuned
  // over the next steps, and pairs that no longer overlap dropped.
  m_fixedleft = m_sets[FIXED_SET].m_leaves;
  m_needcleanup = true;
  if (m_deferedcollide) return;
  // The new proxies' pairs, as Bullet finds them when it makes a proxy.
  // Fixed proxies never pair with each other (Bullet's groups refuse it):
  // rather than each new one looking for every leaf it overlaps, only the
  // proxies whose groups let them pair with one look for the new ones.
  for (int stage = 0; stage <= STAGECOUNT; ++stage)
    for (btDbvtProxy* other = m_stageRoots[stage]; other; other = other->links[1]) {
      if (!(other->m_collisionFilterGroup & masks) || !(groups & other->m_collisionFilterMask))
        continue;
      PairsWithBatch pairs(*this, other, first);
      m_sets[FIXED_SET].collideTV(m_sets[FIXED_SET].m_root, Box(other), pairs);
    }
}
