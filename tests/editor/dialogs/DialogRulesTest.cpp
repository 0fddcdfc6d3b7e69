/*
 * Checks the decisions behind the editor's dialogs without showing any: which numbers and level
 * names are accepted, how resolutions and actions are looked up, when an option can be switched
 * and what the file list shows. Each test builds the script, engine, file manager or folder it
 * needs, so none depends on another. Input goes in as typed text, and the checks look at both the
 * verdict and the value left behind. Scripts have to be initialised before they run code, and the
 * level name check depends on the working directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "editor/dialogs/DialogRules.h"
#include "render/graphics/GraphicsDevice.h"
#include "system/ORVSystem.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(DialogRules, NumbersAreShownWithSixDigitsAndCheckedWhenRead) {
  EXPECT_EQ(FormatDialogFloat(1.0f), "1");
  EXPECT_EQ(FormatDialogFloat(0.1f), "0.1");
  // Digits beyond the sixth are lost: the text 1.23457e+06 reads back as 1234570.
  EXPECT_EQ(FormatDialogFloat(1234567.0f), "1.23457e+06");
  float value = 0;
  EXPECT_TRUE(ParseDialogFloat(" 2.5 ", value));
  EXPECT_EQ(value, 2.5f);
  for (const char* bad : {"", "abc", "1.5x", "nan", "1e50"}) {
    // The value is set again for each text, so a refused text that still wrote something would
    // show. 1e50 is a well-formed number but too large for a float.
    value = 7;
    EXPECT_FALSE(ParseDialogFloat(bad, value)) << bad;
    EXPECT_EQ(value, 7) << bad;
  }
}

TEST(DialogRules, APromptKeepsItsValueUntilOkAcceptsANumber) {
  ValuePrompt prompt{"Scale Lights", "Factor", 1.0f};
  std::string message;
  EXPECT_FALSE(prompt.Accept("two", message));
  EXPECT_EQ(message, "Please enter a number.");
  // A refused text leaves the earlier number in the prompt; only an accepted one replaces it.
  EXPECT_EQ(prompt.value, 1.0f);
  EXPECT_TRUE(prompt.Accept("2", message));
  EXPECT_EQ(prompt.value, 2.0f);
}

TEST(DialogRules, LevelNames) {
  TempFolder tree;
  // mkdir makes one level at a time, so each parent comes before its child.
  ASSERT_EQ(mkdir((tree.Path() + "/Bin").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((tree.Path() + "/Data").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((tree.Path() + "/Data/Levels").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((tree.Path() + "/Data/Levels/Taken").c_str(), 0755), 0);
  // CheckLevelName is given no root folder, so it finds Data/Levels from the working directory,
  // which has to be Bin beside Data.
  ScopedDirectory bin(tree.Path() + "/Bin");
  ASSERT_TRUE(bin.entered);
  GFileManager files;
  struct Case {
    const char* typed;
    LevelNameCheck check;
    const char* name;
  } cases[] = {
      {"  Test  ", LevelNameCheck::kOk, "Test"},
      {"_test", LevelNameCheck::kOk, "_test"},  // '_' lies between 'Z' and 'a'
      {"1abc", LevelNameCheck::kInvalid, "1abc"},
      {"", LevelNameCheck::kInvalid, ""},
      {"   ", LevelNameCheck::kInvalid, ""},
      {"Taken", LevelNameCheck::kExists, "Taken"},
      {"A/../../x", LevelNameCheck::kInvalid, "A/../../x"},
      {"A..b", LevelNameCheck::kInvalid, "A..b"},
      {"Lev*", LevelNameCheck::kInvalid, "Lev*"},
      {"Quote'); os.exit(1) --", LevelNameCheck::kOk, "Quote'); os.exit(1) --"},
  };
  for (const Case& c : cases) {
    String name;
    // The trimmed name is handed back for refused input too: three blanks give kInvalid and an
    // empty name. Quotes are accepted, while a leading digit, a '*' and ".." are not.
    EXPECT_EQ(CheckLevelName(String(c.typed), files, name), c.check) << c.typed;
    EXPECT_STREQ(name.AsChar(), c.name) << c.typed;
  }
}

TEST(DialogRules, SavingPassesTheNameAsAnArgument) {
  Script script;
  ASSERT_TRUE(script.Init());
  script.DoString("Game = {} function Game:SaveLevel(name) saved = name end");
  // Pasted into Lua source, the quote in this name would close the string and os.exit would end
  // the test program. As an argument it arrives unchanged.
  SaveLevel(script, "Quote'); os.exit(1) --");
  EXPECT_STREQ(script.Globals()["saved"].GetString(), "Quote'); os.exit(1) --");
}

TEST(DialogRules, ResolutionsMapBetweenTheListAndTheSetting) {
  EXPECT_EQ(ResolutionIndex("1024X768"), 2);
  // Either case of the x is found, but the setting is written with a capital X.
  EXPECT_EQ(ResolutionIndex("640x480"), 0);
  EXPECT_EQ(ResolutionIndex("123X45"), -1);
  EXPECT_EQ(ResolutionIndex(nullptr), -1);
  EXPECT_EQ(ResolutionSetting(ResolutionChoices()[2]), "1024X768");
  Script script;
  ASSERT_TRUE(script.Init());
  script.DoString("Cfg = {}");
  SetCfgResolution(script, "1024X768");
  EXPECT_STREQ(script.Globals()["Cfg"]["Resolution"].GetString(), "1024X768");
}

TEST(DialogRules, OptionSwitchesNeedTheirPartOfTheEngine) {
  FakeClock clock;
  ORVSystem engine(&clock);
  GraphicsDevice graphics;
  // The answer has three states: 1 is on, 0 is off and -1 means that the part holding the switch
  // is absent. Flipping then returns false.
  EXPECT_EQ(ReadOptionSwitch(nullptr, OptionSwitch::kShadows), -1);
  EXPECT_FALSE(FlipOptionSwitch(nullptr, OptionSwitch::kInverseMouse));
  // No input system and no graphics device: nothing to switch.
  EXPECT_EQ(ReadOptionSwitch(&engine, OptionSwitch::kInverseMouse), -1);
  EXPECT_FALSE(FlipOptionSwitch(&engine, OptionSwitch::kShadows));
  engine.graphics = &graphics;
  EXPECT_EQ(ReadOptionSwitch(&engine, OptionSwitch::kShadows), 1);
  EXPECT_TRUE(FlipOptionSwitch(&engine, OptionSwitch::kShadows));
  EXPECT_EQ(ReadOptionSwitch(&engine, OptionSwitch::kShadows), 0);
  EXPECT_FALSE(graphics.shadows);
  // A graphics device brings only its own switch; the mouse still needs an input system.
  EXPECT_EQ(ReadOptionSwitch(&engine, OptionSwitch::kInverseMouse), -1);
  // graphics is declared after engine and so destroyed first. Clearing the pointer keeps the
  // engine's destructor from seeing a dead device.
  engine.graphics = nullptr;
}

TEST(DialogRules, ActionsAreFoundByTheirBeginningAndDescribedFromTheScripts) {
  const std::vector<std::string> items = {"Fire", "JumpHigh", "Jump", "jump"};
  struct Case {
    const char* name;
    int item;
  } cases[] = {{"Jump", 1}, {"jump", 3}, {"F", 0}, {"Fire2", -1}, {"", -1}, {"Crouch", -1}};
  // The first item that begins with the name wins, so Jump finds JumpHigh at 1 and not the exact
  // Jump at 2. Case counts, a name longer than the item does not match, and an empty name finds
  // nothing although every text begins with it.
  for (const Case& c : cases) EXPECT_EQ(FindActionItem(items, c.name), c.item) << c.name;
  EXPECT_EQ(FindActionItem({}, "Jump"), -1);

  Script script;
  EXPECT_EQ(ActionDescription(script, "Jump"), "");  // no state
  ASSERT_TRUE(script.Init());
  EXPECT_EQ(ActionDescription(script, "Jump"), "");  // no TXT
  // Actions is a number here, so it has to be checked for being a table before it is indexed.
  ASSERT_TRUE(script.DoBuffer("TXT = { Actions = 5 }", "=test"));
  EXPECT_EQ(ActionDescription(script, "Jump"), "");
  ASSERT_TRUE(script.DoBuffer("TXT = { Actions = { Jump = 'Jumps', Fire = 2.5, Use = true } }"
                              " setmetatable(TXT.Actions, { __index = function() error('x') end })",
                              "=test"));
  EXPECT_EQ(ActionDescription(script, "Jump"), "Jumps");
  // Numbers are turned into text, but a boolean such as Use gives no description.
  EXPECT_EQ(ActionDescription(script, "Fire"), "2.5");
  EXPECT_EQ(ActionDescription(script, "Use"), "");
  EXPECT_EQ(ActionDescription(script, "Wait"), "");  // absent: the lookup runs no script
  script.Release();
}

TEST(DialogRules, TheFileSystemMonitorListsTheIndex) {
  TempFolder tree;
  ASSERT_EQ(mkdir((tree.Path() + "/Data").c_str(), 0755), 0);
  FILE* file = std::fopen((tree.Path() + "/Data/a.lua").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  GFileManager files;
  // The rows come from the file manager's index, which is empty until a search has filled it.
  EXPECT_TRUE(FileSystemRows(files).empty());
  DynamicArray<String> found;
  files.FindFiles((tree.Path() + "/Data/*.lua").c_str(), found, 2);
  const std::vector<FileRow> rows = FileSystemRows(files);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].number, std::to_string(i));
    // Row numbers count from 0 in list order. A row without a pack is marked by "[d] " before its
    // name.
    if (rows[i].pack.empty()) {
      EXPECT_EQ(rows[i].name.substr(0, 4), "[d] ");
    }
  }
  EXPECT_EQ(FileCountText(12), "Files: 12");
}

}  // namespace
