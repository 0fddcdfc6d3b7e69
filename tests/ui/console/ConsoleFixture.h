#pragma once
// The HUD's console with an input system over a fake keyboard (letters,
// digits, space and '#' on the key of '3'), the engine's Lua state holding
// recording versions of the scripts' console callbacks, a clock the test
// moves and a clipboard the test fills.

#include <memory>
#include <string>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/driver/SystemDriver.h"
#include "input/device/DIInputSystem.h"
#include "input/keys/KeyCodes.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeInputDevice.h"
#include "tests/support/FakeInputEngineLink.h"
#include "tests/ui/hud/HudFixture.h"

namespace consoletest {

inline double gNow = 1000.0;
inline std::string gClipboard;

class ConsoleTest : public hudtest::HudTest {
 public:
  void SetUp() override {
    ASSERT_TRUE(GScript.Init());
    GScript.DoString(
        "calls = {} "
        "function Hud_OnConsoleCommand(line) table.insert(calls, 'command:' .. line) end "
        "function Hud_OnSayToAll(line) table.insert(calls, 'all:' .. line) end "
        "function Hud_OnSayToTeam(line, colour) "
        "  table.insert(calls, 'team:' .. line .. ':' .. colour) end "
        "function Hud_OnConsoleTab(line) table.insert(calls, 'tab:' .. line) end");
    hudtest::HudTest::SetUp();
    previousLink = SetInputEngineLink(&link);
    previousClock = GameConsole::SetClock([] { return gNow; });
    previousClipboard = GameConsole::SetClipboard([] { return gClipboard; });
    gNow = 1000.0;
    gClipboard.clear();
    for (int letter = 0; letter < 26; ++letter) device.characters[4 + letter] = 'a' + letter;
    for (int digit = 1; digit <= 9; ++digit) device.characters[29 + digit] = '0' + digit;
    device.characters[32] = '#';  // the key of '3' types '#' here
    device.characters[44] = ' ';
    device.focusWindow = 7;
    input = std::make_unique<DIInputSystem>(7, device, GScript);
    link.input = input.get();
  }
  void TearDown() override {
    input.reset();
    SetInputEngineLink(previousLink);
    GameConsole::SetClock(previousClock);
    GameConsole::SetClipboard(previousClipboard);
    hudtest::HudTest::TearDown();
    GScript.Release();
  }

  GameConsole& Console() { return typing ? *typing : hud.Console(); }
  // Presses keys: letters, digits and spaces as they are, named keys in
  // braces ({Left}, {Back}, {Enter} ...).
  void Type(const std::string& keys) {
    for (size_t i = 0; i < keys.size(); ++i) {
      int code = 0;
      if (keys[i] == '{') {
        const size_t end = keys.find('}', i);
        const std::string name = keys.substr(i + 1, end - i - 1);
        i = end;
        code = name == "Back"    ? 8
               : name == "Tab"   ? 9
               : name == "Enter" ? 13
               : name == "PgUp"  ? 33
               : name == "PgDn"  ? 34
               : name == "Left"  ? 37
               : name == "Up"    ? 38
               : name == "Right" ? 39
               : name == "Down"  ? 40
               : name == "Del"   ? 46
               : name == "Close" ? 223
                                 : 0;
      } else if (keys[i] >= 'a' && keys[i] <= 'z') {
        code = keys[i] - 'a' + 'A';
      } else {
        code = keys[i];
      }
      EXPECT_TRUE(Console().SendEvent(1, code, nullptr)) << keys;
    }
  }
  std::string Calls() {
    GScript.DoString("joined = table.concat(calls, '|')");
    const char* joined = GScript.Globals()["joined"].GetString();
    return joined ? joined : "";
  }

  GameConsole* typing = nullptr;  // the console keys go to; null: the HUD's
  FakeInputDevice device;
  FakeInputEngineLink link;
  std::unique_ptr<DIInputSystem> input;
  InputEngineLink* previousLink = nullptr;
  GameConsole::Clock previousClock = nullptr;
  GameConsole::Clipboard previousClipboard = nullptr;
};

}  // namespace consoletest
