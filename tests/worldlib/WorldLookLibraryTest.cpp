// WORLD's look, portal and zone functions and the ENVIRONMENT table from
// Lua, over a world of the test's own and a graphics device with an active
// view on the null renderer: the fog's modes, the water words and their
// colour quantisation, the ambient colour round trip, dynamic lights by
// hardware class, the render-target selection and its refusals, the screen
// effects, portals and death zones by name, and every ENVIRONMENT function
// with the ids that name no environment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/graphics/GraphicsDevice.h"
#include "world/registry/RenderScriptLink.h"
#include "scene/view/View.h"
#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/NullRenderModule.h"
#include "world/World.h"
#include "world/registry/ScriptEntities.h"
#include "world/lighting/Environment.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"
#include "tests/support/GraphicsDeviceLink.h"

namespace {

// Runs Lua chunks and then reads the C++ state they should have changed: the fixture's world, its
// active view and the entities each test places. SetUp makes that world the engine's world and
// installs a render link to the graphics device, so the library functions reach these objects, and
// TearDown puts the earlier ones back. Results are checked in the fields directly or by asking Lua
// again through Value, Values and Text. Colour components are expected as a byte times k, which is
// 1/255 as a float.
constexpr float k = 0.003921569f;

using GraphicsLink = GraphicsDeviceLink;

class WorldLookTest : public LuaTest {
 protected:
  // The previous world and link are stored before the first assertion, because TearDown also runs
  // after a failed SetUp and needs them. The device has to be in place before CreateView, and the
  // view has to be active before the link hands the graphics device to Lua.
  void SetUp() override {
    LuaTest::SetUp();
    previousWorld = SetEngineWorld(&world);
    previousLink = SetRenderScriptLink(&link);
    ASSERT_TRUE(module.Loaded());
    graphics.device = module.device;
    view = AsView(graphics.CreateView());
    graphics.SetViewAsActive(view);
    link.graphics = &graphics;
  }
  void TearDown() override {
    // The module is declared after graphics and so is destroyed first; a pointer left here would
    // dangle while graphics is destroyed.
    graphics.device = nullptr;  // the module's own
    SetRenderScriptLink(previousLink);
    SetEngineWorld(previousWorld);
    LuaTest::TearDown();
  }
  // Word numbers start at 1, so word 1 is words[0] and 0 is not a valid argument. The copy takes
  // the 32 bits as a float without converting them; words that hold switches are compared as
  // integers instead.
  float Word(const WaterSettings& water, int word) {
    float value;
    std::memcpy(&value, &water.words[word - 1], 4);
    return value;
  }
  // Enters the environment in its kind's table and then among the world's entities; afterwards its
  // id can name it in a Lua chunk.
  Environment* PlacedEnvironment() {
    auto* environment = new Environment;
    world.AddToKindTable(environment);
    world.AddEntity(environment);
    return environment;
  }

  // Declared before the graphics device, the module and the link, so it is destroyed after them.
  World world;
  World* previousWorld = nullptr;
  // The graphics device goes after the module, which unloads its own
  // device.
  GraphicsDevice graphics;
  NullRenderModule module;
  View* view = nullptr;
  GraphicsLink link;
  RenderScriptLink* previousLink = nullptr;
};

TEST_F(WorldLookTest, FogModesKeepTheirValuesWhenTurnedOff) {
  Run("WORLD.SetupFog(1, 10, 90, 0.5, 0xFF808080)");
  EXPECT_TRUE(world.fogOn);
  EXPECT_EQ(world.fog.mode, kFogLinear);
  EXPECT_EQ(world.fog.end, 90.0f);
  // The values 1 to 4 must be dropped: mode 0 clears the switch, and start and colour still hold
  // what the first call gave.
  Run("WORLD.SetupFog(0, 1, 2, 3, 4)");
  EXPECT_FALSE(world.fogOn);
  EXPECT_EQ(world.fog.start, 10.0f) << "mode 0 changes nothing else";
  EXPECT_EQ(world.fog.color, 0xFF808080u);
  Run("WORLD.SetupFog(5, 20, 40)");
  EXPECT_TRUE(world.fogOn);
  // Mode 5 is above the highest value kept here and is stored as 3.
  EXPECT_EQ(world.fog.mode, 3);
  EXPECT_EQ(world.fog.start, 20.0f);
  Run("WORLD.SetupFog(-2)");
  // A negative mode is not raised to 0 but cut to its low byte: -2 becomes 256 - 2 = 254, which is
  // 0xFE.
  EXPECT_EQ(world.fog.mode, 0xFE);
  // Without a graphics device nothing changes.
  link.graphics = nullptr;
  // Mode 0 would switch the fog off, so fogOn staying true shows that the call did nothing.
  Run("WORLD.SetupFog(0)");
  EXPECT_TRUE(world.fogOn);
}

TEST_F(WorldLookTest, WaterWordsAndQuantisedColours) {
  // 2 floats, 3 floats, colour 300/255/128, colour 0/1/-1, 4 floats, two
  // switches, 4 floats.
  world.water.words[16] = 77;  // word 17 is not the world form's
  // The arguments are not in word order: after words 1 and 2 come 9 to 11, then the colours in 3
  // to 5 and 6 to 8, then 12 to 15, the switches, and 23, 24, 27 and 28. Colour components keep
  // their low byte, so 300 gives 300 - 256 = 44 and -1 gives 255, each then multiplied by k.
  Run("WORLD.SetupWater(1.5, 2.5, 9, 10, 11, 300, 255, 128, 0, 1, -1, 12, 13, 14, 15,"
      " true, true, 23, 24, 27, 28)");
  const struct {
    int word;
    float value;
  } expected[] = {{1, 1.5f},    {2, 2.5f},    {9, 9},   {10, 10},   {11, 11},     {3, 44 * k},
                  {4, 255 * k}, {5, 128 * k}, {6, 0},   {7, 1 * k}, {8, 255 * k}, {12, 12},
                  {15, 15},     {23, 23},     {24, 24}, {27, 27},   {28, 28}};
  for (const auto& e : expected) EXPECT_EQ(Word(world.water, e.word), e.value) << e.word;
  // Both switches share word 16 as bits: 5 is 1 + 4, and with neither given the word is 0.
  EXPECT_EQ(world.water.words[15], 5u);
  EXPECT_EQ(world.water.words[16], 77u);
  // The second wave layer is not the world form's: it keeps the level's
  // calm water (scale 1, no scroll) and so still draws.
  for (const int word : {29, 30}) EXPECT_EQ(Word(world.water, word), 1.0f) << word;
  for (const int word : {25, 26}) EXPECT_EQ(Word(world.water, word), 0.0f) << word;
  // Missing numbers are written as 0 rather than skipped, so word 1 loses its 1.5, while word 29,
  // which this form does not write, stays at 1.
  Run("WORLD.SetupWater()");
  EXPECT_EQ(world.water.words[15], 0u);
  EXPECT_EQ(Word(world.water, 1), 0.0f);
  EXPECT_EQ(Word(world.water, 29), 1.0f);
}

TEST_F(WorldLookTest, ANewLevelsWaterIsCalmWaterWithItsReflectionValues) {
  // Both wave layers at scale 1, the colours' factors 1, the reflection's
  // clip offset, box extension and distance; no effects. An environment's
  // record starts the same.
  const struct {
    int word;
    float value;
  } expected[] = {{1, 0},     {2, 1},     {9, 0},     {10, 0},     {11, 1},    {12, 1},
                  {13, 1},    {14, 1},    {15, 0},    {17, 0.25f}, {18, 0.25f}, {19, 0.2f},
                  {20, 1024}, {21, 256},  {23, 0},    {24, 0},     {25, 0},    {26, 0},
                  {27, 1},    {28, 1},    {29, 1},    {30, 1}};
  // Built on its own and not put in a world, so the values come from its constructor alone.
  const Environment environment;
  const WaterSettings* const records[] = {&world.water, &environment.water};
  for (const WaterSettings* water : records) {
    for (const auto& e : expected) EXPECT_EQ(Word(*water, e.word), e.value) << e.word;
    EXPECT_EQ(water->EffectBits(), 0);
    // Word 22 is a switch word and is compared as an integer, which is why the float table leaves
    // it out.
    EXPECT_EQ(water->words[21], 0u);
  }
}

TEST_F(WorldLookTest, AmbientColourAndDirectionalLightOfTheLevel) {
  Run("WORLD.AmbientColor(255, 128, 0, 2.0)");
  EXPECT_EQ(Values("WORLD.GetAmbientColor()"), (std::vector<double>{255, 128, 0, 2}));
  // Packed as alpha, red, green, blue: 255, 128 and 0 become FF, 80 and 00 under a full alpha. The
  // factor 2.0 is not part of the packed colour.
  EXPECT_EQ(world.DefaultEnvironment().ambientColour, 0xFFFF8000u);
  Run("WORLD.AmbientColor()");
  // Missing components read as 0, but a missing intensity reads as 1.
  EXPECT_EQ(Values("WORLD.GetAmbientColor()"), (std::vector<double>{0, 0, 0, 1}));
  Run("WORLD.SetDirLight(0, -1, 0, 0xFFFFFFFF, 0.5)");
  const Light& sun = world.DefaultEnvironment().dirLight;
  EXPECT_EQ(sun.GetDirection(), Vector(0, -1, 0));
  EXPECT_EQ(sun.colour, 0xFFFFFFFFu);
  EXPECT_EQ(sun.intensity, 0.5f);
  // The first three components are cut to a byte and scaled, so 300 becomes 44 * k, while the
  // fourth value, 8, is stored as given.
  Run("WORLD.SetFarClipDist(300) WORLD.SetDynamicSpecular(255, 0, 300, 8)");
  EXPECT_EQ(world.farClip, 300.0f);
  EXPECT_EQ(world.dynamicSpecular[0], 255 * k);
  EXPECT_EQ(world.dynamicSpecular[2], 44 * k);
  EXPECT_EQ(world.dynamicSpecular[3], 8.0f);
}

TEST_F(WorldLookTest, DynamicShadowsOnlyFromClassFiveWithModeTwo) {
  struct Case {
    int hwClass, mode;
    bool shadows;
  } cases[] = {{4, 2, false}, {5, 2, true}, {6, 1, false}, {6, 2, true}};
  for (const Case& c : cases) {
    // The graphics device points at this same device, so changing the class here changes what the
    // next Lua call sees. The mode is stored for every case; only the shadows depend on the class.
    module.device->hwClass = c.hwClass;
    Run("WORLD.SetDrawDynLights(" + std::to_string(c.mode) + ")");
    EXPECT_EQ(world.dynamicLightsMode, c.mode);
    EXPECT_EQ(world.dynamicShadows, c.shadows) << c.hwClass << " " << c.mode;
  }
}

TEST_F(WorldLookTest, RenderTargetSelectionAndItsRefusals) {
  Texture* targets = reinterpret_cast<Texture*>(&world);  // distinct stand-ins, never read
  for (int i = 0; i < 5; ++i) world.renderTargets.effects[i] = targets + i;
  // The first number picks the target from the effects array, the second counts the pairs after
  // it, and each pair is a source index and a weight: (0, 0.25) and (4, 0.75).
  Run("WORLD.SetRenderTarget(2, 2, 0, 0.25, 4, 0.75)");
  EXPECT_EQ(view->renderTarget, targets + 2);
  EXPECT_EQ(view->composeCount, 2);
  EXPECT_EQ(view->composeTextures[1], targets + 4);
  EXPECT_EQ(view->composeWeights[1], 0.75f);
  // A count of 4, a count of -1 and a source index of 5, one past the last effect, are each
  // refused before anything is written, so the earlier selection survives.
  for (const char* refused : {"WORLD.SetRenderTarget(1, 4)", "WORLD.SetRenderTarget(1, -1)",
                              "WORLD.SetRenderTarget(1, 1, 5, 1)"}) {
    Run(refused);
    EXPECT_EQ(view->renderTarget, targets + 2) << refused;
    EXPECT_EQ(view->composeCount, 2) << refused;
  }
  for (const char* cleared : {"WORLD.SetRenderTarget(0)", "WORLD.SetRenderTarget(4, 1, 0, 1)"}) {
    // A valid selection is made before each clearing call; without it the null target and zero
    // count could be left from the round before. Target 4 clears too, even with a valid pair after
    // it.
    Run("WORLD.SetRenderTarget(1, 1, 0, 1)");
    Run(cleared);
    EXPECT_EQ(view->renderTarget, nullptr) << cleared;
    EXPECT_EQ(view->composeCount, 0) << cleared;
  }
  for (int i = 0; i < 5; ++i) world.renderTargets.effects[i] = nullptr;
}

TEST_F(WorldLookTest, ScreenEffects) {
  Run("WORLD.EnableGhostsFX(3) WORLD.EnableDemonFX(true) WORLD.EnableSuperDemonFX(true)"
      " WORLD.DemonFXParams() WORLD.DemonFXWarp(0.4) WORLD.BloomFXParams(0.5, 1.25, 0x00080808)");
  EXPECT_TRUE(world.ghostEffect);
  EXPECT_TRUE(world.demonEffect);
  EXPECT_TRUE(world.superDemonEffect);
  // DemonFXParams without arguments fills in the defaults, and DemonFXWarp then replaces the third
  // value with 0.4. In the other order the defaults would overwrite the warp.
  EXPECT_EQ(std::vector<float>(world.demonParams, world.demonParams + 5),
            (std::vector<float>{1.0f, 0.0f, 0.4f, 0.3f, 0.7f}));
  EXPECT_EQ(world.bloomParams[1], 1.25f);
  // Three bloom arguments were given, so this 0.8 is the default of the missing one.
  EXPECT_EQ(world.bloomParams[3], 0.8f);
  uint32_t tint;
  // The tint's bits are kept unconverted in a float slot, so they are copied out as an integer.
  std::memcpy(&tint, &world.bloomParams[2], 4);
  EXPECT_EQ(tint, 0x00080808u);
  Run("WORLD.EnableGhostsFX(0) WORLD.EnableDemonFX()");
  EXPECT_FALSE(world.ghostEffect);
  EXPECT_FALSE(world.demonEffect);
}

TEST_F(WorldLookTest, PortalsDeathZonesAndOcclusionSwitches) {
  EXPECT_EQ(Value("#WORLD.EnumeratePortals()"), 0);
  auto* door = new Portal;
  door->name = "door";
  world.portals.Add(door);
  EXPECT_EQ(Text("WORLD.EnumeratePortals()[1]"), "door");
  Run("WORLD.EnablePortal('door', false)");
  EXPECT_EQ(Value("WORLD.IsPortalEnabled('door')"), 0);
  // The door is off at this point, so an empty or missing name that matched it would show as 1 in
  // the next check.
  Run("WORLD.EnablePortal('', true) WORLD.EnablePortal()");
  EXPECT_EQ(Value("WORLD.IsPortalEnabled('door')"), 0);
  EXPECT_EQ(Value("WORLD.IsPortalEnabled('')"), 0);
  Run("WORLD.EnablePortal('door', true)");
  EXPECT_EQ(Value("WORLD.IsPortalEnabled('door')"), 1);

  // The first death zone of the name only, by exact name.
  Zone* zones[3];
  for (Zone*& zone : zones) {
    zone = new Zone;
    zone->name = "pit";
    world.deathZones.Add(zone);
  }
  // Renamed to differ in case alone, so a comparison that ignores case would have a second
  // candidate.
  zones[2]->name = "Pit";
  Run("WORLD.EnableDeathZone('pit', false) WORLD.EnableDeathZone('lava', false)");
  EXPECT_FALSE(zones[0]->zoneFlags & Zone::kZoneEnabled);
  EXPECT_TRUE(zones[1]->zoneFlags & Zone::kZoneEnabled);
  EXPECT_TRUE(zones[2]->zoneFlags & Zone::kZoneEnabled);

  Run("WORLD.UseSwitchZones(false)");
  // The field has the opposite sense of the argument: false sets it. The anti-portal flag below
  // works the same way, while kViewOcclude follows its argument.
  EXPECT_TRUE(world.switchZonesDisabled);
  Run("WORLD.EnableOccludeAntiPortals(false) WORLD.EnableOcclude(false)");
  EXPECT_TRUE(view->flags & kViewSkipAntiPortals);
  EXPECT_FALSE(view->flags & kViewOcclude);
  // A missing argument counts as true here, unlike EnableDemonFX, where it switches the effect
  // off.
  Run("WORLD.EnableOccludeAntiPortals() WORLD.EnableOcclude()");
  EXPECT_FALSE(view->flags & kViewSkipAntiPortals);
  EXPECT_TRUE(view->flags & kViewOcclude);
  // Only a level mesh makes an anti-portal.
  Entity* crate = world.CreateEntity(0, nullptr, "crate");
  // NAME is a global because a local would be gone once this chunk ends, before Text asks for it.
  Run("NAME = WORLD.CreateEnabledAntiPortalFromClosedConvexMesh(" + std::to_string(crate->id) +
      ")");
  EXPECT_EQ(Text("NAME"), "");
  EXPECT_EQ(Value("#WORLD.EnumerateAntiPortals()"), 0);
}

TEST_F(WorldLookTest, EnvironmentFunctions) {
  Environment* environment = PlacedEnvironment();
  auto* light = new Light;
  light->name = "lamp";
  world.AddEntity(light);
  const std::string id = std::to_string(environment->id);
  const std::string lightId = std::to_string(light->id);
  Run("local E = " + id +
      " ENVIRONMENT.SetAmbient(E, true, 0xFF102030)"
      " ENVIRONMENT.SetDirLight(E, true, 0, 0, -1, 0xFF0000FF, 0.5, 3)"
      " ENVIRONMENT.SetFog(E, true, 5, 50, 0.1, 0xFFFFFF00)");
  // Each of the three calls switches on its own bit: 1 + 2 + 4 = 7.
  EXPECT_EQ(environment->switches, 7u);
  EXPECT_EQ(environment->ambientColour, 0xFF102030u);
  EXPECT_EQ(environment->dirLight.GetDirection(), Vector(0, 0, -1));
  EXPECT_EQ(environment->dirLight.intensity, 0.5f);
  EXPECT_EQ(environment->transitionTime, 3.0f);
  EXPECT_EQ(environment->fog.end, 50.0f);
  EXPECT_EQ(environment->fog.mode, 0) << "the fog mode stays";

  // 31 values: the world's 17 and words 17 to 22, 25, 26, 29, 30.
  std::string values;
  // Argument i carries i * 100, so a stored value tells which argument it came from: 1800 in word
  // 17 is the 18th. Arguments 16 and 17 are the two switches and carry 1.
  for (int i = 1; i <= 31; ++i) values += ", " + std::to_string(i == 16 || i == 17 ? 1 : i * 100);
  Run("ENVIRONMENT.SetWater(" + id + values + ")");
  EXPECT_EQ(Word(environment->water, 3), 88 * k) << "600 keeps 600 % 256";
  EXPECT_EQ(environment->water.words[15], 5u);
  EXPECT_EQ(Word(environment->water, 17), 1800.0f);
  EXPECT_EQ(environment->water.words[21] & 0xFF, 1u);
  // Words 23, 24, 27 and 28 are filled before 25 and 26, so word 28 gets argument 27 and word 25
  // gets argument 28.
  EXPECT_EQ(Word(environment->water, 23), 2400.0f);
  EXPECT_EQ(Word(environment->water, 28), 2700.0f);
  EXPECT_EQ(Word(environment->water, 25), 2800.0f);
  EXPECT_EQ(Word(environment->water, 30), 3100.0f);

  Run("local E, L = " + id + ", " + lightId +
      " ENVIRONMENT.AddLight(E, L) ENVIRONMENT.AddLight(E, L) ENVIRONMENT.RemoveLight(E, L)");
  // Adding the same light twice counts twice and RemoveLight takes away one of the two: 1 + 1 - 1
  // = 1. RemoveLights then clears the rest.
  EXPECT_EQ(light->environmentCount, 1);
  Run("ENVIRONMENT.RemoveLights(" + id + ")");
  EXPECT_EQ(light->environmentCount, 0);
  EXPECT_EQ(environment->LightListSize(), 0);

  Run("ENVIRONMENT.AddReflectMesh(" + id + ", 'lamp') ENVIRONMENT.AddReflectMesh(" + id + ")");
  EXPECT_EQ(environment->reflectMeshes.Size(), 0) << "a light is no mesh";

  // Ids that name no environment, a light's among them, change nothing.
  for (const std::string& other : {std::string("0"), std::string("nil"), lightId}) {
    Run("local E = " + other +
        " ENVIRONMENT.SetAmbient(E, false) ENVIRONMENT.SetFog(E) ENVIRONMENT.SetWater(E)"
        " ENVIRONMENT.AddLight(E, " +
        lightId +
        ") ENVIRONMENT.RemoveLights(E)"
        " ENVIRONMENT.ResetReflectList(E) ENVIRONMENT.SetDirLight(E)");
    EXPECT_EQ(light->environmentCount, 0) << other;
  }
  // Had one of the calls reached the environment, SetAmbient with false would have cleared a bit
  // of the 7.
  EXPECT_EQ(environment->switches, 7u);
}

// The world put in the engine's place is the one WORLD's level functions
// reach, as its entity functions do.
TEST_F(WorldLookTest, EveryLibraryReachesTheWorldPutInTheEnginesPlace) {
  const struct {
    const char* chunk;
    const char* expression;
    const char* answer;
  } cases[] = {
      {"WORLD.LoadMap('maps/alpha.txt', 'level text')", "WORLD.GetFileName()", "alpha.txt"},
      {"WORLD.AdvanceFrameCounter() WORLD.AdvanceFrameCounter()", "WORLD.GetFrameCounter()", "2"},
      {"WORLD.Release()", "tostring(WORLD.GetFileName())", "nil"},
  };
  // The rows build on one another: the counter is read with the map of the first row loaded, and
  // Release in the last row drops that map's name, so tostring is needed to turn the nil into
  // text.
  for (const auto& c : cases) {
    Run(c.chunk);
    EXPECT_EQ(Text(c.expression), c.answer) << c.chunk;
  }
  Run("WORLD.LoadMap('maps/beta.txt', 'more text')");
  // The title loses both the folder and the extension, while GetFileName above keeps the
  // extension.
  EXPECT_EQ(world.mapTitle, String("beta"));
  EXPECT_EQ(world.levelText, String("more text"));
}

}  // namespace
