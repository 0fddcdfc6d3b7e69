#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "editor/dialogs/DialogRules.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(DialogRules, NumbersAreShownWithSixDigitsAndCheckedWhenRead) {
  EXPECT_EQ(FormatDialogFloat(1.0f), "1");
  EXPECT_EQ(FormatDialogFloat(0.1f), "0.1");
  EXPECT_EQ(FormatDialogFloat(1234567.0f), "1.23457e+06");
  float value = 0;
  EXPECT_TRUE(ParseDialogFloat(" 2.5 ", value));
  EXPECT_EQ(value, 2.5f);
  for (const char* bad : {"", "abc", "1.5x", "nan", "1e50"}) {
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
  EXPECT_EQ(prompt.value, 1.0f);
  EXPECT_TRUE(prompt.Accept("2", message));
  EXPECT_EQ(prompt.value, 2.0f);
}

TEST(DialogRules, LevelNames) {
  TempFolder tree;
  ASSERT_EQ(mkdir((tree.Path() + "/Bin").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((tree.Path() + "/Data").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((tree.Path() + "/Data/Levels").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((tree.Path() + "/Data/Levels/Taken").c_str(), 0755), 0);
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
    EXPECT_EQ(CheckLevelName(String(c.typed), files, name), c.check) << c.typed;
    EXPECT_STREQ(name.AsChar(), c.name) << c.typed;
  }
}

TEST(DialogRules, SavingPassesTheNameAsAnArgument) {
  Script script;
  ASSERT_TRUE(script.Init());
  script.DoString("Game = {} function Game:SaveLevel(name) saved = name end");
  SaveLevel(script, "Quote'); os.exit(1) --");
  EXPECT_STREQ(script.Globals()["saved"].GetString(), "Quote'); os.exit(1) --");
}

TEST(DialogRules, ResolutionsMapBetweenTheListAndTheSetting) {
  EXPECT_EQ(ResolutionIndex("1024X768"), 2);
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

TEST(DialogRules, TheFileSystemMonitorListsTheIndex) {
  TempFolder tree;
  ASSERT_EQ(mkdir((tree.Path() + "/Data").c_str(), 0755), 0);
  FILE* file = std::fopen((tree.Path() + "/Data/a.lua").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  GFileManager files;
  EXPECT_TRUE(FileSystemRows(files).empty());
  DynamicArray<String> found;
  files.FindFiles((tree.Path() + "/Data/*.lua").c_str(), found, 2);
  const std::vector<FileRow> rows = FileSystemRows(files);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].number, std::to_string(i));
    if (rows[i].pack.empty()) {
      EXPECT_EQ(rows[i].name.substr(0, 4), "[d] ");
    }
  }
  EXPECT_EQ(FileCountText(12), "Files: 12");
}

}  // namespace
