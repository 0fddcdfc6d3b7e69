// The renderer's effects of the view's frame (bloom, the ghost and demon
// effects, reflections and refraction, the cube map, shadow maps) over the
// null renderer module from Bin/ (its call log and per-draw snapshots),
// with the render window under SDL's dummy video driver and the world's
// render targets made on the null device.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/files/DataPath.h"
#include "core/system/window/MessageHandler.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "rendmod/null/NullRenderDevice.h"
#include "scene/model/Model.h"
#include "scene/screenfx/Bloom.h"
#include "scene/screenfx/Cubemap.h"
#include "scene/screenfx/Reflections.h"
#include "scene/screenfx/ShadowMaps.h"
#include "scene/view/FrameLinks.h"
#include "scene/view/View.h"
#include "system/ORVSystem.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/NullDeviceLogging.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/lighting/Environment.h"
#include "tests/support/NullModulePath.h"

namespace {

constexpr int kTargetSide = 512;

NullDeviceRecord* gTargetRecord = nullptr;

// One draw of an entity with what the device held then.
struct TargetDraw {
  char tag;
  uint32_t pass;
  int target;
  int face;
  Matrix view;
  int depth;
};
std::vector<TargetDraw>* gTargetDraws = nullptr;

class TargetNotingEntity : public Entity {
 public:
  explicit TargetNotingEntity(char t) : tag(t) { flags |= kEntityAlwaysVisible; }
  void Draw(RenderDevice*, int pass) override {
    if (gTargetDraws)
      gTargetDraws->push_back({tag, uint32_t(pass), gTargetRecord->state.renderTarget, gTargetRecord->state.cubeFace,
                         gTargetRecord->state.view, gTargetRecord->state.depthTarget});
  }
  char tag;
};

// A level mesh that notes its draws as 'w' instead of drawing.
class NotingMesh : public WorldMesh {
 public:
  void Draw(RenderDevice*, int pass) override {
    if (gTargetDraws)
      gTargetDraws->push_back({'w', uint32_t(pass), gTargetRecord->state.renderTarget, gTargetRecord->state.cubeFace,
                         gTargetRecord->state.view, gTargetRecord->state.depthTarget});
  }
};

// The frame's text and screens stay out of these tests.
struct QuietUi : FrameUiLink {};

class ScreenEffectsTest : public ::testing::Test {
 protected:
  NullDeviceLogging logging;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("VEX_REGISTRY_INI", (settings / "registry.ini").c_str(), 1);
    SetDataFolder((settings.Path() + "/data/").c_str());
    ClearWindowMessages();
    SetRenderModule(kNullModule);
    module = dlopen(kNullModule, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    recordOf = reinterpret_cast<NullDeviceRecordOfFunc>(dlsym(module, kNullDeviceRecordOfExport));
    // The renderer's own effects and visibility: only the text is quiet.
    previousEngineLinks = SetFrameLinks({&ui, nullptr, nullptr, nullptr});
    gTargetDraws = &drawn;

    graphics = new GraphicsDevice;
    ASSERT_EQ(graphics->Init(1, 0, 0, 0), 1) << RenderModuleError();
    record = recordOf(graphics->device);
    gTargetRecord = record;
    graphics->device->hwClass = kHwClassNV40;
    // The world's texture passes and shadow-map pool use the engine's
    // graphics device.
    previousEngine = GEngine;
    GEngine = &engine;
    engine.graphics = graphics;
    view = AsView(graphics->CreateView());
    view->Init();
    graphics->SetViewAsActive(view);
    world = new World;
    view->SetWorld(world);
    MakeTargets();
  }
  void TearDown() override {
    delete world;
    engine.graphics = nullptr;
    GEngine = previousEngine;
    delete graphics;
    gTargetDraws = nullptr;
    gTargetRecord = nullptr;
    SetFrameLinks(previousEngineLinks);
    dlclose(module);
    SetRenderModule(nullptr);
    SetDataFolder(nullptr);
    unsetenv("VEX_REGISTRY_INI");
    ClearWindowMessages();
  }

  Texture* Target(uint8_t kind, int side = kTargetSide) {
    auto* target = new Texture(kind);
    target->surfaceWidth = target->surfaceHeight = side;
    graphics->device->CreateDeviceTexture(target);
    EXPECT_GT(target->handle, 0);
    return target;
  }
  // The world frees its targets.
  void MakeTargets() {
    WorldRenderTargets& t = world->renderTargets;
    t.view = Target(kTextureTarget20);
    t.world = Target(kTextureTarget21);
    t.waterPass = Target(kTextureTarget21);
    t.reflection = Target(kTextureTarget20);
    t.refraction = Target(kTextureTarget20);
    for (Texture*& effect : t.effects) effect = Target(kTextureTarget20);
    t.cubeMap = Target(kTextureTarget19, 64);
    t.cubeMapDepth = Target(kTextureTarget21, 64);
  }

  TargetNotingEntity* Add(char tag, int category = 1) {
    auto* entity = new TargetNotingEntity(tag);
    entity->gunPass = category;
    world->AddEntity(entity);
    return entity;
  }
  // A horizontal reflecting quad of 2 x 2 centred on c (its plane faces up).
  WorldMesh* Water(const char* name, const Vector& c, int kind) {
    WorldMesh* mesh = levelmesh::Quad(name, c + Vector(-1, 0, -1), c + Vector(1, 0, -1),
                                      c + Vector(1, 0, 1), c + Vector(-1, 0, 1));
    mesh->RecomputeBox();
    mesh->aux3 = kind;
    mesh->flags |= kEntityAlwaysVisible;
    world->AddEntity(mesh);
    return mesh;
  }

  void Frame() {
    record->ClearLog();
    drawn.clear();
    view->Render(0.02f);
  }

  // The calls after the frame's first call of op (all of them for Count).
  std::vector<NullCall> CallsAfter(NullOp op) const {
    std::vector<NullCall> out;
    bool on = op == NullOp::Count;
    for (const NullCall& call : record->log) {
      if (on) out.push_back(call);
      if (call.op == op) on = true;
    }
    return out;
  }
  std::vector<const NullDraw*> DrawsAfter(NullOp op) const {
    std::vector<const NullDraw*> out;
    for (const NullCall& call : CallsAfter(op))
      if (call.op == NullOp::Draw && call.draw >= 0) out.push_back(&record->draws[size_t(call.draw)]);
    return out;
  }
  // The render targets set, a target set again at once counted once (a
  // picture binds its target to clear it and again in its frame).
  std::vector<int> TargetsAfter(NullOp op) const {
    std::vector<int> out;
    for (const NullCall& call : CallsAfter(op))
      if (call.op == NullOp::SetRenderTarget && (out.empty() || out.back() != call.args[0]))
        out.push_back(call.args[0]);
    return out;
  }
  int Handle(const Texture* t) const { return t->handle; }
  // The depth textures a colour target was bound with this frame (0: the
  // device's own), each once.
  std::set<int> DepthsWith(int target) const {
    std::set<int> out;
    for (const NullCall& call : record->log)
      if (call.op == NullOp::SetRenderTarget && call.args[0] == target) out.insert(call.args[1]);
    return out;
  }

  TempFolder settings;
  void* module = nullptr;
  NullDeviceRecordOfFunc recordOf = nullptr;
  FrameLinks previousEngineLinks;
  QuietUi ui;
  ORVSystem engine;
  ORVSystem* previousEngine = nullptr;
  std::vector<TargetDraw> drawn;
  GraphicsDevice* graphics = nullptr;
  NullDeviceRecord* record = nullptr;
  View* view = nullptr;
  World* world = nullptr;
};

void ExpectMatrixNear(const Matrix& actual, const Matrix& expected, float tolerance = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "row " << r << " column " << c;
}

void ExpectRegister(const float* actual, std::initializer_list<float> expected, const char* what) {
  int i = 0;
  for (const float e : expected) EXPECT_NEAR(actual[i++], e, 1e-6f) << what << " [" << i - 1 << "]";
}

// --- Bloom ------------------------------------------------------------------------------

TEST(BloomWeightsTest, TheWeightsAreTheGaussianOfTheWidthScaledByTheIntensity) {
  const struct {
    float intensity;
    float weights[7];
  } cases[] = {
      {1.0f, {0.0997356f, 0.0966670f, 0.0880163f, 0.0752844f, 0.0604927f, 0.0456623f, 0.0323794f}},
      {2.5f,
       {0.249339f, 0.2416675f, 0.2200408f, 0.188211f, 0.15123175f, 0.11415575f, 0.0809485f}},
      {0.0f, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    float state[9] = {1.0f, 1.0f};
    EXPECT_TRUE(BloomWeights(state, c.intensity, kBloomWidth));
    EXPECT_EQ(state[0], c.intensity);
    EXPECT_EQ(state[1], kBloomWidth);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(state[2 + i], c.weights[i], 1e-6f) << c.intensity << " " << i;
  }
}

TEST(BloomWeightsTest, TheSamePairKeepsTheWeightsAndANewIntensityMakesThemOnce) {
  float state[9] = {1.0f, 1.0f};
  ASSERT_TRUE(BloomWeights(state, 1.0f, kBloomWidth));
  state[2] = 123.0f;  // marks the weights as they are
  EXPECT_FALSE(BloomWeights(state, 1.0f, kBloomWidth));
  EXPECT_EQ(state[2], 123.0f);
  EXPECT_TRUE(BloomWeights(state, 0.5f, kBloomWidth));
  EXPECT_NEAR(state[2], 0.0498678f, 1e-6f);
  EXPECT_FALSE(BloomWeights(state, 0.5f, kBloomWidth));
}

TEST_F(ScreenEffectsTest, BloomAtClassSixBlursAcrossIntoBThenDownIntoAAndAddsAOverTheWindow) {
  Add('a');
  graphics->bloom = 1;
  world->bloomParams[0] = 0.4f;
  world->bloomParams[1] = 1.0f;
  const uint32_t tint = 0xFF806040u;
  std::memcpy(&world->bloomParams[2], &tint, 4);
  Frame();
  const int a = Handle(world->renderTargets.reflection);
  const int b = Handle(world->renderTargets.refraction);
  // The screen copy, then A, B, A: the bright pass, across, down.
  EXPECT_EQ(TargetsAfter(NullOp::CopyBackBufferToTexture), (std::vector<int>{a, b, a}));
  const std::vector<const NullDraw*> draws = DrawsAfter(NullOp::CopyBackBufferToTexture);
  ASSERT_EQ(draws.size(), 4u);

  const NullState& bright = draws[0]->state;
  EXPECT_EQ(bright.renderTarget, a);
  ExpectRegister(bright.pixelConstants[0], {0.3f, 0.6f, 0.11f, 0.4f}, "bright pass");

  const float w[7] = {0.0997356f, 0.0966670f, 0.0880163f, 0.0752844f,
                      0.0604927f, 0.0456623f, 0.0323794f};
  const float x = 0.00244141f;  // 1.25 texels of 512
  for (int pass = 1; pass <= 2; ++pass) {
    const NullState& s = draws[size_t(pass)]->state;
    SCOPED_TRACE(pass == 1 ? "across" : "down");
    EXPECT_EQ(s.renderTarget, pass == 1 ? b : a);
    const int axis = pass == 1 ? 0 : 1;
    for (int i = 0; i < 7; ++i) ExpectRegister(s.pixelConstants[i], {w[i], w[i], w[i], 1.0f}, "weight");
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(s.vertexConstants[20 + k][axis], float(k + 1) * x, 1e-7f);
      EXPECT_EQ(s.vertexConstants[20 + k][1 - axis], 0.0f);
      EXPECT_NEAR(s.vertexConstants[40 + k][axis], float(k + 4) * x, 1e-7f);
      EXPECT_NEAR(s.pixelConstants[7 + k][axis], float(k + 4) * x, 1e-7f);
    }
  }
  // The composite: A added over the back buffer in the tint.
  const NullState& composite = draws[3]->state;
  EXPECT_EQ(composite.renderTarget, 0);
  EXPECT_EQ(composite.states.blend, kBlendAdd);
  EXPECT_EQ(composite.stages[0].texture, a);
  EXPECT_EQ(composite.stages[0].colorOp, kStageOpModulate);
  EXPECT_EQ(record->state.stages[0].texture, 0);
}

TEST_F(ScreenEffectsTest, BloomBelowClassFiveAccumulatesFourTapsAheadFourAroundAndTheCentre) {
  Add('a');
  graphics->device->hwClass = kHwClassR200;
  graphics->bloom = 1;
  world->bloomParams[1] = 1.0f;
  Frame();
  const int a = Handle(world->renderTargets.reflection);
  const int b = Handle(world->renderTargets.refraction);
  const std::vector<const NullDraw*> draws = DrawsAfter(NullOp::CopyBackBufferToTexture);
  ASSERT_EQ(draws.size(), 8u);  // bright, three into B, three into A, composite
  const float texel = 1.0f / 512.0f;
  const int offsets[2][4] = {{1, 2, 3, 4}, {-1, 0, 1, 2}};
  for (int direction = 0; direction < 2; ++direction) {
    for (int d = 0; d < 3; ++d) {
      const NullState& s = draws[size_t(1 + 3 * direction + d)]->state;
      SCOPED_TRACE(std::to_string(direction) + " draw " + std::to_string(d));
      EXPECT_EQ(s.renderTarget, direction == 0 ? b : a);
      // The first draw takes its material's blend; the two after it add.
      if (d > 0) {
        EXPECT_EQ(s.states.blend, kBlendAdd);
      }
      for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(s.pixelConstants[k][0], 0.0997356f * std::exp(-float(k * k) / 32.0f), 1e-6f);
        EXPECT_EQ(s.vertexConstants[40 + k][0], s.pixelConstants[k][0]);
      }
      if (d == 2) continue;  // the centre keeps the second offsets
      for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(s.vertexConstants[20 + j][direction], float(offsets[d][j]) * texel, 1e-7f);
        EXPECT_EQ(s.vertexConstants[20 + j][1 - direction], 0.0f);
      }
    }
  }
  EXPECT_EQ(draws[7]->state.renderTarget, 0);
  EXPECT_EQ(draws[7]->state.stages[0].texture, a);
}

TEST_F(ScreenEffectsTest, BloomWithoutItsTargetsDrawsNothingAndTheFrameGoesOn) {
  Add('a');
  graphics->bloom = 1;
  world->bloomParams[1] = 1.0f;
  // A device that could not make the refraction target (the world leaves
  // it out).
  graphics->device->Release(kReleaseTextures, &world->renderTargets.refraction->handle, 1);
  delete world->renderTargets.refraction;
  world->renderTargets.refraction = nullptr;
  Frame();
  EXPECT_TRUE(DrawsAfter(NullOp::CopyBackBufferToTexture).empty());
  EXPECT_TRUE(TargetsAfter(NullOp::CopyBackBufferToTexture).empty());
  EXPECT_EQ(record->presents, 1);
  EXPECT_EQ(drawn.size(), 2u);  // the world's two passes of category 1
}

// --- Ghost and demon --------------------------------------------------------------------

TEST_F(ScreenEffectsTest, TheGhostAndDemonAccumulationsSwapTheirTargetsEveryWorldFrame) {
  TargetNotingEntity* ghost = Add('g');
  ghost->demonic = true;
  Add('p');
  const WorldRenderTargets& t = world->renderTargets;
  const int rt1 = Handle(t.effects[0]), rt2 = Handle(t.effects[1]), rt3 = Handle(t.effects[2]);
  const int t1 = Handle(t.effects[3]), t2 = Handle(t.effects[4]);
  const struct {
    bool demon;
    int frame;
    std::vector<int> targets;
  } cases[] = {
      // Ghost: the effect entities into RT3, RT3 folded into the new
      // accumulation N (RT1 on odd frames), N shown through T1.
      {false, 1, {rt3, rt1, t1}},
      {false, 2, {rt3, rt2, t1}},
      // Demon: the world into W (RT2 on odd frames), its grey inverse into
      // RT3, the warp back into W.
      {true, 1, {rt2, rt3, rt2}},
      {true, 2, {rt1, rt3, rt1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.demon ? "demon " : "ghost ") + std::to_string(c.frame));
    world->demonEffect = c.demon;
    world->ghostEffect = !c.demon;
    world->frameCounter = c.frame;
    Frame();
    EXPECT_EQ(TargetsAfter(NullOp::Count), c.targets);
    // The view binds its effect targets with the effects' depth texture.
    const std::set<int> effectDepth{Handle(t.world)};
    EXPECT_EQ(DepthsWith(rt3), effectDepth);
    if (c.demon) {
      EXPECT_EQ(DepthsWith(c.targets[0]), effectDepth);
    }
    std::string tags;
    for (const TargetDraw& d : drawn) {
      tags += d.tag;
      // The effect entities alone into RT3, with their effect's bit.
      if (d.tag == 'g' && (d.pass & (kPassGhost | kPassDemon))) {
        EXPECT_EQ(d.target, rt3);
        EXPECT_EQ(d.pass & kPassGhost, c.demon ? 0u : uint32_t(kPassGhost));
      }
      // The world (the demon's into W).
      if (d.tag == 'p') {
        EXPECT_EQ(d.target, c.demon ? c.targets[0] : 0);
      }
    }
    // The world's two passes of category 1, and the effect entity once
    // more.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 'p'), 2) << tags;
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 'g'), 3) << tags;
    (void)t2;
  }
}

TEST_F(ScreenEffectsTest, ClassOneDrawsTheWorldAndTheEffectEntitiesOverItWithTheirPassBits) {
  graphics->device->hwClass = kHwClassFixedFunction;
  TargetNotingEntity* first = Add('f', 1);
  first->demonic = true;
  TargetNotingEntity* blended = Add('b', 4);
  blended->demonic = true;
  for (const bool demon : {false, true}) {
    world->demonEffect = demon;
    world->ghostEffect = !demon;
    Frame();
    const uint32_t bit = demon ? kPassDemon : kPassGhost;
    std::vector<uint32_t> effectPasses;
    for (const TargetDraw& d : drawn) {
      EXPECT_EQ(d.target, 0);
      if (d.pass & bit) effectPasses.push_back(d.pass & (kPassFirst | kPassSecond | bit));
    }
    EXPECT_EQ(effectPasses, (std::vector<uint32_t>{bit, bit | kPassSecond})) << demon;
  }
  EXPECT_TRUE(TargetsAfter(NullOp::Count).empty());
}

// The demon effect with materials of its own names (the passes' inputs in
// their first three slots).
class DemonMaterialsTest : public ScreenEffectsTest {
 protected:
  void SetUp() override {
    settings.Write("data/shaders/scripts/default.shader",
                   "shader hud_grayscaleinv { pass { map[0] = $colormap } }\n"
                   "shader hud { pass { map[0] = $colormap } }\n"
                   "shader hud_embm { pass {\n map[0] = $colormap\n map[1] = $lightmap\n"
                   " map[2] = $normalmap\n } }\n");
    ScreenEffectsTest::SetUp();
  }
};

// The warp draws the effect's picture RT3 and the other W (the picture of
// the frame before) with the warp map, into W: pixel registers 0 and 1 the
// weights p3 and p4, register 2 the warp, vertex registers 10 to 13 zero.
TEST_F(DemonMaterialsTest, TheWarpReadsItsWeightsAndTheWarpFromPixelRegisters) {
  world->demonEffect = true;
  world->frameCounter = 1;
  // p1, p2, warp, p3, p4 as WORLD.DemonFXParams and DemonFXWarp set them.
  const float params[5] = {1.0f, 0.0f, 0.04f, 0.3f, 0.7f};
  std::copy(std::begin(params), std::end(params), world->demonParams);
  float junk[4][4];
  std::fill(&junk[0][0], &junk[0][0] + 16, 9.0f);
  graphics->device->SetVertexShaderConstants(10, &junk[0][0], 4);
  Frame();
  const WorldRenderTargets& t = world->renderTargets;
  const int w = Handle(t.effects[1]), otherW = Handle(t.effects[0]), rt3 = Handle(t.effects[2]);
  const std::vector<const NullDraw*> draws = DrawsAfter(NullOp::Count);
  // The grey inverse, the warp, the picture shown.
  ASSERT_EQ(draws.size(), 3u);
  const NullState& grey = draws[0]->state;
  EXPECT_EQ(grey.renderTarget, rt3);
  ExpectRegister(grey.pixelConstants[0], {0.3f, 0.59f, 0.11f, 0.0f}, "luminance");
  ExpectRegister(grey.pixelConstants[1], {0.25f, 0.25f, 0.25f, 0.25f}, "k");
  ExpectRegister(grey.pixelConstants[2], {0.0f, 0.0f, 0.0f, 0.0f}, "m");

  const NullState& warp = draws[1]->state;
  EXPECT_EQ(warp.renderTarget, w);
  ExpectRegister(warp.pixelConstants[0], {0.3f, 0.3f, 0.3f, 0.3f}, "p3");
  ExpectRegister(warp.pixelConstants[1], {0.7f, 0.7f, 0.7f, 0.7f}, "p4");
  ExpectRegister(warp.pixelConstants[2], {0.04f, 0.04f, 0.0f, 0.0f}, "warp");
  for (int r = 10; r < 14; ++r) ExpectRegister(warp.vertexConstants[r], {0, 0, 0, 0}, "vertex");
  EXPECT_EQ(warp.stages[0].texture, rt3);
  EXPECT_EQ(warp.stages[1].texture, otherW);

  const NullState& shown = draws[2]->state;
  EXPECT_EQ(shown.renderTarget, 0);
  EXPECT_EQ(shown.stages[0].texture, w);
}

// --- Reflections ------------------------------------------------------------------------

TEST(ReflectionMathTest, TheReflectionMatrixMirrorsPointsInThePlane) {
  const struct {
    Plane plane;
    Vector point;
    Vector mirrored;
  } cases[] = {
      {Plane(0, 1, 0, 2), Vector(3, 5, 7), Vector(3, -1, 7)},
      {Plane(0, 1, 0, -6), Vector(1, 0, 0), Vector(1, -12, 0)},
      {Plane(1, 0, 0, 0), Vector(4, 2, 1), Vector(-4, 2, 1)},
      {Plane(0, 0, -1, 3), Vector(0, 0, 1), Vector(0, 0, -7)},
  };
  for (const auto& c : cases) {
    const Vector out = ReflectionMatrix(c.plane).TransformPoint(c.point);
    EXPECT_NEAR(out.x, c.mirrored.x, 1e-5f);
    EXPECT_NEAR(out.y, c.mirrored.y, 1e-5f);
    EXPECT_NEAR(out.z, c.mirrored.z, 1e-5f);
  }
}

TEST(ReflectionMathTest, TheObliqueClipMatrixMakesThePlaneTheNearPlane) {
  Viewport viewport;
  viewport.width = viewport.deviceWidth = 640;
  viewport.height = viewport.deviceHeight = 480;
  viewport.nearPlane = 0.1f;
  viewport.farPlane = 100.0f;
  Camera camera;
  camera.SetViewMatrix(Matrix().Translation(Vector(0, -3, 0)) * camera.GetViewMatrix());
  viewport.Update(camera);
  viewport.SetCameraToScreen(1.0f, false);
  viewport.Update(camera);
  // Planes not through the eye (the clip-space w of one through it is 0).
  for (const Plane& plane : {Plane(0, 1, 0, 1), Plane(0, -1, 0, -1), Plane(0, 2, 0, 2)}) {
    const Matrix clip = ObliqueClipMatrix(plane, viewport.projection, viewport.view);
    const Matrix all = viewport.view * viewport.projection * clip;
    const auto depth = [&](const Vector& p) {
      float out[4] = {};
      const float in[4] = {p.x, p.y, p.z, 1.0f};
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[c] += in[r] * all.m[r][c];
      return out[2];
    };
    // Points on the plane lie on the near plane; the side the eye is on
    // is cut away, the other side kept.
    for (const Vector& onPlane : {Vector(0, 1, -5), Vector(3, 1, -20), Vector(-2, 1, -9)})
      EXPECT_NEAR(depth(onPlane), 0.0f, 1e-4f);
    const float eyeSide = depth(Vector(0, 2, -5)), farSide = depth(Vector(0, 0, -5));
    EXPECT_LT(eyeSide * farSide, 0.0f);
    // Only the third column changes.
    for (int r = 0; r < 4; ++r)
      for (int col : {0, 1, 3}) EXPECT_EQ(clip.m[r][col], r == col ? 1.0f : 0.0f);
  }
  ExpectMatrixNear(ObliqueClipMatrix(Plane(0, 0, 0, 1), viewport.projection, viewport.view),
                   render_detail::kIdentity, 0.0f);
}

TEST(ReflectionMathTest, ASurfaceTakesItsValuesFromItsEnvironmentElseTheDefaults) {
  std::unique_ptr<WorldMesh> mesh(levelmesh::Quad("water", Vector(-1, 0, -1), Vector(1, 0, -1),
                                                  Vector(1, 0, 1), Vector(-1, 0, 1)));
  ReflectionValues values = ReflectionValuesOf(*mesh);
  EXPECT_EQ(values.boxExtension, 1024.0f);
  EXPECT_EQ(values.reflectionDistance, 1024.0f);
  EXPECT_EQ(values.clipOffset, 0.0f);
  EXPECT_EQ(values.fogStart, 0.0f);
  EXPECT_EQ(values.fogEnd, 90.0f);
  EXPECT_FALSE(values.skyInReflection);

  Environment environment;
  const float words[3] = {0.5f, 300.0f, 40.0f};  // words 19, 20, 21
  std::memcpy(&environment.water.words[18], words, sizeof(words));
  environment.water.words[21] = 1;
  environment.fog.start = 5.0f;
  environment.fog.end = 60.0f;
  mesh->environment = &environment;
  values = ReflectionValuesOf(*mesh);
  EXPECT_EQ(values.clipOffset, 0.5f);
  EXPECT_EQ(values.boxExtension, 300.0f);
  EXPECT_EQ(values.reflectionDistance, 40.0f);
  EXPECT_TRUE(values.skyInReflection);
  EXPECT_EQ(values.fogStart, 5.0f);
  EXPECT_EQ(values.fogEnd, 60.0f);
  mesh->environment = nullptr;
}

TEST_F(ScreenEffectsTest, TheNearestSurfaceIsReflectedAndEverySurfacesKindsChooseThePasses) {
  Add('r');
  // The nearer surface only reflects, the farther only refracts: both
  // passes run, each from the nearer surface's plane (y = -6).
  Water("pool", Vector(0, -6, -8), 0x1);
  Water("lake", Vector(0, -12, -16), 0x4);
  world->frameCounter = 7;
  const Matrix eyeView = view->GetCamera().GetViewMatrix();
  Frame();
  const int reflection = Handle(world->renderTargets.reflection);
  const int refraction = Handle(world->renderTargets.refraction);
  const std::vector<int> targets = TargetsAfter(NullOp::Count);
  ASSERT_GE(targets.size(), 2u);
  EXPECT_EQ(targets[0], refraction);
  EXPECT_EQ(targets[1], reflection);
  // Both pictures draw with the depth texture made for them.
  const std::set<int> pictureDepth{Handle(world->renderTargets.waterPass)};
  EXPECT_EQ(DepthsWith(reflection), pictureDepth);
  EXPECT_EQ(DepthsWith(refraction), pictureDepth);

  Matrix flip;
  flip.Scaling(Vector(1, -1, 1));
  const Matrix mirrored = ReflectionMatrix(Plane(0, 1, 0, -6)) * eyeView * flip;
  int reflected = 0, refracted = 0;
  for (const TargetDraw& d : drawn) {
    if (d.tag != 'r') continue;
    if (d.target == reflection) {
      ++reflected;
      ExpectMatrixNear(d.view, mirrored);
    }
    if (d.target == refraction) ++refracted;
  }
  EXPECT_EQ(reflected, 2);  // the entity's two passes of category 1
  EXPECT_EQ(refracted, 2);
  // The camera and the viewport are back for the frame.
  ExpectMatrixNear(view->GetCamera().GetViewMatrix(), eyeView, 0.0f);
  ExpectMatrixNear(view->GetViewport().clip, render_detail::kIdentity, 0.0f);
}

TEST_F(ScreenEffectsTest, ASurfaceAtTheReflectionDistanceOrBeyondOnlyClearsTheReflection) {
  Add('r');
  const int reflection = Handle(world->renderTargets.reflection);
  const struct {
    float z;
    bool drawn;
  } cases[] = {{-1023.5f, true}, {-1024.0f, false}, {-2000.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.z);
    WorldMesh* pool = Water("pool", Vector(0, 0, c.z), 0x1);
    Frame();
    int into = 0;
    for (const TargetDraw& d : drawn) into += d.target == reflection;
    EXPECT_EQ(into, c.drawn ? 2 : 0);
    // Only the reflection texture is touched, cleared to black, in a frame
    // of its own before the frame's.
    const std::vector<int> targets = TargetsAfter(NullOp::Count);
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets[0], reflection);
    EXPECT_EQ(DepthsWith(reflection), std::set<int>{Handle(world->renderTargets.waterPass)});
    std::vector<NullOp> ops;
    for (const NullCall& call : CallsAfter(NullOp::Count)) {
      if (call.op == NullOp::RestoreBackBuffer) break;
      if (call.op == NullOp::BeginFrame || call.op == NullOp::EndFrame) ops.push_back(call.op);
      if (call.op == NullOp::ClearColor) {
        EXPECT_EQ(call.args[0], 0);
      }
    }
    EXPECT_EQ(ops, (std::vector<NullOp>{NullOp::BeginFrame, NullOp::EndFrame}));
    world->DeleteEntity(pool);
  }
}

TEST_F(ScreenEffectsTest, AReflectingSurfaceIsLeftOutOfItsOwnPicturesAndDrawnInTheFrame) {
  Add('r');
  // A pool that reflects and refracts: drawn into its pictures, it would
  // sample the textures being drawn.
  const Vector c(0, -6, -8);
  auto* pool = levelmesh::Make<NotingMesh>(
      "pool", {c + Vector(-1, 0, -1), c + Vector(1, 0, -1), c + Vector(1, 0, 1), c + Vector(-1, 0, 1)},
      {0, 1, 2, 0, 2, 3});
  pool->aux3 = 0x5;
  pool->flags |= kEntityAlwaysVisible;
  world->AddEntity(pool);
  Frame();
  const int pictures[2] = {Handle(world->renderTargets.reflection),
                           Handle(world->renderTargets.refraction)};
  int intoPictures[2] = {}, poolIntoPictures = 0, poolIntoFrame = 0;
  for (const TargetDraw& d : drawn)
    for (int i = 0; i < 2; ++i) {
      if (d.target == pictures[i]) (d.tag == 'w' ? poolIntoPictures : intoPictures[i]) += 1;
      if (i == 0 && d.target == 0 && d.tag == 'w') ++poolIntoFrame;
    }
  EXPECT_EQ(intoPictures[0], 2) << "the room in the reflection";
  EXPECT_EQ(intoPictures[1], 2) << "the room in the refraction";
  EXPECT_EQ(poolIntoPictures, 0);
  EXPECT_GT(poolIntoFrame, 0);
}

TEST_F(ScreenEffectsTest, ClassOneDrawsNoReflection) {
  graphics->device->hwClass = kHwClassFixedFunction;
  Add('r');
  Water("pool", Vector(0, -6, -8), 0x5);
  Frame();
  EXPECT_TRUE(TargetsAfter(NullOp::Count).empty());
  for (const TargetDraw& d : drawn) EXPECT_EQ(d.target, 0);
}

// --- Cube map ---------------------------------------------------------------------------

TEST_F(ScreenEffectsTest, ARequestedCubeMapDrawsItsSixFacesOnceFromTheEyeOrItsMirror) {
  Add('c');
  const int cube = Handle(world->renderTargets.cubeMap);
  const Vector eye(1, 3, 2);
  view->GetCamera().SetPosition(eye);
  for (const float height : {0.0f, 5.0f}) {
    SCOPED_TRACE(height);
    world->cubeMapMirrorHeight = height;
    world->cubeMapUpdateRequested = true;
    world->frameCounter = 11;
    Frame();
    const Vector from = height == 0.0f ? eye : Vector(1, 7, 2);
    std::vector<int> faces;
    for (const NullCall& call : CallsAfter(NullOp::Count))
      if (call.op == NullOp::SetRenderTarget && call.args[0] == cube) {
        // Every face is bound with the cube's own depth target.
        EXPECT_EQ(call.args[1], Handle(world->renderTargets.cubeMapDepth));
        if (faces.empty() || faces.back() != call.args[2]) faces.push_back(call.args[2]);
      }
    EXPECT_EQ(faces, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    int drawnFaces = 0;
    for (const TargetDraw& d : drawn) {
      if (d.target != cube || !(d.pass & kPassFirst)) continue;
      EXPECT_EQ(d.face, drawnFaces);
      EXPECT_EQ(d.depth, Handle(world->renderTargets.cubeMapDepth));
      EXPECT_TRUE(d.pass & kViewCubemapPass);
      // Each face looks from the eye: it lands on the camera's origin.
      const Vector origin = d.view.TransformPoint(from);
      EXPECT_NEAR(origin.Length(), 0.0f, 1e-4f);
      ++drawnFaces;
    }
    EXPECT_EQ(drawnFaces, 6);
    EXPECT_FALSE(world->cubeMapUpdateRequested);
    EXPECT_EQ(world->cubeMapUpdatedFrame, 11);
    EXPECT_FALSE(view->flags & kViewCubemapPass);
    EXPECT_EQ(view->GetCamera().GetPosition(), eye);
    EXPECT_EQ(view->GetCamera().GetFOV(), 90.0f);
    // One redraw per request.
    Frame();
    for (const TargetDraw& d : drawn) EXPECT_NE(d.target, cube);
  }
}

TEST_F(ScreenEffectsTest, ACubeMapWithoutItsDepthTargetDrawsNoFaceAndTheFrameGoesOn) {
  Add('c');
  const int cube = Handle(world->renderTargets.cubeMap);
  graphics->device->Release(kReleaseTextures, &world->renderTargets.cubeMapDepth->handle, 1);
  delete world->renderTargets.cubeMapDepth;
  world->renderTargets.cubeMapDepth = nullptr;
  world->cubeMapUpdateRequested = true;
  Frame();
  for (const NullCall& call : CallsAfter(NullOp::Count)) {
    if (call.op == NullOp::SetRenderTarget) {
      EXPECT_NE(call.args[0], cube);
    }
  }
  EXPECT_EQ(record->presents, 1);
  EXPECT_EQ(drawn.size(), 2u);  // the frame's own two passes of category 1
}

TEST(CubeFaceTest, TheFacesLookAlongTheSixAxes) {
  // The direction each face's camera looks along (its view z axis, turned
  // by the faces' mirror): distinct unit axes.
  std::vector<Vector> axes;
  for (int face = 0; face < 6; ++face) {
    const Matrix m = CubeFaceOrientation(face, Vector(0, 0, 0));
    const Vector look(m.m[0][2], m.m[1][2], m.m[2][2]);
    EXPECT_NEAR(look.Length(), 1.0f, 1e-5f);
    for (const Vector& seen : axes) EXPECT_GT((seen - look).Length(), 0.5f) << face;
    axes.push_back(look);
  }
}

// --- Shadow maps ------------------------------------------------------------------------

TEST_F(ScreenEffectsTest, AtMostTwentyFourModelsInViewCastAndTheMeshesBelowReceive) {
  graphics->shadows = 1;
  world->MeshCache().SetShadowMapPool(16, 32);
  world->MeshCache().CreateShadowMaps(graphics->device);
  std::vector<Model*> models;
  for (int i = 0; i < 25; ++i) {
    auto* model = new Model;
    model->flags |= kEntityAlwaysVisible;
    world->AddEntity(model);
    model->shadowMap = world->MeshCache().AcquireShadowMap();
    model->shadowMapHeldSince = world->MeshCache().Generation();
    ASSERT_NE(model->shadowMap, nullptr);
    // Its shadow's box: 2 x 2 across, reaching 2 down from (0, 1, 0).
    model->shadowBox = Matrix(Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, -2, 0), Vector(0, 1, 0));
    model->shadowBox.m[3][3] = 1.0f;
    models.push_back(model);
  }
  WorldMesh* floor = levelmesh::Box("floor", Vector(-5, -0.1f, -5), Vector(5, 0, 5), false);
  WorldMesh* far = levelmesh::Box("far", Vector(100, -0.1f, -5), Vector(110, 0, 5), false);
  for (WorldMesh* mesh : {floor, far}) {
    mesh->RecomputeBox();
    mesh->flags |= kEntityAlwaysVisible;
    world->AddEntity(mesh);
  }
  Frame();
  // In the order of the visible list: the first 24 models cast.
  std::vector<Entity*> inView;
  const ViewScene& scene = view->GetScene();
  for (int i = 0; i < scene.VisibleCount(); ++i)
    if (scene.VisibleAt(i).entity->AsModel()) inView.push_back(scene.VisibleAt(i).entity);
  ASSERT_EQ(inView.size(), 25u);
  ASSERT_EQ(ShadowCasterCount(), kMaxShadowCasters);
  for (int i = 0; i < kMaxShadowCasters; ++i) EXPECT_EQ(ShadowCasterAt(i).model, inView[size_t(i)]);
  // The floor lists as many casters as it holds; the far mesh none.
  EXPECT_EQ(floor->ShadowCasterCount(), WorldMesh::kMaxShadowCasters);
  EXPECT_EQ(far->ShadowCasterCount(), 0);

  // A hidden model is passed over, so the one left out casts now.
  inView[3]->flags |= kEntityHidden;
  Frame();
  ASSERT_EQ(ShadowCasterCount(), kMaxShadowCasters);
  std::vector<Entity*> casting;
  for (int i = 0; i < kMaxShadowCasters; ++i) casting.push_back(ShadowCasterAt(i).model);
  for (Entity* model : inView)
    EXPECT_EQ(std::count(casting.begin(), casting.end(), model), model == inView[3] ? 0 : 1);
  for (Model* model : models) {
    world->MeshCache().ReleaseShadowMap(model->shadowMap, model->shadowMapHeldSince);
    model->shadowMap = nullptr;
  }
}

// The caster table outlives the frame that made it: a world pass drawn
// later without shadow maps of its own (a view drawn on its own, a level
// changed) takes no caster whose model is gone, and reads none of them.
TEST_F(ScreenEffectsTest, AModelDeletedSinceTheShadowMapsCastsNothingAndIsNotRead) {
  graphics->shadows = 1;
  world->MeshCache().SetShadowMapPool(16, 32);
  world->MeshCache().CreateShadowMaps(graphics->device);
  std::vector<Model*> models;
  for (int i = 0; i < 3; ++i) {
    auto* model = new Model;
    model->flags |= kEntityAlwaysVisible;
    world->AddEntity(model);
    model->shadowMap = world->MeshCache().AcquireShadowMap();
    model->shadowMapHeldSince = world->MeshCache().Generation();
    model->shadowBox = Matrix(Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, -2, 0), Vector(0, 1, 0));
    model->shadowBox.m[3][3] = 1.0f;
    models.push_back(model);
  }
  WorldMesh* floor = levelmesh::Box("floor", Vector(-5, -0.1f, -5), Vector(5, 0, 5), false);
  floor->RecomputeBox();
  floor->flags |= kEntityAlwaysVisible;
  world->AddEntity(floor);
  Frame();
  ASSERT_EQ(ShadowCasterCount(), 3);
  ASSERT_EQ(floor->ShadowCasterCount(), 3);

  // One model goes; the world is drawn again without new shadow maps.
  world->MeshCache().ReleaseShadowMap(models[1]->shadowMap, models[1]->shadowMapHeldSince);
  models[1]->shadowMap = nullptr;
  world->DeleteEntity(models[1]);
  models.erase(models.begin() + 1);
  GetFrameLinks().visibility->Occlude(*view, view->GetScene(), false, false);
  view->RenderWorld(0);
  EXPECT_EQ(floor->ShadowCasterCount(), 2);
  for (Model* model : models) {
    world->MeshCache().ReleaseShadowMap(model->shadowMap, model->shadowMapHeldSince);
    model->shadowMap = nullptr;
  }
}

TEST_F(ScreenEffectsTest, ClassOneMakesNoShadowMaps) {
  graphics->device->hwClass = kHwClassFixedFunction;
  graphics->shadows = 1;
  auto* model = new Model;
  model->flags |= kEntityAlwaysVisible;
  world->AddEntity(model);
  Frame();
  EXPECT_EQ(ShadowCasterCount(), 0);
}

}  // namespace
