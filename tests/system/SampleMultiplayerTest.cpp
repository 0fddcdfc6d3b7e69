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
    Described.password = password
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

// The description hands the network device the password its handshake
// checks. A dedicated server started with "+password secret" (which the
// engine gives the scripts as VexMenu.passwd) was described with the
// configuration's empty ServerPassword, and took every client without one;
// the configuration's (the launcher's pages) holds where the command line
// gave none.
TEST_F(SampleMultiplayer, TheServersDescriptionKeepsThePasswordItWasStartedWith) {
  ASSERT_TRUE(Run(kDescribed));
  const struct {
    const char* commandLine;
    const char* configured;
    const char* asked;
  } cases[] = {
      {"secret", "", "secret"},
      {"", "fromcfg", "fromcfg"},
      {"secret", "fromcfg", "secret"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Run(std::string("VexMenu.passwd = '") + c.commandLine +
                    "' Cfg.ServerPassword = '" + c.configured +
                    "' Game.State = EngineState.DedicatedServer Game:AfterNewClientConnected(0)"));
    EXPECT_EQ(LuaText("Described.password"), c.asked) << c.commandLine << " / " << c.configured;
  }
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

// A player plays under the name set on the options page: a server listed
// every client as "Player <n + 1>", on its board and to server browsers.
// A client tells its server its name every second once it plays (the
// message "name"), and the server takes the printable part of it, at most
// 24 characters; a name told before the client joined waits for the join.
TEST_F(SampleMultiplayer, AServerListsEachClientUnderTheNameItTold) {
  ASSERT_TRUE(Run(kDescribed));
  // Messages as tables of the values written, read back in order.
  ASSERT_TRUE(Run(R"(
Sent = {}
NET.MsgCreate = function() return {} end
NET.MsgWriteVar = function(m, kind, value) table.insert(m, value) end
NET.MsgSend = function(m) table.insert(Sent, m) end
NET.MsgReadVar = function(m, kind) return table.remove(m, 1) end
Pings[1] = 0
Game.State = EngineState.MultiplayerServer
GetNetEvent({ 'name', 'Early' }, 1)
Game:AfterNewClientConnected(0)
Game:AfterNewClientConnected(1)
)"));
  EXPECT_EQ(LuaText("Described.players[0]"), "Player 1 ping 0 team 0");
  EXPECT_EQ(LuaText("Described.players[1]"), "Early ping 0 team 0");
  EXPECT_EQ(LuaText("Scoreboard.Clients[1]"), "Early");

  const struct {
    const char* told;  // a Lua expression
    const char* listed;
  } cases[] = {
      {"'Rook'", "Rook"},
      {"'  Ro\\nok\\1\\t '", "Rook"},
      {"string.rep('x', 40)", "xxxxxxxxxxxxxxxxxxxxxxxx"},
      {"' \\n '", "xxxxxxxxxxxxxxxxxxxxxxxx"},
      {"42", "xxxxxxxxxxxxxxxxxxxxxxxx"},
      {"nil", "xxxxxxxxxxxxxxxxxxxxxxxx"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Run(std::string("GetNetEvent({ 'name', ") + c.told + " }, 0)"));
    EXPECT_EQ(LuaText("Described.players[0]"), std::string(c.listed) + " ping 0 team 0")
        << c.told;
    EXPECT_EQ(LuaText("Scoreboard.Clients[0]"), c.listed) << c.told;
  }
  // A client that left and joins again is a new player.
  ASSERT_TRUE(Run("Game:AfterClientDisconnected(0) Game:AfterNewClientConnected(0)"));
  EXPECT_EQ(LuaText("Described.players[0]"), "Player 1 ping 0 team 0");

  // A client says its name once a second while it plays; a client's
  // message on the way to it is no name.
  ASSERT_TRUE(Run("Game.State = EngineState.MultiplayerClient Cfg.PlayerName = 'Seeker' "
                  "Scoreboard:OnPlay() Scoreboard:Tick(0.02)"));
  ASSERT_EQ(LuaText("table.getn(Sent)"), "1");
  EXPECT_EQ(LuaText("table.concat(Sent[1], ' ')"), "name Seeker");
  ASSERT_TRUE(Run("Scoreboard:Tick(0.5)"));
  EXPECT_EQ(LuaText("table.getn(Sent)"), "1");
  ASSERT_TRUE(Run("Scoreboard:Tick(0.6) GetNetEvent({ 'name', 'Mallory' }, 255)"));
  EXPECT_EQ(LuaText("table.getn(Sent)"), "2");
  EXPECT_EQ(LuaText("Scoreboard.Clients[255]"), "nil");
}

}  // namespace
}  // namespace enginetest
