#include "physics/collide/StepCheckPhantom.h"

namespace {
constexpr int kMonsterBarrierGroup = 27;
}  // namespace

bool StepCheckPhantom::Admits(const KitBody& body) const {
  const int group = int(body.GetFilterWord() & 0x1F);
  const bool fixed = body.GetMotion() == KitMotion::Fixed;
  if (fixed && group != kMonsterBarrierGroup) return true;
  if (!(group == 1 || group == 3 || (group >= 10 && group <= 21))) return false;
  if (body.GetMotion() == KitMotion::Keyframed) return true;
  const float inverse = body.GetInverseMass();
  const float mass = inverse == 0 ? 0.0f : 1.0f / inverse;
  return mass > massThreshold;
}

void StepCheckPhantom::Collect(const KitWorld& world, const KitBody& volume,
                               std::vector<KitBody*>& out) const {
  std::vector<KitBody*> near;
  world.QueryAabb(volume.GetAabb(), near);
  out.clear();
  for (KitBody* body : near)
    if (body != &volume && Admits(*body) && world.AreTouching(volume, *body, 0.0f))
      out.push_back(body);
}
