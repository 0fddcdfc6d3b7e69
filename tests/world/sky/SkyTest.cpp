// The level's sky: layers taken from a sky map pack by their "layerNN"
// names, the layer parameters copied into the meshes every tick, the
// lightning flash and its end, the drawing around the camera just in front
// of the far plane, and the WORLD functions from Lua over a world of the
// test's own and a graphics device on the null renderer (hardware class 1,
// the view's sky switch, layers the sky lacks, no graphics device).
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/files/DataPath.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "world/registry/RenderScriptLink.h"
#include "render/materials/MaterialSystem.h"
#include "scene/view/View.h"
#include "system/ORVSystem.h"
#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/MapPacks.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/RecordingDevice.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/registry/ScriptEntities.h"
#include "world/sky/Sky.h"
#include "tests/support/GraphicsDeviceLink.h"

namespace {

using levelmesh::Box;

using levelmesh::WritePack;

// The box is centred on the origin, reaching 10 units each way, so a camera at the origin stands
// inside it.
WorldMesh* Dome(const char* name) { return Box(name, Vector(-10, -10, -10), Vector(10, 10, 10), true); }

// Gives the names in index order, so one comparison checks both which meshes became layers and how
// they were sorted.
std::vector<std::string> LayerNames(Sky& sky) {
  std::vector<std::string> names;
  for (int i = 0; i < sky.GetLayerNum(); ++i) names.push_back(sky.GetLayer(i)->mesh->name.AsChar());
  return names;
}

TEST(SkyLoadTest, LayersFollowTheirNumbersWhateverThePackOrder) {
  TempFolder folder;
  // Written out of order on purpose. "ground" has no layer number and "haze_layer02_b" repeats a
  // number already taken, so six meshes leave four layers.
  const std::string path = WritePack(
      folder, "sky.mpk",
      {Dome("clouds_layer02"), Dome("ground"), Dome("stars_layer00"), Dome("haze_layer02_b"),
       Dome("moon_layer99"), Dome("far_layer100")});
  Sky sky;
  // Indexes are packed, not the numbers from the names: 00, 02, 10 and 99 become layers 0, 1, 2
  // and 3.
  ASSERT_EQ(sky.Load(path.c_str()), 4);
  // The first "layer02" wins; "far_layer100" holds "layer10".
  EXPECT_EQ(LayerNames(sky), (std::vector<std::string>{"stars_layer00", "clouds_layer02",
                                                       "far_layer100", "moon_layer99"}));
}

TEST(SkyLoadTest, LayersTakeTheSkyFlagAndDefaultsAndALoadReplacesThem) {
  TempFolder folder;
  const std::string two =
      WritePack(folder, "two.mpk", {Dome("clouds_layer02"), Dome("stars_layer00")});
  // "layer" with no digits after it does not count as a layer name, so this pack yields none.
  const std::string none = WritePack(folder, "none.mpk", {Dome("ground"), Dome("layer")});
  Sky sky;
  // A value no fresh sky has, so the check after the load proves that Load resets it to -1, which
  // stands for no flash running.
  sky.flashEnd = 5.0f;
  ASSERT_EQ(sky.Load(two.c_str()), 2);
  EXPECT_EQ(sky.flashEnd, -1.0f);
  EXPECT_EQ(LayerNames(sky), (std::vector<std::string>{"stars_layer00", "clouds_layer02"}));
  SkyLayer& layer = *sky.GetLayer(0);
  EXPECT_TRUE(layer.mesh->flags & kMeshSky);
  // The order is pan U, pan V, tile U, tile V: no movement, and the texture laid once.
  EXPECT_EQ(std::vector<float>(layer.baseParams, layer.baseParams + 4),
            (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(layer.baseExtra, 0.0f);
  EXPECT_EQ(layer.baseTexture.Len(), 0);
  // With two layers the valid indexes are 0 and 1, so 2 is the first one past the end.
  for (int index : {-1, 2, 1000}) EXPECT_EQ(sky.GetLayer(index), nullptr) << index;

  // The two layers loaded before are dropped even though the new pack brings none to replace them.
  EXPECT_EQ(sky.Load(none.c_str()), 0);
  EXPECT_EQ(sky.GetLayerNum(), 0);
  ASSERT_EQ(sky.Load(two.c_str()), 2);
  EXPECT_EQ(sky.Load((folder / "missing.mpk").c_str()), 0);
  EXPECT_EQ(sky.Load(nullptr), 0);
  // Loads once more so that Unload has layers to drop, whatever the failed loads above left
  // behind.
  sky.Load(two.c_str());
  sky.Unload();
  EXPECT_EQ(sky.GetLayerNum(), 0);
}

// A sky of two layers, used without a world or a device. The first layer's first group points at a
// texture the fixture owns, so tests can watch its handle change during a flash.
class SkyLayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path =
        WritePack(folder, "sky.mpk", {Dome("stars_layer00"), Dome("clouds_layer01")});
    ASSERT_EQ(sky.Load(path.c_str()), 2);
    // The first layer's texture: three frames.
    texture.frameCount = 3;
    // The handles are 10, 11 and 12, so a shown frame can be read from the handle: frame 2 gives
    // 12.
    for (int f = 0; f < 3; ++f) texture.frameHandles[f] = 10 + f;
    texture.handle = 10;
    sky.GetLayer(0)->mesh->groups[0].texture = &texture;
  }
  // The mesh only borrows the texture. Members are destroyed in reverse order, the texture before
  // the sky, so the pointer has to be cleared here or the mesh would outlive what it points at.
  void TearDown() override { sky.GetLayer(0)->mesh->groups[0].texture = nullptr; }

  TempFolder folder;
  Sky sky;
  Texture texture;
};

TEST_F(SkyLayersTest, EveryTickCopiesTheParametersIntoEveryGroupOfTheLayer) {
  SkyLayer& layer = *sky.GetLayer(1);
  // Copied to a local first, so that Add is not handed a reference into the very array it may have
  // to grow. The second group shows that the tick does not stop at the first.
  MeshMaterialGroup extra = layer.mesh->groups[0];
  layer.mesh->groups.Add(extra);
  // All ten values, the two extras included, differ from one another, so a swapped slot or field
  // would show.
  const float base[4] = {0.1f, 0.2f, 3.0f, 4.0f};
  const float second[4] = {-0.5f, 0.25f, 2.0f, 0.5f};
  std::copy(base, base + 4, layer.baseParams);
  std::copy(second, second + 4, layer.secondParams);
  layer.baseExtra = 0.7f;
  layer.secondExtra = -1.5f;
  sky.Tick(0.25f);
  EXPECT_EQ(sky.time, 0.25f);
  for (int g = 0; g < 2; ++g) {
    const MeshMaterialGroup& group = layer.mesh->groups[g];
    // The four parameters land in pan and tile in that order, and the extra value becomes the
    // rotation speed.
    EXPECT_EQ(std::vector<float>({group.firstSlot.panU, group.firstSlot.panV,
                                  group.firstSlot.tileU, group.firstSlot.tileV,
                                  group.firstSlot.rotationSpeed}),
              (std::vector<float>{0.1f, 0.2f, 3.0f, 4.0f, 0.7f}));
    EXPECT_EQ(std::vector<float>({group.secondSlot.panU, group.secondSlot.panV,
                                  group.secondSlot.tileU, group.secondSlot.tileV,
                                  group.secondSlot.rotationSpeed}),
              (std::vector<float>{-0.5f, 0.25f, 2.0f, 0.5f, -1.5f}));
  }
  // A change reaches the mesh with the next tick, not before.
  layer.baseParams[0] = 9.0f;
  EXPECT_EQ(layer.mesh->groups[0].firstSlot.panU, 0.1f);
  // A tick of zero length still copies; only the clock stands still.
  sky.Tick(0.0f);
  EXPECT_EQ(layer.mesh->groups[1].firstSlot.panU, 9.0f);
}

TEST_F(SkyLayersTest, AFlashShowsItsFrameUntilTheLatestEndPasses) {
  sky.Tick(1.0f);
  // The end is the sky's clock plus the duration: 1.0 + 0.5 = 1.5. The times in this test are
  // exact in binary, so they can be compared without a tolerance.
  sky.FlashTexture(0.5f, 2);
  EXPECT_EQ(texture.handle, 12);
  EXPECT_EQ(sky.flashEnd, 1.5f);
  sky.Tick(0.25f);
  // A second flash sets a new end; frame 0 comes back once, after it.
  sky.FlashTexture(1.0f, 1);
  EXPECT_EQ(texture.handle, 11);
  // The clock is at 1.25 here, so the new end is 1.25 + 1.0 = 2.25 and replaces 1.5.
  EXPECT_EQ(sky.flashEnd, 2.25f);
  sky.Tick(0.5f);  // past the first end
  EXPECT_EQ(texture.handle, 11);
  // The clock goes from 1.75 to 2.75, past 2.25: the handle returns to frame 0 and the end to -1.
  sky.Tick(1.0f);
  EXPECT_EQ(texture.handle, 10);
  EXPECT_EQ(sky.flashEnd, -1.0f);
  texture.handle = 99;  // the texture's own animation moved on
  sky.Tick(1.0f);
  // With no flash running a tick leaves the handle alone; otherwise it would undo the animation's
  // own choice of frame.
  EXPECT_EQ(texture.handle, 99);
}

TEST_F(SkyLayersTest, AFrameTheTextureLacksOnlyEndsARunningFlash) {
  // The texture has frames 0 to 2, so 3 is the first it lacks; the others are negative or far too
  // large.
  for (int frame : {3, -1, 32, 1 << 30}) {
    SCOPED_TRACE(frame);
    texture.handle = 10;
    sky.FlashTexture(1.0f, frame);  // nothing runs: nothing changes
    EXPECT_EQ(texture.handle, 10);
    EXPECT_EQ(sky.flashEnd, -1.0f);
    // Starts a valid flash first, so the refused frame has something to end: the handle goes from
    // 12 back to 10.
    sky.FlashTexture(1.0f, 2);
    sky.FlashTexture(1.0f, frame);
    EXPECT_EQ(sky.flashEnd, -1.0f);
    EXPECT_EQ(texture.handle, 10);
  }
  // More frames counted than a texture holds: only those it holds.
  texture.frameCount = 1000;
  // This index is below the count of 1000, so a check against the count alone would read past the
  // handle array.
  sky.FlashTexture(1.0f, kTextureMaxFrames);
  EXPECT_EQ(sky.flashEnd, -1.0f);
  // No texture, or no layers: nothing.
  sky.GetLayer(0)->mesh->groups[0].texture = nullptr;
  // Frame 0 would be valid, so it is the missing texture that stops the flash.
  sky.FlashTexture(1.0f, 0);
  EXPECT_EQ(sky.flashEnd, -1.0f);
  Sky empty;
  empty.FlashTexture(1.0f, 0);
  EXPECT_EQ(empty.flashEnd, -1.0f);
}

// --- Drawing and the WORLD functions, on the null renderer ---------------------

const char kSkyShaders[] = "shader skyntu { pass { } }\n";

using GraphicsLink = GraphicsDeviceLink;

// Lua tests over a world, engine and graphics device of their own. SetUp installs them in the
// globals the script functions go through and keeps the previous values; TearDown has to put each
// one back, or later tests would see dead objects.
class SkyScriptTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    ASSERT_TRUE(module.Loaded());
    SetDataFolder((data.Path() + "/data/").c_str());
    // The temporary folder's "data/" is the data folder just set, so the script lies at
    // shaders/scripts/default.shader within it. It is written before the material system is
    // initialised.
    data.Write("data/shaders/scripts/default.shader", kSkyShaders);
    previousWorld = SetEngineWorld(world.get());
    previousLink = SetRenderScriptLink(&link);
    graphics.device = module.device;
    graphics.materials = new MaterialSystem(module.device);
    graphics.materials->Init();
    view = AsView(graphics.CreateView());
    graphics.SetViewAsActive(view);
    link.graphics = &graphics;
    // The layer meshes take their materials from the engine's graphics.
    engine.graphics = &graphics;
    previousEngine = GEngine;
    GEngine = &engine;
    pack = WritePack(data, "sky.mpk", {Dome("clouds_layer01"), Dome("stars_layer00")});
    SetText("PACK", pack);
  }
  void TearDown() override {
    // The world goes first, while the engine, the device and the materials its layer meshes point
    // to still exist.
    world.reset();
    GEngine = previousEngine;
    engine.graphics = nullptr;
    delete graphics.materials;
    graphics.materials = nullptr;
    // The module is declared after the graphics device and is destroyed before it, so this pointer
    // would otherwise dangle by then.
    graphics.device = nullptr;  // the module's own
    SetRenderScriptLink(previousLink);
    SetEngineWorld(previousWorld);
    SetDataFolder(nullptr);
    LuaTest::TearDown();
  }
  bool SkyShown() const { return (view->flags & kViewSky) != 0; }

  TempFolder data;
  std::unique_ptr<World> world = std::make_unique<World>();
  World* previousWorld = nullptr;
  GraphicsDevice graphics;
  NullRenderModule module;
  View* view = nullptr;
  GraphicsLink link;
  RenderScriptLink* previousLink = nullptr;
  ORVSystem engine;
  ORVSystem* previousEngine = nullptr;
  std::string pack;
};

TEST_F(SkyScriptTest, LoadingSetsTheViewsSkySwitchAndTheSimplestClassLoadsOnlyTheLowQualitySky) {
  struct Case {
    const char* call;
    int hwClass;
    int layers;
  };
  // The first two rows differ only in hardware class and the last two only in the function called,
  // so the class limit is shown to belong to LoadSky alone.
  const Case cases[] = {
      {"WORLD.LoadSky(PACK, 12, 90)", kHwClassNV30, 2},
      {"WORLD.LoadSky(PACK, 12, 90)", kHwClassFixedFunction, 0},
      {"WORLD.LoadLowQualitySky(PACK, 12, 90)", kHwClassFixedFunction, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    world->sky.Unload();
    world->sky.height = world->sky.angle = 0.0f;
    // Switched off before each row, so a sky that is shown must have been switched on by the call
    // itself.
    view->flags &= ~uint32_t(kViewSky);
    module.device->hwClass = c.hwClass;
    EXPECT_EQ(Value(c.call), c.layers);
    EXPECT_EQ(world->sky.GetLayerNum(), c.layers);
    EXPECT_EQ(SkyShown(), c.layers > 0);
    if (c.layers > 0) {
      EXPECT_EQ(world->sky.height, 12.0f);
      // The script gives degrees and the sky keeps radians: 90 * pi / 180 = 1.5707963.
      EXPECT_NEAR(world->sky.angle, 1.5707963f, 1e-6f);
    }
  }
  // A pack without layers hides the sky.
  SetText("NONE", WritePack(data, "none.mpk", {Dome("ground")}));
  // The last row above left the sky shown, so this call must have cleared the switch.
  EXPECT_EQ(Value("WORLD.LoadLowQualitySky(NONE)"), 0);
  EXPECT_FALSE(SkyShown());

  Run("WORLD.SetupSky(1)");
  EXPECT_TRUE(SkyShown());
  Run("WORLD.SetupSky(0)");
  EXPECT_FALSE(SkyShown());
  // The switch is already off, so this shows that a missing argument does not turn it on.
  Run("WORLD.SetupSky()");
  EXPECT_FALSE(SkyShown());
}

TEST_F(SkyScriptTest, WithoutAGraphicsDeviceNothingLoads) {
  link.graphics = nullptr;
  EXPECT_EQ(Value("WORLD.LoadSky(PACK)"), 0);
  EXPECT_EQ(Value("WORLD.LoadLowQualitySky(PACK)"), 0);
  EXPECT_EQ(world->sky.GetLayerNum(), 0);
  // The view still exists and SkyShown reads it directly, so a change made without the link would
  // be seen.
  Run("WORLD.InitSky() WORLD.SetupSky(1)");
  EXPECT_FALSE(SkyShown());
}

TEST_F(SkyScriptTest, SetupSkyLayerStoresItsValuesAndGivesTheMeshItsTextures) {
  ASSERT_EQ(Value("WORLD.LoadLowQualitySky(PACK)"), 2);
  Run("WORLD.InitSky()");
  // Layer 1 is "clouds_layer01", although it comes first in the pack.
  WorldMesh& mesh = *world->sky.GetLayer(1)->mesh;
  EXPECT_FALSE(mesh.flags & kMeshBuffersNotReady);
  // The arguments are the layer, blend mask, light map, then texture, extra and four parameters
  // for the base, and the same six for the second texture.
  Run("WORLD.SetupSkyLayer(1, 'mask', 'light', 'clouds', 0.5, 0.1, 0.2, 3, 4, 'haze', -1, 0.3, "
      "0.4, 5, 6)");
  const SkyLayer& layer = *world->sky.GetLayer(1);
  EXPECT_STREQ(layer.blendMask.AsChar(), "mask");
  EXPECT_STREQ(layer.lightMap.AsChar(), "light");
  EXPECT_STREQ(layer.baseTexture.AsChar(), "clouds");
  EXPECT_STREQ(layer.secondTexture.AsChar(), "haze");
  EXPECT_EQ(layer.baseExtra, 0.5f);
  EXPECT_EQ(layer.secondExtra, -1.0f);
  EXPECT_EQ(std::vector<float>(layer.baseParams, layer.baseParams + 4),
            (std::vector<float>{0.1f, 0.2f, 3, 4}));
  EXPECT_EQ(std::vector<float>(layer.secondParams, layer.secondParams + 4),
            (std::vector<float>{0.3f, 0.4f, 5, 6}));
  EXPECT_STREQ(mesh.alphaSlot.name.AsChar(), "mask");
  EXPECT_STREQ(mesh.lightMapName.AsChar(), "light");
  EXPECT_STREQ(mesh.groups[0].name.AsChar(), "clouds");
  EXPECT_STREQ(mesh.groups[0].secondSlot.name.AsChar(), "haze");
  // Made ready again, with the sky's material.
  EXPECT_FALSE(mesh.flags & kMeshBuffersNotReady);
  // "skyntu" is the one shader in the test's script, so the lookup finds the material built from
  // it.
  EXPECT_EQ(mesh.baseMaterial, graphics.materials->GetMaterials().GetValue(String("skyntu")));

  // Defaults, and a layer the sky lacks.
  Run("WORLD.SetupSkyLayer()");
  // With no arguments the call means layer 0, with empty names, pan 0 and tile 1.
  const SkyLayer& first = *world->sky.GetLayer(0);
  EXPECT_EQ(first.baseTexture.Len(), 0);
  EXPECT_EQ(std::vector<float>(first.secondParams, first.secondParams + 4),
            (std::vector<float>{0, 0, 1, 1}));
  // Just past the last layer and just before the first: neither may be clamped to a layer that
  // exists, so layer 0 keeps its empty mask.
  Run("WORLD.SetupSkyLayer(2, 'mask') WORLD.SetupSkyLayer(-1, 'mask')");
  EXPECT_STREQ(world->sky.GetLayer(1)->blendMask.AsChar(), "mask");
  EXPECT_EQ(world->sky.GetLayer(0)->blendMask.Len(), 0);

  // Release cleans the layers up and unloads them.
  world->Release();
  EXPECT_EQ(world->sky.GetLayerNum(), 0);
}

TEST_F(SkyScriptTest, FlashSkyTextureFlashesTheFirstLayersTexture) {
  ASSERT_EQ(Value("WORLD.LoadLowQualitySky(PACK)"), 2);
  Texture texture;
  texture.frameCount = 2;
  texture.frameHandles[0] = 7;
  texture.frameHandles[1] = 8;
  // The texture is local and the world outlives it, so the pointer is cleared again at the end of
  // the test.
  world->sky.GetLayer(0)->mesh->groups[0].texture = &texture;
  Run("WORLD.FlashSkyTexture(0.5, 1)");
  EXPECT_EQ(texture.handle, 8);
  // The world's tick drives the sky's: the clock reaches 1.0, past the flash's end at 0.5, and
  // frame 0 with handle 7 returns.
  world->Tick(1.0f);
  EXPECT_EQ(texture.handle, 7);
  world->sky.GetLayer(0)->mesh->groups[0].texture = nullptr;
}

TEST_F(SkyScriptTest, TheSkyIsDrawnAroundTheCameraJustInFrontOfTheFarPlane) {
  ASSERT_EQ(Value("WORLD.LoadLowQualitySky(PACK, 3, 0)"), 2);
  Run("WORLD.InitSky()");
  Viewport& viewport = view->GetViewport();
  viewport.view.Identity();
  viewport.view.m[3][0] = 100.0f;  // the camera's translation is dropped
  viewport.projection.Identity();
  // With this entry 1 and m[3][3] 0, the output w is the view-space z, as in a perspective
  // projection.
  viewport.projection.m[2][3] = 1.0f;
  viewport.projection.m[3][3] = 0.0f;
  world->fogOn = true;
  // Logs each call as text and passes it on to the null device, so both the order of calls and the
  // final state can be checked.
  RecordingDevice device(*module.device);
  world->sky.Draw(*view, &device, world->fogOn);
  // Counts the log lines that start with the prefix; the open bracket keeps longer names with the
  // same beginning out.
  const auto calls = [&](const char* prefix) {
    return int(std::count_if(device.log.begin(), device.log.end(), [&](const std::string& l) {
      return l.rfind(prefix, 0) == 0;
    }));
  };
  // One stream setup and one draw for each of the two layers.
  EXPECT_EQ(calls("SetStreams("), 2);
  EXPECT_EQ(calls("Draw("), 2);
  EXPECT_EQ(calls("SetProjectionMatrix("), 2);
  // Fog off for the sky, on again after it.
  std::vector<std::string> fog;
  for (const std::string& l : device.log)
    if (l.rfind("EnableFog(", 0) == 0) fog.push_back(l);
  ASSERT_EQ(fog.size(), 2u);
  EXPECT_EQ(fog[0].rfind("EnableFog(0", 0), 0u);
  EXPECT_EQ(fog[1].rfind("EnableFog(1", 0), 0u);
  // Registers 0-3 hold the transposed transform: the depth output is the
  // w output less 1/65536 of the input's w.
  const NullDeviceRecord& record = *module.record;
  // Once transposed, a register holds the weights of one output: register 2 gives z and register 3
  // gives w, each from the input's x, y, z and w.
  const float* zRow = record.state.vertexConstants[2];
  const float* wRow = record.state.vertexConstants[3];
  EXPECT_EQ(zRow[0], wRow[0]);
  EXPECT_EQ(zRow[1], wRow[1]);
  EXPECT_EQ(zRow[2], wRow[2]);
  // For an output w of 10 the depth is (10 - 1/65536) / 10, a little under 1, so the sky stays
  // just inside the far plane. 1/65536 is a power of two, so the comparison is exact.
  EXPECT_EQ(zRow[3], wRow[3] - 1.0f / 65536.0f);
  EXPECT_EQ(wRow[3], 0.0f);  // no translation: the camera's is gone
  // The projection set last is the viewport's own.
  EXPECT_EQ(record.state.projection.m[2][2], viewport.projection.m[2][2]);
}

}  // namespace
