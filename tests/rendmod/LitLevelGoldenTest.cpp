// The sample level lit, through the OpenGL module and the view's own world
// pass: the build's map pack and sky pack, a warm point light in the hall
// with a corona on it, the store in an environment of its own ambient
// colour, the default environment's dim ambient and directional light, the
// sky around the camera (seen through the hall's skylight); against golden
// images (rendered once, looked at, checked in; VEX_WRITE_GOLDENS=1 writes
// them again). The lamp lights the
// meshes' vertices in one picture and, made dynamic, draws its own
// additive pass over them in another; in the third, with the world's
// dynamic lights drawn with dynamic shadows, it and two more dynamic lamps
// light the hall in one combined pass. In a fourth, the sample game's
// explosion in the store has just thrown its sparks and begun its smoke
// (a particle effect of the sample emitters, half a second in). In a fifth,
// the sample game's figure walks towards the camera under the lamp, on
// its walk clip in mid-stride, skinned on the device and lit by the lamp.
// In a sixth, the lit hall blooms: the frame's bloom over the world's
// screen copy, its composite added in white (the picture without it is the
// first). In a seventh, the sample game's marks: the scorch its traced
// line leaves on the store's far wall (a decal of the sample definition)
// and the streak of a box falling in front of it (a trail of the sample
// definition). In an eighth, the figure's picture in the world's fog
// (linear, bluish grey, from 2 to 12 units): the shader-drawn meshes and
// the skinned figure fade into it with their depth. In a ninth, the store's
// pool: its surface (the level's water, reflecting and refracting) in its
// stone basin, the frame's reflection and refraction pictures drawn first
// at the size the view's window gives them: the basin's floor shows
// through the water and the room is mirrored in it. In a tenth, the
// figure's picture with its shadow: its map drawn from the lamp, received
// by the hall's floor. In another, the hall through the demon effect: its
// grey inverse over the warped pictures of the frames before.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>

#include "core/files/DataPath.h"
#include "render/graphics/GraphicsDevice.h"
#include "core/base/EngineRand.h"
#include "render/materials/MaterialSystem.h"
#include "render/model/AnimatedMeshManager.h"
#include "scene/effects/ParticleEffect.h"
#include "scene/model/Model.h"
#include "scene/screenfx/Cubemap.h"
#include "scene/view/FrameLinks.h"
#include "scene/view/View.h"
#include "system/ORVSystem.h"
#include "tests/rendmod/GlTestSupport.h"
#include "tests/rendmod/ViewLook.h"
#include "tests/support/ScopedDirectory.h"
#include "tools/scenes/SceneKit.h"
#include "world/World.h"
#include "world/decals/Decal.h"
#include "world/level/WorldMesh.h"
#include "world/trails/Trail.h"
#include "world/lighting/Billboard.h"
#include "world/lighting/Environment.h"
#include "world/lighting/Light.h"

namespace {

constexpr int kLitLevelTolerance = 8;
constexpr double kLitLevelAllowedOff = 0.005;
// The demon effect's warp and the frames drawn before its picture.
constexpr float kDemonWarp = 0.05f;
constexpr int kDemonFrames = 8;

// The view's world pass, open to the test.
class FrameView : public View {
 public:
  using View::RenderWorld;
  // The size of the reflection and refraction pictures for a window of the
  // viewport's size (the frame takes it from its window).
  void SizePictures(const Texture& picture) {
    float w = float(viewport.width), h = float(viewport.height);
    while (w > float(picture.imageWidth) || h > float(picture.imageHeight)) {
      w *= 0.95f;
      h *= 0.95f;
    }
    reflectionWidth = int(w);
    reflectionHeight = int(h);
    reflectionScaleX = float(reflectionWidth) / float(picture.imageWidth);
    reflectionScaleY = float(reflectionHeight) / float(picture.imageHeight);
  }
};

// How the lamps light the level.
enum class Lighting {
  kVertices,       // the lamp lights the vertices
  kLightPass,      // the lamp is dynamic: one additive pass of its own
  kCombinedPass,   // three dynamic lamps, one combined pass (dynamic shadows)
  kExplosion,      // as kVertices, the explosion's sparks and smoke in the store
  kFigure,         // as kVertices, the walking figure under the lamp
  kBloom,          // as kVertices, with the frame's bloom
  kMarks,          // as kExplosion's view, a decal on the store's wall and a falling box's trail
  kFog,            // as kFigure, in the world's fog
  kWater,          // as kVertices, seen from the doorway down onto the store's pool
  kShadow,         // as kFigure, the figure casting its shadow on the hall's floor
  kSpot,           // the lamp a dynamic spot casting a round picture on the hall's floor
  kDemon,          // as kVertices, through the demon effect's screen passes
};

// The engine's graphics device over the test's open device, with the
// build's materials and one active view; GEngine while it lives.
class FrameRig {
 public:
  explicit FrameRig(RenderDevice* device) : previous(GEngine) {
    SetDataFolder(VEX_BIN_DIR "/../Data/");
    GEngine = &engine;
    engine.graphics = new GraphicsDevice;
    engine.graphics->device = device;
    engine.graphics->materials = new MaterialSystem(device);
    engine.graphics->materials->Init();
    spritesReady = engine.graphics->sprites.Init(device) &&
                   engine.graphics->particles.Init(device, engine.graphics->materials) == 1 &&
                   engine.graphics->decals.Init(device) && engine.graphics->trails.Init(device);
    engine.graphics->coronas = true;
    view = new FrameView;
    engine.graphics->AddView(view);
    engine.graphics->SetViewAsActive(view);
  }
  ~FrameRig() {
    engine.graphics->sprites.RenderCleanup();
    engine.graphics->particles.RenderCleanup();
    engine.graphics->decals.RenderCleanup();
    engine.graphics->trails.RenderCleanup();
    engine.graphics->device = nullptr;  // the fixture closes it
    delete engine.graphics;
    engine.graphics = nullptr;
    GEngine = previous;
  }

  // The view's world pass over the world, with its sky, as one frame (and
  // the frame's bloom, through the frame's effects, when asked).
  bool DrawWorld(World& world, bool bloom = false) {
    const FrameLinks& frame = GetFrameLinks();
    Viewport& viewport = view->viewport;
    view->SetWorld(&world);
    view->flags |= kViewSky;
    view->GetScene().world = &world;
    frame.visibility->Occlude(*view, view->GetScene(), false, false);
    RenderDevice* device = engine.graphics->device;
    if (frame.visibility->FoundReflections(*view)) {
      // The pictures of the nearest reflecting surface, before the frame;
      // the viewport is the frame's again afterwards.
      const Viewport frameViewport = viewport;
      frame.effects->RenderReflections(*view);
      viewport = frameViewport;
    }
    const bool begun = device->BeginFrame(&viewport);
    if (begun) {
      if (castShadows) {
        // The models' shadow maps first, as the frame draws them.
        frame.effects->RenderShadowMaps(*view);
        device->RestoreBackBuffer();
        device->ClearDepth(1.0f);
      }
      device->SetViewMatrix(&viewport.view);
      device->SetProjectionMatrix(&viewport.projection);
      if (demon)
        frame.effects->DemonEffect(*view, false, true);
      else
        view->RenderWorld(0);
      if (bloom) {
        EXPECT_TRUE(device->CopyBackBufferToTexture(world.renderTargets.view, 0));
        frame.effects->Bloom(*view);
        frame.effects->BloomComposite(*view, viewport.width, viewport.height);
      }
      device->EndFrame();
    }
    view->SetWorld(nullptr);
    return begun;
  }

  ORVSystem engine;
  ORVSystem* const previous;
  FrameView* view = nullptr;
  bool spritesReady = false;
  bool castShadows = false;  // the frame draws the models' shadow maps
  bool demon = false;        // the world through the demon effect
};

class LitLevelTest : public GlDeviceTest {
 protected:
  // The picture of the lit level (the device open); left empty on a failure.
  void Render(Lighting lighting, PngImage& picture);
  // Opens the device and holds the picture against the golden image, after
  // the checks given.
  void ExpectGolden(Lighting lighting, const char* golden,
                    const std::function<void(const PngImage&)>& check = {});
};

void LitLevelTest::Render(Lighting lighting, PngImage& picture) {
  const bool dynamicLamp = lighting == Lighting::kLightPass ||
                           lighting == Lighting::kCombinedPass || lighting == Lighting::kSpot;
  FrameRig rig(device);
  ASSERT_TRUE(rig.spritesReady);
  {
    World world;
    world.mapTitle = "tworooms";
    ASSERT_EQ(world.LoadMeshPak(VEX_BIN_DIR "/../Data/maps/tworooms.mpk"), 1);
    // Every dynamic light drawn, with dynamic shadows on this class-6 device.
    if (lighting == Lighting::kCombinedPass) world.dynamicLightsMode = 2;
    // The shadow maps' pool as WORLD.LoadMap shapes it by default.
    if (lighting == Lighting::kShadow)
      world.MeshCache().SetShadowMapPool(AnimatedMeshManager::kDefaultShadowMapSize,
                                         AnimatedMeshManager::kDefaultShadowMaps);
    world.Init(1.0f);
    ASSERT_EQ(world.dynamicShadows, lighting == Lighting::kCombinedPass);
    ASSERT_GT(world.sky.Load(VEX_BIN_DIR "/../Data/skies/dusk.mpk", device,
                             rig.engine.graphics->materials),
              0);
    world.sky.RenderInitialize(device, rig.engine.graphics->materials);

    Environment& outside = world.DefaultEnvironment();
    outside.ambientColour = 0xFF303038;
    outside.dirLight.colour = 0xFF8090B0;
    outside.dirLight.intensity = 0.6f;
    outside.dirLight.SetDirection(Vector(0.3f, 1.0f, 0.2f));

    auto* lamp = static_cast<Light*>(world.CreateEntity(kEntityLight, "", "hall_lamp"));
    ASSERT_NE(lamp, nullptr);
    world.AddEntity(lamp);
    lamp->SetType(Light::kPoint);
    lamp->colour = 0xFFFFC070;
    lamp->intensity = 1.0f;
    lamp->SetFalloff(3.0f);
    lamp->SetRadius(9.0f);
    lamp->SetPosition(Vector(5.0f, 3.2f, 6.0f));
    lamp->EnableDynamic(dynamicLamp);
    if (lighting == Lighting::kSpot) {
      // Aimed at the floor a unit nearer the camera, a cone of about 26
      // degrees either side, the particles' round glow as its picture.
      lamp->SetType(Light::kSpot);
      Vector aim(-1.0f, -3.2f, 0.0f);
      aim.Normalize();
      lamp->SetDirection(aim);
      lamp->SetConeAngleCos(0.9f);
      lamp->SetProjectorTexture("Particles/spark");
      ASSERT_NE(lamp->GetProjectorTexture(), nullptr);
      lamp->UpdateTransform(true);
    }
    if (lighting == Lighting::kCombinedPass) {
      // A cold lamp low by the wall across the hall and a green one by the
      // pillar: with the warm lamp three lights on the hall's floor and walls.
      struct Lamp {
        const char* name;
        uint32_t colour;
        float radius;
        Vector position;
      };
      for (const Lamp& more : {Lamp{"cold_lamp", 0xFF4080FFu, 4.0f, Vector(6.0f, 0.3f, 6.8f)},
                               Lamp{"green_lamp", 0xFF40FF60u, 3.5f, Vector(2.6f, 0.4f, 4.2f)}}) {
        auto* light = static_cast<Light*>(world.CreateEntity(kEntityLight, "", more.name));
        ASSERT_NE(light, nullptr);
        world.AddEntity(light);
        light->SetType(Light::kPoint);
        light->colour = more.colour;
        light->intensity = 1.0f;
        light->SetFalloff(3.0f);
        light->SetRadius(more.radius);
        light->SetPosition(more.position);
        light->EnableDynamic(true);
      }
    }

    auto* store = static_cast<Environment*>(world.CreateEntity(kEntityEnvironment, "", "store"));
    ASSERT_NE(store, nullptr);
    store->localBox = BoundingBox(Vector(8.1f, 0, 0), Vector(16, 4, 8));
    store->switches = Environment::kAmbientOn;
    store->ambientColour = 0xFF603828;
    world.AddEntity(store);
    store->UpdateTransform(true);
    world.UpdateAllEntities();

    auto* glow = static_cast<Billboard*>(world.CreateEntity(kEntityBillboard, "", "lamp_glow"));
    ASSERT_NE(glow, nullptr);
    world.AddEntity(glow);
    glow->SetCorona(true);
    glow->colour = 0xFFFFD090;
    glow->maxAlpha = 0.7f;
    glow->farSize = glow->nearSize = 0.15f;
    glow->blendMode = 2;
    glow->SetPosition(lamp->GetPosition());
    // Seen at once, fully faded in (no physics world: the line is free).
    glow->occlusionCountdown = 0.0f;
    glow->Tick(1.0f);

    if (lighting == Lighting::kExplosion) {
      // Where the sample game's explosion goes off under the first box,
      // its emitters found as the game finds them (Data/ beside Bin/).
      auto* fx = static_cast<ParticleEffect*>(world.CreateEntity(kEntityParticleFx, "", "explosion"));
      ASSERT_NE(fx, nullptr);
      world.AddEntity(fx);
      fx->SetPosition(Vector(12.3f, 0.1f, 5.0f));
      {
        ScopedDirectory bin(VEX_BIN_DIR);
        ASSERT_TRUE(bin.entered);
        for (const char* name : {"sparks", "smoke"})
          ASSERT_GE(fx->AddEmitter(rig.engine.graphics->particles.CreateEmitter(name, false)), 0)
              << name;
      }
      EngineSrand(7);
      fx->Restart();
      for (int tick = 0; tick < 30; ++tick) fx->Tick(1.0f / 60.0f);
      ASSERT_GT(fx->Emitter(0)->liveCount, 0);
      ASSERT_GT(fx->Emitter(1)->liveCount, 0);
      world.UpdateEntity(fx);
    }

    if (lighting == Lighting::kFog) {
      // As WORLD.SetupFog(1, 2, 12, 0, 0x8090A0) sets it.
      world.fogOn = true;
      world.fog.mode = kFogLinear;
      world.fog.start = 2.0f;
      world.fog.end = 12.0f;
      world.fog.color = 0x008090A0u;
    }

    Model* figure = nullptr;
    if (lighting == Lighting::kFigure || lighting == Lighting::kFog ||
        lighting == Lighting::kShadow) {
      // Where the sample game's figure passes under the lamp on its way
      // round the pillar, walking along -x (a turn of -90 degrees from
      // its +z), 0.3 s into its walk.
      Entity* made = world.CreateEntity(kEntityModel, "biped", "figure");
      ASSERT_NE(made, nullptr);
      figure = made->AsModel();
      ASSERT_NE(figure, nullptr);
      ASSERT_NE(figure->GetMesh(), nullptr) << "Data/models/biped.zjmdl, written by the build";
      world.AddEntity(figure);
      const int walk = figure->LoadAnimation("walk", true, -1);
      ASSERT_GT(walk, 0);
      ASSERT_EQ(figure->ActivateAnimation(walk, true, 1.0f, 0.0f, false), walk);
      figure->SetAnimationFrameTime(walk, 0.3f);
      figure->SetPosition(Vector(4.6f, 0.0f, 6.0f));
      figure->SetOrientation(-float(M_PI) / 2);
      world.UpdateEntity(figure);
      // As the game's view draws (View::Init), models too.
      rig.view->flags |= kViewModels;
      if (lighting == Lighting::kShadow) {
        ASSERT_TRUE(rig.engine.graphics->shadows);
        figure->CreateShadowMap(true);
        ASSERT_NE(figure->shadowMap, nullptr) << "a map from the world's pool";
        rig.castShadows = true;
      }
    }

    if (lighting == Lighting::kWater) {
      // The level's water reflects and refracts (the sample game switches
      // both on): its pool takes the material that samples the frame's
      // pictures.
      ASSERT_NE(world.waterMesh, nullptr);
      world.water.words[15] = 5;
      world.waterMesh->AsMesh()->SetupWaterShader();
      ASSERT_NE(world.renderTargets.reflection, nullptr);
    }

    if (lighting == Lighting::kMarks) {
      // The definitions are found as the game finds them (Data/ beside
      // Bin/); the mark's roll is drawn from the seeded generator.
      ScopedDirectory bin(VEX_BIN_DIR);
      ASSERT_TRUE(bin.entered);
      EngineSrand(7);
      const Vector hit(16.0f, 1.2f, 4.0f);
      Decal* mark = world.CreateEntity(kEntityDecal, "scorch", "", 1.0f)->AsDecal();
      ASSERT_NE(mark, nullptr);
      for (Entity* e = world.FirstEntity(); e && !mark->GetParent(); e = e->NextInWorld()) {
        BoundingBox near = e->worldBox;
        near.min = near.min - Vector(0.1f, 0.1f, 0.1f);
        near.max = near.max + Vector(0.1f, 0.1f, 0.1f);
        if (e->AsMesh() && near.Contains(hit) && !mark->Spawn(e, hit, Vector(1, 0, 0)))
          e->UnregisterChild(mark);
      }
      ASSERT_GT(mark->VertexCount(), 0);
      world.AddEntity(mark);
      // A box falling past the middle of the store, a tick of 1/60 s for
      // each fifth of a unit.
      Trail* streak = world.CreateEntity(kEntityTrail, "boxtrail", "", 1.0f)->AsTrail();
      ASSERT_NE(streak, nullptr);
      world.AddEntity(streak);
      Entity* box = world.CreateEntity(kEntityBase, "", "box");
      world.AddEntity(box);
      box->SetPosition(Vector(13.0f, 3.0f, 4.5f));
      streak->AttachToBones(box, DynamicArray<String>());
      for (int tick = 1; tick <= 12; ++tick) {
        box->SetPosition(Vector(13.0f, 3.0f - 0.2f * float(tick), 4.5f));
        streak->Tick(1.0f / 60.0f);
      }
      ASSERT_EQ(streak->NodeCount(), 12);
      world.UpdateEntity(streak);
    }

    // The explosion is seen from the store's doorway, the lamps from the
    // hall.
    if (lighting == Lighting::kExplosion || lighting == Lighting::kMarks)
      LookFrom(*rig.view, Vector(9.0f, 1.2f, 5.0f), Vector(90.0f, -10.0f, 0.0f), world.farClip);
    else if (lighting == Lighting::kWater)
      LookFrom(*rig.view, Vector(8.8f, 1.7f, 4.6f), Vector(32.0f, 25.0f, 0.0f), world.farClip);
    else
      LookFrom(*rig.view, Vector(1.0f, 1.7f, 6.5f), Vector(75.0f, 5.0f, 0.0f), world.farClip);
    // The pictures are sized to the view's window, as the frame sizes them.
    if (lighting == Lighting::kWater) {
      rig.view->SizePictures(*world.renderTargets.reflection);
      ASSERT_GT(rig.view->reflectionScaleX, 0.9f);
      ASSERT_GT(rig.view->reflectionScaleY, 0.7f);
    }
    if (lighting == Lighting::kBloom) {
      // What is brighter than half white blooms, in white.
      world.bloomParams[0] = 0.5f;
      world.bloomParams[1] = 2.5f;
      const uint32_t white = 0xFFFFFFFFu;
      std::memcpy(&world.bloomParams[2], &white, sizeof(white));
    }
    if (lighting == Lighting::kDemon) {
      // As WORLD.DemonFXParams(1, 0, 0.3, 0.7) and WORLD.DemonFXWarp(kDemonWarp)
      // set it; the effect's targets start black. Each frame draws the
      // grey inverse with 0.7 of the frame before over it, warped: after
      // kDemonFrames frames of the still camera the warped copies of the
      // earlier frames show around the edges.
      const float params[5] = {1.0f, 0.0f, kDemonWarp, 0.3f, 0.7f};
      std::copy(std::begin(params), std::end(params), world.demonParams);
      world.demonEffect = true;
      for (Texture* target : world.renderTargets.effects) {
        ASSERT_NE(target, nullptr);
        device->SetRenderTarget(target, nullptr, 0);
        device->ClearColor(0xFF000000u);
      }
      device->RestoreBackBuffer();
      rig.demon = true;
      for (int frame = 1; frame < kDemonFrames; ++frame) {
        world.frameCounter = frame;
        ASSERT_TRUE(rig.DrawWorld(world));
        LookFrom(*rig.view, Vector(1.0f, 1.7f, 6.5f), Vector(75.0f, 5.0f, 0.0f), world.farClip);
      }
      world.frameCounter = kDemonFrames;
    }
    if (lighting == Lighting::kShadow) {
      // The frame before gives the figure its lights; its tick then turns
      // its shadow's box away from the lamp, as the game's next tick does.
      ASSERT_TRUE(rig.DrawWorld(world));
      ASSERT_GT(figure->LightCount(), 0);
      figure->Tick(0.0f);
    }
    ASSERT_TRUE(rig.DrawWorld(world, lighting == Lighting::kBloom));
    if (lighting != Lighting::kExplosion && lighting != Lighting::kMarks &&
        lighting != Lighting::kWater) {
      EXPECT_GT(glow->alpha, 0.0f);  // the lamp in sight
    }
    world.Release();
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
  picture = Picture();
}

void LitLevelTest::ExpectGolden(Lighting lighting, const char* golden,
                                const std::function<void(const PngImage&)>& check) {
  ASSERT_NO_FATAL_FAILURE(Open());
  PngImage picture;
  Render(lighting, picture);
  ASSERT_EQ(picture.width, 640);
  if (check) check(picture);
  VEX_EXPECT_GOLDEN(picture, golden, kLitLevelTolerance, kLitLevelAllowedOff);
}

TEST_F(LitLevelTest, TheLitSampleLevelMatchesTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ExpectGolden(Lighting::kVertices, "sample_level_lit");
}

TEST_F(LitLevelTest, ADynamicLampAddsItsLightPassToTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ExpectGolden(Lighting::kLightPass, "sample_level_lightpass");
}

TEST_F(LitLevelTest, ThreeDynamicLampsInOneCombinedPassMatchTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ExpectGolden(Lighting::kCombinedPass, "sample_level_combined_lights");
}

TEST_F(LitLevelTest, TheExplosionsSparksAndSmokeMatchTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ExpectGolden(Lighting::kExplosion, "sample_level_explosion");
}

TEST_F(LitLevelTest, TheWalkingFigureUnderTheLampMatchesTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ExpectGolden(Lighting::kFigure, "sample_level_figure");
}

TEST_F(LitLevelTest, TheLitHallBloomsInTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ExpectGolden(Lighting::kBloom, "sample_level_bloom");
}

TEST_F(LitLevelTest, TheSampleGamesMarkAndTrailInTheStoreMatchTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ExpectGolden(Lighting::kMarks, "sample_level_marks");
}

// Fog shows at the device's shader class (6) as the fixed-function class
// shows it: near the camera the level keeps its colours, the far wall of
// the store, through the doorway, is nearly all fog.
TEST_F(LitLevelTest, TheWorldsFogCoversTheLevelAndTheFigureByDepth) {
  VEX_ON_VIRTUAL_DISPLAY();
  ExpectGolden(Lighting::kFog, "sample_level_fog");
}

// The surface shows the floor of the basin through it and the room above
// mirrored in it: it is no one flat colour (as it was while the water
// sampled only the pictures' corners).
TEST_F(LitLevelTest, TheStoresPoolInItsBasinMatchesTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ExpectGolden(Lighting::kWater, "sample_level_water", [](const PngImage& picture) {
    std::set<uint32_t> colours;
    for (int y = 205; y < 245; ++y)
      for (int x = 280; x < 400; ++x) colours.insert(Rgb(picture, x, y));
    EXPECT_GT(colours.size(), 100u);
  });
}

// The floor beside the figure's feet, where its shadow falls, is darker
// than in the figure's picture without the shadow.
TEST_F(LitLevelTest, TheFigureCastsItsShadowOnTheHallsFloor) {
  VEX_ON_VIRTUAL_DISPLAY();
  PngImage unshaded;
  ASSERT_TRUE(PngImage::Decode(
      TempFolder::Read(VEX_SOURCE_DIR "/tests/rendmod/golden/sample_level_figure.png"), unshaded));
  auto floor = [](const PngImage& p) {
    int sum = 0;
    for (int y = 352; y < 360; ++y)
      for (int x = 375; x < 395; ++x) sum += p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2];
    return sum;
  };
  ExpectGolden(Lighting::kShadow, "sample_level_shadow", [&](const PngImage& picture) {
    EXPECT_LT(floor(picture), floor(unshaded) * 3 / 4);
  });
}

// Below "nv30" each shadow is a pass of its own (the one-shadow material):
// the floor by the figure's feet darkens as it does at class 6, and the
// floor away from the shadow keeps its light. The lamp's corona, drawn
// after the shadow pass, glows at the skylight as it does without it.
TEST_F(LitLevelTest, AtClassR200TheFigureCastsItsShadowWhereClassSixDoes) {
  VEX_ON_VIRTUAL_DISPLAY();
  GlDeviceConfig config;
  config.hwClass = kHwClassR200;
  ASSERT_NO_FATAL_FAILURE(Open(config));
  PngImage unshaded, shaded;
  ASSERT_NO_FATAL_FAILURE(Render(Lighting::kFigure, unshaded));
  ASSERT_NO_FATAL_FAILURE(Render(Lighting::kShadow, shaded));
  ASSERT_EQ(shaded.width, 640);
  ASSERT_EQ(unshaded.width, 640);
  auto sum = [](const PngImage& p, int x0, int y0, int x1, int y1) {
    int total = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) total += p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2];
    return total;
  };
  EXPECT_LT(sum(shaded, 375, 352, 395, 360), sum(unshaded, 375, 352, 395, 360) * 3 / 4);
  const int corona = sum(shaded, 358, 80, 374, 96);
  EXPECT_GT(corona, 16 * 16 * 3 * 200) << "the corona glows";
  EXPECT_GT(corona, sum(unshaded, 358, 80, 374, 96) * 19 / 20);
  VEX_EXPECT_GOLDEN(shaded, "sample_level_shadow_r200", kLitLevelTolerance, kLitLevelAllowedOff);
}

// The demon effect over the lit hall: the grey inverse of the level (the
// dark walls light, the lamp's light dark), over the warped pictures of
// the frames before.
TEST_F(LitLevelTest, TheDemonEffectShowsTheLevelsGreyInverseWarped) {
  VEX_ON_VIRTUAL_DISPLAY();
  ExpectGolden(Lighting::kDemon, "sample_level_demon", [](const PngImage& picture) {
    // Grey everywhere: the inverse and the frames before are grey.
    int most = 0;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
      most = std::max({most, std::abs(picture.rgb[i] - picture.rgb[i + 1]),
                       std::abs(picture.rgb[i + 1] - picture.rgb[i + 2])});
    EXPECT_LE(most, 3);
    // The lamp's corona at the skylight, the brightest of the hall, is dark;
    // the dark wall to the right is light.
    auto mean = [&](int x0, int y0, int x1, int y1) {
      int total = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) total += picture.At(x, y)[0];
      return total / ((x1 - x0) * (y1 - y0));
    };
    const int corona = mean(358, 118, 374, 130), wall = mean(540, 200, 600, 260);
    EXPECT_GT(wall, 180);
    EXPECT_LT(corona, wall - 50);
  });
}

// Two squares straight ahead of one face of the world's cube map, in the
// colour constant: the near one drawn first, the far one (larger, behind
// it) after.
class NearThenFar : public Entity {
 public:
  NearThenFar(SceneKit& k, const Vector& e, const Matrix& face) : kit(k), eye(e) {
    flags |= kEntityAlwaysVisible;
    gunPass = 1;
    // The face's view axes in the world: across, up and along its look.
    for (int axis = 0; axis < 3; ++axis)
      axes[axis] = Vector(face.m[0][axis], face.m[1][axis], face.m[2][axis]);
  }
  void Draw(RenderDevice* device, int pass) override {
    if (!(pass & kPassFirst)) return;
    device->SetShader(-1, kPixelShader);
    device->SetUntexturedStages();
    Square(*device, 2.0f, 0.5f, kNear);
    Square(*device, 6.0f, 4.0f, kFar);
  }
  static constexpr uint32_t kNear = 0xFFFF0000u, kFar = 0xFF0000FFu;

 private:
  void Square(RenderDevice& device, float distance, float half, uint32_t colour) {
    RenderStateBlock states;  // depth tested and written
    states.cull = kCullNone;
    states.color = colour;
    device.SetRenderStates(&states);
    const Vector c = eye + axes[2] * distance, x = axes[0] * half, y = axes[1] * half;
    SimpleVertex corners[4];
    const Vector points[4] = {c - x + y, c + x + y, c - x - y, c + x - y};
    for (int i = 0; i < 4; ++i)
      corners[i] = {points[i].x, points[i].y, points[i].z, colour, 0.0f, 0.0f};
    kit.Draw(kTriangleStrip, corners, 4);
  }
  SceneKit& kit;
  Vector eye;
  Vector axes[3];
};

// The cube map's faces draw with the world's depth target for them: on a
// face, a near square drawn before a farther one stays in front of it.
TEST_F(LitLevelTest, ACubeFaceShowsNearerGeometryOverFartherWhateverTheOrder) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  FrameRig rig(device);
  SceneKit kit(*device);
  constexpr int kFace = 4;
  {
    World world;
    world.sharedCubeMap = true;
    world.Init(1.0f);
    Texture* cube = world.renderTargets.cubeMap;
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(world.renderTargets.cubeMapDepth, nullptr);
    const Vector eye(1.0f, 1.7f, 6.5f);
    world.AddEntity(new NearThenFar(kit, eye, CubeFaceOrientation(kFace, eye)));
    LookFrom(*rig.view, eye, Vector(0, 0, 0), world.farClip);
    rig.view->SetWorld(&world);
    rig.view->flags |= kViewModels;
    world.cubeMapUpdateRequested = true;
    RenderCubemap(*rig.view);
    EXPECT_FALSE(world.cubeMapUpdateRequested);
    rig.view->SetWorld(nullptr);

    const int side = cube->surfaceWidth;
    int pitch = 0;
    const unsigned char* texels = device->LockTexture(cube, &pitch);
    ASSERT_NE(texels, nullptr);
    ASSERT_EQ(pitch, side * 4);
    auto at = [&](int x, int y) {
      const unsigned char* t = texels + size_t(pitch) * size_t(side * kFace + y) + size_t(x) * 4;
      return uint32_t(t[2]) << 16 | uint32_t(t[1]) << 8 | t[0];
    };
    // The middle is the near square's; halfway out, the far one's; the
    // corner, the clear.
    EXPECT_EQ(at(side / 2, side / 2), NearThenFar::kNear & 0xFFFFFFu);
    EXPECT_EQ(at(side * 3 / 4, side / 2), NearThenFar::kFar & 0xFFFFFFu);
    EXPECT_EQ(at(2, 2), 0u);
    device->UnlockTexture(cube);
    world.Release();
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
}

TEST_F(LitLevelTest, TheSkySurroundsTheCameraWhereverItStands) {
  // The sample sky alone (a dome 100 m across), seen from its centre and
  // from places far outside it: the dome follows the camera, so every
  // pixel of each frame is sky, none the black it clears to.
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  FrameRig rig(device);
  World world;
  world.Init(1.0f);
  ASSERT_GT(world.sky.Load(VEX_BIN_DIR "/../Data/skies/dusk.mpk", device,
                           rig.engine.graphics->materials),
            0);
  world.sky.RenderInitialize(device, rig.engine.graphics->materials);
  const struct {
    Vector place, angles;
  } kLooks[] = {{Vector(0, 0, 0), Vector(0, 0, 0)},
                {Vector(400, 30, -300), Vector(0, 0, 0)},
                {Vector(-250, 2, 900), Vector(135, -20, 0)},
                {Vector(60, 0, 60), Vector(225, 40, 0)}};
  for (const auto& look : kLooks) {
    SCOPED_TRACE(testing::Message() << "camera at " << look.place.x << " " << look.place.y
                                    << " " << look.place.z);
    LookFrom(*rig.view, look.place, look.angles, world.farClip);
    ASSERT_TRUE(rig.DrawWorld(world));
    const PngImage picture = Picture();
    ASSERT_EQ(picture.width, 640);
    int black = 0;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
      if (picture.rgb[i] < 8 && picture.rgb[i + 1] < 8 && picture.rgb[i + 2] < 8) ++black;
    EXPECT_EQ(black, 0);
  }
  world.Release();
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
}

// A spot lamp over the hall, aimed at the floor a unit nearer the camera:
// its picture (a round glow) lands there in the lamp's colour, on every
// class; the floor to the side stays dark, and so does the ceiling behind
// the lamp (where the projection would show the picture mirrored).
TEST_F(LitLevelTest, ASpotLampCastsItsPictureOnTheFloorWhereItIsAimed) {
  VEX_ON_VIRTUAL_DISPLAY();
  auto mean = [](const PngImage& p, int x0, int y0, int x1, int y1, int channel) {
    int total = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) total += p.At(x, y)[channel];
    return total / ((x1 - x0) * (y1 - y0));
  };
  for (int hwClass : {kHwClassR200, kHwClassNV40}) {
    SCOPED_TRACE(hwClass);
    GlDeviceConfig config;
    config.hwClass = hwClass;
    ASSERT_NO_FATAL_FAILURE(Open(config));
    PngImage picture;
    ASSERT_NO_FATAL_FAILURE(Render(Lighting::kSpot, picture));
    ASSERT_EQ(picture.width, 640);
    // Where the lamp is aimed, and the floor as far from the camera to the
    // right of it: warm light (more red than blue) against the dark floor.
    const int red = mean(picture, 330, 370, 360, 390, 0);
    EXPECT_GT(red, 110);
    EXPECT_GT(red, mean(picture, 330, 370, 360, 390, 2) + 40);
    EXPECT_LT(mean(picture, 520, 370, 550, 390, 0), 70);
    // Nothing behind the lamp: the ceiling above it is as dark as beside it.
    EXPECT_LT(mean(picture, 360, 15, 385, 35, 0), mean(picture, 430, 15, 455, 35, 0) + 8);
    if (hwClass == kHwClassR200)
      VEX_EXPECT_GOLDEN(picture, "sample_level_spot", kLitLevelTolerance, kLitLevelAllowedOff);
    Close();
  }
}

}  // namespace
