#pragma once
// AnimatedMeshManager: the world's cache of skinned meshes and its pool of
// shadow maps. It lives as long as the world that holds it.
//
// The cache loads each model once per name and scale and hands the same
// AnimatedMesh to every model that asks: the key is the name followed by the
// scale printed with "%.2f" (scales that round alike share a mesh). A model
// comes from "models/<name>.zjmdl" in the data folder, entry 0 of the object
// package created as "AnimatedMeshMatPal" whatever class the package names,
// then prepared (AnimatedMesh::LoadPreprocess). A name that is empty or would
// lead out of the models folder (an absolute path, a ".." step) is refused; a
// missing or damaged file gives null and caches nothing, so a later call
// tries again. Meshes are never evicted one by one: Clear (and the
// destructor) deletes them all, and its caller makes sure no model still
// draws one.
//
// The pool is a fixed number of square render targets (kind 20) that models
// render their shadow silhouettes into, plus one more of the same size that
// every model blurs through. SetShadowMapPool shapes it (the scripts' level
// load gives the size and the count, so both are bounded here: the size to
// 1 .. kMaxShadowMapSize, the count to 0 .. kMaxShadowMaps);
// CreateShadowMaps makes the textures on a device (a texture the device
// refuses leaves its slot empty, never handed out) and ReleaseShadowMaps frees
// them; AcquireShadowMap hands out the first free slot's texture (null when
// all are taken) and ReleaseShadowMap gives it back.
//
// A texture handed out is held under the pool's generation of that moment.
// Freeing the textures (ReleaseShadowMaps, a new shape, making them again)
// starts a new generation and empties every slot: a holder from an older
// generation holds nothing any more (HoldsCurrent says so) and its release
// changes nothing, even where a new texture record took the old one's
// address.
//
// Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/HashMap.h"
#include "core/base/String.h"

class AnimatedMesh;
class RenderDevice;
class Texture;

class AnimatedMeshManager {
 public:
  static constexpr int kDefaultShadowMapSize = 128;
  static constexpr int kDefaultShadowMaps = 24;
  static constexpr int kMaxShadowMapSize = 4096;
  static constexpr int kMaxShadowMaps = 256;

  struct ShadowMapSlot {
    uint8_t flags = 0;  // bit 0: in use
    Texture* texture = nullptr;
  };

  AnimatedMeshManager() = default;
  // Deletes every cached mesh and the pool's textures' records (their
  // device textures are ReleaseShadowMaps's to free).
  ~AnimatedMeshManager();
  AnimatedMeshManager(const AnimatedMeshManager&) = delete;
  AnimatedMeshManager& operator=(const AnimatedMeshManager&) = delete;

  // The mesh of that name and scale, loading it on first use; null when the
  // name is refused or the model does not load.
  AnimatedMesh* GetMesh(const char* name, float scale);
  // Deletes every cached mesh and empties the cache.
  void Clear();
  // The key a name and scale are cached under ("soldier1.00").
  static String CacheKey(const char* name, float scale);
  int CachedCount() const;

  // The pool's shape. The same shape again keeps the textures and who
  // holds them; another frees the textures made (on the device given, the
  // one they were made on) before taking it.
  void SetShadowMapPool(int size, int count, RenderDevice* device = nullptr);
  // Every slot's texture, then the blur texture: made, set as render
  // target and cleared to opaque black; then the back buffer is restored.
  // Textures made before are freed first.
  void CreateShadowMaps(RenderDevice* device);
  // Frees every texture made; every slot is free again, in a new generation.
  void ReleaseShadowMaps(RenderDevice* device);
  // The first free slot's texture, marked in use; null when every slot
  // with a texture is taken (or none was made). It is held under
  // Generation() as it is now.
  Texture* AcquireShadowMap();
  // Frees the slot holding that texture; an unknown texture, or one held
  // under an older generation, changes nothing.
  void ReleaseShadowMap(const Texture* texture, uint32_t heldSince);
  // Whether a texture held since that generation is still the holder's.
  bool HoldsCurrent(uint32_t heldSince) const { return heldSince == generation; }
  uint32_t Generation() const { return generation; }

  int GetShadowMapSize() const { return shadowMapSize; }
  const DynamicArray<ShadowMapSlot>& GetSlots() const { return slots; }
  Texture* GetBlurTexture() const { return blurTexture; }

 private:
  Texture* MakeTarget(RenderDevice* device) const;
  static void FreeTarget(RenderDevice* device, Texture*& texture);

  HashMap<AnimatedMesh*> cache;
  int shadowMapSize = kDefaultShadowMapSize;
  DynamicArray<ShadowMapSlot> slots;
  Texture* blurTexture = nullptr;
  uint32_t generation = 0;
};
