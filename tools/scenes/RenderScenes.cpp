/*
 * Draws a fixed set of pictures that exercise a render device: clears, filters, blending, tests,
 * fog, render targets, texture stages and image loading. Each scene function makes a SceneKit on
 * the device, begins a frame with a clear colour, sets states, stages and matrices, draws, and
 * ends the frame; if Begin fails it returns at once, with no drawing and no End. States, stages,
 * matrices and the render target belong to the device and last from one draw to the next, so the
 * order of the set-up calls inside a scene matters. The table at the end pairs each scene function
 * with a name and a description, and the two public functions hand out that table or one entry of
 * it.
 */
#include "tools/scenes/RenderScenes.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/Matrix.h"
#include "tests/support/ImageFiles.h"
#include "tools/scenes/MaterialScenes.h"
#include "tools/scenes/SceneKit.h"

namespace {

constexpr float kPi = 3.14159265f;

// Colours here are 0xAARRGGBB, so a leading FF means opaque.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF, kYellow = 0xFFFFFF00;

// The state block of 3D scenes: depth test and write, colour write, no
// culling.
RenderStateBlock States3D() {
  // Only culling is changed; the depth test and the writes come from the block's own defaults, so
  // a change to those defaults reaches all the 3D scenes here.
  RenderStateBlock states;
  states.cull = kCullNone;
  return states;
}

// A perspective camera at eye looking down +z (the engine's view space).
void Camera3D(RenderDevice& device, const Vector& eye) {
  Matrix projection;
  projection.SetPerspectiveFov(0.6f, float(kSceneWidth), float(kSceneHeight), 1.0f, 200.0f);
  // The view is a move by -eye with no turn: an eye at z = -6 puts the world's origin at z = 6 in
  // front of the camera.
  Matrix view;
  view.Translation(-eye);
  device.SetViewMatrix(&view);
  device.SetProjectionMatrix(&projection);
}

// Taking a reference lets a caller pass a product such as turn * place directly; that temporary
// lives only until the call's statement ends.
void SetWorld(RenderDevice& device, const Matrix& world) { device.SetWorldMatrix(&world); }

// Appends six vertices, so several quads can gather in one list and go out in one draw. The
// corners must follow the outline, because both triangles share the diagonal a-c; swapping two
// neighbours would fold the quad.
void WorldQuad(std::vector<SimpleVertex>& out, const Vector& a, const Vector& b, const Vector& c,
               const Vector& d, uint32_t color) {
  // a-b-c-d around the quad; two triangles.
  out.push_back({a, color, {0, 0}});
  out.push_back({b, color, {1, 0}});
  out.push_back({c, color, {1, 1}});
  out.push_back({a, color, {0, 0}});
  out.push_back({c, color, {1, 1}});
  out.push_back({d, color, {0, 1}});
}

// An 8 x 8 checker of 8-texel cells in varied colours; the top-left cell is
// white so that a turned or flipped picture shows.
uint32_t Checker(int x, int y) {
  // Meant for x and y from 0 to 63. Cell (1, 0) gives red 32, green 0, blue 231; in the last cells
  // 7 * 32 = 224 and 255 - 7 * 24 = 87, so no channel spills into its neighbour.
  const uint32_t cx = uint32_t(x / 8), cy = uint32_t(y / 8);
  if (cx == 0 && cy == 0) return kWhite;
  if ((cx + cy) & 1) return 0xFF000000u | (cx * 32) << 16 | (cy * 32) << 8 | (255 - cx * 24);
  return 0xFF181818u;
}

// ---------------------------------------------------------------------------

void SceneClear(RenderDevice& device) {
  SceneKit kit(device);
  // Nothing is drawn after this, so the clear colour is the whole picture.
  if (!kit.Begin(0xFF336699)) return;
  kit.End();
}

void SceneFlatQuads(RenderDevice& device) {
  SceneKit kit(device);
  if (!kit.Begin(0xFF202020)) return;
  // Flat supplies the colour, which is why the quads that follow it pass 0 as their vertex colour.
  kit.Flat(kRed);
  kit.Quad(20, 20, 100, 80, 0);
  kit.Flat(kGreen);
  kit.Quad(130, 20, 100, 80, 0);
  kit.Flat(kBlue);
  kit.Quad(240, 20, 100, 80, 0);
  kit.Flat(kWhite);
  kit.Quad(350, 20, 1, 80, 0);  // one pixel wide
  kit.Flat(kYellow);
  kit.Quad(360, 20, 100, 1, 0);  // one pixel high

  // Vertex colours.
  kit.Stage(0, kStageOpSelectDiffuse, 0, kStageOpSelectDiffuse, 0);
  kit.DisableStage(1);
  kit.States2D();
  kit.Quad(20, 120, 300, 160, Corners(kRed, kGreen, kBlue, kWhite));
  kit.Quad(560, 420, 120, 100, 0xFFFF8000);  // past the right and bottom edges

  // A fan (an octagon) and a strip (a zigzag band).
  SimpleVertex fan[10];
  // Ten vertices: the centre and nine points on the rim. The ninth, at i = 8, falls on the first
  // again and closes the octagon; both have an even i, so their colours agree at the seam.
  fan[0] = {kit.ScreenX(480), kit.ScreenY(200), 0, kWhite, 0, 0};
  for (int i = 0; i <= 8; ++i) {
    const float a = float(i) * kPi / 4.0f;
    const uint32_t color = i % 2 ? 0xFF8000FF : 0xFF00C0C0;
    fan[i + 1] = {
        kit.ScreenX(480 + 80 * std::cos(a)), kit.ScreenY(200 + 80 * std::sin(a)), 0, color, 0, 0};
  }
  kit.Draw(kTriangleFan, fan, 10);
  // Even vertices lie on y = 300 and odd ones on y = 340, from x = 20 to 620, so the 16 vertices
  // make 14 triangles that share their edges.
  SimpleVertex strip[16];
  for (int i = 0; i < 16; ++i)
    strip[i] = {kit.ScreenX(20 + 40.0f * float(i)),
                kit.ScreenY(i % 2 ? 340.0f : 300.0f),
                0,
                i % 2 ? 0xFF4060FF : 0xFFFFC040,
                0,
                0};
  kit.Draw(kTriangleStrip, strip, 16);

  // A one-pixel outline drawn as a line strip.
  kit.Flat(kWhite);
  const float x0 = 20, y0 = 380, x1 = 300, y1 = 460;
  // A line strip does not close itself, so the fifth point repeats the first.
  const SimpleVertex outline[5] = {{kit.ScreenX(x0), kit.ScreenY(y0), 0, 0, 0, 0},
                                   {kit.ScreenX(x1), kit.ScreenY(y0), 0, 0, 0, 0},
                                   {kit.ScreenX(x1), kit.ScreenY(y1), 0, 0, 0, 0},
                                   {kit.ScreenX(x0), kit.ScreenY(y1), 0, 0, 0, 0},
                                   {kit.ScreenX(x0), kit.ScreenY(y0), 0, 0, 0, 0}};
  kit.Draw(kLineStrip, outline, 5);
  kit.End();
}

void SceneTexturedQuads(RenderDevice& device) {
  SceneKit kit(device);
  if (!kit.Begin(0xFF303030)) return;
  const int checker = kit.MakeTexture(64, 64, Checker)->handle;
  // Selects the texture for both colour and alpha, so the white vertex colour of the quads below
  // plays no part and only the filter and address mode differ between them.
  auto textured = [&](uint8_t filter, uint8_t address) {
    kit.Stage(0, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, checker, filter, address);
    kit.DisableStage(1);
  };
  kit.States2D();
  textured(kFilterPoint, kAddressClamp);
  kit.Quad(20, 20, 64, 64, kWhite);  // texel for pixel
  textured(kFilterBilinear, kAddressClamp);
  kit.Quad(100, 20, 128, 128, kWhite);  // magnified
  textured(kFilterPoint, kAddressWrap);
  // Coordinates from 0 to 3 repeat the picture three times each way.
  kit.Quad(240, 20, 128, 128, kWhite, {0, 0, 3, 3});
  textured(kFilterPoint, kAddressClamp);
  // The coordinates span 2 over 128 pixels, so the picture fills the middle 64 pixels and clamping
  // stretches its edge texels over the 32 on each side.
  kit.Quad(380, 20, 128, 128, kWhite, {-0.5f, -0.5f, 1.5f, 1.5f});
  textured(kFilterPoint, kAddressMirror);
  // Mirroring flips every second copy, here the middle one of the three in each direction.
  kit.Quad(20, 170, 128, 128, kWhite, {0, 0, 3, 3});

  // Modulated by the vertex colours.
  kit.Stage(0, kStageOpModulate, kStageArgDiffuse, kStageOpSelectTexture, 0, checker,
            kFilterBilinear, kAddressWrap);
  kit.Quad(160, 170, 128, 128, Corners(kRed, kGreen, kBlue, kWhite));

  // Turned by the stage's matrix: 0.6 radians about the centre.
  TextureStage turned;
  InitTextureStage(turned, 0, checker);
  turned.colorOp = turned.alphaOp = kStageOpSelectTexture;
  turned.filter = kFilterBilinear;
  // The turned square reaches past the texture: a corner 0.5 from the centre on both axes lands up
  // to 0.41 + 0.28 = 0.69 away, at about 1.19, where clamping repeats the edge texels.
  turned.address = kAddressClamp;
  turned.transformKind = kTransformMatrix;
  Matrix to, rotation, back;
  // Matrices multiply in the order they apply: the centre (0.5, 0.5) moves to the origin, the turn
  // leaves it there, and the last move puts it back. Without the two moves the picture would turn
  // about its corner (0, 0). The stage gets the product transposed.
  to.Translation(Vector(-0.5f, -0.5f, 0));
  rotation.RotationZ(0.6f);
  back.Translation(Vector(0.5f, 0.5f, 0));
  turned.matrix = (to * rotation * back).GetTransposed();
  device.SetTextureStages(&turned, 1);
  kit.Quad(300, 170, 128, 128, kWhite);

  // The HUD's way: texture times the colour constant, blended by its alpha,
  // over stripes.
  for (int i = 0; i < 8; ++i) {
    // Eight stripes of 16 pixels make up the 128 of the quad blended over them, and must be drawn
    // first to show through it.
    kit.Flat(i % 2 ? 0xFF0060A0 : 0xFFE0E0E0);
    kit.Quad(440 + 16.0f * float(i), 170, 16, 128, 0);
  }
  kit.Stage(0, kStageOpModulate, kStageArgColor, kStageOpModulate, kStageArgColor, checker,
            kFilterBilinear, kAddressClamp);
  kit.DisableStage(1);
  // The checker is opaque, so the alpha after modulation is the constant's own 0x80, about one
  // half, and the stripes show at about half strength.
  kit.States2D(kBlendTranslucent, 0x80FFC040);
  kit.Quad(440, 170, 128, 128, kWhite);
  kit.End();
}

void SceneBlendModes(RenderDevice& device) {
  SceneKit kit(device);
  if (!kit.Begin(0xFF000000)) return;
  // Four bands that also write their alpha: 255, 128, 64 and 0.
  const uint32_t bands[4] = {0xFFE0E0E0, 0x80C03030, 0x403060C0, 0x00101010};
  kit.Stage(0, kStageOpSelectColor, 0, kStageOpSelectColor, 0);
  kit.DisableStage(1);
  for (int b = 0; b < 4; ++b) {
    RenderStateBlock states;
    states.SetDefault2D();
    // Alpha write stores the bands' alpha in the back buffer, so that a blend mode which reads the
    // destination's alpha meets four different values. The assignment replaces all the flags
    // SetDefault2D chose.
    states.testFlags = kStateColorWrite | kStateAlphaWrite;
    states.color = bands[b];
    states.cull = kCullNone;
    device.SetRenderStates(&states);
    kit.Quad(0, 20 + 110.0f * float(b), 640, 110, 0);
  }
  // One column a blend mode, in the vertex colour (alpha 0x99).
  kit.Stage(0, kStageOpSelectDiffuse, 0, kStageOpSelectDiffuse, 0);
  // Counts through the blend modes by value, so the picture relies on them being numbered 0 to 11
  // without gaps. The columns run from y = 10 to 470 and the bands from 20 to 460, which leaves a
  // strip of the black clear colour at both ends.
  for (int mode = 0; mode < 12; ++mode) {
    kit.States2D(uint8_t(mode));
    kit.Quad(8 + 52.0f * float(mode), 10, 48, 460, 0x99FF8020);
  }
  kit.End();
}

void SceneAlphaTest(RenderDevice& device) {
  SceneKit kit(device);
  if (!kit.Begin(0xFF204020)) return;
  const int spot = kit.MakeTexture(64, 64,
                                   [](int x, int y) {
                                     // Alpha falls by 8 for each texel of distance from the
                                     // centre: 127 at 16 texels, and 0 from 32 on, where max keeps
                                     // it from going negative. The colour is the same in every
                                     // texel, so only the alpha test shapes what is seen.
                                     const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f);
                                     const int alpha = std::max(0, 255 - int(d * 8.0f));
                                     return uint32_t(alpha) << 24 | 0xFF8020u;
                                   })
                       ->handle;
  kit.Stage(0, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, spot, kFilterBilinear,
            kAddressClamp);
  kit.DisableStage(1);
  struct Test {
    uint8_t func, ref;
  };
  // Each entry compares a pixel's alpha with ref. Greater than 128 keeps a disc about 16 texels in
  // radius, and the next entry, less or equal 128, keeps exactly the rest of the square.
  const Test tests[8] = {{kCompareGreater, 128},      {kCompareLessEqual, 128},
                         {kCompareGreaterEqual, 200}, {kCompareEqual, 255},
                         {kCompareNotEqual, 0},       {kCompareLess, 64},
                         {kCompareNever, 0},          {kCompareAlways, 0}};
  for (int i = 0; i < 8; ++i) {
    RenderStateBlock states;
    states.SetDefault2D();
    // Without the alpha test flag the function and reference set below would have no effect.
    states.testFlags = kStateColorWrite | kStateAlphaTest;
    states.alphaFunc = tests[i].func;
    states.alphaRef = tests[i].ref;
    states.cull = kCullNone;
    device.SetRenderStates(&states);
    // Four columns and two rows: test 5 lands at x = 175, y = 260.
    kit.Quad(20 + 155.0f * float(i % 4), 40 + 220.0f * float(i / 4), 140, 140, kWhite);
  }
  kit.End();
}

void SceneFog(RenderDevice& device) {
  SceneKit kit(device);
  const uint32_t fogColor = 0xFF8090A0;
  // The frame is cleared to the fog colour, so geometry that is fully fogged melts into the
  // background with no visible edge.
  if (!kit.Begin(fogColor)) return;
  Camera3D(device, Vector(0, 3, 0));
  SetWorld(device, render_detail::kIdentity);
  const RenderStateBlock states = States3D();
  device.SetRenderStates(&states);
  kit.Stage(0, kStageOpSelectDiffuse, 0, kStageOpSelectDiffuse, 0);
  kit.DisableStage(1);

  // Each half of the floor with pillars, left with the device's linear fog,
  // right with the numbers of vertex register 9 as the engine's world pass
  // sets them.
  for (int half = 0; half < 2; ++half) {
    std::vector<SimpleVertex> floor;
    // The left half covers x from -24 to 0 and the right one 0 to 24, so they meet under the
    // camera. Both run from z = 2 to 82, past the end of either fog.
    const float x0 = half ? 0.0f : -24.0f;
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 20; ++j) {
        const float x = x0 + 4.0f * float(i), z = 2.0f + 4.0f * float(j);
        WorldQuad(floor, {x, 0, z}, {x + 4, 0, z}, {x + 4, 0, z + 4}, {x, 0, z + 4},
                  (i + j) % 2 ? 0xFFC0C0C0 : 0xFF606060);
      }
    for (int p = 0; p < 3; ++p) {
      // Pillars stand at z = 10, 30 and 50. Under the left half's fog, 10 to 60, they keep 1, 0.6
      // and 0.2 of their colour, as (60 - z) / 50.
      const float x = half ? 6.0f : -8.0f, z = 10.0f + 20.0f * float(p);
      WorldQuad(floor, {x, 0, z}, {x + 2, 0, z}, {x + 2, 5, z}, {x, 5, z}, 0xFFC03020);
    }
    FogSettings fog;
    fog.color = fogColor;
    if (half == 0) {
      fog.mode = kFogLinear;
      fog.start = 10.0f;
      fog.end = 60.0f;
    } else {
      const float start = 5.0f, end = 35.0f;
      // Linear fog written as an offset and a slope: 35/30 - z/30 is 1 at z = 5 and 0 at z = 35.
      // Moving start or end means recomputing both numbers, which this expression does.
      const float c9[4] = {end / (end - start), -1.0f / (end - start), 0.0f, 1.0f};
      device.SetVertexShaderConstants(9, c9, 1);
      // The range stays out of the fog block in this mode, because it travels in the register; the
      // register therefore has to be set before the draw.
      fog.mode = kFogByShader;
    }
    device.SetFog(fog);
    device.EnableFog(true);
    // Fog settings belong to the device and not to the vertices, so each half needs a draw of its
    // own.
    kit.Draw(kTriangleList, floor.data(), int(floor.size()));
  }
  // Fog would otherwise stay on for whatever is drawn on this device next.
  device.EnableFog(false);
  kit.End();
}

void SceneLines(RenderDevice& device) {
  SceneKit kit(device);
  if (!kit.Begin(0xFF101018)) return;
  kit.Flat(kYellow);
  std::vector<Vector> wave;
  // 121 points, 5 pixels apart, join into one strip from x = 20 to 620. The angle reaches 12
  // radians, a little under two full waves.
  for (int i = 0; i <= 120; ++i) {
    const float x = 20.0f + 5.0f * float(i);
    wave.push_back({kit.ScreenX(x), kit.ScreenY(100.0f + 60.0f * std::sin(float(i) * 0.1f)), 0});
  }
  kit.DrawPositions(kLineStrip, wave.data(), int(wave.size()));

  kit.Flat(0xFF40C0FF);
  std::vector<Vector> star;
  for (int i = 0; i < 24; ++i) {
    const float a = float(i) * kPi / 12.0f;
    // A line list takes its points in pairs, so the centre is repeated for each of the 24 rays,
    // which lie 15 degrees apart.
    star.push_back({kit.ScreenX(160), kit.ScreenY(330), 0});
    star.push_back({kit.ScreenX(160 + 110 * std::cos(a)), kit.ScreenY(330 + 110 * std::sin(a)), 0});
  }
  kit.DrawPositions(kLineList, star.data(), int(star.size()));

  // A turning cube's edges in perspective, behind a depth-tested quad.
  Camera3D(device, Vector(0, 0, -6));
  Matrix yaw, pitch, place;
  yaw.RotationY(0.5f);
  pitch.RotationX(0.4f);
  place.Translation(Vector(1.6f, -0.9f, 0));
  // The turns come before the move, so the shape turns about its own centre and is then put to the
  // right of and below the middle.
  SetWorld(device, yaw * pitch * place);
  RenderStateBlock states = States3D();
  device.SetRenderStates(&states);
  device.SetUntexturedStages();
  states.color = kGreen;
  device.SetRenderStates(&states);
  std::vector<Vector> edges;
  // The corners are quarter turns on a unit circle, (1, 0), (0, 1), (-1, 0) and (0, -1). Each pass
  // adds one side at z = -1 and at z = 1 and one edge joining the two ends: 12 edges, 24 points in
  // all.
  for (int i = 0; i < 4; ++i) {
    const float a = float(i) * kPi / 2.0f, b = float(i + 1) * kPi / 2.0f;
    const Vector p(std::cos(a), std::sin(a), 0), q(std::cos(b), std::sin(b), 0);
    for (float z : {-1.0f, 1.0f}) {
      edges.push_back({p.x, p.y, z});
      edges.push_back({q.x, q.y, z});
    }
    edges.push_back({p.x, p.y, -1});
    edges.push_back({p.x, p.y, 1});
  }
  kit.DrawPositions(kLineList, edges.data(), int(edges.size()));
  kit.End();
}

void SceneRenderToTexture(RenderDevice& device) {
  SceneKit kit(device);
  if (!kit.Begin(0xFF282828)) return;
  Texture* target = kit.MakeSurface(kTextureTarget20, 256, 256);
  device.SetRenderTarget(target, nullptr, 0);
  // Pixel coordinates have to be mapped to the target's 256 x 256 while it is drawn to; with the
  // back buffer's size the picture would come out shrunken.
  kit.Screen2D(256, 256);
  device.ClearColor(0xFF000060);
  // An F, a red corner square and a gradient: a picture that shows any flip.
  kit.Flat(kWhite);
  kit.Quad(32, 32, 32, 192, 0);
  kit.Quad(32, 32, 160, 32, 0);
  kit.Quad(32, 112, 112, 32, 0);
  kit.Flat(kRed);
  kit.Quad(208, 16, 32, 32, 0);
  kit.Stage(0, kStageOpSelectDiffuse, 0, kStageOpSelectDiffuse, 0);
  kit.States2D();
  kit.Quad(32, 232, 192, 16, Corners(kGreen, kBlue, kGreen, kBlue));

  // The target must be released before a stage reads it as a texture, since a surface cannot be
  // drawn to and sampled at once. The mapping is then set back for the back buffer.
  device.RestoreBackBuffer();
  kit.Screen2D();
  kit.States2D();
  kit.Stage(0, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, target->handle, kFilterPoint,
            kAddressClamp);
  kit.DisableStage(1);
  // 256 texels on 256 pixels with point filtering, so the target shows unscaled; the next quad
  // stretches it to 320 x 200.
  kit.Quad(20, 20, 256, 256, kWhite);
  kit.Stage(0, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, target->handle, kFilterBilinear,
            kAddressClamp);
  kit.Quad(300, 40, 320, 200, kWhite);
  kit.Quad(20, 300, 128, 128, kWhite, {1, 1, 0, 0});  // turned half a circle by its coordinates

  // The back buffer so far, copied and shown small.
  Texture* copy = kit.MakeSurface(kTextureTarget20, 160, 120);
  // Taken after the draws above, so the small picture holds them but not itself. If the copy
  // fails, the scene simply goes on without this quad.
  if (device.CopyBackBufferToTexture(copy, 0)) {
    kit.Stage(0, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, copy->handle, kFilterBilinear,
              kAddressClamp);
    kit.Quad(460, 320, 160, 120, kWhite);
  }
  kit.End();
}

void SceneDepthCullStencil(RenderDevice& device) {
  SceneKit kit(device);
  if (!kit.Begin(0xFF183030)) return;

  // Two quads through each other: the depth test draws their crossing.
  Camera3D(device, Vector(0, 0, -4));
  Matrix place;
  place.Translation(Vector(-2.2f, 1.0f, 0));
  SetWorld(device, place);
  const RenderStateBlock states = States3D();
  device.SetRenderStates(&states);
  kit.Stage(0, kStageOpSelectDiffuse, 0, kStageOpSelectDiffuse, 0);
  kit.DisableStage(1);
  std::vector<SimpleVertex> quads;
  // The red quad leans from z = 2 at its lower edge to z = 6 at its upper one, and the blue one
  // stands at z = 4. They cross at y = 0: red is nearer below it, blue above it. Blue is drawn
  // last, so without the depth test it would cover red throughout.
  WorldQuad(quads, {-1.5f, -1, 2}, {1.5f, -1, 2}, {1.5f, 1, 6}, {-1.5f, 1, 6}, 0xFFE04040);
  WorldQuad(quads, {-1.5f, -1, 4}, {1.5f, -1, 4}, {1.5f, 1, 4}, {-1.5f, 1, 4}, 0xFF4080E0);
  kit.Draw(kTriangleList, quads.data(), int(quads.size()));

  // Culling: per row, a triangle clockwise on the screen and one
  // counter-clockwise; rows: no culling, counter-clockwise culled,
  // clockwise culled.
  kit.Screen2D();
  for (int row = 0; row < 3; ++row) {
    RenderStateBlock cull;
    cull.SetDefault2D();
    // The row number is used as the cull mode itself, so the rows depend on the modes having the
    // values 0, 1 and 2 in that order. Row 0 shows both triangles, row 1 only the yellow one and
    // row 2 only the cyan one.
    cull.cull = uint8_t(row);
    device.SetRenderStates(&cull);
    const float y = 20 + 70.0f * float(row);
    const SimpleVertex clockwise[3] = {{kit.ScreenX(380), kit.ScreenY(y), 0, kYellow, 0, 0},
                                       {kit.ScreenX(460), kit.ScreenY(y + 60), 0, kYellow, 0, 0},
                                       {kit.ScreenX(380), kit.ScreenY(y + 60), 0, kYellow, 0, 0}};
    const SimpleVertex counter[3] = {{kit.ScreenX(500), kit.ScreenY(y), 0, 0xFF00E0E0, 0, 0},
                                     {kit.ScreenX(500), kit.ScreenY(y + 60), 0, 0xFF00E0E0, 0, 0},
                                     {kit.ScreenX(580), kit.ScreenY(y + 60), 0, 0xFF00E0E0, 0, 0}};
    kit.Draw(kTriangleList, clockwise, 3);
    kit.Draw(kTriangleList, counter, 3);
  }

  // Stencil: a disc marks the stencil without colour, stripes show only
  // inside it.
  RenderStateBlock mark;
  mark.SetDefault2D();
  // With the stencil test as the only flag the disc writes no colour; where it covers a pixel,
  // replace stores the reference 1. The scene relies on the stencil holding some other value
  // outside the disc.
  mark.testFlags = kStateStencilTest;
  mark.stencilPass = kStencilReplace;
  mark.stencilRef = 1;
  mark.cull = kCullNone;
  device.SetRenderStates(&mark);
  // The centre and 33 rim points; the last one repeats the first to close the circle.
  SimpleVertex disc[34];
  disc[0] = {kit.ScreenX(160), kit.ScreenY(360), 0, kWhite, 0, 0};
  for (int i = 0; i <= 32; ++i) {
    const float a = float(i) * kPi / 16.0f;
    disc[i + 1] = {
        kit.ScreenX(160 + 90 * std::cos(a)), kit.ScreenY(360 + 90 * std::sin(a)), 0, kWhite, 0, 0};
  }
  kit.Draw(kTriangleFan, disc, 34);
  RenderStateBlock inside;
  inside.SetDefault2D();
  inside.testFlags = kStateColorWrite | kStateStencilTest;
  // Only pixels the disc marked with 1 pass. The stripes span x 40 to 280 and y 250 to 470 and so
  // cover the whole disc, whose outline comes from the stencil alone.
  inside.stencilFunc = kCompareEqual;
  inside.stencilRef = 1;
  inside.cull = kCullNone;
  device.SetRenderStates(&inside);
  for (int i = 0; i < 12; ++i)
    kit.Quad(40 + 20.0f * float(i), 250, 20, 220, i % 2 ? 0xFFFFFFFF : 0xFFE06000);

  // Wireframe fill.
  RenderStateBlock lines;
  lines.SetDefault2D();
  // Only the edges of the quad's two triangles are drawn, so its diagonal shows too.
  lines.fill = kFillLines;
  lines.cull = kCullNone;
  device.SetRenderStates(&lines);
  kit.Quad(380, 280, 220, 160, kGreen);
  kit.End();
}

void SceneStageOperations(RenderDevice& device) {
  SceneKit kit(device);
  if (!kit.Begin(0xFF000000)) return;
  // These stripes lie behind all the cells and show through only where a cell is blended.
  for (int i = 0; i < 32; ++i) {
    kit.Flat(i % 2 ? 0xFF505050 : 0xFFA0A0A0);
    kit.Quad(20.0f * float(i), 0, 20, 480, 0);
  }
  // T1: the checker with alpha rising to the right; T2: a gradient with
  // alpha rising downwards.
  const int t1 = kit.MakeTexture(64, 64,
                                 [](int x, int y) {
                                   // Checker's own alpha is masked off and replaced by x * 4,
                                   // which runs from 0 to 252 and so stays within its byte.
                                   return (Checker(x, y) & 0xFFFFFF) | uint32_t(x * 4) << 24;
                                 })
                     ->handle;
  const int t2 = kit.MakeTexture(64, 64,
                                 [](int x, int y) {
                                   return uint32_t(y * 4) << 24 | uint32_t(255 - y * 4) << 16 |
                                          uint32_t(x * 4) << 8 | 0x80;
                                 })
                     ->handle;
  const Corners shade(0xFF800000, 0xFF000080, 0xFF008000, 0xFF808080);
  const Corners fade(0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF,
                     0xFFFFFFFF);  // alpha 0 to 255, left to right
  // Four columns and three rows: cell 5 is at x = 172, y = 170. Cells of 140 x 130 leave gaps of
  // 12 and 20 pixels between them.
  auto cell = [&](int i) -> std::pair<float, float> {
    return {20 + 152.0f * float(i % 4), 20 + 150.0f * float(i / 4)};
  };
  // Draws a cell with a single stage that combines the checker with arg through op. Blending is
  // off, so the alpha ramps affect a cell only through its operation and not through the
  // background. The factor becomes the colour constant, for the operations that use one.
  auto one = [&](int i, uint8_t op, uint8_t arg, const Corners& colors, uint32_t factor = 0) {
    kit.States2D(kBlendNone, factor);
    kit.Stage(0, op, arg, kStageOpSelectTexture, 0, t1, kFilterBilinear, kAddressWrap);
    kit.DisableStage(1);
    const auto [x, y] = cell(i);
    kit.Quad(x, y, 140, 130, colors);
  };
  one(0, kStageOpAdd, kStageArgDiffuse, shade);
  one(1, kStageOpAddSigned, kStageArgDiffuse, shade);
  one(2, kStageOpAddSigned2x, kStageArgDiffuse, shade);
  one(3, kStageOpModulate2x, kStageArgDiffuse, shade);
  one(4, kStageOpBlendDiffuse, kStageArgColor, fade, 0xFF00FF00);
  one(5, kStageOpBlendTexture, kStageArgDiffuse, kBlue);
  // The constant's alpha, 0x60 or about 0.38, sets one mix for the whole cell, whereas the cell
  // before it varies with the texture's alpha.
  one(6, kStageOpBlendColor, kStageArgDiffuse, kBlue, 0x60000000);
  one(9, kStageOpModulateAlphaAdd, kStageArgDiffuse, shade);

  // Two stages: the second texture times the first; the second texture
  // over the diffuse colour by the first one's alpha.
  auto two = [&](int i, uint8_t op, uint8_t arg, const Corners& colors) {
    kit.States2D();
    kit.Stage(0, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, t1, kFilterBilinear,
              kAddressWrap);
    kit.Stage(1, op, arg, kStageOpSelectTexture, 0, t2, kFilterBilinear, kAddressWrap);
    kit.DisableStage(2);
    const auto [x, y] = cell(i);
    kit.Quad(x, y, 140, 130, colors);
  };
  two(7, kStageOpModulate, kStageArgPrevious, kWhite);
  two(8, kStageOpBlendPrevious, kStageArgDiffuse, kRed);

  // Alpha from texture times diffuse, blended over the stripes.
  kit.States2D(kBlendTranslucent);
  kit.Stage(0, kStageOpSelectTexture, 0, kStageOpModulate, kStageArgDiffuse, t1, kFilterBilinear,
            kAddressWrap);
  // The two-stage cells left stage 1 on, so it has to be switched off again for this draw with one
  // texture.
  kit.DisableStage(1);
  {
    const auto [x, y] = cell(10);
    kit.Quad(x, y, 140, 130, Corners(kWhite, kWhite, 0x40FFFFFF, 0x40FFFFFF));
  }

  // Two coordinate sets: the second texture tiled four times by set 1.
  kit.States2D();
  kit.Stage(0, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, t1, kFilterBilinear,
            kAddressWrap);
  kit.Stage(1, kStageOpModulate, kStageArgPrevious, kStageOpSelectTexture, 0, t2, kFilterBilinear,
            kAddressWrap);
  kit.DisableStage(2);
  {
    const auto [x, y] = cell(11);
    const float x0 = kit.ScreenX(x), x1 = kit.ScreenX(x + 140), y0 = kit.ScreenY(y),
                y1 = kit.ScreenY(y + 130);
    // The strip's order is bottom left, top left, bottom right, top right. The first coordinate
    // pair runs from 0 to 1 for the checker, the second from 0 to 4 for the gradient, which needs
    // the wrap address mode to repeat.
    const TwoSetVertex quad[4] = {{x0, y1, 0, kWhite, 0, 1, 0, 4},
                                  {x0, y0, 0, kWhite, 0, 0, 0, 0},
                                  {x1, y1, 0, kWhite, 1, 1, 4, 4},
                                  {x1, y0, 0, kWhite, 1, 0, 4, 0}};
    kit.DrawTwoSets(kTriangleStrip, quad, 4);
  }
  kit.End();
}

void SceneGeneratedCoordinates(RenderDevice& device) {
  SceneKit kit(device);
  if (!kit.Begin(0xFF202028)) return;
  // A sphere of 24 x 16 segments, indexed.
  constexpr int kAround = 24, kUp = 16;
  std::vector<NormalVertex> vertices;
  for (int j = 0; j <= kUp; ++j)
    for (int i = 0; i <= kAround; ++i) {
      // Angle a goes around and b from the top pole to the bottom one. The radius is 1, so a
      // position is also its own normal; at j = 8 the ring lies at y = 0 with its full radius.
      // Column 24 repeats the places of column 0, so that u can reach 1 at the seam.
      const float a = float(i) * 2.0f * kPi / kAround, b = float(j) * kPi / kUp;
      const float x = std::sin(b) * std::cos(a), y = std::cos(b), z = std::sin(b) * std::sin(a);
      vertices.push_back({x, y, z, x, y, z, float(i) / kAround, float(j) / kUp});
    }
  std::vector<uint16_t> indices;
  for (int j = 0; j < kUp; ++j)
    for (int i = 0; i < kAround; ++i) {
      // A row holds 25 vertices, so b lies directly below a. The first cell has a = 0 and b = 25
      // and gives the triangles 0, 25, 1 and 1, 25, 26. The highest index is 424, well within 16
      // bits.
      const uint16_t a = uint16_t(j * (kAround + 1) + i), b = uint16_t(a + kAround + 1);
      for (uint16_t index : {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)})
        indices.push_back(index);
    }
  const int vertexBuffer = kit.MakeBuffer(vertices.data(), kFormatNormal, int(vertices.size()),
                                          int(sizeof(NormalVertex)));
  const int indexBuffer = kit.MakeBuffer(indices.data(), kIndexBuffer16, int(indices.size()), 2);
  const int cube = kit.MakeSurface(kTextureNormalCube, 64, 0)->handle;

  Camera3D(device, Vector(0, 0, -6));
  const RenderStateBlock states = States3D();
  device.SetRenderStates(&states);
  device.SetShader(kit.shaderNormal, kVertexShader);
  device.SetStreams(&vertexBuffer, 1, indexBuffer, 0);
  const uint8_t generated[3] = {kCoordNormal, kCoordReflection, kCoordNormal | kCoordWorldSpace};
  // The streams and shader stay the same for the three spheres; only the kind of generated
  // coordinates and the world matrix change.
  for (int s = 0; s < 3; ++s) {
    TextureStage stage;
    InitTextureStage(stage, 0, cube);
    stage.colorOp = stage.alphaOp = kStageOpSelectTexture;
    stage.filter = kFilterBilinear;
    stage.address = kAddressClamp;
    // The lookup coordinates come from the device's generator instead of the u and v stored in the
    // vertices.
    stage.transformKind = kTransformGenerated;
    stage.coordinates = generated[s];
    device.SetTextureStages(&stage, 1);
    kit.DisableStage(1);
    Matrix turn, place;
    turn.RotationY(0.8f);
    // The unit spheres have their centres 2.4 apart, which leaves a gap of 0.4 between neighbours.
    place.Translation(Vector(-2.4f + 2.4f * float(s), 0, 0));
    SetWorld(device, turn * place);
    // 2304 indices make 768 triangles over 425 vertices.
    device.Draw(kTriangleList, 0, int(indices.size()) / 3, 0, int(vertices.size()), 0);
  }
  kit.End();
}

// The checker with alpha falling from the top to the bottom row.
std::vector<uint32_t> CheckerTexels(int side) {
  // The result goes row by row from the top. Positions are scaled to the 64 texels Checker covers,
  // so any side shows the same picture. The side must be at least 2, since the alpha divides by
  // side - 1; for 64 it goes from 255 in row 0 to 0 in row 63.
  std::vector<uint32_t> texels;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      texels.push_back((Checker(x * 64 / side, y * 64 / side) & 0xFFFFFF) |
                       uint32_t(255 - y * 255 / (side - 1)) << 24);
  return texels;
}

void SceneImageFiles(RenderDevice& device) {
  SceneKit kit(device);
  if (!kit.Begin(0xFF000000)) return;
  for (int i = 0; i < 32; ++i) {
    kit.Flat(i % 2 ? 0xFF405060 : 0xFF8090A0);
    kit.Quad(20.0f * float(i), 0, 20, 480, 0);
  }
  const std::vector<uint32_t> texels = CheckerTexels(64);
  testimage::Tga tga;
  tga.width = tga.height = 64;
  tga.texels = texels;
  testimage::Tga packed = tga;  // run-length, 24 bits, top row first
  packed.runLength = true;
  packed.bits = 24;
  // 24 bits hold three colour bytes and leave no room for alpha, so both fields change together.
  packed.alphaBits = 0;
  packed.topFirst = true;
  testimage::Bmp bmp;
  bmp.width = bmp.height = 64;
  bmp.texels = texels;
  testimage::Bmp palette = bmp;  // 8 bits: the cell's index into 16 colours
  palette.bits = 8;
  // Each step adds 15, 10 and 17 to red, green and blue. Entry 15 is 225, 150 and 255, so no
  // channel carries into the next.
  for (uint32_t i = 0; i < 16; ++i) palette.palette.push_back(0xFF000000u | i * 0x0F0A11u);
  for (size_t i = 0; i < palette.texels.size(); ++i)
    palette.texels[i] = uint32_t((i % 64 / 16 + i / 64 / 16 * 4) % 16);
  testimage::Dds masks;  // A8R8G8B8 with a full chain, drawn small
  masks.width = masks.height = 64;
  // Seven levels halve 64 down to 1: 64, 32, 16, 8, 4, 2, 1. The loop below appends them from the
  // largest to the smallest, the order a DDS file stores them in.
  masks.mips = 7;
  for (const auto& level : testimage::MipChain(texels, 64, 64, 7))
    for (uint32_t texel : level) testimage::Put32(masks.surfaces, texel);
  const std::string files[8] = {
      testimage::TgaFile(tga),
      testimage::TgaFile(packed),
      testimage::BmpFile(bmp),
      testimage::BmpFile(palette),
      testimage::DxtDdsFile(1, texels, 64, 64, 7),
      testimage::DxtDdsFile(3, texels, 64, 64, 7),
      testimage::DxtDdsFile(5, texels, 64, 64, 7),
      testimage::DdsFile(masks),
  };
  for (int i = 0; i < 8; ++i) {
    const int texture = kit.MakeImage(files[i])->handle;
    kit.States2D(kBlendTranslucent);
    kit.Stage(0, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, texture,
              i == 7 ? kFilterTrilinear : kFilterBilinear, kAddressClamp);
    kit.DisableStage(1);
    // File 7 puts 64 texels on 40 pixels, 1.6 texels a pixel, so trilinear filtering mixes its
    // first two levels. The other files are enlarged to 130 pixels.
    const float side = i == 7 ? 40.0f : 130.0f;
    kit.Quad(20 + 155.0f * float(i % 4), 20 + 150.0f * float(i / 4), side, side, kWhite);
  }

  // A cube map of six coloured faces, looked up by the quad's normals.
  testimage::Dds cube;
  cube.width = cube.height = 16;
  cube.cube = true;
  cube.fourCC = "DXT1";
  // In the order a DDS file keeps its faces, +x, -x, +y, -y, +z, -z; opposite faces have
  // complementary colours, so a swapped pair is easy to see.
  const uint32_t faces[6] = {0xFFFF0000, 0xFF00FFFF, 0xFF00FF00,
                             0xFFFF00FF, 0xFF0000FF, 0xFFFFFF00};
  for (uint32_t color : faces) {
    std::vector<uint32_t> face(16 * 16, color);
    // Blackens the top row and the left column, so a turned or flipped face shows.
    for (int k = 0; k < 16; ++k) face[size_t(k)] = face[size_t(k) * 16] = 0xFF000000;
    cube.surfaces += testimage::EncodeDxt(1, face, 16, 16);
  }
  const int cubeTexture = kit.MakeImage(testimage::DdsFile(cube), kTextureCube)->handle;
  const float x0 = kit.ScreenX(20), x1 = kit.ScreenX(300), y0 = kit.ScreenY(320),
              y1 = kit.ScreenY(460);
  // A cube lookup takes the face of the largest component. With these normals as they stand, the
  // middle (0, 0, 0.4) finds +z, while halfway to the right edge (0.5, 0, 0.4) already finds +x. z
  // stays positive, so the -z face does not appear.
  const NormalVertex quad[4] = {{x0, y1, 0, -1, -1, 0.4f, 0, 1},
                                {x0, y0, 0, -1, 1, 0.4f, 0, 0},
                                {x1, y1, 0, 1, -1, 0.4f, 1, 1},
                                {x1, y0, 0, 1, 1, 0.4f, 1, 0}};
  const int vertices = kit.MakeBuffer(quad, kFormatNormal, 4, int(sizeof(NormalVertex)));
  TextureStage stage;
  InitTextureStage(stage, 0, cubeTexture);
  stage.colorOp = stage.alphaOp = kStageOpSelectTexture;
  // Point filtering keeps the faces' one-texel black lines sharp.
  stage.filter = kFilterPoint;
  stage.address = kAddressClamp;
  stage.transformKind = kTransformGenerated;
  stage.coordinates = kCoordNormal;
  device.SetTextureStages(&stage, 1);
  kit.States2D();
  device.SetShader(kit.shaderNormal, kVertexShader);
  device.SetStreams(&vertices, 1, -1, 0);
  device.Draw(kTriangleStrip, 0, 2, -1, -1, 0);
  kit.End();
}

// The first field is the key FindRenderScene compares, so it has to be unique: of two equal names
// only the first could be found. A new scene function is reachable only once it has an entry here.
const RenderScene kScenes[] = {
    {"clear", "a cleared frame", SceneClear},
    {"flat_quads", "untextured quads, vertex colours, a fan, a strip, an outline", SceneFlatQuads},
    {"textured_quads", "filters, address modes, a texture matrix, modulation", SceneTexturedQuads},
    {"blend_modes", "the twelve blend modes over bands of colour and alpha", SceneBlendModes},
    {"alpha_test", "the alpha test's comparisons", SceneAlphaTest},
    {"fog", "linear fog from the fog block and from vertex register 9", SceneFog},
    {"lines", "line strips and lists, in 2D and perspective", SceneLines},
    {"render_to_texture", "a render target drawn back, and a back-buffer copy",
     SceneRenderToTexture},
    {"depth_cull_stencil", "depth test, cull modes, stencil and wireframe", SceneDepthCullStencil},
    {"stage_operations", "colour and alpha operations of one and two stages", SceneStageOperations},
    {"generated_coordinates", "a normalisation cube map by generated coordinates",
     SceneGeneratedCoordinates},
    {"image_files", "textures from TGA, BMP and DDS files (DXT1, DXT3, DXT5, a cube map)",
     SceneImageFiles},
    {"material_classes",
     "the sample materials at hardware classes 1 to 6: lit, two passes, water, the HUD",
     SceneMaterialClasses},
};

}  // namespace

// The caller gets a pointer to the static table, valid as long as the program runs and not to be
// freed. A null count is allowed, for a caller that does not want the number.
const RenderScene* RenderScenes(int* count) {
  if (count) *count = int(sizeof(kScenes) / sizeof(kScenes[0]));
  return kScenes;
}

// The name must match in full, including case. A null or unknown name gives null, so callers have
// to check the result before they use it.
const RenderScene* FindRenderScene(const char* name) {
  for (const RenderScene& scene : kScenes)
    if (name && std::strcmp(scene.name, name) == 0) return &scene;
  return nullptr;
}
