// The level's zones, portals, anti-portals, plane table and render targets
// as the world releases them.
#include "render/graphics/GraphicsDevice.h"
#include "world/World.h"
#include "world/registry/WorldPhysicsLink.h"
#include "world/level/WorldMesh.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace {

template <class T>
void DeleteAll(DynamicArray<T*>& list) {
  for (int i = 0; i < list.Size(); ++i) delete list[i];
  list.Clear();
}

}  // namespace

void World::ReleaseZonesAndPortals() {
  FreeRenderTargets();
  DeleteAll(portals);
  DeleteAll(portals2);
  DeleteAll(antiPortals);
  DeleteAll(zones);
  zonePack.Clear();
  DeleteAll(switchZones);
  DeleteAll(deathZones);
  DeleteAll(iceZones);
  DeleteAll(ladderZones);
  planes.Clear();
  lateMeshes.Clear();
  lateVBs = false;
  waterMesh = nullptr;
  AntiPortal::Counter = 0;
}

// Called while the entity may be half destroyed: the late meshes are
// compared by address only (a level mesh begins with its entity part).
void World::ForgetLevelParts(Entity* entity) {
  if (waterMesh == entity) waterMesh = nullptr;
  if (entity->kind != kEntityMesh) return;
  // A level mesh's fixed body would otherwise stay in the physics world
  // naming the mesh once it is freed (floor tests and line traces read
  // it). A whole level's release frees the physics world after its meshes.
  if (physicsWorld && !releasingLevel)
    GetWorldPhysicsLink().ForgetStaticBodies(physicsWorld, entity);
  for (int i = 0; i < lateMeshes.Size(); ++i)
    if (reinterpret_cast<void*>(lateMeshes[i]) == static_cast<void*>(entity))
      lateMeshes.FastRemove(i--);
}
