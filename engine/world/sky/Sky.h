#pragma once
// Sky: the level's sky, a stack of layers drawn around the camera just in
// front of the far plane. Each layer is one mesh of a sky map pack, taken
// by name: the first mesh whose name holds "layer00" is layer 0's, then
// "layer01" and so on up to "layer99" (a number without a mesh is skipped,
// so the layers keep the numbers' order whatever the pack's order; meshes
// named with no layer number are not used). Layer meshes carry the sky
// flag (0x40000000), which gives them the sky materials.
//
// The world holds one sky by value: World::Tick ticks it, World::Release
// cleans up its render state and unloads it, and the view's world pass
// draws it (FrameEffectsLink::DrawSky) while the view's sky bit is on. The
// scripts drive it through WORLD.LoadSky, LoadLowQualitySky, SetupSky,
// InitSky, SetupSkyLayer and FlashSkyTexture.
//
// Layer parameters. Each layer keeps the texture names of its base and
// second layers, its blend mask and light map, and five numbers for each
// layer's texture transform (pan u and v, tile u and v, rotation speed),
// which every tick copies into the matching slot of every material group
// of its mesh.
//
// Flash. FlashTexture shows another frame of the first layer's first
// texture for a while (lightning); the tick after the time passes shows
// frame 0 again. A frame outside the texture's frames cancels a running
// flash (frame 0 shows again at once) and shows nothing new.
//
// A sky pack is untrusted: it is read whole and checked by the map-pack
// reader (World::LoadMeshPakArray); a missing or damaged pack loads no
// layers. Layers own their meshes; a sky is not copied.
//
// Main thread only.

#include <memory>
#include <vector>

#include "core/base/String.h"

class DeviceView;
class MaterialSystem;
class RenderDevice;
class WorldMesh;

struct SkyLayer {
  explicit SkyLayer(WorldMesh* layerMesh = nullptr);
  ~SkyLayer();
  SkyLayer(SkyLayer&&) noexcept;
  SkyLayer& operator=(SkyLayer&&) noexcept;

  // Owned.
  std::unique_ptr<WorldMesh> mesh;
  // The rotation speed of the base and second layers' textures.
  float baseExtra = 0.0f;
  float secondExtra = 0.0f;
  // Pan u, pan v, tile u, tile v of the base and second layers' textures.
  float baseParams[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  float secondParams[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  String baseTexture;
  String secondTexture;
  String blendMask;
  String lightMap;
};

class Sky {
 public:
  // The folder of the sky textures.
  static constexpr const char* kFolder = "Skies/";
  static constexpr int kMaxLayers = 100;

  Sky();
  ~Sky();
  Sky(const Sky&) = delete;
  Sky& operator=(const Sky&) = delete;

  // Replaces the layers by those of the pack (see the header; the old
  // layers' render state goes through the device and material system when
  // given). The number of layers loaded.
  int Load(const char* path, RenderDevice* device = nullptr, MaterialSystem* materials = nullptr);
  // No layers, no flash.
  void Unload();
  // Null for an index outside 0 .. layer count - 1.
  SkyLayer* GetLayer(int index);
  int GetLayerNum() const { return int(layers.size()); }

  // Every layer mesh's render state, with the folder "Skies/".
  void RenderInitialize(RenderDevice* device, MaterialSystem* materials);
  void RenderCleanup(RenderDevice* device, MaterialSystem* materials);
  // The layer's names into its mesh (blend mask, light map, every group's
  // base and second textures), its render state made again when a device
  // and material system are given. Nothing for an index that names no
  // layer.
  void ApplyLayer(int index, RenderDevice* device, MaterialSystem* materials);

  void Tick(float seconds);
  // Draws the layers for the view (nothing without layers); fog is turned
  // off for them and back on afterwards when fogOn.
  void Draw(DeviceView& view, RenderDevice* device, bool fogOn);
  // Shows the frame for the seconds (see the header).
  void FlashTexture(float duration, int frame);

  // The sky's centre above the camera, and its turn about the vertical.
  float height = 0.0f;
  float angle = 0.0f;  // radians
  // The sky time a flash ends; -1 while none runs.
  float flashEnd = -1.0f;
  float time = 0.0f;

 private:
  // Shows frame 0 of the flashed texture again.
  void EndFlash();

  std::vector<SkyLayer> layers;
};
