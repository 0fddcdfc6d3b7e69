// CAM and MATERIAL run from Lua against a camera, a viewport and a texture
// cache over the null renderer module, installed through the render script
// link; and without a link, as on a dedicated server.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/files/DataPath.h"
#include "core/math/Quaternion.h"
#include "render/camera/Camera.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "system/ORVSystem.h"
#include "system/seams/EngineSeams.h"
#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/TempFolder.h"
#include "world/registry/RenderScriptLink.h"

namespace {

// The link owns nothing: it hands out whatever its fixture points it at. A member left null is a
// valid state, and the fixture for the camera tests leaves materials that way.
class TestLink : public RenderScriptLink {
 public:
  MaterialSystem* GetMaterialSystem() override { return materials; }
  Camera* GetActiveCamera() override { return camera; }
  Viewport* GetActiveViewport() override { return viewport; }

  MaterialSystem* materials = nullptr;
  Camera* camera = nullptr;
  Viewport* viewport = nullptr;
};

// Runs Lua against a camera and a viewport that the test can also inspect directly, so a value set
// from script is checked in C++ and the other way round.
class RenderLibrariesTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    link.camera = &camera;
    link.viewport = &viewport;
    // The link is a member of the fixture and dies with it, so the one installed before is kept
    // for TearDown to put back.
    previous = SetRenderScriptLink(&link);
  }
  void TearDown() override {
    // This also undoes the null link that some tests install in their body.
    SetRenderScriptLink(previous);
    LuaTest::TearDown();
  }

  // One Lua call may return several values, and all of them are compared in order. The counts are
  // asserted first because the loop indexes both vectors by the size of the first.
  void ExpectValues(const std::string& expressions, std::vector<double> expected,
                    double tolerance = 1e-5) {
    const std::vector<double> got = Values(expressions);
    ASSERT_EQ(got.size(), expected.size()) << expressions;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], expected[i], tolerance) << expressions;
  }

  TestLink link;
  RenderScriptLink* previous = nullptr;
  Camera camera;
  Viewport viewport{};
};

TEST_F(RenderLibrariesTest, CamPlacesAndTurnsTheActiveCamera) {
  // Angles left out count as zero, so SetAng(90) reads back as 90, 0, 0.
  Run("CAM.SetPos(1, 2, 3) CAM.SetAng(90)");
  ExpectValues("CAM.GetPos()", {1, 2, 3});
  ExpectValues("CAM.GetAng()", {90, 0, 0});
  ExpectValues("CAM.GetRotation()", {90, 0, 0});
  // Yaw 0 looks along -z, and yaw 90 turns that to +x, which brings the right vector to +z.
  ExpectValues("CAM.GetForwardVector()", {1, 0, 0});
  ExpectValues("CAM.GetRightVector()", {0, 0, 1});
  ExpectValues("CAM.GetUpVector()", {0, 1, 0});
  ExpectValues("CAM.GetAngRad()", {M_PI / 2, 0, 0});

  Run("CAM.SetAngRad(0, math.pi / 2, 0)");
  // Near 90 a single-precision float moves in steps of about 7.6e-6, so the default tolerance of
  // 1e-5 would leave room for barely one step of rounding.
  ExpectValues("CAM.GetAng()", {0, 90, 0}, 1e-4);
  ExpectValues("CAM.GetForwardVector()", {0, -1, 0});  // positive pitch looks down

  // The quaternion of the camera-to-world turn: at rest, the mirror only.
  Run("CAM.SetAng()");
  const Quaternion rest = Quaternion::FromMatrix(camera.GetViewMatrix().Inverse());
  ExpectValues("CAM.GetQuaternion()", {rest.w, rest.x, rest.y, rest.z});
}

TEST_F(RenderLibrariesTest, DisplacementsShowInGetPosAtOnceAndInTheMatrixAfterARecompute) {
  Run("CAM.SetPos(5, 0, 0)");
  // This must be a copy: GetViewMatrix returns a reference to the camera's own matrix, and
  // comparing that with itself later would prove nothing.
  const Matrix before = camera.GetViewMatrix();
  Run("CAM.SetPositionDisplacement(0, 1, 0) CAM.SetRotationDisplacement(10, 0, 0)");
  ExpectValues("CAM.GetPos()", {5, 1, 0});
  ExpectValues("CAM.GetAng()", {10, 0, 0});
  // The raw rotation leaves the displacement out, where GetAng adds the 10 degrees.
  ExpectValues("CAM.GetRawRotation()", {0, 0, 0});
  EXPECT_EQ(std::memcmp(&before, &camera.GetViewMatrix(), sizeof(Matrix)), 0);
  // Setting the same position again forces the recompute. The view matrix then includes the
  // displacement, so the displaced eye (5, 1, 0) lands on the origin of camera space.
  Run("CAM.SetPos(5, 0, 0)");
  const Vector eye = camera.GetViewMatrix().TransformPoint(Vector(5, 1, 0));
  EXPECT_NEAR(eye.Length(), 0.0f, 1e-5f);
}

TEST_F(RenderLibrariesTest, SetTransformSetsTheMatrixAloneAndInterpolationSwitches) {
  Run("CAM.SetPos(1, 1, 1) CAM.SetAng(30, 0, 0)");
  // A half turn about y.
  Run("CAM.SetTransform(10, 20, 30, 0, 0, 1, 0)");
  // The stored position and angles stay as they were, while the right vector below follows the new
  // matrix: the half turn takes +x to -x.
  ExpectValues("CAM.GetPos()", {1, 1, 1});
  ExpectValues("CAM.GetAng()", {30, 0, 0});
  const Vector origin = camera.GetViewMatrix().TransformPoint(Vector(10, 20, 30));
  EXPECT_NEAR(origin.Length(), 0.0f, 1e-4f);
  ExpectValues("CAM.GetRightVector()", {-1, 0, 0});

  // The additional rotation turns the camera before its own angles.
  Run("CAM.SetAng(0, 0, 0) CAM.SetAdditionalRotation(0, 0, 1, 0)");
  ExpectValues("CAM.GetForwardVector()", {0, 0, 1});
  // Without arguments the additional rotation is taken off again, and the camera looks along -z as
  // before.
  Run("CAM.SetAdditionalRotation()");
  ExpectValues("CAM.GetForwardVector()", {0, 0, -1});

  Run("CAM.EnableInterpolation()");
  EXPECT_TRUE(camera.interpolation);
  Run("CAM.EnableInterpolation(false)");
  EXPECT_FALSE(camera.interpolation);
}

TEST_F(RenderLibrariesTest, LookAtAndUpdateViewportReachTheViewportsFrustum) {
  viewport.width = 800;
  viewport.height = 600;
  viewport.nearPlane = 0.1f;
  viewport.farPlane = 4096.0f;
  viewport.SetCameraToScreen(1);
  Run("CAM.SetPos(0, 0, 0) CAM.LookAt(0, 100, 0)");  // straight up: no division by zero
  // Looking along the up axis leaves no unique right vector, so the test asks only that
  // normalising produced no NaN or infinity.
  for (double v : Values("CAM.GetRightVector()")) EXPECT_TRUE(std::isfinite(v));
  Run("CAM.SetAng(180) CAM.UpdateViewport()");
  // The expected numbers are 800 / 600 = 1.3333333 and, for depth, far / (far - near) = 4096 /
  // 4095.9 = 1.0000244.
  EXPECT_NEAR(viewport.projection.m[1][1], 1.3333333f, 1e-6f);
  EXPECT_NEAR(viewport.projection.m[2][2], 1.0000244f, 1e-6f);
  ASSERT_EQ(viewport.frustum.count, 6);
  EXPECT_TRUE(viewport.frustum.PointTest(Vector(0, 0, 10))) << "yaw 180 looks toward +z";
  EXPECT_FALSE(viewport.frustum.PointTest(Vector(0, 0, -10)));
}

TEST_F(RenderLibrariesTest, WithoutAGraphicsDeviceCamAndMaterialDoNothingAndAnswerZeros) {
  SetRenderScriptLink(nullptr);
  Run("CAM.SetPos(1, 2, 3) CAM.SetAng(1, 2, 3) CAM.LookAt(4, 5, 6) CAM.SetTransform(1, 2, 3)"
      " CAM.SetAdditionalRotation(0, 1, 0, 0) CAM.EnableInterpolation() CAM.UpdateViewport()");
  ExpectValues("CAM.GetPos()", {0, 0, 0});
  // Four zeros, not the identity 1, 0, 0, 0, are the answer when there is no camera.
  ExpectValues("CAM.GetQuaternion()", {0, 0, 0, 0});
  // The fixture's camera still exists but can't be reached without the link, so it must not have
  // moved.
  EXPECT_EQ(camera.GetPosition(), Vector(0, 0, 0));
  EXPECT_EQ(Text("type(MATERIAL.Create('anything'))"), "nil");
  // Address 64 points at no texture, so a call that dereferenced it would crash here.
  Run("MATERIAL.Release(ToLightUD(64)) MATERIAL.Replace('a', 'b') "
      "MATERIAL.SetPriority(ToLightUD(64))");
  ExpectValues("MATERIAL.Size(ToLightUD(64))", {-1, -1});
}

// Adds a texture cache on the null device and two small image files for it to load.
class MaterialLibraryTest : public RenderLibrariesTest {
 protected:
  void SetUp() override {
    RenderLibrariesTest::SetUp();
    ASSERT_TRUE(null.Loaded());
    SetDataFolder((scratch.Path() + "/data/").c_str());
    testimage::Tga tga;
    tga.width = 256;
    tga.height = 128;
    tga.texels = testimage::Pattern(256, 128);
    scratch.Write("data/textures/ui/banner.tga", testimage::TgaFile(tga));
    tga.width = tga.height = 8;
    // 8 x 8 needs 64 texels, so the larger pattern is cut down to match the new header.
    tga.texels.resize(64);
    scratch.Write("data/textures/ui/small.tga", testimage::TgaFile(tga));
    materials.Init();
    link.materials = &materials;
  }
  void TearDown() override {
    // The link goes first, so that Lua can no longer reach the cache through it when the members
    // are destroyed.
    RenderLibrariesTest::TearDown();
    SetDataFolder(nullptr);
  }

  TempFolder scratch;
  NullRenderModule null;
  // Built from the module's device, so it must stay declared after null; it is then also destroyed
  // before it.
  MaterialSystem materials{null.device};
};

TEST_F(MaterialLibraryTest, CreateSizeAndReleaseWorkOnTheCachedTexture) {
  // Case and extension don't matter, so both names find one record, which now holds two
  // references.
  Run("banner = MATERIAL.Create('UI/Banner.tga') again = MATERIAL.Create('ui/banner')");
  EXPECT_EQ(Value("banner == again and 1 or 0"), 1);
  ExpectValues("MATERIAL.Size(banner)", {256, 128});
  ExpectValues("MATERIAL.Size(nil)", {-1, -1});
  // An address inside the record is no record.
  ExpectValues("MATERIAL.Size(ToLightUD(ToNumber(banner) + 8))", {-1, -1});
  ExpectValues("MATERIAL.Size(12)", {-1, -1});

  Texture* banner = materials.FindTexture("ui/banner");
  ASSERT_NE(banner, nullptr);
  // The handle is copied now because the record can't be read once the last reference is gone.
  const int handle = banner->handle;
  Run("MATERIAL.SetPriority(banner, 3)");
  EXPECT_EQ(null.TextureOf(handle)->priority, 3);
  Run("MATERIAL.SetPriority(banner)");
  // A priority left out counts as 1.
  EXPECT_EQ(null.TextureOf(handle)->priority, 1);
  Run("MATERIAL.Release(banner)");
  EXPECT_NE(null.TextureOf(handle), nullptr) << "one reference left";
  // The second release balances the second Create, and the device texture goes with it.
  Run("MATERIAL.Release(banner)");
  EXPECT_EQ(null.TextureOf(handle), nullptr);
  Run("MATERIAL.Release(banner) MATERIAL.Release(ToLightUD(1234))");  // harmless

  // A name without a file gives notex, whose release frees nothing.
  Run("missing = MATERIAL.Create('ui/none')");
  EXPECT_EQ(Value("ToNumber(missing)"),
            double(reinterpret_cast<uintptr_t>(materials.GetBuiltIn(MaterialSystem::kNoTex))));
  Run("MATERIAL.Release(missing)");
}

TEST_F(MaterialLibraryTest, ReplaceShowsAnotherFileOnlyWhenItExists) {
  Run("t = MATERIAL.Create('ui/banner') MATERIAL.Replace('ui/banner', 'ui/nothing')");
  ExpectValues("MATERIAL.Size(t)", {256, 128});
  Run("MATERIAL.Replace('ui/banner', 'ui/small')");
  // The pointer held since Create now answers with the new file's size, so scripts need not create
  // the texture again.
  ExpectValues("MATERIAL.Size(t)", {8, 8});
}

// The running engine's graphics device, made as the system object makes it
// (the null module, SDL's dummy video), answers when no link is installed.
TEST_F(RenderLibrariesTest, WithoutALinkTheRunningEnginesGraphicsDeviceAnswers) {
  TempFolder scratch;
  // SDL reads the driver name when its video starts, so this has to be set before the device's
  // Init.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("VEX_REGISTRY_INI", (scratch / "registry.ini").c_str(), 1);
  SetRenderModule(VEX_BIN_DIR "/rendmod_null.so");
  SetDataFolder((scratch.Path() + "/data/").c_str());
  testimage::Tga tga;
  tga.width = 64;
  tga.height = 16;
  tga.texels = testimage::Pattern(64, 16);
  scratch.Write("data/textures/ui/bar.tga", testimage::TgaFile(tga));
  SetRenderScriptLink(nullptr);
  {
    ORVSystem engine;
    // The global is borrowed for this block and restored before the local engine goes out of
    // scope.
    ORVSystem* const previousEngine = GEngine;
    GEngine = &engine;
    engine.graphics = new GraphicsDevice;
    ASSERT_EQ(engine.graphics->Init(1, 0, 0, 0), 1);
    Run("t = MATERIAL.Create('ui/bar')");
    ExpectValues("MATERIAL.Size(t)", {64, 16});
    ExpectValues("CAM.GetPos()", {0, 0, 0});  // no views yet
    // The frame's material tick reaches the cache's clock.
    GetEngineSeams().render->TickMaterials(engine.graphics, 0.25f);
    EXPECT_EQ(engine.graphics->materials->GetClock(), 0.25f);
    delete engine.graphics;
    // Cleared so that the engine's destructor finds no dangling pointer.
    engine.graphics = nullptr;
    GEngine = previousEngine;
  }
  SetDataFolder(nullptr);
  SetRenderModule(nullptr);
  unsetenv("VEX_REGISTRY_INI");
}

}  // namespace
