// The scoreboard's rules: the row order, team scores and departed frags,
// the font switch at 18 rows, game times, the mode read from MPCfg and the
// panels each mode makes.
#include <gtest/gtest.h>

#include "tests/ui/scoreboard/ScoreboardFixture.h"
#include "ui/menu/controls/MenuBorder.h"

namespace {

using scoretest::ScoreTest;
using NameList = std::vector<std::string>;

TEST_F(ScoreTest, RowsSortByTeamFragsKillsDeathsThenNameBytes) {
  Mode("'Team Deathmatch'");
  // Added in an order that puts none where it belongs.
  board->UpdatePlayer(Row(1, "blue low", 1, 0, 0, 0));
  board->UpdatePlayer(Row(2, "red fewer kills", 5, 1, 0, 1));
  board->UpdatePlayer(Row(3, "red more deaths", 5, 2, 3, 1));
  board->UpdatePlayer(Row(4, "red best", 6, 0, 9, 1));
  board->UpdatePlayer(Row(5, "red fewer deaths", 5, 2, 1, 1));
  board->UpdatePlayer(Row(6, "\xE9 high byte", 5, 2, 1, 1));
  board->UpdatePlayer(Row(7, "blue high", 9, 0, 0, 0));
  EXPECT_EQ(Names(), (NameList{"red best", "red fewer deaths", "\xE9 high byte", "red more deaths",
                               "red fewer kills", "blue high", "blue low"}))
      << "a name's bytes compare unsigned: 0xE9 after 'r'";

  // Rows equal in all five keys keep the order they had; an update that
  // makes a row overtake moves it.
  board->ClearAll();
  board->UpdatePlayer(Row(1, "same", 2, 2, 2));
  board->UpdatePlayer(Row(2, "same", 2, 2, 2));
  board->UpdatePlayer(Row(3, "same", 2, 2, 2));
  EXPECT_EQ(board->Player(0).clientNumber, 1);
  EXPECT_EQ(board->Player(2).clientNumber, 3);
  board->UpdatePlayer(Row(3, "same", 2, 2, 1));
  EXPECT_EQ(board->Player(0).clientNumber, 3) << "fewer deaths first";
  board->RemovePlayer(3);
  board->SetPlayerGameTime(99, 10);
  EXPECT_EQ(board->PlayerCount(), 2) << "an unknown client changes nothing";
}

TEST_F(ScoreTest, TeamScoresFollowFragChangesWithinATeamAndDepartedFragsAreKept) {
  Mode("'Team Deathmatch'");
  board->UpdatePlayer(Row(1, "A", 3, 0, 0, 0));  // joins with 3 frags: blue +3
  board->UpdatePlayer(Row(2, "B", 0, 0, 0, 1));
  board->UpdatePlayer(Row(2, "B", 4, 0, 0, 1));  // red +4
  board->UpdatePlayer(Row(1, "A", 1, 0, 0, 0));  // blue -2
  EXPECT_EQ(board->GetTeamScore(0), 1);
  EXPECT_EQ(board->GetTeamScore(1), 4);
  // A team switch with a frag change gives neither team the change.
  board->UpdatePlayer(Row(1, "A", 7, 0, 0, 1));
  EXPECT_EQ(board->GetTeamScore(0), 1);
  EXPECT_EQ(board->GetTeamScore(1), 4);
  EXPECT_EQ(board->Player(0).team, 1);
  // A team value other than 0 and 1 counts for red.
  board->UpdatePlayer(Row(3, "C", 2, 0, 0, 5));
  EXPECT_EQ(board->GetTeamScore(1), 6);

  // Leaving keeps the frags as the team's departed frags; the score stays.
  board->RemovePlayer(1);
  board->RemovePlayer(3);
  board->UpdatePlayer(Row(4, "D", 0, 0, 0, 0));
  board->UpdatePlayer(Row(4, "D", 5, 0, 0, 0));
  board->RemovePlayer(4);
  EXPECT_EQ(board->GetDepartedFrags(0), 5);
  EXPECT_EQ(board->GetDepartedFrags(1), 9);
  EXPECT_EQ(board->GetTeamScore(0), 6);
  EXPECT_EQ(board->PlayerCount(), 1);

  // Frags at the ends of int32 wrap instead of overflowing.
  board->UpdatePlayer(Row(8, "E", INT32_MAX, 0, 0, 0));
  board->UpdatePlayer(Row(8, "E", INT32_MIN, 0, 0, 0));
  board->RemovePlayer(8);

  // ClearAll zeroes scores and departed frags; the mode and limits stay.
  board->SetFragLimit("25");
  board->ClearAll();
  EXPECT_EQ(board->GetTeamScore(0), 0);
  EXPECT_EQ(board->GetDepartedFrags(1), 0);
  EXPECT_TRUE(board->IsTeamGame());
  EXPECT_EQ(std::string(MenuText(board->GetFragLimit())), "25");

  // Outside team games teams are 0 and no score moves.
  Mode("'Free For All'");
  board->UpdatePlayer(Row(1, "A", 3, 0, 0, 1));
  EXPECT_FALSE(board->IsTeamGame()) << "the first row reads the mode";
  EXPECT_EQ(board->Player(0).team, 0);
  EXPECT_EQ(board->GetTeamScore(0) + board->GetTeamScore(1), 0);
}

TEST_F(ScoreTest, TheFontShrinksAtTheEighteenthRowAndShowingRestoresIt) {
  board->Activate(true);
  EXPECT_EQ(std::string(MenuText(board->GetFontName())), "timesbd");
  EXPECT_EQ(board->GetFontSize(), 22);
  for (int client = 0; client < 17; ++client) board->UpdatePlayer(Row(client, "P"));
  EXPECT_EQ(board->GetFontSize(), 22) << "17 rows";
  board->UpdatePlayer(Row(17, "P"));
  EXPECT_EQ(board->GetFontSize(), 18) << "18 rows";
  board->UpdatePlayer(Row(17, "P", 4));
  EXPECT_EQ(board->GetFontSize(), 18) << "an update of a row keeps it";
  board->RemovePlayer(17);
  board->RemovePlayer(16);
  EXPECT_EQ(board->GetFontSize(), 18) << "removing rows keeps it";
  board->Activate(false);
  board->Activate(true);
  EXPECT_EQ(board->GetFontSize(), 22);
  board->UpdatePlayer(Row(40, "P"));
  EXPECT_EQ(board->GetFontSize(), 22) << "17 rows again";
}

TEST_F(ScoreTest, GameTimesReadAsMinutesAndSeconds) {
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {{0, "00:00"},
               {59, "00:59"},
               {60, "01:00"},
               {3725, "62:05"},
               {359999, "5999:59"},
               {-1, "00:00"},
               {INT32_MAX, "35791394:07"}};
  for (const auto& c : cases)
    EXPECT_EQ(std::string(MenuText(MPStatsBoard::GameTimeText(c.seconds))), c.text) << c.seconds;

  // A row's time runs from its joining, or from what the scripts set.
  Advance(1000.0);
  board->UpdatePlayer(Row(1, "A"));
  board->UpdatePlayer(Row(2, "B"));
  board->SetPlayerGameTime(2, 3725);
  board->Activate(true);
  Advance(10.5);
  std::vector<scoretest::Printed> frame = Frame();
  EXPECT_EQ(Find(frame, "62:15").text, "62:15");
  EXPECT_EQ(Find(frame, "00:10").text, "00:10") << "whole seconds of the engine clock";
  board->SetPlayerGameTime(2, INT32_MIN);
  board->SetPlayerGameTime(1, INT32_MAX);
  frame = Frame();
  EXPECT_EQ(board->PlayerCount(), 2) << "times at the ends of int32 are held, not overflowed";
}

TEST_F(ScoreTest, ShowingReadsTheModeFromTheScriptsUnlessADemoPlays) {
  const struct {
    const char* mode;
    bool team, capture, lms, ready;
  } cases[] = {
      {"'Team Deathmatch'", true, false, false, true},
      {"'Capture The Flag'", true, true, false, true},
      {"'Last Man Standing'", false, false, true, true},
      {"'Quillmoor'", false, false, false, true},
      {"'Duel'", false, false, false, true},
      {"'team deathmatch'", false, false, false, false},
      {"'Free For All'", false, false, false, false},
      {"7", false, false, false, false},
  };
  for (const auto& c : cases) {
    Mode(c.mode);
    board->Activate(!board->IsShown());
    EXPECT_EQ(board->IsTeamGame(), c.team) << c.mode;
    EXPECT_EQ(board->IsCaptureGame(), c.capture) << c.mode;
    EXPECT_EQ(board->IsLastManStanding(), c.lms) << c.mode;
    EXPECT_EQ(board->HasReadyColumn(), c.ready) << c.mode;
  }
  // Nil keeps the flags; so does a demo playing back; showing twice reads
  // nothing.
  Mode("'Capture The Flag'");
  board->Activate(!board->IsShown());
  Mode("nil");
  board->Activate(!board->IsShown());
  EXPECT_TRUE(board->IsCaptureGame());
  Mode("'Duel'");
  demo.playing = true;
  board->Activate(!board->IsShown());
  EXPECT_TRUE(board->IsCaptureGame());
  demo.playing = false;
  board->Activate(board->IsShown());
  EXPECT_TRUE(board->IsCaptureGame()) << "no change of the shown flag";
  GScript.DoString("MPCfg = nil");
  board->Activate(!board->IsShown());
  EXPECT_TRUE(board->IsCaptureGame());
}

TEST_F(ScoreTest, PanelsTakeTheLayoutOfTheModeTheyWereMadeInUntilCleared) {
  const struct {
    const char* mode;
    int mainW, mainH, mainColumns;
    bool second;
    int footerColumns, boardX;
  } cases[] = {
      {"'Free For All'", 824, 508, 7, false, 0, 100},
      {"'Duel'", 924, 508, 8, false, 0, 40},
      {"'Team Deathmatch'", 924, 274, 8, true, 2, 40},
  };
  for (const auto& c : cases) {
    board->Activate(false);
    board->ClearAll();
    Mode(c.mode);
    board->Activate(true);
    ASSERT_NE(board->MainPanel(), nullptr) << c.mode;
    EXPECT_EQ(board->MainPanel()->GetPanelWidth(), c.mainW) << c.mode;
    EXPECT_EQ(board->MainPanel()->GetPanelHeight(), c.mainH) << c.mode;
    EXPECT_EQ(board->MainPanel()->GetColumnsCount(), c.mainColumns) << c.mode;
    EXPECT_EQ(board->MainPanel()->GetHeader(), 44);
    EXPECT_EQ(board->SecondPanel() != nullptr, c.second) << c.mode;
    ASSERT_NE(board->FooterPanel(), nullptr);
    EXPECT_EQ(board->FooterPanel()->GetColumnsCount(), c.footerColumns) << c.mode;
    EXPECT_EQ(board->GetX(), c.boardX) << c.mode;
    EXPECT_EQ(board->GetY(), 100);
    EXPECT_EQ(board->MainPanel()->GetPosX(), c.boardX);
    EXPECT_EQ(board->FooterPanel()->GetPosY(), 608);
    if (c.second) {
      EXPECT_EQ(board->SecondPanel()->GetPosY(), 366);
    }
  }
  // A later mode change keeps the panels' columns (they are made once).
  board->Activate(false);
  Mode("'Free For All'");
  board->Activate(true);
  EXPECT_EQ(board->MainPanel()->GetColumnsCount(), 8);
  EXPECT_EQ(board->SecondPanel() != nullptr, true);
}

TEST_F(ScoreTest, TextsAndRowsAreHeldToTheirBounds) {
  const std::string longText(5000, 'x');
  board->SetFragLimit(longText.c_str());
  board->UpdatePlayer(Row(1, longText.c_str()));
  EXPECT_EQ(board->GetFragLimit().Len(), MPStatsBoard::kMaxText);
  EXPECT_EQ(board->Player(0).name.Len(), MPStatsBoard::kMaxText);
  for (int client = 2; client <= MPStatsBoard::kMaxRows + 5; ++client)
    board->UpdatePlayer(Row(client, "P"));
  EXPECT_EQ(board->PlayerCount(), MPStatsBoard::kMaxRows);
}

}  // namespace
