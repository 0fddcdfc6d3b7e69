// The render scenes of materials: the sample game's shader scripts, effects
// and shaders (data/shaders/, read from the data folder) drawn through the
// material system's passes, as the engine's drawing code applies them.
#include "tools/scenes/MaterialScenes.h"

#include <cmath>

#include "render/materials/MaterialSystem.h"
#include "tools/scenes/RenderScenes.h"
#include "tools/scenes/SceneKit.h"

namespace {

struct NtuVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};

constexpr int kCellWidth = kSceneWidth / 3;
constexpr int kCellHeight = kSceneHeight / 2;

// A quad in clip space (the cell's), two triangles clockwise on the screen,
// its corner normals leaning outwards so that light changes across it.
void NtuQuad(float x0, float y0, float x1, float y1, float z, float tile, NtuVertex (&out)[6]) {
  const NtuVertex bottomLeft = {x0, y1, z, -0.5f, -0.5f, -1, 0, tile};
  const NtuVertex topLeft = {x0, y0, z, -0.5f, 0.5f, -1, 0, 0};
  const NtuVertex bottomRight = {x1, y1, z, 0.5f, -0.5f, -1, tile, tile};
  const NtuVertex topRight = {x1, y0, z, 0.5f, 0.5f, -1, tile, 0};
  out[0] = bottomLeft, out[1] = topLeft, out[2] = bottomRight;
  out[3] = topRight, out[4] = bottomRight, out[5] = topLeft;
}

uint32_t Checker(int x, int y) { return ((x / 8 + y / 8) & 1) ? 0xFFD8C8A0 : 0xFF705838; }

// A bright ring on black: what the emissive pass adds.
uint32_t Glow(int x, int y) {
  const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
  const float r = std::sqrt(dx * dx + dy * dy);
  const float ring = std::max(0.0f, 1.0f - std::fabs(r - 18.0f) / 5.0f);
  const uint32_t level = uint32_t(ring * 255.0f);
  return 0xFF000000u | level << 16 | (level * 3 / 4) << 8;
}

uint32_t Waves(int x, int y) {
  const float s = std::sin(float(x) * 0.39f) + std::sin(float(y) * 0.29f + float(x) * 0.1f);
  const uint32_t level = uint32_t(std::clamp(0.5f + 0.25f * s, 0.0f, 1.0f) * 255.0f);
  return 0xFF000000u | (level / 3) << 16 | (level * 2 / 3) << 8 | level;
}

// An arrow on a clear background: the HUD's icon.
uint32_t Icon(int x, int y) {
  const bool shaft = x >= 12 && x < 20 && y >= 14 && y < 30;
  const bool head = y >= 2 && y < 14 && std::abs(x - 16) <= (y - 2);
  return shaft || head ? 0xFFFFFFFFu : 0x00000000u;
}

// Every pass of the material, as drawing code applies one: states, then
// the textures of the draw, then the draw.
void DrawPasses(const MaterialSystem& materials, Material* material, const MaterialInput& input,
                RenderDevice& device, int first) {
  if (!material) return;
  for (int p = 0; p < material->passCount; ++p) {
    material->passes[p].ApplyStates(materials);
    material->passes[p].BindTextures(materials, &input);
    device.Draw(kTriangleList, first, 2, -1, -1, 0);
  }
}

}  // namespace

void SceneMaterialClasses(RenderDevice& device) {
  SceneKit kit(device);
  if (!kit.Begin(0xFF202830)) return;
  Texture* checker = kit.MakeTexture(64, 64, Checker);
  Texture* glow = kit.MakeTexture(64, 64, Glow);
  Texture* waves = kit.MakeTexture(64, 64, Waves);
  Texture* icon = kit.MakeTexture(32, 32, Icon);

  NtuVertex shapes[3][6];
  NtuQuad(-0.85f, 0.85f, 0.15f, -0.15f, 0.5f, 2.0f, shapes[0]);  // the lit mesh
  NtuQuad(-0.05f, 0.85f, 0.85f, -0.05f, 0.5f, 1.0f, shapes[1]);  // the emissive one
  NtuQuad(-0.55f, 0.1f, 0.75f, -0.85f, 0.3f, 2.0f, shapes[2]);   // water in front
  const int meshes = kit.MakeBuffer(shapes, 0x10A, 18, int(sizeof(NtuVertex)));

  const int saved = device.hwClass;
  for (int hwClass = kHwClassFixedFunction; hwClass <= kHwClassNV40; ++hwClass) {
    device.hwClass = hwClass;
    MaterialSystem materials(&device);
    materials.Init();
    materials.Tick(1.25f);
    const int x = (hwClass - 1) % 3 * kCellWidth, y = (hwClass - 1) / 3 * kCellHeight;
    device.SetViewport(x, y, kCellWidth, kCellHeight, 0.0f, 1.0f);

    // What meshes hand their shaders: the transposed matrices (identity:
    // the quads are in clip space already), an ambient colour and one light
    // above and to the left, in front.
    device.SetWorldMatrix(&render_detail::kIdentity);
    device.SetViewMatrix(&render_detail::kIdentity);
    device.SetProjectionMatrix(&render_detail::kIdentity);
    const float registers[6][4] = {
        {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0.25f, 0.25f, 0.3f, 1},
        {0, 0, 0, 0}};
    device.SetVertexShaderConstants(0, registers[0], 4);
    device.SetVertexShaderConstants(11, registers[4], 1);
    const float light[2][4] = {{0.95f, 0.85f, 0.65f, 0}, {-0.45f, 0.55f, -0.7f, 0}};
    device.SetVertexShaderConstants(12, light[0], 2);
    const float tint[4] = {0.6f, 0.85f, 1.0f, 1.0f};
    device.SetPixelShaderConstants(0, tint, 1);
    device.SetStreams(&meshes, 1, -1, 0);

    MaterialInput input;
    input.textures[kSourceColorMap - kSourceColorMap] = checker;
    DrawPasses(materials, materials.FindMaterial("defaultntu"), input, device, 0);
    input.textures[kSourceEmissiveMap - kSourceColorMap] = glow;
    DrawPasses(materials, materials.FindMaterial("defaultntuemissive"), input, device, 6);
    input.textures[kSourceColorMap - kSourceColorMap] = waves;
    Material* water = materials.FindMaterial(hwClass >= kHwClassNV30 ? "water2_refl" : "water");
    DrawPasses(materials, water, input, device, 12);

    // The HUD's icon in the cell's corner, in the HUD's vertex colours.
    kit.Screen2D(kCellWidth, kCellHeight);
    const int first = kit.QuadVertices(float(kCellWidth - 52), 8, 44, 44,
                                       Corners(0xFFFFFFFF, 0xFFFFE080, 0xFF80E0FF, 0xC0FF80FF));
    input.textures[kSourceColorMap - kSourceColorMap] = icon;
    DrawPasses(materials, materials.FindMaterial("hud_trans"), input, device, first);
  }
  device.hwClass = saved;
  kit.End();
}
