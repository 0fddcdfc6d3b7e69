// The sample game's description of its server for server browsers
// (data/lscripts/game.lua, through GAMESPY): the game runs headless in
// single player, told it serves, with GAMESPY and the device's pings given
// by the test.
#include <string>

#include "tests/system/SampleGame.h"

namespace enginetest {
namespace {

constexpr const char* kDescribed = R"(
Described = { players = {} }
GAMESPY = {
  SetServerInfo = function(version, host, password, map, mode, most)
    Described.map, Described.mode, Described.most = map, mode, most
  end,
  RemoveAllPlayers = function() Described.players = {} end,
  SetPlayerInfo = function(slot, name, score, ping, deaths, team)
    Described.players[slot] = string.format('%s ping %d team %d', name, ping, team)
  end,
  SetGameMode = function() end,
}
Pings = { [0] = 0 }
NET.GetClientPing = function(client) return Pings[client] or 9999 end
Game.Map = '../Data/maps/tworooms.mpk'
)";

using SampleServer = SampleGameTest;

// A dedicated server shows no scoreboard, and its description kept the
// ping a client had as it joined (0) for good: the query answered "ping 0"
// for a client whose ping was 135 ms. It is described again every second.
TEST_F(SampleServer, ADedicatedServersDescriptionFollowsItsClientsPings) {
  ASSERT_TRUE(Run(kDescribed));
  ASSERT_TRUE(Run("Game.State = EngineState.DedicatedServer Game:AfterNewClientConnected(0)"));
  EXPECT_EQ(LuaText("Described.map"), "tworooms");
  EXPECT_EQ(LuaText("Described.players[0]"), "Player 1 ping 0 team 0");
  ASSERT_TRUE(Run("Pings[0] = 135"));
  for (int i = 0; i < 40; ++i) GameTick(1.0f / 30);
  EXPECT_EQ(LuaText("Described.players[0]"), "Player 1 ping 135 team 0");
  EXPECT_EQ(LuaText("Described.players[15]"), "nil") << "a dedicated server has no host player";
}

}  // namespace
}  // namespace enginetest
