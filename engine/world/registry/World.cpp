// The world's registry: construction, the factory by kind, ids and names,
// the entity list, the kind tables, placement and deletion.
#include "world/World.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "core/math/WorldLimits.h"
#include "core/objects/ObjectPackage.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/diagnostics/EngineLog.h"
#include "core/system/engine/EngineContext.h"
#include "render/graphics/GraphicsDevice.h"
#include "world/entities/EntityRecords.h"
#include "world/lighting/Environment.h"
#include "world/registry/WorldPathfinderLink.h"
#include "world/registry/WorldPhysicsLink.h"
#include "world/zones/Zone.h"

EngineLink<World> GEngineWorld;

namespace {
World* gWorldInPlace = nullptr;
}  // namespace

World* EngineWorld() { return gWorldInPlace ? gWorldInPlace : GEngineWorld.Get(); }

World* SetEngineWorld(World* world) {
  World* previous = gWorldInPlace;
  gWorldInPlace = world;
  return previous;
}

namespace {

Entity* MakeBaseEntity(World&, EntityCreateArgs& args) {
  Entity* entity = new Entity;
  entity->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
  return entity;
}

// Constant-initialised, so kinds' makers may be installed from any static
// initialiser.
EntityMaker gMakers[kEntityKindCount] = {MakeBaseEntity};

// Kinds whose entities CreateEntity marks as made at run time (kinds 0 and
// 4 stay through ReleaseWithoutMap).
bool MarkedAsRunTime(int kind) { return kind != kEntityBase && kind != kEntityModel; }

}  // namespace

EntityMaker World::SetEntityMaker(int entityKind, EntityMaker maker) {
  if (entityKind < 0 || entityKind >= kEntityKindCount) return nullptr;
  const EntityMaker previous = gMakers[entityKind];
  gMakers[entityKind] = maker;
  return previous;
}

EntityMaker World::GetEntityMaker(int entityKind) {
  return entityKind >= 0 && entityKind < kEntityKindCount ? gMakers[entityKind] : nullptr;
}

World::World()
    : defaultEnvironment(new Environment), pathfinderLink(&GetWorldPathfinderLink()) {
  defaultEnvironment->ambientColour = 0xFF333333;
  water = CalmWater();
  ids.Add(nullptr);
  pathfinder = pathfinderLink->CreatePathfinder(*this);
  pathfinder2 = pathfinderLink->CreatePathfinder2(*this);
  if (GScript.Initialized()) {
    const ScriptObject value = GScript.Globals()["Cfg"]["DynamicLights"];
    if (value.IsNumber()) dynamicLightsMode = value.GetInt();
  }
}

World::~World() {
  Release(nullptr);
  // Entities queued while the level was released go with the world.
  DeleteDelayedEntities();
  DropDynamicLights();
  delete defaultEnvironment;
  // The pathfinders outlive the level they index; they go last.
  if (pathfinder2) pathfinderLink->DestroyPathfinder2(pathfinder2);
  if (pathfinder) pathfinderLink->DestroyPathfinder(pathfinder);
}

// --- Creation and registration -----------------------------------------------

Entity* World::CreateEntity(int entityKind, const char* fileName, const char* entityName,
                            float entityScale, bool center) {
  EntityCreateArgs args;
  args.kind = entityKind;
  args.fileName = fileName;
  args.name = entityName;
  args.center = center;

  Entity* entity = nullptr;
  // What a save game could not hold is not made: a name or file name
  // longer than its record takes, a scale that is not a finite number
  // above 0 (0 asks for 1; the others are held to the entities' range).
  const size_t fileLength = fileName ? std::strlen(fileName) : 0;
  const size_t nameLength = entityName ? std::strlen(entityName) : 0;
  if (fileLength >= size_t(kEntityRecordTextCount) ||
      nameLength >= size_t(kEntityRecordTextCount)) {
    GEngineLog.Print("World: an entity of kind %d with a %s of %zu bytes is not made (at most %d)",
                     entityKind, fileLength >= nameLength ? "file name" : "name",
                     std::max(fileLength, nameLength), kEntityRecordTextCount - 1);
  } else if (!HoldEntityScale(entityScale == 0.0f ? 1.0f : entityScale, args.scale)) {
    GEngineLog.Print("World: an entity of kind %d at scale %g is not made", entityKind,
                     double(entityScale));
  } else if (!loadingIdsSuspended && ids.Size() >= kMaxEntityIds) {
    // A full id table makes nothing: no entity may live without an id.
    GEngineLog.Print("World: every entity id is taken (%d): an entity of kind %d is not made",
                     kMaxEntityIds - 1, entityKind);
  } else {
    args.fileLength = fileName ? int(fileLength) : -1;
    args.nameLength = entityName ? int(nameLength) : -1;
    entity = TakeFromMeshPool(args);
    if (!entity) {
      const EntityMaker maker = GetEntityMaker(entityKind);
      entity = maker ? maker(*this, args) : nullptr;
      if (entity) {
        if (MarkedAsRunTime(entityKind)) entity->flags |= kEntityMadeAtRunTime;
        entity->registry = this;
        AddToKindTable(entity);
      }
    }
  }
  if (entity) {
    if (entityKind == kEntityEnvironment) SortEnvironmentByNames();
    if (args.scale != 1.0f) entity->SetScale(args.scale);
    if (!loadingIdsSuspended) {
      NextId(entity);
      RegisterName(entity);
    }
  }
  if (inLoadingScreen && !args.missingDevice) {
    GScript.DoString(
        "MenuLocalLoadingScreenObjectsCounter = MenuLocalLoadingScreenObjectsCounter + 1");
    GScript.DoString("Menu_RenderLoadingScreen(MenuLocalLoadingScreenObjectsCounter)");
  }
  return entity;
}

Entity* World::TakeFromMeshPool(const EntityCreateArgs& args) {
  if (!meshPoolOn || args.kind != kEntityMesh || !args.fileName || !args.name) return nullptr;
  const String fileName(args.fileName);
  const String entityName(args.name);
  for (int i = 0; i < meshPool.Size(); ++i) {
    Entity* mesh = meshPool[i];
    if (mesh->scale != args.scale || !(mesh->fileName == fileName) || !(mesh->name == entityName))
      continue;
    if (args.center && !(mesh->flags & kEntityCentred)) continue;
    meshPool.FastRemove(i);
    mesh->inMeshPool = false;
    mesh->EnableDraw(true);
    return mesh;
  }
  return nullptr;
}

int32_t World::NextId(Entity* entity) {
  if (ids.Size() >= kMaxEntityIds) return 0;
  entity->id = ids.Add(entity);
  entity->registry = this;
  return entity->id;
}

void World::RegisterName(Entity* entity) {
  if (entity->id > 0 && entity->name.AsChar()) names.Set(entity->name, entity->id);
}

// A name whose entity's id a record has given to another entity answers
// null rather than that other entity.
Entity* World::GetEntityByName(const char* entityName) const {
  const size_t length = entityName ? std::strlen(entityName) : 0;
  const char* text = entityName ? entityName : "";
  Entity* entity = GetEntityByIndex(names.Find(text, length));
  if (!entity || !entity->name.AsChar() || size_t(entity->name.Len()) != length ||
      std::memcmp(entity->name.AsChar(), text, length) != 0)
    return nullptr;
  return entity;
}

static_assert(kRecordIdLimit == World::kMaxEntityIds - kRecordIdHeadroom);

bool World::CanPlaceEntityAtId(const Entity* entity, int32_t newId) const {
  if (!entity || !IsRecordId(newId)) return false;
  // A record only replaces what a save holds: a level mesh, a region or a
  // volume comes back with the level, never from a record (deleting a
  // level mesh here would free what its fixed body and the level name).
  return !(newId < ids.Size() && ids[newId] && ids[newId] != entity &&
           !IsSavedInGame(*ids[newId]));
}

bool World::PlaceEntityAtId(Entity* entity, int32_t newId) {
  if (!CanPlaceEntityAtId(entity, newId)) return false;
  if (newId < ids.Size() && ids[newId] && ids[newId] != entity) {
    // The entity that held the id goes; were it queued or the list being
    // walked, it goes later, and its id no longer names it meanwhile.
    Entity* previous = ids[newId];
    // The entity taking the id does not die with the one it replaces.
    for (Entity* up = entity->GetParent(); up; up = up->GetParent())
      if (up == previous) {
        entity->GetParent()->UnregisterChild(entity);
        break;
      }
    DeleteEntity(previous);
    if (newId < ids.Size() && ids[newId] == previous) ids[newId] = nullptr;
  }
  if (entity->id > 0 && entity->id < ids.Size() && ids[entity->id] == entity)
    ids[entity->id] = nullptr;
  if (newId >= ids.Size()) {
    const int from = ids.Grow(newId + 1 - ids.Size());
    for (int i = from; i < ids.Size(); ++i) ids[i] = nullptr;
  }
  // The name stays with the entity when it named this one.
  const int32_t oldId = entity->id;
  ids[newId] = entity;
  entity->id = newId;
  entity->registry = this;
  if (oldId > 0 && entity->name.AsChar() &&
      names.Find(entity->name.AsChar(), size_t(entity->name.Len())) == oldId)
    names.Set(entity->name, newId);
  return true;
}

// --- The entity list and zones ---------------------------------------------------

void World::LinkIntoList(Entity* entity) {
  entity->worldNext = entityList;
  entity->worldPrevLink = &entityList;
  if (entityList) entityList->worldPrevLink = &entity->worldNext;
  entityList = entity;
  entity->world = this;
  entity->packedSlot = packed.Add(entity);
  EntityHot* before = packedHot.Elements();
  // Written in place, field by field: a record built aside and copied in
  // is read back whole before its parts have left the store buffer.
  EntityHot& hot = packedHot[packedHot.Grow(1)];
  hot.box = entity->worldBox.Get();
  hot.flags = entity->flags.Get();
  hot.drawDistance = entity->drawDistance.Get();
  // The records moved when the array grew: every entity follows its own.
  if (packedHot.Elements() != before)
    AttachAllHot();
  else
    AttachHot(entity, &hot);
}

void World::AttachAllHot() {
  for (int i = 0; i < packed.Size(); ++i)
    if (packed[i]) AttachHot(packed[i], &packedHot[i]);
}

void World::ReservePacked(int more) {
  const int n = packed.Size();
  const EntityHot* before = packedHot.Elements();
  packed.Grow(more);
  packed.Shrink(n);
  packedHot.Grow(more);
  packedHot.Shrink(n);
  if (packedHot.Elements() != before) AttachAllHot();
}

void World::AttachHot(Entity* entity, EntityHot* record) { entity->hot = record; }

void World::UnlinkFromList(Entity* entity) {
  *entity->worldPrevLink = entity->worldNext;
  if (entity->worldNext) entity->worldNext->worldPrevLink = entity->worldPrevLink;
  entity->worldNext = nullptr;
  entity->worldPrevLink = nullptr;
  entity->world = nullptr;
  packed[entity->packedSlot] = nullptr;
  // An empty slot is hidden to a walk that reads the records alone.
  packedHot[entity->packedSlot].flags = kEntityHidden;
  AttachHot(entity, nullptr);
  entity->packedSlot = -1;
  // Closed once most slots are empty, so that an array nobody walks (a
  // dedicated server's) does not grow with every entity made and removed.
  if (++packedHoles > 64 && packedHoles * 2 > packed.Size()) CompactPacked();
}

void World::CompactPacked() {
  int kept = 0;
  for (int i = 0; i < packed.Size(); ++i) {
    Entity* entity = packed[i];
    if (!entity) continue;
    entity->packedSlot = kept;
    packedHot[kept] = packedHot[i];
    AttachHot(entity, &packedHot[kept]);
    packed[kept++] = entity;
  }
  packed.Shrink(kept);
  packedHot.Shrink(kept);
  packedHoles = 0;
}

const DynamicArray<Entity*>& World::PackedEntities() {
  if (packedHoles > 0) CompactPacked();
  return packed;
}

bool World::PackedEntitiesAgree() const {
  int slot = packed.Size();
  for (const Entity* entity = entityList; entity; entity = entity->worldNext) {
    do {
      if (--slot < 0) return false;
    } while (!packed[slot]);
    if (packed[slot] != entity || entity->packedSlot != slot || entity->world != this) return false;
    const EntityHot& hot = packedHot[slot];
    const BoundingBox& box = entity->worldBox;
    const float drawDistance = entity->drawDistance;
    if (std::memcmp(&hot.box, &box, sizeof(box)) != 0 || hot.flags != entity->flags ||
        std::memcmp(&hot.drawDistance, &drawDistance, sizeof(float)) != 0)
      return false;
  }
  int holes = 0;
  for (int i = 0; i < slot; ++i)
    if (packed[i]) return false;
  for (int i = 0; i < packed.Size(); ++i) {
    if (packed[i]) continue;
    ++holes;
    if (!(packedHot[i].flags & kEntityHidden) || (packedHot[i].flags & kEntityAlwaysVisible))
      return false;
  }
  return holes == packedHoles && packedHot.Size() == packed.Size();
}

void World::UnlinkFromZones(Entity* entity) {
  if (entity->zoneMask) entity->UnlinkFromAllZones();
}

void World::AddEntity(Entity* entity) {
  if (!entity) return;
  if (entity->world != this) {
    if (entity->world) entity->world->RemoveEntity(entity);
    LinkIntoList(entity);
  }
  // While a save game's entities load, ids are handed out only once every
  // saved id is in place (LoadEntities).
  if (entity->id == 0 && !loadingIdsSuspended && NextId(entity)) RegisterName(entity);
  UpdateEntity(entity);
}

void World::RemoveEntity(Entity* entity) {
  if (!entity) return;
  if (entity->world == this) UnlinkFromList(entity);
  UnlinkFromZones(entity);
}

void World::UpdateEntity(Entity* entity) {
  if (!entity || entity->world != this) return;
  // Without zones, an entity no zone lists has nothing to leave or join;
  // only meshes and models go on to their environment.
  if (!MayPlace(*entity)) return;
  const bool placedByKind = entity->kind == kEntityModel || entity->kind == kEntityMesh;
  if (Engine() && Engine()->state == kStateDedicatedServer) return;
  // The zones that listed the entity let it go (the last of them is tried
  // first again); hidden entities and entities without a box stay out of
  // every zone; then meshes and models find their lighting environment.
  const uint64_t listed = entity->zoneMask;
  const int lastSlot = listed ? 63 - __builtin_clzll(listed) : -1;
  Zone* last = lastSlot >= 0 && lastSlot < zones.Size() && zones[lastSlot] == entity->ZoneAt(lastSlot)
                   ? zones[lastSlot]
                   : nullptr;
  UnlinkFromZones(entity);
  if (entity->flags & kEntityHidden) return;
  const Vector& least = entity->worldBox.Min();
  if (!(least.x < FLT_MAX) || !(least.y < FLT_MAX) || !(least.z < FLT_MAX)) return;
  PlaceInZones(entity, last);
  if (placedByKind) PlaceInEnvironment(entity);
}

// A child that follows a parent placed in this world is brought along by
// its parent's update (each entity's matrix is computed once, after its
// parent's, whatever the list order), so only the others start one.
void World::UpdateAllEntities() {
  for (Entity* entity = entityList; entity; entity = entity->worldNext) {
    // The list is a chain of separate blocks: the next entity's transform
    // fields are fetched while this one computes.
    if (const Entity* next = entity->worldNext) PrefetchTransform(next);
    entity->ambientReady = false;
    if (!(entity->parent && entity->followParent && entity->parent->world == this))
      entity->UpdateTransform(true);
  }
}

int World::AddNormalZone(Zone* zone) {
  if (!zone || zones.Size() >= kMaxNormalZones) return -1;
  const int at = zones.Add(zone);
  zone->world = this;
  zonePack.Append(*zone);
  return at;
}

void World::RepackZones() { zonePack.Build(zones); }

// --- Kind tables -----------------------------------------------------------------

DynamicArray<Entity*>* World::MutableKindTable(int entityKind) {
  switch (entityKind) {
    case kEntityMesh:
      return &meshes;
    case kEntityLight:
      return &lights;
    case kEntityParticleFx:
      return &effects;
    case kEntityModel:
      return &models;
    case kEntityVolume:
      return &volumes;
    case kEntityEnvironment:
      return &environments;
    default:
      return nullptr;
  }
}

const DynamicArray<Entity*>* World::KindTable(int entityKind) const {
  return const_cast<World*>(this)->MutableKindTable(entityKind);
}

int World::AddToKindTable(Entity* entity) {
  DynamicArray<Entity*>* table = entity ? MutableKindTable(entity->kind) : nullptr;
  if (!table || entity->tableSlot >= 0) return -1;
  // Slots below the hint are all taken.
  int& hint = freeSlotHint[entity->kind];
  int slot = hint;
  while (slot < table->Size() && (*table)[slot]) ++slot;
  if (slot == table->Size())
    table->Add(entity);
  else
    (*table)[slot] = entity;
  hint = slot + 1;
  entity->tableSlot = slot;
  entity->registry = this;
  return slot;
}

void World::LeaveKindTable(Entity* entity) {
  DynamicArray<Entity*>* table = MutableKindTable(entity->kind);
  const int slot = entity->tableSlot;
  entity->tableSlot = -1;
  if (!table || slot < 0 || slot >= table->Size() || (*table)[slot] != entity) return;
  (*table)[slot] = nullptr;
  if (slot < freeSlotHint[entity->kind]) freeSlotHint[entity->kind] = slot;
}

// --- Deletion ------------------------------------------------------------------

void World::DeleteEntity(Entity* entity) {
  if (!entity || entity->deletionQueued || entity->inMeshPool) return;
  if (walking) {
    DeleteEntityDelayed(entity);
    return;
  }
  if (entity->id > 0 && entity->id < ids.Size() && ids[entity->id] == entity)
    ids[entity->id] = nullptr;
  RemoveEntity(entity);
  if (lastPicked == entity) lastPicked = nullptr;
  if (meshPoolOn && entity->kind == kEntityMesh && entity->fileName.Len() > 0 &&
      entity->name.Len() > 0) {
    ForgetLevelParts(entity);
    // Kept for CreateEntity to reuse; it keeps its mesh-table slot.
    entity->Reset();
    entity->inMeshPool = true;
    meshPool.Add(entity);
    return;
  }
  LeaveKindTable(entity);
  if (EngineGraphics())
    entity->RenderCleanup(EngineGraphics()->device, EngineGraphics()->materials);
  // Entities find their environment again without this one.
  if (entity->kind == kEntityEnvironment) UpdateAllEntities();
  ForgetLevelParts(entity);
  // Registered in another world: its destructor has that world forget it.
  if (entity->registry == this) entity->registry = nullptr;
  delete entity;
}

void World::DeleteEntityDelayed(Entity* entity) {
  if (!entity || entity->deletionQueued) return;
  entity->deletionQueued = true;
  delayedDeletions.Add(entity);
}

void World::DeleteDelayedEntities() {
  // Deletions may queue more; they are taken in the same pass.
  for (int i = 0; i < delayedDeletions.Size(); ++i) {
    Entity* entity = delayedDeletions[i];
    delayedDeletions[i] = nullptr;
    if (!entity) continue;
    entity->deletionQueued = false;
    DeleteEntity(entity);
  }
  delayedDeletions.FastClear();
}

void World::DeleteDyingEntities() {
  for (Entity* entity = entityList; entity; entity = entity->worldNext)
    if (entity->timeToDie >= 0.0f && !(entity->flags & kEntityKeepWhenExpired))
      DeleteEntityDelayed(entity);
}

void World::Forget(Entity* entity) {
  if (entity->id > 0 && entity->id < ids.Size() && ids[entity->id] == entity)
    ids[entity->id] = nullptr;
  if (entity->world == this) UnlinkFromList(entity);
  UnlinkFromZones(entity);
  LeaveKindTable(entity);
  if (entity->deletionQueued) {
    const int at = delayedDeletions.Find(entity);
    if (at >= 0) delayedDeletions[at] = nullptr;
    entity->deletionQueued = false;
  }
  if (entity->inMeshPool) {
    meshPool.FastRemove(meshPool.Find(entity));
    entity->inMeshPool = false;
  }
  if (lastPicked == entity) lastPicked = nullptr;
  ForgetLevelParts(entity);
  if (entity->registry == this) entity->registry = nullptr;
}

// --- Packages, explosions, physics ---------------------------------------------------

bool World::AddObjectPackage(ObjectPackage* package) {
  if (!package || objectPackageCount >= kMaxObjectPackages) return false;
  objectPackages[objectPackageCount++] = package;
  return true;
}

void World::AddLastExploded(const Entity* entity) {
  if (entity && entity->id > 0) lastExploded.Add(entity->id);
}

void World::SetPhysicsWorld(PhysicsWorld* physics) {
  if (physics == physicsWorld) return;
  if (physicsWorld) GetWorldPhysicsLink().DestroyWorld(physicsWorld);
  physicsWorld = physics;
}
