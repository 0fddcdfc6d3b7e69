/*
 * Lists the entities a view can see and stamps each with the current pass number, which IsVisible
 * later compares.
 */
#include "render/view/ViewScene.h"

#include "render/device/RenderDevice.h"
#include "world/World.h"

int32_t ViewScene::VisCounter = 0;

void ViewScene::BeginPass() {
  visible.FastClear();
  for (int& counter : counters) counter = 0;
  // One increment makes every earlier stamp stale without visiting the entities. The counter is
  // static, so a pass begun by another scene does the same.
  ++VisCounter;
}

void ViewScene::Add(Entity* entity, float distance) {
  visible.Add({entity, distance});
  entity->visibleStamp = VisCounter;
}

void ViewScene::ListInFrustum(World& source, const Viewport& viewport) {
  BeginPass();
  const ConvexVolume& frustum = viewport.frustum;
  for (Entity* entity = source.FirstEntity(); entity; entity = entity->NextInWorld()) {
    ++counters[2];
    const BoundingBox& box = entity->worldBox;
    if (!(entity->flags & kEntityAlwaysVisible) &&
        frustum.BoxTest(box.GetCenter(), box.GetHalfSize()) == 0)
      continue;
    Add(entity, (box.GetCenter() - viewport.eye).Length());
  }
}

bool ViewScene::IsVisible(const Entity& entity) { return entity.visibleStamp == VisCounter; }
