// MPSTATS: the scripts' rows, limits, team scores and showing reach the
// board; required texts are checked; without a board nothing happens.
#include <gtest/gtest.h>

#include "tests/ui/scoreboard/ScoreboardFixture.h"

namespace {

using scoretest::ScoreTest;

// Drives the board through its MPSTATS Lua calls and checks what arrives, partly by reading the
// C++ board and partly by having Lua hand values back as text. The fixture installs the board
// before each test, so a script call and the board pointer reach the same object. Results travel
// through the Lua globals ok and result, which every run overwrites.
class ScoreLibraryTest : public ScoreTest {
 public:
  // The chunk becomes the body of a function under pcall, so a Lua error comes back as its message
  // instead of stopping the script. Only the first returned value is kept; a call with several
  // values has to be joined in Lua first. A chunk that returns nothing reads as "nil".
  std::string Run(const char* chunk) {
    GScript.DoString("ok, result = pcall(function() %s end) result = tostring(result)", chunk);
    const char* result = GScript.Globals()["result"].GetString();
    return result ? result : "";
  }
};

TEST_F(ScoreLibraryTest, ScriptsPushRowsLimitsAndScores) {
  Mode("'Team Deathmatch'");
  Run("MPSTATS.Update(3, 'Anna', 4, 5, 6, 35, 2, 1, 1, 0) "
      "MPSTATS.Update(7, 12, 1)");
  ASSERT_EQ(board->PlayerCount(), 2);
  const MPStatsPlayer& anna = board->Player(0);
  EXPECT_EQ(std::string(MenuText(anna.name)), "Anna");
  EXPECT_EQ(anna.clientNumber, 3);
  EXPECT_EQ(anna.frags, 4);
  EXPECT_EQ(anna.kills, 5);
  EXPECT_EQ(anna.deaths, 6);
  EXPECT_EQ(anna.ping, 35);
  EXPECT_EQ(anna.packetLoss, 2);
  EXPECT_EQ(anna.team, 1);
  EXPECT_EQ(anna.readyState, 1);
  EXPECT_EQ(std::string(MenuText(board->Player(1).name)), "12") << "a number is a text";
  // Both rows joined with frags: 1 for team 0 from client 7, whose team was left out, and Anna's 4
  // for team 1.
  EXPECT_EQ(Run("return table.concat({MPSTATS.GetTeamsScore()}, ',')"), "1,4");
  Run("MPSTATS.SetTeamsScore(10, 20)");
  EXPECT_EQ(Run("return table.concat({MPSTATS.GetTeamsScore()}, ',')"), "10,20");

  Run("MPSTATS.SetFragLimit(30) MPSTATS.SetTimeLimit('20') MPSTATS.SetTimeLeft('19:59') "
      "MPSTATS.SetCaptureLimit('3') MPSTATS.SetLMSLives('2')");
  EXPECT_EQ(std::string(MenuText(board->GetFragLimit())), "30");
  EXPECT_EQ(std::string(MenuText(board->GetTimeLimit())), "20");
  EXPECT_EQ(std::string(MenuText(board->GetTimeLeft())), "19:59");
  EXPECT_EQ(std::string(MenuText(board->GetCaptureLimit())), "3");
  EXPECT_EQ(std::string(MenuText(board->GetLMSLives())), "2");

  EXPECT_EQ(Run("return MPSTATS.IsActive()"), "false");
  Run("MPSTATS.Show()");
  EXPECT_EQ(Run("return MPSTATS.IsActive()"), "true");
  board->printed.clear();
  Run("MPSTATS.Draw()");
  EXPECT_FALSE(board->printed.empty());
  Run("MPSTATS.Hide()");
  EXPECT_FALSE(board->IsShown());

  Run("MPSTATS.SetPlayerGameTime(3, 125)");
  Run("MPSTATS.RemovePlayer(3)");
  EXPECT_EQ(board->PlayerCount(), 1);
  // Departed frags come from Anna's own 4, not from the team score of 20 set above.
  EXPECT_EQ(board->GetDepartedFrags(1), 4);
  Run("MPSTATS.ClearAll()");
  EXPECT_EQ(board->PlayerCount(), 0);
}

TEST_F(ScoreLibraryTest, MissingTextsAreArgumentErrorsAndNoBoardAnswersNothing) {
  const char* const calls[] = {"MPSTATS.Update(1)",           "MPSTATS.Update(1, {})",
                               "MPSTATS.SetFragLimit()",      "MPSTATS.SetTimeLeft(nil)",
                               "MPSTATS.SetCaptureLimit({})", "MPSTATS.SetLMSLives(true)",
                               "MPSTATS.SetTimeLimit()"};
  for (const char* call : calls) {
    // The error text caught by pcall is the result here, so a call that quietly succeeded would
    // give "nil" and fail.
    EXPECT_NE(Run(call).find("bad argument"), std::string::npos) << call;
  }
  EXPECT_EQ(board->PlayerCount(), 0);
  EXPECT_EQ(std::string(MenuText(board->GetFragLimit())), "0");

  SetScoreboard(nullptr);
  // select('#') counts returned values, so 0 means that both calls return nothing at all; a single
  // nil would count as 1.
  EXPECT_EQ(Run("return select('#', MPSTATS.IsActive()) + select('#', MPSTATS.GetTeamsScore())"),
            "0");
  Run("MPSTATS.Update(1, 'A') MPSTATS.Show() MPSTATS.Draw() MPSTATS.ClearAll()");
  // With the board back in place, the calls made in its absence must have left no row and no shown
  // flag behind.
  SetScoreboard(board.get());
  EXPECT_EQ(board->PlayerCount(), 0);
  EXPECT_FALSE(board->IsShown());
}

}  // namespace
