// The sample level through the OpenGL module: the build's map pack, its
// materials and textures from the build's Data folder, prepared by the
// world and drawn by its meshes in the view's two passes from a fixed
// camera, against a golden image (rendered once, looked at, checked in;
// VEX_WRITE_GOLDENS=1 writes it again); and the same with the level's walk
// maps drawn over it by the line renderer.
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/files/DataPath.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "scene/view/FrameLinks.h"
#include "scene/view/View.h"
#include "system/ORVSystem.h"
#include "tests/rendmod/GlTestSupport.h"
#include "tests/rendmod/ViewLook.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace {

constexpr int kLevelTolerance = 8;
constexpr double kLevelAllowedOff = 0.005;

// Draws every level mesh of the world in the first, then the second pass.
void DrawLevel(World& world, RenderDevice& device) {
  for (const uint32_t pass : {uint32_t(kPassFirst), uint32_t(kPassSecond)})
    for (Entity* entity = world.FirstEntity(); entity; entity = entity->NextInWorld())
      if (entity->kind == kEntityMesh && !(entity->flags & kEntityHidden))
        entity->Draw(&device, int(kViewMeshes | pass));
}

// The sample level drawn from the fixed camera (and, with walkMaps, its
// walk maps over it: the first pathfinder's waypoints and floors in the
// zone of the camera and the second pathfinder's waypoints near it, through
// the frame's walk-map pass); the picture taken. Only the level's meshes
// are drawn: the hall's skylight shows the clear colour, not the sky.
class SampleLevelGoldenTest : public GlDeviceTest {
 protected:
  PngImage DrawSampleLevel(bool walkMaps);
};

PngImage SampleLevelGoldenTest::DrawSampleLevel(bool walkMaps) {
  SetDataFolder(VEX_BIN_DIR "/../Data/");
  ORVSystem engine;
  ORVSystem* const previous = GEngine;
  GEngine = &engine;
  engine.graphics = new GraphicsDevice;
  engine.graphics->device = device;
  engine.graphics->materials = new MaterialSystem(device);
  engine.graphics->materials->Init();
  EXPECT_TRUE(engine.graphics->lines.Init(*engine.graphics));
  View* view = new View;
  engine.graphics->AddView(view);
  engine.graphics->SetViewAsActive(view);
  {
    World world;
    world.mapTitle = "tworooms";
    const std::string base = VEX_BIN_DIR "/../Data/maps/tworooms";
    EXPECT_EQ(world.LoadMeshPak((base + ".mpk").c_str()), 1);
    world.Init(1.0f);
    // No lights yet: the meshes are drawn at full light, as the sample game
    // draws them.
    for (Entity* entity = world.FirstEntity(); entity; entity = entity->NextInWorld())
      if (entity->kind == kEntityMesh) entity->flags |= kMeshUnlit;
    view->SetWorld(&world);
    world.pathfinder->SetViewport(&view->GetViewport());
    if (walkMaps) {
      EXPECT_EQ(world.LoadWaypoints((base + ".wpm").c_str(), 1, false), 1);
      EXPECT_EQ(world.LoadFloors((base + ".flm").c_str(), 1), 1);
      EXPECT_TRUE(world.pathfinder2->LoadContents((base + ".wps").c_str(), 1, false));
    }

    LookFrom(*view, Vector(1.0f, 1.7f, 6.5f), Vector(75.0f, 5.0f, 0.0f), world.farClip);
    Viewport& viewport = view->GetViewport();
    EXPECT_TRUE(device->BeginFrame(&viewport));
    device->SetViewMatrix(&viewport.view);
    device->SetProjectionMatrix(&viewport.projection);
    DrawLevel(world, *device);
    if (walkMaps) {
      VisibilityLink* pass = GetFrameLinks().visibility;
      pass->RenderPathfinder(*view, false, true, true);
      pass->RenderPathfinder(*view, true, true, false);
    }
    device->EndFrame();
    view->SetWorld(nullptr);
    world.Release();
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
  const PngImage picture = Picture();
  engine.graphics->lines.RenderCleanup();
  engine.graphics->device = nullptr;  // the fixture closes it
  delete engine.graphics;
  engine.graphics = nullptr;
  GEngine = previous;
  return picture;
}

TEST_F(SampleLevelGoldenTest, TheSampleLevelMatchesTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  const PngImage picture = DrawSampleLevel(false);
  ASSERT_EQ(picture.width, 640);
  VEX_EXPECT_GOLDEN(picture, "sample_level", kLevelTolerance, kLevelAllowedOff);
}

TEST_F(SampleLevelGoldenTest, TheSampleLevelsWalkMapsMatchTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  const PngImage picture = DrawSampleLevel(true);
  ASSERT_EQ(picture.width, 640);
  VEX_EXPECT_GOLDEN(picture, "sample_level_walk_maps", kLevelTolerance, kLevelAllowedOff);
}

}  // namespace
