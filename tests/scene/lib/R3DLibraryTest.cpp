// R3D from Lua against a graphics device over the null renderer module
// (its call log), with an active view, installed through the render script
// link; and without a graphics device, as on a dedicated server.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/files/DataPath.h"
#include "core/script/ScriptHandles.h"
#include "core/script/ScriptHeap.h"
#include "core/math/VertexTypes.h"
#include "core/system/window/MessageHandler.h"
#include "pathfinding/route/ScriptPaths.h"
#include "pathfinding/route/WaypointGPath.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/lib/EffectSettingsLinks.h"
#include "world/registry/RenderScriptLink.h"
#include "scene/lib/ScriptPathDrawing.h"
#include "scene/view/View.h"
#include "render/materials/MaterialSystem.h"
#include "rendmod/null/NullRenderDevice.h"
#include "tests/core/script/lib/LuaFixture.h"
#include "tests/pathfinding/FirstPathfinderFixtures.h"
#include "tests/support/GraphicsDeviceLink.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/NullDeviceLogging.h"
#include "tests/support/QuietInputSystem.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "tests/support/NullModulePath.h"

namespace {

// Answers a fixed frame rate that a test can recognise, and hands out an input system only after a
// test has set one. Until then GetInputSystem returns null. The graphics device is set through the
// base's graphics member.
class GraphicsLink : public ActiveViewLink {
 public:
  int FramesPerSecond() override { return 42; }
  InputSystem* GetInputSystem() override { return input; }
  InputSystem* input = nullptr;
};

// What the particle and decal systems are told.
struct EffectsRecorder : ParticleSettingsLink, DecalSettingsLink {
  void SetDetailLevel(GraphicsDevice&, int level) override {
    notes.push_back("detail " + std::to_string(level));
  }
  void SetKeepDecals(GraphicsDevice&, bool keep) override {
    notes.push_back(keep ? "keep" : "age");
  }
  void SetStayTime(GraphicsDevice&, float t) override {
    // std::to_string writes six decimals, so a stay time of 2.5 is noted as "stay 2.500000".
    notes.push_back("stay " + std::to_string(t));
  }
  std::vector<std::string> notes;
};

// The input system's part in a change of video settings.
class InputRecorder : public QuietInputSystem {
 public:
  explicit InputRecorder(Script& script) : QuietInputSystem(script) {}
  void SetWindow(WindowHandle handle) override {
    // The handle goes into the note as a number, which lets a test check that it is the device's
    // own window and that it came before the reset.
    notes.push_back("window " + std::to_string(handle));
  }
  void Reset() override { notes.push_back("reset"); }
  void UpdateMousePosition() override { notes.push_back("update mouse"); }
  void CenterMouse() override { notes.push_back("centre mouse"); }
  std::vector<std::string> notes;
};

// Builds a whole graphics device on the null module, with a view and a world, and makes it
// reachable from Lua through the link. Tests act through scripts and then read the device's
// record: log holds the calls, draws the draw calls with their state, and state the current
// settings.
class R3DTest : public LuaTest {
 protected:
  // The null device logs its calls for the test to read.
  NullDeviceLogging logging;

  void SetUp() override {
    LuaTest::SetUp();
    // SDL's dummy video driver opens windows without a display, so the tests run on a machine that
    // has no screen. It has to be chosen before the device is initialised.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The settings file and the data folder both lie in the fixture's temporary folder, so tests
    // neither read nor change settings kept elsewhere and can write their own data files.
    setenv("VEX_REGISTRY_INI", (settings / "registry.ini").c_str(), 1);
    SetDataFolder((settings.Path() + "/data/").c_str());
    ClearWindowMessages();
    SetRenderModule(kNullModule);
    // Opening the same module a second time gives the copy the device uses, so the exported
    // function found here can reach that device's record. The extra handle also keeps the module
    // loaded until TearDown closes it.
    module = dlopen(kNullModule, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto recordOf =
        reinterpret_cast<NullDeviceRecordOfFunc>(dlsym(module, kNullDeviceRecordOfExport));
    graphics = new GraphicsDevice;
    ASSERT_EQ(graphics->Init(1, 0, 0, 0), 1) << RenderModuleError();
    // The record belongs to the inner device, which exists only after Init has succeeded. That is
    // why the line above asserts instead of merely expecting.
    record = recordOf(graphics->device);
    view = AsView(graphics->CreateView());
    view->Init();
    view->SetWorld(&world);
    graphics->SetViewAsActive(view);
    // The frame's viewport: sized from the window, projecting.
    Viewport& viewport = view->GetViewport();
    viewport.Resize(graphics->FullScreenHWND());
    viewport.nearPlane = 0.1f;
    viewport.farPlane = 1000.0f;
    viewport.Update(view->GetCamera());
    viewport.SetCameraToScreen(1.0f);
    viewport.Update(view->GetCamera());
    link.graphics = graphics;
    previous = SetRenderScriptLink(&link);
    // Comes last, so the calls made while setting up do not enter a test's counts.
    record->ClearLog();
  }
  // Undoes the set-up from the outside in. The link goes first so nothing can reach the device
  // through it, and the device is deleted before dlclose because its code lives in the module.
  void TearDown() override {
    SetRenderScriptLink(previous);
    delete graphics;
    dlclose(module);
    SetRenderModule(nullptr);
    SetDataFolder(nullptr);
    unsetenv("VEX_REGISTRY_INI");
    ClearWindowMessages();
    LuaTest::TearDown();
  }

  // Counts the calls of one kind since the log was last cleared, adding each comparison as 0 or 1.
  // Tests that do not clear the log in between see running totals.
  int Count(NullOp op) const {
    int n = 0;
    for (const NullCall& call : record->log) n += call.op == op;
    return n;
  }

  TempFolder settings;
  void* module = nullptr;
  GraphicsDevice* graphics = nullptr;
  NullDeviceRecord* record = nullptr;
  View* view = nullptr;
  World world;
  GraphicsLink link;
  RenderScriptLink* previous = nullptr;
};

// The packed order is alpha, red, green, blue from the top byte down. RGB(255, 128, 0) becomes FF
// FF 80 00 with full alpha, and RGBA(255, 0, 0, 128) becomes 80 FF 00 00. Missing components are
// 0, but alpha stays full, which gives opaque black.
TEST_F(R3DTest, ColoursPackTheirComponents) {
  EXPECT_EQ(Value("R3D.RGB(255, 128, 0)"), double(0xFFFF8000u));
  EXPECT_EQ(Value("R3D.RGBA(255, 0, 0, 128)"), double(0x80FF0000u));
  EXPECT_EQ(Value("R3D.RGB()"), double(0xFF000000u));
}

// The point is projected onto the segment and held between its ends. From (13, 4, 0) the nearest
// point is the end (10, 0, 0), 3 along and 4 up, so the distance is 5. From (-3, 4, 0) the start
// gives 5 in the same way.
TEST_F(R3DTest, SegmentsMeasureToTheirClosestPoint) {
  // Beyond the end: to the end point.
  EXPECT_NEAR(Value("R3D.DistToLine(13, 4, 0, 0, 0, 0, 10, 0, 0)"), 5.0, 1e-6);
  // Here the foot of the perpendicular, (5, 0, 0), lies inside the segment, so only the height of
  // 3 counts.
  EXPECT_NEAR(Value("R3D.DistToLine(5, 3, 0, 0, 0, 0, 10, 0, 0)"), 3.0, 1e-6);
  EXPECT_NEAR(Value("R3D.DistToLine(-3, 4, 0, 0, 0, 0, 10, 0, 0)"), 5.0, 1e-6);
  EXPECT_NEAR(Value("R3D.DistToLine2D(5, -2, 0, 0, 10, 0)"), 2.0, 1e-6);
  EXPECT_EQ(Values("R3D.ClosestPointOnLine(5, 3, 7, 0, 0, 0, 10, 0, 0)"),
            (std::vector<double>{5, 0, 0}));
  // A segment of no length: its point.
  EXPECT_EQ(Values("R3D.ClosestPointOnLine(5, 3, 7, 1, 1, 1, 1, 1, 1)"),
            (std::vector<double>{1, 1, 1}));
}

TEST_F(R3DTest, TheFieldOfViewStaysWithin1And179) {
  Run("R3D.SetCameraFOV(0)");
  EXPECT_EQ(Value("R3D.GetCameraFOV()"), 1.0);
  Run("R3D.SetCameraFOV(200)");
  EXPECT_EQ(Value("R3D.GetCameraFOV()"), 179.0);
  // In Lua 0/0 is not a number, and every ordered comparison with it is false, so a clamp written
  // as two plain comparisons could let it through. It has to end at the lower bound.
  Run("R3D.SetCameraFOV(0/0)");
  EXPECT_EQ(Value("R3D.GetCameraFOV()"), 1.0);
  // A missing argument means 90 degrees, not 0 held up to 1. The value is read from the camera
  // itself, which shows where the script's setting ends up.
  Run("R3D.SetCameraFOV()");
  EXPECT_EQ(view->GetCamera().GetFOV(), 90.0f);
}

TEST_F(R3DTest, ResolutionsParseEitherCaseAndFallBackTo640x480) {
  Run("R3D.SetResolution('800x600')");
  EXPECT_EQ(record->width, 800);
  EXPECT_EQ(record->height, 600);
  Run("R3D.SetResolution('1024X768')");
  EXPECT_EQ(record->width, 1024);
  Run("R3D.SetResolution('abc')");
  EXPECT_EQ(record->width, 640);
  EXPECT_EQ(record->height, 480);
  // The multisample count comes from the script's Cfg table when the resolution is set, and the
  // text 'x4' is read as 4.
  Run("Cfg = { Multisample = 'x4' } R3D.SetResolution('800X600')");
  EXPECT_EQ(record->multisamples, 4);
  // The and-or turns Lua's boolean into a number, which is what the Value helper is compared as
  // throughout these tests.
  EXPECT_FALSE(Value("R3D.IsFullscreen() and 1 or 0"));
  const std::vector<double> sizes = Values("#R3D.GetAvailableResolutions()");
  EXPECT_EQ(sizes, std::vector<double>{6});
  // Lua lists start at 1, so this is the second of the six modes.
  EXPECT_EQ(Text("R3D.GetAvailableResolutions()[2]"), "800x600");
}

TEST_F(R3DTest, WarpEffectsNeedClassFiveAndTheSwitchesSetTheFeatures) {
  // The class is written straight into the device, so one test can play both a card below the
  // limit and one on it.
  graphics->device->hwClass = 4;
  Run("R3D.EnableWarpEffects(true)");
  EXPECT_EQ(graphics->warpEffects, 0u);
  graphics->device->hwClass = 5;
  Run("R3D.EnableWarpEffects(true)");
  EXPECT_EQ(graphics->warpEffects, 1u);
  // Only bit 0 of the number counts: 2 is binary 10 and leaves shadows off, 3 is binary 11 and
  // turns them on.
  Run("R3D.EnableShadows(2)");
  EXPECT_EQ(graphics->shadows, 0u);
  Run("R3D.EnableShadows(3) R3D.EnableBloom(true) R3D.SetWaterQuality(2)");
  EXPECT_EQ(graphics->shadows, 1u);
  EXPECT_EQ(graphics->bloom, 1u);
  // Water quality is kept by the active view's world, while shadows, bloom and warp effects are
  // kept by the graphics device.
  EXPECT_EQ(world.waterQuality, 2);
  EXPECT_EQ(Value("R3D.GetHWClass()"), 5.0);
  EXPECT_EQ(Value("R3D.GetFPS()"), 42.0);
}

TEST_F(R3DTest, ProjectionsGoThroughTheActiveView) {
  EXPECT_EQ(Values("R3D.ScreenSize()"), (std::vector<double>{640, 480}));
  // The screen's centre lies on the camera's axis (it looks along -z).
  const std::vector<double> p = Values("R3D.ScreenTo3D(320, 240, 0.5)");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[0], 0.0, 1e-3);
  EXPECT_NEAR(p[1], 0.0, 1e-3);
  EXPECT_LT(p[2], 0.0);
  // The way back: a point ten units ahead on the axis lands on the middle of the 640 by 480
  // screen. Its third value is the screen depth, which ComputeSZ must give by itself for the same
  // point.
  const std::vector<double> s = Values("R3D.VectorToScreen(0, 0, -10)");
  EXPECT_NEAR(s[0], 320.0, 1e-3);
  EXPECT_NEAR(s[1], 240.0, 1e-3);
  EXPECT_NEAR(Value("R3D.ComputeSZ(0, 0, -10)"), s[2], 1e-6);
  // The camera sits at the origin, so (3, 4, 0) is 5 away.
  EXPECT_NEAR(Value("R3D.DistToCamera(3, 4, 0)"), 5.0, 1e-6);
}

TEST_F(R3DTest, DebugDrawingGoesThroughTheLineRenderer) {
  // The log is not cleared in this test, so the draw counts are running totals. The line makes 1,
  // the box and the sphere bring it to 3, and the directional light adds 12 for 15.
  Run("R3D.RenderLine(0, 0, 0, 1, 1, 1, R3D.RGB(255, 0, 0), false)");
  ASSERT_EQ(Count(NullOp::Draw), 1);
  EXPECT_EQ(record->LastCall(NullOp::Draw)->args[0], kLineList);
  EXPECT_EQ(record->state.states.color, 0xFFFF0000u);
  // With false as the last argument, colour writing is the only flag set, so the line is drawn
  // without writing depth.
  EXPECT_EQ(record->state.states.testFlags, kStateColorWrite);
  Run("R3D.RenderBox(0, 0, 0, 1, 1, 1, 255) R3D.DrawSphere(1, 255, 0, 0, 0)");
  EXPECT_EQ(Count(NullOp::Draw), 3);
  Run("R3D.DrawDirLight(255, 0, 0, 0, 0, -1, 0)");
  EXPECT_EQ(Count(NullOp::Draw), 15);
  // Two ellipses, four lines and the cone's two arcs.
  Run("R3D.DrawSpotLight(255, 0, 0, 0, 0, 0, -1, 1, 10, 30)");
  EXPECT_EQ(Count(NullOp::Draw), 22);
  Run("R3D.RenderTranslucentBox(0, 0, 0, 1, 1, 1, 1, 0, 1, 5, 0, 0)");
  // The colour comes as fractions here: 1, 0, 1 becomes FF 00 FF with full alpha. The final 5, 0,
  // 0 is the position, found in the last row of the world matrix.
  EXPECT_EQ(record->state.states.color, 0xFFFF00FFu);
  EXPECT_EQ(record->state.world.m[3][0], 5.0f);
  EXPECT_EQ(record->state.world.m[0][0], 1.0f);  // no orientation: not turned
  Run("R3D.ClearZBuffer() R3D.ClearScreen() R3D.Flip()");
  EXPECT_EQ(Count(NullOp::ClearDepth), 1);
  EXPECT_EQ(Count(NullOp::ClearColor), 1);
  EXPECT_EQ(record->presentedWindow, graphics->FullScreenHWND());
  Run("R3D.SetContrastGammaAndBrightness(0.7)");
  EXPECT_FLOAT_EQ(record->state.contrast, 0.7f);
  // A gamma left out of this call becomes 0.2. ApplyVideoSettings differs: with no Gamma in Cfg it
  // uses 1.0.
  EXPECT_FLOAT_EQ(record->state.gamma, 0.2f);
}

// The vertices of the last draw, from the particle system's ring.
std::vector<SimpleVertex> DrawnVertices(const NullDeviceRecord& record, const GraphicsDevice& g,
                                        int count) {
  // Finds the ring's bytes by its device buffer and steps to the last draw's first vertex. There
  // must be at least one draw, and count must not exceed what it wrote. The result is a copy, so
  // later batches in the ring cannot change it.
  const NullBuffer* ring = record.Buffer(g.particles.GetVBuf().Buffer());
  const auto* v = reinterpret_cast<const SimpleVertex*>(ring->bytes.data()) +
                  record.draws.back().first;
  return std::vector<SimpleVertex>(v, v + count);
}

TEST_F(R3DTest, SpritesFaceTheCameraOrTurnByTheirOrientationInTheNearDepthRange) {
  const Camera& camera = view->GetCamera();
  // The size is half the sprite's width and height, so each axis is scaled by 2 and the sprite
  // measures 4 across.
  const Vector right = camera.GetRightVector() * 2, up = camera.GetUpVector() * 2;
  const Vector p(1, 2, 3);
  const struct {
    const char* chunk;
    Vector r, u;
  } cases[] = {
      {"R3D.DrawSprite(1, 2, 3, 2, 0, R3D.RGB(255, 0, 0))", right, up},
      {"R3D.DrawSprite(1, 2, 3, 2, 0.7, R3D.RGB(255, 0, 0), nil, true)", Vector(2, 0, 0),
       Vector(0, 2, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk);
    record->ClearLog();
    Run(c.chunk);
    ASSERT_EQ(record->draws.size(), 1u);
    const NullDraw& draw = record->draws[0];
    EXPECT_EQ(draw.kind, kTriangleStrip);
    EXPECT_EQ(draw.primitives, 2);
    // The draw holds the state as it was when it was made, while the record holds the state now.
    // Comparing both shows that the near range was in force for the sprite and was taken back
    // afterwards.
    EXPECT_EQ(draw.state.maxZ, 0.3f);
    EXPECT_EQ(draw.state.states.blend, 1);
    EXPECT_EQ(draw.state.states.testFlags & kStateDepthWrite, 0);
    EXPECT_LE(draw.state.stages[0].texture, 0);  // no texture
    const std::vector<SimpleVertex> v = DrawnVertices(*record, *graphics, 4);
    // Strip order is upper left, upper right, lower left, lower right, so the two triangles share
    // the middle pair. In the second case the axes are world x and y, and the first corner is (1 -
    // 2, 2 + 2, 3), which is (-1, 4, 3).
    const Vector expected[4] = {p - c.r + c.u, p + c.r + c.u, p - c.r - c.u, p + c.r - c.u};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(v[size_t(i)].position.x, expected[i].x, 1e-5f) << i;
      EXPECT_NEAR(v[size_t(i)].position.y, expected[i].y, 1e-5f) << i;
      EXPECT_NEAR(v[size_t(i)].position.z, expected[i].z, 1e-5f) << i;
      EXPECT_EQ(v[size_t(i)].color, 0xFFFF0000u);
    }
    // The view's depth range is back afterwards.
    EXPECT_EQ(record->state.maxZ, view->GetViewport().maxZ);
  }
}

// Ribbons: 2n vertices, t running 0..1 (modes below 10) or alternating;
// the next quad batch of the ring still starts on a multiple of four.
TEST_F(R3DTest, RibbonsRunTheirTextureAlongThePathAndKeepTheRingAligned) {
  Run("R3D.DrawSprite1DOF(0, 0, 0, 10, 0, 0, 2, 255, nil, 1)");
  ASSERT_EQ(record->draws.size(), 1u);
  // Each point gives a pair of vertices, and a strip of 2n vertices holds 2n - 2 triangles: two
  // points make 2 triangles, and the three points further down make 4.
  EXPECT_EQ(record->draws[0].primitives, 2);
  std::vector<SimpleVertex> v = DrawnVertices(*record, *graphics, 4);
  // Both vertices of a pair share the coordinate along the path, while the other coordinate runs
  // from 0 to 1 across the ribbon.
  const float along1[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[size_t(i)].tex.u, along1[i]) << i;
  EXPECT_EQ(v[0].tex.v, 0.0f);
  EXPECT_EQ(v[1].tex.v, 1.0f);

  record->ClearLog();
  Run("local s = R3D.Spr_Create(2, 255, nil, 11) "
      "R3D.Spr_AddPoint(s, 0, 0, 0) R3D.Spr_AddPoint(s, 0, 5, 0) R3D.Spr_AddPoint(s, 0, 10, 0) "
      "R3D.Spr_Render(s)");
  ASSERT_EQ(record->draws.size(), 1u);
  EXPECT_EQ(record->draws[0].primitives, 4);
  v = DrawnVertices(*record, *graphics, 6);
  // Mode 11 alternates by point instead of stretching the texture: the three pairs get 0, 1 and 0
  // again.
  const float along11[6] = {0, 0, 1, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[size_t(i)].tex.u, along11[i]) << i;
  // Six vertices taken: the next batch starts at the next multiple of 4.
  const int ribbonStart = record->draws[0].first;
  SpriteRing& ring = graphics->particles.GetVBuf();
  ASSERT_NE(ring.Take(4), nullptr);
  ring.Unlock();
  // Rounds the end of the ribbon up to a multiple of four. If the ribbon began at 4, its six
  // vertices would end at 10, and (4 + 6 + 3) / 4 * 4 gives 12.
  EXPECT_EQ(ring.Start(), (ribbonStart + 6 + 3) / 4 * 4);

  // Fewer than two points draw nothing.
  record->ClearLog();
  Run("local s = R3D.Spr_Create(2, 255) R3D.Spr_AddPoint(s, 1, 1, 1) R3D.Spr_Render(s)");
  EXPECT_TRUE(record->draws.empty());
}

// A ribbon is a handle: rendered once and gone; a second render, a point
// added afterwards, a forged value or nil do nothing; one never rendered
// goes with the Lua state (the leak checker watches).
TEST_F(R3DTest, RibbonHandlesSurviveMisuseWithoutDoubleFreeOrLeak) {
  ScriptHandles* handles = ScriptHandles::Of(script.GetState());
  ASSERT_NE(handles, nullptr);
  // Counts are compared with this starting value, so handles the Lua state may already hold do not
  // matter.
  const int before = handles->Count();
  Run("s = R3D.Spr_Create(2, 255) R3D.Spr_AddPoint(s, 0, 0, 0) R3D.Spr_AddPoint(s, 1, 0, 0)");
  EXPECT_EQ(handles->Count(), before + 1);
  Run("R3D.Spr_Render(s)");
  EXPECT_EQ(handles->Count(), before);
  EXPECT_EQ(record->draws.size(), 1u);
  // The global s still holds the old handle value after the ribbon is gone. The draw count must
  // stay at one, and the handle count must not move either.
  Run("R3D.Spr_Render(s) R3D.Spr_AddPoint(s, 2, 0, 0) R3D.Spr_Render(s)");
  Run("R3D.Spr_Render(nil) R3D.Spr_AddPoint(nil, 1, 1, 1) R3D.Spr_Render()");
  // A handle of another kind (a point list) is no sprite.
  Run("local other = VARRAY.Create() VARRAY.AddPoint(other, 0, 0, 0) "
      "R3D.Spr_AddPoint(other, 1, 1, 1) R3D.Spr_Render(other) VARRAY.Delete(other)");
  EXPECT_EQ(record->draws.size(), 1u);
  EXPECT_EQ(handles->Count(), before);
  Run("kept = R3D.Spr_Create(1, 255) R3D.Spr_AddPoint(kept, 0, 0, 0)");
  EXPECT_EQ(handles->Count(), before + 1);
}

// A ribbon the scripts hold is engine memory they own: the ribbon and its
// points count against their memory limit until Spr_Render frees it, so a
// script that makes ribbons and never renders them, or adds points without
// end, fails with "not enough memory" instead of taking the machine's.
TEST_F(R3DTest, HeldRibbonsCountAgainstTheScriptMemoryLimit) {
  lua_State* L = script.GetState();
  const size_t limit = ScriptHeapLimit(L);
  // The engine's share is measured apart from Lua's own heap, so the test can tell ribbon memory
  // from the tables that hold the handles.
  const uint64_t before = ScriptHeapEngineBytes(L);
  const char* const cases[] = {
      "for i = 1, 1e6 do Kept[i] = R3D.Spr_Create(2, 255) end",
      "local s = R3D.Spr_Create(2, 255) Kept[1] = s for i = 1, 1e6 do R3D.Spr_AddPoint(s, i, 0, 0) end",
  };
  for (const char* made : cases) {
    SCOPED_TRACE(made);
    // Leaves one mebibyte of room above what is in use. Both loops would run a million times, so
    // the limit is what has to end them: the first with many empty ribbons, the second with one
    // that keeps growing.
    ScriptHeapSetLimit(L, ScriptHeapBytesInUse(L) + before + (1 << 20));
    // Kept, ok and message are globals, so they outlive the failed call. pcall turns the error
    // into a result, and Kept still reaches the ribbons that have to be freed.
    Run(std::string("Kept = {} ok, message = pcall(function() ") + made + " end)");
    const uint64_t held = ScriptHeapEngineBytes(L);
    // The scripts' heap is full now: the checks run Lua with room again.
    ScriptHeapSetLimit(L, limit);
    EXPECT_EQ(Value("ok and 1 or 0"), 0);
    EXPECT_EQ(Text("message"), "not enough memory");
    // At least half of the room must have gone to the engine's side. If only Lua's table had
    // filled the limit, this would fail even though the message was right.
    EXPECT_GT(held, before + (1 << 19));
    // Rendered, a ribbon gives its room back.
    Run("for _, s in ipairs(Kept) do R3D.Spr_Render(s) end Kept = nil");
    EXPECT_EQ(ScriptHeapEngineBytes(L), before);
  }
}

TEST_F(R3DTest, APathIsDrawnOnlyWhileThePathLibraryListsItForTheActiveWorld) {
  // A route along a line of waypoints in the level without zones.
  AddLine(*world.pathfinder->GetWaypointsInZone(-1),
          {Vector(0, 0, 0), Vector(2, 0, 0), Vector(4, 0, 0), Vector(6, 0, 0), Vector(8, 0, 0)});
  WaypointGPath path;
  path.Init(world.pathfinder, GAStarDistanceHeuristic, 0);
  // Asserts that a route of some length was found. Otherwise the path would have nothing to draw,
  // and the zeros expected below would prove nothing.
  ASSERT_GT(world.pathfinder->GetShortestPath(Vector(0, 0, 0), Vector(8, 0, 0),
                                              GAStarDistanceHeuristic, path, 0),
            0.0f);
  // A follower of a pathfinder of another world.
  World elsewhere;
  WaypointGPath foreign;
  foreign.Init(elsewhere.pathfinder, GAStarDistanceHeuristic, 0);
  // Both paths are listed, so being in the list cannot be why the foreign one is refused: its
  // pathfinder belongs to another world. They are local objects and have to leave the list before
  // the test returns.
  RegisterScriptPath(&path);
  RegisterScriptPath(&foreign);

  lua_State* L = script.GetState();
  // push must leave exactly one value on the Lua stack, which lua_setglobal then takes off as p.
  // The log is cleared after that, so the result counts the draws of this one DrawPath call.
  const auto drawsWith = [&](const std::function<void()>& push) {
    push();
    lua_setglobal(L, "p");
    record->ClearLog();
    Run("R3D.DrawPath(p)");
    return Count(NullOp::Draw);
  };
  EXPECT_GT(drawsWith([&] { lua_pushlightuserdata(L, &path); }), 0);
  const struct {
    const char* what;
    std::function<void()> push;
  } kNothing[] = {
      {"nil", [&] { lua_pushnil(L); }},
      {"a forged pointer", [&] { lua_pushlightuserdata(L, reinterpret_cast<char*>(&path) + 4); }},
      {"a null pointer", [&] { lua_pushlightuserdata(L, nullptr); }},
      {"another world's path", [&] { lua_pushlightuserdata(L, &foreign); }},
      {"a number", [&] { lua_pushnumber(L, 12345678.0); }},
      {"a string", [&] { lua_pushstring(L, "path"); }},
      {"a table", [&] { lua_newtable(L); }},
  };
  // The forged pointer lies four bytes inside a listed path, so only an exact match of the address
  // may count. The number, string and table must be turned down by their type.
  for (const auto& c : kNothing) EXPECT_EQ(drawsWith(c.push), 0) << c.what;
  record->ClearLog();
  Run("R3D.DrawPath()");
  EXPECT_EQ(Count(NullOp::Draw), 0);

  // Without the pathfinding layer's drawer nothing is drawn.
  const ScriptPathDrawer drawer = SetScriptPathDrawer(nullptr);
  EXPECT_EQ(drawsWith([&] { lua_pushlightuserdata(L, &path); }), 0);
  EXPECT_EQ(SetScriptPathDrawer(drawer), nullptr);

  // Released by the library: the same pointer is stale.
  UnregisterScriptPath(&path);
  UnregisterScriptPath(&foreign);
  // The path object itself is still alive here, so the missing draws come from the list alone and
  // not from freed memory.
  EXPECT_EQ(drawsWith([&] { lua_pushlightuserdata(L, &path); }), 0);
}

TEST_F(R3DTest, ParticleDetailAndDecalsReachTheirSystemsLinks) {
  EffectsRecorder recorder;
  const EffectSettingsLinks before = SetEffectSettingsLinks({&recorder, &recorder});
  // A missing argument counts as level 0 and as false, so the second call of each pair notes
  // "detail 0" and "age".
  Run("R3D.SetParticlesDetail(1) R3D.SetParticlesDetail() R3D.KeepDecals(true) R3D.KeepDecals()");
  EXPECT_EQ(recorder.notes, (std::vector<std::string>{"detail 1", "detail 0", "keep", "age"}));
  // Without a graphics device (a dedicated server) neither is set.
  recorder.notes.clear();
  link.graphics = nullptr;
  Run("R3D.SetParticlesDetail(2) R3D.KeepDecals(true)");
  EXPECT_TRUE(recorder.notes.empty());
  SetEffectSettingsLinks(before);
  // The defaults: the graphics device's particle system takes the level,
  // its decal system the keep flag.
  link.graphics = graphics;
  // The recorder is out of the links now, so its notes must stay empty while the device's own
  // systems take the values.
  Run("R3D.SetParticlesDetail(2) R3D.KeepDecals(true)");
  EXPECT_TRUE(recorder.notes.empty());
  EXPECT_EQ(graphics->particles.detailLevel, 2);
  EXPECT_TRUE(graphics->decals.keepDecals);
  Run("R3D.KeepDecals(false)");
  EXPECT_FALSE(graphics->decals.keepDecals);
  Run("R3D.SetParticlesDetail(1)");
  EXPECT_EQ(graphics->particles.detailLevel, 1);
}

TEST_F(R3DTest, WithoutAGraphicsDeviceNothingIsDrawnAndTheViewAnswersDefaults) {
  // Only the link loses the device. The object lives on, so its log and its bloom switch can still
  // be read to show that nothing reached it.
  link.graphics = nullptr;
  Run("R3D.RenderLine(0, 0, 0, 1, 1, 1) R3D.DrawSphere(1) R3D.SetResolution('800x600')"
      " R3D.EnableBloom(true) R3D.Flip()");
  EXPECT_TRUE(record->log.empty());
  EXPECT_EQ(Values("R3D.ScreenSize()"), (std::vector<double>{640, 480}));
  EXPECT_EQ(Value("R3D.GetCameraFOV()"), 90.0);
  EXPECT_EQ(Values("R3D.ScreenTo3D(1, 2)"), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(Value("R3D.GetHWClass()"), 0.0);
  EXPECT_EQ(graphics->bloom, 0u);
  // Spr_Create gives nil without a device. The check runs inside the script, where a failing
  // assert raises a Lua error.
  Run("local s = R3D.Spr_Create(1) assert(s == nil) R3D.DrawSprite(0, 0, 0, 1) "
      "R3D.DrawSprite1DOF(0, 0, 0, 1, 1, 1, 1)");
  EXPECT_TRUE(record->log.empty());
}

// The calls of a change of video settings: the mode, the blank frame, the
// picture settings, the screen constants and the fog switch.
std::vector<NullOp> VideoCalls(const NullDeviceRecord& record) {
  // Other calls are filtered out, so the tests can compare the order of these steps exactly
  // without depending on whatever else the device logs between them.
  static const std::set<NullOp> kVideo = {
      NullOp::SetMode,  NullOp::BeginFrame, NullOp::ClearColor,
      NullOp::EndFrame, NullOp::Present,    NullOp::SetContrastGammaAndBrightness,
      NullOp::SetVertexShaderConstants,     NullOp::EnableFog};
  std::vector<NullOp> ops;
  for (const NullCall& call : record.log)
    if (kVideo.count(call.op)) ops.push_back(call.op);
  return ops;
}

TEST_F(R3DTest, VideoSettingsSetTheModeThenApplyTheConfigurationInOrder) {
  InputRecorder input(script);
  link.input = &input;
  EffectsRecorder effects;
  const EffectSettingsLinks before = SetEffectSettingsLinks({&effects, &effects});
  Run("Cfg = { Gamma = 0.8 }");
  Run("R3D.ApplyVideoSettings('800x600', false)");
  // Put back before the first check, because the recorder is a local object and a failing ASSERT
  // further down leaves the test at once.
  SetEffectSettingsLinks(before);

  const std::vector<NullOp> expected = {
      NullOp::SetMode,    NullOp::BeginFrame, NullOp::ClearColor,
      NullOp::EndFrame,   NullOp::Present,    NullOp::SetContrastGammaAndBrightness,
      NullOp::SetVertexShaderConstants,       NullOp::SetVertexShaderConstants,
      NullOp::EnableFog};
  // The list fixes the order as well as the calls: the mode first, then one blank frame from begin
  // to present, and only then the picture settings, the constants and the fog.
  EXPECT_EQ(VideoCalls(*record), expected);
  const WindowHandle window = graphics->FullScreenHWND();
  const NullCall* mode = record->LastCall(NullOp::SetMode);
  EXPECT_EQ(mode->args[0], 800);
  EXPECT_EQ(mode->args[1], 600);
  EXPECT_EQ(mode->args[2], 0);
  // The window took the mode's size, and the blank frame and the view with
  // it: what R3D reports is what is drawn.
  const NullCall* frame = record->LastCall(NullOp::BeginFrame);
  EXPECT_EQ(frame->args[2], 800);
  EXPECT_EQ(frame->args[3], 600);
  EXPECT_EQ(Values("R3D.ScreenSize()"), (std::vector<double>{800, 600}));
  EXPECT_EQ(Value("R3D.IsFullscreen() and 1 or 0"), 0.0);
  EXPECT_EQ(record->LastCall(NullOp::ClearColor)->args[0], 0);
  EXPECT_EQ(record->LastCall(NullOp::Present)->args[0], int32_t(window));
  // Contrast and brightness by default, the configured gamma.
  EXPECT_FLOAT_EQ(record->state.contrast, 0.5f);
  EXPECT_FLOAT_EQ(record->state.gamma, 0.8f);
  EXPECT_FLOAT_EQ(record->state.brightness, 0.5f);
  // Registers 4 to 7: the view's world-to-screen matrix, transposed;
  // register 8 the shaders' constants.
  std::vector<const NullCall*> constants;
  // Collects pointers into the log, which hold only as long as no further call is logged. They are
  // used up before the next script runs.
  for (const NullCall& call : record->log)
    if (call.op == NullOp::SetVertexShaderConstants) constants.push_back(&call);
  ASSERT_EQ(constants.size(), 2u);
  const Matrix transposed = view->GetViewport().worldToScreen.GetTransposed();
  EXPECT_EQ(constants[0]->args[0], 4);
  EXPECT_EQ(constants[0]->args[1], 4);
  // Compares the first of the four registers. Its floats are the first row of the transposed
  // matrix, which is the first column of worldToScreen.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(constants[0]->floats[i], transposed.m[0][i]);
  EXPECT_EQ(constants[1]->args[0], 8);
  EXPECT_EQ(constants[1]->args[1], 1);
  EXPECT_EQ(std::vector<float>(constants[1]->floats, constants[1]->floats + 4),
            (std::vector<float>{27.5f, 765.0f, 1.0f, 0.5f}));
  EXPECT_EQ(record->LastCall(NullOp::EnableFog)->args[0], 0);
  // The window went to the input system before its state was reset and the
  // mouse read and centred.
  EXPECT_EQ(input.notes, (std::vector<std::string>{"window " + std::to_string(window), "reset",
                                                   "update mouse", "centre mouse"}));
  // Cfg holds only Gamma here, so the particle detail and the decals' stay time arrive as 0.
  EXPECT_EQ(effects.notes, (std::vector<std::string>{"detail 0", "stay 0.000000"}));

  // Full screen on a mode the device has.
  Run("R3D.ApplyVideoSettings('640X480', true)");
  EXPECT_TRUE(record->fullScreen);
  EXPECT_EQ(Value("R3D.IsFullscreen() and 1 or 0"), 1.0);
}

TEST_F(R3DTest, VideoSettingsReadTheConfigurationAndWhatTheDeviceCanDo) {
  constexpr const char* kAll =
      "Cfg = { Gamma = 2, Brightness = 0.25, Contrast = 0.75, Shadows = 3, Bloom = true,"
      " WarpEffects = true, WaterFX = 2, ParticlesDetail = 1, DecalsStayTime = 2.5 }";
  // Each row pairs a configuration and a device with the state expected afterwards. In the last
  // row Shadows = 2 has bit 0 clear and is off, Bloom = 0 is off although 0 counts as true in Lua
  // itself, WarpEffects = 1 is on, and the text for Gamma falls back to 1.0.
  const struct {
    const char* what;
    const char* cfg;
    int hwClass;
    unsigned caps;
    float contrast, gamma, brightness;
    unsigned shadows, bloom, warp;
    int water;
    std::vector<std::string> effects;
  } cases[] = {
      {"missing keys read as 0 or false", "Cfg = {}", 6, kCapsWater, 0.5f, 1.0f, 0.5f, 0, 0, 0,
       0, {"detail 0", "stay 0.000000"}},
      {"no Cfg at all", "Cfg = nil", 6, kCapsWater, 0.5f, 1.0f, 0.5f, 0, 0, 0, 0,
       {"detail 0", "stay 0.000000"}},
      {"every key", kAll, 5, kCapsWater, 0.75f, 2.0f, 0.25f, 1, 1, 1, 2,
       {"detail 1", "stay 2.500000"}},
      {"warp effects need class 5", kAll, 4, kCapsWater, 0.75f, 2.0f, 0.25f, 1, 1, 0, 2,
       {"detail 1", "stay 2.500000"}},
      {"water needs the device's water", kAll, 6, 0, 0.75f, 2.0f, 0.25f, 1, 1, 1, 0,
       {"detail 1", "stay 2.500000"}},
      {"shadows take bit 0, switches read numbers, a text is no number",
       "Cfg = { Shadows = 2, Bloom = 0, WarpEffects = 1, Gamma = 'bright' }", 6, kCapsWater,
       0.5f, 1.0f, 0.5f, 0, 0, 1, 0, {"detail 0", "stay 0.000000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    graphics->device->hwClass = c.hwClass;
    graphics->device->caps = c.caps;
    // The switches start on and the water at 7, a value no row expects, so a 0 afterwards proves
    // that the setting was written and not merely left alone.
    graphics->shadows = graphics->bloom = graphics->warpEffects = 1;
    world.waterQuality = 7;
    EffectsRecorder effects;
    const EffectSettingsLinks before = SetEffectSettingsLinks({&effects, &effects});
    Run(c.cfg);
    Run("R3D.ApplyVideoSettings()");
    SetEffectSettingsLinks(before);
    EXPECT_FLOAT_EQ(record->state.contrast, c.contrast);
    EXPECT_FLOAT_EQ(record->state.gamma, c.gamma);
    EXPECT_FLOAT_EQ(record->state.brightness, c.brightness);
    EXPECT_EQ(graphics->shadows, c.shadows);
    EXPECT_EQ(graphics->bloom, c.bloom);
    EXPECT_EQ(graphics->warpEffects, c.warp);
    EXPECT_EQ(world.waterQuality, c.water);
    EXPECT_EQ(effects.notes, c.effects);
  }
}

TEST_F(R3DTest, TexturesAreMadeAgainOnlyWhenATextureQualityChanged) {
  testimage::Tga picture;
  picture.width = 64;
  picture.height = 32;
  picture.texels = testimage::Pattern(64, 32);
  // Written below the data folder chosen in SetUp, so CreateTexture finds the picture by its bare
  // name.
  settings.Write("data/textures/arch.tga", testimage::TgaFile(picture));
  Texture* arch = graphics->materials->CreateTexture("arch", 0, 0);
  ASSERT_NE(arch, nullptr);
  ASSERT_EQ(arch->imageWidth, 64);
  // Applies one configuration and returns how many device textures it made. The log is cleared
  // just before the call, so each result stands alone.
  const auto remade = [&](const std::string& cfg) {
    Run(cfg);
    record->ClearLog();
    Run("R3D.ApplyVideoSettings()");
    return Count(NullOp::CreateDeviceTexture);
  };
  EXPECT_GT(remade("Cfg = { TextureQualityArchitecture = 1 }"), 0);
  EXPECT_EQ(graphics->device->textureQuality[0], 1);
  // Quality 1 halves the picture, from 64 texels wide to 32. A higher number therefore means a
  // smaller texture, and 0 is full size.
  EXPECT_EQ(arch->imageWidth, 32);
  EXPECT_EQ(remade("Cfg = { TextureQualityArchitecture = 1 }"), 0) << "nothing changed";
  // Architecture keeps its value and only the skies change, yet the one loaded texture is made
  // again: a change in one quality is enough to remake it.
  EXPECT_EQ(remade("Cfg = { TextureQualityArchitecture = 1, TextureQualitySkies = 2 }"), 1);
  EXPECT_EQ(graphics->device->textureQuality[3], 2);
  // Missing keys are quality 0 again: full size.
  EXPECT_EQ(remade("Cfg = {}"), 1);
  EXPECT_EQ(arch->imageWidth, 64);
}

TEST_F(R3DTest, VideoSettingsNeedAGraphicsDeviceAViewAndItsWorld) {
  InputRecorder input(script);
  link.input = &input;
  // Each row takes one requirement away and gives it back before the checks, so the next row again
  // lacks exactly one thing.
  const struct {
    const char* what;
    std::function<void()> take, give;
  } cases[] = {
      {"no world", [&] { view->SetWorld(nullptr); }, [&] { view->SetWorld(&world); }},
      {"no active view", [&] { graphics->SetViewAsActive(nullptr); },
       [&] { graphics->SetViewAsActive(view); }},
      {"no graphics device", [&] { link.graphics = nullptr; }, [&] { link.graphics = graphics; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.take();
    record->ClearLog();
    Run("Cfg = { Shadows = 0 } R3D.ApplyVideoSettings('800x600', true)");
    c.give();
    EXPECT_TRUE(record->log.empty());
    EXPECT_TRUE(input.notes.empty());
    // The script asks for shadows off, so the 1 still standing shows that the configuration was
    // not applied in part either.
    EXPECT_EQ(graphics->shadows, 1u);
  }
}

TEST_F(R3DTest, TheResolutionTextReachesSetResolutionAsAnArgumentNeverAsSource) {
  // The text holds a double quote and a closing bracket. Pasted into a piece of Lua source, it
  // would end the string there and run the assignment to Injected.
  Run("R3D.ApplyVideoSettings('800x600\", true) Injected = 1 --', false)");
  EXPECT_EQ(Value("Injected == nil and 1 or 0"), 1.0);
  // The size at the front of the text is still read as 800x600, and full screen follows the
  // separate false argument, not the word true inside the text.
  EXPECT_EQ(record->width, 800);
  EXPECT_FALSE(record->fullScreen);
}

}  // namespace
