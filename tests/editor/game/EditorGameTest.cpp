// The host's hot keys: key sequences through the input system's key table,
// with the engine's other subsystems as recording fakes behind the seams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/Script.h"
#include "editor/game/EditorGame.h"
#include "input/system/InputSystem.h"
#include "render/graphics/GraphicsDevice.h"
#include "system/ORVSystem.h"
#include "system/seams/EngineSeams.h"
#include "tests/support/FakeClock.h"
#include "tests/support/QuietInputSystem.h"
#include "tests/support/TempFolder.h"

namespace {

std::vector<std::string>* gLog = nullptr;

void Record(const std::string& text) {
  if (gLog) gLog->push_back(text);
}

// Key statuses set by the test; every other operation answers nothing.
class KeyTable : public QuietInputSystem {
 public:
  explicit KeyTable(Script& script) : QuietInputSystem(script) {}
  // The keys' statuses for the next HandleInput, in list order.
  void Set(std::vector<std::pair<int, unsigned long>> keys) {
    for (int i = 0; i < activeKeys.Size(); ++i) keyTable[activeKeys[i]].status = 0;
    activeKeys.Clear(16);
    for (auto [code, status] : keys) {
      keyTable[code].status = status;
      activeKeys.Add(code);
    }
  }
  void SetPauseKeys(unsigned pause, unsigned alternate) {
    uiKeys[4] = pause;
    uiKeys[7] = alternate;
  }
};

struct Ui : InterfaceSeam {
  bool menu = false, map = false, board = false, console = false;
  bool hasHud = true;
  int transparency = 255;
  bool IsScreenActive(GraphicsDevice*, GameScreen screen) override {
    return screen == GameScreen::Menu ? menu : screen == GameScreen::MapSelect ? map : board;
  }
  void ActivateScreen(GraphicsDevice*, GameScreen screen, bool on) override {
    if (screen == GameScreen::Menu) menu = on;
    Record(std::string(on ? "screen on " : "screen off ") + std::to_string(int(screen)));
  }
  bool IsConsoleOpen(GraphicsDevice*) override { return console; }
  void ActivateConsole(GraphicsDevice*, bool open, int) override {
    console = open;
    Record(open ? "console open" : "console close");
  }
  bool GetHudTransparency(GraphicsDevice*, int& value) override {
    value = transparency;
    return hasHud;
  }
  void SetHudTransparency(GraphicsDevice*, int value) override { transparency = value; }
  void PauseMenuSounds(GraphicsDevice*) override { Record("menu sounds paused"); }
};

struct Render : RenderSeam {
  uint8_t overlay = 1;
  uint8_t GetOverlayFlags(DeviceView*) override { return overlay; }
  void SetOverlayFlags(DeviceView*, uint8_t flags) override { overlay = flags; }
  void SetScreenFlag(DeviceView*, bool on) override {
    Record(on ? "screen flag on" : "screen flag off");
  }
};

struct Demo : NetworkSeam {
  bool playing = true;
  float speed = 1.0f;
  bool IsDemoPlayingBack() override { return playing; }
  float GetDemoPlaySpeed() override { return speed; }
  void SetDemoPlaySpeed(float value) override { speed = value; }
};

int LuaRecord(lua_State* L) {
  Record(std::string("lua ") + (lua_tostring(L, 1) ? lua_tostring(L, 1) : ""));
  return 0;
}

class HotKeys : public testing::Test {
 protected:
  void SetUp() override {
    gLog = &log;
    ASSERT_TRUE(GScript.Init());
    GScript.RegisterFunction("Record", LuaRecord);
    GScript.DoString(
        "Game = { Paused = false } function Game:Pause(on) Record('Game:Pause ' .. tostring(on)) "
        "end function Game:OnSwitchToState() end Cfg = { Save = function() end } CONSOLE = { AddMessage = function(text) Record(text) end } Lev = { _Name = 'dm_x' }");
    setenv("VEX_REGISTRY_INI", (registry.Path() + "/registry.ini").c_str(), 1);
    previous = SetEngineSeams({nullptr, nullptr, nullptr, &demo, nullptr, &render, &ui});
    engine = new ORVSystem(&clock);
    GEngine = engine;
    keys = new KeyTable(GScript);
    engine->input = keys;
    engine->graphics = &graphics;
    graphics.SetViewAsActive(reinterpret_cast<DeviceView*>(&viewToken));
  }
  void TearDown() override {
    engine->input = nullptr;
    engine->graphics = nullptr;
    delete keys;
    delete engine;
    GEngine = nullptr;
    SetEngineSeams(previous);
    GScript.Release();
    gLog = nullptr;
  }

  // One frame with these keys; the lines it recorded.
  std::vector<std::string> Frame(std::vector<std::pair<int, unsigned long>> pressed) {
    log.clear();
    keys->Set(std::move(pressed));
    game.HandleInput();
    return log;
  }

  std::vector<std::string> log;
  TempFolder registry;
  FakeClock clock;
  ORVSystem* engine = nullptr;
  KeyTable* keys = nullptr;
  GraphicsDevice graphics;
  char viewToken = 0;
  EditorGame game;
  Ui ui;
  Render render;
  Demo demo;
  EngineSeams previous;
};

using Lines = std::vector<std::string>;
constexpr unsigned long kDown = InputSystem::kPressed;
constexpr unsigned long kHeld = InputSystem::kHeld;
constexpr unsigned long kUp = InputSystem::kReleased;

TEST_F(HotKeys, PauseKeysToggleThePauseUnlessAScreenOrTheConsoleIsUp) {
  keys->SetPauseKeys(19, 80);
  EXPECT_EQ(Frame({{19, kDown}}), Lines({"lua Game:Pause true"}));
  EXPECT_TRUE(game.paused);
  EXPECT_EQ(Frame({{80, kDown}}), Lines({"lua Game:Pause false"}));
  EXPECT_FALSE(game.paused);
  EXPECT_EQ(Frame({{19, kHeld}}), Lines());  // only the press counts
  ui.console = true;
  EXPECT_EQ(Frame({{19, kDown}}), Lines());
  ui.console = false;
  ui.map = true;
  EXPECT_EQ(Frame({{19, kDown}}), Lines());
  ui.map = false;
  keys->SetPauseKeys(0, 0);  // no pause key: key 0 pauses nothing
  EXPECT_EQ(Frame({{19, kDown}}), Lines());
}

TEST_F(HotKeys, ShiftControlHCyclesTheOverlay) {
  struct Step {
    uint8_t before, after;
  } steps[] = {{0, 3}, {3, 1}, {1, 0}, {4, 7}, {6, 7}};
  for (const Step& step : steps) {
    render.overlay = step.before;
    Frame({{161, kHeld}, {162, kHeld}, {72, kDown}});
    EXPECT_EQ(render.overlay, step.after) << int(step.before);
  }
  render.overlay = 1;
  Frame({{162, kHeld}, {72, kDown}});  // without right Shift: nothing
  EXPECT_EQ(render.overlay, 1);
}

TEST_F(HotKeys, KeypadPlusAndMinusStepTheDemoSpeedWithinItsLimits) {
  struct Case {
    int key;
    std::vector<std::string> messages;
    float speed;
  } cases[] = {
      {107,
       {"lua Play speed is now 200% of normal", "lua Play speed is now 300% of normal",
        "lua Play speed is now 400% of normal", "lua Play speed is now 400% of normal"},
       4.0f},
      {109,
       {"lua Play speed is now 89% of normal", "lua Play speed is now 79% of normal",
        "lua Play speed is now 69% of normal", "lua Play speed is now 59% of normal",
        "lua Play speed is now 59% of normal"},
       0.6f},
  };
  for (const Case& c : cases) {
    demo.speed = 1.0f;
    Lines said;
    for (size_t i = 0; i < c.messages.size(); ++i)
      for (const std::string& line : Frame({{c.key, kDown}})) said.push_back(line);
    EXPECT_EQ(said, c.messages) << c.key;
    EXPECT_NEAR(demo.speed, c.speed, 1e-5) << c.key;
  }
  demo.playing = false;
  demo.speed = 1.0f;
  EXPECT_EQ(Frame({{107, kDown}}), Lines());
  EXPECT_EQ(demo.speed, 1.0f);
}

TEST_F(HotKeys, HeldKeypadKeysMoveTheHudTransparencyWithinAByte) {
  demo.playing = false;
  ui.transparency = 254;
  for (int i = 0; i < 3; ++i) Frame({{107, kHeld}});
  EXPECT_EQ(ui.transparency, 255);
  ui.transparency = 1;
  for (int i = 0; i < 3; ++i) Frame({{109, kHeld}});
  EXPECT_EQ(ui.transparency, 0);
}

TEST_F(HotKeys, EscapeReleasedOpensTheMenuOnlyInANamedLevel) {
  EXPECT_EQ(Frame({{27, kDown}}), Lines());
  EXPECT_EQ(Frame({{27, kUp}}),
            Lines({"screen flag on", "screen on 0", "menu sounds paused"}));
  EXPECT_TRUE(game.paused);
  EXPECT_EQ(Frame({{27, kUp}}), Lines());  // the menu is up already
  ui.menu = false;
  GScript.DoString("Lev._Name = 'NoName'");
  EXPECT_EQ(Frame({{27, kUp}}), Lines());
}

TEST_F(HotKeys, Key223SwitchesTheConsoleAndNothingHappensWithoutInput) {
  EXPECT_EQ(Frame({{223, kDown}}), Lines({"console open"}));
  EXPECT_EQ(Frame({{223, kDown}}), Lines({"console close"}));
  engine->input = nullptr;
  log.clear();
  game.HandleInput();
  engine->input = keys;
  EXPECT_TRUE(log.empty());
}

}  // namespace

namespace {

TEST_F(HotKeys, AFocusChangeForgetsTheKeysHeldWhileAnEngineRuns) {
  keys->Set({{65, 1}, {27, 1}});
  ResetHostedInput();
  EXPECT_EQ(keys->GetKeyStatus(65), 0u);
  EXPECT_EQ(keys->GetKeyStatus(27), 0u);
  // Without an input system, or without an engine, nothing happens.
  engine->input = nullptr;
  ResetHostedInput();
  engine->input = keys;
  GEngine = nullptr;
  ResetHostedInput();
  GEngine = engine;
}

}  // namespace
