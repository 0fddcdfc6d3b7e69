// The sample game's scoreboard (data/lscripts/scoreboard.lua) on the
// scoreboard fixture: in a multiplayer game the board lists this side and
// the clients that joined with the pings the device measures, refreshed
// every second; the scoreboard key shows it while held, and the frame's
// drawing hook draws it; a client that leaves goes from it; in single
// player nothing happens.
#include <gtest/gtest.h>

#include "tests/ui/scoreboard/ScoreboardFixture.h"

namespace {

class SampleScoreboardTest : public scoretest::ScoreTest {
 public:
  void SetUp() override {
    ScoreTest::SetUp();
    ASSERT_TRUE(GScript.DoFile(VEX_SOURCE_DIR "/data/lscripts/main/definitions.lua"));
    ASSERT_TRUE(GScript.DoFile(VEX_SOURCE_DIR "/data/lscripts/scoreboard.lua"));
    // The key and the device's figures, as the test says.
    GScript.DoString(
        "Game.State = EngineState.MultiplayerServer Cfg = { PlayerName = 'Host' } "
        "held = false pings = { [255] = 0, [0] = 42, [1] = 7 } "
        "function Scoreboard.Held() return held end "
        "function Scoreboard.Ping(client) return pings[client] end "
        "function Scoreboard.Loss(client) return 1 end ");
  }
  const MPStatsPlayer* Client(int number) {
    for (int i = 0; i < board->PlayerCount(); ++i)
      if (board->Player(i).clientNumber == number) return &board->Player(i);
    return nullptr;
  }
};

TEST_F(SampleScoreboardTest, TheBoardListsTheSidesWithTheirPingsAndShowsWhileTheKeyIsHeld) {
  GScript.DoString("held = true Scoreboard:Tick(2)");
  EXPECT_EQ(board->PlayerCount(), 0) << "nothing before the game plays";
  EXPECT_FALSE(board->IsShown());
  GScript.DoString("held = false Scoreboard:OnPlay() Scoreboard:Joined(0, 'Player 1') "
                   "Scoreboard:Tick(0.02)");
  ASSERT_NE(Client(255), nullptr);
  EXPECT_EQ(std::string(MenuText(Client(255)->name)), "Host");
  ASSERT_NE(Client(0), nullptr);
  EXPECT_EQ(Client(0)->ping, 42);
  EXPECT_EQ(Client(0)->packetLoss, 1);
  EXPECT_FALSE(board->IsShown());

  // Pings are read again once a second has gone.
  GScript.DoString("pings[0] = 60 Scoreboard:Tick(0.5)");
  EXPECT_EQ(Client(0)->ping, 42);
  GScript.DoString("Scoreboard:Tick(0.6)");
  EXPECT_EQ(Client(0)->ping, 60);

  GScript.DoString("held = true Scoreboard:Tick(0.02)");
  EXPECT_TRUE(board->IsShown());
  board->printed.clear();
  GScript.DoString("Hud._mpStatsDrawFunc()");
  bool drawn = false;
  for (const scoretest::Printed& p : board->printed) drawn = drawn || p.text == "Player 1";
  EXPECT_TRUE(drawn);
  GScript.DoString("held = false Scoreboard:Tick(0.02)");
  EXPECT_FALSE(board->IsShown());

  GScript.DoString("Scoreboard:Left(0)");
  EXPECT_EQ(Client(0), nullptr);
  EXPECT_NE(Client(255), nullptr);

  // In single player the board is left alone.
  GScript.DoString("Game.State = EngineState.SinglePlayer held = true Scoreboard:Tick(2)");
  EXPECT_FALSE(board->IsShown());
}

}  // namespace

namespace {

// A server set to Team Deathmatch with a frag limit of 20 and 15 minutes:
// the board is a team game's, the host and a client on the two teams, and
// its footer shows the limits and the time left, counting down.
TEST_F(SampleScoreboardTest, ATeamGamesBoardShowsItsTeamsAndTheConfiguredLimits) {
  GScript.DoString("Cfg.GameMode = 'Team Deathmatch' Cfg.FragLimit = 20 Cfg.TimeLimit = 15 "
                   "Scoreboard:OnPlay() Scoreboard:Joined(0, 'Player 1') Scoreboard:Tick(0.01)");
  EXPECT_TRUE(board->IsTeamGame());
  ASSERT_NE(Client(0), nullptr);
  ASSERT_NE(Client(255), nullptr);
  EXPECT_NE(Client(0)->team, Client(255)->team);
  EXPECT_EQ(std::string(board->GetFragLimit().AsChar()), "20");
  EXPECT_EQ(std::string(board->GetTimeLimit().AsChar()), "15");
  EXPECT_EQ(std::string(board->GetTimeLeft().AsChar()), "15:00");
  GScript.DoString("Scoreboard:Tick(61)");
  EXPECT_EQ(std::string(board->GetTimeLeft().AsChar()), "13:59");
}

}  // namespace

namespace {

// A message of the scripts' own: what is written is read back in order.
constexpr const char kMessages[] = R"(
NET = {
  MsgCreate = function() return { at = 0 } end,
  MsgWriteVar = function(m, kind, value) table.insert(m, value) end,
  MsgReadVar = function(m, kind) m.at = m.at + 1 return m[m.at] end,
  MsgSend = function(m, reliable) Sent = m end,
}
)";

// A client's board showed itself alone, with its own configuration's mode
// and limits: a player on a Team Deathmatch server saw a free-for-all board
// of one row. The server shares its board every second, and the client
// shows every side with the pings the server measures, the two teams and
// the server's limits; a board that does not read whole changes nothing.
TEST_F(SampleScoreboardTest, AClientShowsTheBoardItsServerShares) {
  ASSERT_TRUE(GScript.DoBuffer(kMessages, "=messages"));
  GScript.DoString("Cfg.GameMode = 'Team Deathmatch' Cfg.FragLimit = 20 Cfg.TimeLimit = 15 "
                   "Scoreboard:OnPlay() Scoreboard:Joined(0, 'Player 1') "
                   "Scoreboard:Joined(1, 'Player 2') Scoreboard:Tick(61)");
  ASSERT_TRUE(GScript.DoBuffer("assert(Sent and Sent[1] == 'board') Board = Sent", "=sent"));

  // The second client, configured for a free-for-all game of its own.
  GScript.DoString("Game.State = EngineState.MultiplayerClient "
                   "Cfg = { PlayerName = 'Player 2', GameMode = 'Free For All' } "
                   "Scoreboard.Clients = {} Scoreboard:OnPlay() Scoreboard:Tick(0.02)");
  EXPECT_FALSE(board->IsTeamGame());
  ASSERT_EQ(board->PlayerCount(), 1);
  // The client tells its server its name.
  ASSERT_TRUE(GScript.DoBuffer("assert(Sent[1] == 'name' and Sent[2] == 'Player 2')", "=name"));

  GScript.DoString("Damaged = { at = 0 } for i = 1, 8 do Damaged[i] = Board[i] end "
                   "Damaged.at = 1 Scoreboard:FromServer(Damaged)");
  EXPECT_FALSE(board->IsTeamGame()) << "a board cut short";
  ASSERT_EQ(board->PlayerCount(), 1);

  GScript.DoString("Board.at = 1 Scoreboard:FromServer(Board)");
  EXPECT_TRUE(board->IsTeamGame());
  ASSERT_EQ(board->PlayerCount(), 3);
  ASSERT_NE(Client(255), nullptr);
  EXPECT_EQ(std::string(MenuText(Client(255)->name)), "Host");
  ASSERT_NE(Client(0), nullptr);
  ASSERT_NE(Client(1), nullptr);
  EXPECT_EQ(Client(0)->ping, 42);
  EXPECT_EQ(Client(1)->ping, 7);
  EXPECT_EQ(Client(1)->team, Client(255)->team);
  EXPECT_NE(Client(0)->team, Client(255)->team);
  EXPECT_EQ(std::string(board->GetFragLimit().AsChar()), "20");
  EXPECT_EQ(std::string(board->GetTimeLeft().AsChar()), "13:59");
}

}  // namespace
