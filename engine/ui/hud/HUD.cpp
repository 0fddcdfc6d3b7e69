// The HUD's life cycle and its drawing primitives.
#include "ui/hud/HUD.h"

#include <cmath>
#include <cstring>

#include "core/math/Matrix.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "platform/fonts/FontRaster.h"
#include "render/materials/Material.h"
#include "render/materials/MaterialSystem.h"

// Colours are 0xAARRGGBB in four groups of four. Each group starts with a base colour and repeats
// it with every channel lowered by 0x19, 0x32 and 0x64, stopping at 0: 0xFF, 0xE6, 0xCD, 0x9B in
// the first group's red. Entry 0 equals GameConsole::kConsoleColour.
const uint32_t TextColorTable[16] = {
    0xFFFFBA7Au, 0xFFE6A161u, 0xFFCD8848u, 0xFF9B5616u, 0xFFD1D1D1u, 0xFFB8B8B8u,
    0xFF9F9F9Fu, 0xFF6D6D6Du, 0xFFD60017u, 0xFFBD0000u, 0xFFA40000u, 0xFF720000u,
    0xFF6C483Au, 0xFF532F21u, 0xFF3A1608u, 0xFF080000u};

namespace {

HudPanelFactory gPanelFactory = nullptr;

// The last health the boss gauge drew; lives for the process.
int gLastBossHealth = 100;

// The test the draws make before BindTexture, which reads the handle without a check of its own.
// Null, a texture flagged as having no file and a handle of 0 or less all fail it.
bool Usable(const Texture* texture) {
  return texture && !(texture->flags & kTexNoFile) && texture->handle > 0;
}

// Stage 0's operations and stage 1 disabled.
void MakeStages(TextureStage (&stages)[2], uint8_t colorOp, uint8_t colorArg, uint8_t alphaOp,
                uint8_t alphaArg, uint8_t filter, uint8_t address) {
  InitTextureStage(stages[0], 0, 0);
  stages[0].colorOp = colorOp;
  stages[0].colorArg = colorArg;
  stages[0].alphaOp = alphaOp;
  stages[0].alphaArg = alphaArg;
  stages[0].filter = filter;
  stages[0].address = address;
  InitTextureStage(stages[1], 1, 0);
  stages[1].colorOp = kStageOpDisable;
}

}  // namespace

// Hands back the factory it replaces, so a caller can put the old one back later. Null is allowed:
// MakeHudPanel then returns null and DrawBorder draws nothing.
HudPanelFactory SetHudPanelFactory(HudPanelFactory factory) {
  HudPanelFactory previous = gPanelFactory;
  gPanelFactory = factory;
  return previous;
}

HudPanel* MakeHudPanel() { return gPanelFactory ? gPanelFactory() : nullptr; }

HUD::HUD() : console(this) {}

HUD::~HUD() {
  Destroy();
  fonts.clear();
  currentFont = nullptr;
}

// Until ScreenVertex::FX and FY are set, the 1024 x 768 layout size stands in. The result is
// therefore above zero unless FX is a fraction below 1, which matters because the drawing code
// divides by it.
int HUD::ViewWidth() { return ScreenVertex::FX > 0.0f ? int(ScreenVertex::FX) : 1024; }
int HUD::ViewHeight() { return ScreenVertex::FY > 0.0f ? int(ScreenVertex::FY) : 768; }

// May run again after RenderCleanup: fonts are loaded anew, while a vertex buffer, FreeType
// library or boss texture that still exists is kept. A return of 0 can leave some of these made;
// Destroy releases them.
int HUD::Init(RenderDevice* renderDevice, MaterialSystem* materialSystem) {
  device = renderDevice;
  materials = materialSystem;
  fonts.clear();
  // A bare pointer to an object that fonts owns, so it has to be dropped whenever fonts is
  // emptied.
  currentFont = nullptr;
  nextVertex = 0;
  firstVertex = 0;
  if (!device || !materials) return 0;
  if (vertexBuffer <= 0) vertexBuffer = device->CreateBuffer(nullptr, kVertexFormat, kRingVertices,
                                                             kVertexStride);
  if (vertexBuffer == -1) return 0;
  if (!freeType) freeType = fontraster::OpenLibrary();
  if (!freeType) return 0;
  // Zero is the success value here: fonts was emptied above, so the first font loaded must land at
  // index 0, where the next line picks it up. The library has to be open by now, since loading a
  // font rasterises its glyphs.
  if (LoadFont("arial", 10) != 0) return 0;
  currentFont = fonts[0].get();
  material = materials->CreateMaterial("hud_trans");
  console.Init();
  if (!bossHealth) bossHealth = materials->CreateTexture("HUD/boss_health", 10, 0);
  return 1;
}

// Gives up what depends on the device and keeps the rest. The buffer is released while the device
// pointer is still set; the -1 then makes a second call do nothing and makes Init create a new
// buffer.
void HUD::RenderCleanup() {
  if (vertexBuffer > 0 && device) device->Release(kReleaseBuffers, &vertexBuffer, 1);
  vertexBuffer = -1;
  // The device may go next: nothing is drawn on it until the next Init.
  device = nullptr;
}

void HUD::Destroy() {
  RenderCleanup();
  // Fonts may still be in the list at this point. They don't need the library any more, because
  // GFont::Load closes its face before it returns and keeps just the texture and the cells.
  fontraster::CloseLibrary(freeType);
  freeType = nullptr;
  if (bossHealth && materials && bossHealth != materials->GetBuiltIn(MaterialSystem::kNoTex))
    materials->ReleaseTexture(bossHealth, false);
  bossHealth = nullptr;
  delete border;
  border = nullptr;
}

// Puts the device in the state the 2D draws start from. With all three matrices at identity, the
// positions WriteQuad stores are already clip space. DrawQuadRotated leaves its own view and
// projection behind, so a draw that skips this call must reset the matrices itself, as the QuadDef
// version of DrawQuad does.
void HUD::SetRenderState() {
  if (!device) return;
  device->SetStreams(&vertexBuffer, 1, -1, 0);
  device->SetShader(materials ? materials->GetFixedShader(MaterialSystem::kFixedSimple) : -1,
                    kVertexShader);
  device->SetShader(-1, kPixelShader);
  device->SetWorldMatrix(&GIdentityMatrix);
  device->SetViewMatrix(&GIdentityMatrix);
  device->SetProjectionMatrix(&GIdentityMatrix);
}

// Reserves n vertices in the ring and returns them locked; the caller fills them, unlocks the
// buffer and draws from firstVertex. Null means there is nothing to unlock or draw, and as a
// missing device also gives null, callers use this result as their device check.
ScreenVertex* HUD::TakeVertices(int n) {
  if (!device || vertexBuffer <= 0 || n <= 0 || n > kRingVertices) return nullptr;
  firstVertex = nextVertex;
  nextVertex += n;
  // A draw needs one unbroken run, so a request that would cross the end starts over at 0. In a
  // ring of 1000 with 998 used, a request for 6 gets 0..5 and leaves nextVertex at 6. A request
  // that ends exactly at 1000 still fits, and the next one wraps.
  if (nextVertex > kRingVertices) {
    firstVertex = 0;
    nextVertex = n;
  }
  return static_cast<ScreenVertex*>(device->LockVertexBuffer(vertexBuffer, firstVertex, n));
}

// Turns a pixel rectangle with y down into two clip-space triangles with y up. The half pixel
// taken off each edge lines texel centres up with pixel centres: on a 1024-wide view, x = 0 and w
// = 1024 give -1.00098 and 0.99902.
void HUD::WriteQuad(ScreenVertex* out, float x, float y, float w, float h, uint32_t colour,
                    float u0, float v0, float u1, float v1) const {
  const float fx = float(ViewWidth());
  const float fy = float(ViewHeight());
  const float left = 2.0f * (x - 0.5f) / fx - 1.0f;
  const float right = 2.0f * (x + w - 0.5f) / fx - 1.0f;
  const float top = -(2.0f * (y - 0.5f) / fy - 1.0f);
  const float bottom = -(2.0f * (y + h - 0.5f) / fy - 1.0f);
  auto put = [colour](ScreenVertex& v, float px, float py, float u, float t) {
    v.x = px;
    v.y = py;
    v.z = 0.0f;
    v.color = colour;
    v.u = u;
    v.v = t;
  };
  // The triangles are bottom-left, top-left, bottom-right and top-right, bottom-right, top-left.
  // Both turn clockwise on screen, so they face the same way if culling is on.
  put(out[0], left, bottom, u0, v1);
  put(out[1], left, top, u0, v0);
  put(out[2], right, bottom, u1, v1);
  put(out[3], right, top, u1, v0);
  put(out[4], right, bottom, u1, v1);
  put(out[5], left, top, u0, v0);
}

void HUD::SetStates(uint8_t blend, uint32_t colour) {
  RenderStateBlock states;
  states.SetDefault2D();
  states.blend = blend;
  states.color = colour;
  device->SetRenderStates(&states);
}

void HUD::BindTexture(Texture* texture) { device->SetStageTexture(0, texture->handle); }

// Shared body of DrawQuad and DrawQuadOverlay. An unusable texture still draws, as a flat
// translucent rectangle in the given colour, so callers can pass null to fill an area. Otherwise
// overlay adds texture and colour and blends with kBlendModulate2x, while the plain case
// multiplies them and blends translucently.
void HUD::DrawPlainQuad(Texture* texture, float x, float y, float w, float h, uint32_t colour,
                        float u0, float v0, float u1, float v1, bool overlay) {
  SetRenderState();
  ScreenVertex* vertices = TakeVertices(6);
  if (!vertices) return;
  WriteQuad(vertices, x, y, w, h, colour, u0, v0, u1, v1);
  device->UnlockVertexBuffer(vertexBuffer);
  TextureStage stages[2];
  uint8_t blend = kBlendTranslucent;
  if (!Usable(texture)) {
    MakeStages(stages, kStageOpSelectColor, 0, kStageOpSelectColor, 0, 0, 0);
    device->SetTextureStages(stages, 2);
    SetRenderState();
  } else if (overlay) {
    MakeStages(stages, kStageOpAdd, kStageArgTexture, kStageOpModulate, kStageArgColor,
               kFilterBilinear, kAddressClamp);
    device->SetTextureStages(stages, 2);
    BindTexture(texture);
    blend = kBlendModulate2x;
  } else {
    MakeStages(stages, kStageOpModulate, kStageArgColor, kStageOpModulate, kStageArgColor,
               kFilterBilinear, kAddressClamp);
    device->SetTextureStages(stages, 2);
    BindTexture(texture);
  }
  SetStates(blend, colour);
  device->Draw(kTriangleList, firstVertex, 2, -1, -1, 0);
}

void HUD::DrawQuad(Texture* texture, float x, float y, float w, float h, uint32_t colour,
                   float u0, float v0, float u1, float v1) {
  DrawPlainQuad(texture, x, y, w, h, colour, u0, v0, u1, v1, false);
}

void HUD::DrawQuadOverlay(Texture* texture, float x, float y, float w, float h, uint32_t colour,
                          float u0, float v0, float u1, float v1) {
  DrawPlainQuad(texture, x, y, w, h, colour, u0, v0, u1, v1, true);
}

void HUD::DrawQuadAlphaTest(Texture* texture, float x, float y, float w, float h,
                            uint8_t reference, float u0, float v0, float u1, float v1) {
  // Unlike DrawPlainQuad, there is no flat fallback: without a texture there is no alpha to test.
  if (!Usable(texture)) return;
  SetRenderState();
  ScreenVertex* vertices = TakeVertices(6);
  if (!vertices) return;
  WriteQuad(vertices, x, y, w, h, 0xFFFFFFFFu, u0, v0, u1, v1);
  device->UnlockVertexBuffer(vertexBuffer);
  TextureStage stages[2];
  MakeStages(stages, kStageOpModulate, kStageArgColor, kStageOpModulate, kStageArgColor,
             kFilterBilinear, kAddressClamp);
  device->SetTextureStages(stages, 2);
  BindTexture(texture);
  RenderStateBlock states;
  states.SetDefault2D();
  // Pixels are kept or dropped whole, with no blending. With a reference of 128, a texel of alpha
  // 128 is written and one of 127 is not.
  states.testFlags = kStateColorWrite | kStateAlphaTest;
  states.alphaFunc = kCompareGreaterEqual;
  states.alphaRef = reference;
  states.blend = kBlendNone;
  states.color = 0xFFFFFFFFu;
  device->SetRenderStates(&states);
  device->Draw(kTriangleList, firstVertex, 2, -1, -1, 0);
}

void HUD::DrawQuadRotated(Texture* texture, float /*x*/, float y, float w, float h, float angle,
                          const POINT& pivot, uint32_t colour) {
  const float W = float(ViewWidth());
  const float H = float(ViewHeight());
  // The aspect is 1 on a 4:3 view and 4/3 at 1920 x 1080. The width is divided by it here and
  // multiplied back in the view matrix after the turn, so an unturned quad of w = 100 is built 75
  // wide and shows 100 wide.
  const float aspect = 0.75f * W / H;
  const float wide = w / aspect;
  ScreenVertex* vertices = TakeVertices(4);
  if (!vertices) return;
  const float corners[4][4] = {{-wide / 2, h / 2, 0, 0},
                               {wide / 2, h / 2, 1, 0},
                               {wide / 2, -h / 2, 1, 1},
                               {-wide / 2, -h / 2, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    vertices[i].x = corners[i][0];
    vertices[i].y = corners[i][1];
    vertices[i].z = 0.0f;
    vertices[i].color = colour;
    vertices[i].u = corners[i][2];
    vertices[i].v = corners[i][3];
  }
  if (Usable(texture)) {
    TextureStage stages[4];
    // MakeStages takes an array of exactly two stages, so it is given the front half of the four;
    // the other two get their defaults below.
    TextureStage (&firstTwo)[2] = reinterpret_cast<TextureStage(&)[2]>(stages);
    MakeStages(firstTwo, kStageOpModulate, kStageArgDiffuse, kStageOpModulate, kStageArgColor,
               kFilterBilinear, kAddressClamp);
    InitTextureStage(stages[2], 2, 0);
    InitTextureStage(stages[3], 3, 0);
    device->SetTextureStages(stages, 4);
    BindTexture(texture);
  } else {
    TextureStage stages[2];
    MakeStages(stages, kStageOpSelectColor, 0, kStageOpSelectColor, 0, 0, 0);
    device->SetTextureStages(stages, 2);
  }
  // Has to come before the view and projection are set further down, because it resets both to
  // identity.
  SetRenderState();
  SetStates(kBlendTranslucent, colour);

  // Row vectors: translate (0, pivot.y - y), turn, stretch by the aspect,
  // move the pivot to its place about the screen's centre; then scale to
  // clip space.
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  // The corners are built around the origin, so this lifts the quad above the pivot before it
  // turns. At angle 0 its centre ends up at screen height y: with pivot.y = 700 and y = 600 it
  // sits 100 above the pivot. A positive angle turns it counter-clockwise.
  const float ty = float(pivot.y) - y;
  const float px = float(pivot.x) - W / 2;
  const float py = H / 2 - float(pivot.y);
  // (x, y + ty) turned: (x c - (y + ty) s, x s + (y + ty) c); then x by
  // the aspect, then the move.
  const Matrix view(aspect * c, s, 0, 0,     //
                    -aspect * s, c, 0, 0,    //
                    0, 0, 1, 0,              //
                    -aspect * s * ty + px, c * ty + py, 0, 1);
  const Matrix projection(2.0f / W, 0, 0, 0, 0, 2.0f / H, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  device->SetProjectionMatrix(&projection);
  device->SetViewMatrix(&view);
  device->SetWorldMatrix(&GIdentityMatrix);
  device->UnlockVertexBuffer(vertexBuffer);
  device->Draw(kTriangleFan, firstVertex, 2, -1, -1, 0);
}

void HUD::DrawRect(float x0, float y0, float x1, float y1, uint32_t colour) {
  SetRenderState();
  ScreenVertex* vertices = TakeVertices(5);
  if (!vertices) return;
  const float fx = float(ViewWidth());
  const float fy = float(ViewHeight());
  // The first corner is repeated so that the strip's four lines close the outline. The vertices
  // stay white; the colour goes in through the render states.
  const float points[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  for (int i = 0; i < 5; ++i) {
    vertices[i].x = 2.0f * points[i][0] / fx - 1.0f;
    vertices[i].y = -(2.0f * points[i][1] / fy - 1.0f);
    vertices[i].z = 0.0f;
    vertices[i].color = 0xFFFFFFFFu;
    vertices[i].u = 0.0f;
    vertices[i].v = 0.0f;
  }
  device->UnlockVertexBuffer(vertexBuffer);
  device->SetUntexturedStages();
  SetStates(kBlendNone, colour);
  device->Draw(kLineStrip, firstVertex, 4, -1, -1, 0);
}

void HUD::DrawQuadShader(Material* shader, float x, float y, float w, float h,
                         MaterialInput* input, uint32_t colour, float u0, float v0, float u1,
                         float v1) {
  if (!shader || shader->passCount <= 0 || !materials) return;
  SetRenderState();
  ScreenVertex* vertices = TakeVertices(6);
  if (!vertices) return;
  WriteQuad(vertices, x, y, w, h, colour, u0, v0, u1, v1);
  device->UnlockVertexBuffer(vertexBuffer);
  MaterialInput blank;
  // Passes may ask for input textures, so a caller without any gets the built-in no-texture in the
  // first three slots.
  if (!input) {
    Texture* notex = materials->GetBuiltIn(MaterialSystem::kNoTex);
    blank.textures[0] = blank.textures[1] = blank.textures[2] = notex;
    input = &blank;
  }
  // The passes all draw the same six vertices, laid over one another in order. firstVertex still
  // points at them because nothing else is reserved inside the loop.
  for (int i = 0; i < shader->passCount && i < kMaterialMaxPasses; ++i) {
    shader->passes[i].ApplyStates(*materials);
    shader->passes[i].BindTextures(*materials, input);
    device->Draw(kTriangleList, firstVertex, 2, -1, -1, 0);
  }
}

void HUD::DrawQuad(const QuadDef& quad) {
  // A quad without a material of its own uses the HUD's "hud_trans" from Init. The device is
  // checked here because it is used before TakeVertices could report it missing.
  Material* drawn = quad.material ? quad.material : material;
  if (!device || !drawn || drawn->passCount <= 0 || !materials) return;
  device->SetWorldMatrix(&GIdentityMatrix);
  device->SetViewMatrix(&GIdentityMatrix);
  device->SetProjectionMatrix(&GIdentityMatrix);
  device->SetStreams(&vertexBuffer, 1, -1, 0);
  ScreenVertex* vertices = TakeVertices(6);
  if (!vertices) return;
  WriteQuad(vertices, float(quad.x), float(quad.y), float(quad.w), float(quad.h), quad.color,
            quad.u0, quad.v0, quad.u1, quad.v1);
  device->UnlockVertexBuffer(vertexBuffer);
  MaterialInput input;
  input.textures[0] = quad.texture;
  for (int i = 0; i < drawn->passCount && i < kMaterialMaxPasses; ++i) {
    drawn->passes[i].ApplyStates(*materials);
    drawn->passes[i].BindTextures(*materials, &input);
    device->Draw(kTriangleList, firstVertex, 2, -1, -1, 0);
  }
}

void HUD::DrawTiles(Texture* texture, float x, float y, float w, float h, bool scaleToScreen) {
  if (!Usable(texture)) return;
  float tw = float(texture->imageWidth);
  float th = float(texture->imageHeight);
  if (scaleToScreen) {
    tw *= float(ViewWidth()) / 1024.0f;
    th *= float(ViewHeight()) / 768.0f;
  }
  // Whole-pixel tiles keep neighbours on pixel boundaries: a 32-pixel image on a 1366-wide view
  // scales to 42.7 and is laid out at 43.
  tw = std::ceil(tw);
  th = std::ceil(th);
  if (tw <= 0.0f || th <= 0.0f) return;
  // A width or height of zero or less means one whole tile. The remainder below then comes out
  // negative, so no partial tile follows.
  const int columns = w > 0.0f ? int(std::floor(w / tw)) : 1;
  const int rows = h > 0.0f ? int(std::floor(h / th)) : 1;
  const uint32_t white = 0xFFFFFFFFu;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) DrawQuad(texture, x + c * tw, y + r * th, tw, th, white);
  // Leftover space gets a tile cut short through its texture coordinates, not squeezed. For w =
  // 100 and 32-pixel tiles, three whole columns leave 4 pixels, drawn with u up to 0.125. The
  // corner where both remainders meet is cut both ways.
  const float rh = h - rows * th;
  if (rh > 0.0f)
    for (int c = 0; c < columns; ++c)
      DrawQuad(texture, x + c * tw, y + rows * th, tw, rh, white, 0, 0, 1, rh / th);
  const float rw = w - columns * tw;
  if (rw > 0.0f) {
    for (int r = 0; r < rows; ++r)
      DrawQuad(texture, x + columns * tw, y + r * th, rw, th, white, 0, 0, rw / tw, 1);
    if (rh > 0.0f)
      DrawQuad(texture, x + columns * tw, y + rows * th, rw, rh, white, 0, 0, rw / tw, rh / th);
  }
}

void HUD::DrawBorder(int x, int y, int w, int h) {
  // Made on first use and then shared by later calls, each of which moves and resizes it; Destroy
  // deletes it.
  if (!border) border = MakeHudPanel();
  if (!border) return;
  border->SetSize(w, h);
  border->SetPosition(x, y);
  border->CalcPosition();
  border->Render();
}

namespace {

// Locked 32-bit pixels of a texture, every access inside them.
struct AlphaPixels {
  uint8_t* pixels;
  int pitch;
  int width;
  int height;

  void Set(int x, int y) const {
    if (x >= 0 && y >= 0 && x < width && y < height)
      pixels[size_t(y) * size_t(pitch) + size_t(x) * 4 + 3] = 1;
  }
  // The Bresenham line, both ends included.
  void Line(int x0, int y0, int x1, int y1) const {
    // The error term holds both axes at once, dy being negative, so one step can move x, y or
    // both. From (0,0) to (4,2) it visits (0,0), (1,1), (2,1), (3,2), (4,2). Ends outside the
    // texture are fine: Set skips those pixels and the walk still reaches its end.
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
      Set(x0, y0);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * error;
      if (e2 >= dy) {
        error += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        error += dx;
        y0 += sy;
      }
    }
  }
  // Fills the rectangle with both corners included, in whatever order they come. Unlike Set it
  // just lowers alpha, so pixels already at 0 stay 0.
  void Quad(int x0, int y0, int x1, int y1) const {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    for (int y = std::max(y0, 0); y <= y1 && y < height; ++y)
      for (int x = std::max(x0, 0); x <= x1 && x < width; ++x) {
        uint8_t& alpha = pixels[size_t(y) * size_t(pitch) + size_t(x) * 4 + 3];
        if (alpha > 1) alpha = 1;
      }
  }
};

}  // namespace

// Wears the gauge away clockwise from the top middle by lowering alpha in the texture itself, then
// draws it. The pixels are touched when the health differs from the last one drawn; a health of 0
// draws nothing.
void HUD::DrawBossHealth(int health) {
  if (!Usable(bossHealth) || health == 0 || !materials || !device) return;
  // Erased alpha can't be brought back in place, so a rise in health takes the texture anew and
  // the code below erases it from the start.
  if (health > gLastBossHealth) {
    materials->ReleaseTexture(bossHealth, false);
    bossHealth = materials->CreateTexture("HUD/boss_health", 10, 0);
    if (!Usable(bossHealth)) return;
  }
  if (health != gLastBossHealth) {
    int pitch = 0;
    if (uint8_t* pixels = device->LockTexture(bossHealth, &pitch)) {
      // The lockable size is the size the device made.
      const int W = bossHealth->imageWidth;
      const int H = bossHealth->imageHeight;
      const AlphaPixels a{pixels, pitch, W, H};
      // The share lost, in percent. Each branch erases the whole sweep from 0 to d, not just the
      // change, which is why it also works on a new texture. Health above 100 makes d negative,
      // and the first loop then runs zero times.
      const int d = 100 - health;
      const int cx = W / 2;
      const int cy = H / 2;
      // One percent lost moves the sweep 4% along an edge, since the outline is four sides of 25
      // steps. At W = 256, d = 5 gives 51 columns, 128 to 178. Counts that run past a corner are
      // clipped by Set.
      const float gx = float(W) * 0.04f;
      const float gy = float(H) * 0.04f;
      auto gxOf = [gx](int n) { return int(gx * float(n)); };
      auto gyOf = [gy](int n) { return int(gy * float(n)); };
      if (d <= 13) {
        for (int i = cx; i < cx + gxOf(d); ++i) a.Line(cx, cy, i, 0);
      } else if (d <= 24) {
        for (int i = cx; i < W; ++i) a.Line(cx, cy, i, 0);
        for (int j = 0; j < gyOf(d - 13); ++j) a.Line(cx, cy, W - 1, j);
      } else if (d <= 49) {
        // Quarters already passed are cleared as rectangles, leaving lines from the centre for the
        // current quarter. For d = 60 the right half goes at once, then at W = 256 lines run to
        // the bottom edge from x = 128 down to 26.
        a.Quad(cx, 0, W - 1, cy - 1);
        if (d <= 38) {
          for (int j = cy; j < cy + gyOf(d - 25); ++j) a.Line(cx, cy, W - 1, j);
        } else {
          for (int j = cy; j < H; ++j) a.Line(cx, cy, W - 1, j);
          for (int i = W - 1; i > W - gxOf(d - 38); --i) a.Line(cx, cy, i, H - 1);
        }
      } else if (d <= 74) {
        a.Quad(cx, 0, W - 1, H - 1);
        if (d <= 63) {
          for (int i = cx; i >= cx - gxOf(d - 50); --i) a.Line(cx, cy, i, H - 1);
        } else {
          for (int i = cx; i >= 0; --i) a.Line(cx, cy, i, H - 1);
          for (int j = H - 1; j > H - gyOf(d - 63); --j) a.Line(cx, cy, 0, j);
        }
      } else {
        a.Quad(cx, 0, W - 1, H - 1);
        a.Quad(0, cy, cx - 1, H - 1);
        if (d <= 88) {
          for (int j = cy; j > cy - gyOf(d - 75); --j) a.Line(cx, cy, 0, j);
        } else {
          for (int j = cy; j >= 0; --j) a.Line(cx, cy, 0, j);
          for (int i = 0; i < gxOf(d - 88); ++i) a.Line(cx, cy, i, 0);
        }
      }
      device->UnlockTexture(bossHealth);
    }
    gLastBossHealth = health;
  }
  // Stays 1 when the scripts are not up or Cfg.HUDSize is not a number.
  float size = 1.0f;
  if (GScript.Initialized()) {
    const ScriptObject hudSize = GScript.Globals()["Cfg"]["HUDSize"];
    if (hudSize.IsNumber()) size = hudSize.GetFloat();
  }
  const float sx = float(ViewWidth()) / 1024.0f;
  const float sy = float(ViewHeight()) / 768.0f;
  // The left edge is 57 units, times the size, left of the middle of the 1024-unit layout: 568.75
  // pixels at size 1 on a 1280-wide view. The -2 at the top is in pixels and does not scale.
  DrawQuad(bossHealth, (512.0f - 57.0f * size) * sx, -2.0f, sx * size * float(bossHealth->imageWidth),
           size * float(bossHealth->imageHeight) * sy, 0xFFFFFFFFu, 0, 0, 1, 1);
}
