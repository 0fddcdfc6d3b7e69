// What the physics worlds tell the world's objects: bodies crossing a
// region's volume, and bodies, line traces and explosions striking a glass
// pane. One listener serves them all (the physics layer keeps a single one).
#include <cmath>

#include "world/registry/PhysicsWorldListener.h"
#include "world/World.h"
#include "world/glass/Glass.h"
#include "world/level/WorldMesh.h"
#include "world/regions/WorldRegion.h"

namespace {

class WorldListener : public PhysicsWorldListener {
 public:
  void RegionEvent(Entity* region, bool entered, Entity* other) override {
    if (!region || !other) return;
    if (WorldRegion* owner = region->AsRegion()) owner->EventTrigger(entered, other);
  }
  // The body's glass property is followed only while it names a live pane.
  void GlassHit(uintptr_t glass, const Vector& point, float strength,
                const Vector& velocity) override {
    const void* pane = reinterpret_cast<const void*>(glass);
    if (Glass::IsLive(pane))
      static_cast<Glass*>(const_cast<void*>(pane))->QueueHit(point, strength, velocity);
  }
  bool GlassStrike(uintptr_t glass, const Vector& point, float radius, const Vector& direction,
                   const KitBody* shard) override {
    const void* pane = reinterpret_cast<const void*>(glass);
    if (!Glass::IsLive(pane)) return false;
    Glass* hit = static_cast<Glass*>(const_cast<void*>(pane));
    hit->ApplyHit(point, radius, direction);
    if (shard) hit->ReleaseShard(shard, point, direction);
    return true;
  }
  // Each pane whose nearest point lies within the range (the radius times
  // its range modifier) is hit at the centre, pushed away from it by 50 x
  // (radius - d) / radius.
  void ExplosionNearGlass(World& level, const Vector& centre, float radius) override {
    for (int i = 0; i < level.glasses.Size(); ++i) {
      Glass* glass = level.glasses[i];
      const WorldMesh* pane = glass->Pane();
      if (!pane) continue;
      const float range = radius * glass->GetSettings().explosionRangeModifier;
      if (!(range > 0)) continue;
      Vector point = pane->GetCenter();
      float d = (point - centre).Length();
      if (!(d < 3 * range)) continue;
      float nearest = 0;
      Vector closest;
      if (pane->GetClosestPoint(centre, nearest, closest) && nearest < d) {
        d = nearest;
        point = closest;
      }
      if (!(d < range)) continue;
      Vector direction = point - centre;
      const float length = direction.Length();
      if (length > 1e-7f) direction = direction / length;
      glass->ApplyHit(centre, range, direction * (50 * (radius - d) / radius));
    }
  }
};

}  // namespace

void World::BuildGlasses() {
  for (int i = 0; i < glasses.Size(); ++i) glasses[i]->Build();
}

PhysicsWorldListener* WorldPhysicsEvents() {
  static WorldListener listener;
  return &listener;
}
