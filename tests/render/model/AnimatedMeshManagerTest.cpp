// The mesh cache (keys by name and scale, loading from the data folder,
// names refused) and the shadow-map pool on the null module.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/files/DataPath.h"
#include "core/system/diagnostics/EngineLog.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/AnimatedMeshManager.h"
#include "render/model/SkeletalAnimation.h"
#include "tests/render/model/ModelFixtures.h"

using namespace modelfix;

namespace {

// Drives AnimatedMeshManager through its two jobs: loading and caching models by name and scale,
// and lending shadow-map textures from a pool of fixed size. The cache tests write packaged model
// streams into a data folder, then compare the pointers GetMesh returns, the cached count and the
// captured log lines. The pool tests follow the order the pool needs: its size is set, the
// textures are made on a device, maps are acquired and released, and the textures are freed while
// the device is still there. The null device's record of live textures shows whether all were
// given back.
TEST(AnimatedMeshManagerTest, MeshesAreSharedWithinTheScaleTolerance) {
  DataFolder data;
  data.Write("models/figure.zjmdl", PackageOf(FigureStream()));
  AnimatedMeshManager manager;
  AnimatedMesh* mesh = manager.GetMesh("figure", 1.0f);
  ASSERT_NE(mesh, nullptr);
  EXPECT_STREQ(mesh->GetClassName(), "AnimatedMeshMatPal");
  EXPECT_STREQ(mesh->modelName.AsChar(), "figure");
  EXPECT_STREQ(mesh->clips[0]->name.AsChar(), "$ragdoll");
  EXPECT_STREQ(AnimatedMeshManager::CacheKey("figure", 1.0f).AsChar(), "figure1.00");
  // The key writes the scale with two decimals, so 1.004 falls on "figure1.00" again while 1.01
  // gets a key and a mesh of its own.
  EXPECT_EQ(manager.GetMesh("figure", 1.004f), mesh);
  AnimatedMesh* larger = manager.GetMesh("figure", 1.01f);
  ASSERT_NE(larger, nullptr);
  EXPECT_NE(larger, mesh);
  EXPECT_EQ(manager.CachedCount(), 2);
  manager.Clear();
  EXPECT_EQ(manager.CachedCount(), 0);
  // Clearing an already empty cache must do nothing.
  manager.Clear();
}

TEST(AnimatedMeshManagerTest, MissingDamagedAndEscapingModelsGiveNull) {
  DataFolder data;
  std::string damaged = FigureStream();
  // The stream is cut before it is packaged, so the package around it is whole and the refusal has
  // to come from the model reader.
  damaged.resize(damaged.size() - 3);
  data.Write("models/damaged.zjmdl", PackageOf(damaged, "damaged"));
  // A good model one level above the models folder: "../figure" would find it if the name were
  // followed, so a null shows the name was refused and not that the file was absent.
  data.Write("figure.zjmdl", PackageOf(FigureStream()));
  AnimatedMeshManager manager;
  for (const char* name : {"missing", "damaged", "../figure", "/figure", ""})
    EXPECT_EQ(manager.GetMesh(name, 1.0f), nullptr) << name;
  EXPECT_EQ(manager.GetMesh(nullptr, 1.0f), nullptr);
  // Failures leave no entry behind, which is what lets the later call for "missing" look at the
  // folder again.
  EXPECT_EQ(manager.CachedCount(), 0);
  // A model that appears later is loaded by the next call.
  data.Write("models/missing.zjmdl", PackageOf(FigureStream(), "missing"));
  EXPECT_NE(manager.GetMesh("missing", 1.0f), nullptr);
}

// A model file the readers refuse makes no mesh, and the log names the
// file and why (a model that is not there is asked for as a rule, and says
// nothing).
TEST(AnimatedMeshManagerTest, ARefusedModelFileIsLoggedWithWhy) {
  DataFolder data;
  // Builds a fresh figure for each case, spoils it in one place and writes it out, so the log line
  // can have just one cause.
  const auto figure = [](auto change) {
    AnimatedMesh mesh;
    BuildFigure(mesh);
    change(mesh);
    return StreamOf(mesh);
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::string cut = FigureStream();
  cut.resize(cut.size() - 3);
  const struct {
    const char* name;
    std::string stream;
    std::string why;
  } cases[] = {
      {"nanvertex", figure([&](AnimatedMesh& m) { m.shapes[0].vertices[2].position.y = nan; }),
       "shape 0 (body): vertex 2 is at 0 nan 0, a number that is not finite"},
      {"faroffset", figure([&](AnimatedMesh& m) { m.skeleton.joints[1].localBind.m[3][0] = inf; }),
       "joint 1 (hip)'s bind matrix holds a number that is not finite"},
      {"badweight",
       figure([&](AnimatedMesh& m) { m.shapes[0].influences[1][0].weight = -nan; }),
       "shape 0 (body): vertex 1's weight"},
      {"cut", cut, "shape 0 (body): vertex 3's 1 influences run past the end of the file"},
  };
  // Files go in before the capture starts, so the lines caught come from loading alone.
  for (const auto& c : cases) data.Write(std::string("models/") + c.name + ".zjmdl",
                                         PackageOf(c.stream, c.name));
  std::vector<std::string> logged;
  GEngineLog.SetCapture(&logged);
  AnimatedMeshManager manager;
  for (const auto& c : cases) {
    logged.clear();
    EXPECT_EQ(manager.GetMesh(c.name, 1.0f), nullptr) << c.name;
    ASSERT_EQ(logged.size(), 1u) << c.name;
    const std::string file = std::string(GetDataFolder()) + "models/" + c.name + ".zjmdl";
    // rfind with position 0 tests for a prefix. The expected text may therefore stop early, as the
    // weight case does before the number, whose printed form for a NaN is not the same everywhere.
    EXPECT_EQ(logged[0].rfind("model " + file + " refused: " + c.why, 0), 0u) << logged[0];
  }
  logged.clear();
  EXPECT_EQ(manager.GetMesh("missing", 1.0f), nullptr);
  EXPECT_TRUE(logged.empty());
  // The log holds a pointer to the local vector, so it is taken back before the vector goes out of
  // scope.
  GEngineLog.SetCapture(nullptr);
}

TEST(AnimatedMeshManagerTest, ThePoolRefusesPastItsSizeAndHandsBackFreedSlots) {
  NullGraphics graphics(kHwClassNV30);
  ASSERT_TRUE(graphics.Ready());
  AnimatedMeshManager manager;
  manager.SetShadowMapPool(AnimatedMeshManager::kDefaultShadowMapSize,
                           AnimatedMeshManager::kDefaultShadowMaps);
  // Nothing is handed out before the textures are made.
  EXPECT_EQ(manager.AcquireShadowMap(), nullptr);
  manager.CreateShadowMaps(graphics.module.device);
  // As many as the default pool has slots: the request after these has to fail.
  Texture* taken[24];
  for (Texture*& texture : taken) {
    texture = manager.AcquireShadowMap();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->kind, kTextureTarget20);
    EXPECT_EQ(texture->surfaceWidth, 128);
  }
  EXPECT_EQ(manager.AcquireShadowMap(), nullptr);
  // The release names the generation the map was handed out in, here still the current one.
  manager.ReleaseShadowMap(taken[7], manager.Generation());
  manager.ReleaseShadowMap(nullptr, manager.Generation());
  // Slot 7 is the one free slot, so it must come back; the null release before it changed nothing.
  EXPECT_EQ(manager.AcquireShadowMap(), taken[7]);
  const NullTexture* target = graphics.module.TextureOf(taken[0]->handle);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->width, 128);
  const int live = graphics.module.record->LiveTextures();
  manager.ReleaseShadowMaps(graphics.module.device);
  // 24 shadow maps and the blur texture they share make 25.
  EXPECT_EQ(graphics.module.record->LiveTextures(), live - 25);
  EXPECT_EQ(manager.GetBlurTexture(), nullptr);
}

TEST(AnimatedMeshManagerTest, APoolWithoutSlotsStillMakesItsBlurTexture) {
  NullGraphics graphics(kHwClassNV30);
  ASSERT_TRUE(graphics.Ready());
  AnimatedMeshManager manager;
  manager.SetShadowMapPool(256, 0);
  manager.CreateShadowMaps(graphics.module.device);
  EXPECT_EQ(manager.AcquireShadowMap(), nullptr);
  ASSERT_NE(manager.GetBlurTexture(), nullptr);
  // The blur texture takes its size from the pool's setting, not from a slot, so it does not
  // depend on there being one.
  EXPECT_EQ(manager.GetBlurTexture()->surfaceWidth, 256);
  // Sizes and counts from scripts are bounded.
  manager.ReleaseShadowMaps(graphics.module.device);
  manager.SetShadowMapPool(1 << 30, -5);
  EXPECT_EQ(manager.GetShadowMapSize(), AnimatedMeshManager::kMaxShadowMapSize);
  // A negative count is taken as none, and the huge size above is held to the largest allowed.
  EXPECT_EQ(manager.GetSlots().Size(), 0);
}

TEST(AnimatedMeshManagerTest, SlotsWhoseTargetsTheDeviceRefusesAreNeverHandedOut) {
  NullGraphics graphics(kHwClassNV30);
  ASSERT_TRUE(graphics.Ready());
  // The record's settings are copied, changed and applied as a whole, so the other settings stay
  // as the fixture made them.
  NullDeviceConfig config = graphics.module.record->config;
  config.fail.renderTargets = true;
  NullConfigure(graphics.module.device, graphics.module.record, config);
  AnimatedMeshManager manager;
  manager.SetShadowMapPool(128, 3);
  // Counted before the first attempt, so the check at the end covers both the refused and the
  // successful one.
  const int live = graphics.module.record->LiveTextures();
  manager.CreateShadowMaps(graphics.module.device);
  // The pool has three slots here but no textures behind them, and a slot without a texture must
  // count as unavailable.
  EXPECT_EQ(manager.AcquireShadowMap(), nullptr);
  EXPECT_EQ(manager.GetBlurTexture(), nullptr);
  // Made again on a device that can: every slot is handed out.
  config.fail.renderTargets = false;
  NullConfigure(graphics.module.device, graphics.module.record, config);
  // Made again on the same manager with no release in between: slots that failed before must be
  // filled now.
  manager.CreateShadowMaps(graphics.module.device);
  for (int i = 0; i < 3; ++i) EXPECT_NE(manager.AcquireShadowMap(), nullptr) << i;
  EXPECT_EQ(manager.AcquireShadowMap(), nullptr);
  manager.ReleaseShadowMaps(graphics.module.device);
  EXPECT_EQ(graphics.module.record->LiveTextures(), live);
}

}  // namespace
