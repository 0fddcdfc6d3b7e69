// The world's texture passes over its render targets (World.h).
#include <algorithm>

#include "render/graphics/GraphicsDevice.h"
#include "render/materials/Material.h"
#include "render/materials/MaterialSystem.h"
#include "world/World.h"

namespace {

// DrawPasses passes the mask 0x7, one bit for each of these three slots, so the count and the mask
// must change together.
constexpr int kInputs = 3;
constexpr int kComposeSources = 4;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// The device, the material system and the ring, all present; else null.
struct PassTools {
  RenderDevice* device = nullptr;
  MaterialSystem* materials = nullptr;
  SpriteRing* ring = nullptr;
  Texture* placeholder = nullptr;
  explicit operator bool() const { return device && materials && ring; }
};

// When the device or the material system is missing, the result keeps its null pointers and tests
// false, so callers check it before touching the ring. The placeholder is not part of that test.
PassTools Tools() {
  PassTools tools;
  GraphicsDevice* graphics = EngineGraphics();
  if (!graphics || !graphics->device || !graphics->materials) return tools;
  tools.device = graphics->device;
  tools.materials = graphics->materials;
  tools.ring = &graphics->sprites;
  tools.placeholder = graphics->materials->GetBuiltIn(MaterialSystem::kNoTex);
  return tools;
}

// Two triangles over the whole target, a fraction of a texel off the grid
// so that texel centres meet pixel centres; bound as stream 0. Returns the
// first vertex, or -1 when the ring has no room.
int WriteQuad(PassTools& tools, int width, int height) {
  SimpleVertex* v = tools.ring->Take(6);
  if (!v) return -1;
  // Clip space is two units across, so 1/width is half a pixel: at width 256 a pixel spans 2/256
  // and the shift is 1/256. A zero size gives no shift instead of a division by zero.
  const float dx = width > 0 ? 1.0f / float(width) : 0.0f;
  const float dy = height > 0 ? 1.0f / float(height) : 0.0f;
  const SimpleVertex topLeft(-1.0f - dx, 1.0f + dy, 0.0f, 0xFFFFFFFFu, 0.0f, 0.0f);
  const SimpleVertex topRight(1.0f - dx, 1.0f + dy, 0.0f, 0xFFFFFFFFu, 1.0f, 0.0f);
  const SimpleVertex bottomLeft(-1.0f - dx, -1.0f + dy, 0.0f, 0xFFFFFFFFu, 0.0f, 1.0f);
  const SimpleVertex bottomRight(1.0f - dx, -1.0f + dy, 0.0f, 0xFFFFFFFFu, 1.0f, 1.0f);
  v[0] = topLeft;
  v[1] = topRight;
  v[2] = bottomLeft;
  v[3] = bottomLeft;
  v[4] = topRight;
  v[5] = bottomRight;
  // The vertices have to be complete before the unlock, and the unlock has to come before a draw
  // reads the buffer.
  tools.ring->Unlock();
  const int buffer = tools.ring->Buffer();
  tools.device->SetStreams(&buffer, 1, -1, 0);
  return tools.ring->Start();
}

// Every pass of the material over the quad: its states, its stages (the
// first four taking stageTextures when given) with the inputs, the draw.
void DrawPasses(PassTools& tools, Material& material, int first, Texture* const* inputs,
                Texture* const* stageTextures) {
  Texture* slots[kInputs];
  // A missing list or a null entry falls back to the placeholder, so a caller with one input can
  // leave the other slots null.
  for (int i = 0; i < kInputs; ++i) slots[i] = inputs && inputs[i] ? inputs[i] : tools.placeholder;
  MaterialInput input;
  input.SetTextures(0x7, slots, nullptr);
  for (int p = 0; p < material.passCount; ++p) {
    MaterialPass& pass = material.passes[p];
    if (stageTextures)
      for (int s = 0; s < kComposeSources && s < pass.stageCount; ++s) {
        // This changes the material's own pass, so it must come before BindTextures, and the
        // textures stay set in the pass after the draw.
        pass.sources[s].kind = kSourceTexture;
        pass.sources[s].texture = stageTextures[s];
      }
    pass.ApplyStates(*tools.materials);
    pass.BindTextures(*tools.materials, &input);
    tools.device->Draw(kTriangleList, first, 2, -1, -1, 0);
  }
}

void SetTarget(RenderDevice& device, Texture* target, int width, int height, bool clear) {
  // The target is bound first so that the viewport and the clear apply to it and not to the one
  // before.
  device.SetRenderTarget(target, nullptr, 0);
  device.SetViewport(0, 0, width, height, 0.0f, 1.0f);
  if (clear) device.ClearColor(kOpaqueBlack);
}

}  // namespace

// Draws the sources into the target with one weight each. The weights go to pixel constants 0 to 3
// and the textures straight into the material's stages. With count 3 the material is "compose4",
// and the fourth source is the placeholder at weight 0. Sources past the fourth are dropped.
void World::ComposeTextures(Texture* target, Texture* const* sources, const float* weights,
                            int count) const {
  if (count < 1 || !target || !sources || !weights) return;
  count = std::min(count, kComposeSources);
  PassTools tools = Tools();
  if (!tools) return;
  Material* material = tools.materials->CreateMaterial(count <= 2 ? "compose2" : "compose4");
  if (!material) return;
  const int width = target->surfaceWidth, height = target->surfaceHeight;
  const int first = WriteQuad(tools, width, height);
  if (first >= 0) {
    float pixel[kComposeSources][4] = {};
    const float zero[kComposeSources][4] = {};
    Texture* stages[kComposeSources];
    for (int i = 0; i < kComposeSources; ++i) {
      const float w = i < count ? weights[i] : 0.0f;
      std::fill(pixel[i], pixel[i] + 4, w);
      stages[i] = i < count && sources[i] ? sources[i] : tools.placeholder;
    }
    tools.device->SetPixelShaderConstants(0, &pixel[0][0], kComposeSources);
    // BlurTexture puts its tap shifts in these same four registers, so they are zeroed here to
    // keep an earlier blur from shifting the sources.
    tools.device->SetVertexShaderConstants(10, &zero[0][0], kComposeSources);
    SetTarget(*tools.device, target, width, height, true);
    DrawPasses(tools, *material, first, nullptr, stages);
    tools.device->RestoreBackBuffer();
  }
  // Reached with or without room in the ring, so the material created above is released on both
  // paths.
  tools.materials->ReleaseMaterial(material);
}

// Blurs in two passes, across into the temporary and then down back into the texture. The quad and
// both viewports use the texture's size, so the temporary needs the same size.
void World::BlurTexture(Texture* texture, Texture* temporary, float radius, bool colour) const {
  if (!texture || !temporary) return;
  PassTools tools = Tools();
  if (!tools) return;
  Material* material = tools.materials->CreateMaterial(colour ? "blur_color" : "blur");
  if (!material) return;
  // Written as a negated test so that NaN, like zero and negative radii, becomes 1.
  if (!(radius > 1e-7f)) radius = 1.0f;
  const int width = texture->surfaceWidth, height = texture->surfaceHeight;
  const float step = width > 0 ? radius / float(width) : 0.0f;
  const int first = WriteQuad(tools, width, height);
  if (first >= 0) {
    // The weights add up to 1, so an evenly coloured area keeps its brightness.
    const float weights[4] = {0.125f, 0.375f, 0.375f, 0.125f};
    float taps[4][4];
    for (int i = 0; i < 4; ++i) std::fill(taps[i], taps[i] + 4, weights[i]);
    tools.device->SetPixelShaderConstants(0, &taps[0][0], 4);
    const float offsets[4] = {-1.5f, -0.5f, 0.5f, 1.5f};
    float shifts[4][4] = {};
    // Counts from 1 down to 0 because the vertical pass reads what the horizontal pass left in the
    // temporary.
    for (int horizontal = 1; horizontal >= 0; --horizontal) {
      for (int i = 0; i < 4; ++i) {
        shifts[i][0] = horizontal ? offsets[i] * step : 0.0f;
        shifts[i][1] = horizontal ? 0.0f : offsets[i] * step;
      }
      tools.device->SetVertexShaderConstants(10, &shifts[0][0], 4);
      Texture* const inputs[kInputs] = {horizontal ? texture : temporary, nullptr, nullptr};
      // Changing the target before DrawPasses binds the inputs means the temporary is no longer
      // being drawn to when the second pass samples it. Only the temporary is cleared.
      SetTarget(*tools.device, horizontal ? temporary : texture, width, height, horizontal);
      DrawPasses(tools, *material, first, inputs, nullptr);
    }
    tools.device->RestoreBackBuffer();
  }
  tools.materials->ReleaseMaterial(material);
}

// Draws into whatever target and viewport are current and leaves them alone. The caller keeps its
// material. The half-pixel shift comes from the texture's size, so texels and pixels line up when
// the target has that size too.
void World::DrawTexture(Texture* texture, Material* material) const {
  if (!texture || !material) return;
  PassTools tools = Tools();
  if (!tools) return;
  const int first = WriteQuad(tools, texture->surfaceWidth, texture->surfaceHeight);
  if (first < 0) return;
  Texture* const inputs[kInputs] = {texture, nullptr, nullptr};
  DrawPasses(tools, *material, first, inputs, nullptr);
}
