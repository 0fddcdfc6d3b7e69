// The renderer module loader: which module it opens, and how each way of
// failing leaves it.

#include <gtest/gtest.h>

#include <string>

#include "render/device/RenderModule.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr const char kNullModule[] = VEX_BIN_DIR "/rendmod_null.so";

// Restores the default module and closes what a test left open.
class RenderModuleTest : public ::testing::Test {
 protected:
  // No settings file of the user's decides anything here.
  void SetUp() override { setenv("VEX_REGISTRY_INI", (settings / "registry.ini").c_str(), 1); }
  void TearDown() override {
    UnloadRenderDevice(nullptr);
    SetRenderModule(nullptr);
    unsetenv("VEX_REGISTRY_INI");
  }

  TempFolder settings;
};

TEST_F(RenderModuleTest, TheNullModuleBesideTheProgramIsTheDefault) {
  EXPECT_STREQ(GetRenderModule().AsChar(), "rendmod_null.so");
  const std::string path = RenderModulePath().AsChar();
  ASSERT_GT(path.size(), std::string("/rendmod_null.so").size());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(path.substr(path.size() - 16), "/rendmod_null.so");
  SetRenderModule("rendmod_gl.so");
  EXPECT_EQ(std::string(RenderModulePath().AsChar()),
            path.substr(0, path.size() - 15) + "rendmod_gl.so");
  SetRenderModule(kNullModule);
  EXPECT_STREQ(RenderModulePath().AsChar(), kNullModule);
}

TEST_F(RenderModuleTest, LongModuleNamesAreKeptWhole) {
  // No buffer of a fixed size cuts a name or its path short.
  const std::string name = std::string(3000, 'm') + ".so";
  SetRenderModule(name.c_str());
  const std::string path = RenderModulePath().AsChar();
  ASSERT_GT(path.size(), name.size());
  EXPECT_EQ(path.substr(path.size() - name.size()), name);
  EXPECT_EQ(LoadRenderDevice(kRenderModuleDevice), nullptr);
  EXPECT_FALSE(IsRenderModuleLoaded());
}

TEST_F(RenderModuleTest, TheNullModuleLoadsAndUnloadsWithItsDevice) {
  SetRenderModule(kNullModule);
  RenderDevice* device = LoadRenderDevice(kRenderModuleDevice);
  ASSERT_NE(device, nullptr) << RenderModuleError();
  EXPECT_TRUE(IsRenderModuleLoaded());
  EXPECT_STREQ(RenderModuleError(), "");
  EXPECT_TRUE(device->Init(1));
  device->Shutdown();
  UnloadRenderDevice(device);
  EXPECT_FALSE(IsRenderModuleLoaded());
  UnloadRenderDevice(nullptr);  // nothing open: nothing happens
}

TEST_F(RenderModuleTest, EachWayOfFailingGivesNoDeviceAndSaysWhy) {
  struct Case {
    const char* module;
    int type;
    bool leftOpen;
    const char* reason;
  } cases[] = {
      {kNullModule, 2, false, "device type 2"},
      {kNullModule, 0, false, "device type 0"},
      {VEX_BIN_DIR "/rendmod_missing.so", 1, false, "rendmod_missing.so"},
      // The engine library is a shared library without "CreateDevice".
      {VEX_BIN_DIR "/libengine.so", 1, true, "has no CreateDevice"},
      {VEX_TEST_MODULE_DIR "/rendmod_nodevice.so", 1, true, "made no device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    SetRenderModule(c.module);
    EXPECT_EQ(LoadRenderDevice(c.type), nullptr);
    EXPECT_EQ(IsRenderModuleLoaded(), c.leftOpen);
    EXPECT_NE(std::string(RenderModuleError()).find(c.reason), std::string::npos)
        << RenderModuleError();
    // A module left open is closed by the next load or by an unload.
    UnloadRenderDevice(nullptr);
    EXPECT_FALSE(IsRenderModuleLoaded());
  }
}

TEST_F(RenderModuleTest, ALoadAfterAFailedOneClosesTheModuleLeftOpen) {
  SetRenderModule(VEX_TEST_MODULE_DIR "/rendmod_nodevice.so");
  ASSERT_EQ(LoadRenderDevice(kRenderModuleDevice), nullptr);
  ASSERT_TRUE(IsRenderModuleLoaded());
  SetRenderModule(kNullModule);
  RenderDevice* device = LoadRenderDevice(kRenderModuleDevice);
  ASSERT_NE(device, nullptr);
  UnloadRenderDevice(device);
  EXPECT_FALSE(IsRenderModuleLoaded());
}

}  // namespace
