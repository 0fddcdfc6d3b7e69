/*
 * Extracts the bright part of the world's screen picture, blurs it and later adds it over the
 * window. RenderBloom writes the bright pass into target A, blurs across into B and then down into
 * A again, so RenderBloomComposite must run afterwards, with A left untouched in between. The
 * weights are kept in the view's state and remade when intensity or width changes. The device
 * class chooses between one wide pass per direction and several accumulated draws; both routes end
 * in A.
 */
#include "scene/screenfx/Bloom.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "render/graphics/GraphicsDevice.h"
#include "core/math/VertexTypes.h"
#include "render/materials/Material.h"
#include "render/materials/MaterialSystem.h"
#include "scene/screenfx/ScreenQuads.h"
#include "scene/view/View.h"
#include "world/World.h"

namespace {

constexpr int kWeights = 7;
// Luminance weights of the bright pass (pixel register 0, with the
// threshold in w).
constexpr float kLuminance[3] = {0.3f, 0.6f, 0.11f};
// Taps of the thirteen-tap blur, in texels.
constexpr float kTapSpacing = 1.25f;
// The accumulated passes: four taps at these texel offsets, then four more.
constexpr int kFirstOffsets[4] = {1, 2, 3, 4};
constexpr int kSecondOffsets[4] = {-1, 0, 1, 2};

struct BloomTargets {
  Texture* screen = nullptr;
  Texture* a = nullptr;
  Texture* b = nullptr;
  explicit operator bool() const { return screen && a && b; }
};

BloomTargets TargetsOf(const World& world) {
  // Filled by position: exchanging the last two would swap A and B for blur and composite alike.
  return {world.renderTargets.view, world.renderTargets.reflection,
          world.renderTargets.refraction};
}

void BroadcastWeight(float value, float out[4], float w) {
  out[0] = out[1] = out[2] = value;
  out[3] = w;
}

// Pixel registers 0 to 6: (w_i, w_i, w_i, 1).
void SetWeightConstants(RenderDevice& device, const float* weights) {
  float registers[kWeights][4];
  for (int i = 0; i < kWeights; ++i) BroadcastWeight(weights[i], registers[i], 1.0f);
  device.SetPixelShaderConstants(0, &registers[0][0], kWeights);
}

// The thirteen-tap offsets along one axis: vertex registers 20 to 22 and
// pixel registers 7 to 9 with vertex registers 40 to 42.
void SetTapOffsets(RenderDevice& device, float step, int axis) {
  // The zeros keep the other axis still, so a pass blurs in one direction only. With a step of
  // 0.005 the near rows hold 0.005, 0.01 and 0.015, the far rows 0.02, 0.025 and 0.03.
  float near[3][4] = {}, far[3][4] = {};
  for (int i = 0; i < 3; ++i) {
    near[i][axis] = float(i + 1) * step;
    far[i][axis] = float(i + 4) * step;
  }
  device.SetVertexShaderConstants(20, &near[0][0], 3);
  device.SetPixelShaderConstants(7, &far[0][0], 3);
  device.SetVertexShaderConstants(40, &far[0][0], 3);
}

void SetAccumulationOffsets(RenderDevice& device, const int (&texels)[4], float step, int axis) {
  float offsets[4][4] = {};
  for (int i = 0; i < 4; ++i) offsets[i][axis] = float(texels[i]) * step;
  device.SetVertexShaderConstants(20, &offsets[0][0], 4);
}

void AdditiveStates(RenderDevice& device) {
  // A whole default block with only the blend changed: the other states go back to their defaults
  // too.
  RenderStateBlock states;
  states.blend = kBlendAdd;
  device.SetRenderStates(&states);
}

void ApplyFirstPass(ScreenTools& tools, Material* material, Texture* source) {
  if (!material || material->passCount <= 0) return;
  Texture* const inputs[3] = {source, tools.notex, tools.notex};
  MaterialInput input;
  input.SetTextures(0x7, inputs, nullptr);
  material->passes[0].ApplyStates(*tools.materials);
  material->passes[0].BindTextures(*tools.materials, &input);
}

// One direction of the accumulated blur, source into target: the four taps
// ahead, four around, the centre; the last two added.
void AccumulateDirection(ScreenTools& tools, Texture* source, Texture* target, int axis,
                         float step, const char* accumName, const char* centreName) {
  RenderDevice& device = *tools.device;
  device.SetRenderTarget(target, nullptr, 0);
  device.SetViewport(0, 0, target->surfaceWidth, target->surfaceHeight, 0.0f, 1.0f);
  ApplyFirstPass(tools, tools.materials->FindMaterial(accumName), source);
  SetAccumulationOffsets(device, kFirstOffsets, step, axis);
  const int first = PrepareScreenQuad(tools, source);
  DrawPreparedQuad(tools, first);
  // Blending starts after the first draw; this state set earlier would add to what the target held
  // before.
  AdditiveStates(device);
  SetAccumulationOffsets(device, kSecondOffsets, step, axis);
  DrawPreparedQuad(tools, first);
  ApplyFirstPass(tools, tools.materials->FindMaterial(centreName), source);
  // The centre material's pass may have replaced the blend, so it is set again.
  AdditiveStates(device);
  DrawPreparedQuad(tools, first);
}

// One texel in texture coordinates, 1/256 for a side of 256. An empty side gives 0 instead of a
// division by zero, which puts the taps on the centre.
float Step(int texels) { return texels > 0 ? 1.0f / float(texels) : 0.0f; }

// FindMaterial adds a reference; the bloom keeps none.
Material* Found(ScreenTools& tools, const char* name) {
  Material* material = tools.materials->FindMaterial(name);
  if (material) tools.materials->ReleaseMaterial(material);
  return material;
}

}  // namespace

bool BloomWeights(float state[9], float intensity, float width) {
  if (state[0] == intensity && state[1] == width) return false;
  state[0] = intensity;
  state[1] = width;
  const float variance = width * width;
  // The width must not be 0. For intensity 1 and width 4 the variance is 16 and the scale about
  // 0.0997, which is w0; w1 is then about 0.0967 and w6 about 0.0324.
  const double scale = double(intensity) / std::sqrt(2.0 * std::numbers::pi * double(variance));
  for (int i = 0; i < kWeights; ++i)
    state[2 + i] = float(scale * std::exp(-double(i * i) / (2.0 * double(variance))));
  return true;
}

void RenderBloom(View& view) {
  World* world = view.GetWorld();
  ScreenTools tools = ScreenToolsOf(view);
  if (!world || !tools) return;
  const BloomTargets t = TargetsOf(*world);
  if (!t) return;
  RenderDevice& device = *tools.device;

  // Register 0 holds this for the bright pass alone; the blur weights overwrite it, so the quad
  // has to be drawn first.
  float bright[4] = {kLuminance[0], kLuminance[1], kLuminance[2], world->bloomParams[0]};
  device.SetPixelShaderConstants(0, bright, 1);
  ScreenQuad(tools, Found(tools, "bright_pass"), t.screen, t.a);

  BloomWeights(view.bloomState, world->bloomParams[1], kBloomWidth);
  const float* weights = view.bloomState + 2;
  if (device.hwClass < kHwClassNV30) {
    // Only w0 to w4 are used here, loaded once for both directions into pixel registers 0 to 4 and
    // vertex registers 40 to 44.
    float registers[5][4];
    for (int k = 0; k < 5; ++k) BroadcastWeight(weights[k], registers[k], 1.0f);
    device.SetRenderTarget(t.b, nullptr, 0);
    device.SetPixelShaderConstants(0, &registers[0][0], 5);
    device.SetVertexShaderConstants(40, &registers[0][0], 5);
    AccumulateDirection(tools, t.a, t.b, 0, Step(t.a->surfaceWidth), "gauss_accum_fb1",
                        "gauss_center_fb1");
    AccumulateDirection(tools, t.b, t.a, 1, Step(t.a->surfaceHeight), "gauss_accum_fb2",
                        "gauss_center_fb2");
    // The accumulated draws leave additive blending on; without this reset it would carry over
    // into later drawing.
    const RenderStateBlock defaults;
    device.SetRenderStates(&defaults);
    device.RestoreBackBuffer();
    return;
  }
  SetWeightConstants(device, weights);
  // Each pass takes its step from the texture it reads: A's width going across, B's height going
  // down.
  SetTapOffsets(device, kTapSpacing * Step(t.a->surfaceWidth), 0);
  ScreenQuad(tools, Found(tools, "gauss_fb1"), t.a, t.b);
  SetWeightConstants(device, weights);
  SetTapOffsets(device, kTapSpacing * Step(t.b->surfaceHeight), 1);
  ScreenQuad(tools, Found(tools, "gauss_fb2"), t.b, t.a);
  device.RestoreBackBuffer();
}

void RenderBloomComposite(View& view, int width, int height) {
  World* world = view.GetWorld();
  ScreenTools tools = ScreenToolsOf(view);
  // Without all its targets bloom drew nothing: A holds no bloom to add.
  const BloomTargets t = world ? TargetsOf(*world) : BloomTargets();
  if (!tools || !t) return;
  uint32_t tint = 0;
  // The tint's 32 bits are copied unchanged; a numeric conversion would yield a different colour.
  std::memcpy(&tint, &world->bloomParams[2], sizeof(tint));
  TexturedOverlay(tools, kBlendAdd, t.a, 0.0f, 0.0f, float(width),
                  float(height), int(ScreenVertex::FX), int(ScreenVertex::FY), tint);
}
