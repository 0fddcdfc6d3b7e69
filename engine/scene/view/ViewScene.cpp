/*
 * Holds the entities one visibility pass found, with a key for each, and four statistics counters.
 * The list is filled either by TakePass, which copies a finished SceneRender pass, or by
 * ListInFrustum, which tests the world's packed entities itself; both drop the previous list
 * first.
 */
#include "scene/view/ViewScene.h"

#include "render/device/RenderDevice.h"
#include "scene/visibility/SceneRender.h"
#include "world/World.h"

ViewScene::~ViewScene() { delete renderer; }

SceneRender& ViewScene::Renderer(Viewport& viewport) {
  // Only the first call's viewport is used; later calls return the same renderer whatever they
  // pass.
  if (!renderer) renderer = new SceneRender(viewport);
  return *renderer;
}

void ViewScene::TakePass(const SceneRender& pass) {
  visible.FastClear();
  const int count = pass.VisibleCount();
  const int first = visible.Grow(count);
  VisibleEntity* taken = visible.Elements() + first;
  for (int i = 0; i < count; ++i) taken[i] = {pass.VisibleAt(i).entity, pass.VisibleAt(i).key};
  counters[0] = pass.zonesVisited;
  counters[1] = pass.portalsPassed;
  counters[2] = pass.entitiesCounted;
  counters[3] = pass.CoronaCount();
}

void ViewScene::BeginPass() {
  visible.FastClear();
  for (int& counter : counters) counter = 0;
  SceneRender::AdvanceVisCounter();
}

void ViewScene::Add(Entity* entity, float distance) {
  visible.Add({entity, distance});
  // Stamps with the counter BeginPass advanced, so BeginPass must precede a pass's first Add.
  entity->visibleStamp = SceneRender::VisCounter;
}

void ViewScene::ListInFrustum(World& source, const Viewport& viewport) {
  BeginPass();
  const ConvexVolume& frustum = viewport.frustum;
  // The list's order: the packed array from its last element down.
  const DynamicArray<Entity*>& entities = source.PackedEntities();
  for (int i = entities.Size() - 1; i >= 0; --i) {
    Entity* entity = entities[i];
    ++counters[2];
    const BoundingBox& box = entity->worldBox;
    if (!(entity->flags & kEntityAlwaysVisible) &&
        frustum.BoxTest(box.GetCenter(), box.GetHalfSize()) == 0)
      continue;
    // The key is the squared distance from eye to box centre: an offset of (3, 4, 0) gives 25.
    const Vector offset = box.GetCenter() - viewport.eye;
    Add(entity, offset.Dot(offset));
  }
}

bool ViewScene::IsVisible(const Entity& entity) { return SceneRender::IsVisible(&entity); }
