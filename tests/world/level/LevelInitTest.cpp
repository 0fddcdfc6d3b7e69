// Preparing a loaded level: scaling, the render targets a graphics device
// gets (and a headless server does not), the meshes' render state.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/Material.h"
#include "render/materials/MaterialSystem.h"
#include "render/model/AnimatedMeshManager.h"
#include "system/ORVSystem.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/TempFolder.h"

namespace {

using levelmesh::Box;
using levelmesh::Quad;

// Two box zones side by side (x 0..4 and 4..8), a doorway between them,
// an anti-portal, and a translucent wall: loaded from a map pack.
void LoadTwoZones(World& world) {
  TempFolder folder;
  const std::string path = folder / "two.mpk";
  DynamicArray<WorldMesh*> meshes;
  for (WorldMesh* mesh : {Box("a_zone", Vector(0, 0, 0), Vector(4, 4, 4), true),
                          Box("b_zone", Vector(4, 0, 0), Vector(8, 4, 4), true),
                          Quad("door_portal", Vector(4, 1, 1), Vector(4, 3, 1), Vector(4, 3, 3),
                               Vector(4, 1, 3)),
                          Box("crate_antyp", Vector(1, 0, 1), Vector(2, 1, 2), false),
                          Box("wall_trans", Vector(6, 0, 0), Vector(7, 4, 0.5f), false)})
    meshes.Add(mesh);
  ASSERT_EQ(World::SaveMeshPakArray(path.c_str(), meshes), 1);
  for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
  ASSERT_EQ(world.LoadMeshPak(path.c_str()), 1);
}

const WorldMesh* Wall(const World& world) {
  const DynamicArray<Entity*>& table = *world.KindTable(kEntityMesh);
  return table.Size() > 0 && table[0] ? const_cast<Entity*>(table[0])->AsMesh() : nullptr;
}

TEST(LevelInitTest, AScaleOtherThanOneScalesTheWholeLevelAndNoneOrBelowCountsAsOne) {
  // A scale that is not a finite number would make the level's vertices
  // infinite: it counts as 1 too.
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  for (const float scale : {2.0f, 1.0f, 0.0f, -3.0f, kInfinity, -kInfinity,
                            std::numeric_limits<float>::quiet_NaN()}) {
    AntiPortal::Counter = 0;
    World world;
    world.worldScale = 1.5f;  // as the scripts' map loading left it
    LoadTwoZones(world);
    world.Init(scale);
    const float expected = scale == 2.0f ? 2.0f : 1.0f;
    EXPECT_EQ(world.worldScale, scale == 2.0f ? 2.0f : 1.5f) << scale;
    ASSERT_EQ(world.NormalZoneCount(), 2);
    EXPECT_EQ(world.NormalZoneAt(1)->Box().max, Vector(8, 4, 4) * expected) << scale;
    EXPECT_TRUE(world.NormalZoneAt(1)->PointTest(Vector(7.5f, 1, 1) * expected)) << scale;
    ASSERT_EQ(world.portals.Size(), 1) << scale;
    const Portal& door = *world.portals[0];
    EXPECT_EQ(door.polygon.points[0].x, 4 * expected) << scale;
    ASSERT_GE(door.planeIndex, 0);
    EXPECT_EQ(world.planes[door.planeIndex].d * world.planes[door.planeIndex].normal.x,
              4 * expected)
        << scale;
    EXPECT_EQ(door.zones.Size(), 2) << scale;
    ASSERT_EQ(world.antiPortals.Size(), 1);
    EXPECT_EQ(world.antiPortals[0]->box.max, Vector(2, 1, 2) * expected) << scale;
    const WorldMesh* wall = Wall(world);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->worldBox.Max(), Vector(7, 4, 0.5f) * expected) << scale;
  }
}

TEST(LevelInitTest, AHeadlessServerMakesNoRenderTargetsAndOnlyTakesTheMeshesFlags) {
  ORVSystem engine;
  ORVSystem* const previous = GEngine;
  GEngine = &engine;
  engine.state = kStateDedicatedServer;
  {
    AntiPortal::Counter = 0;
    World world;
    LoadTwoZones(world);
    world.Init(1.0f);
    const WorldRenderTargets& t = world.renderTargets;
    EXPECT_EQ(t.view, nullptr);
    EXPECT_EQ(t.world, nullptr);
    EXPECT_EQ(t.waterPass, nullptr);
    for (Texture* effect : t.effects) EXPECT_EQ(effect, nullptr);
    const WorldMesh* wall = Wall(world);
    ASSERT_NE(wall, nullptr);
    EXPECT_TRUE(wall->flags & kMeshTranslucent);
    EXPECT_EQ(wall->vertexBuffer, -1);
  }
  GEngine = previous;
}

// An engine whose graphics device has the null module's device, for the
// test's time.
struct EngineOnNullDevice {
  EngineOnNullDevice() : previous(GEngine) {
    GEngine = &engine;
    // The graphics device takes the module's device and frees it.
    engine.graphics = new GraphicsDevice;
    engine.graphics->device = module.device;
  }
  ~EngineOnNullDevice() {
    module.device = nullptr;
    delete engine.graphics;
    engine.graphics = nullptr;
    GEngine = previous;
  }
  NullRenderModule module;
  ORVSystem engine;
  ORVSystem* const previous;
};

TEST(LevelInitTest, AGraphicsDeviceGetsTheTargetsOfItsClassAndTheMeshesTheirBuffers) {
  EngineOnNullDevice running;
  NullRenderModule& module = running.module;
  ASSERT_TRUE(module.Loaded());
  RenderDevice* const device = module.device;
  for (const int hwClass : {1, 5}) {
    for (const bool sharedCubeMap : {false, true}) {
      device->hwClass = hwClass;
      AntiPortal::Counter = 0;
      World world;
      world.sharedCubeMap = sharedCubeMap;
      // The models' shadow maps in the shape WORLD.LoadMap gives the pool.
      world.MeshCache().SetShadowMapPool(64, 3);
      const int liveBefore = module.record->LiveTextures();
      LoadTwoZones(world);
      world.Init(1.0f);
      const WorldRenderTargets& t = world.renderTargets;
      const bool targets = hwClass != 1;
      const DynamicArray<AnimatedMeshManager::ShadowMapSlot>& slots = world.MeshCache().GetSlots();
      ASSERT_EQ(slots.Size(), 3);
      for (int i = 0; i < slots.Size(); ++i) {
        EXPECT_EQ(slots[i].texture != nullptr, targets) << i;
        if (slots[i].texture) {
          EXPECT_EQ(slots[i].texture->surfaceWidth, 64);
        }
      }
      EXPECT_EQ(world.MeshCache().GetBlurTexture() != nullptr, targets);
      EXPECT_EQ(t.view != nullptr, targets);
      EXPECT_EQ(t.waterPass != nullptr, targets);
      EXPECT_EQ(t.reflection != nullptr, targets);
      EXPECT_EQ(t.refraction != nullptr, targets);
      EXPECT_EQ(t.world != nullptr, targets);
      for (Texture* effect : t.effects) EXPECT_EQ(effect != nullptr, targets);
      EXPECT_EQ(t.cubeMap != nullptr, targets && sharedCubeMap);
      // The cube's faces draw with a depth target of a face's size.
      EXPECT_EQ(t.cubeMapDepth != nullptr, targets && sharedCubeMap);
      if (t.cubeMap && t.cubeMapDepth) {
        const NullTexture* depth = module.TextureOf(t.cubeMapDepth->handle);
        ASSERT_NE(depth, nullptr);
        EXPECT_EQ(depth->kind, kTextureTarget21);
        EXPECT_EQ(depth->width, t.cubeMap->surfaceWidth);
        EXPECT_EQ(depth->height, t.cubeMap->surfaceWidth);
      }
      if (targets) {
        EXPECT_GT(t.view->handle, 0);
        const NullTexture* view = module.TextureOf(t.view->handle);
        ASSERT_NE(view, nullptr);
      }
      const WorldMesh* wall = Wall(world);
      ASSERT_NE(wall, nullptr);
      EXPECT_GE(wall->vertexBuffer, 0) << hwClass;
      EXPECT_TRUE(wall->flags & kMeshTranslucent);
      world.Release();
      EXPECT_EQ(world.renderTargets.view, nullptr);
      for (int i = 0; i < slots.Size(); ++i) EXPECT_EQ(slots[i].texture, nullptr) << i;
      EXPECT_EQ(world.MeshCache().GetBlurTexture(), nullptr);
      EXPECT_EQ(module.record->LiveTextures(), liveBefore) << hwClass;
    }
  }
}

// The materials' screen sources (texture sources 13 to 15 and the passes
// drawing into the further screen textures) read the screen copy and the
// two further screen textures of the world that made its targets last;
// releasing another world changes nothing, releasing that one leaves none.
TEST(LevelInitTest, TheMaterialsScreenSourcesAreTheScreenTexturesOfTheWorldThatMadeThemLast) {
  EngineOnNullDevice running;
  NullRenderModule& module = running.module;
  ASSERT_TRUE(module.Loaded());
  module.device->hwClass = 6;
  running.engine.graphics->materials = new MaterialSystem(module.device);
  const MaterialSystem& materials = *running.engine.graphics->materials;
  auto expectSources = [&](const World* world) {
    for (int which = 0; which < 3; ++which) {
      SCOPED_TRACE(which);
      const WorldRenderTargets* t = world ? &world->renderTargets : nullptr;
      Texture* const expected = !t ? nullptr : which == 0 ? t->view : t->further[which - 1];
      EXPECT_EQ(materials.GetScreenTexture(which), expected);
      if (world) {
        ASSERT_NE(expected, nullptr);
        EXPECT_GT(expected->handle, 0);
        EXPECT_EQ(expected->surfaceWidth, 512);
      }
    }
    EXPECT_EQ(materials.GetScreenTexture(3), nullptr);
    EXPECT_EQ(materials.GetScreenTexture(-1), nullptr);
  };
  expectSources(nullptr);
  {
    AntiPortal::Counter = 0;
    World first, second;
    LoadTwoZones(first);
    first.Init(1.0f);
    expectSources(&first);
    // A pass reading the screen copy binds its handle.
    MaterialPass pass;
    pass.stageCount = 1;
    pass.sources[0].kind = kSourceScreen;
    pass.BindTextures(materials, nullptr);
    EXPECT_EQ(pass.stages[0].texture, first.renderTargets.view->handle);
    AntiPortal::Counter = 0;
    LoadTwoZones(second);
    second.Init(1.0f);
    expectSources(&second);
    first.Release();
    expectSources(&second);
    second.Release();
    expectSources(nullptr);
  }
}

// A device that makes no render target at all, or none of the depth
// targets (kind 21): what it cannot make is left out, with the cube map
// when its faces' depth target is missing (they would draw without one);
// nothing of it stays made on the device, and the log says it once.
TEST(LevelInitTest, RenderTargetsTheDeviceCannotMakeAreLeftOutAndSaidOnceInTheLog) {
  const struct {
    bool allTargets;
    int refused;  // all but the cube map's depth, which needs the cube map;
                  // or the world's, water pass's and cube map's depth
  } cases[] = {{true, 13}, {false, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.allTargets ? "no target" : "no depth target");
    EngineOnNullDevice running;
    NullRenderModule& module = running.module;
    ASSERT_TRUE(module.Loaded());
    module.device->hwClass = 6;
    module.record->config.fail.renderTargets = c.allTargets;
    module.record->config.fail.depthTargets = !c.allTargets;
    std::vector<std::string> lines;
    GEngineLog.SetCapture(&lines);
    GEngineLog.SetTerminal(false);
    const int liveBefore = module.record->LiveTextures();
    {
      AntiPortal::Counter = 0;
      World world;
      world.sharedCubeMap = true;
      LoadTwoZones(world);
      world.Init(1.0f);
      // No target record without a device handle: the effects that check
      // for their targets leave themselves out, and nothing holds a handle
      // of -1 that a pass could bind.
      const WorldRenderTargets& t = world.renderTargets;
      for (const Texture* target : {t.waterPass, t.world, t.cubeMap, t.cubeMapDepth})
        EXPECT_EQ(target, nullptr);
      for (const Texture* target : {t.view, t.reflection, t.refraction}) {
        EXPECT_EQ(target != nullptr, !c.allTargets);
        if (target) {
          EXPECT_GT(target->handle, 0);
        }
      }
      for (const Texture* effect : t.effects) EXPECT_EQ(effect != nullptr, !c.allTargets);
      // The level still loads: its meshes are ready to draw.
      const WorldMesh* wall = Wall(world);
      ASSERT_NE(wall, nullptr);
      EXPECT_GE(wall->vertexBuffer, 0);
      world.Release();
      EXPECT_EQ(module.record->LiveTextures(), liveBefore);
    }
    GEngineLog.SetCapture(nullptr);
    GEngineLog.SetTerminal(true);
    int said = 0;
    const std::string count = "could not make " + std::to_string(c.refused) + " ";
    for (const std::string& line : lines)
      if (line.find("render targets") != std::string::npos) {
        ++said;
        EXPECT_NE(line.find(count), std::string::npos) << line;
      }
    EXPECT_EQ(said, 1);
  }
}

}  // namespace
