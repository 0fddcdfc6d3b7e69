#pragma once
// Volume: a level mesh drawn as volumetric fog or light. The level loader
// makes one from every map-pack mesh named "volfog" (fog) or "vollight"
// (light); it is an entity of kind 7 in the world's volume table, never
// collides (flag 0x400000), draws in pass kind 5 and takes every light
// (light mode 0). Its class name stays "WorldMesh".
//
// Drawing. Draw draws nothing: the view draws a volume in two passes of its
// own, every back pass (the back faces, material "volback") before the
// front passes ("volfogfront" for fog, "vollightfront" for light), with the
// colour (byte / 255 a channel) and 1 / min(depth, far clip - 1) as the
// front pass's constants. Each pass hands the view-projection matrix
// (times the world matrix first for a moving volume, flag 0x4), transposed,
// to vertex-shader registers 0 to 3, binds the vertex buffer as the one
// stream and draws every group with the pass's material.
//
// Render state. RenderInitialize makes the vertex buffer (format 518,
// 32-byte stride) and the 16-bit index buffer (the strip list when there is
// one), takes each group's texture (the built-in "notex" for "notex", an
// empty name or a name leading outside the data folders) and the two
// materials. While the buffers are not made the mesh keeps flag 0x80000000
// and RenderCleanup does nothing.
//
// The entities inside. BuildVolumetrics and a moving mesh's UpdateVolEntity
// append the meshes and models a volume's box touches (each once); the
// view's volume pass reads them, and the effects' pass empties the lists
// after the frame's volumes (ClearEntities). The list keeps ids, so an
// entity deleted meanwhile is found as null rather than read after it
// went.
//
// Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "world/level/WorldMesh.h"

class Material;

class Volume : public WorldMesh {
 public:
  enum VolumeKind : int32_t { kLightVolume = 0, kFogVolume = 1 };
  static constexpr int kVertexFormat = 518;
  static constexpr uint32_t kDefaultColour = 0xFFFFFF;
  static constexpr float kDefaultDepth = 20.0f;

  // A volume of the kind with the mesh's geometry, name, groups and flags
  // (WorldMesh's assignment), the default colour and depth.
  Volume(const WorldMesh& mesh, int volumeKind);
  ~Volume() override;
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;

  void RenderInitialize(RenderDevice* device, MaterialSystem* materials,
                        const char* folder) override;
  void RenderCleanup(RenderDevice* device, MaterialSystem* materials) override;
  // A volume draws only through its two passes.
  void Draw(RenderDevice*, int) override {}
  // A volume is not inside volumes.
  void UpdateVolEntity() override {}

  void DrawBackPass(RenderDevice* device);
  void DrawFrontPass(RenderDevice* device);

  // Appends the entity once (null, or one without an id, is ignored).
  void AddEntity(Entity* entity);
  void ClearEntities() { entityIds.FastClear(); }
  int EntityCount() const { return entityIds.Size(); }
  // The entity listed at the index while it lives in the volume's world,
  // else null.
  Entity* EntityAt(int index) const;

  // The colour's bytes: blue, green, red, alpha from the lowest.
  uint32_t colour = kDefaultColour;
  // The distance over which the fog becomes opaque.
  float depth = kDefaultDepth;
  int32_t volumeKind = kFogVolume;
  Material* backMaterial = nullptr;
  Material* frontMaterial = nullptr;

 private:
  void DrawPass(RenderDevice* device, Material* material);
  void ReleaseRenderState(RenderDevice* device, MaterialSystem* materials);

  DynamicArray<int32_t> entityIds;
};

class Entity;

// The world's part of BuildVolumetrics and UpdateVolEntity (World::SetVolumeMemberAdder). The
// engine's wiring installs it (system/wiring/EngineWiring.cpp).
void AddVolumeMember(Entity* volume, Entity* member);
