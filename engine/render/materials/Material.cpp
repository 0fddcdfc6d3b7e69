/*
 * Turns a material pass into device state for one draw. A MaterialInput is filled from a bit mask,
 * ApplyStates sets the target, shaders and render states, and BindTextures resolves each stage's
 * source to a handle, refreshes its matrix and sends registers and stages to the device.
 * BindTextures writes into the pass's own stages, so what one draw leaves there is what the next
 * starts from. PrepareStages and StageFor build the stages up beforehand, and UpdateStageTransform
 * serves both the per-draw path and the material clock's tick.
 */
#include "render/materials/Material.h"

#include <cmath>

#include "render/materials/MaterialSystem.h"

// ---------------------------------------------------------------- inputs

MaterialInput& MaterialInput::SetTextures(int mask, Texture* const* textureList,
                                          const MeshTextureSlot* const* transformList) {
  // Counts set bits, not slots, so the list is packed: mask 0x5 puts textureList[0] into slot 0
  // and textureList[1] into slot 2.
  int next = 0;
  for (int bit = 0; bit < kMaterialInputSlots; ++bit)
    if (mask & (1 << bit)) {
      textures[bit] = textureList ? textureList[next] : nullptr;
      ++next;
    }
  const MeshTextureSlot** transforms[3] = {&blendTransform, &alphaTransform, &detailTransform};
  // The transform list is counted from its own start: mask 0x1001 takes textureList[0] for slot 0
  // and, through bit 12, transformList[0] for the alpha transform.
  next = 0;
  for (int i = 0; i < 3; ++i)
    if (mask & (1 << (kMaterialInputSlots + i))) {
      *transforms[i] = transformList ? transformList[next] : nullptr;
      ++next;
    }
  return *this;
}

// ---------------------------------------------------------------- transforms

void UpdateStageTransform(TextureStage& stage, float t) {
  if (stage.transformMode == kTransformModeStatic) return;
  // Bit 0 of stageFlags says whether baseMatrix takes part. The result goes to stage.matrix alone,
  // so every call computes afresh from t and no error builds up over time.
  Matrix current = (stage.stageFlags & 1) ? stage.baseMatrix : render_detail::kIdentity;
  if (stage.rotationSpeed != 0.0f) {
    // The product goes straight to cos and sin, so rotationSpeed is in radians per unit of t.
    const float a = stage.rotationSpeed * t;
    const float c = std::cos(a), s = std::sin(a);
    // Translation by (-0.5, -0.5), the rotation, translation by (0.5, 0.5),
    // multiplied out.
    const Matrix about(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, -0.5f * c + 0.5f * s + 0.5f,
                       -0.5f * s - 0.5f * c + 0.5f, 0, 1);
    current = current * about;
  }
  if (stage.panU != 0.0f || stage.panV != 0.0f) {
    Matrix pan;
    pan.Translation(Vector(stage.panU * t, stage.panV * t, 0.0f));
    current = current * pan;
  }
  // The scale comes after the pan and so stretches it: with panU 0.5, t 2 and tileU 3, u moves by
  // 3, not by 1.
  if (stage.tileU != 1.0f || stage.tileV != 1.0f) {
    Matrix tile;
    tile.Scaling(Vector(stage.tileU, stage.tileV, 1.0f));
    current = current * tile;
  }
  // Transposing puts each translation into the fourth component of rows 0 and 1, so one register
  // holds all that one output coordinate needs.
  stage.matrix = current.GetTransposed();
}

// ---------------------------------------------------------------- passes

int MaterialPass::FindStage(int unit) const {
  for (int i = 0; i < stageCount && i < kMaxTextureStages; ++i)
    if (stages[i].unit == unit) return i;
  return -1;
}

int MaterialPass::StageFor(int unit) {
  const int found = FindStage(unit);
  // With the array full, found is still -1 here, and that is what the caller gets.
  if (found >= 0 || stageCount >= kMaxTextureStages) return found;
  // Only the unit and the coordinate set are written; the rest is what the slot already holds,
  // such as the disabled operations PrepareStages left.
  TextureStage& stage = stages[stageCount];
  stage.unit = unit;
  // The stage reads the coordinate set of its own unit (see
  // ShaderScriptParser.h).
  stage.coordinates = uint8_t((stage.coordinates & ~kCoordSetMask) | (unit & kCoordSetMask));
  return stageCount++;
}

void MaterialPass::PrepareStages() {
  // Resets all records, not just those in use, because StageFor later takes the free ones as they
  // lie. The sources array is not touched.
  for (TextureStage& stage : stages) {
    stage = TextureStage();
    stage.unit = -1;
    stage.colorOp = stage.alphaOp = kStageOpDisable;
  }
  stageCount = 0;
}

void MaterialPass::ApplyStates(const MaterialSystem& materials) const {
  RenderDevice* device = materials.GetDevice();
  if (!device) return;
  // The bits are tested in this order and one target call at most is made: with several set, the
  // back buffer wins, then screen texture 1.
  if (flags & kPassBackBuffer)
    device->RestoreBackBuffer();
  else if (flags & kPassScreenTexture1)
    device->SetRenderTarget(materials.GetScreenTexture(1), nullptr, 0);
  else if (flags & kPassScreenTexture2)
    device->SetRenderTarget(materials.GetScreenTexture(2), nullptr, 0);
  device->SetShader(vertexShader, kVertexShader);
  device->SetShader(pixelShader, kPixelShader);
  device->SetRenderStates(&states);
}

void MaterialPass::BindTextures(const MaterialSystem& materials, const MaterialInput* input) {
  RenderDevice* device = materials.GetDevice();
  if (!device) return;
  const int count = stageCount < kMaxTextureStages ? stageCount : kMaxTextureStages;
  for (int i = 0; i < count; ++i) {
    TextureStage& stage = stages[i];
    const TextureSource& source = sources[i];
    const Texture* texture = nullptr;
    // The kinds are consecutive, so a subtraction gives the index: kind 4 reads input slot 2, kind
    // 14 screen texture 1. Whatever finds no texture ends as handle 0, so the previous draw's
    // texture does not linger in the stage.
    if (source.kind == kSourceTexture)
      texture = source.texture;
    else if (source.kind >= kSourceColorMap && source.kind <= kSourceWarpMap)
      texture = input ? input->textures[source.kind - kSourceColorMap] : nullptr;
    else if (source.kind >= kSourceScreen && source.kind <= kSourceScreen2)
      texture = materials.GetScreenTexture(source.kind - kSourceScreen);
    stage.texture = texture ? texture->handle : 0;

    const int mode = stage.transformMode;
    if (mode == kTransformModeIdentity) {
      stage.matrix = render_detail::kIdentity;
    } else if (mode >= kTransformModeBlend && mode <= kTransformModeDetail) {
      const MeshTextureSlot* from = !input                        ? nullptr
                                    : mode == kTransformModeBlend ? input->blendTransform
                                    : mode == kTransformModeAlpha ? input->alphaTransform
                                                                  : input->detailTransform;
      // Without a source the stage keeps the animation it has.
      if (from) {
        // These values stay in the stage: later ticks, and later draws without a transform source,
        // animate with them.
        stage.panU = from->panU;
        stage.panV = from->panV;
        stage.tileU = from->tileU;
        stage.tileV = from->tileV;
        stage.rotationSpeed = from->rotationSpeed;
      }
      UpdateStageTransform(stage, materials.GetClock());
    }
    if (mode != kTransformModeStatic) {
      // Stage 2 gives r = 31 and fills registers 30, 31 and 32. A static stage sends nothing, so
      // its registers keep what they held.
      const int r = kStageTransformRegister + 1 + 3 * i;
      device->SetVertexShaderConstants(r - 1, stage.matrix.m[0], 1);
      device->SetVertexShaderConstants(r, stage.matrix.m[1], 1);
      device->SetVertexShaderConstants(r + 1, stage.matrix.m[3], 1);
    }
  }
  device->SetTextureStages(stages, count);
}

void MaterialPass::ApplyStates() const {
  if (const MaterialSystem* materials = MaterialSystem::Current()) ApplyStates(*materials);
}

void MaterialPass::BindTextures(const MaterialInput* input) {
  if (const MaterialSystem* materials = MaterialSystem::Current()) BindTextures(*materials, input);
}

// ---------------------------------------------------------------- materials

void Material::CopyFrom(const Material& other) {
  // Texture pointers in the passes are copied without a reference being counted. The reference
  // count is copied as well, so the copy starts with as many as the source has at that moment.
  flags = other.flags;
  for (int i = 0; i < kMaterialMaxPasses; ++i) passes[i] = other.passes[i];
  passCount = other.passCount;
  references = other.references;
}
