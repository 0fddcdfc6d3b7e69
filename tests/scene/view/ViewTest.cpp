// The view's frame over the null renderer module from Bin/ (its call log)
// with its render window under SDL's dummy video driver, a small world of
// entities that note every draw, and recording fakes behind the frame's
// links.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/files/DataPath.h"
#include "core/system/window/MessageHandler.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/graphics/RenderWindow.h"
#include "scene/model/Model.h"
#include "scene/view/FrameLinks.h"
#include "scene/view/View.h"
#include "rendmod/null/NullRenderDevice.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/lighting/Environment.h"
#include "world/lighting/Light.h"
#include "world/lighting/Volume.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/NullDeviceLogging.h"
#include "tests/render/model/ModelFixtures.h"
#include "tests/support/NullModulePath.h"

namespace {

// One draw as the entity saw it: its tag, the pass flags and what the
// device held then.
struct Drawn {
  char tag;
  uint32_t pass;
  float projection32;  // the depth scale shows in the projection's z offset
  float maxZ;
  bool fog;
};

std::vector<Drawn>* gDrawn = nullptr;
NullDeviceRecord* gRecord = nullptr;

class NotingEntity : public Entity {
 public:
  NotingEntity(char t, int category) : tag(t) {
    gunPass = category;
    flags |= kEntityAlwaysVisible;
  }
  void Draw(RenderDevice*, int pass) override {
    lightsAtDraw.clear();
    for (int i = 0; i < LightCount(); ++i) lightsAtDraw.push_back(LightAt(i));
    if (!gDrawn) return;
    gDrawn->push_back({tag, uint32_t(pass), gRecord->state.projection.m[3][2], gRecord->state.maxZ,
                       gRecord->state.fogEnabled});
  }
  char tag;
  std::vector<Light*> lightsAtDraw;
};

std::vector<std::string>* gEvents = nullptr;
void Note(const std::string& event) {
  if (gEvents) gEvents->push_back(event);
}

struct FakeUi : FrameUiLink {
  FrameScreen screen = FrameScreen::None;
  bool hud = true;
  bool scoreboard = false;
  FrameScreen ActiveScreen(GraphicsDevice&) override { return screen; }
  void UpdateMenu(GraphicsDevice&) override { Note("ui.UpdateMenu"); }
  void DrawScreen(GraphicsDevice&, FrameScreen s) override {
    Note("ui.DrawScreen " + std::to_string(int(s)));
  }
  void EndScreen(GraphicsDevice&) override { Note("ui.EndScreen"); }
  void DrawConsole(GraphicsDevice&) override { Note("ui.DrawConsole"); }
  bool HasHud(GraphicsDevice&) override { return hud; }
  void Print(GraphicsDevice&, const char* font, int size, float x, float y, uint32_t argb,
             const char* text) override {
    char head[96];
    std::snprintf(head, sizeof(head), "ui.Print '%s' %d %g %g %08X ", font, size, double(x),
                  double(y), argb);
    Note(head + std::string(text));
  }
  bool ScoreboardShown(GraphicsDevice&) override { return scoreboard; }
};

struct FakeEffects : FrameEffectsLink {
  void RenderCubemap(View&) override { Note("fx.RenderCubemap"); }
  void RenderReflections(View&) override { Note("fx.RenderReflections"); }
  void RenderShadowMaps(View&) override { Note("fx.RenderShadowMaps"); }
  void DrawSky(View&) override {
    Note("fx.DrawSky");
    if (gDrawn) gDrawn->push_back({'*', 0, 0, 0, false});
  }
  void DemonEffect(View&, bool super, bool screen) override {
    Note(std::string("fx.DemonEffect ") + (super ? "super " : "") + (screen ? "screen" : "plain"));
  }
  void GhostEffect(View&, bool screen) override {
    Note(std::string("fx.GhostEffect ") + (screen ? "screen" : "plain"));
  }
  void Bloom(View&) override { Note("fx.Bloom"); }
  void BloomComposite(View&, int, int) override { Note("fx.BloomComposite"); }
  void DrawShadows(View&) override { Note("fx.DrawShadows"); }
  void PlayMovieModal(const String& file, int limit) override {
    Note(std::string("fx.PlayMovieModal ") + file.AsChar() + " " + std::to_string(limit));
  }
};

struct FakeVisibility : VisibilityLink {
  bool reflections = false;
  void Occlude(View& view, ViewScene& scene, bool occlude, bool antiPortals) override {
    Note(std::string("vis.Occlude ") + (occlude ? "1" : "0") + (antiPortals ? "1" : "0"));
    VisibilityLink::Occlude(view, scene, occlude, antiPortals);
    scene.counters[0] = 3;
    scene.counters[1] = 4;
    scene.counters[2] = 5;
    scene.counters[3] = 6;
  }
  bool FoundReflections(View&) override { return reflections; }
  // With walkMaps the world's pathfinders draw as they would by default.
  bool walkMaps = false;
  void RenderPathfinder(View& view, bool second, bool waypoints, bool floors) override {
    Note("vis.RenderPathfinder");
    if (walkMaps) VisibilityLink::RenderPathfinder(view, second, waypoints, floors);
  }
};

class ViewTest : public ::testing::Test {
 protected:
  // The null device logs its calls for the test to read.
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
    defaults = reinterpret_cast<NullDeviceDefaultsFunc>(dlsym(module, kNullDeviceDefaultsExport))();
    saved = *defaults;
    previousEngineLinks = SetFrameLinks({&ui, &effects, &visibility, nullptr});
    gEvents = &events;
    gDrawn = &drawn;

    graphics = new GraphicsDevice;
    ASSERT_EQ(graphics->Init(1, 0, 0, 0), 1) << RenderModuleError();
    record = recordOf(graphics->device);
    gRecord = record;
    view = AsView(graphics->CreateView());
    view->Init();
    graphics->SetViewAsActive(view);
    world = new World;
    view->SetWorld(world);
  }
  void TearDown() override {
    delete world;
    delete graphics;
    gDrawn = nullptr;
    gEvents = nullptr;
    gRecord = nullptr;
    SetFrameLinks(previousEngineLinks);
    *defaults = saved;
    dlclose(module);
    SetRenderModule(nullptr);
    SetDataFolder(nullptr);
    unsetenv("VEX_REGISTRY_INI");
    ClearWindowMessages();
  }

  NotingEntity* Add(char tag, int category) {
    auto* entity = new NotingEntity(tag, category);
    world->AddEntity(entity);
    return entity;
  }

  // The frame's device calls, with the frame links' events and the draws
  // in between, filtered to the operations named.
  std::vector<NullOp> Ops(const std::vector<NullOp>& keep) const {
    std::vector<NullOp> out;
    for (const NullCall& call : record->log)
      for (NullOp op : keep)
        if (call.op == op) out.push_back(op);
    return out;
  }

  std::string Tags() const {
    std::string out;
    for (const Drawn& d : drawn) {
      out += d.tag;
      if (d.tag != '*') out += (d.pass & kPassFirst) ? '1' : '2';
      out += ' ';
    }
    return out;
  }

  void Frame(float seconds = 0.02f) {
    record->ClearLog();
    events.clear();
    drawn.clear();
    view->Render(seconds);
  }

  TempFolder settings;
  void* module = nullptr;
  NullDeviceRecordOfFunc recordOf = nullptr;
  NullDeviceConfig* defaults = nullptr;
  NullDeviceConfig saved;
  FrameLinks previousEngineLinks;
  FakeUi ui;
  FakeEffects effects;
  FakeVisibility visibility;
  std::vector<std::string> events;
  std::vector<Drawn> drawn;
  GraphicsDevice* graphics = nullptr;
  NullDeviceRecord* record = nullptr;
  View* view = nullptr;
  World* world = nullptr;
};

TEST_F(ViewTest, TheWorldPassDrawsEachCategoryInItsOrderWithItsPassBits) {
  // Listed in this order (the world lists the newest entity first).
  const struct {
    char tag;
    int category;
  } entities[] = {{'a', 0}, {'b', 1}, {'c', 1}, {'d', 2}, {'e', 2},
                  {'f', 3}, {'g', 4}, {'h', 4}, {'i', 6}, {'j', 7},
                  {'k', 8},   // warp effects are off: never drawn
                  {'l', 9}};  // no such category
  Add('z', 1)->EnableDraw(false);
  for (int i = int(std::size(entities)) - 1; i >= 0; --i) Add(entities[i].tag, entities[i].category);
  view->flags |= kViewSky;
  Frame();
  // Category 1 first pass, the sky, the second pass; 2 and 3 first pass
  // forward, second backward; 4 and 6 second pass backward; 7 both passes.
  EXPECT_EQ(Tags(), "b1 c1 * b2 c2 d1 e1 e2 d2 f1 f2 h2 g2 i2 j1 j2 ");
  for (const Drawn& d : drawn) {
    if (d.tag == '*') continue;
    SCOPED_TRACE(std::string(1, d.tag));
    EXPECT_EQ(d.pass & ~(kPassFirst | kPassSecond), View::kInitFlags | kViewSky);
    // Categories 2 and 3 draw with the depth scaled by 1.01; view models
    // in the depth range 0 to 0.3.
    const bool scaled = d.tag >= 'd' && d.tag <= 'f';
    const float base = drawn[0].projection32;
    if (scaled)
      EXPECT_FLOAT_EQ(d.projection32, base * 1.01f);
    else
      EXPECT_EQ(d.projection32, base);
    EXPECT_FLOAT_EQ(d.maxZ, d.tag == 'j' ? 0.3f : 1.0f);
  }
  // The depth range and projection are back after the pass.
  EXPECT_EQ(record->state.maxZ, 1.0f);
  EXPECT_EQ(record->state.projection.m[3][2], drawn[0].projection32);

  // Without the sky flag the sky is left out.
  view->flags &= ~uint32_t(kViewSky);
  Frame();
  EXPECT_EQ(Tags().substr(0, 12), "b1 c1 b2 c2 ");
}

// A category holds every entity in view, however many: past 4,096 of them
// (a script's thousands of boxes) none is left out of either pass, and a
// frame of fewer after them draws just those.
TEST_F(ViewTest, EveryEntityInViewIsDrawnHoweverManyACategoryHolds) {
  constexpr int kMany = 5000, kFew = 100;
  for (int i = 0; i < kMany + kFew; ++i) Add(i % 51 ? 'o' : 'd', i % 51 ? 1 : 4);
  Frame();
  const auto count = [this](char tag, uint32_t pass) {
    return std::count_if(drawn.begin(), drawn.end(),
                         [&](const Drawn& d) { return d.tag == tag && (d.pass & pass); });
  };
  EXPECT_EQ(count('o', kPassFirst), kMany);
  EXPECT_EQ(count('o', kPassSecond), kMany);
  EXPECT_EQ(count('d', kPassSecond), kFew);

  world->Release();
  for (int i = 0; i < 3; ++i) Add('o', 1);
  Frame();
  EXPECT_EQ(Tags(), "o1 o1 o1 o2 o2 o2 ");
}

// Models in the frame: the skinned materials' scripts are written before
// the graphics device starts its material system, the model files of the
// skinned-mesh tests' figure into the data folder, and the meshes find the
// test's graphics device through the engine's graphics hook.
class ViewModelsTest : public ViewTest {
 protected:
  void SetUp() override {
    settings.Write("data/shaders/scripts/default.shader",
                   "shader palskinned { pass {\n map[0] = $colormap\n } }\n"
                   "shader blendpalskinned { pass { blend = alpha } }\n");
    settings.Write("data/models/figure.zjmdl", modelfix::PackageOf(modelfix::FigureStream()));
    ViewTest::SetUp();
    current = graphics;
    previousGraphics = GEngineGraphics.Install([] { return current; });
  }
  void TearDown() override {
    GEngineGraphics.Install(previousGraphics);
    current = nullptr;
    ViewTest::TearDown();
  }

  Model* AddModel() {
    Entity* entity = world->CreateEntity(kEntityModel, "figure", "figure");
    Model* model = entity ? entity->AsModel() : nullptr;
    if (!model) return nullptr;
    model->flags |= kEntityAlwaysVisible;
    world->AddEntity(model);
    return model;
  }

  static inline GraphicsDevice* current = nullptr;
  EngineLink<GraphicsDevice>::Source previousGraphics = nullptr;
};

// The frame hands each model the pass its category draws in: an opaque
// model draws in the first pass at the full depth range, a fading one
// (category 4) in the second pass with its blended material, and a view
// model (category 7, as ENTITY.EnableGunPass makes one; it and a second
// one, its hands) once, in front of the world at the depth range 0 to 0.3,
// which the frame gives back after them. The figure has one shape of one
// material group: a model that draws makes one draw call.
TEST_F(ViewModelsTest, EachModelDrawsInItsCategorysPassAndDepthRange) {
  const struct {
    const char* what;
    int category;
    int models;
    bool fading;
    float maxZ;
  } cases[] = {{"opaque", 1, 1, false, 1.0f},
               {"fading", 4, 1, true, 1.0f},
               {"view model", 7, 1, false, 0.3f},
               {"view model and hands", 7, 2, false, 0.3f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Model*> models;
    for (int m = 0; m < c.models; ++m) {
      Model* model = AddModel();
      ASSERT_NE(model, nullptr);
      ASSERT_NE(model->GetMesh(), nullptr);
      if (c.fading) {
        model->timeToDie = 0.25f;
        model->auxFloat = 0.5f;
        model->Tick(0.0f);
      } else {
        model->gunPass = c.category;
      }
      ASSERT_EQ(model->gunPass, c.category);
      model->timeSinceDrawn = 1.0f;
      models.push_back(model);
    }
    Frame();
    ASSERT_EQ(record->draws.size(), size_t(c.models));
    for (const NullDraw& draw : record->draws) {
      EXPECT_EQ(draw.state.minZ, 0.0f);
      EXPECT_FLOAT_EQ(draw.state.maxZ, c.maxZ);
      EXPECT_EQ(draw.state.states.blend != 0, c.fading);
    }
    for (Model* model : models) {
      EXPECT_EQ(model->timeSinceDrawn, 0.0f);
      model->EnableDraw(false);
    }
    EXPECT_EQ(record->state.maxZ, 1.0f);
  }
}

TEST_F(ViewTest, EachDrawnEntityIsLitByItsLightModeBeforeItDraws) {
  // The default environment's directional light is dark here, so the
  // slots hold only the lights placed below.
  world->DefaultEnvironment().dirLight.intensity = 0.0f;
  const auto place = [&](int type, const Vector& at, bool dynamic) {
    auto* light = new Light;
    world->AddEntity(light);
    world->AddToKindTable(light);
    light->SetType(type);
    light->SetRadius(8.0f);
    light->SetPosition(at);
    if (dynamic) light->EnableDynamic(true);
    return light;
  };
  Light* near = place(Light::kPoint, Vector(0, 6, 0), false);
  place(Light::kPoint, Vector(0, 30, 0), false);  // out of reach
  Light* nearDynamic = place(Light::kPoint, Vector(3, 0, 0), true);
  // Dynamic lights count at full strength wherever they are offered: only
  // the reach test keeps this one off.
  place(Light::kPoint, Vector(30, 0, 0), true);
  place(Light::kNoLight, Vector(0, 1, 0), false);

  const auto lit = [&](char tag, int mode) {
    NotingEntity* entity = Add(tag, 1);
    entity->localBox = BoundingBox(Vector(-0.5f, -0.5f, -0.5f), Vector(0.5f, 0.5f, 0.5f));
    entity->UpdateTransform(true);
    entity->lightMode = mode;
    return entity;
  };
  NotingEntity* every = lit('a', 1);
  NotingEntity* dynamicOnly = lit('d', 2);
  NotingEntity* own = lit('o', 0);
  own->AddLight(near);
  NotingEntity* hidden = lit('h', 1);
  hidden->EnableDraw(false);
  Frame();

  // Strongest first: the dynamic light at full strength, then the point
  // light at half strength (halfway between its falloff and radius).
  EXPECT_EQ(every->lightsAtDraw, (std::vector<Light*>{nearDynamic, near}));
  EXPECT_EQ(dynamicOnly->lightsAtDraw, std::vector<Light*>{nearDynamic});
  // Mode 0 keeps the lights it was given; a hidden entity is not lit.
  EXPECT_EQ(own->lightsAtDraw, std::vector<Light*>{near});
  EXPECT_EQ(hidden->LightCount(), 0);

  // The next frame starts over: a light switched off is gone.
  near->intensity = 0.0f;
  Frame();
  EXPECT_EQ(every->lightsAtDraw, std::vector<Light*>{nearDynamic});
}

TEST_F(ViewTest, FogVolumesInReachDrawTheVisibleEntitiesInsideThem) {
  std::unique_ptr<WorldMesh> mesh(
      levelmesh::Box("mist_volfog", Vector(-50, -50, -50), Vector(50, 50, 50), false));
  auto* volume = new Volume(*mesh, Volume::kFogVolume);
  world->AddToKindTable(volume);
  world->AddEntity(volume);
  volume->flags |= kEntityAlwaysVisible;
  volume->colour = 0xFF102030;
  NotingEntity* inside = Add('f', 1);
  NotingEntity* hiddenInside = Add('g', 1);
  hiddenInside->EnableDraw(false);
  const auto inFog = [&] {
    std::string tags;
    for (const Drawn& d : drawn)
      if (d.pass & kPassInFogVolume) tags += d.tag;
    return tags;
  };
  const struct {
    float depth;
    const char* drawn;
  } cases[] = {{1000.0f, "f"}, {-1000.0f, ""}};  // in reach; its whole box beyond
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    volume->depth = c.depth;
    volume->AddEntity(inside);
    volume->AddEntity(hiddenInside);
    Frame();
    EXPECT_EQ(inFog(), c.drawn);
    // The inside lists are emptied for the next frame.
    EXPECT_EQ(volume->EntityCount(), 0);
  }
  // The listed volume's fog distance and colour reached the constants.
  volume->depth = 1000.0f;
  Frame();
  EXPECT_FLOAT_EQ(record->state.vertexConstants[9][3], 1.0f / 1000.0f);
  EXPECT_FLOAT_EQ(record->state.vertexConstants[10][0], float(0x10) / 255.0f);
  EXPECT_FLOAT_EQ(record->state.vertexConstants[10][2], float(0x30) / 255.0f);
}

TEST_F(ViewTest, AFrameCallsTheDeviceInTheDocumentedOrder) {
  Add('b', 1);
  graphics->shadows = 0;
  Frame();
  const std::vector<NullOp> frame = {
      NullOp::BeginFrame,       NullOp::SetWorldMatrix,    NullOp::SetViewMatrix,
      NullOp::SetProjectionMatrix, NullOp::RestoreBackBuffer, NullOp::ClearDepth,
      NullOp::EnableFog,        NullOp::SetVertexShaderConstants,
      NullOp::SetVertexShaderConstants, NullOp::SetVertexShaderConstants,
      NullOp::SetProjectionMatrix, NullOp::SetProjectionMatrix,
      NullOp::EnableFog,  // fog volumes (view flag 0x20000)
      NullOp::SetViewport, NullOp::SetViewport, NullOp::EnableFog, NullOp::EndFrame,
      NullOp::Present};
  EXPECT_EQ(record->Ops(), frame);
  // Cleared to black (no fog): colour only, the depth separately.
  const NullCall& begin = record->log[0];
  EXPECT_EQ(begin.args[2], 640);
  EXPECT_EQ(begin.args[3], 480);
  EXPECT_EQ(begin.args[4], kClearColor);
  EXPECT_EQ(uint32_t(begin.args[5]), 0u);
  EXPECT_EQ(record->presentedWindow, graphics->FullScreenHWND());
  const std::vector<std::string> linkEvents = {"fx.RenderCubemap", "vis.Occlude 10",
                                               "vis.RenderPathfinder", "ui.DrawConsole"};
  EXPECT_EQ(events, linkEvents);

  // The constants: the transposed world-to-screen matrix in 4 to 7, the
  // fixed register 8, the fog register 9 from the world's block.
  const Matrix expected = view->GetViewport().worldToScreen.GetTransposed();
  EXPECT_EQ(std::memcmp(record->state.vertexConstants[4], &expected.m[0][0], 64), 0);
  const float r8[4] = {27.5f, 765.0f, 1.0f, 0.5f};
  EXPECT_EQ(std::memcmp(record->state.vertexConstants[8], r8, 16), 0);
  const FogSettings& fog = world->fog;
  EXPECT_FLOAT_EQ(record->state.vertexConstants[9][0], fog.end / (fog.end - fog.start));
  EXPECT_FLOAT_EQ(record->state.vertexConstants[9][1], -1.0f / (fog.end - fog.start));
  EXPECT_FLOAT_EQ(record->state.vertexConstants[9][3], 1.0f / fog.divisor);

  // Shadows on: the shadow maps before the world, receivers after 2 and 3.
  graphics->shadows = 1;
  Frame();
  const std::vector<std::string> withShadows = {"fx.RenderCubemap", "vis.Occlude 10",
                                                "fx.RenderShadowMaps", "fx.DrawShadows",
                                                "vis.RenderPathfinder", "ui.DrawConsole"};
  EXPECT_EQ(events, withShadows);
}

TEST_F(ViewTest, TheWalkMapPassDrawsThePathfinderTheFlagsChoose) {
  visibility.walkMaps = true;
  // One waypoint in each pathfinder, in front of the camera; neither has
  // floors.
  world->pathfinder->GetWaypointsInZone(-1)->AddWaypoint(Vector(0, 0, 5));
  world->pathfinder2->AddWaypoint(Waypoint2(Vector(0, 0, 5)));
  const uint32_t second = world->pathfinder2->GetColour(Pathfinder2::kColourChosenSet);
  const uint32_t first = 0x000000FFu;  // a waypoint neither selected nor for all monsters
  const struct {
    uint32_t flags;
    std::vector<uint32_t> boxes;
  } kCases[] = {
      {0, {}},
      {kViewPathOption1, {first}},
      {kViewPathOption2, {}},
      {kViewSecondWalkMap, {}},
      {kViewSecondWalkMap | kViewPathOption1, {second}},
      {kViewSecondWalkMap | kViewPathOption1 | kViewPathOption2, {second}},
  };
  const uint32_t initial = view->flags;
  for (const auto& c : kCases) {
    view->flags = (initial & ~uint32_t(kViewSecondWalkMap | kViewPathOption1 | kViewPathOption2)) |
                  c.flags;
    record->draws.clear();
    Frame();
    std::vector<uint32_t> boxes;
    for (const NullDraw& draw : record->draws)
      if (draw.kind == kTriangleList && draw.primitives == 12) boxes.push_back(draw.state.states.color);
    EXPECT_EQ(boxes, c.boxes) << std::hex << c.flags;
  }
}

TEST_F(ViewTest, FogClearsToTheFogColourAndReachesTheDeviceWithoutItsMode) {
  world->fogOn = true;
  world->fog.mode = kFogLinear;
  world->fog.start = 10.0f;
  world->fog.end = 110.0f;
  world->fog.divisor = 4.0f;
  world->fog.color = 0xFF336699;
  Add('b', 1);
  Frame();
  EXPECT_EQ(uint32_t(record->LastCall(NullOp::BeginFrame)->args[5]), 0xFF336699u);
  EXPECT_EQ(record->state.fog.mode, kFogByShader);
  EXPECT_EQ(record->state.fog.end, 110.0f);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_TRUE(drawn[0].fog);
  EXPECT_FLOAT_EQ(record->state.vertexConstants[9][0], 1.1f);
  EXPECT_FLOAT_EQ(record->state.vertexConstants[9][1], -0.01f);
  EXPECT_FLOAT_EQ(record->state.vertexConstants[9][3], 0.25f);
  EXPECT_FALSE(record->state.fogEnabled);  // switched off after the world

  // Wireframe draws without fog.
  view->flags |= kViewWireframe;
  Frame();
  EXPECT_FALSE(drawn[0].fog);
}

TEST_F(ViewTest, AHiddenWorldWithoutAScreenDrawsAndPresentsNothing) {
  Add('b', 1);
  view->flags |= kViewWorldHidden;
  Frame();
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(Ops({NullOp::BeginFrame, NullOp::Present}), std::vector<NullOp>{});
  EXPECT_EQ(events, std::vector<std::string>{});
}

TEST_F(ViewTest, AScreenThatIsUpIsDrawnInAFrameOfItsOwn) {
  struct Case {
    FrameScreen screen;
    bool worldShown;
    std::vector<std::string> events;
    int presents;
  } cases[] = {
      {FrameScreen::Menu,
       false,
       {"ui.UpdateMenu", "ui.DrawScreen 1", "ui.DrawConsole", "ui.EndScreen"},
       1},
      {FrameScreen::MagicBoard, false, {"ui.DrawScreen 2", "ui.DrawConsole"}, 1},
      {FrameScreen::MapSelect, false, {"ui.DrawScreen 3", "ui.DrawConsole"}, 1},
      // The world showing under a menu: two frames presented.
      {FrameScreen::Menu,
       true,
       {"fx.RenderCubemap", "vis.Occlude 10", "fx.RenderShadowMaps", "fx.DrawShadows",
        "vis.RenderPathfinder", "ui.DrawConsole", "ui.UpdateMenu", "ui.DrawScreen 1",
        "ui.DrawConsole", "ui.EndScreen"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.screen));
    ui.screen = c.screen;
    if (c.worldShown)
      view->flags &= ~uint32_t(kViewWorldHidden);
    else
      view->flags |= kViewWorldHidden;
    Frame();
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(int(Ops({NullOp::Present}).size()), c.presents);
    EXPECT_EQ(Ops({NullOp::BeginFrame}).size(), Ops({NullOp::EndFrame}).size());
  }
  // A failed BeginFrame draws and presents nothing.
  ui.screen = FrameScreen::MagicBoard;
  view->flags |= kViewWorldHidden;
  record->config.fail.beginFrame = true;
  Frame();
  EXPECT_EQ(Ops({NullOp::Present, NullOp::EndFrame}), std::vector<NullOp>{});
  EXPECT_EQ(events, std::vector<std::string>{});
}

TEST_F(ViewTest, TheStatisticsOverlayPrintsItsTextAndTheScriptsMemoryLine) {
  view->displayOptions = kDisplayStatistics;
  view->GetCamera().SetPosition(Vector(1.5f, 2.0f, -3.25f));
  view->GetCamera().InverseTransform();
  graphics->device->stats.memory[0] = 1.0f;
  Frame();
  std::vector<std::string> prints;
  for (const std::string& e : events)
    if (e.rfind("ui.Print", 0) == 0) prints.push_back(e);
  ASSERT_EQ(prints.size(), 1u);  // no Lua state: no memory line
  const std::string& text = prints[0];
  EXPECT_EQ(text.rfind("ui.Print '' 0 2 2 FF00FF00 FPS: 0\nZPEDTC: 3 4 5 ", 0), 0u) << text;
  EXPECT_NE(text.find(" 6\nVMem ("), std::string::npos) << text;
  EXPECT_NE(text.find(" U: "), std::string::npos);
  // The vertex buffers hold the HUD's, the line, the sprite, the particle,
  // the decal and the trail rings, the index buffers the particles' quad
  // indices (all made with the graphics device).
  EXPECT_NE(text.find(" W: 0.0 IBs: 0.1 VBs: 0.9\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\n\nCAM: 1.50 2.00 -3.25, eye zone: out of zones, switch zone: (none)\n\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(view->statisticsText.AsChar(), text.substr(std::strlen("ui.Print '' 0 2 2 FF00FF00 ")));

  // Option 2 leaves the camera out; option 4 adds the network text (none
  // here: no network device).
  view->displayOptions = kDisplayStatistics | kDisplayNoCameraText | kDisplayNetworkStatistics;
  Frame();
  EXPECT_EQ(std::string(view->statisticsText.AsChar()).find("CAM:"), std::string::npos);
}

TEST_F(ViewTest, AViewWithoutAWindowDrawsIntoTheDevicesPicture) {
  // No window at all (a headless run): the frame takes the size of the
  // device's own picture and is drawn, screens included.
  struct Windowless : View {
    WindowHandle GetActiveWindow() override { return 0; }
  };
  auto* windowless = new Windowless;
  graphics->AddView(windowless);
  windowless->Init();
  windowless->SetWorld(world);
  Add('b', 1);
  int width = 0, height = 0;
  graphics->device->GetBackBufferSize(&width, &height);
  ASSERT_GT(width, 0);
  record->ClearLog();
  windowless->Render(0.02f);
  EXPECT_EQ(windowless->GetViewport().width, width);
  EXPECT_EQ(windowless->GetViewport().height, height);
  EXPECT_FALSE(drawn.empty());
}

TEST_F(ViewTest, AWindowWithoutAreaDrawsNothing) {
  // A window that gives no size (gone, or not sized yet) leaves the
  // viewport 0 x 0: the frame is skipped rather than projected through a
  // zero aspect.
  struct AreaLess : View {
    WindowHandle GetActiveWindow() override { return 0x7FFFFFF0; }  // no live window
  };
  auto* areaLess = new AreaLess;
  graphics->AddView(areaLess);
  areaLess->Init();
  areaLess->SetWorld(world);
  Add('c', 1);
  record->ClearLog();
  areaLess->Render(0.02f);
  EXPECT_EQ(areaLess->GetViewport().width, 0);
  EXPECT_TRUE(Ops({NullOp::BeginFrame, NullOp::Draw, NullOp::Present}).empty());
  EXPECT_TRUE(drawn.empty());
}

TEST_F(ViewTest, AQueuedMoviePlaysAfterTheFrameOnce) {
  String movie = "intro.bik";
  view->PlayMovie(movie);
  EXPECT_STREQ(movie.AsChar(), "");
  Frame();
  EXPECT_EQ(events.back(), "fx.PlayMovieModal intro.bik -1");
  Frame();
  EXPECT_NE(events.back().rfind("fx.PlayMovieModal", 0), 0u);
}

TEST_F(ViewTest, DemonAndGhostEffectsReplaceTheWorldPass) {
  Add('b', 1);
  struct Case {
    int hwClass;
    bool demon, superDemon, ghost;
    const char* event;
  } cases[] = {
      {1, true, true, false, "fx.DemonEffect plain"},
      {1, false, false, true, "fx.GhostEffect plain"},
      {4, true, true, false, "fx.DemonEffect super screen"},
      {4, true, false, true, "fx.DemonEffect screen"},
      {4, false, false, true, "fx.GhostEffect screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    graphics->device->hwClass = c.hwClass;
    world->demonEffect = c.demon;
    world->superDemonEffect = c.superDemon;
    world->ghostEffect = c.ghost;
    Frame();
    EXPECT_TRUE(drawn.empty());
    EXPECT_NE(std::find(events.begin(), events.end(), c.event), events.end());
  }
}

TEST_F(ViewTest, TheFogRegisterNeverDividesByZero) {
  Add('a', 1);
  world->fogOn = true;
  const struct {
    float start, end, divisor;
  } cases[] = {{100.0f, 100.0f, 50.0f}, {20.0f, 80.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.end));
    world->fog.start = c.start;
    world->fog.end = c.end;
    world->fog.divisor = c.divisor;
    Frame();
    const float* fog9 = record->state.vertexConstants[9];
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(fog9[i])) << i;
    EXPECT_EQ(fog9[3], c.divisor != 0.0f ? 1.0f / c.divisor : 0.0f);
    // The vertex's fog factor at distance d is fog9[0] + fog9[1] * d: clear
    // (1 or more) before the start, fogged (0 or less) past the end, also
    // for a fog whose start and end meet (a wall at its end).
    const auto factor = [&](float d) { return fog9[0] + fog9[1] * d; };
    EXPECT_GE(factor(c.start - 1.0f), 1.0f);
    EXPECT_LE(factor(c.end + 1.0f), 0.0f);
  }
}

TEST_F(ViewTest, ReflectionsAndBloomNeedADeviceAboveClassOne) {
  Add('b', 1);
  visibility.reflections = true;
  graphics->bloom = 1;
  world->bloomParams[1] = 0.5f;
  Texture screen(kTextureTarget19);
  screen.surfaceWidth = screen.surfaceHeight = 64;
  graphics->device->CreateDeviceTexture(&screen);
  ASSERT_TRUE(IsDeviceHandle(screen.handle));
  world->renderTargets.view = &screen;
  graphics->device->hwClass = 1;
  Frame();
  for (const std::string& e : events) EXPECT_EQ(e.find("fx.Bloom"), std::string::npos) << e;
  EXPECT_EQ(std::find(events.begin(), events.end(), "fx.RenderReflections"), events.end());

  graphics->device->hwClass = 6;
  Frame();
  const std::vector<std::string> expected = {
      "fx.RenderCubemap", "vis.Occlude 10",       "fx.RenderReflections", "fx.RenderShadowMaps",
      "fx.DrawShadows",   "fx.Bloom",             "vis.RenderPathfinder", "fx.BloomComposite",
      "ui.DrawConsole"};
  EXPECT_EQ(events, expected);
  // A failed screen copy skips the bloom and nothing else.
  record->config.fail.copyBackBuffer = true;
  Frame();
  EXPECT_EQ(std::find(events.begin(), events.end(), "fx.Bloom"), events.end());
  EXPECT_EQ(drawn.size(), 2u);
  world->renderTargets.view = nullptr;
  graphics->device->Release(kReleaseTextures, &screen.handle, 1);
}

}  // namespace
