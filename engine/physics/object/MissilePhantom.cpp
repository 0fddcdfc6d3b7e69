/*
 * Turns region changes into a list of cast pairs and sweeps the box through that list. CastClosest
 * looks only at the pairs, so the region must cover the sweep before the cast.
 */
#include "physics/object/MissilePhantom.h"

#include "physicskit/CollisionGroups.h"

namespace {

constexpr int kPlayerGroup = 23;

}  // namespace

MissilePhantom::MissilePhantom(KitWorld& world, KitBody& own, uint32_t filterWord,
                               const Vector& halfExtents, const KitAabb& region)
    : world_(&world), own_(&own), filterWord_(filterWord), halfExtents_(halfExtents) {
  SetRegion(region);
}

void MissilePhantom::Release() {
  pairs_.clear();
  inside_.Clear();
  // The null world is what makes later SetRegion calls return at once.
  world_ = KitRef<KitWorld>();
}

bool MissilePhantom::Admits(const KitBody& body) const {
  if (&body == own_) return false;
  const int group = CollisionGroupOf(body);
  if (!armed && (group == kPlayerGroup || group == kRagdollGroup)) return false;
  // The engine's worlds filter by group words; a world with another filter
  // (or none) is not asked.
  if (const auto* groups = dynamic_cast<const KitGroupFilter*>(world_->GetCollisionFilter()))
    return groups->IsCollisionEnabled(filterWord_, body.GetFilterWord());
  return true;
}

void MissilePhantom::SetRegion(const KitAabb& region) {
  if (!world_) return;
  region_ = region;
  inside_.Update(
      *world_, region, [this](KitBody& body) { OnBodyRemoved(body); },
      [this](KitBody& body) {
        if (!Admits(body)) return;
        CastPair pair;
        pair.other = KitRef<KitBody>(&body);
        pairs_.push_back(std::move(pair));
      });
}

void MissilePhantom::OnBodyRemoved(KitBody& body) {
  // A body that was refused on entry has no pair, and the loop then ends without a change.
  for (size_t i = pairs_.size(); i-- > 0;) {
    if (pairs_[i].other.Get() != &body) continue;
    // The last pair fills the gap so the list stays dense; the test avoids moving a pair onto
    // itself.
    if (i + 1 != pairs_.size()) pairs_[i] = std::move(pairs_.back());
    pairs_.pop_back();
    return;
  }
}

int MissilePhantom::CastClosest(const Vector& from, const Vector& to) {
  int best = -1;
  for (int i = int(pairs_.size()); i-- > 0;) {
    CastPair& pair = pairs_[size_t(i)];
    // Each cast clears the old result first, so a pair that misses now cannot show an earlier hit.
    pair.hitIndex = -1;
    pair.hitFraction = 3.4028235e38f;
    if (onPairCast) onPairCast(onPairCastContext, *pair.other);
    if (!pair.other->CastBox(halfExtents_, from, to, pair.point)) continue;
    pair.hitIndex = 0;
    pair.hitFraction = pair.point.fraction;
    if (best < 0 || pair.hitFraction < pairs_[size_t(best)].hitFraction) best = i;
  }
  return best;
}
