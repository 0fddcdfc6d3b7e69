/*
 * Narrows the world's box query down to the bodies that block a step: Collect fetches the
 * candidates, then drops those Admits refuses or whose shape misses the box.
 */
#include "physics/collide/StepCheckPhantom.h"

#include <algorithm>

#include "physicskit/CollisionGroups.h"

namespace {
constexpr int kMonsterBarrierGroup = 27;
}  // namespace

bool StepCheckPhantom::Admits(const KitBody& body) const {
  const int group = CollisionGroupOf(body);
  const bool fixed = body.GetMotion() == KitMotion::Fixed;
  if (fixed && group != kMonsterBarrierGroup) return true;
  // A fixed body of group 27 gets this far and always fails here, so the tests below see only
  // moving bodies.
  if (!(group == 1 || group == 3 || (group >= 10 && group <= 21))) return false;
  if (body.GetMotion() == KitMotion::Keyframed) return true;
  const float inverse = body.GetInverseMass();
  // An inverse mass of 0 counts as mass 0; dividing would give infinity, which passes any finite
  // threshold. An inverse of 0.25 gives 4, refused at a threshold of 4.
  const float mass = inverse == 0 ? 0.0f : 1.0f / inverse;
  return mass > massThreshold;
}

void StepCheckPhantom::Collect(const KitWorld& world, const KitAabb& volume,
                               std::vector<KitBody*>& out) const {
  world.QueryAabb(volume, out);
  out.erase(std::remove_if(out.begin(), out.end(),
                           [&](KitBody* body) {
                             // Admits runs first, so the shape test is spent only on bodies that
                             // could block.
                             return !Admits(*body) || !world.OverlapsBox(*body, volume);
                           }),
            out.end());
}
