/*
 * Supplies the screen-space quads and the off-screen frame start that the effects are built from.
 * ScreenToolsOf collects borrowed device pointers, and the drawing functions do nothing when that
 * set is empty. A quad's four vertices go into the shared sprite ring, which must be unlocked
 * before they are bound, and the index of the first is then passed to DrawPreparedQuad. An index
 * of -1 means that no vertices were written and suppresses the draw.
 */
#include "scene/screenfx/ScreenQuads.h"

#include "core/math/VertexTypes.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/Material.h"
#include "render/materials/MaterialSystem.h"
#include "scene/view/View.h"

namespace {

constexpr int kQuadVertices = 4;
constexpr float kScreenQuadDepth = 0.1f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Quad vertices are given in clip space already, so all three matrices must be identity. They are
// not put back, so a caller that draws in the world afterwards has to set its own.
void IdentityMatrices(RenderDevice& device) {
  device.SetWorldMatrix(&render_detail::kIdentity);
  device.SetViewMatrix(&render_detail::kIdentity);
  device.SetProjectionMatrix(&render_detail::kIdentity);
}

// Pixel (x, y) of a screen of that size to clip space.
float ClipX(float x, int width) { return (x - 0.5f) * 2.0f / float(width) - 1.0f; }
// The half pixel lines up texel and pixel centres where pixel centres lie on whole coordinates. At
// height 480, y = 0 gives about 1.0021 and y = 480 about -0.9979; the sign is turned because pixel
// rows run down while clip space runs up.
float ClipY(float y, int height) { return -((y - 0.5f) * 2.0f / float(height) - 1.0f); }

// Writes the strip (x0, y1) (x0, y0) (x1, y1) (x1, y0) in clip space over
// the pixel rectangle and binds it; the first vertex, or -1.
int WriteRectangle(ScreenTools& tools, float x, float y, float w, float h, int screenWidth,
                   int screenHeight, uint32_t colour) {
  // Guards the division by the size in ClipX and ClipY.
  if (screenWidth <= 0 || screenHeight <= 0) return -1;
  SimpleVertex* v = tools.ring->Take(kQuadVertices);
  if (!v) return -1;
  const float left = ClipX(x, screenWidth), right = ClipX(x + w, screenWidth);
  const float top = ClipY(y, screenHeight), bottom = ClipY(y + h, screenHeight);
  v[0] = SimpleVertex(left, bottom, 0.0f, colour, 0.0f, 1.0f);
  v[1] = SimpleVertex(left, top, 0.0f, colour, 0.0f, 0.0f);
  v[2] = SimpleVertex(right, bottom, 0.0f, colour, 1.0f, 1.0f);
  v[3] = SimpleVertex(right, top, 0.0f, colour, 1.0f, 0.0f);
  tools.ring->Unlock();
  const int buffer = tools.ring->Buffer();
  tools.device->SetStreams(&buffer, 1, -1, 0);
  return tools.ring->Start();
}

}  // namespace

ScreenTools ScreenToolsOf(View& view) {
  ScreenTools tools;
  GraphicsDevice* graphics = view.Graphics();
  // The set is returned empty as a whole when the device or the materials are missing, so callers
  // need just one test.
  if (!graphics || !graphics->device || !graphics->materials) return tools;
  tools.graphics = graphics;
  tools.device = graphics->device;
  tools.materials = graphics->materials;
  tools.ring = &graphics->sprites;
  tools.notex = graphics->materials->GetBuiltIn(MaterialSystem::kNoTex);
  return tools;
}

int PrepareScreenQuad(ScreenTools& tools, const Texture* source) {
  if (!tools) return -1;
  IdentityMatrices(*tools.device);
  SimpleVertex* v = tools.ring->Take(kQuadVertices);
  if (!v) return -1;
  const int width = source ? source->surfaceWidth : 0;
  const int height = source ? source->surfaceHeight : 0;
  // Here the half-texel shift is made in the texture coordinates, as the corners sit exactly at -1
  // and 1. A source 256 wide gives du = 0.5 / 256, about 0.00195; without a source there is no
  // shift.
  const float du = width > 0 ? 0.5f / float(width) : 0.0f;
  const float dv = height > 0 ? 0.5f / float(height) : 0.0f;
  v[0] = SimpleVertex(-1.0f, 1.0f, kScreenQuadDepth, kWhite, du, dv);
  v[1] = SimpleVertex(1.0f, 1.0f, kScreenQuadDepth, kWhite, du + 1.0f, dv);
  v[2] = SimpleVertex(-1.0f, -1.0f, kScreenQuadDepth, kWhite, du, dv + 1.0f);
  v[3] = SimpleVertex(1.0f, -1.0f, kScreenQuadDepth, kWhite, du + 1.0f, dv + 1.0f);
  tools.ring->Unlock();
  const int buffer = tools.ring->Buffer();
  tools.device->SetStreams(&buffer, 1, -1, 0);
  return tools.ring->Start();
}

void DrawPreparedQuad(ScreenTools& tools, int first) {
  if (tools && first >= 0) tools.device->Draw(kTriangleStrip, first, 2, -1, -1, 0);
}

// A null target means the back buffer. Only the material's first pass is applied, and without a
// material the quad is still drawn with the states the device has at that time, unlike
// MaterialQuad, which then draws nothing.
void ScreenQuad(ScreenTools& tools, Material* material, Texture* source, Texture* target) {
  if (!tools) return;
  RenderDevice& device = *tools.device;
  if (target) {
    device.SetRenderTarget(target, nullptr, 0);
    device.SetViewport(0, 0, target->surfaceWidth, target->surfaceHeight, 0.0f, 1.0f);
  } else {
    device.RestoreBackBuffer();
  }
  if (material && material->passCount > 0) {
    MaterialPass& pass = material->passes[0];
    Texture* const inputs[3] = {source ? source : tools.notex, tools.notex, tools.notex};
    MaterialInput input;
    input.SetTextures(0x7, inputs, nullptr);
    pass.ApplyStates(*tools.materials);
    pass.BindTextures(*tools.materials, &input);
  }
  DrawPreparedQuad(tools, PrepareScreenQuad(tools, source));
}

void MaterialQuad(ScreenTools& tools, Material* material, float x, float y, float w, float h,
                  int screenWidth, int screenHeight, Texture* const inputs[3]) {
  if (!tools || !material || material->passCount <= 0) return;
  IdentityMatrices(*tools.device);
  // The rectangle is written once and drawn again for each pass, so the passes cover exactly the
  // same pixels.
  const int first = WriteRectangle(tools, x, y, w, h, screenWidth, screenHeight, kWhite);
  if (first < 0) return;
  Texture* slots[3];
  // Empty slots get the notex texture, so that no pass is handed a null input.
  for (int i = 0; i < 3; ++i) slots[i] = inputs && inputs[i] ? inputs[i] : tools.notex;
  MaterialInput input;
  input.SetTextures(0x7, slots, nullptr);
  for (int p = 0; p < material->passCount && p < kMaterialMaxPasses; ++p) {
    material->passes[p].ApplyStates(*tools.materials);
    material->passes[p].BindTextures(*tools.materials, &input);
    DrawPreparedQuad(tools, first);
  }
}

void TexturedOverlay(ScreenTools& tools, int blend, Texture* texture, float x, float y, float w,
                     float h, int screenWidth, int screenHeight, uint32_t colour) {
  if (!tools || !texture) return;
  RenderDevice& device = *tools.device;
  device.SetShader(tools.materials->GetFixedShader(MaterialSystem::kFixedSimple), kVertexShader);
  // With no pixel shader set, the texture stages below determine the colour.
  device.SetShader(-1, kPixelShader);
  IdentityMatrices(device);
  RenderStateBlock states;
  states.SetDefault2D();
  states.cull = kCullNone;
  states.blend = uint8_t(blend);
  device.SetRenderStates(&states);
  const int first = WriteRectangle(tools, x, y, w, h, screenWidth, screenHeight, colour);
  if (first < 0) return;
  TextureStage stages[2];
  InitTextureStage(stages[0], 0, texture->handle);
  // Colour is texture times vertex colour, but alpha comes from the texture alone, so the alpha
  // byte of the colour argument does not fade the overlay.
  stages[0].colorOp = kStageOpModulate;
  stages[0].colorArg = kStageArgDiffuse;
  stages[0].alphaOp = kStageOpSelectTexture;
  stages[0].filter = kFilterBilinearNoMips;
  stages[0].address = kAddressClamp;
  InitTextureStage(stages[1], 1, 0);
  stages[1].colorOp = stages[1].alphaOp = kStageOpDisable;
  device.SetTextureStages(stages, 2);
  DrawPreparedQuad(tools, first);
  // Takes the texture off stage 0 again, so that it does not stay bound after the overlay.
  InitTextureStage(stages[0], 0, 0);
  device.SetTextureStages(stages, 1);
}

bool BeginTargetFrame(RenderDevice& device, Viewport& viewport, Texture* target, Texture* depth,
                      int face) {
  // BeginFrame runs before the target is bound, so its own clearing is switched off and done below
  // on the right surface. The mask is put back before the result is tested, which keeps the
  // viewport intact on failure too.
  const int mask = viewport.clearMask;
  viewport.clearMask = 0;
  const bool begun = device.BeginFrame(&viewport);
  viewport.clearMask = mask;
  if (!begun) return false;
  device.SetRenderTarget(target, depth, face);
  // The whole target is cleared (nothing beyond the picture is read), which
  // the driver does at once rather than as a drawn rectangle.
  device.SetViewport(0, 0, target ? target->surfaceWidth : viewport.deviceWidth,
                     target ? target->surfaceHeight : viewport.deviceHeight, viewport.minZ,
                     viewport.maxZ);
  // The clears need the full-target viewport set just above; the picture's own, possibly smaller,
  // viewport follows them. After a true return the caller must end the frame.
  if (mask & kClearColor) device.ClearColor(viewport.clearColor);
  if (mask & kClearDepth) device.ClearDepth(1.0f);
  device.SetViewport(viewport.x, viewport.y, viewport.deviceWidth, viewport.deviceHeight,
                     viewport.minZ, viewport.maxZ);
  return true;
}
