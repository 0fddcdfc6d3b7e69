// The scoreboard's frame: the header, the two team tables with their own
// row numbers, the ready texts' colours, players and spectators outside
// team games, and the footer with limits cut to their length.
#include <gtest/gtest.h>

#include "tests/ui/scoreboard/ScoreboardFixture.h"
#include "ui/hud/HUD.h"

namespace {

using scoretest::Printed;
using scoretest::ScoreTest;

class ScoreDrawingTest : public ScoreTest {
 public:
  // The board font's line height, as the board sees it.
  int LineHeight() {
    hud.SetFont(MenuText(board->GetFontName()), board->GetFontSize());
    return hud.GetTextHeight();
  }
  // Every print at that y, left to right as printed.
  static std::vector<std::string> Line(const std::vector<Printed>& frame, int y) {
    std::vector<std::string> texts;
    for (const Printed& p : frame)
      if (p.y == y) texts.push_back(p.text);
    return texts;
  }
};

TEST_F(ScoreDrawingTest, TwoTeamTablesNumberTheirOwnRowsAndColourTheReadyTexts) {
  Mode("'Team Deathmatch'");
  MPStatsPlayer blue = Row(1, "Anna", 7, 6, 2, 0);
  blue.ping = 35;
  blue.packetLoss = 3;
  blue.readyState = 1;
  board->UpdatePlayer(blue);
  board->UpdatePlayer(Row(2, "Bert", 2, 1, 4, 0));
  MPStatsPlayer red = Row(3, "Cleo", 5, 5, 1, 1);
  red.readyState = 2;
  board->UpdatePlayer(red);
  board->UpdatePlayer(Row(4, "Watcher", 0, 0, 0, 0, 1));
  board->SetFragLimit("30");
  board->SetTimeLeft("12:00");
  board->Activate(true);
  const std::vector<Printed> frame = Frame();
  const int th = LineHeight();

  // Board at (40, 100), view 1024 x 768: layout units are pixels.
  EXPECT_EQ(Line(frame, 116), (std::vector<std::string>{"Player", "Frags", "Kills", "Deaths",
                                                        "Ping", "Time", "Loss", "Ready"}));
  const Printed player = Find(frame, "Player");
  EXPECT_EQ(player.colour, MPStatsBoard::kHeaderColour);
  EXPECT_EQ(player.x, int((240.0f - float(hud.GetTextWidth("Player"))) * 0.5f + 40.0f))
      << "the header's first text is centred in its column";
  EXPECT_EQ(Find(frame, "Ready").colour, MPStatsBoard::kRed);

  // Blue rows 1 and 2 in the main table, red row 1 in the second.
  const Printed anna = Find(frame, "Anna");
  EXPECT_EQ(anna.y, 1 * th + 138);
  EXPECT_EQ(anna.x, 54);
  EXPECT_EQ(anna.colour, MPStatsBoard::kRowColour);
  EXPECT_EQ(Find(frame, "Bert").y, 2 * th + 138);
  EXPECT_EQ(Find(frame, "Cleo").y, 1 * th + 364);
  EXPECT_EQ(Line(frame, anna.y),
            (std::vector<std::string>{"Anna", "7", "6", "2", "35", "00:00", "3%", "OK"}));
  EXPECT_EQ(Find(frame, "OK").colour, MPStatsBoard::kBlue);
  EXPECT_EQ(Find(frame, "Break").colour, MPStatsBoard::kRed);
  const Printed ok = Find(frame, "OK");
  EXPECT_EQ(ok.x, int((120.0f - float(hud.GetTextWidth("OK"))) * 0.5f + 854.0f));
  const Printed ping = Find(frame, "35");
  EXPECT_EQ(ping.x, int((90.0f - float(hud.GetTextWidth("35"))) * 0.5f + 40.0f + 510.0f));
  EXPECT_EQ(Find(frame, "Watcher").text, "") << "no spectators in team games";

  // Footer: 5 pixels above the panel's place, the limit, time left and
  // both team scores in their colours.
  const int footerY = int((70.0f - float(th)) * 0.5f + 603.0f);
  EXPECT_EQ(Line(frame, footerY), (std::vector<std::string>{"Frag limit: 30", "Time left: 12:00",
                                                            "Team Blue: 9", "Team Red: 5"}));
  EXPECT_EQ(Find(frame, "Frag limit: 30").x, 60);
  EXPECT_EQ(Find(frame, "Team Blue: 9").colour, MPStatsBoard::kBlue);
  EXPECT_EQ(Find(frame, "Team Red: 5").x, 700);
}

TEST_F(ScoreDrawingTest, OutsideTeamGamesSpectatorsFollowASeparatorRow) {
  MPStatsPlayer watcher = Row(9, "Watcher", 0, 0, 0, 0, 1);
  watcher.ping = 80;
  board->UpdatePlayer(watcher);
  board->UpdatePlayer(Row(1, "Anna", 3));
  board->UpdatePlayer(Row(2, "Bert", 1));
  board->Activate(true);
  const std::vector<Printed> frame = Frame();
  const int th = LineHeight();
  EXPECT_EQ(board->GetX(), 100) << "no ready column: the narrow board";
  EXPECT_EQ(Find(frame, "Anna").y, 1 * th + 138);
  EXPECT_EQ(Find(frame, "Bert").y, 2 * th + 138);
  const Printed separator = Find(frame, "-------------------------");
  EXPECT_EQ(separator.y, 3 * th + 138);
  EXPECT_EQ(Line(frame, 4 * th + 138),
            (std::vector<std::string>{"Watcher", "Spec", "-", "-", "80", "-", "-"}))
      << "no ready text without the ready column";
  EXPECT_EQ(Find(frame, "Ready").text, "");

  // Spectators alone: no separator, their rows after the place it would be.
  board->RemovePlayer(1);
  board->RemovePlayer(2);
  const std::vector<Printed> alone = Frame();
  EXPECT_EQ(Find(alone, "-------------------------").text, "");
  EXPECT_EQ(Find(alone, "Watcher").y, 2 * th + 138);

  // Last man standing names the lives limit, capture games the capture
  // limit and "Score".
  board->Activate(false);
  board->ClearAll();
  Mode("'Last Man Standing'");
  board->SetLMSLives("3");
  board->Activate(true);
  EXPECT_EQ(Find(Frame(), "Lives: 3").x, 120);
  board->Activate(false);
  board->ClearAll();
  Mode("'Capture The Flag'");
  board->SetCaptureLimit("5");
  board->Activate(true);
  const std::vector<Printed> capture = Frame();
  EXPECT_EQ(Find(capture, "Capture limit: 5").x, 60);
  EXPECT_EQ(Find(capture, "Score").y, 116);
}

TEST_F(ScoreDrawingTest, FooterTextsOfAnyLengthAreCutNeverWrittenPast) {
  const std::string limit(MPStatsBoard::kMaxText, '9');
  board->SetFragLimit(limit.c_str());
  board->SetTimeLeft(std::string(300, '7').c_str());
  board->Activate(true);
  const std::vector<Printed> frame = Frame();
  const std::string first = "Frag limit: " + limit.substr(0, MPStatsBoard::kFooterText - 12);
  EXPECT_EQ(Find(frame, first).text, first);
  EXPECT_EQ(first.size(), size_t(MPStatsBoard::kFooterText));
  const std::string second = "Time left: " + std::string(MPStatsBoard::kFooterText - 11, '7');
  EXPECT_EQ(Find(frame, second).text, second);
  board->Activate(false);
  EXPECT_TRUE(Frame().empty()) << "a hidden board draws nothing";
}

}  // namespace
