// The renderer module loader: which module it opens, and how each way of
// failing leaves it.

#include <gtest/gtest.h>

#include <string>

#include "render/device/RenderModule.h"
#include "tests/support/TempFolder.h"
#include "tests/support/NullModulePath.h"

namespace {

// Restores the default module and closes what a test left open.
class RenderModuleTest : public ::testing::Test {
 protected:
  // No settings file of the user's decides anything here.
  void SetUp() override { setenv("VEX_REGISTRY_INI", (settings / "registry.ini").c_str(), 1); }
  // The module choice and the environment belong to the whole process, so they would carry over
  // into the next test. The unload with a null device closes a module that a failed load left
  // open.
  void TearDown() override {
    UnloadRenderDevice(nullptr);
    SetRenderModule(nullptr);
    unsetenv("VEX_REGISTRY_INI");
    unsetenv("VEX_RENDER_MODULE");
  }

  // The line goes into the file exactly as given, under the section the loader reads, so a test
  // can also write a malformed value.
  void WriteSettings(const std::string& line) {
    settings.Write("registry.ini", "[Software\\Sepulvane\\Vexador]\n" + line + "\n");
  }

  // SetUp points VEX_REGISTRY_INI at a file in this folder, which lives as long as the fixture and
  // so outlasts TearDown.
  TempFolder settings;
};

TEST_F(RenderModuleTest, TheNullModuleBesideTheProgramIsTheDefault) {
  EXPECT_STREQ(GetRenderModule().AsChar(), "rendmod_null.so");
  const std::string path = RenderModulePath().AsChar();
  // The path must be longer than the 16 characters of "/rendmod_null.so": a folder has to stand
  // before the name, and the unsigned subtraction below must not wrap.
  ASSERT_GT(path.size(), std::string("/rendmod_null.so").size());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(path.substr(path.size() - 16), "/rendmod_null.so");
  SetRenderModule("rendmod_gl.so");
  // Dropping 15 characters removes "rendmod_null.so" but keeps the slash, so the new name must
  // land in the same folder.
  EXPECT_EQ(std::string(RenderModulePath().AsChar()),
            path.substr(0, path.size() - 15) + "rendmod_gl.so");
  // This setting comes back unchanged as the path, with no folder put in front.
  SetRenderModule(kNullModule);
  EXPECT_STREQ(RenderModulePath().AsChar(), kNullModule);
}

TEST_F(RenderModuleTest, LongModuleNamesAreKeptWhole) {
  // No buffer of a fixed size cuts a name or its path short.
  const std::string name = std::string(3000, 'm') + ".so";
  // The name has 3003 characters, well over the 255 bytes Linux file systems usually allow, so the
  // load below has to fail and leave nothing open.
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
  // The order matters: the device is initialised and shut down while its module is open, then
  // handed back to the unload, after which its code may be gone and the pointer must not be used.
  EXPECT_TRUE(device->Init(1));
  device->Shutdown();
  UnloadRenderDevice(device);
  EXPECT_FALSE(IsRenderModuleLoaded());
  UnloadRenderDevice(nullptr);  // nothing open: nothing happens
}

// Where the load stops decides leftOpen. A refused type or a file that can't be opened leaves no
// module open, while a missing export or a null device is found only after opening, and the module
// stays open.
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
    // The reason is only a part of the message, so the text around it may differ.
    EXPECT_NE(std::string(RenderModuleError()).find(c.reason), std::string::npos)
        << RenderModuleError();
    // A module left open is closed by the next load or by an unload.
    UnloadRenderDevice(nullptr);
    EXPECT_FALSE(IsRenderModuleLoaded());
  }
}

// The lower choices stay in place while higher ones are added, so each check shows one source
// winning over another: file, then environment over file, then program over both.
TEST_F(RenderModuleTest, TheProgramTheEnvironmentAndTheSettingsFileChooseInThatOrder) {
  WriteSettings("RenderModule=expand_sz:\"rendmod_from_file.so\"");
  RenderModuleChoice choice = DescribeRenderModuleChoice();
  EXPECT_STREQ(choice.setting.AsChar(), "rendmod_from_file.so");
  EXPECT_EQ(std::string(choice.source.AsChar()), "RenderModule in " + settings / "registry.ini");
  EXPECT_STREQ(choice.problem.AsChar(), "");

  setenv("VEX_RENDER_MODULE", "rendmod_gl.so", 1);
  EXPECT_STREQ(GetRenderModule().AsChar(), "rendmod_gl.so");
  choice = DescribeRenderModuleChoice();
  EXPECT_STREQ(choice.source.AsChar(), "VEX_RENDER_MODULE");
  const std::string path = RenderModulePath().AsChar();
  EXPECT_EQ(path.substr(path.rfind('/')), "/rendmod_gl.so");

  SetRenderModule(kNullModule);
  choice = DescribeRenderModuleChoice();
  EXPECT_STREQ(choice.setting.AsChar(), kNullModule);
  EXPECT_STREQ(choice.source.AsChar(), "the program");

  // All three sources must be cleared before the default can show; the emptied file stays where
  // the environment variable points.
  SetRenderModule(nullptr);
  unsetenv("VEX_RENDER_MODULE");
  settings.Write("registry.ini", "");
  choice = DescribeRenderModuleChoice();
  EXPECT_STREQ(choice.setting.AsChar(), "rendmod_null.so");
  EXPECT_STREQ(choice.source.AsChar(), "the default");
}

// A value the loader passes over is reported with what was read and how to
// write it; the default module is used instead.
TEST_F(RenderModuleTest, ASettingThatCannotBeUsedIsReportedAsRead) {
  // A problem is matched as part of the message, but an empty one must match exactly. The last row
  // has only a comment line, so a missing key is no problem either. The escape byte must be
  // reported as the four visible characters \x1b.
  struct Case {
    const char* line;
    const char* problem;  // "" when the value is used
  } cases[] = {
      {"RenderModule=rendmod_gl.so",
       "RenderModule=rendmod_gl.so under [Software\\Sepulvane\\Vexador] in <file> is not a string "
       "value with its type; write RenderModule=expand_sz:\"rendmod_gl.so\""},
      {"RenderModule=\"rendmod_gl.so\"",
       "RenderModule=\"rendmod_gl.so\" under [Software\\Sepulvane\\Vexador] in <file> is not a "
       "string value with its type; write RenderModule=expand_sz:\"rendmod_gl.so\""},
      {"RenderModule=sz:rendmod_gl.so", "write RenderModule=expand_sz:\"rendmod_gl.so\""},
      {"RenderModule=dword:00000001", "write RenderModule=expand_sz:\"00000001\""},
      {"rendermodule=expand_sz:\"../lib/evil.so\"",
       "RenderModule=expand_sz:\"../lib/evil.so\" under [Software\\Sepulvane\\Vexador] in <file> "
       "is not a file name in the program's folder"},
      {"RenderModule=gl\x1b[2J.so", "RenderModule=gl\\x1b[2J.so under"},
      {"RenderModule=sz:\"rendmod_gl.so\"", ""},
      {"; nothing", ""},
  };
  for (const Case& c : cases) {
    WriteSettings(c.line);
    const RenderModuleChoice choice = DescribeRenderModuleChoice();
    std::string expected = c.problem;
    const size_t file = expected.find("<file>");
    if (file != std::string::npos) expected.replace(file, 6, settings / "registry.ini");
    const std::string problem = choice.problem.AsChar();
    if (expected.empty()) {
      EXPECT_EQ(problem, "") << c.line;
    } else {
      EXPECT_NE(problem.find(expected), std::string::npos) << c.line << "\n" << problem;
      EXPECT_STREQ(GetRenderModule().AsChar(), "rendmod_null.so") << c.line;
    }
  }
}

TEST_F(RenderModuleTest, TheModuleDescribesItsDevice) {
  SetRenderModule(kNullModule);
  EXPECT_STREQ(RenderDeviceDescription(nullptr).AsChar(), "");
  RenderDevice* device = LoadRenderDevice(kRenderModuleDevice);
  ASSERT_NE(device, nullptr) << RenderModuleError();
  EXPECT_STREQ(RenderDeviceDescription(device).AsChar(), "headless null device, draws nothing");
  UnloadRenderDevice(device);
  // A module without the export describes nothing.
  SetRenderModule(VEX_TEST_MODULE_DIR "/rendmod_nodevice.so");
  // The failed load leaves this module open, so the next call asks an open module that lacks the
  // export. Its argument is merely a non-null address, not a device, and must not be used as one.
  EXPECT_EQ(LoadRenderDevice(kRenderModuleDevice), nullptr);
  EXPECT_STREQ(RenderDeviceDescription(reinterpret_cast<RenderDevice*>(&device)).AsChar(), "");
}

TEST_F(RenderModuleTest, ALoadAfterAFailedOneClosesTheModuleLeftOpen) {
  SetRenderModule(VEX_TEST_MODULE_DIR "/rendmod_nodevice.so");
  ASSERT_EQ(LoadRenderDevice(kRenderModuleDevice), nullptr);
  // Without a module still open here, the second load would have nothing to close and the test
  // would prove nothing. One unload at the end must then leave none open.
  ASSERT_TRUE(IsRenderModuleLoaded());
  SetRenderModule(kNullModule);
  RenderDevice* device = LoadRenderDevice(kRenderModuleDevice);
  ASSERT_NE(device, nullptr);
  UnloadRenderDevice(device);
  EXPECT_FALSE(IsRenderModuleLoaded());
}

}  // namespace
