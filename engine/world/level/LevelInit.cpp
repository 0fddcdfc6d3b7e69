// Preparing a loaded level (Init): scaling, the zone graph, the volumes'
// lists, the render targets and the meshes' render state, the level's
// physics; and the vertex buffers made late (ProcessLateVBs).
//
// Init announces 10 units of the loading screen's bar and reports them as
// it goes (fewer without a graphics device, on hardware class 1 or without
// the shared cube map).
#include <cmath>
#include <cstring>

#include "core/system/diagnostics/EngineLog.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "world/World.h"
#include "world/level/LoadingScreenLink.h"
#include "world/level/WorldMesh.h"
#include "world/lighting/Volume.h"
#include "world/registry/WorldPhysicsLink.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace {

constexpr int kTargetSize = 512;

World::VolumeMemberAdder gVolumeAdder = nullptr;

// A render target of the format (its texture kind) and side on the device,
// or null when the device cannot make it (its size or format): the effects
// that need it are then left out, and refused counts it for the one log
// line of the level.
Texture* MakeTarget(RenderDevice* device, uint8_t kind, int& refused, int side = kTargetSize) {
  Texture* target = new Texture(kind);
  target->surfaceWidth = side;
  target->surfaceHeight = side;
  device->CreateDeviceTexture(target);
  if (target->handle > 0) return target;
  delete target;
  ++refused;
  return nullptr;
}

// The world whose screen textures the materials' screen sources (and the
// passes that draw into them) read: the last one that made its targets.
World* gScreenWorld = nullptr;

Texture* ScreenTexture(int which) {
  if (!gScreenWorld) return nullptr;
  const WorldRenderTargets& t = gScreenWorld->renderTargets;
  return which == 0 ? t.view : which == 1 || which == 2 ? t.further[which - 1] : nullptr;
}

void FreeTarget(RenderDevice* device, Texture*& target) {
  if (!target) return;
  if (device && target->handle > 0) device->Release(kReleaseTextures, &target->handle, 1);
  delete target;
  target = nullptr;
}

template <class T>
void ScaleAll(DynamicArray<T*>& list, float factor) {
  for (int i = 0; i < list.Size(); ++i) list[i]->Scale(factor);
}

}  // namespace

World::VolumeMemberAdder World::SetVolumeMemberAdder(VolumeMemberAdder adder) {
  const VolumeMemberAdder previous = gVolumeAdder;
  gVolumeAdder = adder;
  return previous;
}

World::VolumeMemberAdder World::GetVolumeMemberAdder() { return gVolumeAdder; }

void World::LoadingProgress(int units) const {
  GraphicsDevice* graphics = EngineGraphics();
  if (graphics && GetLoadingScreenLink().IsLoadingScreenActive(graphics))
    GetLoadingScreenLink().LoadingProgress(graphics, units);
}

void World::Init(float scale) {
  // A scale of 0, below 0 or not a number would fold the level away; an
  // infinite one would leave it without finite vertices (and collision).
  if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
  levelReleased = false;
  GraphicsDevice* graphics = EngineGraphics();
  if (graphics && GetLoadingScreenLink().IsLoadingScreenActive(graphics))
    GetLoadingScreenLink().AddLoadingObjects(graphics, 10, 1.0f);

  if (scale != 1.0f) {
    for (int i = 0; i < meshes.Size(); ++i)
      if (WorldMesh* mesh = meshes[i] ? meshes[i]->AsMesh() : nullptr) mesh->PreScale(scale);
    for (int i = 0; i < volumes.Size(); ++i)
      if (Volume* volume = volumes[i] ? volumes[i]->AsVolume() : nullptr) volume->PreScale(scale);
    ScaleAll(zones, scale);
    ScaleAll(switchZones, scale);
    ScaleAll(deathZones, scale);
    ScaleAll(iceZones, scale);
    ScaleAll(ladderZones, scale);
    ScaleAll(antiPortals, scale);
    for (DynamicArray<Portal*>* list : {&portals, &portals2})
      for (int i = 0; i < list->Size(); ++i) {
        Portal* portal = (*list)[i];
        portal->Scale(scale);
        if (portal->polygon.count >= 3)
          portal->planeIndex = CreatePlane(portal->polygon.points[0], portal->polygon.points[1],
                                           portal->polygon.points[2]);
      }
    worldScale = scale;
  }

  LoadingProgress(1);
  BuildZones();
  LoadingProgress(1);
  BuildVolumetrics();
  LoadingProgress(1);

  const String folder = mapTitle.Len() > 0 ? String("Levels/") + mapTitle + "/" : String("");
  RenderDevice* device = graphics ? graphics->device : nullptr;
  if (device) {
    if (device->hwClass != kHwClassFixedFunction) {
      if (device->hwClass >= kHwClassNV30 && dynamicLightsMode == 2) dynamicShadows = true;
      MakeRenderTargets();
    }
    LoadingProgress(1);
    for (int i = 0; i < meshes.Size(); ++i)
      if (meshes[i]) meshes[i]->RenderInitialize(device, graphics->materials, folder.AsChar());
    for (int i = 0; i < volumes.Size(); ++i)
      if (volumes[i]) volumes[i]->RenderInitialize(device, graphics->materials, folder.AsChar());
    LoadingProgress(1);
  } else {
    for (int i = 0; i < meshes.Size(); ++i)
      if (WorldMesh* mesh = meshes[i] ? meshes[i]->AsMesh() : nullptr) mesh->SetupFlags();
  }
  LoadingProgress(1);

  if (physicsWorld)
    GetWorldPhysicsLink().BuildLevelBodies(*this, physicsWorld, physicsSceneName.AsChar());
  LoadingProgress(1);
  SetMeshPool(true);
}

void World::MakeRenderTargets() {
  FreeRenderTargets();
  RenderDevice* device = EngineGraphics() ? EngineGraphics()->device : nullptr;
  if (!device) return;
  WorldRenderTargets& t = renderTargets;
  int refused = 0;
  t.view = MakeTarget(device, kTextureTarget20, refused);
  t.waterPass = MakeTarget(device, kTextureTarget21, refused);
  t.reflection = MakeTarget(device, kTextureTarget20, refused);
  t.refraction = MakeTarget(device, kTextureTarget20, refused);
  for (Texture*& effect : t.effects) effect = MakeTarget(device, kTextureTarget20, refused);
  LoadingProgress(1);
  t.world = MakeTarget(device, kTextureTarget21, refused);
  // The two further screen textures, which passes draw into and read.
  t.further[0] = MakeTarget(device, kTextureTarget20, refused);
  t.further[1] = MakeTarget(device, kTextureTarget20, refused);
  LoadingProgress(1);
  if (sharedCubeMap) {
    // The faces' depth target, a face's size; without it the cube map is
    // not drawn at all (its faces would show farther walls over nearer).
    t.cubeMap = MakeTarget(device, kTextureTarget19, refused);
    if (t.cubeMap) {
      t.cubeMapDepth = MakeTarget(device, kTextureTarget21, refused, t.cubeMap->surfaceWidth);
      if (!t.cubeMapDepth) FreeTarget(device, t.cubeMap);
    }
    LoadingProgress(1);
  }
  if (refused > 0)
    GEngineLog.Print("The renderer could not make %d of the level's render targets (%dx%d): "
                     "the effects drawn through them are off",
                     refused, kTargetSize, kTargetSize);
  // The materials read the screen copy and the further screen textures
  // of this world from now on.
  gScreenWorld = this;
  if (EngineGraphics()->materials)
    EngineGraphics()->materials->SetScreenTextureSource(&ScreenTexture);
  // The models' shadow maps, in the pool's shape (WORLD.LoadMap's).
  meshCache.CreateShadowMaps(device);
}

void World::ClearRenderTargets() {
  RenderDevice* device = EngineGraphics() ? EngineGraphics()->device : nullptr;
  if (!device) return;
  for (Texture* effect : renderTargets.effects) {
    if (!effect) continue;
    device->SetRenderTarget(effect, nullptr, 0);
    device->ClearColor(0x00FFFFFFu);
  }
}

void World::FreeRenderTargets() {
  GraphicsDevice* graphics = EngineGraphics();
  RenderDevice* device = graphics ? graphics->device : nullptr;
  WorldRenderTargets& t = renderTargets;
  if (gScreenWorld == this) gScreenWorld = nullptr;
  if (t.sharedCubeMap && graphics && graphics->materials)
    graphics->materials->ReleaseTexture(t.sharedCubeMap, false);
  t.sharedCubeMap = nullptr;
  for (Texture*& effect : t.effects) FreeTarget(device, effect);
  for (Texture*& further : t.further) FreeTarget(device, further);
  for (Texture** target : {&t.world, &t.cubeMap, &t.cubeMapDepth, &t.view, &t.reflection,
                           &t.refraction, &t.waterPass, &t.last})
    FreeTarget(device, *target);
  meshCache.ReleaseShadowMaps(device);
}

void World::BuildVolumetrics() {
  if (!gVolumeAdder) return;
  for (int v = 0; v < volumes.Size(); ++v) {
    Entity* volume = volumes[v];
    if (!volume || (volume->name.AsChar() && std::strstr(volume->name.AsChar(), "fast"))) continue;
    for (int m = 0; m < meshes.Size(); ++m) {
      Entity* mesh = meshes[m];
      if (mesh && mesh->kind == kEntityMesh && mesh->worldBox.Intersects(volume->worldBox))
        gVolumeAdder(volume, mesh);
    }
  }
}

void World::ProcessLateVBs() {
  GraphicsDevice* graphics = EngineGraphics();
  if (!graphics || !graphics->device) return;
  if (graphics->materials) graphics->materials->PreLoadAll();
  for (int i = 0; i < lateMeshes.Size();) {
    if (lateMeshes[i]->TableSlot() < 0)
      lateMeshes.FastRemove(i);
    else
      ++i;
  }
  for (int i = 0; i < lateMeshes.Size(); ++i) lateMeshes[i]->InitializeVBs(graphics->device);
  lateMeshes.Clear();
}
