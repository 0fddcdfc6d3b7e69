#include "render/model/AnimatedMeshManager.h"

#include <algorithm>

#include "core/files/DataPath.h"
#include "core/files/GFileManager.h"
#include "core/files/ReadRefusal.h"
#include "core/objects/ObjectPackage.h"
#include "core/system/diagnostics/EngineLog.h"
#include "render/device/RenderDevice.h"
#include "render/model/AnimatedMesh.h"

AnimatedMeshManager::~AnimatedMeshManager() {
  Clear();
  for (int i = 0; i < slots.Size(); ++i) delete slots[i].texture;
  delete blurTexture;
}

String AnimatedMeshManager::CacheKey(const char* name, float scale) {
  return String::Sprintf("%s%.2f", name ? name : "", double(scale));
}

int AnimatedMeshManager::CachedCount() const {
  int count = 0;
  for (int i = 0; i < cache.EntryCount(); ++i) count += !cache.IsFree(i);
  return count;
}

AnimatedMesh* AnimatedMeshManager::GetMesh(const char* name, float scale) {
  if (!name || !name[0]) return nullptr;
  const String key = CacheKey(name, scale);
  if (AnimatedMesh** cached = cache.Find(key)) return *cached;

  const String relative = String("models/") + name + ".zjmdl";
  if (!PathStaysInside(relative.AsChar())) return nullptr;
  const String path = String(GetDataFolder()) + relative;
  // The model file's readers say why they refuse it; a file that is not
  // there is no refusal (a model without one is asked for as a rule).
  const RefusalScope refusal;
  ObjectPackage package(path);
  // Whatever class the package names, models are drawn by the palette class.
  Object* object =
      package.GetEntryCount() > 0 ? package.GetInstance(0, AnimatedMeshMatPal::ClassName) : nullptr;
  auto* mesh = dynamic_cast<AnimatedMesh*>(object);
  if (!mesh) {
    delete object;
    if (GFileMan.FileExist(path.AsChar()))
      GEngineLog.Print("model %s refused: %s", PrintableText(path.AsChar()).c_str(),
                       refusal.Why().empty() ? "it holds no model it can read"
                                             : refusal.Why().c_str());
    return nullptr;
  }
  // The package does not own what it made: the mesh lives on in the cache.
  package.RemoveInstance(mesh);
  mesh->LoadPreprocess(scale, name);
  *cache.Insert(key) = mesh;
  return mesh;
}

void AnimatedMeshManager::Clear() {
  for (int i = 0; i < cache.EntryCount(); ++i)
    if (!cache.IsFree(i)) delete cache.EntryAt(i).value;
  cache.Clear();
}

void AnimatedMeshManager::SetShadowMapPool(int size, int count, RenderDevice* device) {
  size = std::clamp(size, 1, kMaxShadowMapSize);
  count = std::clamp(count, 0, kMaxShadowMaps);
  if (size == shadowMapSize && count == slots.Size()) return;
  ReleaseShadowMaps(device);
  shadowMapSize = size;
  slots.Clear();
  slots.Resize(count);
  for (int i = 0; i < slots.Size(); ++i) slots[i] = ShadowMapSlot();
}

Texture* AnimatedMeshManager::MakeTarget(RenderDevice* device) const {
  auto* texture = new Texture(kTextureTarget20, 0);
  texture->surfaceWidth = shadowMapSize;
  texture->surfaceHeight = shadowMapSize;
  device->CreateDeviceTexture(texture);
  if (texture->handle <= 0) {
    // A target the device cannot make (its size or format): the slot stays
    // empty and is never handed out, so its model draws no shadow.
    delete texture;
    return nullptr;
  }
  device->SetRenderTarget(texture, nullptr, 0);
  device->ClearColor(0xff000000u);
  return texture;
}

void AnimatedMeshManager::CreateShadowMaps(RenderDevice* device) {
  if (!device) return;
  ReleaseShadowMaps(device);
  for (int i = 0; i < slots.Size(); ++i) slots[i].texture = MakeTarget(device);
  blurTexture = MakeTarget(device);
  // Models that want a shadow take one of the new textures.
  ++generation;
  device->RestoreBackBuffer();
}

void AnimatedMeshManager::FreeTarget(RenderDevice* device, Texture*& texture) {
  if (!texture) return;
  if (device && texture->handle > 0) device->Release(kReleaseTextures, &texture->handle, 1);
  delete texture;
  texture = nullptr;
}

void AnimatedMeshManager::ReleaseShadowMaps(RenderDevice* device) {
  bool held = blurTexture != nullptr;
  for (int i = 0; i < slots.Size(); ++i) {
    held = held || slots[i].texture || (slots[i].flags & 1);
    FreeTarget(device, slots[i].texture);
    slots[i].flags = 0;
  }
  FreeTarget(device, blurTexture);
  // Whoever held a texture holds nothing now.
  if (held) ++generation;
}

Texture* AnimatedMeshManager::AcquireShadowMap() {
  // A slot whose texture was never made is not handed out: its taker would
  // draw no shadow and never give the slot back.
  for (int i = 0; i < slots.Size(); ++i) {
    if ((slots[i].flags & 1) || !slots[i].texture) continue;
    slots[i].flags |= 1;
    return slots[i].texture;
  }
  return nullptr;
}

void AnimatedMeshManager::ReleaseShadowMap(const Texture* texture, uint32_t heldSince) {
  if (!texture || !HoldsCurrent(heldSince)) return;
  for (int i = 0; i < slots.Size(); ++i) {
    if (slots[i].texture == texture) {
      slots[i].flags &= uint8_t(~1u);
      return;
    }
  }
}
