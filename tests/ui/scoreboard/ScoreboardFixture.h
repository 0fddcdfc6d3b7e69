#pragma once
// The scoreboard over the menu fixture (menutest::MenuTest: the HUD on the
// null renderer module with the view 1024 x 768, so layout units are
// pixels; a clock the test moves; the engine's Lua state). The scripts
// give the board's labels (TXT.MPStats, TXT.Menu.TeamName) and MPCfg; the
// board records what it prints and is installed as the engine's; its font
// "timesbd" is DejaVu Serif Bold.

#include <memory>
#include <string>
#include <vector>

#include "system/seams/EngineSeams.h"
#include "tests/ui/menu/MenuFixture.h"
#include "ui/scoreboard/MPStatsBoard.h"

namespace scoretest {

inline const char kScoreScripts[] =
    "TXT = { Menu = { TeamName = 'Team' }, MPStats = { Player = 'Player', Frags = 'Frags', "
    "  Score = 'Score', Kills = 'Kills', Deaths = 'Deaths', Ping = 'Ping', Time = 'Time', "
    "  PacketLoss = 'Loss', Ready = 'Ready', Break = 'Break', SpecShort = 'Spec', "
    "  FragLimit = 'Frag limit', TimeLimit = 'Time limit', TimeLeft = 'Time left', "
    "  CaptureLimit = 'Capture limit', LMSLives = 'Lives' } } "
    "MPCfg = { GameMode = 'Free For All' } ";

struct Printed {
  int x = 0;
  int y = 0;
  std::string text;
  uint32_t colour = 0;
};

class RecordingBoard final : public MPStatsBoard {
 public:
  std::vector<Printed> printed;

 protected:
  void PrintText(int px, int py, const char* text, uint32_t colour) override {
    printed.push_back(Printed{px, py, text, colour});
    MPStatsBoard::PrintText(px, py, text, colour);
  }
};

// A demo recorder that plays back or not.
class DemoSeam final : public NetworkSeam {
 public:
  bool IsDemoPlayingBack() override { return playing; }
  bool playing = false;
};

class ScoreTest : public menutest::MenuTest {
 public:
  void SetUp() override {
    menutest::MenuTest::SetUp();
    GScript.DoString("%s", kScoreScripts);
    scratch.Write("data/fonts/timesbd.ttf",
                  hudtest::ReadWhole("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"));
    EngineSeams seams;
    seams.network = &demo;
    previousSeams = SetEngineSeams(seams);
    board = std::make_unique<RecordingBoard>();
    previousBoard = SetScoreboard(board.get());
  }
  void TearDown() override {
    board.reset();
    SetScoreboard(previousBoard);
    SetEngineSeams(previousSeams);
    menutest::MenuTest::TearDown();
  }

  void Mode(const char* mode) { GScript.DoString("MPCfg.GameMode = %s", mode); }
  static MPStatsPlayer Row(int client, const char* name, int frags = 0, int kills = 0,
                           int deaths = 0, int team = 0, int spectator = 0) {
    MPStatsPlayer row;
    row.clientNumber = client;
    row.name = name;
    row.frags = frags;
    row.kills = kills;
    row.deaths = deaths;
    row.team = team;
    row.spectator = spectator;
    return row;
  }
  // The names of the rows, in the board's order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < board->PlayerCount(); ++i) names.push_back(MenuText(board->Player(i).name));
    return names;
  }
  // One frame of the board: what it printed.
  std::vector<Printed> Frame() {
    board->printed.clear();
    board->Draw();
    return board->printed;
  }
  // The first print of that text in the frame; text "" when none.
  static Printed Find(const std::vector<Printed>& frame, const std::string& text) {
    for (const Printed& p : frame)
      if (p.text == text) return p;
    return Printed{};
  }

  DemoSeam demo;
  EngineSeams previousSeams;
  std::unique_ptr<RecordingBoard> board;
  MPStatsBoard* previousBoard = nullptr;
};

}  // namespace scoretest
