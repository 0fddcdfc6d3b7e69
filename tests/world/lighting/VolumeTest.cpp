// Fog and light volumes: the loader's "volfog" and "vollight" meshes become
// volumes of the world's volume table, BuildVolumetrics lists the meshes a
// volume touches, the level scale reaches them, and their render state and
// two passes on the null renderer (buffers, textures by name, the pass
// materials, a volume without buffers whose clean-up does nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/files/DataPath.h"
#include "core/system/diagnostics/EngineLog.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "scene/view/View.h"
#include "system/ORVSystem.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/MapPacks.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/RecordingDevice.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/lighting/Volume.h"

namespace {

using levelmesh::Box;

using levelmesh::WritePack;

// Collects the volumes in table order, skipping empty slots. The loading test indexes the result
// by position, so it relies on that order matching the order of the boxes in its pack: mist first,
// beam second, cloud third.
std::vector<Volume*> Volumes(const World& world) {
  std::vector<Volume*> found;
  const DynamicArray<Entity*>& table = *world.KindTable(kEntityVolume);
  for (int i = 0; i < table.Size(); ++i)
    if (table[i]) found.push_back(table[i]->AsVolume());
  return found;
}

// Takes one level through its whole life: load, scale, list, delete a listed mesh, release. The
// steps build on each other, so the counts checked later hold only in this order.
TEST(VolumeLoadingTest, FogAndLightMeshesBecomeVolumesThatListTheMeshesTheyTouch) {
  TempFolder folder;
  // The marker may stand anywhere in the name, as "cloud_volfog_fast" shows. Three of the six
  // boxes carry one and become volumes, which leaves the hall, the crate and the pane as the three
  // meshes counted below.
  const std::string path =
      WritePack(folder, "level.mpk",
                {Box("hall", Vector(0, 0, 0), Vector(4, 4, 4), true),
                 Box("far_crate", Vector(20, 0, 20), Vector(21, 1, 21), false),
                 Box("mist_volfog", Vector(-1, 0, -1), Vector(1, 1, 1), false),
                 Box("beam_vollight", Vector(2, 0, 2), Vector(3, 4, 3), false),
                 Box("cloud_volfog_fast", Vector(0, 0, 0), Vector(1, 1, 1), false),
                 Box("pane_glass", Vector(30, 0, 30), Vector(31, 1, 30.1f), false)});
  World world;
  ASSERT_EQ(world.LoadMeshPak(path.c_str()), 1);
  EXPECT_EQ(world.KindTable(kEntityMesh)->Size(), 3);  // the volumes are not meshes, the pane is
  const std::vector<Volume*> volumes = Volumes(world);
  ASSERT_EQ(volumes.size(), 3u);
  Volume& fog = *volumes[0];
  Volume& light = *volumes[1];
  EXPECT_STREQ(fog.name.AsChar(), "mist_volfog");
  EXPECT_EQ(fog.volumeKind, Volume::kFogVolume);
  EXPECT_EQ(light.volumeKind, Volume::kLightVolume);
  EXPECT_EQ(fog.kind, kEntityVolume);
  EXPECT_EQ(fog.AsMesh(), nullptr);
  // The class name does not tell a volume from a mesh. The kind and AsMesh() returning null do.
  EXPECT_STREQ(fog.GetClassName(), "WorldMesh");
  EXPECT_TRUE(fog.flags & kMeshNoCollision);
  EXPECT_FALSE(fog.flags & kEntityMadeAtRunTime);
  EXPECT_EQ(fog.gunPass, 5);
  EXPECT_EQ(fog.lightMode, 0);
  EXPECT_EQ(fog.colour, 0xFFFFFFu);
  EXPECT_EQ(fog.depth, 20.0f);
  EXPECT_EQ(fog.sequence, 2);
  EXPECT_EQ(fog.GetWorld(), &world);
  EXPECT_EQ(fog.vertices.Size(), 8);
  EXPECT_GT(fog.id, 0);

  // Init both scales the level and fills the volumes' lists, since the counts below are checked
  // before BuildVolumetrics is called by hand. With factor 2 the mist's box of -1..1 becomes
  // -2..2, and the beam's 2..3 along x becomes 4..6, inside the hall's 0..8.
  world.Init(2.0f);
  // Scaled with the level; the hall (now 0..8) touches both, the crate
  // (40..42) neither; a "fast" volume lists nothing.
  EXPECT_EQ(fog.worldBox.Max(), Vector(2, 2, 2));
  ASSERT_EQ(fog.EntityCount(), 1);
  Entity* hall = fog.EntityAt(0);
  ASSERT_NE(hall, nullptr);
  EXPECT_STREQ(hall->name.AsChar(), "hall");
  EXPECT_EQ(light.EntityCount(), 1);
  EXPECT_EQ(volumes[2]->EntityCount(), 0);
  // Listing again adds nothing twice.
  world.BuildVolumetrics();
  EXPECT_EQ(fog.EntityCount(), 1);
  // A mesh deleted while listed is found as null.
  world.DeleteEntity(hall);
  EXPECT_EQ(fog.EntityAt(0), nullptr);
  // Index 1 lies past the single listed entry. It gives null as well, so a caller can't tell a
  // deleted mesh from an index out of range by the result alone.
  EXPECT_EQ(fog.EntityAt(1), nullptr);
  fog.ClearEntities();
  EXPECT_EQ(fog.EntityCount(), 0);
  world.Release();
  // The volumes found earlier are not touched after Release. The table is read afresh, and it must
  // still exist, because the helper dereferences it.
  EXPECT_TRUE(Volumes(world).empty());
}

// Empty passes are enough, as the tests only compare materials by name and count draws.
const char kVolumeShaders[] =
    "shader volback { pass { } }\n"
    "shader volfogfront { pass { } }\n"
    "shader vollightfront { pass { } }\n";

// Sets up an engine around the null device, with a data folder of its own. The shader script is
// written before the material system's Init, and GEngine points at the local engine until the
// graphics device has been deleted; only then is the previous one put back.
class VolumeRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module.Loaded());
    SetDataFolder((data.Path() + "/data/").c_str());
    data.Write("data/shaders/scripts/default.shader", kVolumeShaders);
    previous = GEngine;
    GEngine = &engine;
    engine.graphics = new GraphicsDevice;
    engine.graphics->device = module.device;
    engine.graphics->materials = new MaterialSystem(module.device);
    engine.graphics->materials->Init();
    View* view = AsView(engine.graphics->CreateView());
    engine.graphics->SetViewAsActive(view);
  }
  void TearDown() override {
    // The volume goes first, while the device and the materials still exist.
    volume.reset();
    module.device = nullptr;  // the graphics device shuts it down and unloads it
    delete engine.graphics;
    engine.graphics = nullptr;
    GEngine = previous;
    SetDataFolder(nullptr);
  }
  MaterialSystem& Materials() { return *engine.graphics->materials; }
  Material* Named(const char* name) { return Materials().GetMaterials().GetValue(String(name)); }
  // Builds the volume from a temporary mesh that is freed on return, so the volume must not depend
  // on it afterwards. Each call also destroys the volume made before, which leaves earlier
  // references dangling.
  Volume& Make(int kind, const char* texture) {
    std::unique_ptr<WorldMesh> mesh(levelmesh::Make(
        "v", levelmesh::Corners(Vector(0, 0, 0), Vector(1, 1, 1)), levelmesh::BoxTriangles(false),
        true, texture));
    volume = std::make_unique<Volume>(*mesh, kind);
    return *volume;
  }

  TempFolder data;
  NullRenderModule module;
  ORVSystem engine;
  ORVSystem* previous = nullptr;
  std::unique_ptr<Volume> volume;
};

TEST_F(VolumeRenderTest, RenderStateTakesBuffersTexturesAndThePassMaterialsOfItsKind) {
  testimage::Tga tga;
  tga.width = tga.height = 2;
  tga.texels = testimage::Pattern(2, 2);
  // The path joins the level folder given to RenderInitialize, "Levels/hall/", and the group's
  // texture name, "walls/mist". Only the case with that name finds a file.
  data.Write("data/textures/Levels/hall/walls/mist.tga", testimage::TgaFile(tga));
  struct Case {
    int kind;
    const char* texture;
    const char* front;  // null: no front material
    bool builtInTexture;
  };
  // A name that climbs out of the folder ends at the built-in texture, like "notex". Kind 7 is
  // neither fog nor light: it still gets the back material but no front one.
  const Case cases[] = {
      {Volume::kFogVolume, "notex", "volfogfront", true},
      {Volume::kLightVolume, "", "vollightfront", true},
      {Volume::kLightVolume, "../../secret", "vollightfront", true},
      {Volume::kFogVolume, "walls/mist", "volfogfront", false},
      {7, "notex", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    Volume& v = Make(c.kind, c.texture);
    v.RenderInitialize(module.device, &Materials(), "Levels/hall/");
    EXPECT_FALSE(v.flags & kMeshBuffersNotReady);
    EXPECT_NE(v.vertexBuffer, -1);
    EXPECT_NE(v.indexBuffer, -1);
    ASSERT_NE(v.backMaterial, nullptr);
    EXPECT_EQ(v.backMaterial, Named("volback"));
    if (c.front) {
      ASSERT_NE(v.frontMaterial, nullptr);
      EXPECT_EQ(v.frontMaterial, Named(c.front));
    } else {
      EXPECT_EQ(v.frontMaterial, nullptr);
    }
    ASSERT_NE(v.groups[0].texture, nullptr);
    // Compared in both directions: the "walls/mist" case fails if it falls back to the built-in
    // texture, which a check for null alone would let through.
    EXPECT_EQ(v.groups[0].texture == Materials().GetBuiltIn(MaterialSystem::kNoTex),
              c.builtInTexture);
    // Clean-up brings back the state before RenderInitialize: the flag set, buffer indices at -1,
    // materials and textures null.
    v.RenderCleanup(module.device, &Materials());
    EXPECT_TRUE(v.flags & kMeshBuffersNotReady);
    EXPECT_EQ(v.vertexBuffer, -1);
    EXPECT_EQ(v.backMaterial, nullptr);
    EXPECT_EQ(v.groups[0].texture, nullptr);
  }
}

TEST_F(VolumeRenderTest, AVolumeWithoutBuffersKeepsItsFlagAndCleansUpNothing) {
  Volume& v = Make(Volume::kFogVolume, "notex");
  // Without indices RenderInitialize makes no buffers and stops short of the materials too, so the
  // flag stays set.
  v.indices.Clear();
  v.RenderInitialize(module.device, &Materials(), "");
  EXPECT_TRUE(v.flags & kMeshBuffersNotReady);
  EXPECT_EQ(v.backMaterial, nullptr);
  // Wrapped only after RenderInitialize, so the log covers just the clean-up and the three draw
  // calls, none of which may reach the device.
  RecordingDevice device(*module.device);
  v.RenderCleanup(&device, &Materials());
  v.DrawBackPass(&device);
  v.DrawFrontPass(&device);
  v.Draw(&device, -1);
  EXPECT_TRUE(device.log.empty());
}

TEST_F(VolumeRenderTest, EachPassSetsTheTransformBindsTheStreamAndDrawsWithItsMaterial) {
  Volume& v = Make(Volume::kFogVolume, "notex");
  v.RenderInitialize(module.device, &Materials(), "");
  Viewport& viewport = engine.graphics->GetActiveView()->GetViewport();
  // Translations sit in row 3 of these matrices: m[3][0] moves x, m[3][1] moves y.
  viewport.worldToScreen.Identity();
  viewport.worldToScreen.m[3][0] = 5.0f;  // a translation by 5 along x
  v.worldMatrix.Identity();
  v.worldMatrix.m[3][1] = 2.0f;
  // Each call records into a fresh log, so the counts below cover a single pass.
  const auto pass = [&](bool front) {
    RecordingDevice device(*module.device);
    if (front)
      v.DrawFrontPass(&device);
    else
      v.DrawBackPass(&device);
    return device.log;
  };
  const NullDeviceRecord& record = *module.record;
  // The still case has to run first, because the flag is set on the same volume and not cleared
  // again.
  for (bool moving : {false, true}) {
    if (moving) v.flags |= kMeshDynamic;
    const std::vector<std::string> log = pass(false);
    ASSERT_GE(log.size(), 3u);
    // rfind with position 0 tests for a prefix, so the arguments after it are left open.
    EXPECT_EQ(log[0].rfind("SetVertexShaderConstants(0,4", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind("SetStreams(" + std::to_string(v.vertexBuffer) + ",1,", 0), 0u) << log[1];
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.rfind("Draw(", 0) == 0; }),
              1);
    // Register 0 holds the first column of the transform: x' = x + 5
    // gives (1, 0, 0, 5); register 1, with the moving volume's y + 2,
    // (0, 1, 0, 2).
    EXPECT_EQ(record.state.vertexConstants[0][3], 5.0f);
    // Without kMeshDynamic the world matrix is left out of the transform, although it holds the 2
    // in both rounds.
    EXPECT_EQ(record.state.vertexConstants[1][3], moving ? 2.0f : 0.0f);
  }
  const std::vector<std::string> front = pass(true);
  EXPECT_EQ(std::count_if(front.begin(), front.end(),
                          [](const std::string& l) { return l.rfind("Draw(", 0) == 0; }),
            1);
}

}  // namespace
