// The fixed bodies of the level's meshes, with their collision trees kept
// in the level's collision cache.

#include <cmath>
#include <cstring>

#include "core/files/GFileManager.h"
#include "core/script/Script.h"
#include "core/script/ScriptReportedCall.h"
#include "net/device/NetworkDevice2.h"
#include "physics/events/WorldListeners.h"
#include "physics/world/CollisionCache.h"
#include "physics/world/PhysicsObjectLink.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/CollisionGroups.h"
#include "platform/files/ChangeJournal.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"

static_assert(sizeof(MeshVertex) == 32, "level mesh vertices are 32 bytes, the position first");

namespace {

bool Has(const char* name, const char* tag) { return name && std::strstr(name, tag); }

MeshGeometry GeometryOf(const WorldMesh& mesh) {
  MeshGeometry geometry;
  geometry.vertices = mesh.vertices.Size() > 0 ? &mesh.vertices[0] : nullptr;
  geometry.vertexCount = mesh.vertices.Size();
  geometry.vertexStride = int(sizeof(MeshVertex));
  geometry.indices = mesh.indices.Size() > 0 ? &mesh.indices[0] : nullptr;
  geometry.indexCount = mesh.indices.Size();
  return geometry;
}

// The map pack the mesh came from, when the World knows its name.
const char* LevelNameOf(const World* level, const WorldMesh& mesh) {
  if (!level || mesh.packIndex < 0 || mesh.packIndex >= level->packNames.Size()) return "";
  return level->packNames[mesh.packIndex].AsChar();
}

}  // namespace

void PhysicsWorld::ReloadWorld() {
  // The cache files of every mesh are looked up against the disk as it was
  // when the reload began (and the files it writes itself): one read of the
  // change journal for them all.
  const disk::ChangeJournal::Batch diskAsOfNow;
  ReleaseStaticMeshes();
  impl->ActiveMeshes().level = level;
  impl->BeginLevelBodies();
  const bool networked = EngineNetwork();
  const DynamicArray<Entity*>* meshes = level ? level->KindTable(kEntityMesh) : nullptr;
  for (int i = 0; meshes && i < meshes->Size(); ++i) {
    WorldMesh* mesh = (*meshes)[i] ? (*meshes)[i]->AsMesh() : nullptr;
    if (!mesh) continue;
    if ((mesh->flags & kMeshNoCollision) && !(mesh->flags & kMeshWater)) continue;
    const char* name = mesh->name.AsChar();
    if (networked && name && *name && Has(name, "decal")) continue;
    AddMesh(mesh, friction, restitution);
  }
  impl->EndLevelBodies();
  impl->ActiveMeshes().AttachPendingPieces();
  paused = true;
  deactivateAtStart = true;
}

void PhysicsWorld::AddMesh(WorldMesh* mesh, float meshFriction, float meshRestitution) {
  const char* name = mesh->name.AsChar() ? mesh->name.AsChar() : "";
  const char* levelName = LevelNameOf(level, *mesh);
  ActiveMeshTable& activeMeshes = impl->ActiveMeshes();
  if (!(mesh->flags & kMeshPhysical)) {
    // A destructible mesh: its fixed body stands for it until it is set
    // off (a mesh without triangles still gets its record).
    if (Has(name, "statdest")) {
      KitBody* body =
          impl->AddMeshBody(GeometryOf(*mesh), levelName, mesh, meshFriction, meshRestitution, 1);
      activeMeshes.AddRecord(*mesh, body, nullptr);
      return;
    }
    int group = 1;
    const bool barrier = Has(name, "barrier");
    if (barrier)
      group = Has(name, "monster") ? 27 : 22;
    else if (Has(name, "water"))
      group = 7;
    else if (Has(name, "groundmesh"))
      group = 24;
    KitBody* body =
        impl->AddMeshBody(GeometryOf(*mesh), levelName, mesh, meshFriction, meshRestitution, group);
    if (body && (barrier || Has(name, "notrace")))
      SetBodyProperty(*body, BodyPropertyKey::NoLineTrace, 1);
    // A glass pane hears what strikes it.
    if (body && mesh->glass) impl->MakeGlassPane(*body, reinterpret_cast<uintptr_t>(mesh->glass));
    return;
  }
  // Movable meshes: their objects come from the physics-object link.
  PhysicsObjectLink& link = GetPhysicsObjectLink();
  PhysicsObject* object = link.CreateFromMesh(*this, *mesh, Has(name, "concave") ? 8 : 7, 3);
  if (!object) return;
  link.SetMaterial(object, meshFriction, meshRestitution);
  link.ScaleMass(object, MeshMassFactor(name));
  if (Has(name, "physdest")) {
    // A piece of a destructible mesh waits out of the level until its mesh
    // is set off (ActiveMeshTable::AttachPendingPieces finds its record).
    link.SetAngularDamping(object, 1.8f);
    if (World* owner = mesh->GetWorld()) owner->RemoveEntity(mesh);
    activeMeshes.AddPendingPiece(*mesh);
  } else if (Has(name, "pinned")) {
    // Dormant behind a fixed body until it is set off.
    KitBody* body =
        impl->AddMeshBody(GeometryOf(*mesh), levelName, mesh, meshFriction, meshRestitution, 1);
    activeMeshes.AddRecord(*mesh, body, object);
  } else {
    impl->AddObject(object);
    link.Enable(object, true);
    // Debris that starts to move is removed some seconds later.
    if (Has(name, "autodelete"))
      if (KitBody* body = link.Body(object)) WatchAutoDelete(*body);
  }
  activeMeshes.AddSlot(object);
}

float PhysicsWorld::MeshMassFactor(const char* meshName) const {
  // A client takes the server's bodies as they come: its scripts are not
  // asked.
  if (const NetworkDevice2* network = EngineNetwork(); network && !network->IsServer())
    return massScale;
  lua_State* L = GScript.GetState();
  if (!L) return massScale;
  const int top = lua_gettop(L);
  // script calls Level_GetActiveMeshesData(mesh): For each active mesh of a level loading (not on a
  //   client), where the game defines it: a mass factor for it (1, or nothing, keeps the mesh's
  //   own).
  lua_getglobal(L, "Level_GetActiveMeshesData");
  float factor = 1.0f;
  if (lua_isfunction(L, -1)) {
    lua_pushstring(L, meshName);
    // An error is the scripts' to report; the level loads on.
    if (CallScriptReported(GScript, 1, 1) && lua_isnumber(L, -1))
      factor = float(lua_tonumber(L, -1));
  }
  lua_settop(L, top);
  return factor == 1.0f || !std::isfinite(factor) || !(factor > 0) ? massScale : factor;
}

void PhysicsWorldImpl::BeginLevelBodies() {
  cacheLevels.clear();
  reloadingLevelBodies = true;
}

void PhysicsWorldImpl::EndLevelBodies() {
  AddWaitingStaticMeshes();
  for (const std::unique_ptr<collisioncache::LevelTrees>& trees : cacheLevels) trees->Finish();
  cacheLevels.clear();
  reloadingLevelBodies = false;
}

collisioncache::LevelTrees& PhysicsWorldImpl::CacheLevel(const char* levelName) {
  const char* name = levelName ? levelName : "";
  for (const std::unique_ptr<collisioncache::LevelTrees>& trees : cacheLevels)
    if (std::strcmp(trees->LevelName().AsChar() ? trees->LevelName().AsChar() : "", name) == 0)
      return *trees;
  cacheLevels.push_back(std::make_unique<collisioncache::LevelTrees>(name));
  return *cacheLevels.back();
}

KitBody* PhysicsWorldImpl::AddMeshBody(const MeshGeometry& geometry, const char* levelName,
                                       Entity* owner, float friction, float restitution,
                                       int group) {
  if (geometry.vertexCount <= 0 || geometry.TriangleCount() <= 0 || !geometry.vertices ||
      !geometry.indices)
    return nullptr;
  // Outside a reload the mesh's body reads the level's file and writes it
  // again on its own.
  std::unique_ptr<collisioncache::LevelTrees> alone;
  if (!reloadingLevelBodies) alone = std::make_unique<collisioncache::LevelTrees>(levelName);
  collisioncache::LevelTrees& trees = alone ? *alone : CacheLevel(levelName);
  bool rebuilt = false;
  KitRef<KitMeshShape> shape = trees.MeshShape(kit, geometry, &rebuilt);
  if (alone) alone->Finish();
  if (!shape) return nullptr;
  ++(rebuilt ? treesBuilt : treesCached);

  KitBodyDesc desc;
  desc.shape = shape.Get();
  desc.motion = KitMotion::Fixed;
  desc.friction = friction;
  desc.restitution = restitution;
  desc.filterWord = uint32_t(group == -1 ? 1 : group);
  KitRef<KitBody> body = kit.CreateBody(desc);
  if (!body) return nullptr;
  SetBodyProperty(*body, BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(owner));
  AddStaticMesh(*body);
  if (owner) owner->flags |= kEntityKeepWhenExpired;
  return body.Get();
}
