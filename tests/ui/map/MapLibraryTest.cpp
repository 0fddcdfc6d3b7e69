// VMENU's level-map entries through Lua: filling the map, moving and reading
// its choice (1-based in MapSetCurrLevel, 0-based in the getters), bad
// chapters and slots, and the entries without a map.
#include <gtest/gtest.h>

#include "tests/ui/map/MapFixture.h"

namespace {

using maptest::MapTest;

// Evaluates a Lua expression by assigning it to the global `result`, which the next call
// overwrites.
int LuaInt(const char* expression) {
  GScript.DoString("result = %s", expression);
  return GScript.Globals()["result"].GetInt();
}

std::string LuaText(const char* expression) {
  GScript.DoString("result = %s", expression);
  const char* text = GScript.Globals()["result"].GetString();
  // Returns a copy, so the text outlives the next change of `result`; "<nil>" keeps a missing
  // string apart from an empty one.
  return text ? text : "<nil>";
}

TEST_F(MapTest, AddLevelToMapFillsTheChapterSlotsInCallOrder) {
  // Adds straight to the map without Open, so the fixture's Levels_FillMap puts nothing in beside
  // these.
  GScript.DoString(
      "for i = 1, 6 do VMENU.AddLevelToMap(0, 'n' .. i, 't' .. i, 'p' .. i, 'c' .. i, 10 + i, 1) "
      "end "
      "VMENU.AddLevelToMap(1, 'only', 'Only', 'pic', 'cond') ");
  ASSERT_EQ(map->GetLevelCount(0), 6);
  for (int i = 0; i < 6; ++i) {
    const MapLevel* level = map->GetLevel(0, i);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->name, String::Sprintf("n%d", i + 1));
    EXPECT_EQ(level->title, String::Sprintf("t%d", i + 1));
    EXPECT_EQ(level->pictureName, String::Sprintf("p%d", i + 1));
    EXPECT_EQ(level->cardCondition, String::Sprintf("c%d", i + 1));
    // Lua counted from 1 and this loop counts from 0, so slot 0 holds "n1" with card index 10 + 1
    // = 11.
    EXPECT_EQ(level->cardIndex, 11 + i);
    EXPECT_EQ(level->state, 1);
  }
  const MapLevel* only = map->GetLevel(1, 0);
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->cardIndex, 1) << "the defaults";
  EXPECT_EQ(only->state, 0);
}

TEST_F(MapTest, BadChaptersAndSlotsAreRefusedThroughLua) {
  GScript.DoString(
      "VMENU.AddLevelToMap(5, 'x', 'X', '', '') VMENU.AddLevelToMap(-1, 'x', 'X', '', '') "
      "for i = 1, 13 do VMENU.AddLevelToMap(4, 'm' .. i, 'M', '', '', i) end ");
  // Chapters run from 0 to 4 and hold twelve levels each, so the thirteenth add is dropped.
  EXPECT_EQ(map->GetLevelCount(4), 12);
  // The levels refused for chapters 5 and -1 must not have landed in another chapter either.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(map->GetLevelCount(c), 0) << c;

  // The rows run in order on one map. Numbers below 1 become the first slot or chapter, while
  // numbers too high leave the choice alone, so two rows repeat the 11 and 4 set before them. The
  // last row passes the smallest int, where subtracting 1 first would overflow.
  struct Case {
    const char* call;
    int level, chapter;
  } const cases[] = {
      {"VMENU.MapSetCurrLevel()", 0, 0},
      {"VMENU.MapSetCurrLevel(3, 2)", 2, 1},
      {"VMENU.MapSetCurrLevel(0, 0)", 0, 0},
      {"VMENU.MapSetCurrLevel(12, 5)", 11, 4},
      {"VMENU.MapSetCurrLevel(13, 1)", 11, 4},
      {"VMENU.MapSetCurrLevel(1, 6)", 11, 4},
      {"VMENU.MapSetCurrLevel(-2147483648, 1)", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    GScript.DoString("%s", c.call);
    EXPECT_EQ(LuaInt("VMENU.MapGetCurrLevel()"), c.level);
    EXPECT_EQ(LuaInt("VMENU.MapGetCurrChapter()"), c.chapter);
  }
  // The last row left the choice at the first slot, so it is moved back to the twelfth level of
  // chapter 4.
  GScript.DoString("VMENU.MapSetCurrLevel(12, 5)");
  EXPECT_EQ(LuaText("VMENU.MapGetCurrLevelName()"), "m12");
  EXPECT_EQ(LuaInt("VMENU.MapGetCurrLevelCardIndex()"), 12);
  // Chapter 0 was never filled, yet its slot can be chosen: the texts are then empty and the card
  // index is nil.
  GScript.DoString("VMENU.MapSetCurrLevel(1, 1)");
  EXPECT_EQ(LuaText("VMENU.MapGetCurrLevelName()"), "") << "an empty slot";
  EXPECT_EQ(LuaText("VMENU.MapGetCurrLevelCardCondition()"), "");
  // Compared inside Lua, because LuaInt returns a plain int and could not show nil.
  EXPECT_EQ(LuaText("tostring(VMENU.MapGetCurrLevelCardIndex() == nil)"), "true");
}

TEST_F(MapTest, ResetNextLevelAndTheChosenLevelThroughLua) {
  Open(maptest::kTwoChapters);
  // The sixth level is the last of chapter 0, so the next one is the first of chapter 1.
  GScript.DoString("VMENU.MapSetCurrLevel(6, 1) VMENU.MapNextLevel()");
  // Runs frames until the wheel reaches its target angle, before the choice is read.
  Settle();
  EXPECT_EQ(LuaInt("VMENU.MapGetCurrChapter()"), 1);
  EXPECT_EQ(LuaInt("VMENU.MapGetCurrLevel()"), 0);
  EXPECT_EQ(LuaText("VMENU.MapGetCurrLevelName()"), "b1");
  EXPECT_EQ(LuaText("VMENU.MapGetCurrLevelCardCondition()"), "cond_b1");
  // The fixture passes the position in the whole list as card index: six levels come before b1, so
  // it gets 7.
  EXPECT_EQ(LuaInt("VMENU.MapGetCurrLevelCardIndex()"), 7);
  EXPECT_EQ(LuaText("VMENU.MapGetLevelCardCondition()"), "") << "no level started yet";
  GScript.DoString("VMENU.MapReset()");
  EXPECT_EQ(LuaInt("VMENU.MapGetCurrChapter()"), 0);
  EXPECT_EQ(LuaInt("VMENU.MapGetCurrLevel()"), 0);
  // Checked without Settle: the reset puts the wheel at 0 at once instead of turning it there.
  EXPECT_FLOAT_EQ(map->GetAngle(), 0.0f);
}

TEST_F(MapTest, WithoutAMapTheEntriesDoNothingAndAnswerNothing) {
  // Uninstalled before it is destroyed, so the Lua entries never reach a dead map. TearDown copes
  // with the map already gone, as resetting an empty unique_ptr does nothing.
  SetMapScreen(nullptr);
  map.reset();
  GScript.DoString(
      "VMENU.AddLevelToMap(0, 'x', 'X', '', '') VMENU.MapReset() VMENU.MapNextLevel() "
      "VMENU.MapSetCurrLevel(2, 2) VMENU.ActivateMap() VMENU.SwitchToMap(false) "
      "VMENU.SwitchToLevelSel()");
  // The answers without a map match those for an empty first slot: 0, empty texts and a nil card
  // index.
  EXPECT_EQ(LuaInt("VMENU.MapGetCurrLevel()"), 0);
  EXPECT_EQ(LuaInt("VMENU.MapGetCurrChapter()"), 0);
  EXPECT_EQ(LuaText("VMENU.MapGetCurrLevelName()"), "");
  EXPECT_EQ(LuaText("VMENU.MapGetLevelCardCondition()"), "");
  EXPECT_EQ(LuaText("tostring(VMENU.MapGetCurrLevelCardIndex() == nil)"), "true");
}

}  // namespace
