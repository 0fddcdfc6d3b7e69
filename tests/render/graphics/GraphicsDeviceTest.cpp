// The graphics device over the null renderer module from Bin/, with its
// render window under SDL's dummy video driver.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/DataPath.h"
#include "core/system/window/MessageHandler.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/graphics/RenderWindow.h"
#include "scene/view/View.h"
#include "rendmod/null/NullRenderDevice.h"
#include "tests/support/NullDeviceLogging.h"
#include "tests/support/TempFolder.h"
#include "tests/support/NullModulePath.h"

namespace {

class GraphicsDeviceTest : public ::testing::Test {
 protected:
  // The null device logs its calls for the test to read.
  NullDeviceLogging logging;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // No settings file of the user's decides anything here, and no data
    // folder beside the test program (its textures and shaders).
    setenv("VEX_REGISTRY_INI", (settings / "registry.ini").c_str(), 1);
    SetDataFolder((settings.Path() + "/data/").c_str());
    ClearWindowMessages();
    SetRenderModule(kNullModule);
    // Holding the module open keeps its defaults (and the devices' records)
    // reachable while the graphics device loads and unloads it.
    module = dlopen(kNullModule, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    recordOf = reinterpret_cast<NullDeviceRecordOfFunc>(dlsym(module, kNullDeviceRecordOfExport));
    defaults = reinterpret_cast<NullDeviceDefaultsFunc>(dlsym(module, kNullDeviceDefaultsExport))();
    saved = *defaults;
  }
  void TearDown() override {
    *defaults = saved;
    dlclose(module);
    SetRenderModule(nullptr);
    SetDataFolder(nullptr);
    unsetenv("VEX_REGISTRY_INI");
    ClearWindowMessages();
  }

  NullDeviceRecord* Record(GraphicsDevice& graphics) { return recordOf(graphics.device); }

  TempFolder settings;
  void* module = nullptr;
  NullDeviceRecordOfFunc recordOf = nullptr;
  NullDeviceConfig* defaults = nullptr;
  NullDeviceConfig saved;
};

TEST_F(GraphicsDeviceTest, InitOpensAWindowed640x480ClientAreaOnTheModulesDevice) {
  GraphicsDevice graphics;
  EXPECT_EQ(graphics.FullScreenHWND(), 0u);
  ASSERT_EQ(graphics.Init(1, 0, 0, 0), 1) << RenderModuleError();
  ASSERT_NE(graphics.window, nullptr);
  ASSERT_NE(graphics.device, nullptr);
  EXPECT_EQ(graphics.deviceType, 1);
  EXPECT_EQ(graphics.fullScreen, 0u);
  EXPECT_STREQ(graphics.window->GetClassName().AsChar(), "ZJRender3D");
  int width = 0, height = 0;
  graphics.window->GetSizes(width, height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);

  const WindowHandle window = graphics.FullScreenHWND();
  EXPECT_NE(window, 0u);
  NullDeviceRecord* record = Record(graphics);
  EXPECT_EQ(record->window, window);
  // Then the material system's start: the device's own vertex shaders for
  // the four fixed-function formats, and the built-in textures that need
  // no file (normalisation cube, warp): the data folder is empty. Last the
  // line renderer's and the sprites' ring buffers, the particle system's
  // ring and quad index buffer, the decal and trail systems' rings, and the
  // HUD's (the HUD stops there: its default font is not in the empty data
  // folder).
  const std::vector<NullOp> calls = {
      NullOp::Init,       NullOp::SetMode,    NullOp::SetContrastGammaAndBrightness,
      NullOp::LoadShader, NullOp::LoadShader, NullOp::LoadShader,
      NullOp::LoadShader, NullOp::CreateDeviceTexture, NullOp::CreateDeviceTexture,
      NullOp::CreateBuffer,   // the line renderer's ring
      NullOp::CreateBuffer,   // the sprite ring
      NullOp::CreateBuffer,   // the particles' ring
      NullOp::CreateBuffer,   // the particles' quad indices
      NullOp::CreateBuffer,   // the decals' ring
      NullOp::CreateBuffer,   // the trails' ring
      NullOp::CreateBuffer};  // the HUD's ring
  EXPECT_EQ(record->Ops(), calls);
  EXPECT_NE(graphics.materials, nullptr);
  EXPECT_EQ(record->width, 640);
  EXPECT_EQ(record->height, 480);
  EXPECT_FALSE(record->fullScreen);
  EXPECT_EQ(record->state.contrast, 0.5f);
  EXPECT_EQ(record->state.gamma, 1.0f);
  EXPECT_EQ(record->state.brightness, 0.5f);

  // A second Init keeps the window and the device, and only changes the mode.
  RenderDevice* device = graphics.device;
  ASSERT_EQ(graphics.Init(1, 800, 600, 0), 1);
  EXPECT_EQ(graphics.FullScreenHWND(), window);
  EXPECT_EQ(graphics.device, device);
  EXPECT_EQ(record->Ops().back(), NullOp::SetMode);
  EXPECT_EQ(record->width, 800);
  // In a window the window takes the mode's size.
  graphics.window->GetSizes(width, height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
}

TEST_F(GraphicsDeviceTest, InitSucceedsWithoutAnyVideoOnTheNullDevice) {
  // Run alone (as CTest runs each test), no window can be made: the null
  // device draws without one.
  setenv("SDL_VIDEODRIVER", "vex-no-such-driver", 1);
  GraphicsDevice graphics;
  ASSERT_EQ(graphics.Init(1, 0, 0, 0), 1) << RenderModuleError();
  EXPECT_EQ(Record(graphics)->window, graphics.FullScreenHWND());
  EXPECT_EQ(Record(graphics)->width, 640);
}

TEST_F(GraphicsDeviceTest, SidesAbove3000FailBeforeAnythingIsMade) {
  const int sizes[][2] = {{3001, 600}, {600, 3001}, {-640, 480}};
  for (const auto& size : sizes) {
    GraphicsDevice graphics;
    EXPECT_EQ(graphics.Init(1, size[0], size[1], 0), 0);
    EXPECT_EQ(graphics.window, nullptr);
    EXPECT_EQ(graphics.device, nullptr);
    EXPECT_FALSE(IsRenderModuleLoaded());
  }
  GraphicsDevice graphics;
  EXPECT_EQ(graphics.Init(1, 3000, 3000, 0), 1);
}

TEST_F(GraphicsDeviceTest, AnUnknownModeOnTheFirstLoadEndsIn640x480FullScreen) {
  GraphicsDevice graphics;
  ASSERT_EQ(graphics.Init(1, 1000, 1000, 1), 1);
  NullDeviceRecord* record = Record(graphics);
  EXPECT_EQ(record->width, 640);
  EXPECT_EQ(record->height, 480);
  EXPECT_TRUE(record->fullScreen);
  EXPECT_EQ(graphics.fullScreen, 1u);
  const NullCall& tried = record->log[1];
  EXPECT_EQ(tried.op, NullOp::SetMode);
  EXPECT_EQ(tried.args[0], 1000);
  EXPECT_EQ(tried.result, 0);

  // On a device already loaded, the same type gets no fallback.
  record->ClearLog();
  EXPECT_EQ(graphics.SetRes(1, 1000, 1000, 1, 0), 0);
  EXPECT_EQ(record->Ops(), std::vector<NullOp>{NullOp::SetMode});
  EXPECT_EQ(record->width, 640);
  EXPECT_EQ(graphics.fullScreen, 1u);
  EXPECT_EQ(graphics.SetRes(1, 800, 600, 0, 4), 1);
  EXPECT_EQ(graphics.fullScreen, 0u);
  EXPECT_EQ(record->multisamples, 4);
}

// The full-screen feature says what the device shows: a windowed mode the
// new device refuses falls back to full screen.
TEST_F(GraphicsDeviceTest, TheFallbackModeIsFullScreenAndSaysSo) {
  GraphicsDevice graphics;
  ASSERT_EQ(graphics.SetRes(1, 800, 600, 0, 99), 1) << RenderModuleError();
  NullDeviceRecord* record = Record(graphics);
  EXPECT_EQ(record->width, 640);
  EXPECT_TRUE(record->fullScreen);
  EXPECT_EQ(graphics.fullScreen, 1u);
}

TEST_F(GraphicsDeviceTest, AFailingDeviceFailsSetResAndStaysUntilTeardown) {
  struct Case {
    const char* name;
    bool NullFailures::*flag;
  } cases[] = {{"Init", &NullFailures::init}, {"SetMode", &NullFailures::setMode}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *defaults = saved;
    defaults->fail.*c.flag = true;
    {
      GraphicsDevice graphics;
      EXPECT_EQ(graphics.Init(1, 0, 0, 0), 0);
      ASSERT_NE(graphics.device, nullptr);
      EXPECT_EQ(graphics.deviceType, 0);
      NullDeviceRecord* record = Record(graphics);
      if (c.flag == &NullFailures::setMode) {
        // Both the mode asked for and the fallback were tried.
        EXPECT_EQ(record->Ops(),
                  (std::vector<NullOp>{NullOp::Init, NullOp::SetMode, NullOp::SetMode}));
      }
      // Once the module's devices work, the next SetRes replaces this one.
      *defaults = saved;
      EXPECT_EQ(graphics.SetRes(1, 640, 480, 0, 0), 1);
      EXPECT_EQ(graphics.deviceType, 1);
    }
    EXPECT_FALSE(IsRenderModuleLoaded());
  }
}

TEST_F(GraphicsDeviceTest, AMissingModuleEntryPointOrDeviceFailsSetResCleanly) {
  const char* modules[] = {VEX_BIN_DIR "/rendmod_missing.so", VEX_BIN_DIR "/libengine.so",
                           VEX_TEST_MODULE_DIR "/rendmod_nodevice.so"};
  for (const char* path : modules) {
    SCOPED_TRACE(path);
    SetRenderModule(path);
    GraphicsDevice graphics;
    EXPECT_EQ(graphics.Init(1, 0, 0, 0), 0);
    EXPECT_EQ(graphics.device, nullptr);
    EXPECT_EQ(graphics.deviceType, 0);
    EXPECT_NE(graphics.window, nullptr);  // the window is made before the device
    EXPECT_STRNE(RenderModuleError(), "");
  }
  EXPECT_FALSE(IsRenderModuleLoaded());
}

TEST_F(GraphicsDeviceTest, AnotherDeviceTypeShutsTheModuleDownThenFails) {
  GraphicsDevice graphics;
  ASSERT_EQ(graphics.Init(1, 0, 0, 0), 1);
  EXPECT_EQ(graphics.SetRes(2, 640, 480, 0, 0), 0);
  EXPECT_EQ(graphics.device, nullptr);
  EXPECT_EQ(graphics.deviceType, 0);
  EXPECT_FALSE(IsRenderModuleLoaded());
  // Type 1 loads it again.
  EXPECT_EQ(graphics.SetRes(1, 640, 480, 0, 0), 1);
  EXPECT_TRUE(IsRenderModuleLoaded());
}

TEST_F(GraphicsDeviceTest, TeardownUnloadsTheModuleAndDestroysTheWindow) {
  WindowHandle window = 0;
  {
    GraphicsDevice graphics;
    ASSERT_EQ(graphics.Init(1, 0, 0, 0), 1);
    window = graphics.FullScreenHWND();
    ASSERT_NE(Window::FromHandle(window), nullptr);
    // Closed by the player: marked closed, not destroyed until teardown.
    EXPECT_EQ(MessageHandler::GWindowProc(window, WM_CLOSE, 0, 0), 1);
    EXPECT_EQ(graphics.window->GetVisibility(), Window::kDestroyed);
    EXPECT_NE(Window::FromHandle(window), nullptr);
  }
  EXPECT_EQ(Window::FromHandle(window), nullptr);
  EXPECT_FALSE(IsRenderModuleLoaded());
  for (MessageHandler* slot : MessageHandler::GHandlerList) EXPECT_EQ(slot, nullptr);
}

TEST_F(GraphicsDeviceTest, TheSettingsFileChoosesTheModuleByFileNameOnly) {
  SetRenderModule(nullptr);
  EXPECT_STREQ(GetRenderModule().AsChar(), "rendmod_null.so");
  struct Case {
    const char* line;
    const char* module;
  } cases[] = {
      {"RenderModule=expand_sz:\"rendmod_gl.so\"", "rendmod_gl.so"},
      {"RenderModule=sz:\"rendmod_other.so\"", "rendmod_other.so"},
      {"RenderModule=expand_sz:\"/tmp/evil.so\"", "rendmod_null.so"},
      {"RenderModule=expand_sz:\"../lib/evil.so\"", "rendmod_null.so"},
      {"RenderModule=dword:00000001", "rendmod_null.so"},
  };
  for (const Case& c : cases) {
    settings.Write("registry.ini", std::string("[Software\\Sepulvane\\Vexador]\n") + c.line + "\n");
    EXPECT_STREQ(GetRenderModule().AsChar(), c.module) << c.line;
  }
  // The program's own choice comes first.
  SetRenderModule(kNullModule);
  EXPECT_STREQ(GetRenderModule().AsChar(), kNullModule);
}

TEST_F(GraphicsDeviceTest, TheViewListHoldsEachViewOnceAndOwnsItsViews) {
  GraphicsDevice graphics;
  View* views[] = {AsView(graphics.CreateView()), new View, new View};
  for (View* view : views) graphics.AddView(view);
  graphics.AddView(views[1]);
  ASSERT_EQ(graphics.views.Size(), 3);
  EXPECT_EQ(views[0]->owner, &graphics);
  graphics.SetViewAsActive(views[0]);
  graphics.RemoveView(views[0]);  // the last one takes its place
  ASSERT_EQ(graphics.views.Size(), 2);
  EXPECT_EQ(graphics.views[0], views[2]);
  EXPECT_EQ(graphics.views[1], views[1]);
  EXPECT_EQ(graphics.GetActiveView(), nullptr);  // a view that left is not drawn
  graphics.RemoveView(views[0]);                 // no longer listed
  EXPECT_EQ(graphics.views.Size(), 2);
  // Deleting an unlisted view deletes nothing (it is still ours here).
  graphics.DeleteView(views[0]);
  EXPECT_EQ(graphics.views.Size(), 2);
  delete views[0];
  graphics.SetViewAsActive(views[1]);
  EXPECT_EQ(graphics.GetActiveView(), views[1]);
  graphics.DeleteView(views[2]);
  ASSERT_EQ(graphics.views.Size(), 1);
  // A view deleted by its owner's code leaves the list by itself; the rest
  // go with the device.
  View* extra = AsView(graphics.CreateView());
  delete extra;
  EXPECT_EQ(graphics.views.Size(), 1);
}

// A view of the render floor's own, counting the ones alive.
struct CountedView : DeviceView {
  static inline int alive = 0;
  CountedView() { ++alive; }
  ~CountedView() override { --alive; }
};

DeviceView* MakeCountedView() { return new CountedView; }

// Installs a factory for the scope, then puts the one before it back.
struct FactoryInPlace {
  explicit FactoryInPlace(DeviceViewFactory factory) : saved(SetDeviceViewFactory(factory)) {}
  ~FactoryInPlace() { SetDeviceViewFactory(saved); }
  DeviceViewFactory saved;
};

TEST_F(GraphicsDeviceTest, CreateViewListsWhatTheInstalledFactoryMakes) {
  {
    // The scene's factory is in place from the engine's load.
    GraphicsDevice graphics;
    EXPECT_NE(dynamic_cast<View*>(graphics.CreateView()), nullptr);
  }
  {
    FactoryInPlace counted(MakeCountedView);
    EXPECT_NE(counted.saved, nullptr);
    GraphicsDevice graphics;
    DeviceView* made = graphics.CreateView();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(CountedView::alive, 1);
    ASSERT_EQ(graphics.views.Size(), 1);
    EXPECT_EQ(graphics.views[0], made);
    EXPECT_EQ(made->owner, &graphics);
    FactoryInPlace none(nullptr);
    EXPECT_EQ(graphics.CreateView(), nullptr) << "no factory, no view";
    EXPECT_EQ(graphics.views.Size(), 1);
  }
  EXPECT_EQ(CountedView::alive, 0) << "the device deleted the view it listed";
}

TEST_F(GraphicsDeviceTest, TheConstructorTurnsShadowsOnAndTheOtherFeaturesOff) {
  GraphicsDevice graphics;
  EXPECT_EQ(graphics.device, nullptr);
  EXPECT_EQ(graphics.deviceType, 0);
  EXPECT_EQ(graphics.shadows, 1u);
  EXPECT_EQ(graphics.fullScreen | graphics.warpEffects | graphics.bloom, 0u);
  EXPECT_FALSE(graphics.coronas);
}

// The render window's filter, message by message.
class RenderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ClearWindowMessages();
    ASSERT_EQ(window.Initialize(GetProgramInstance(), {}, "RenderWindowTest"), 1);
    ASSERT_EQ(window.Create("Vexador", 0, 0, 320, 200, 0), 1);
    window.Show();
    quits = 0;
    previous = RenderWindow::SetQuitLink([] { ++quits; });
  }
  void TearDown() override {
    RenderWindow::SetQuitLink(previous);
    ClearWindowMessages();
  }

  LResult Send(unsigned message, WParam w = 0) {
    return MessageHandler::GWindowProc(window.GetWindow(), message, w, 0);
  }

  static inline int quits = 0;
  RenderWindow window;
  RenderWindow::QuitLink previous = nullptr;
};

TEST_F(RenderWindowTest, SizingAndActivationSetTheWindowState) {
  struct Case {
    unsigned message;
    WParam w;
    LResult result;
    int state;
  } cases[] = {
      {WM_SIZE, SIZE_MINIMIZED, 1, Window::kHidden},
      {WM_SIZE, SIZE_RESTORED, 1, Window::kShown},
      {WM_SIZE, 4, 1, Window::kHidden},
      {WM_SIZE, SIZE_MAXIMIZED, 1, Window::kShown},
      {WM_ENTERSIZEMOVE, 0, 1, Window::kHidden},
      {WM_EXITSIZEMOVE, 0, 1, Window::kShown},
      {WM_ACTIVATEAPP, 1, 0, Window::kShown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(c.message, c.w), c.result) << c.message << " " << c.w;
    EXPECT_EQ(window.GetVisibility(), c.state) << c.message << " " << c.w;
  }
  EXPECT_EQ(window.lastActivation, 1);
  Send(WM_ACTIVATEAPP, 0);
  EXPECT_EQ(window.lastActivation, 0);
  EXPECT_EQ(quits, 0);
}

TEST_F(RenderWindowTest, SystemCommandsThatWouldLeaveTheGameAreSwallowed) {
  const WParam swallowed[] = {SC_SIZE,       SC_MOVE,         SC_KEYMENU, SC_MAXIMIZE,
                              SC_SCREENSAVE, SC_MONITORPOWER, SC_MOVE | 2};
  for (WParam command : swallowed) EXPECT_EQ(Send(WM_SYSCOMMAND, command), 1) << command;
  EXPECT_EQ(Send(WM_SYSCOMMAND, 0xF020), 0);  // minimise is let through
  EXPECT_EQ(Send(WM_CONTEXTMENU), 1);
  EXPECT_EQ(Send(WM_NCHITTEST), 1);
  EXPECT_EQ(Send(WM_PAINT), 0);
  EXPECT_EQ(Send(WM_KEYDOWN, 'A'), 0);
}

TEST_F(RenderWindowTest, ClosingAsksTheEngineToQuitAndKeepsTheWindowUntilClose) {
  const WindowHandle handle = window.GetWindow();
  EXPECT_EQ(Send(WM_CLOSE), 1);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(window.GetVisibility(), Window::kDestroyed);
  EXPECT_EQ(Window::FromHandle(handle), &window);
  window.Close();
  EXPECT_EQ(Window::FromHandle(handle), nullptr);
  EXPECT_EQ(window.GetWindow(), 0u);
}

}  // namespace
