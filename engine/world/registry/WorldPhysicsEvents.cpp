// What the physics worlds tell the world's objects: bodies crossing a
// region's volume and bodies striking a glass pane. One listener serves
// both (the physics layer keeps a single one).
#include "physics/events/PhysicsWorldListener.h"
#include "world/World.h"
#include "world/glass/Glass.h"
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
};

WorldListener gWorldListener;
[[maybe_unused]] const bool kListenerInstalled = (SetPhysicsWorldListener(&gWorldListener), true);

}  // namespace

void World::BuildGlasses() {
  for (int i = 0; i < glasses.Size(); ++i) glasses[i]->Build();
}
