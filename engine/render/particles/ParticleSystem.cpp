/*
 * Keeps emitter definitions and their reusable instances, and draws an emitter's live particles as
 * one indexed batch. CreateEmitter finds or loads the master by name, then copies it into a free
 * or new instance; UpdateAllEmittersWithMaster later pushes changed parameters to those instances.
 * On the drawing side, Init must succeed before DrawQuads has buffers to work with, and SetState
 * prepares stages, shaders and fog around the draws. The ring supplies the device for all of this,
 * so without one the drawing calls do nothing.
 */
#include "render/particles/ParticleSystem.h"

#include <cmath>

#include "core/files/DataPath.h"
#include "core/math/VertexTypes.h"
#include "render/device/FogSettings.h"
#include "render/device/RenderDevice.h"
#include "render/materials/MaterialSystem.h"

namespace {

constexpr int kBilinear = 3;
constexpr int kModulate = 5;
constexpr int kDiffuse = 2;
constexpr int kDisableStage = 1;

}  // namespace

// Quad k = 1 gets the indices 4, 5, 6, 4, 6, 7. The last quad, 4999, ends at vertex 19999, so
// 16-bit indices are enough for the whole ring.
ParticleSystem::ParticleSystem() : indexData(new uint16_t[kIndexCount]) {
  for (int k = 0; k < kQuads; ++k) {
    const uint16_t base = uint16_t(4 * k);
    uint16_t* quad = &indexData[6 * k];
    quad[0] = base;
    quad[1] = uint16_t(base + 1);
    quad[2] = uint16_t(base + 2);
    quad[3] = base;
    quad[4] = uint16_t(base + 2);
    quad[5] = uint16_t(base + 3);
  }
}

ParticleSystem::~ParticleSystem() {
  // Instances are raw pointers and are deleted by hand, while deleting the entry frees its master.
  // The pool is a member, so it is still alive while the emitters go.
  for (int i = 0; i < entries.Size(); ++i) {
    for (int k = 0; k < entries[i]->instances.Size(); ++k) delete entries[i]->instances[k];
    delete entries[i];
  }
  RenderCleanup();
}

int ParticleSystem::Init(RenderDevice* device, MaterialSystem* materialSystem) {
  materials = materialSystem;
  // On a change of device the old buffers are released first, while the ring still refers to the
  // device that made them.
  if (ring.Device() != device) RenderCleanup();
  if (!ring.Init(device)) return 0;
  // A repeated Init on the same device keeps the existing index buffer instead of creating a
  // second one.
  if (indexBuffer == -1)
    indexBuffer = device->CreateBuffer(indexData.get(), kIndexBuffer16, kIndexCount, 2);
  return indexBuffer != -1 ? 1 : 0;
}

void ParticleSystem::RenderCleanup() {
  // The device is reached through the ring, so the index buffer is released before the ring is
  // cleaned up. The index data in memory stays, ready for the next Init.
  if (indexBuffer != -1 && ring.Device()) ring.Device()->Release(kReleaseBuffers, &indexBuffer, 1);
  indexBuffer = -1;
  ring.RenderCleanup();
}

void ParticleSystem::SetState(const FogSettings& worldFog) {
  RenderDevice* device = ring.Device();
  if (!device) return;
  SpriteStages(*device);
  const int buffer = ring.Buffer();
  device->SetStreams(&buffer, 1, -1, 0);
  SelectShaders(*device);
  device->SetFog(worldFog);
}

void ParticleSystem::SpriteStages(RenderDevice& device) const {
  TextureStage stages[2];
  InitTextureStage(stages[0], 0, 0);
  InitTextureStage(stages[1], 1, 0);
  stages[0].colorOp = stages[0].alphaOp = kModulate;
  stages[0].colorArg = stages[0].alphaArg = kDiffuse;
  stages[0].filter = kBilinear;
  stages[1].colorOp = stages[1].alphaOp = kDisableStage;
  device.SetTextureStages(stages, 2);
}

void ParticleSystem::ResetState(const FogSettings& worldFog) {
  RenderDevice* device = ring.Device();
  if (!device) return;
  SelectShaders(*device);
  device->SetFog(worldFog.WithoutFog());
}

void ParticleSystem::SelectShaders(RenderDevice& device) const {
  device.SetShader(materials ? materials->GetFixedShader(MaterialSystem::kFixedSimple) : -1,
                   kVertexShader);
  device.SetShader(-1, kPixelShader);
}

int ParticleSystem::DrawQuads(const ParticleEmitter& emitter, const ParticleView& view,
                              float colourScale) {
  const int n = emitter.liveCount;
  RenderDevice* device = ring.Device();
  // Index data exist for 5000 quads, a quarter of the 20000 ring vertices, so a larger batch is
  // refused whole rather than cut short.
  if (n <= 0 || !device || indexBuffer == -1 || n > ring.Capacity() / 4) return 0;
  SimpleVertex* out = ring.Take(4 * n);
  if (!out) return 0;
  // Listed in the corner order c0..c3 of ParticleQuadCorners; changing one order without the other
  // would turn or mirror the texture.
  static constexpr TexCoord kCornerUV[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  int written = 0;
  for (const Particle* p = emitter.firstParticle; p && written < n; p = p->next, ++written) {
    Vector corners[4];
    ParticleQuadCorners(*p, emitter.type, view, corners);
    const uint32_t color = PackParticleColor(*p, colourScale);
    for (int c = 0; c < 4; ++c) *out++ = SimpleVertex(corners[c], color, kCornerUV[c]);
  }
  ring.Unlock();
  const int buffer = ring.Buffer();
  device->SetStreams(&buffer, 1, indexBuffer, 0);
  const int first = ring.Start();
  // With first = 400 and 10 quads written, drawing starts at index 600 and makes 20 triangles from
  // vertices 400 to 439. The indices are absolute ring positions, which is why first must be a
  // multiple of 4.
  device->Draw(kTriangleList, (first / 4) * 6, 2 * written, first, 4 * written, 0);
  return written;
}

ParticleEmitter* ParticleSystem::GetMasterEmitter(const char* name) const {
  if (!name) return nullptr;
  EmitterEntry* const* entry = emitters.Find(name);
  return entry ? (*entry)->master.get() : nullptr;
}

void ParticleSystem::LoadMaster(ParticleEmitter& master) {
  // The result is not checked: if the file can't be opened, the lookups below run with the names
  // the master already has.
  LoadEmitter(master, String(kEmitterFolder) + master.name);
  if (!materials) return;
  // The master holds one reference of each texture it names; a reload
  // gives the previous ones back.
  Texture* oldTexture = master.texture;
  Texture* oldWarp = master.warpTexture;
  // The new references are taken before the old ones are given back, so a reload that names the
  // same texture holds it throughout.
  master.texture = materials->CreateTexture((String("Particles/") + master.textureName).AsChar(),
                                            kTexHint8, 0);
  master.warpTexture =
      master.warpTextureName.Len() > 0
          ? materials->CreateTexture((String("Particles/") + master.warpTextureName).AsChar(),
                                     kTexHint8, 0)
          : nullptr;
  materials->ReleaseTexture(oldTexture, false);
  materials->ReleaseTexture(oldWarp, false);
  if (master.material) materials->ReleaseMaterial(master.material);
  // A null material sends the emitter down the fixed-function branch of DrawParticleSlots.
  master.material =
      master.materialName.Len() > 0 ? materials->FindMaterial(master.materialName.AsChar()) : nullptr;
}

ParticleEmitter* ParticleSystem::CreateEmitter(const char* name, bool reload) {
  // The name is checked before the lookup, so a refused name never gets an entry or reaches the
  // file loader.
  if (!name || !PathStaysInside(name)) return nullptr;
  EmitterEntry* const* found = emitters.Find(name);
  EmitterEntry* entry = found ? *found : nullptr;
  if (!entry) {
    entry = new EmitterEntry;
    entry->master = std::make_unique<ParticleEmitter>();
    entry->master->system = this;
    entry->master->name = name;
    *emitters.Insert(String(name)) = entry;
    entries.Add(entry);
    // A new entry is loaded even if the caller asked for no reload, since its master holds nothing
    // but its name yet.
    reload = true;
  }
  ParticleEmitter& master = *entry->master;
  if (reload) LoadMaster(master);
  for (int i = 0; i < entry->instances.Size(); ++i) {
    ParticleEmitter* instance = entry->instances[i];
    // Both conditions are needed: an inactive instance with an owner is still in that effect's
    // hands, and an active one without an owner is still running.
    if (!instance->IsActive() && !instance->owner) {
      *instance = master;
      return instance;
    }
  }
  ParticleEmitter* instance = new ParticleEmitter;
  // The array stores pointers, so its growth doesn't move instances that effects already point to.
  entry->instances.Add(instance);
  instance->system = this;
  instance->master = &master;
  *instance = master;
  instance->owner = nullptr;
  return instance;
}

void ParticleSystem::UpdateAllEmittersWithMaster(ParticleEmitter* master) {
  if (!master) return;
  // The lookup goes by name, so the emitter passed in need not be the stored master; its
  // parameters are the ones copied.
  EmitterEntry* const* entry = emitters.Find(master->name);
  if (!entry) return;
  const bool warp = master->material && (master->material->flags & kMaterialWarp);
  for (int i = 0; i < (*entry)->instances.Size(); ++i) {
    ParticleEmitter* instance = (*entry)->instances[i];
    instance->CopyParameters(*master);
    // The owner is told after the copy, so it sees the new parameters.
    if (instance->owner) instance->owner->OnEmitterUpdated(*instance, warp);
  }
}
