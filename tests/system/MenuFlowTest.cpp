// The user interface in a running engine: the system object in state 2 on
// the null renderer from Bin/ (the sample game's data beside it), with its
// own world, views and user interface and an input system over a fake
// keyboard and mouse. The loading screen while the sample level loads; the
// sample game's main menu (data/lscripts/menu.lua) over the running game,
// clicked and left with Escape through the input system's events.
#include <dlfcn.h>

#include <memory>

#include "rendmod/null/NullRenderDevice.h"
#include "tests/support/NullDeviceLogging.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/system/DeviceInput.h"
#include "tests/system/EngineFixture.h"
#include "ui/hud/HudLink.h"
#include "ui/menu/VexMenu.h"

namespace enginetest {
namespace {

constexpr const char kSampleLevel[] = "../Data/maps/tworooms.mpk";

// The scripts' frame functions, and the loading screen's call for its icons.
constexpr const char kFrameScript[] = R"(
function Game_Render() end
function Game_PostRender() end
function LoadScreen_FillIcons() Record("loading screen") end
)";

// A clock that moves by `step` each time it is read, as a machine's does
// while the level loads.
struct TickingClock : FakeClock {
  uint64_t Now() override {
    now += step;
    return now;
  }
  uint64_t step = 0;
};

class MenuFlow : public EngineTest {
 protected:
  // The null device logs its calls for the test to read.
  NullDeviceLogging logging;

  void SetUp() override {
    ASSERT_TRUE(bin.entered);
    EngineTest::SetUp();
    DeleteEngine();
    engine = new ORVSystem(&ticking);
    GEngine = engine;
    SetEngineLinks({&noPhysics, &noSound, &input, &network, nullptr, nullptr, nullptr});
    ASSERT_TRUE(GScript.DoBuffer(kFrameScript, "=frame"));
  }

  // State 2; with a map, the engine loads it as a "+map" start does.
  void Start(const char* map = "") {
    engine->map = map;
    engine->SwitchToState(2);
    ASSERT_NE(engine->graphics, nullptr);
    if (void* module = dlopen(VEX_BIN_DIR "/rendmod_null.so", RTLD_NOW | RTLD_NOLOAD)) {
      auto recordOf =
          reinterpret_cast<NullDeviceRecordOfFunc>(dlsym(module, kNullDeviceRecordOfExport));
      record = recordOf(engine->graphics->device);
      dlclose(module);
    }
    ASSERT_NE(record, nullptr);
    menu = MenuOf(engine->graphics);
    ASSERT_NE(menu, nullptr);
  }
  LoadingScreen& Loading() { return menu->GetLoadingScreen(); }

  // The sample game's menu scripts, and the input system on the engine's
  // window, which has the focus.
  void StartSampleMenu() {
    Start(kSampleLevel);
    ASSERT_TRUE(GScript.DoFile(VEX_SOURCE_DIR "/data/lscripts/menu.lua"));
    const WindowHandle window = engine->graphics->FullScreenHWND();
    input.device.focusWindow = window;
    engine->input->SetWindow(window);
    ASSERT_TRUE(engine->input->HasFocus());
  }
  // One game tick of 1/60 s, the clock moved on by as much.
  void Frame() {
    ticking.AdvanceMs(16);
    engine->game->Tick(false, 0.016f);
  }
  bool GameTicked() { return !Only(Take(), {"lua Game_Tick"}).empty(); }
  bool SceneHidden() {
    return (engine->graphics->GetActiveView()->flags & kViewWorldHidden) != 0;
  }
  void Run(const std::string& chunk) { ASSERT_TRUE(GScript.DoBuffer(chunk.c_str(), "=test")); }

  ScopedDirectory bin{VEX_BIN_DIR};
  TickingClock ticking;
  PhysicsLink noPhysics;
  SoundLink noSound;
  DeviceInput input;
  NullDeviceRecord* record = nullptr;
  VexMenu* menu = nullptr;
};

// WORLD.LoadMap shows the loading screen and the level's meshes fill a
// fifth of its bar, WORLD.Init ten units more; the scripts hide it. The
// frames drawn meanwhile (presents of the null device) are the activation's
// and at most one per 0.02 s of engine time.
TEST_F(MenuFlow, TheLoadingScreenShowsWhileTheSampleLevelLoads) {
  Start();
  struct Case {
    uint64_t clockStep;  // nanoseconds per reading of the clock
    bool redraws;        // frames beyond the first two
  };
  const Case cases[] = {{0, false}, {FakeClock::kMillisecond, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clockStep);
    Run("WORLD.Release()");
    Take();
    record->presents = 0;
    ticking.step = c.clockStep;
    Run(std::string("WORLD.LoadMap('") + kSampleLevel + "')");
    ASSERT_TRUE(Loading().Active());
    EXPECT_EQ(Only(Take(), {"loading screen"}), Log{"loading screen"}) << "the scripts' icons";
    const int meshes = Loading().GetOverall();
    EXPECT_GT(meshes, 3) << "every record of the pack counts";
    EXPECT_EQ(Loading().GetLoaded(), meshes);
    EXPECT_NEAR(Loading().GetBar(), 20.0f, 0.01f);

    Run("WORLD.Init()");
    ticking.step = 0;
    EXPECT_EQ(Loading().GetOverall(), meshes + 10);
    const int units = Loading().GetLoaded() - meshes;
    EXPECT_GT(units, 4);
    EXPECT_LE(units, 10);
    EXPECT_NEAR(Loading().GetBar(), 20.0f + float(units), 0.01f);
    const int progressCalls = Loading().GetLoaded();
    if (c.redraws) {
      EXPECT_GT(record->presents, 2);
      EXPECT_LT(record->presents, progressCalls) << "throttled";
    } else {
      EXPECT_EQ(record->presents, 2) << "the activation's frame and the first progress";
    }

    Run("VMENU.ActivateLoadingScreen(false)");
    EXPECT_FALSE(Loading().Active());
    EXPECT_EQ(Loading().GetOverall(), 0);
  }
  // A path that is no level shows nothing.
  record->presents = 0;
  Run("WORLD.LoadMap('../Data/maps/tworooms.txt')");
  EXPECT_FALSE(Loading().Active());
  EXPECT_EQ(record->presents, 0);
}

// The engine's own start on a map: the loading screen is up while the
// level loads and gone before the scripts start; one that was up already
// is left to whoever showed it.
TEST_F(MenuFlow, TheEnginesOwnStartOnAMapLoadsItBehindTheLoadingScreen) {
  Start(kSampleLevel);
  const Log events = Only(Take(), {"loading screen", "Game:Init"});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "loading screen");
  EXPECT_EQ(events[1].rfind("Game:Init", 0), 0u);
  EXPECT_FALSE(Loading().Active());
  EXPECT_EQ(record->presents, 2);

  GetEngineLinks().world->Release(engine->world);
  Loading().Activate(true, 0, "", "");
  GetEngineLinks().world->LoadLevel(engine->world, kSampleLevel);
  EXPECT_TRUE(Loading().Active());
  EXPECT_GT(Loading().GetLoaded(), 0);
}

// The menu opened over the running game pauses it and takes the mouse
// from it; Escape, sent as the keyboard sends it, runs the page's back
// button, which closes the menu back into the game: the game ticks again,
// sees its keys and has its mouse locked as before. The menu's Escape never
// reaches the game.
TEST_F(MenuFlow, EscapeClosesTheMenuBackIntoTheRunningGame) {
  StartSampleMenu();
  InputSystem* keys = engine->input;
  keys->LockMouse(1);
  Frame();
  EXPECT_TRUE(GameTicked());

  engine->game->ShowMenu();
  ASSERT_TRUE(menu->Active());
  EXPECT_TRUE(engine->game->paused);
  EXPECT_TRUE(SceneHidden());
  EXPECT_EQ(keys->IsMouseLocked(), 0) << "the menu's cursor moves freely";
  ASSERT_NE(menu->FindItem("BackButton"), nullptr) << "the sample's main page";
  Frame();
  EXPECT_FALSE(GameTicked()) << "paused";

  // Past the page's wait time.
  ticking.AdvanceMs(300);
  input.device.Press(FakeInputDevice::kEscape);
  Frame();
  EXPECT_TRUE(menu->Active()) << "a press alone";
  input.device.Release(FakeInputDevice::kEscape);
  Frame();
  EXPECT_TRUE(menu->Active()) << "a release read in a pass is offered in the next";
  Frame();
  EXPECT_FALSE(menu->Active());
  EXPECT_FALSE(engine->game->paused);
  EXPECT_EQ(LuaText("Game.Paused"), "false");
  EXPECT_FALSE(SceneHidden());
  EXPECT_EQ(keys->IsMouseLocked(), 1) << "the game's mouse back";
  EXPECT_EQ(keys->GetKeyStatus(27), InputSystem::kUp) << "the menu took the release";
  Take();

  Frame();
  EXPECT_TRUE(GameTicked());
  input.device.Press(FakeInputDevice::kA);
  Frame();
  EXPECT_EQ(keys->GetKeyStatus('A'), InputSystem::kPressed) << "keys reach the game again";
}

// In the running game the menu key (the sample's Cfg binds Escape) opens
// the main menu again from the game's tick; the repeats and the release of
// that same keystroke, however long the key was held, do not close the menu
// it opened. A second Escape, pressed and released in the menu, goes back
// into the game.
TEST_F(MenuFlow, EscapeInTheRunningGameOpensTheMenuAndItsReleaseKeepsItOpen) {
  StartSampleMenu();
  Run("Cfg.KeyPrimaryMenu = 'Escape' INP.LoadBindings() "
      "local tick = Game_Tick function Game_Tick(dt) tick(dt) VexMenu_CheckMenuKey() end");
  for (int heldFrames : {1, 40}) {
    SCOPED_TRACE(heldFrames);
    ASSERT_FALSE(menu->Active());
    Frame();
    EXPECT_TRUE(GameTicked());

    input.device.Press(FakeInputDevice::kEscape);
    Frame();
    EXPECT_TRUE(menu->Active()) << "the game's tick saw the menu key";
    EXPECT_TRUE(engine->game->paused);
    for (int i = 1; i < heldFrames; ++i) {
      // The platform's repeats of the held key.
      input.device.Key(FakeInputDevice::kEscape, true, true);
      Frame();
    }
    input.device.Release(FakeInputDevice::kEscape);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(menu->Active()) << "the keystroke that opened the menu";

    ticking.AdvanceMs(300);
    input.device.Press(FakeInputDevice::kEscape);
    Frame();
    input.device.Release(FakeInputDevice::kEscape);
    Frame();
    Frame();
    EXPECT_FALSE(menu->Active()) << "a keystroke made in the menu";
    Take();
  }
}

// A click made with the mouse, through the input system's events, reaches
// the menu in its slot: the button under the cursor runs its Lua action
// (the sample's Options button builds the options page).
TEST_F(MenuFlow, AClickThroughTheInputSystemRunsTheItemsAction) {
  StartSampleMenu();
  engine->game->ShowMenu();
  ASSERT_TRUE(menu->Active());
  Frame();  // the start-up logo's frame (the sample has none)
  Frame();  // lays the page out
  const MenuItem* options = menu->FindItem("Options");
  ASSERT_NE(options, nullptr);
  ASSERT_GT(options->GetWidth(), 0);
  input.device.cursorX = options->GetPixelX() + options->GetWidth() / 2;
  input.device.cursorY = options->GetPixelY() + options->GetHeight() / 2;
  ticking.AdvanceMs(300);
  Frame();  // the cursor read, the button drawn lit
  Frame();
  ASSERT_TRUE(menu->FindItem("Options")->UnderMouse());

  input.device.Button(0, true);
  Frame();
  input.device.Button(0, false);
  Frame();
  EXPECT_NE(menu->FindItem("Quit"), nullptr) << "the release is offered in the next pass";
  Frame();
  EXPECT_NE(menu->FindItem("SoundVolume"), nullptr) << "the options page";
  EXPECT_EQ(menu->FindItem("Quit"), nullptr);
  EXPECT_TRUE(menu->Active());
  EXPECT_EQ(engine->input->GetMouseStatus() & 0x2, 0u) << "the button is up";
}

// A click made in the same frame as the move that brought the cursor onto
// a button (a quick hand, or a slow frame) is the button's: the press
// looks where the cursor is now, not where the last frame saw it.
TEST_F(MenuFlow, AClickRightAfterTheMoveOntoAButtonRunsItsAction) {
  StartSampleMenu();
  engine->game->ShowMenu();
  ASSERT_TRUE(menu->Active());
  Frame();
  Frame();
  const MenuItem* options = menu->FindItem("Options");
  ASSERT_NE(options, nullptr);
  ASSERT_FALSE(options->UnderMouse());
  ticking.AdvanceMs(300);
  input.device.cursorX = options->GetPixelX() + options->GetWidth() / 2;
  input.device.cursorY = options->GetPixelY() + options->GetHeight() / 2;
  input.device.Button(0, true);
  Frame();
  input.device.Button(0, false);
  Frame();
  Frame();
  EXPECT_NE(menu->FindItem("SoundVolume"), nullptr) << "the options page";
}

}  // namespace
}  // namespace enginetest
