// The mesh cache (keys by name and scale, loading from the data folder,
// names refused) and the shadow-map pool on the null module.
#include <gtest/gtest.h>

#include <string>

#include "render/model/AnimatedMesh.h"
#include "render/model/AnimatedMeshManager.h"
#include "render/model/SkeletalAnimation.h"
#include "tests/render/model/ModelFixtures.h"

using namespace modelfix;

namespace {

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
  EXPECT_EQ(manager.GetMesh("figure", 1.004f), mesh);
  AnimatedMesh* larger = manager.GetMesh("figure", 1.01f);
  ASSERT_NE(larger, nullptr);
  EXPECT_NE(larger, mesh);
  EXPECT_EQ(manager.CachedCount(), 2);
  manager.Clear();
  EXPECT_EQ(manager.CachedCount(), 0);
  manager.Clear();
}

TEST(AnimatedMeshManagerTest, MissingDamagedAndEscapingModelsGiveNull) {
  DataFolder data;
  std::string damaged = FigureStream();
  damaged.resize(damaged.size() - 3);
  data.Write("models/damaged.zjmdl", PackageOf(damaged, "damaged"));
  data.Write("figure.zjmdl", PackageOf(FigureStream()));
  AnimatedMeshManager manager;
  for (const char* name : {"missing", "damaged", "../figure", "/figure", ""})
    EXPECT_EQ(manager.GetMesh(name, 1.0f), nullptr) << name;
  EXPECT_EQ(manager.GetMesh(nullptr, 1.0f), nullptr);
  EXPECT_EQ(manager.CachedCount(), 0);
  // A model that appears later is loaded by the next call.
  data.Write("models/missing.zjmdl", PackageOf(FigureStream(), "missing"));
  EXPECT_NE(manager.GetMesh("missing", 1.0f), nullptr);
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
  Texture* taken[24];
  for (Texture*& texture : taken) {
    texture = manager.AcquireShadowMap();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->kind, kTextureTarget20);
    EXPECT_EQ(texture->surfaceWidth, 128);
  }
  EXPECT_EQ(manager.AcquireShadowMap(), nullptr);
  manager.ReleaseShadowMap(taken[7], manager.Generation());
  manager.ReleaseShadowMap(nullptr, manager.Generation());
  EXPECT_EQ(manager.AcquireShadowMap(), taken[7]);
  const NullTexture* target = graphics.module.TextureOf(taken[0]->handle);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->width, 128);
  const int live = graphics.module.record->LiveTextures();
  manager.ReleaseShadowMaps(graphics.module.device);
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
  EXPECT_EQ(manager.GetBlurTexture()->surfaceWidth, 256);
  // Sizes and counts from scripts are bounded.
  manager.ReleaseShadowMaps(graphics.module.device);
  manager.SetShadowMapPool(1 << 30, -5);
  EXPECT_EQ(manager.GetShadowMapSize(), AnimatedMeshManager::kMaxShadowMapSize);
  EXPECT_EQ(manager.GetSlots().Size(), 0);
}

TEST(AnimatedMeshManagerTest, SlotsWhoseTargetsTheDeviceRefusesAreNeverHandedOut) {
  NullGraphics graphics(kHwClassNV30);
  ASSERT_TRUE(graphics.Ready());
  NullDeviceConfig config = graphics.module.record->config;
  config.fail.renderTargets = true;
  NullConfigure(graphics.module.device, graphics.module.record, config);
  AnimatedMeshManager manager;
  manager.SetShadowMapPool(128, 3);
  const int live = graphics.module.record->LiveTextures();
  manager.CreateShadowMaps(graphics.module.device);
  EXPECT_EQ(manager.AcquireShadowMap(), nullptr);
  EXPECT_EQ(manager.GetBlurTexture(), nullptr);
  // Made again on a device that can: every slot is handed out.
  config.fail.renderTargets = false;
  NullConfigure(graphics.module.device, graphics.module.record, config);
  manager.CreateShadowMaps(graphics.module.device);
  for (int i = 0; i < 3; ++i) EXPECT_NE(manager.AcquireShadowMap(), nullptr) << i;
  EXPECT_EQ(manager.AcquireShadowMap(), nullptr);
  manager.ReleaseShadowMaps(graphics.module.device);
  EXPECT_EQ(graphics.module.record->LiveTextures(), live);
}

}  // namespace
