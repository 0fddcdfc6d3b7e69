// Unloading: Release (the whole level) and ReleaseWithoutMap (what the
// scripts made at run time), and the order of the environments.
#include "audio/engine/MilesEngine.h"
#include "core/objects/ObjectPackage.h"
#include "render/graphics/GraphicsDevice.h"
#include "world/World.h"
#include "world/glass/Glass.h"
#include "world/registry/WorldPathfinderLink.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

// The entity of every non-null slot of a table, taken out of the table by
// its deletion.
template <class Fn>
void ForEachInTable(DynamicArray<Entity*>& table, Fn fn) {
  for (int i = 0; i < table.Size(); ++i)
    if (Entity* entity = table[i]) fn(entity);
}

}  // namespace

void World::Release(const char*) {
  GraphicsDevice* graphics = EngineGraphics();
  DropCheckedEntities();
  releasingLevel = true;
  levelReleased = true;
  ++levelsReleased;
  sky.RenderCleanup(graphics ? graphics->device : nullptr, graphics ? graphics->materials : nullptr);
  sky.Unload();
  // Pooled meshes go with the queue.
  meshPoolOn = false;
  for (int i = 0; i < meshPool.Size(); ++i) {
    meshPool[i]->inMeshPool = false;
    DeleteEntityDelayed(meshPool[i]);
  }
  meshPool.FastClear();
  ghostEffect = false;
  demonEffect = false;
  superDemonEffect = false;
  DeleteDelayedEntities();

  // The panes go before the meshes: they delete the shards they hold.
  for (int i = 0; i < glasses.Size(); ++i) delete glasses[i];
  glasses.Clear();
  DeleteDelayedEntities();

  ForEachInTable(meshes, [this](Entity* mesh) { DeleteEntity(mesh); });
  // Placed entities lose their children first, so each is deleted once,
  // by itself.
  while (Entity* entity = entityList) {
    entity->UnregisterAllChildren(-1);
    DeleteEntity(entity);
    if (entityList == entity) RemoveEntity(entity);
  }
  // What is left of the level's entities: those in the kind tables and
  // those registered but never placed. The world owns them all.
  for (DynamicArray<Entity*>* table : {&volumes, &environments, &lights, &effects, &models})
    ForEachInTable(*table, [this](Entity* entity) { DeleteEntity(entity); });
  for (int i = 1; i < ids.Size(); ++i)
    if (Entity* entity = ids[i]) {
      entity->UnregisterAllChildren(-1);
      DeleteEntity(entity);
    }
  for (DynamicArray<Entity*>* table :
       {&meshes, &volumes, &environments, &lights, &effects, &models})
    table->Clear();
  for (int& hint : freeSlotHint) hint = 0;
  // No model draws a cached mesh any more.
  meshCache.Clear();
  DropDynamicLights();

  // The first pathfinder's sets and nodes index the zones and portals.
  if (pathfinder) pathfinderLink->ReleasePathfinder(*pathfinder);
  ReleaseZonesAndPortals();
  currentSwitchZone = -1;
  currentSwitchName = "(none)";

  SetPhysicsWorld(nullptr);
  releasingLevel = false;
  for (int i = 0; i < objectPackageCount; ++i) {
    delete objectPackages[i];
    objectPackages[i] = nullptr;
  }
  objectPackageCount = 0;
  meshSequence = 0;
  mapTitle = "";
  mapFileName = "";
  levelText = "";
  lastPicked = nullptr;

  // Ids start again at 1; names are forgotten.
  for (int i = 1; i < ids.Size(); ++i)
    if (ids[i]) ids[i]->registry = nullptr;
  ids.Clear();
  ids.Add(nullptr);
  names.Clear();
  lastExploded.Clear();

  if (EngineSound()) EngineSound()->LoadFilesOffMemory();
}

void World::ReleaseWithoutMap() {
  DeleteDelayedEntities();
  // By id: deleting one entity may take others out of the list.
  DynamicArray<int32_t> madeAtRunTime;
  for (Entity* entity = entityList; entity; entity = entity->worldNext)
    if ((entity->flags & kEntityMadeAtRunTime) && entity->id > 0) madeAtRunTime.Add(entity->id);
  for (int i = 0; i < madeAtRunTime.Size(); ++i)
    if (Entity* entity = GetEntityByIndex(madeAtRunTime[i])) {
      entity->UnregisterAllChildren(-1);
      DeleteEntity(entity);
    }
  ForEachInTable(environments, [this](Entity* entity) { DeleteEntity(entity); });
  environments.Clear();
  freeSlotHint[kEntityEnvironment] = 0;
  lastExploded.Clear();
}

void World::SortEnvironmentByNames() {
  const int count = environments.Size();
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      Entity* a = environments[i];
      Entity* b = environments[j];
      if (!a || !b) continue;
      const bool aNamed = a->name.AsChar() != nullptr;
      const bool bNamed = b->name.AsChar() != nullptr;
      // Unnamed ones move behind the named ones, which take ascending
      // order.
      if (!(!aNamed && bNamed) && !(aNamed && bNamed && a->name.GreaterNoCase(b->name))) continue;
      environments[i] = b;
      environments[j] = a;
      b->tableSlot = i;
      a->tableSlot = j;
    }
  }
}
