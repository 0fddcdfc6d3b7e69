// The HUD's primitives on the null renderer module: the calls each makes,
// the vertices it writes into the ring and the states it draws with.
#include <algorithm>
#include <cmath>

#include "core/system/driver/SystemClock.h"
#include "system/ORVSystem.h"
#include "tests/support/ImageFiles.h"

#include "tests/ui/hud/HudFixture.h"

namespace hudtest {
namespace {

// Checks the HUD's drawing calls by what reaches the null module: the order of calls, the render
// state of each draw and the vertices in the ring buffer. Each primitive writes its vertices at
// the next place in the ring, sets its state and draws from there, so a test finds them through
// the draw's first vertex. Positions are stored in clip coordinates and turned back to pixels for
// comparison. The fixture clears the log after starting the HUD, and tests clear it again where
// their own setup or an earlier step would be counted.
TEST_F(HudTest, InitMakesTheRingBufferAndTheDefaultFont) {
  const NullBuffer* buffer = null.record->Buffer(ring);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->format, 262);
  EXPECT_EQ(buffer->count, 8192);
  EXPECT_EQ(buffer->stride, 24);
  ASSERT_NE(hud.GetCurrentFont(), nullptr);
  EXPECT_STREQ(hud.GetCurrentFont()->name.AsChar(), "arial");
  EXPECT_EQ(hud.GetCurrentFont()->size, 10);
  EXPECT_EQ(hud.GetTransparency(), 255);
  EXPECT_TRUE(hud.IsMultiColor());
}

TEST_F(HudTest, InitFailsWithoutTheDefaultFont) {
  // Only the file goes; the fixture's own HUD has already loaded its font. The second HUD looks
  // for the file afresh and fails to start.
  std::remove((scratch.Path() + "/data/fonts/arial.ttf").c_str());
  HUD other;
  EXPECT_EQ(other.Init(null.device, &materials), 0);
  EXPECT_EQ(other.GetCurrentFont(), nullptr);
  other.Print(0, 0, "nothing", 0xFFFFFFFFu);  // no font: draws nothing
}

TEST_F(HudTest, TexturedQuadWritesSixVerticesAndDrawsWithItsColour) {
  Texture* texture = materials.CreateEmptyTexture("quad", 16, 16, 32, 0);
  // Making the texture is logged too, and the comparison below is with the entire log.
  null.record->ClearLog();
  hud.DrawQuad(texture, 100, 50, 200, 100, 0x80FF0000u, 0.25f, 0.5f, 0.75f, 1.0f);
  // The order matters as well as the set: the vertices go in between lock and unlock, and streams,
  // shaders, matrices, stages and states are all in place before the draw. An extra or missing
  // call fails the test.
  const std::vector<NullOp> expected = {
      NullOp::SetStreams,       NullOp::SetShader,          NullOp::SetShader,
      NullOp::SetWorldMatrix,   NullOp::SetViewMatrix,      NullOp::SetProjectionMatrix,
      NullOp::LockVertexBuffer, NullOp::UnlockVertexBuffer, NullOp::SetTextureStages,
      NullOp::SetTextureStages, NullOp::SetRenderStates,    NullOp::Draw};
  EXPECT_EQ(null.record->Ops(), expected);
  ASSERT_EQ(Draws().size(), 1u);
  const NullDraw& draw = Draws()[0];
  EXPECT_EQ(draw.kind, 1);
  // This is the first primitive of a new HUD, so it starts the ring at 0.
  EXPECT_EQ(draw.first, 0);
  EXPECT_EQ(draw.primitives, 2);
  EXPECT_EQ(draw.state.streams[0], ring);
  EXPECT_EQ(draw.state.vertexShader, materials.GetFixedShader(MaterialSystem::kFixedSimple));
  EXPECT_EQ(draw.state.stages[0].colorOp, kStageOpModulate);
  EXPECT_EQ(draw.state.stages[0].colorArg, kStageArgColor);
  EXPECT_EQ(draw.state.stages[0].filter, kFilterBilinear);
  EXPECT_EQ(draw.state.stages[0].address, kAddressClamp);
  EXPECT_EQ(draw.state.stages[0].texture, texture->handle);
  EXPECT_EQ(draw.state.stages[1].colorOp, kStageOpDisable);
  EXPECT_EQ(draw.state.states.blend, kBlendTranslucent);
  EXPECT_EQ(draw.state.states.color, 0x80FF0000u);
  EXPECT_EQ(draw.state.states.testFlags, kStateColorWrite);

  // (x, y+h), (x, y), (x+w, y+h), (x+w, y), (x+w, y+h), (x, y), half a
  // pixel up and left.
  const float corners[6][4] = {{100, 150, 0.25f, 1.0f}, {100, 50, 0.25f, 0.5f},
                               {300, 150, 0.75f, 1.0f}, {300, 50, 0.75f, 0.5f},
                               {300, 150, 0.75f, 1.0f}, {100, 50, 0.25f, 0.5f}};
  // The six vertices make two triangles, with the shared diagonal's corners written twice. An x of
  // 300 is shifted to 299.5 and stored as 299.5 * 2 / 1024 - 1, about -0.415; y is stored with its
  // sign turned, as clip space points up.
  const Vertex* v = Vertices(0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(PixelX(v[i].x), corners[i][0] - 0.5f) << i;
    EXPECT_FLOAT_EQ(PixelY(v[i].y), corners[i][1] - 0.5f) << i;
    EXPECT_EQ(v[i].z, 0.0f);
    EXPECT_EQ(v[i].color, 0x80FF0000u);
    EXPECT_EQ(v[i].u, corners[i][2]);
    EXPECT_EQ(v[i].v, corners[i][3]);
  }
}

TEST_F(HudTest, QuadWithoutTextureTakesTheColourConstant) {
  hud.DrawQuad(nullptr, 0, 0, 10, 10, 0xFF00FF00u);
  ASSERT_EQ(Draws().size(), 1u);
  const NullDraw& draw = Draws()[0];
  EXPECT_EQ(draw.state.stages[0].colorOp, kStageOpSelectColor);
  EXPECT_EQ(draw.state.stages[0].alphaOp, kStageOpSelectColor);
  // Zero and negative handles both mean that no texture is bound.
  EXPECT_LE(draw.state.stages[0].texture, 0);
  EXPECT_EQ(draw.state.states.color, 0xFF00FF00u);
  // The missing-texture placeholder counts as no texture.
  null.record->ClearLog();
  // A real texture object, yet the quad has to come out the same as with a null one.
  hud.DrawQuad(materials.GetBuiltIn(MaterialSystem::kNoTex), 0, 0, 10, 10, 0xFF00FF00u);
  EXPECT_EQ(Draws().at(0).state.stages[0].colorOp, kStageOpSelectColor);
}

TEST_F(HudTest, OverlayAddsTheTextureAndAlphaTestKeepsTexelsAboveTheReference) {
  Texture* texture = materials.CreateEmptyTexture("overlay", 8, 8, 32, 0);
  hud.DrawQuadOverlay(texture, 0, 0, 8, 8, 0xFF808080u);
  hud.DrawQuadAlphaTest(texture, 0, 0, 8, 8, 96);
  hud.DrawQuadAlphaTest(nullptr, 0, 0, 8, 8, 96);  // nothing without a texture
  // Three calls but two draws: the alpha test has nothing to test without a texture.
  ASSERT_EQ(Draws().size(), 2u);
  const NullDraw& overlay = Draws()[0];
  EXPECT_EQ(overlay.state.stages[0].colorOp, kStageOpAdd);
  EXPECT_EQ(overlay.state.stages[0].colorArg, kStageArgTexture);
  EXPECT_EQ(overlay.state.states.blend, kBlendModulate2x);
  const NullDraw& tested = Draws()[1];
  EXPECT_EQ(tested.state.states.testFlags, kStateColorWrite | kStateAlphaTest);
  EXPECT_EQ(tested.state.states.alphaFunc, kCompareGreaterEqual);
  EXPECT_EQ(tested.state.states.alphaRef, 96);
  EXPECT_EQ(tested.state.states.blend, kBlendNone);
  EXPECT_EQ(tested.state.states.color, 0xFFFFFFFFu);
  // The overlay took vertices 0 to 5, so the alpha-tested quad begins at 6. Its call takes no
  // colour, and it is drawn white.
  EXPECT_EQ(Vertices(6)[0].color, 0xFFFFFFFFu);
}

TEST_F(HudTest, TheRingStartsOverWhenAPrimitiveWouldPassItsEnd) {
  // 1,365 quads of 6 vertices take 8,190 of the 8,192, the last one starting at 8,184. The 2 left
  // over cannot hold another quad, so the next starts at 0 and they stay unused.
  for (int i = 0; i < 1365; ++i) hud.DrawQuad(nullptr, 0, 0, 1, 1, 0xFFFFFFFFu);
  EXPECT_EQ(hud.CurrentFirstVertex(), 8184);
  EXPECT_EQ(hud.NextVertex(), 8190);
  hud.DrawQuad(nullptr, 0, 0, 1, 1, 0xFFFFFFFFu);
  EXPECT_EQ(hud.CurrentFirstVertex(), 0);
  EXPECT_EQ(hud.NextVertex(), 6);
  EXPECT_EQ(Draws().back().first, 0);
  // A five-vertex outline still fits before the end; the next quad wraps.
  for (int i = 0; i < 1363; ++i) hud.DrawQuad(nullptr, 0, 0, 1, 1, 0xFFFFFFFFu);
  hud.DrawRect(0, 0, 1, 1, 0xFFFFFFFFu);
  EXPECT_EQ(hud.CurrentFirstVertex(), 8184);
  EXPECT_EQ(hud.NextVertex(), 8189);
}

TEST_F(HudTest, RectIsAClosedLineStripWithoutTheHalfPixelShift) {
  hud.DrawRect(10, 20, 110, 70, 0xFFFF0000u);
  ASSERT_EQ(Draws().size(), 1u);
  const NullDraw& draw = Draws()[0];
  EXPECT_EQ(draw.kind, 5);
  // Five points joined in a row make four lines; the fifth point repeats the first to close the
  // outline.
  EXPECT_EQ(draw.primitives, 4);
  EXPECT_EQ(draw.state.stages[0].colorOp, kStageOpSelectColor);
  EXPECT_EQ(draw.state.states.blend, kBlendNone);
  EXPECT_EQ(draw.state.states.color, 0xFFFF0000u);
  const float corners[5][2] = {{10, 20}, {110, 20}, {110, 70}, {10, 70}, {10, 20}};
  const Vertex* v = Vertices(draw.first);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(PixelX(v[i].x), corners[i][0]) << i;
    EXPECT_FLOAT_EQ(PixelY(v[i].y), corners[i][1]) << i;
    // The vertices stay white and the red comes from the colour state, unlike DrawQuad, which
    // writes its colour into both.
    EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
  }
}

// Where a rotated quad's vertex lands in pixels: row vector times view
// times projection, clip to pixels.
void Place(const NullDraw& draw, const Vertex& v, float* px, float* py) {
  const Matrix& view = draw.state.view;
  const Matrix& projection = draw.state.projection;
  // With row vectors the translation sits in the fourth row, m[3]. The vertex's z is left out, and
  // of the projection only the two scale factors are used, so this fits a projection that neither
  // shifts x and y nor has perspective.
  const float x = v.x * view.m[0][0] + v.y * view.m[1][0] + view.m[3][0];
  const float y = v.x * view.m[0][1] + v.y * view.m[1][1] + view.m[3][1];
  const float cx = x * projection.m[0][0];
  const float cy = y * projection.m[1][1];
  *px = (cx + 1.0f) * 1024.0f / 2.0f;
  *py = (1.0f - cy) * 768.0f / 2.0f;
}

TEST_F(HudTest, RotatedQuadAtAngleZeroIsTheQuadCentredOnThePivot) {
  Texture* texture = materials.CreateEmptyTexture("needle", 8, 8, 32, 0);
  POINT pivot;
  pivot.x = 400;
  pivot.y = 300;
  // With no turn the corners follow from the pivot and half the size: 400 - 40 = 360 and 300 - 20
  // = 280 at the top left, 440 and 320 at the bottom right.
  hud.DrawQuadRotated(texture, 0, 300, 80, 40, 0.0f, pivot, 0xFFFFFFFFu);
  ASSERT_EQ(Draws().size(), 1u);
  const NullDraw& draw = Draws()[0];
  EXPECT_EQ(draw.kind, 3);
  EXPECT_EQ(draw.primitives, 2);
  // The stage takes the colour from the vertices here, where DrawQuad's takes the colour constant.
  EXPECT_EQ(draw.state.stages[0].colorArg, kStageArgDiffuse);
  // Nothing follows the draw, so the turned matrices are not put back. The next DrawQuad sets all
  // three matrices itself.
  EXPECT_EQ(null.record->log[null.record->log.size() - 1].op, NullOp::Draw);
  const Vertex* v = Vertices(draw.first);
  float x = 0, y = 0;
  Place(draw, v[0], &x, &y);  // texture (0, 0): the top-left corner
  EXPECT_NEAR(x, 360.0f, 1e-3);
  EXPECT_NEAR(y, 280.0f, 1e-3);
  Place(draw, v[2], &x, &y);  // texture (1, 1): bottom-right
  EXPECT_NEAR(x, 440.0f, 1e-3);
  EXPECT_NEAR(y, 320.0f, 1e-3);

  // A quarter turn about the pivot puts the top-left corner at the
  // top-right of a 40 x 80 box (y down turns clockwise on screen).
  null.record->ClearLog();
  hud.DrawQuadRotated(texture, 0, 300, 80, 40, float(M_PI / 2), pivot, 0xFFFFFFFFu);
  const NullDraw& turned = Draws()[0];
  Place(turned, Vertices(turned.first)[0], &x, &y);
  // A quarter turn swaps the half sizes, 40 by 20 becoming 20 by 40. Absolute distances are
  // compared, so this holds for a turn either way.
  EXPECT_NEAR(std::fabs(x - 400.0f), 20.0f, 1e-3);
  EXPECT_NEAR(std::fabs(y - 300.0f), 40.0f, 1e-3);
}

TEST_F(HudTest, TilesFillWholeCopiesThenARightStrip) {
  Texture* texture = materials.CreateEmptyTexture("tile", 32, 32, 32, 0);
  // Tiles repeat at the image's own width, so the counts below depend on this being 32.
  ASSERT_EQ(texture->imageWidth, 32);
  hud.DrawTiles(texture, 0, 0, 100, 32, false);
  // 100 is three tiles of 32 and 4 pixels over: three full quads and one strip.
  ASSERT_EQ(Draws().size(), 4u);
  for (int i = 0; i < 3; ++i) {
    const Vertex* v = Vertices(Draws()[size_t(i)].first);
    EXPECT_FLOAT_EQ(PixelX(v[1].x), 32.0f * float(i) - 0.5f);
    EXPECT_EQ(v[2].u, 1.0f);
  }
  const Vertex* strip = Vertices(Draws()[3].first);
  EXPECT_FLOAT_EQ(PixelX(strip[1].x), 96.0f - 0.5f);
  EXPECT_FLOAT_EQ(PixelX(strip[2].x), 100.0f - 0.5f);
  // The strip shows 4 of the tile's 32 pixels, so its right edge is at 4 / 32 = 0.125; it is cut,
  // not squeezed. Vertex 2 is the bottom-right corner.
  EXPECT_FLOAT_EQ(strip[2].u, 0.125f);

  // No width: one column of full tiles and no strip.
  null.record->ClearLog();
  hud.DrawTiles(texture, 0, 0, 0, 64, false);
  // The height of 64 gives two tiles in the one column.
  EXPECT_EQ(Draws().size(), 2u);
  // A bottom strip and the corner.
  null.record->ClearLog();
  hud.DrawTiles(texture, 0, 0, 40, 40, false);
  // One full tile, a right strip, a bottom strip and last the corner piece, which is 8 pixels each
  // way: 8 / 32 = 0.25.
  ASSERT_EQ(Draws().size(), 4u);
  EXPECT_FLOAT_EQ(Vertices(Draws()[3].first)[2].u, 0.25f);
  EXPECT_FLOAT_EQ(Vertices(Draws()[3].first)[2].v, 0.25f);
}

TEST_F(HudTest, ShaderQuadDrawsOncePerPassOfItsMaterial) {
  Material* none = materials.CreateMaterial("hud_test_empty");
  hud.DrawQuadShader(none, 0, 0, 10, 10, nullptr, 0xFFFFFFFFu);
  EXPECT_TRUE(Draws().empty()) << "a material without passes draws nothing";
  Material* two = materials.CreateMaterial("hud_test_two");
  two->passCount = 2;
  hud.DrawQuadShader(two, 0, 0, 10, 10, nullptr, 0xFFFFFFFFu);
  ASSERT_EQ(Draws().size(), 2u);
  // Both passes draw the same six vertices, so they are written once and not once per pass.
  EXPECT_EQ(Draws()[0].first, Draws()[1].first);
}

TEST_F(HudTest, BossHealthOfAHundredFirstChangesNoPixelAndZeroDrawsNothing) {
  // The fixture's HUD started before this file existed, so a second HUD is started once it is
  // written.
  scratch.Write("data/textures/hud/boss_health.tga", [] {
    // An 8 x 8 32-bit TGA, every texel opaque white.
    std::string tga(18, '\0');
    // The rest of the 18-byte header stays zero. The two 8s for the size must match the 8 * 8 * 4
    // bytes of texels added at the end.
    tga[2] = 2;
    tga[12] = 8;
    tga[14] = 8;
    tga[16] = 32;
    tga[17] = 8;
    return tga + std::string(8 * 8 * 4, '\xFF');
  }());
  HUD boss;
  ASSERT_EQ(boss.Init(null.device, &materials), 1);
  null.record->ClearLog();
  boss.DrawBossHealth(0);
  EXPECT_TRUE(Draws().empty());
  boss.DrawBossHealth(100);
  // The texture is locked when its texels are changed. At 100 on a fresh gauge nothing needs
  // changing, so the log holds no lock, and the one draw is this call's, the call with 0 having
  // made none.
  EXPECT_EQ(null.record->LastCall(NullOp::LockTexture), nullptr);
  EXPECT_EQ(Draws().size(), 1u);
  boss.DrawBossHealth(50);
  // At 50 part of the gauge has to be changed, which takes the first lock since the log was
  // cleared.
  EXPECT_NE(null.record->LastCall(NullOp::LockTexture), nullptr);
  boss.DrawBossHealth(100);  // back up: put back whole, the last value kept
}

// A clock that moves 100 ms every time it is read.
struct SteppingClock : SystemClock {
  // Times are in nanoseconds. The step comes before the answer, so the first read gives 100 ms and
  // not 0.
  uint64_t Now() override { return now += 100000000; }
  // Sleeping moves the clock on without waiting, so the test takes no real time, and any sleep
  // inside the wait would use up part of the 500 ms.
  void SleepFor(uint64_t ns) override { now += ns; }
  uint64_t now = 0;
};

TEST_F(HudTest, AnImageShownAndWaitedForFillsTheViewFrameAfterFrameThenGoes) {
  scratch.Write("data/textures/splash.tga", [] {
    testimage::Tga tga;
    tga.width = tga.height = 8;
    tga.texels = testimage::Pattern(8, 8);
    return testimage::TgaFile(tga);
  }());
  // The engine's driver holds a pointer to the clock. Declared first, the clock is destroyed last
  // and outlives it.
  SteppingClock clock;
  ORVSystem engine;
  engine.driver = SystemDriver(&clock);
  ORVSystem* previous = GEngine;
  GEngine = &engine;
  // Counted before the call, which loads the picture itself, so that the same count afterwards
  // shows it was released.
  const int texturesBefore = null.record->LiveTextures();

  // Half a second of a clock read once at the start and once per frame:
  // the start, then four frames of 100 ms each before the fifth read ends it.
  hud.DrawImageAndWait("splash", 500);
  const std::vector<NullOp> ops = null.record->Ops();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), NullOp::BeginFrame), 4);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), NullOp::Present), 4);
  ASSERT_EQ(Draws().size(), 4u);
  // Each frame one quad over the whole 1024 x 768 view.
  // Six vertices a quad; pixel centres half a pixel in.
  const Vertex* v = Vertices(Draws()[0].first);
  // The limits start far outside the view, so the first vertex replaces them all and the loop ends
  // with the quad's bounding box, whatever the order of its corners.
  float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
  for (int i = 0; i < 6; ++i) {
    left = std::min(left, PixelX(v[i].x));
    right = std::max(right, PixelX(v[i].x));
    top = std::min(top, PixelY(v[i].y));
    bottom = std::max(bottom, PixelY(v[i].y));
    EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
  }
  EXPECT_NEAR(left, -0.5f, 1e-3f);
  EXPECT_NEAR(top, -0.5f, 1e-3f);
  // The quad runs from 0 to 1024 and 0 to 768 and is shifted by the half pixel DrawQuad applies,
  // hence 1023.5 here and 767.5 below.
  EXPECT_NEAR(right, 1023.5f, 1e-3f);
  EXPECT_NEAR(bottom, 767.5f, 1e-3f);
  EXPECT_EQ(null.record->LiveTextures(), texturesBefore) << "the texture is let go";

  // No time, no frames; no name, nothing.
  null.record->ClearLog();
  hud.DrawImageAndWait("splash", 0);
  hud.DrawImageAndWait(nullptr, 500);
  // The log was cleared before both calls, so this one check covers the zero time and the missing
  // name.
  EXPECT_EQ(null.record->LastCall(NullOp::BeginFrame), nullptr);
  GEngine = previous;
}

}  // namespace
}  // namespace hudtest
