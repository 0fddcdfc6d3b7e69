/*
 * Answers entity lookups for the network device and picks the synchroniser class from an entity's
 * kind. A link built without a world calls EngineWorld() again on each lookup that needs one, so
 * it follows whatever world that returns at the time. Null entities give 0, false or null.
 */
#include "netgame/sync/SyncEntityLink.h"

#include "netgame/sync/EntitySynchronizer.h"
#include "world/World.h"
#include "world/entities/Entity.h"

int32_t SyncEntityLink::EntityId(const Entity* entity) { return entity ? entity->id : 0; }

bool SyncEntityLink::IsSynchronized(const Entity* entity) {
  return entity && (entity->SynchroState() & kSyncOn) != 0;
}

int SyncEntityLink::EntityKind(const Entity* entity) { return entity ? entity->kind : 0; }

// The result comes from new and must end in DestroySynchronizer, which deletes it. Null means no
// entity, no world or an unhandled kind.
EntitySynchronizer* SyncEntityLink::CreateSynchronizer(NetworkDevice2& device, Entity* entity,
                                                       uint32_t number) {
  World* w = world ? world : EngineWorld();
  if (!entity || !w) return nullptr;
  if (entity->kind == kEntityModel) return new ModelSynchronizer(number, device, *w, entity);
  if (entity->kind != kEntityMesh) return nullptr;
  return new MeshSynchronizer(number, device, *w, entity);
}

void SyncEntityLink::DestroySynchronizer(EntitySynchronizer* synchronizer) { delete synchronizer; }

Entity* SyncEntityLink::EntityById(int32_t id) {
  World* w = world ? world : EngineWorld();
  return w ? w->GetEntityByIndex(id) : nullptr;
}

Entity* SyncEntityLink::SynchronizerEntity(EntitySynchronizer* synchronizer) {
  return synchronizer ? synchronizer->GetEntity() : nullptr;
}
