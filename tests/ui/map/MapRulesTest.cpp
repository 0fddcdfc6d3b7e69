// The level map's rules: its buttons on the ring, the wheel's turn and the
// commit of a choice, NextLevel, the start of a level, Escape, and what the
// map refuses of the scripts.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/map/MapFixture.h"
#include "ui/menu/LoadingScreen.h"

namespace {

using maptest::MapTest;
using Sounds = std::vector<std::string>;

struct Spot {
  int x, y;
};

// Game.AddOn is set before each Open, because the ring built on opening follows it. Both cases run
// on one map, so the second also shows that reopening replaces the old ring.
TEST_F(MapTest, LevelButtonsStandOnTheRingOfSixOrOfTenWithTheAddOn) {
  const Spot six[] = {{240, 80}, {383, 161}, {383, 324}, {239, 409}, {100, 324}, {100, 161}};
  const Spot ten[] = {{240, 80},  {338, 110}, {399, 192}, {399, 294}, {340, 377},
                      {242, 409}, {145, 379}, {82, 294},  {82, 192},  {142, 110}};
  struct Case {
    bool addOn;
    const Spot* ring;
    int count;
  } const cases[] = {{false, six, 6}, {true, ten, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addOn);
    GScript.DoString(c.addOn ? "Game.AddOn = true" : "Game.AddOn = false");
    Open(maptest::kTwoChapters);
    ASSERT_EQ(int(map->LevelButtons().size()), c.count);
    EXPECT_EQ(map->FindItem(String::Sprintf("Level%d", c.count + 1)), nullptr);
    for (int i = 0; i < c.count; ++i) {
      const MenuItem* button = map->LevelButtons()[size_t(i)];
      EXPECT_EQ(button->GetPosX(), c.ring[i].x) << i;
      EXPECT_EQ(button->GetPosY(), c.ring[i].y) << i;
      const MenuItem* marker = map->FindItem(String::Sprintf("LevelSel%d", i + 1));
      ASSERT_NE(marker, nullptr);
      EXPECT_EQ(marker->GetPosX(), c.ring[i].x);
      const MenuItem* question = map->QuestionMarks()[size_t(i)];
      // The fourth question mark of the six stands at x 242 while its button stands at 239; with
      // the add-on, index 3 sits on its button at 399 like the others.
      EXPECT_EQ(question->GetPosX(), !c.addOn && i == 3 ? 242 : c.ring[i].x) << i;
      EXPECT_EQ(question->GetPosY(), c.ring[i].y) << i;
    }
    EXPECT_EQ(map->ChapterButtons().size(), c.addOn ? 0u : 5u);
    // The step is a full turn divided by the number of buttons: 6.2831853 / 6 = 1.0471976 and
    // 6.2831853 / 10 = 0.62831855.
    EXPECT_FLOAT_EQ(map->Step(), c.addOn ? 0.62831855f : 1.0471976f);
    map->Activate(false);
    EXPECT_EQ(map->LevelButtons().size(), 0u);
    EXPECT_EQ(map->GetLevelCount(0), 0) << "closing lets the levels go";
  }
}

// Follows one turn frame by frame. The angle grows with the square of the time since the turn
// began, 0.0001 + 6 * t * t, and the level becomes current only in the frame that reaches the
// target.
TEST_F(MapTest, AChosenLevelTurnsTheWheelOneStepInAboutPointFourTwoSeconds) {
  Open(maptest::kTwoChapters);
  ASSERT_EQ(map->GetCurrLevel(), 0);
  PressOn(map->LevelButtons()[1]);
  EXPECT_EQ(map->GetPendingLevel(), 1);
  EXPECT_EQ(Played(), (Sounds{"menu/mapselect/slide1"}));
  // The press's frame came before the choice; the next frame starts the
  // turn and leaves the wheel where it is.
  map->Render();
  EXPECT_FLOAT_EQ(map->GetAngle(), 0.0f);
  Advance(0.2);
  map->Render();
  EXPECT_NEAR(map->GetAngle(), 0.0001 + 6.0 * 0.2 * 0.2, 1e-4);
  EXPECT_EQ(map->GetCurrLevel(), 0) << "nothing is committed while the wheel turns";
  Advance(0.21);  // 0.41 s: 1.0087 rad, short of the step
  map->Render();
  EXPECT_LT(map->GetAngle(), map->GetTargetAngle());
  Advance(0.01);  // 0.42 s: past it, held at the step
  // The formula gives 0.0001 + 6 * 0.1764 = 1.0585 here, more than the step, so the angle is cut
  // back to 1.0471976. The same frame commits the level and gives the crystal its start action.
  map->Render();
  EXPECT_FLOAT_EQ(map->GetAngle(), 1.0471976f);
  EXPECT_EQ(map->GetCurrLevel(), 1);
  EXPECT_EQ(map->GetCrystal()->GetAction(), MapSelectScreen::StartAction());
}

// From level 7 to level 0 is a jump of seven, and the slide's number stops at five; jumps of one
// and two play slide1 and slide2 in the neighbouring tests. The turn has to end on angle 0, not a
// full turn further.
TEST_F(MapTest, TheWheelTurnsBackwardsAndAJumpOfSevenPlaysTheFifthSlide) {
  Open("{ {0,'a1','A1',1}, {0,'a2','A2',1}, {0,'a3','A3',1}, {0,'a4','A4',1}, "
       "  {0,'a5','A5',1}, {0,'a6','A6',1}, {0,'a7','A7',1}, {0,'a8','A8',1} }");
  map->SetCurrLevel(7, 0);
  map->NextLevel();  // the chapter's last: on to the first
  EXPECT_EQ(map->GetPendingLevel(), 0);
  EXPECT_EQ(Played(), (Sounds{"menu/mapselect/slide5"}));
  Settle();
  EXPECT_FLOAT_EQ(map->GetAngle(), 0.0f);
  EXPECT_EQ(map->GetCurrLevel(), 0);
  // Choosing the level already pending plays nothing.
  PressOn(map->LevelButtons()[0]);
  EXPECT_EQ(Played(), Sounds{});
}

// A chapter change is a turn to level 0 of the new chapter, here two steps back, hence slide2. The
// display chapter changes with the click, but GetChapter and GetCurrLevel change when the turn
// ends, so a reader in between still sees the old pair.
TEST_F(MapTest, AnotherChapterTurnsBackToItsFirstLevelThenIsCommitted) {
  Open(maptest::kTwoChapters);
  PressOn(map->LevelButtons()[2]);
  Settle();
  ASSERT_EQ(map->GetCurrLevel(), 2);
  // Empties the record of the slide that led to level 2, so that the next read holds the chapter's
  // slide alone.
  Played();
  PressOn(map->ChapterButtons()[1]);
  EXPECT_EQ(map->GetDisplayChapter(), 1);
  EXPECT_EQ(map->GetChapter(), 0) << "the chapter waits for the wheel";
  EXPECT_EQ(Played(), (Sounds{"menu/mapselect/slide2"}));
  Settle();
  EXPECT_EQ(map->GetChapter(), 1);
  EXPECT_EQ(map->GetCurrLevel(), 0);
  EXPECT_EQ(map->GetCrystal()->GetAction(), MapSelectScreen::StartAction());
  // A chapter without levels cannot be chosen.
  PressOn(map->ChapterButtons()[3]);
  EXPECT_EQ(map->GetDisplayChapter(), 1);
}

// Each row is chapter, name, title and a number for the level's state. Levels with 0 or 3 there
// can still be chosen and become current, but the crystal gets an empty action, so its click is
// not taken and no start begins. An empty title is stricter: the press on that button does not
// even make the level pending.
TEST_F(MapTest, ALevelThatCannotBePlayedLeavesTheCrystalWithoutAction) {
  Open("{ {0,'a1','A1',1}, {0,'a2','A2',0}, {0,'a3','A3',3}, {0,'a4','',1} }");
  for (int j : {1, 2}) {
    SCOPED_TRACE(j);
    PressOn(map->LevelButtons()[size_t(j)]);
    Settle();
    EXPECT_EQ(map->GetCurrLevel(), j);
    EXPECT_EQ(map->GetCrystal()->GetAction().Len(), 0);
    EXPECT_EQ(map->GetCrystal()->GetAcceptSound(), String("misc/card-cannot_use"));
    EXPECT_FALSE(ClickOn(map->GetCrystal()));
    EXPECT_FALSE(map->Starting());
  }
  // A level without a title cannot be chosen.
  PressOn(map->LevelButtons()[3]);
  EXPECT_EQ(map->GetPendingLevel(), 2);
}

// The search passes over state 3 and takes 1 or 2. In the third row it begins at level 0 of
// chapter 4, passes over f, wraps to chapter 0 and takes a. In the fourth it wraps too but passes
// over a and takes b, so the wrap does not simply land on level 0.
TEST_F(MapTest, NextLevelSkipsUnavailableLevelsAndWrapsAfterTheFifthChapter) {
  struct Case {
    const char* levels;
    int level, chapter;  // the start (0-based)
    int pending, display;  // where NextLevel turns
  } const cases[] = {
      {"{ {0,'a','A',2}, {0,'b','B',3}, {0,'c','C',1} }", 0, 0, 2, 0},
      {"{ {0,'a','A',2}, {0,'b','B',3}, {1,'c','C',1} }", 0, 0, 0, 1},
      {"{ {0,'a','A',2}, {4,'e','E',1}, {4,'f','F',3} }", 0, 4, 0, 0},
      {"{ {0,'a','A',3}, {0,'b','B',1}, {4,'e','E',2} }", 0, 4, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    Open(c.levels);
    ASSERT_TRUE(map->SetCurrLevel(c.level, c.chapter));
    EXPECT_TRUE(map->NextLevel());
    EXPECT_EQ(map->GetPendingLevel(), c.pending);
    EXPECT_EQ(map->GetDisplayChapter(), c.display);
    Settle();
    EXPECT_EQ(map->GetCurrLevel(), c.pending);
    EXPECT_EQ(map->GetChapter(), c.display);
    map->Activate(false);
  }
}

// With no level to take, wrapping after the last chapter could go round for ever, so the search
// has to end by itself, on an empty table too. A failed search leaves the pending level and the
// display chapter alone.
TEST_F(MapTest, NextLevelEndsWhenNoReachableLevelCanBePlayed) {
  struct Case {
    const char* levels;
    int level, chapter;
  } const cases[] = {
      {"{ {0,'a','A',3}, {0,'b','B',3}, {2,'c','C',3} }", 1, 0},
      {"{}", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    Open(c.levels);
    map->SetCurrLevel(c.level, c.chapter);
    EXPECT_FALSE(map->NextLevel());
    EXPECT_EQ(map->GetPendingLevel(), c.level);
    EXPECT_EQ(map->GetDisplayChapter(), c.chapter);
    EXPECT_EQ(map->GetLastLevel(), c.level);
    EXPECT_EQ(Played(), Sounds{});
    map->Activate(false);
  }
}

// Drives the start by the clock: the click begins the fade, the frame at 0.5 s changes nothing
// yet, and the frame at 1.1 s names the level, shows the loading screen and defers the Lua text.
TEST_F(MapTest, TheCrystalFadesForASecondThenDefersTheStartEveryFrame) {
  Open(maptest::kTwoChapters);
  WriteTexture("HUD/loading/loading", 8, 8);
  PressOn(map->LevelButtons()[1]);
  Settle();
  EXPECT_TRUE(ClickOn(map->GetCrystal()));
  EXPECT_TRUE(map->Starting());
  EXPECT_EQ(Deferred(), "");
  // Every click and key is refused during the fade.
  EXPECT_FALSE(map->SendEvent(kMenuPress, 27, nullptr));
  EXPECT_FALSE(PressOn(map->LevelButtons()[3]));
  EXPECT_EQ(map->GetPendingLevel(), 1);
  Advance(0.5);
  map->Render();
  EXPECT_EQ(Deferred(), "");
  EXPECT_FALSE(menu->GetLoadingScreen().Active());
  // Lev must exist by the frame that ends the fade, since that frame assigns Lev._Name. The name
  // put in here differs from a2, so the check sees a real assignment.
  GScript.DoString("Lev = { _Name = 'NoName' }");
  Advance(0.6);
  map->Render();
  EXPECT_EQ(Deferred(), "VMENU.SwitchToMap(false); EDITOR.PostMessage(1,0)");
  EXPECT_EQ(GScript.Globals()["Lev"]["_Name"].GetString(), std::string("a2"));
  EXPECT_EQ(map->GetLastLevel(), 1);
  EXPECT_EQ(map->GetLevelCardCondition(), String("cond_a2"));
  EXPECT_TRUE(menu->GetLoadingScreen().Active());
  EXPECT_EQ(menu->GetLoadingScreen().GetPictureName(), String("pic_a2"));
  // Cleared by hand, so that finding the text again proves a new write by the next Render.
  input->SetLuaToDo("");
  map->Render();
  EXPECT_EQ(Deferred(), "VMENU.SwitchToMap(false); EDITOR.PostMessage(1,0)")
      << "again every frame until the map closes";
}

TEST_F(MapTest, TheStartGoesOnWithoutTheFadePicture) {
  GScript.DoString("Lev = { _Name = 'NoName' }");
  Open(maptest::kTwoChapters);
  EXPECT_TRUE(ClickOn(map->GetCrystal()));
  EXPECT_TRUE(map->Starting());
  Advance(1.1);
  map->Render();
  EXPECT_EQ(Deferred(), "VMENU.SwitchToMap(false); EDITOR.PostMessage(1,0)");
  EXPECT_EQ(GScript.Globals()["Lev"]["_Name"].GetString(), std::string("a1"));
}

// The level's name reaches Lev._Name as the string it is, whatever it
// holds: it is no part of the Lua text the start runs. Without a Lev table
// the assignment fails as Lua's would (said through _ALERT) and the map
// only closes.
TEST_F(MapTest, TheStartNamesTheLevelByValueWhateverItsName) {
  GScript.DoString(
      "function _ALERT(m) note('alert') end "
      "function Exit() note('exit') end");
  // Each name would go wrong if pasted into Lua text: the first ends a single-quoted string, the
  // second a long bracket, the third would call Exit, the fourth holds quotes and a backslash that
  // would be read as an escape, and the empty one could pass for no name.
  const std::string names[] = {"it's", "a]]b", "x'); Exit() --", "\"q\"\\n", ""};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    lua_State* L = GScript.GetState();
    lua_newtable(L);
    lua_setglobal(L, "levels");
    GScript.DoString("table.insert(levels, {0, '', 'One', 1})");
    lua_getglobal(L, "levels");
    lua_rawgeti(L, -1, 1);
    // The bytes go into field 2 of the row through the C interface, with their length, so the test
    // itself need not quote the name. lua_rawseti takes the string off the stack, which leaves the
    // table and the row for the pop of two.
    lua_pushlstring(L, name.data(), name.size());
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);
    GScript.DoString("Lev = { _Name = 'NoName' }");
    map->Activate(true);
    Calls();
    input->SetLuaToDo("");
    EXPECT_TRUE(ClickOn(map->GetCrystal()));
    Advance(1.1);
    map->Render();
    EXPECT_EQ(Deferred(), "VMENU.SwitchToMap(false); EDITOR.PostMessage(1,0)");
    lua_getglobal(L, "Lev");
    lua_getfield(L, -1, "_Name");
    size_t length = 0;
    const char* named = lua_tolstring(L, -1, &length);
    EXPECT_EQ(std::string(named ? named : "<none>", named ? length : 6), name);
    lua_pop(L, 2);
    const std::string calls = Calls();
    EXPECT_EQ(calls.find("alert"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("exit"), std::string::npos) << calls;
    map->Activate(false);
  }
  GScript.DoString("Lev = nil");
  Open(maptest::kTwoChapters);
  input->SetLuaToDo("");
  EXPECT_TRUE(ClickOn(map->GetCrystal()));
  Advance(1.1);
  map->Render();
  EXPECT_EQ(Deferred(), "VMENU.SwitchToMap(false)");
  EXPECT_NE(Calls().find("alert"), std::string::npos);
}

// The release acts only after a press the map has taken, so a release whose press went elsewhere
// does not leave the map.
TEST_F(MapTest, EscapePressedAndReleasedGoesBackToTheMenu) {
  Open(maptest::kTwoChapters);
  EXPECT_FALSE(map->SendEvent(kMenuRelease, 27, nullptr)) << "a release alone goes to the buttons";
  EXPECT_EQ(Deferred(), "");
  EXPECT_TRUE(map->SendEvent(kMenuPress, 27, nullptr));
  EXPECT_TRUE(map->SendEvent(kMenuRelease, 27, nullptr));
  EXPECT_EQ(Deferred(), "VMENU.SwitchToMenu()");
  input->SetLuaToDo("");
  EXPECT_TRUE(ClickOn(map->GetCardButton()));
  EXPECT_EQ(Deferred(), "VMENU.SwitchToBoard()");
}

TEST_F(MapTest, InDaydreamTheCardButtonIsDisabled) {
  GScript.DoString("Game.Difficulty = 0");
  Open(maptest::kTwoChapters);
  EXPECT_TRUE(map->GetCardButton()->IsDisabled());
  EXPECT_EQ(map->GetCardButton()->GetDesc(), String("No cards in daydream"));
  EXPECT_FALSE(ClickOn(map->GetCardButton()));
  EXPECT_EQ(Deferred(), "");
}

TEST_F(MapTest, TheMapRefusesChaptersAndSlotsBeyondItsTables) {
  MapLevel level;
  level.name = "x";
  level.title = "X";
  for (int chapter : {-1, 5, 1000}) EXPECT_FALSE(map->AddLevel(chapter, level)) << chapter;
  for (int i = 0; i < MapSelectScreen::kSlots; ++i) EXPECT_TRUE(map->AddLevel(2, level)) << i;
  EXPECT_FALSE(map->AddLevel(2, level)) << "a thirteenth level";
  EXPECT_EQ(map->GetLevelCount(2), 12);

  struct Case {
    int level, chapter;
    bool taken;
    int gotLevel, gotChapter;
  } const cases[] = {
      {-3, -1, true, 0, 0}, {11, 4, true, 11, 4}, {12, 0, false, 11, 4},
      {0, 5, false, 11, 4}, {2147483647, 0, false, 11, 4},
  };
  // The cases build on one another: negative numbers are raised to 0, (11, 4) is the last place
  // there is, and each refused pair after it must leave 11 and 4 standing. Adding 1 to 2147483647
  // before comparing would overflow an int.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << "," << c.chapter);
    EXPECT_EQ(map->SetCurrLevel(c.level, c.chapter), c.taken);
    EXPECT_EQ(map->GetCurrLevel(), c.gotLevel);
    EXPECT_EQ(map->GetChapter(), c.gotChapter);
  }
  // The map stands on slot 11 of chapter 4, which was not filled, as the twelve levels went into
  // chapter 2. SetCurrLevel checks the bounds, not whether a level is there.
  EXPECT_EQ(map->GetCurrLevelName().Len(), 0) << "an empty slot has no name";
}

// Level 11 has no button on the ring of six, so the frame drawn there and the turn away from it
// must manage without one. The other chapters are empty, so NextLevel comes back to level 0.
TEST_F(MapTest, TwelveLevelsInAChapterShowOnlyTheSixButtons) {
  std::string levels = "{";
  for (int i = 0; i < 12; ++i) levels += "{0,'l" + std::to_string(i) + "','L',1},";
  Open(levels + "}");
  ASSERT_TRUE(map->SetCurrLevel(11, 0));
  map->Render();
  map->NextLevel();
  Settle();
  EXPECT_EQ(map->GetCurrLevel(), 0);
}

}  // namespace
