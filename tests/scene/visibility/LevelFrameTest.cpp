// The sample level (built by the level tool from data/maps/tworooms.txt)
// drawn by the view's frame over the null renderer module from Bin/, its
// render window under SDL's dummy video driver: seen from several eyes,
// the frame draws only the meshes the visibility pass lists, and fewer
// than a frame that draws every mesh in the frustum where a wall hides
// the other room. Draws are counted in the module's call log.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "core/files/DataPath.h"
#include "core/system/window/MessageHandler.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/view/FrameLinks.h"
#include "scene/view/View.h"
#include "rendmod/null/NullRenderDevice.h"
#include "system/ORVSystem.h"
#include "tests/support/NullDeviceLogging.h"
#include "tests/support/TempFolder.h"
#include "tools/leveltool/LevelDescription.h"
#include "world/World.h"
#include "tests/support/NullModulePath.h"

namespace {

class LevelFrameTest : public ::testing::Test {
 protected:
  // The null device logs its calls for the test to read.
  NullDeviceLogging logging;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("VEX_REGISTRY_INI", (data / "registry.ini").c_str(), 1);
    // One pass for the level's material, so that its meshes draw.
    data.Write("data/shaders/scripts/default.shader", "shader defaultntu { pass { } }\n");
    SetDataFolder((data.Path() + "/data/").c_str());
    ClearWindowMessages();
    SetRenderModule(kNullModule);
    module = dlopen(kNullModule, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto recordOf =
        reinterpret_cast<NullDeviceRecordOfFunc>(dlsym(module, kNullDeviceRecordOfExport));
    previousEngine = GEngine;
    GEngine = &engine;
    graphics = new GraphicsDevice;
    engine.graphics = graphics;
    ASSERT_EQ(graphics->Init(1, 0, 0, 0), 1) << RenderModuleError();
    record = recordOf(graphics->device);
    view = AsView(graphics->CreateView());
    view->Init();
    graphics->SetViewAsActive(view);

    const std::string pack = data / "tworooms.mpk";
    std::string message;
    ASSERT_TRUE(leveltool::WriteLevel(VEX_SOURCE_DIR "/data/maps/tworooms.txt", pack.c_str(),
                                      message))
        << message;
    world = new World;
    ASSERT_EQ(world->LoadMeshPak(pack.c_str()), 1);
    world->Init(1.0f);
    view->SetWorld(world);
  }
  void TearDown() override {
    SetFrameLinks(FrameLinks{});
    delete world;
    delete graphics;
    engine.graphics = nullptr;
    GEngine = previousEngine;
    if (module) dlclose(module);
    SetRenderModule(nullptr);
    SetDataFolder(nullptr);
    unsetenv("VEX_REGISTRY_INI");
    ClearWindowMessages();
  }

  void Look(const Vector& eye, const Vector& target) {
    Matrix matrix;
    view->camera.SetPosition(eye);
    view->camera.SetViewMatrix(matrix.LookAt(eye, target, Vector(0, 1, 0)));
  }

  // Draws one frame; its draw calls.
  int Frame() {
    record->ClearLog();
    view->Render(0.02f);
    int draws = 0;
    for (const NullCall& call : record->log) draws += call.op == NullOp::Draw;
    return draws;
  }

  static std::string Name(const Entity& entity) {
    return entity.name.AsChar() ? entity.name.AsChar() : "";
  }

  std::set<std::string> Listed() const {
    std::set<std::string> names;
    ViewScene& scene = view->GetScene();
    for (int i = 0; i < scene.VisibleCount(); ++i)
      names.insert(Name(*scene.VisibleAt(i).entity));
    return names;
  }

  TempFolder data;
  void* module = nullptr;
  ORVSystem engine;
  ORVSystem* previousEngine = nullptr;
  GraphicsDevice* graphics = nullptr;
  NullDeviceRecord* record = nullptr;
  View* view = nullptr;
  World* world = nullptr;
};

TEST_F(LevelFrameTest, EachEyeDrawsOnlyWhatThePassListsAndTheWallsHideTheRest) {
  struct Case {
    const char* what;
    Vector eye, target;
    std::set<std::string> listed;
    bool wallHides;  // the frustum reaches a mesh the pass leaves out
  };
  // Each room's mesh lines its half of the doorway through the wall, up to
  // the portal at x = 8.1 where the zones meet, so it touches both zones
  // and a room's mesh in view is listed from the other room; the crates
  // stand in the store alone (the breakable one with its pieces inside it:
  // no physics took them out of this level), and so does the pool (its
  // water and the four sides of its basin).
  const std::set<std::string> breakable = {"crate_actgrp2_statdest_crateShape",
                                           "physdest_crate_1", "physdest_crate_2",
                                           "physdest_crate_3", "physdest_crate_4"};
  const auto with = [&](std::set<std::string> names) {
    names.insert(breakable.begin(), breakable.end());
    return names;
  };
  const Case cases[] = {
      {"store, facing the doorway", Vector(15, 1.7f, 4), Vector(0, 1.7f, 4),
       with({"hall", "store", "pillar", "crates_actgrp1", "basin_n", "basin_s", "basin_w",
             "basin_e", "pool_water"}),
       false},
      {"store, back to the doorway", Vector(9, 1.7f, 4), Vector(16, 1.7f, 4),
       with({"store", "crates_actgrp1", "basin_s", "basin_e", "pool_water"}), false},
      // The crates lie in the frustum behind the wall; the doorway does not.
      {"hall, facing the crates through the wall", Vector(7, 1.7f, 0.5f),
       Vector(14, 0.5f, 1.5f), {"hall", "store"}, true},
  };
  VisibilityLink everything;  // every mesh whose box meets the frustum
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Look(c.eye, c.target);
    SetFrameLinks(FrameLinks{});
    const int drawn = Frame();
    ASSERT_GT(drawn, 0);
    const std::set<std::string> listed = Listed();
    EXPECT_EQ(listed, c.listed);

    // The same frame drawing every mesh in the frustum, then only those the
    // pass listed.
    SetFrameLinks({nullptr, nullptr, &everything, nullptr});
    const int inFrustum = Frame();
    EXPECT_EQ(inFrustum > drawn, c.wallHides) << inFrustum << " against " << drawn;
    std::map<Entity*, uint32_t> flags;
    for (Entity* entity = world->FirstEntity(); entity; entity = entity->NextInWorld()) {
      flags[entity] = entity->flags;
      if (!listed.count(Name(*entity))) entity->flags |= kEntityHidden;
    }
    EXPECT_EQ(Frame(), drawn);
    for (const auto& [entity, kept] : flags) entity->flags = kept;
  }
}

}  // namespace
