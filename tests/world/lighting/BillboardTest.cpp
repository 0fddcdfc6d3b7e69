// Billboards and coronas: the size by camera distance and the box, the
// fade that continues from the current opacity, the records, and the draw
// over the null renderer (a graphics device of the test's own with its
// sprite ring, a camera at the origin looking down -z, and a physics link whose line test
// the test decides and counts).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "scene/view/View.h"
#include "system/ORVSystem.h"
#include "tests/support/BothFileForms.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/lighting/Billboard.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

TEST(Billboard, SizeFollowsTheCameraDistanceAndTheBoxHasAFloor) {
  Billboard billboard;
  billboard.nearDistance = 1;
  billboard.farDistance = 10;
  billboard.nearSize = 0.5f;
  billboard.farSize = 4;
  const struct {
    float distance, size;
  } cases[] = {{0.2f, 0.5f}, {1, 0.5f}, {5.5f, 2.25f}, {10, 4}, {50, 4}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(billboard.SizeAtDistance(c.distance), c.size) << c.distance;

  // Half the size, but never below 0.2; the world box follows the matrix.
  billboard.SetPosition(Vector(1, 2, 3));
  for (const auto& c : {std::pair{0.2f, 0.2f}, std::pair{0.4f, 0.2f}, std::pair{4.0f, 2.0f}}) {
    billboard.size = c.first;
    billboard.UpdateBBox();
    EXPECT_FLOAT_EQ(billboard.localBox.max.x, c.second) << c.first;
    EXPECT_FLOAT_EQ(billboard.worldBox.Min().y, 2.0f - c.second) << c.first;
  }
}

TEST(Billboard, AFadeContinuesFromTheCurrentOpacity) {
  Billboard billboard;  // maxAlpha 0.4, both fades 0.5 s
  billboard.FadeTick(true, 0.5f);
  EXPECT_FLOAT_EQ(billboard.alpha, 0.4f);
  billboard.FadeTick(false, 0.25f);
  EXPECT_FLOAT_EQ(billboard.alpha, 0.2f);
  // Seen again half-way out: on from 0.2, not from 0.
  billboard.FadeTick(true, 0.125f);
  EXPECT_FLOAT_EQ(billboard.alpha, 0.3f);
  billboard.FadeTick(false, 1.0f);
  EXPECT_EQ(billboard.alpha, 0.0f);
  EXPECT_EQ(billboard.fadeTimer, 0.0f);

  // Fade times and opacity of zero or less are taken as tiny: no division
  // by zero, the fade is over at once.
  billboard.fadeInTime = 0;
  billboard.maxAlpha = -1;
  billboard.FadeTick(true, 0.01f);
  EXPECT_FLOAT_EQ(billboard.alpha, billboard.maxAlpha);
  EXPECT_GT(billboard.fadeInTime, 0.0f);
}

TEST(Billboard, SetCoronaChoosesTheDrawCategory) {
  Billboard billboard;
  EXPECT_EQ(billboard.gunPass, 4);
  billboard.SetCorona(true);
  EXPECT_TRUE(billboard.IsCorona());
  EXPECT_EQ(billboard.gunPass, 6);
  billboard.SetCorona(false);
  EXPECT_EQ(billboard.gunPass, 4);
}

std::vector<unsigned char> Saved(Billboard& billboard) {
  return WrittenToBothForms([&](GFile* out) { return billboard.SaveEntity(out); });
}

// Reads a record from the tag on (the world's loader reads up to it).
bool Load(Billboard& billboard, const std::vector<unsigned char>& bytes, size_t n) {
  const size_t header = 4 + 4 + 4 + 4 + 1;  // kind, two empty names, scale, flag
  GMemFile in;
  EXPECT_TRUE(in.Open(const_cast<unsigned char*>(bytes.data()) + header, long(n - header), false));
  return billboard.LoadEntity(&in);
}

TEST(Billboard, RecordsRoundTripAndDamagedOnesAreRefusedWhole) {
  Billboard billboard;
  billboard.SetCorona(true);
  billboard.blendMode = 2;
  billboard.textureName = "glow.tga";
  billboard.colour = 0x00FF8040;
  billboard.maxAlpha = 0.8f;
  billboard.farSize = 6;
  billboard.maxDistance = 40;
  billboard.alpha = 0.25f;
  billboard.aux1 = 7;
  billboard.timeToDie = 9.0f;
  billboard.SetPosition(Vector(1, 2, 3));
  const std::vector<unsigned char> bytes = Saved(billboard);

  Billboard loaded;
  ASSERT_TRUE(Load(loaded, bytes, bytes.size()));
  EXPECT_TRUE(loaded.IsCorona());
  EXPECT_EQ(loaded.gunPass, 6);
  EXPECT_EQ(loaded.blendMode, 2);
  EXPECT_EQ(loaded.textureName, String("glow.tga"));
  EXPECT_EQ(loaded.colour, 0x00FF8040u);
  EXPECT_EQ(loaded.maxAlpha, 0.8f);
  EXPECT_EQ(loaded.maxDistance, 40.0f);
  EXPECT_EQ(loaded.alpha, 0.25f);
  // The size starts at the far size, the box around the loaded place.
  EXPECT_EQ(loaded.size, 6.0f);
  EXPECT_EQ(loaded.GetWorldPosition(), Vector(1, 2, 3));
  EXPECT_FLOAT_EQ(loaded.worldBox.Max().z, 6.0f);

  // A refused record leaves the billboard as it was: its own fields and
  // the entity record's before them.
  const Billboard untouched;
  const auto expectUntouched = [&](const Billboard& fresh, size_t n) {
    EXPECT_FALSE(fresh.IsCorona()) << n;
    EXPECT_EQ(fresh.maxDistance, untouched.maxDistance) << n;
    EXPECT_EQ(fresh.aux1, untouched.aux1) << n;
    EXPECT_EQ(fresh.timeToDie, untouched.timeToDie) << n;
    EXPECT_EQ(fresh.flags, untouched.flags) << n;
    EXPECT_EQ(fresh.gunPass, untouched.gunPass) << n;
  };
  for (size_t n = 17; n < bytes.size(); ++n) {
    Billboard fresh;
    EXPECT_FALSE(Load(fresh, bytes, n)) << n;
    expectUntouched(fresh, n);
  }
  // The block starts after tag, base record, position and rotation.
  const size_t block = 17 + 2 + 37 + 12 + 16;
  const auto patched = [&](size_t at, const void* value, size_t size) {
    std::vector<unsigned char> out = bytes;
    std::memcpy(&out[at], value, size);
    return out;
  };
  const int32_t unknownBlend = 3;
  const float notFinite = NAN;
  const char escape[] = "../x.tga";  // as long as "glow.tga"
  const size_t nameAt = block + 8 + 4;
  const size_t floatsAt = nameAt + sizeof(escape) + 4;
  for (const auto& damaged : {patched(block + 4, &unknownBlend, 4),
                              patched(nameAt, escape, sizeof(escape)),
                              patched(floatsAt + 4 * 10, &notFinite, 4)}) {
    Billboard fresh;
    EXPECT_FALSE(Load(fresh, damaged, damaged.size()));
    expectUntouched(fresh, damaged.size());
  }
}

// --- Drawing ------------------------------------------------------------------------------

class CountingPhysics : public WorldPhysicsLink {
 public:
  bool LineTraceFirstHit(World&, const Vector& from, const Vector& to) override {
    ++traces;
    lastFrom = from;
    lastTo = to;
    return blocked;
  }
  bool blocked = false;
  int traces = 0;
  Vector lastFrom, lastTo;
};

class BillboardDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module.Loaded());
    SetDataFolder((data.Path() + "/data/").c_str());
    previousEngine = GEngine;
    GEngine = &engine;
    previousPhysics = SetWorldPhysicsLink(&physics);
    engine.graphics = new GraphicsDevice;
    engine.graphics->device = module.device;
    engine.graphics->materials = new MaterialSystem(module.device);
    engine.graphics->materials->Init();
    engine.graphics->coronas = true;
    ASSERT_TRUE(engine.graphics->sprites.Init(module.device));
    view = AsView(engine.graphics->CreateView());
    view->Init();
    engine.graphics->SetViewAsActive(view);
    Viewport& viewport = view->GetViewport();
    viewport.nearPlane = 0.1f;
    viewport.farPlane = 1000.0f;
    viewport.Resize(640, 480);
    viewport.Update(view->camera);
    viewport.SetCameraToScreen(1.0f, false);
    viewport.Update(view->camera);

    billboard = static_cast<Billboard*>(world.CreateEntity(kEntityBillboard, nullptr, nullptr));
    ASSERT_NE(billboard, nullptr);
    world.AddEntity(billboard);
    billboard->SetCorona(true);
    billboard->SetPosition(Vector(0, 0, -20));
  }
  void TearDown() override {
    world.Release();
    engine.graphics->sprites.RenderCleanup();
    module.device = nullptr;  // the graphics device shuts it down and unloads it
    delete engine.graphics;
    engine.graphics = nullptr;
    SetWorldPhysicsLink(previousPhysics);
    GEngine = previousEngine;
    SetDataFolder(nullptr);
  }

  // n frames of 1/32 s: the world's tick, then the draw. The line test
  // is due every fourth frame (the first after 0.125 s).
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      billboard->Tick(1.0f / 32);
      billboard->Draw(module.device, int(kPassSecond));
    }
  }
  int Draws() const {
    int count = 0;
    for (const NullCall& call : module.record->log) count += call.op == NullOp::Draw;
    return count;
  }

  TempFolder data;
  NullRenderModule module;
  ORVSystem engine;
  ORVSystem* previousEngine = nullptr;
  CountingPhysics physics;
  WorldPhysicsLink* previousPhysics = nullptr;
  View* view = nullptr;
  World world;
  Billboard* billboard = nullptr;
};

TEST_F(BillboardDrawTest, ACoronaInSightFadesInAndDrawsTwoTrianglesFacingTheCamera) {
  billboard->colour = 0x00FF8000;
  // Hidden until the first line test.
  Frames(3);
  EXPECT_EQ(physics.traces, 0);
  EXPECT_EQ(billboard->alpha, 0.0f);
  Frames(1);
  // Traced from 0.3 past the camera to one unit short of the corona.
  EXPECT_EQ(physics.traces, 1);
  EXPECT_EQ(physics.lastFrom, Vector(0, 0, -0.3f));
  EXPECT_EQ(physics.lastTo, Vector(0, 0, -19));
  EXPECT_GT(billboard->alpha, 0.0f);
  Frames(16);  // over half a second since it was seen: fully faded in
  EXPECT_FLOAT_EQ(billboard->alpha, billboard->maxAlpha);
  // A line test every 0.1 s at most, not every frame.
  EXPECT_EQ(physics.traces, 5);
  // The size at distance 20 is the far size.
  EXPECT_FLOAT_EQ(billboard->size, billboard->farSize);

  module.record->ClearLog();
  Frames(1);
  ASSERT_EQ(Draws(), 1);
  const SpriteRing& ring = engine.graphics->sprites;
  const NullBuffer* buffer = module.record->Buffer(ring.Buffer());
  ASSERT_NE(buffer, nullptr);
  SimpleVertex corners[6];
  std::memcpy(static_cast<void*>(corners), &buffer->bytes[size_t(ring.Start()) * 24],
              sizeof(corners));
  // Alpha 0.4 of 255, the colour's bytes; the square spans the size on
  // the camera's right and up axes about the position.
  const uint32_t colour = uint32_t(0.4f * 255.0f) << 24 | 0xFF8000;
  for (const SimpleVertex& v : corners) {
    EXPECT_EQ(v.color, colour);
    EXPECT_FLOAT_EQ(v.position.z, -20.0f);
    EXPECT_FLOAT_EQ(std::fabs(v.position.x), 4.0f);
    EXPECT_FLOAT_EQ(std::fabs(v.position.y), 4.0f);
  }
  EXPECT_EQ(corners[0].tex.u, 0.0f);
  EXPECT_EQ(corners[2].tex.v, 1.0f);
  EXPECT_EQ(corners[0].position, corners[5].position);
  EXPECT_EQ(corners[2].position, corners[3].position);
  // A corona glows through what stands before it: colour writes only.
  EXPECT_EQ(module.record->state.states.testFlags, kStateColorWrite);
  EXPECT_EQ(module.record->state.states.blend, 1);
  EXPECT_EQ(module.record->state.states.cull, kCullNone);
}

TEST_F(BillboardDrawTest, HiddenFarOrSwitchedOffCoronasFadeOut) {
  struct Case {
    const char* what;
    bool blocked;
    float distance;
    bool coronasOn;
    int traces;  // over the 26 frames: the first, then every fourth
  } cases[] = {
      {"the line is blocked", true, -20, true, 7},
      {"beyond the largest distance", false, -100, true, 0},
      {"behind the camera", false, 20, true, 0},
      {"the corona switch is off", false, -20, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    billboard->alpha = billboard->maxAlpha;  // shown when the case starts
    billboard->wasVisible = 1;
    billboard->occlusionCountdown = 0;
    physics.traces = 0;
    physics.blocked = c.blocked;
    engine.graphics->coronas = c.coronasOn;
    billboard->SetPosition(Vector(0, 0, c.distance));
    Frames(1);
    EXPECT_LT(billboard->alpha, billboard->maxAlpha);
    EXPECT_GT(billboard->alpha, 0.0f);
    Frames(24);
    EXPECT_EQ(billboard->alpha, 0.0f);
    module.record->ClearLog();
    Frames(1);
    EXPECT_EQ(Draws(), 0);
    EXPECT_EQ(physics.traces, c.traces);
  }
}

TEST_F(BillboardDrawTest, APlainBillboardShowsAtFullOpacityAndIsDepthTested) {
  billboard->SetCorona(false);
  billboard->blendMode = 5;
  physics.blocked = true;
  module.record->ClearLog();
  Frames(1);
  EXPECT_EQ(physics.traces, 0);
  EXPECT_EQ(billboard->alpha, billboard->maxAlpha);
  EXPECT_EQ(Draws(), 1);
  EXPECT_EQ(module.record->state.states.testFlags, kStateDepthTest | kStateColorWrite);
  EXPECT_EQ(module.record->state.states.blend, 5);
}

// Whatever the draw before it left on the texture stages (a material's
// projected map modulated by the colour constant, an untextured draw's
// constant colour, a second stage still on), the corona draws its texture
// times its vertex colour on stage 0 alone, with its own coordinates.
TEST_F(BillboardDrawTest, ACoronaSetsItsOwnStagesWhateverTheLastDrawLeft) {
  struct Case {
    const char* what;
    uint8_t colorOp, colorArg, alphaOp, alphaArg, transformKind, coordinates;
  } cases[] = {
      {"a projected map times the colour constant", kStageOpModulate, kStageArgColor,
       kStageOpSelectTexture, 0, kTransformProjected, 1},
      {"the colour constant alone", kStageOpSelectColor, 0, kStageOpSelectColor, 0, 0, 0},
      {"the texture alone, generated coordinates", kStageOpSelectTexture, 0,
       kStageOpSelectTexture, 0, kTransformGenerated, 2},
  };
  billboard->colour = 0x00FF8000;
  Frames(20);  // seen and faded in
  ASSERT_GT(billboard->alpha, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextureStage left[2];
    InitTextureStage(left[0], 0, 0);
    left[0].colorOp = c.colorOp;
    left[0].colorArg = c.colorArg;
    left[0].alphaOp = c.alphaOp;
    left[0].alphaArg = c.alphaArg;
    left[0].transformKind = c.transformKind;
    left[0].coordinates = c.coordinates;
    left[0].matrix.Scaling(Vector(0.5f, 0.5f, 1.0f));
    InitTextureStage(left[1], 1, 0);
    left[1].colorOp = kStageOpModulate;
    left[1].colorArg = kStageArgPrevious;
    module.device->SetTextureStages(left, 2);
    module.record->ClearLog();
    Frames(1);
    ASSERT_EQ(Draws(), 1);
    const TextureStage& first = module.record->state.stages[0];
    EXPECT_EQ(first.colorOp, kStageOpModulate);
    EXPECT_EQ(first.colorArg, kStageArgDiffuse);
    EXPECT_EQ(first.alphaOp, kStageOpModulate);
    EXPECT_EQ(first.alphaArg, kStageArgDiffuse);
    EXPECT_EQ(first.transformKind, 0);
    EXPECT_EQ(first.coordinates, 0);
    EXPECT_EQ(std::memcmp(&first.matrix, &render_detail::kIdentity, sizeof(Matrix)), 0);
    EXPECT_EQ(module.record->state.stages[1].colorOp, kStageOpDisable);
  }
}

}  // namespace
