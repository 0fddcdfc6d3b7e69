// The launcher's settings pages without windows: the Lua lines each page
// writes (with the configuration's spacing), what they read back from Cfg,
// the controls' limits, the arrows' arithmetic and the map lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "editor/launcher/ServerSettingsPages.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

namespace {

using Lines = std::vector<std::string>;

// Drives the general, rules, voting and maps pages against a real Lua state. A page's members
// become Lua assignments in SaveLines, SaveToCfg puts them into the state's Cfg, LoadFromCfg reads
// them back, and ExchangeIn takes typed text. SetUp creates an empty Cfg before each fixture test,
// since the assignments index that table and would fail without it. MapsPage adds a folder tree on
// disk, and its tests enter the tree's Bin folder before loading because levels are found relative
// to the working directory.
class Pages : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(script.Init());
    Run("Cfg = {}");
  }
  void TearDown() override { script.Release(); }
  // ASSERT_TRUE returns from this helper only, so a chunk that fails marks the test as failed
  // while its body carries on with whatever Cfg then holds.
  void Run(const std::string& text) { ASSERT_TRUE(script.DoBuffer(text.c_str(), "=test")); }
  // A null from GetString becomes "<nil>", because building a std::string from a null pointer is
  // undefined; a missing key then shows up as a readable mismatch.
  std::string CfgString(const char* key) {
    const char* text = script.Globals()["Cfg"][key].GetString();
    return text ? text : "<nil>";
  }
  Script script;
};

TEST_F(Pages, TheGeneralPageWritesItsLinesWithTheirSpacing) {
  ServerGeneralPage page;
  page.serverName = "Rock \"n\" Roll";
  page.password = "s3cret";
  page.port = 3455;
  page.maxPlayers = 8;
  page.maxSpectators = 2;
  page.serverFps = 90;
  page.publicServer = false;
  page.limitFps = true;
  EXPECT_EQ(page.SaveLines(), (Lines{"Cfg.ServerName     = \"Rock \\\"n\\\" Roll\"",
                                     "Cfg.ServerPassword = \"s3cret\"", "Cfg.MaxPlayers     = 8",
                                     "Cfg.MaxSpectators  = 2", "Cfg.ServerPort     = 3455",
                                     "Cfg.PublicServer = false", "Cfg.ServerFPS     = 90",
                                     "Cfg.LimitServerFPS = true"}));
  // The frame rate's "Default" always stores 45, whatever was typed.
  page.limitFps = false;
  page.publicServer = true;
  const Lines lines = page.SaveLines();
  EXPECT_EQ(lines[5], "Cfg.PublicServer = true");
  // ServerFPS is assigned twice here. The lines run in order, so the 45 must come last to win over
  // the 90, which the read from Cfg below confirms.
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
            (Lines{"Cfg.ServerFPS     = 90", "Cfg.LimitServerFPS = false", "Cfg.ServerFPS     = 45"}));

  // A quote, a backslash and a line end in the name arrive as typed.
  page.serverName = "a\"b\\c]]\nd";
  // The name is judged by what Lua holds after running the line, not by the line's text. The ]] is
  // there because it would end a long-bracket string early.
  page.SaveToCfg(script);
  EXPECT_EQ(CfgString("ServerName"), "a\"b\\c]]\nd");
  EXPECT_EQ(script.Globals()["Cfg"]["ServerFPS"].GetInt(), 45);
  EXPECT_FALSE(script.Globals()["Cfg"]["LimitServerFPS"].GetBool());
}

TEST_F(Pages, TheGeneralPageLoadsFromCfg) {
  ServerGeneralPage page;
  // With an empty Cfg the port loads as 0. That is not 3455, so "Default" stays clear and the edit
  // stays open.
  page.LoadFromCfg(script, true);  // nothing stored
  EXPECT_EQ(page.serverName, "");
  EXPECT_EQ(page.port, 0u);
  EXPECT_FALSE(page.portDefault);
  EXPECT_TRUE(page.portEnabled);
  EXPECT_FALSE(page.publicServer);

  Run("Cfg.ServerName = 'srv' Cfg.ServerPort = 3455 Cfg.MaxPlayers = 260 Cfg.PublicServer = true"
      " Cfg.ServerFPS = 60 Cfg.LimitServerFPS = true");
  page.LoadFromCfg(script, false);
  EXPECT_EQ(page.serverName, "srv");
  EXPECT_TRUE(page.portDefault);
  EXPECT_FALSE(page.portEnabled);
  // 260 - 256 = 4: a stored number too large for the member wraps, it is not brought down to the
  // limit of 16.
  EXPECT_EQ(page.maxPlayers, 4);  // kept in 8 bits
  // Without the base content Public cannot be chosen, but a stored
  // choice stays.
  EXPECT_FALSE(page.publicEnabled);
  EXPECT_TRUE(page.publicServer);
  EXPECT_TRUE(page.limitFps);

  // Clearing "Default" enables the edit with 3455 still in it.
  page.SetPortDefault(false);
  EXPECT_TRUE(page.portEnabled);
  EXPECT_EQ(page.ExchangeOut().port, "3455");
  page.port = 7000;
  // Setting "Default" replaces the typed 7000; the earlier value is not kept for when the box is
  // cleared again.
  page.SetPortDefault(true);
  EXPECT_EQ(page.port, 3455u);
}

TEST_F(Pages, TheArrowsKeepTheMembersInTheirRanges) {
  // The step is subtracted from the member: 8 with a step of -1 gives 9, and 8 with a step of 1
  // gives 7.
  struct Case {
    const char* name;
    int start;
    int step;  // the up arrow reports -1
    int expected;
  };
  // Players stay within 1 to 16. From 0 the down arrow wraps to 255 in 8 bits, and the upper limit
  // brings that to 16.
  const Case players[] = {{"up", 8, -1, 9}, {"down", 8, 1, 7}, {"top", 16, -1, 16},
                          {"bottom", 1, 1, 1}, {"from 0 down", 0, 1, 16}};
  for (const Case& c : players) {
    ServerGeneralPage page;
    page.maxPlayers = uint8_t(c.start);
    page.SpinMaxPlayers(c.step);
    EXPECT_EQ(page.maxPlayers, c.expected) << c.name;
  }
  // Spectators may be typed 0, but the arrows never go below 1: from 0 the
  // down arrow gives 255 in 8 bits, kept at 8.
  const Case spectators[] = {{"from 0 down", 0, 1, 8}, {"from 0 up", 0, -1, 1},
                             {"down to 1", 2, 1, 1}, {"top", 8, -1, 8}};
  for (const Case& c : spectators) {
    ServerGeneralPage page;
    page.maxSpectators = uint8_t(c.start);
    page.SpinMaxSpectators(c.step);
    EXPECT_EQ(page.maxSpectators, c.expected) << c.name;
  }
  // The rate stays within 30 to 120, so one step up from 0 lands on 30. One step down from 0 wraps
  // to a huge unsigned number and lands on 120.
  const Case fps[] = {{"from 0 up", 0, -1, 30}, {"from 0 down", 0, 1, 120}, {"up", 45, -1, 46}};
  for (const Case& c : fps) {
    ServerGeneralPage page;
    page.serverFps = uint32_t(c.start);
    page.SpinServerFps(c.step);
    EXPECT_EQ(page.serverFps, uint32_t(c.expected)) << c.name;
  }
  // The rules' arrows treat 0 as a floor: a step down from 0 stays there and does not wrap to the
  // largest 32-bit number.
  uint32_t limit = 0;
  ServerRulesPage::Spin(limit, 1);
  EXPECT_EQ(limit, 0u);
  ServerRulesPage::Spin(limit, -1);
  EXPECT_EQ(limit, 1u);
}

TEST_F(Pages, TypedValuesAreCheckedBeforeAnyIsTaken) {
  struct Case {
    ServerGeneralPage::Texts typed;
    bool limit;
    const char* message;
  };
  // The texts stand in the order name, password, port, spectators, players, frame rate. Each
  // refused row breaks one limit: the first name has 16 characters against 15, the "9" in fourth
  // place exceeds 8 spectators, and the "0" in fifth place is below 1 player. The last row also
  // shows that blanks around a number are accepted.
  const Case cases[] = {
      {{"a name too long!", "", "3455", "0", "8", "45"}, false,
       "Please enter no more than 15 characters."},
      {{"srv", "bad pass", "3455", "0", "8", "45"}, false,
       "The password may hold only letters, digits, '-' and '_'."},
      {{"srv", "", "70000", "0", "8", "45"}, false, "Please enter an integer between 1 and 65535."},
      {{"srv", "", "34x", "0", "8", "45"}, false, "Please enter a positive integer."},
      {{"srv", "", "3455", "9", "8", "45"}, false, "Please enter an integer between 0 and 8."},
      {{"srv", "", "3455", "0", "0", "45"}, false, "Please enter an integer between 1 and 16."},
      {{"srv", "", "3455", "0", "8", "20"}, true, "Please enter an integer between 30 and 120."},
      {{"srv", "ok-pass_1", " 3456 ", "0", "16", "20"}, false, ""},  // an unused rate is free
  };
  for (const Case& c : cases) {
    ServerGeneralPage page;
    page.limitFps = c.limit;
    std::string message;
    const bool ok = page.ExchangeIn(c.typed, message);
    EXPECT_EQ(message, c.message) << c.typed.serverName << " " << c.typed.port;
    // An empty expected message marks the row that must be accepted, so the result and the message
    // have to agree.
    EXPECT_EQ(ok, *c.message == 0);
    if (!ok) {
      // Most refused rows carry the valid name "srv" ahead of the bad value. It would appear here
      // if fields were stored one by one while being checked.
      EXPECT_EQ(page.serverName, "") << "nothing is taken from a refused exchange";
    } else {
      EXPECT_EQ(page.port, 3456u);
    }
  }
}

TEST_F(Pages, RulesAndVotingLinesAndTheirRoundTrip) {
  ServerRulesPage rules;
  rules.fragLimit = 20;
  rules.timeLimit = 15;
  rules.weaponRespawnTime = 30;
  rules.weaponsStay = true;
  rules.clientConsoleLockdown = true;
  const Lines lines = rules.SaveLines();
  EXPECT_EQ(lines, (Lines{"Cfg.FragLimit         = 20",     "Cfg.TimeLimit         = 15",
                          "Cfg.CaptureLimit      = 0",      "Cfg.LMSLives          = 0",
                          "Cfg.WeaponsStay       = true",   "Cfg.WeaponRespawnTime = 30",
                          "Cfg.AllowBunnyhopping = false",  "Cfg.AllowForwardRJ    = false",
                          "Cfg.AllowBrightskins  = false",  "Cfg.PowerupDrop       = false",
                          "Cfg.Powerups          = false",  "Cfg.TeamDamage        = false",
                          "Cfg.ClientConsoleLockdown = true"}));
  rules.SaveToCfg(script);
  ServerRulesPage read;
  read.LoadFromCfg(script);
  // Comparing the written lines covers every rule at once, including those left at 0 or false.
  EXPECT_EQ(read.SaveLines(), lines);
  std::string message;
  // Starting from the page's own texts leaves 601 as the only value that can be refused, one above
  // the inclusive limit of 600.
  ServerRulesPage::Texts typed = read.ExchangeOut();
  typed.weaponRespawnTime = "601";
  EXPECT_FALSE(read.ExchangeIn(typed, message));
  EXPECT_EQ(message, "Please enter an integer between 0 and 600.");

  ServerVotingPage voting;
  voting.flags[0] = true;
  voting.flags[19] = true;
  const Lines votes = voting.SaveLines();
  // The indexes below reach 19, so a shorter list has to end the test here before it is read out
  // of range.
  ASSERT_EQ(votes.size(), 20u);
  EXPECT_EQ(votes[0], "Cfg.UserMapChange         = true");
  EXPECT_EQ(votes[9], "Cfg.UserCaptureLimit     = false");  // a blank short, as always
  EXPECT_EQ(votes[10], "Cfg.UserLMSLives         = false");
  EXPECT_EQ(votes[19], "Cfg.UserStartupWeapon     = true");
  voting.SaveToCfg(script);
  ServerVotingPage back;
  back.LoadFromCfg(script);
  EXPECT_TRUE(back.flags[0]);
  EXPECT_FALSE(back.flags[1]);
  EXPECT_TRUE(back.flags[19]);
}

// Builds Bin beside Data/Levels, the layout the relative lookup expects. The base SetUp runs first
// because these tests need its Lua state and Cfg as well.
class MapsPage : public Pages {
 protected:
  void SetUp() override {
    Pages::SetUp();
    const std::string levels = tree.Path() + "/Data/Levels/";
    std::string command = "mkdir -p '" + tree.Path() + "/Bin' '" + levels + "'";
    // The names probe the filter: DM_Alphabet shares its beginning with DM_Alpha, _DM_Hidden has
    // the prefix in the wrong place, DM_Two Words contains a blank, and DMORV_Tower begins with DM
    // but not DM_. The quotes keep the blank inside one folder name, and && makes any failed mkdir
    // fail the whole command.
    for (const char* name : {"DM_Sacred", "DM_Zeta", "DM_Alpha", "DM_Alphabet", "_DM_Hidden",
                             "DM_Two Words", "CTF_Flags", "DMORV_Tower"})
      command += " && mkdir '" + levels + name + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  TempFolder tree;
  GFileManager files;
};

TEST_F(MapsPage, ListsAreFilledFromTheFoldersAndTheStoredMaps) {
  ScopedDirectory bin(tree.Path() + "/Bin");
  ASSERT_TRUE(bin.entered);
  // The stored mode 'free' is enough to select Free For All, and 'dm_sacred' finds its folder
  // whatever the case; the list then shows the folder's own spelling.
  Run("Cfg.GameMode = 'free' Cfg.ServerMapsFFA = { 'DM_Alpha', 'dm_sacred', 'DM_Gone' }");
  ServerMapsPage page;
  page.LoadFromCfg(script, files, true, true);
  EXPECT_EQ(page.mode, 0);
  // "DM_Alpha" takes the first folder that begins with it; a name the
  // engine's line cannot carry, and a name not there, are left out.
  EXPECT_EQ(page.server, (Lines{"DM_Alpha", "DM_Sacred"}));
  EXPECT_EQ(page.available, (Lines{"DM_Alphabet", "DM_Zeta"}));

  // Without the base content its maps are never listed, even when stored.
  page.LoadFromCfg(script, files, true, false);
  EXPECT_EQ(page.server, (Lines{"DM_Alpha"}));
  EXPECT_EQ(page.available, (Lines{"DM_Alphabet", "DM_Zeta"}));

  // Moves, and the lines they give.
  EXPECT_TRUE(page.MoveToServer(1));
  EXPECT_FALSE(page.MoveToServer(7));
  EXPECT_EQ(page.server, (Lines{"DM_Alpha", "DM_Zeta"}));
  EXPECT_TRUE(page.MoveToAvailable(0));
  // The returned map takes its alphabetical place instead of going to the end.
  EXPECT_EQ(page.available, (Lines{"DM_Alpha", "DM_Alphabet"}));
  // The list is written both under the mode's own key and under ServerMaps, so the two must stay
  // equal.
  EXPECT_EQ(page.SaveLines(),
            (Lines{"Cfg.ServerMapsFFA= {'DM_Zeta',}", "Cfg.ServerMaps = {'DM_Zeta',}",
                   "Cfg.GameMode     = \"Free For All\""}));

  // Another mode reloads both lists from its own stored maps.
  Run("Cfg.ServerMapsCTF = { 'CTF' }");
  // The stored 'CTF' matches by its beginning. The only folder of this mode moves to the server's
  // list, which leaves nothing available.
  page.SelectMode(script, files, 5, true);
  EXPECT_EQ(page.server, (Lines{"CTF_Flags"}));
  EXPECT_TRUE(page.available.empty());
  page.SaveToCfg(script);
  EXPECT_EQ(CfgString("GameMode"), "Capture The Flag");
  EXPECT_EQ(std::string(script.Globals()["Cfg"]["ServerMaps"][1].GetString()), "CTF_Flags");
  page.SelectMode(script, files, 4, true);
  EXPECT_EQ(page.available, (Lines{"DMORV_Tower"}));
}

TEST_F(MapsPage, AStoredModeThatMatchesNothingKeepsTheSelection) {
  ScopedDirectory bin(tree.Path() + "/Bin");
  Run("Cfg.GameMode = 'Nothing like it'");
  ServerMapsPage page;
  // A selection other than 0 is set before loading, so a fall back to the first mode would be
  // noticed.
  page.mode = 6;
  page.LoadFromCfg(script, files, true, true);
  EXPECT_EQ(page.mode, 6);
  EXPECT_EQ(std::string(page.MapListKey()), "ServerMapsDUE");
  // With no mode selected the key falls back to the Free For All list, and the two map lines are
  // still written.
  page.mode = -1;
  EXPECT_EQ(std::string(page.MapListKey()), "ServerMapsFFA");
  EXPECT_EQ(page.SaveLines().size(), 2u);  // no mode line without a mode
}

TEST(LuaQuoted, EveryByteArrivesAsItWas) {
  Script script;
  ASSERT_TRUE(script.Init());
  // The text holds both kinds of quote, so whichever delimiter is used also occurs inside. The
  // \r\n must be escaped too: Lua refuses a raw line end in a quoted string and reads an escaped
  // raw pair as a single \n.
  const std::string hostile = std::string("it's \"q\" \\ ]] %s\r\n\t") + char(1) + char(0x7F) + "\xc3\xa9";
  for (char quote : {'"', '\''}) {
    const std::string line = "V = " + LuaQuoted(hostile, quote);
    ASSERT_TRUE(script.DoBuffer(line.c_str(), "=test")) << line;
    size_t length = 0;
    lua_getglobal(script.GetState(), "V");
    const char* value = lua_tolstring(script.GetState(), -1, &length);
    EXPECT_EQ(std::string(value, length), hostile);
    // The value points into Lua's own string, so it is popped only after the comparison.
    lua_pop(script.GetState(), 1);
  }
  script.Release();
}

}  // namespace
