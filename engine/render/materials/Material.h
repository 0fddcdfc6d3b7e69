#pragma once
// Material, MaterialPass, MaterialInput: what every draw of the engine is
// made with.
//
// A material holds up to four passes. A pass is up to eight texture stages
// (the device's stage records, handed to RenderDevice::SetTextureStages as
// they lie), one render-state block (handed to SetRenderStates as it lies),
// a vertex and a pixel shader (device handles, -1 none) and an optional
// render target. The material system (MaterialSystem.h) reads materials from
// the shader scripts and effects, hands them out by name with reference
// counts and keeps every one until it goes; drawing code never frees one.
//
// Drawing one object: for each pass 0 .. passCount - 1, ApplyStates; then
// for each draw MaterialInput::SetTextures, BindTextures, bind the buffers
// and RenderDevice::Draw. A material without passes draws nothing.
//
// Where a stage's texture comes from (its source, indexed like the stages):
//   0 none (the stage binds handle 0)
//   1 the source's own texture (a map statement naming a file, or a
//     built-in texture)
//   2 .. 12 the draw's MaterialInput slot: colormap, lightmap, normalmap,
//     detailmap, cubemap, blendmap, alphamap, emissivemap, glossmap,
//     envcubemap, warpmap
//   13 the world's screen texture, 14 and 15 its two further screen textures
//
// Texture transforms. A stage's transform mode says where its current
// matrix comes from: 0 it is left as it is, 1 the identity, 2 the stage's own
// animation (base matrix, rotation, pan and tile on the material clock), 3, 4
// and 5 the same animation with the pan, tile and rotation of the draw's
// blend, alpha or detail transform source. The material system's Tick runs
// the animation of every stage once a tick; BindTextures runs it again only
// for modes 3 to 5, and hands every transformed stage's matrix to the vertex
// shaders as three registers (rows 0, 1 and 3 of the transposed matrix at
// registers 24 + 3i, 25 + 3i and 26 + 3i for stage index i).

#include "render/device/RenderDevice.h"
#include "render/materials/MeshTextureSlot.h"

class MaterialSystem;

enum MaterialFlags : int {
  kMaterialWarp = 2,
  kMaterialTrans = 4,
  kMaterialReflect = 8,
  kMaterialRefract = 16,
  kMaterialWater = 32,
};

enum TextureSourceKind : int {
  kSourceNone = 0,
  kSourceTexture = 1,
  kSourceColorMap = 2,
  kSourceLightMap = 3,
  kSourceNormalMap = 4,
  kSourceDetailMap = 5,
  kSourceCubeMap = 6,
  kSourceBlendMap = 7,
  kSourceAlphaMap = 8,
  kSourceEmissiveMap = 9,
  kSourceGlossMap = 10,
  kSourceEnvCubeMap = 11,
  kSourceWarpMap = 12,
  kSourceScreen = 13,
  kSourceScreen1 = 14,
  kSourceScreen2 = 15,
};

// Pass flags: where the pass draws.
enum PassFlags : int {
  kPassBackBuffer = 0x100000,
  kPassScreenTexture1 = 0x200000,
  kPassScreenTexture2 = 0x400000,
};

enum StageTransformMode : int {
  kTransformModeStatic = 0,
  kTransformModeIdentity = 1,
  kTransformModeAnimated = 2,
  kTransformModeBlend = 3,
  kTransformModeAlpha = 4,
  kTransformModeDetail = 5,
};

constexpr int kMaterialMaxPasses = 4;
constexpr int kMaterialInputSlots = 11;
// The vertex register of stage index i's first transform row.
constexpr int kStageTransformRegister = 24;

// The input of one draw: the object's own textures for the source kinds 2
// to 12 and the transform sources of modes 3 to 5 (null: the stage keeps the
// pan, tile and rotation it has).
struct MaterialInput {
  Texture* textures[kMaterialInputSlots] = {};
  const MeshTextureSlot* blendTransform = nullptr;
  const MeshTextureSlot* alphaTransform = nullptr;
  const MeshTextureSlot* detailTransform = nullptr;

  // For each of bits 0 to 10 set in mask, in order, the next pointer of
  // textureList goes to that slot; for bits 11, 12 and 13 the next pointer
  // of transformList goes to the blend, alpha and detail transform. Slots
  // whose bit is clear keep what they hold; a null list gives null pointers.
  MaterialInput& SetTextures(int mask, Texture* const* textureList,
                             const MeshTextureSlot* const* transformList);
};

struct TextureSource {
  int kind = kSourceNone;
  Texture* texture = nullptr;
};

class MaterialPass {
 public:
  // The render target, the shaders and the render states of the pass on
  // the material system's device: RestoreBackBuffer for flag 0x100000, else
  // the world's first or second further screen texture as the render target
  // for 0x200000 or 0x400000; no flag leaves the target as it is.
  void ApplyStates(const MaterialSystem& materials) const;
  // The stages' texture handles and transforms for this draw, then the
  // stages themselves (see Texture transforms above).
  void BindTextures(const MaterialSystem& materials, const MaterialInput* input);
  // The same on the engine's material system (MaterialSystem::Current);
  // nothing without one.
  void ApplyStates() const;
  void BindTextures(const MaterialInput* input);

  // The stage of that unit: its index, or -1.
  int FindStage(int unit) const;
  // The stage of that unit, made at the next free index (unit and
  // coordinate set N) when there is none; -1 when all eight are in use.
  int StageFor(int unit);
  // The stages of a new scripted pass: unit -1, both operations disabled,
  // everything else as a new record has it; no stage in use.
  void PrepareStages();

  TextureSource sources[kMaxTextureStages];
  TextureStage stages[kMaxTextureStages];
  int stageCount = 0;
  RenderStateBlock states;
  int vertexShader = -1;
  int pixelShader = -1;
  int flags = 0;
};

class Material {
 public:
  // flags, passes, pass count and references of the other material.
  void CopyFrom(const Material& other);

  int flags = 0;
  MaterialPass passes[kMaterialMaxPasses];
  int passCount = 0;
  int references = 0;
};

// The animation of one stage at time t (seconds on the material clock):
// current = base matrix (identity without one) x rotation about (0.5, 0.5)
// x translation by the pan x t x scale by the tile factors, transposed.
// Nothing for transform mode 0.
void UpdateStageTransform(TextureStage& stage, float t);
