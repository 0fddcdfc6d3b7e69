// The sample game's multiplayer scripts on the headless engine in single
// player, told which side of a network game they play: the server's
// description for server browsers (data/lscripts/game.lua, through GAMESPY,
// which the test gives with the device's pings) and a client's own player
// (data/lscripts/netplayers.lua).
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

using SampleMultiplayer = SampleGameTest;

// A dedicated server shows no scoreboard, and its description kept the
// ping a client had as it joined (0) for good: the query answered "ping 0"
// for a client whose ping was 135 ms. It is described again every second.
TEST_F(SampleMultiplayer, ADedicatedServersDescriptionFollowsItsClientsPings) {
  ASSERT_TRUE(Run(kDescribed));
  ASSERT_TRUE(Run("Game.State = EngineState.DedicatedServer Game:AfterNewClientConnected(0)"));
  EXPECT_EQ(LuaText("Described.map"), "tworooms");
  EXPECT_EQ(LuaText("Described.players[0]"), "Player 1 ping 0 team 0");
  ASSERT_TRUE(Run("Pings[0] = 135"));
  for (int i = 0; i < 40; ++i) GameTick(1.0f / 30);
  EXPECT_EQ(LuaText("Described.players[0]"), "Player 1 ping 135 team 0");
  EXPECT_EQ(LuaText("Described.players[15]"), "nil") << "a dedicated server has no host player";
}

// A client's view looks from its player's eyes: the player's post, drawn,
// stood around the camera and hid the whole level (a joined player saw
// black with the scripts' lines over it). The client hides its own player
// as it takes the keys; the others' stay in sight.
TEST_F(SampleMultiplayer, AClientDoesNotDrawItsOwnPlayer) {
  ASSERT_TRUE(Run(R"(
Game.State = EngineState.MultiplayerClient
local function Post(x)
  local id = ENTITY.Create(1, NetPlayers.Package, 'player')
  WORLD.AddEntity(id)
  ENTITY.SetPosition(id, x, 1.75, 7.5)
  ENTITY.PO_Create(id, 100, NetPlayers.Size)
  return id
end
Own, Other = Post(2), Post(3.5)
NetPlayers.Ids[NET.GetClientID()] = Own
NetPlayers.Ids[7] = Other
)"));
  ASSERT_EQ(LuaText("ENTITY.PO_Exist(Own)"), "true");
  ASSERT_EQ(LuaText("ENTITY.IsDrawEnabled(Own)"), "true");
  GameTick(1.0f / 30);
  EXPECT_EQ(LuaText("NetPlayers.Driven == Own"), "true");
  EXPECT_EQ(LuaText("ENTITY.IsDrawEnabled(Own)"), "false");
  EXPECT_EQ(LuaText("ENTITY.IsDrawEnabled(Other)"), "true");
}

}  // namespace
}  // namespace enginetest
