#pragma once
// The main menu over the null renderer module: the HUD with its fonts
// (hudtest::HudTest), an input system over a fake mouse and keyboard, a
// clock the test moves (the input link's driver), the engine's Lua state
// with recording versions of the menu scripts' functions, textures the test
// writes into the data folder, and optionally the sound engine over the
// in-memory sound library. The menu is installed as the main menu.

#include <memory>
#include <string>

#include "audio/engine/GameSoundEngine.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/driver/SystemDriver.h"
#include "input/device/DIInputSystem.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeInputDevice.h"
#include "tests/support/FakeInputEngineLink.h"
#include "tests/support/ImageFiles.h"
#include "tests/ui/hud/HudFixture.h"
#include "ui/hud/HudLink.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"

namespace menutest {

// The scripts' side: every call the menu makes lands in `calls`.
inline const char kMenuScripts[] =
    "calls = {} "
    "function note(text) table.insert(calls, text) end "
    "Game = {} "
    "function Game:ApplySettings() note('ApplySettings') end "
    "function Game:Print(text) note('print:' .. text) end "
    "VexMenu = {} "
    "MainMenu = 'main' "
    "function VexMenu:ActivateScreen(screen) note('screen:' .. tostring(screen)) end "
    "function VexMenu:OpenMenu() note('OpenMenu') end "
    "function VexMenu:CloseMenu() note('CloseMenu') end "
    "function VexMenu:EnableApplyButton() note('apply') end "
    "function VexMenu_PrintGameVersion() note('version') end "
    "function LoadScreen_FillIcons() note('icons') end ";

class MenuTest : public hudtest::HudTest {
 public:
  void SetUp() override {
    ASSERT_TRUE(GScript.Init());
    GScript.DoString("%s", kMenuScripts);
    hudtest::HudTest::SetUp();
    previousHud = SetScriptHud(&hud);
    previousLink = SetInputEngineLink(&link);
    device.focusWindow = 7;
    input = std::make_unique<DIInputSystem>(7, device, GScript);
    link.input = input.get();
    menu = std::make_unique<VexMenu>();
    // The start-up logo has tests of its own.
    menu->EnableSplash(false);
    previousMenu = SetMainMenu(menu.get());
  }
  void TearDown() override {
    menu.reset();
    SetMainMenu(previousMenu);
    if (sound) {
      SetGameSoundEngine(nullptr);
      sound.reset();
    }
    input.reset();
    SetInputEngineLink(previousLink);
    SetScriptHud(previousHud);
    hudtest::HudTest::TearDown();
    GScript.Release();
  }

  // The sound engine over the in-memory library, with these sounds under
  // Data/Sounds.
  void StartSound(std::initializer_list<const char*> names) {
    tree = std::make_unique<SoundGameTree>();
    ASSERT_TRUE(tree->Entered());
    for (const char* name : names) ASSERT_TRUE(tree->AddSound(name));
    library.clock = [this] { return soundClock.Now(); };
    sound = std::make_unique<MilesEngine>(library, soundClock);
    SetGameSoundEngine(sound.get());
  }
  // 2D sounds the engine holds (fire-and-forget ones stay until they end).
  int Sounds2D() const {
    int counts[6] = {};
    sound->GetSoundCounts(counts[0], counts[1], counts[2], counts[3], counts[4], counts[5]);
    return counts[0];
  }

  // A w x h texture under textures/<name>.tga in the data folder.
  void WriteTexture(const std::string& name, int w, int h) {
    testimage::Tga tga;
    tga.width = w;
    tga.height = h;
    tga.texels = testimage::Pattern(w, h);
    scratch.Write("data/textures/" + name + ".tga", testimage::TgaFile(tga));
  }

  void MoveMouse(int x, int y) { input->SetMousePosition(x, y); }
  void Advance(double seconds) { link.clock.Advance(uint64_t(seconds * 1e9)); }
  double Now() { return MenuNow(); }

  std::string Calls() {
    GScript.DoString("joined = table.concat(calls, '|') calls = {}");
    const char* joined = GScript.Globals()["joined"].GetString();
    return joined ? joined : "";
  }

  FakeInputDevice device;
  FakeInputEngineLink link;
  std::unique_ptr<DIInputSystem> input;
  std::unique_ptr<VexMenu> menu;
  std::unique_ptr<SoundGameTree> tree;
  FakeSoundLibrary library;
  ManualSoundClock soundClock{100000};
  std::unique_ptr<MilesEngine> sound;
  HUD* previousHud = nullptr;
  InputEngineLink* previousLink = nullptr;
  VexMenu* previousMenu = nullptr;
};

}  // namespace menutest
