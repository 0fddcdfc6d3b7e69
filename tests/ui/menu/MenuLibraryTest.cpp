// VMENU's entries for the main menu as a whole, through Lua on the main
// menu over the null module.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "system/ORVSystem.h"
#include "tests/ui/menu/MenuFixture.h"
#include "ui/lib/InterfaceLibraries.h"

namespace {

using menutest::MenuTest;

std::vector<std::string> gOpened;
// Takes the place of the real opener during these tests: it notes the address, reports success and
// launches nothing. It is a plain function, so the list it fills has to be a global.
bool RecordAddress(const char* address) {
  gOpened.push_back(address);
  return true;
}

class MenuLibraryTest : public MenuTest {
 public:
  void SetUp() override {
    MenuTest::SetUp();
    // The list outlives the fixture, so addresses from an earlier test are dropped here.
    gOpened.clear();
    previousOpener = SetWebAddressOpener(RecordAddress);
  }
  void TearDown() override {
    SetWebAddressOpener(previousOpener);
    MenuTest::TearDown();
  }
  std::string Answer(const std::string& expression) {
    // tostring turns booleans, numbers and nil into text that can be compared. The expression goes
    // in through %s, so a percent sign in it is not read as a format.
    GScript.DoString("answer = tostring(%s)", expression.c_str());
    const char* text = GScript.Globals()["answer"].GetString();
    return text ? text : "?";
  }
  WebAddressOpener previousOpener = nullptr;
};

TEST_F(MenuLibraryTest, ActivateOpensAndClosesTheMainMenu) {
  EXPECT_EQ(Answer("VMENU.Active()"), "false");
  GScript.DoString("VMENU.Activate(true)");
  EXPECT_TRUE(menu->Active());
  EXPECT_EQ(Answer("VMENU.Active()"), "true");
  GScript.DoString("VMENU.Activate()");
  EXPECT_FALSE(menu->Active()) << "the default closes it";
}

TEST_F(MenuLibraryTest, WithoutAMainMenuEverythingDoesNothingAndActiveIsFalse) {
  // Only the global pointer is taken away; the fixture keeps its menu and puts it back at the end
  // of the test.
  SetMainMenu(nullptr);
  ASSERT_EQ(GetMainMenu(), nullptr);
  Calls();
  // One chunk with the note last: an error in one of the calls would stop it before "survived" is
  // written.
  GScript.DoString(
      "VMENU.Activate(true) VMENU.Clear() VMENU.ClearScreen() VMENU.SetWaitTime(3) "
      "VMENU.ShowMouse() VMENU.PlaySound('x', true) VMENU.StopSound() VMENU.PauseSounds() "
      "VMENU.ResumeSounds() VMENU.ResetRoomType() VMENU.SetBackground('HUD/x', 1) "
      "VMENU.ShowMenu() VMENU.ReturnToGame() VMENU.SwitchToMenu() VMENU.SwitchToBoard() "
      "VMENU.ShowCredits(true) note('survived')");
  EXPECT_EQ(Calls(), "survived");
  EXPECT_EQ(Answer("VMENU.Active()"), "false");
  EXPECT_EQ(Answer("VMENU.RunningInGame()"), "true");
  SetMainMenu(menu.get());
}

TEST_F(MenuLibraryTest, SettingsReachTheScreenWithTheirDefaults) {
  GScript.DoString("VMENU.SetMenuWidth(420) VMENU.SetTopPosition(200) VMENU.ShowMouse(false)");
  EXPECT_EQ(menu->GetMenuWidth(), 420);
  EXPECT_EQ(menu->GetTopPos(), 200);
  EXPECT_FALSE(menu->MouseShown());
  GScript.DoString("VMENU.ShowMouse() VMENU.SetWaitTime(5)");
  EXPECT_TRUE(menu->MouseShown()) << "ShowMouse() shows the cursor";
  EXPECT_FLOAT_EQ(menu->GetWaitTime(), 5.0f);
  GScript.DoString("VMENU.SetWaitTime()");
  EXPECT_FLOAT_EQ(menu->GetWaitTime(), 0.0f);
  GScript.DoString("VMENU.SetMovieLoop(3, 9) VMENU.SetShowItemsFrame(4)");
  EXPECT_TRUE(menu->MovieLoopSet());
  EXPECT_EQ(menu->GetShowItemsFrame(), 4);
  menu->AddTextButton("a", "A", "");
  GScript.DoString("VMENU.SetItemsDrawShadow(true) VMENU.ClearScreen()");
  // Clearing the screen removes the items but leaves settings such as the menu width.
  EXPECT_EQ(menu->ItemCount(), 0);
  EXPECT_EQ(menu->GetMenuWidth(), 420);
}

TEST_F(MenuLibraryTest, RunningInGameAsksWhetherALevelIsBehindTheOpenMenu) {
  struct Case {
    bool open;
    const char* lev;
    const char* answer;
  };
  // With the menu closed the answer is true whatever Lev holds. With it open, Lev must be a table
  // whose _Name is a string other than 'NoName'; the number 12 doesn't count, although Lua would
  // readily convert it to text.
  const Case cases[] = {
      {false, "Lev = nil", "true"},
      {true, "Lev = nil", "false"},
      {true, "Lev = {_Name = 'NoName'}", "false"},
      {true, "Lev = {_Name = 'C1L1'}", "true"},
      {true, "Lev = {_Name = 12}", "false"},
      {true, "Lev = 5", "false"},
      {false, "Lev = {_Name = 'NoName'}", "true"},
  };
  for (const Case& c : cases) {
    // Activate() is called just when the state has to change, so an open menu isn't opened a
    // second time.
    if (menu->Active() != c.open) menu->Activate(c.open);
    GScript.DoString("%s", c.lev);
    EXPECT_EQ(Answer("VMENU.RunningInGame()"), c.answer) << c.open << " " << c.lev;
    EXPECT_EQ(menu->InGame(), std::string(c.answer) == "true");
  }
}

TEST_F(MenuLibraryTest, GetTextColorGivesTheComponentsOfAColourCode) {
  struct Case {
    const char* call;
    uint32_t colour;
  };
  // The code is one hexadecimal digit in either case: 'f' is entry 15, 'A' entry 10, and the
  // number 3 works like '3'. A missing, unknown or longer code, such as '10', falls back to entry
  // 0.
  const Case cases[] = {
      {"VMENU.GetTextColor('1')", TextColorTable[1]},
      {"VMENU.GetTextColor()", TextColorTable[0]},
      {"VMENU.GetTextColor('x')", TextColorTable[0]},
      {"VMENU.GetTextColor('f')", TextColorTable[15]},
      {"VMENU.GetTextColor('A')", TextColorTable[10]},
      {"VMENU.GetTextColor('10')", TextColorTable[0]},
      {"VMENU.GetTextColor('-1')", TextColorTable[0]},
      {"VMENU.GetTextColor(3)", TextColorTable[3]},
  };
  // Pins one entry to a fixed value, since the rows compare against the same table the code may
  // read.
  ASSERT_EQ(TextColorTable[1], 0xFFE6A161u);
  for (const Case& c : cases) {
    GScript.DoString("r, g, b = %s", c.call);
    // Puts the three results back into one number: 230, 161 and 97 make 0xE6A161. The table's
    // alpha is not returned, so it is masked off below.
    const uint32_t got = uint32_t(GScript.Globals()["r"].GetInt()) << 16 |
                         uint32_t(GScript.Globals()["g"].GetInt()) << 8 |
                         uint32_t(GScript.Globals()["b"].GetInt());
    EXPECT_EQ(got, c.colour & 0xFFFFFFu) << c.call;
  }
}

TEST_F(MenuLibraryTest, LaunchURLOpensOnlyWebAddresses) {
  struct Case {
    const char* target;
    bool opened;
  };
  const Case cases[] = {
      {"http://example.org/", true},
      {"HTTPS://example.org/a?b=c&d", true},
      {"", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"example.org", false},
      {"-h", false},
      {"http://example.org/\nrm -rf", false},
  };
  for (const Case& c : cases) {
    gOpened.clear();
    // Calls through the C API so that the target arrives byte for byte; a raw line break inside a
    // quoted Lua string would not even compile.
    lua_State* L = GScript.GetState();
    lua_getglobal(L, "VMENU");
    lua_getfield(L, -1, "LaunchURL");
    lua_pushstring(L, c.target);
    // A refused address is no Lua error: the call succeeds in every row and just opens nothing.
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);
    // The call used up the function and its argument; the VMENU table is still on the stack and
    // would pile up row by row.
    lua_pop(L, 1);
    EXPECT_EQ(gOpened.size(), c.opened ? 1u : 0u) << c.target;
  }
  gOpened.clear();
  GScript.DoString("VMENU.LaunchURL()");
  EXPECT_TRUE(gOpened.empty());
}

TEST_F(MenuLibraryTest, MenuSoundsThroughLua) {
  StartSound({"loop"});
  GScript.DoString("VMENU.PlaySound('loop', true)");
  const int looping = menu->GetLoopingSound();
  // -1 means that no looping sound is playing, and further down that nothing is paused.
  ASSERT_NE(looping, -1);
  GScript.DoString("VMENU.StopSound()");
  EXPECT_EQ(menu->GetLoopingSound(), -1);
  GScript.DoString("VMENU.PauseSounds()");
  EXPECT_NE(menu->GetPausedSoundLevel(), -1);
  GScript.DoString("VMENU.ResumeSounds()");
  EXPECT_EQ(menu->GetPausedSoundLevel(), -1);
}

// The flags live in the engine's settings file: set and read back in the
// same run at once, written to the file when the engine shuts down.
TEST_F(MenuLibraryTest, BonusFlagsAreKeptInTheSettingsFile) {
  TempFolder config;
  const char* previous = std::getenv("XDG_CONFIG_HOME");
  // Copied, because setenv may invalidate the pointer that getenv gave. Later the pointer serves
  // only to tell an unset variable from an empty one.
  const std::string kept = previous ? previous : "";
  // Has to be set before the engine is built, so that its settings come from and go to the
  // temporary folder.
  setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
  {
    ORVSystem engine;
    ORVSystem* const before = GEngine;
    // The VMENU entries reach the flags through GEngine. It is set back before the block ends, as
    // it would otherwise point to a destroyed engine.
    GEngine = &engine;
    EXPECT_EQ(Answer("VMENU.GetRegistryBonus2()"), "false");
    // Bonus3 takes the number 1 as true, and further down a call without an argument sets it to
    // false.
    GScript.DoString("VMENU.SetRegistryBonus2(true) VMENU.SetRegistryBonus3(1)");
    EXPECT_EQ(Answer("VMENU.GetRegistryBonus2()"), "true");
    EXPECT_EQ(Answer("VMENU.GetRegistryBonus3()"), "true");
    EXPECT_EQ(Answer("VMENU.GetRegistryBonus1()"), "false");
    GScript.DoString("VMENU.SetRegistryBonus3()");
    EXPECT_EQ(Answer("VMENU.GetRegistryBonus3()"), "false");
    GEngine = before;
  }
  // Read after the block above, because the file is written when the engine is destroyed there.
  std::ifstream file(config.Path() + "/vexador/registry.ini");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("SingleB"), std::string::npos) << text.str();
  {
    ORVSystem again;
    // Bonus2 was the one flag left at true, so singleBonus is the field behind it.
    EXPECT_TRUE(again.registry.singleBonus) << "the next run reads it";
    EXPECT_FALSE(again.registry.multiBonus2);
  }
  if (previous)
    setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  // Gives the input the fixture's link again once both engines are gone.
  SetInputEngineLink(&link);
}

}  // namespace
