// The sample game played key by key, as the host runs it: its game
// controller (the pause and menu keys), its Lua functions (the "Script
// Error" box) and an input system over a fake keyboard and mouse. Every key
// and button the sample's configuration binds is pressed and released, on
// the main menu and in the game; whatever chunk the engine runs for it, the
// scripts have what it writes into and calls: no box comes up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input/keys/KeyCodes.h"
#include "tests/editor/game/HostedSampleGame.h"
#include "ui/hud/HudLink.h"
#include "ui/menu/VexMenu.h"

namespace enginetest {
namespace {

class SamplePlay : public HostedSampleGame {
 protected:
  SamplePlay() : HostedSampleGame(true) {}
  void SetUp() override {
    HostedSampleGame::SetUp();
    if (HasFatalFailure()) return;
    menu = MenuOf(engine->graphics);
    ASSERT_NE(menu, nullptr);
    // The quick save (F5) and load (F9) use a file of the test's own.
    ASSERT_TRUE(Run("Cfg.SaveFile = '../Data/sample_play.sav'"));
  }

  // The key codes of every binding of the configuration: each Cfg.Key...
  // that names a key, and the chat keys.
  std::vector<int> BoundKeys() {
    lua_State* L = GScript.GetState();
    const int top = lua_gettop(L);
    EXPECT_TRUE(GScript.DoBuffer(
        "local names = {} "
        "for name, key in pairs(Cfg) do "
        "  if type(name) == 'string' and string.find(name, '^Key') and type(key) == 'string' then "
        "    table.insert(names, key) end end "
        "for _, key in ipairs(Cfg.MessagesKeys or {}) do table.insert(names, key) end "
        "return names",
        "=test"));
    std::vector<int> codes;
    if (lua_istable(L, -1)) {
      for (int i = 1;; ++i) {
        lua_rawgeti(L, -1, i);
        const char* name = lua_tostring(L, -1);
        lua_pop(L, 1);
        if (!name) break;
        const int code = engine->input->GetKeyByName(String(name));
        if (code > 0) codes.push_back(code);
      }
    }
    lua_settop(L, top);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
  }

  // Down in one pass, up in the next, then two more for what they defer.
  void Press(int code) {
    SCOPED_TRACE(code);
    FakeInputDevice& device = input.device;
    switch (code) {
      case 1:
      case 2:
      case 4: {
        const int button = code == 1 ? 0 : code == 2 ? 1 : 2;
        device.Button(button, true);
        Frame();
        device.Button(button, false);
        break;
      }
      case 253:
      case 254:
        device.Wheel(code == 253 ? 120 : -120);
        break;
      default: {
        const int scancode = ScancodeFromKeyCode(code);
        ASSERT_GT(scancode, 0) << "no key of the keyboard gives " << code;
        device.Key(scancode, true);
        Frame();
        device.Key(scancode, false);
      }
    }
    Frames(3);
  }

  VexMenu* menu = nullptr;
  SaveFile quickSave{"sample_play.sav"};
};

TEST_F(SamplePlay, EveryBoundKeyOnTheMenuAndInTheGameRaisesNoScriptError) {
  std::vector<int> keys = BoundKeys();
  // Moving, jumping, firing, the weapons, the wheel, the menu, pause,
  // the scoreboard, the quick save and load and the chat keys at least.
  ASSERT_GE(keys.size(), 25u);
  // Pause last: the keys before it meet a running game (F5 saves, F9 loads).
  const int pause = int(engine->input->GetPauseKey());
  ASSERT_NE(std::find(keys.begin(), keys.end(), pause), keys.end());
  keys.erase(std::find(keys.begin(), keys.end(), pause));
  keys.push_back(pause);
  struct Place {
    const char* name;
    bool onMenu;
  } const places[] = {{"on the menu", true}, {"in the game", false}};
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    for (const int key : keys) {
      // Escape leaves the menu and opens it in the game: each key starts
      // where the case says.
      if (place.onMenu && !menu->Active()) engine->game->ShowMenu();
      if (!place.onMenu && menu->Active()) engine->game->HideMenu();
      Frames(2);
      ASSERT_EQ(menu->Active(), place.onMenu);
      Press(key);
      EXPECT_TRUE(boxes.shown.empty()) << "key " << key << ": " << boxes.shown.front().caption
                                       << ": " << boxes.shown.front().text;
      boxes.shown.clear();
    }
  }
  EXPECT_EQ(LuaText("WORLD.IsGamePaused()"), "true");
  Press(pause);
  EXPECT_EQ(LuaText("WORLD.IsGamePaused()"), "false") << "pressed again, the game plays on";
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
  EXPECT_FALSE(shell.closeRequested) << "no key quits the game";
}

}  // namespace
}  // namespace enginetest
