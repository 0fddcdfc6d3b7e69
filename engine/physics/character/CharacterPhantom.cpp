/*
 * Keeps the lists of bodies near a character up to date and sweeps the character's box against
 * them. Setting the region makes inside_ report who entered and who left, and the two callbacks
 * file a body as a cast pair or as a character. Characters are listed only while an own body is
 * set, so SetBody fills that list from the bodies already inside. Cast reads the pairs as they
 * stand, so the region must cover the sweep beforehand.
 */
#include "physics/character/CharacterPhantom.h"

#include <algorithm>

#include "physicskit/CollisionGroups.h"

namespace {

constexpr int kGroupLevel = 1;
constexpr int kGroupMoving = 3;
constexpr int kGroupBarrier = 22;
constexpr int kGroupCharacter = 23;

}  // namespace

CharacterPhantom::CharacterPhantom(KitWorld& world, const Vector& halfExtents,
                                   const KitAabb& region)
    : world_(&world), halfExtents_(halfExtents) {
  SetRegion(region);
}

CharacterPhantom::~CharacterPhantom() {
  for (KitBody* body : characters_) body->RemoveReference();
}

void CharacterPhantom::SetBody(KitBody* body) {
  body_ = body;
  for (KitBody* c : characters_) c->RemoveReference();
  characters_.clear();
  if (!body) return;
  // The characters already inside are listed now; the own body and
  // whatever pair it had leave.
  for (KitBody* inside : inside_.Bodies()) {
    if (inside == body) {
      OnBodyRemoved(*inside);
    } else if (CollisionGroupOf(*inside) == kGroupCharacter) {
      inside->AddReference();
      characters_.push_back(inside);
    }
  }
}

void CharacterPhantom::SetRegion(const KitAabb& region) {
  region_ = region;
  inside_.Update(
      *world_, region, [this](KitBody& body) { OnBodyRemoved(body); },
      [this](KitBody& body) { OnBodyAdded(body); });
}

void CharacterPhantom::OnBodyAdded(KitBody& body) {
  if (&body == body_) return;
  const int group = CollisionGroupOf(body);
  if (group == kGroupLevel || group == kGroupBarrier) {
    CastPair pair;
    pair.other = KitRef<KitBody>(&body);
    pairs_.push_back(std::move(pair));
  } else if (group == kGroupMoving) {
    if (body.GetMotion() != KitMotion::Keyframed) return;
    CastPair pair;
    pair.other = KitRef<KitBody>(&body);
    // Kept in the pair, so that the count goes down on removal even if the body's motion has
    // changed since.
    pair.keyframed = true;
    pairs_.push_back(std::move(pair));
    ++keyframedCount_;
  } else if (group == kGroupCharacter) {
    if (!body_) return;
    if (std::find(characters_.begin(), characters_.end(), &body) != characters_.end()) return;
    body.AddReference();
    characters_.push_back(&body);
  }
}

// Searches both lists by address, not by group, and fills the gap with the last entry, so pair
// indices do not survive a change of region.
void CharacterPhantom::OnBodyRemoved(KitBody& body) {
  for (size_t i = pairs_.size(); i-- > 0;) {
    if (pairs_[i].other.Get() != &body) continue;
    if (pairs_[i].keyframed) --keyframedCount_;
    if (i + 1 != pairs_.size()) pairs_[i] = std::move(pairs_.back());
    pairs_.pop_back();
    break;
  }
  for (size_t i = characters_.size(); i-- > 0;) {
    if (characters_[i] != &body) continue;
    characters_[i] = characters_.back();
    characters_.pop_back();
    body.RemoveReference();
    break;
  }
}

int CharacterPhantom::Cast(const Vector& from, const Vector& to) {
  int best = -1;
  // Runs from the end with a strict comparison, so of two equal fractions the higher index wins.
  for (int i = int(pairs_.size()); i-- > 0;) {
    CastPair& pair = pairs_[size_t(i)];
    pair.hitIndex = -1;
    pair.hitFraction = 3.4028235e38f;
    if (onPairCast) onPairCast(onPairCastContext, *pair.other, from, to);
    if (!pair.other->CastBox(halfExtents_, from, to, pair.point)) continue;
    pair.hitIndex = 0;
    pair.hitFraction = pair.point.fraction;
    if (best < 0 || pair.hitFraction < pairs_[size_t(best)].hitFraction) best = i;
  }
  return best;
}
