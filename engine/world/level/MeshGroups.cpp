// Mesh groups and the level-wide texture choices of the level meshes
// (World.h).
#include "core/base/EngineRand.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

// Null means EngineRand is drawn from. A replacement should give 0 to 32767, since SpreadTime
// divides by 32767.
World::RandomSource gRandom = nullptr;

int NextRandom() { return gRandom ? gRandom() : EngineRand(); }

// Groups are compared as unsigned bytes because level loading stores them through int8_t:
// "actgrp200" is kept as -56 and still matches 200, while "actgrp256" wraps to 0.
WorldMesh* GroupMesh(Entity* entity, uint8_t group) {
  if (!entity || entity->kind != kEntityMesh) return nullptr;
  WorldMesh* mesh = static_cast<WorldMesh*>(entity);
  return uint8_t(mesh->meshGroup) == group ? mesh : nullptr;
}

bool Live(const WorldMesh& mesh) {
  return mesh.GetPhysicsObject() && GetWorldPhysicsLink().ObjectEnabled(mesh.GetPhysicsObject());
}

// time + s x spread x r, r in 0..1, s -1 for an even second draw.
float SpreadTime(float time, float spread) {
  // With time 10 and spread 4, a first draw of 16384 gives r of about 0.5; an odd second draw then
  // yields about 12, an even one about 8. Each call takes two draws, in this order, which a
  // repeatable source depends on.
  const float r = float(NextRandom()) / 32767.0f;
  const float sign = NextRandom() % 2 == 0 ? -1.0f : 1.0f;
  return time + sign * spread * r;
}

// Empty names are settled by length alone, so CompareNoCase gets only names with characters; two
// empty names are equal.
bool SameName(const String& a, const String& b) {
  if (a.Len() == 0 || b.Len() == 0) return a.Len() == b.Len();
  return CompareNoCase(a.AsChar(), b.AsChar()) == 0;
}

}  // namespace

World::RandomSource World::SetMeshGroupRandom(RandomSource source) {
  const RandomSource previous = gRandom;
  gRandom = source;
  return previous;
}

void World::MeshesActiveGroupEnableDraw(uint8_t group, bool enable) {
  for (int i = 0; i < meshes.Size(); ++i)
    if (WorldMesh* mesh = GroupMesh(meshes[i], group)) mesh->EnableDraw(enable);
}

void World::MeshesActiveGroupSetTimeToRemove(uint8_t group, float time, float spread) {
  GetWorldPhysicsLink().ActiveMeshGroupSetTimeToRemove(physicsWorld, group, time, spread);
  const auto expire = [&](WorldMesh* mesh) {
    if (!mesh || !Live(*mesh)) return;
    mesh->flags |= kEntityKeepWhenExpired;
    mesh->timeToDie = SpreadTime(time, spread);
  };
  // A mesh found both in this list and in the table below is given a time twice, and the second
  // draw stands.
  for (Entity* entity = entityList; entity; entity = entity->NextInWorld())
    expire(GroupMesh(entity, group));
  for (int i = 0; i < meshes.Size(); ++i) expire(GroupMesh(meshes[i], group));
}

void World::MeshesActiveGroupRemove(uint8_t group) {
  GetWorldPhysicsLink().ActiveMeshGroupSetTimeToRemove(physicsWorld, group, 0.0f, 0.0f);
  const auto strip = [](WorldMesh* mesh) {
    mesh->RemovePhysicsObject();
    mesh->EnableDraw(false);
    mesh->timeToDie = -1.0f;
  };
  // Meshes are gathered first and removed afterwards, because removing one during the walk could
  // break the NextInWorld chain being followed.
  DynamicArray<WorldMesh*> listed;
  for (Entity* entity = entityList; entity; entity = entity->NextInWorld()) {
    WorldMesh* mesh = GroupMesh(entity, group);
    if (mesh && Live(*mesh)) listed.Add(mesh);
  }
  for (int i = 0; i < listed.Size(); ++i) {
    strip(listed[i]);
    RemoveEntity(listed[i]);
  }
  for (int i = 0; i < meshes.Size(); ++i) {
    WorldMesh* mesh = GroupMesh(meshes[i], group);
    // strip has already taken the physics object from the meshes handled above, so the Live test
    // passes over them and this pass takes those found only in the table.
    if (!mesh || !Live(*mesh)) continue;
    strip(mesh);
    RemoveEntity(mesh);
  }
}

void World::MeshesActiveGroupSetCollisionGroup(uint8_t group, int collisionGroup) {
  WorldPhysicsLink& link = GetWorldPhysicsLink();
  link.ActiveMeshGroupSetCollisionGroup(physicsWorld, group, collisionGroup);
  for (Entity* entity = entityList; entity; entity = entity->NextInWorld()) {
    WorldMesh* mesh = GroupMesh(entity, group);
    // Having a physics object is enough here; unlike removal, a disabled one is also given the new
    // group.
    if (mesh && mesh->GetPhysicsObject())
      link.SetObjectCollisionGroup(mesh->GetPhysicsObject(), collisionGroup);
  }
}

void World::MeshesSetDefaultDetailMaps(const String& name, float factor1, float factor2) {
  for (int i = 0; i < meshes.Size(); ++i) {
    WorldMesh* mesh = meshes[i] ? meshes[i]->AsMesh() : nullptr;
    if (!mesh) continue;
    // Tiling is written before the name test, so a call with the same name and new factors still
    // takes effect, without reloading textures.
    mesh->detailSlot.tileU = factor1;
    mesh->detailSlot.tileV = factor2;
    if (SameName(mesh->detailSlot.name, name)) continue;
    mesh->SetTextureName(SimpleMesh::kMapDetail, name);
    mesh->ReloadTextures();
  }
}

void World::MeshesSetDefaultCubeMaps(const String& name) {
  GraphicsDevice* graphics = EngineGraphics();
  if (!graphics) return;
  // In this mode one cube map serves the whole level, so the meshes' own texture names stay
  // untouched.
  if (sharedCubeMap && graphics->device && graphics->device->hwClass == kHwClassFixedFunction) {
    if (!graphics->materials) return;
    if (renderTargets.sharedCubeMap)
      graphics->materials->ReleaseTexture(renderTargets.sharedCubeMap, false);
    // The old map was released above, before its pointer is overwritten here; an empty name leaves
    // no shared map.
    renderTargets.sharedCubeMap =
        name.Len() > 0 ? graphics->materials->CreateCubeMap(name.AsChar(), 0, 0) : nullptr;
    return;
  }
  for (int i = 0; i < meshes.Size(); ++i)
    if (WorldMesh* mesh = meshes[i] ? meshes[i]->AsMesh() : nullptr) {
      mesh->SetTextureName(SimpleMesh::kMapCube, name);
      mesh->ReloadTextures();
    }
}

void World::MeshesSetDefaultNormalMaps(const String& name) {
  for (int i = 0; i < meshes.Size(); ++i)
    if (WorldMesh* mesh = meshes[i] ? meshes[i]->AsMesh() : nullptr) {
      mesh->SetTextureName(SimpleMesh::kMapNormal, name);
      mesh->ReloadTextures();
    }
}

void World::OnSettingsChanged() {
  for (int i = 0; i < meshes.Size(); ++i)
    if (WorldMesh* mesh = meshes[i] ? meshes[i]->AsMesh() : nullptr) {
      mesh->SetupShaders();
      mesh->SetSpecular(mesh->specularPower);
    }
}

void World::MeshesTableToSlotAdd(WorldMesh* mesh) {
  if (!mesh || mesh->kind != kEntityMesh) return;
  if (mesh->GetRegistry() && mesh->GetRegistry() != this) return;
  // Leaving the table first means that a mesh already registered here is added afresh and not
  // listed twice; one registered with another world was turned away above.
  LeaveKindTable(mesh);
  AddToKindTable(mesh);
}
