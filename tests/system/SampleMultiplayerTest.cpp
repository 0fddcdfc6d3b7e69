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
      // A control sequence goes whole, not only its ESC: a colour, a
      // cursor's move, a window title (ended by BEL, by ESC and a
      // backslash, or by nothing), a character set, the 8-bit CSI; UTF-8
      // stays. Past 256 bytes nothing is looked at.
      {"'\\27[31mRo\\27[0mok'", "Rook"},
      {"'\\27[2J\\27[1;1HRo\\27[?25lok'", "Rook"},
      {"'\\27]0;owned\\7Ro\\27]2;x\\27\\\\ok'", "Rook"},
      {"'\\27(BRo\\27Mok\\27'", "Rook"},
      {"'Ro\\194\\15531mok\\194\\133'", "Rook"},
      {"'J\\195\\188rgen\\27]0;title to the end'", "J\xc3\xbcrgen"},
      {"string.rep('\\27[1m', 300) .. 'Rook'", "J\xc3\xbcrgen"},
      {"string.rep('x', 40)", "xxxxxxxxxxxxxxxxxxxxxxxx"},
      {"' \\n '", "xxxxxxxxxxxxxxxxxxxxxxxx"},
      {"'\\27[31m\\27[0m'", "xxxxxxxxxxxxxxxxxxxxxxxx"},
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

// The server query's rule cfg_dedicatedserver reads Cfg.DedicatedServer,
// which the sample never set: a dedicated server said "false". The game
// sets it as it changes state, whatever the configuration file held.
TEST_F(SampleMultiplayer, TheConfigurationSaysWhetherADedicatedServerRuns) {
  const struct {
    const char* state;
    const char* dedicated;
  } cases[] = {
      {"DedicatedServer", "true"},
      {"MultiplayerServer", "false"},
      {"DedicatedServer", "true"},
      {"MultiplayerClient", "false"},
      {"SinglePlayer", "false"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Run(std::string("Game:BeforeChangeGameType(EngineState.") + c.state + ")"));
    EXPECT_EQ(LuaText("Cfg.DedicatedServer"), c.dedicated) << c.state;
  }
  // A file that says otherwise is overruled.
  ASSERT_TRUE(Run("Cfg.DedicatedServer = true Game:BeforeChangeGameType(EngineState.MultiplayerServer)"));
  EXPECT_EQ(LuaText("Cfg.DedicatedServer"), "false");
}

// A client told to roam (Cfg.NetRoam) whose player stands at Held, on
// the floor unless Airborne.
constexpr const char* kRoamingClient = R"(
Game.State = EngineState.MultiplayerClient
Held = { x = 0, z = 0 }
ENTITY.PO_GetPawnHeadPos = function() return Held.x, 2.05, Held.z end
Airborne = false
PLAYER.FloorCheck = function() return not Airborne end
)";

// A client told to roam (Cfg.NetRoam) goes on to its next point when its
// player comes no nearer to it. Walking the round backwards, a player that
// failed to climb the crates from the narrow gap behind them pushed at
// their face for the point's 120 ticks and then for the next point's 300
// (the next lies beyond the crates too): a run that ended in that time saw
// it stand still for its last quarter. Moving to and fro (its prediction
// set back by the server's frames) gets it no nearer either; following a
// box it pushes along, or creeping up to its point, it keeps on. A held
// player walks back a little before it heads on; a point in the other room
// is walked to through the doorway.
TEST_F(SampleMultiplayer, ARoamingPlayerGoesOnWhenItComesNoNearerAndGoesRoundTheWall) {
  ASSERT_TRUE(Run(kRoamingClient));
  ASSERT_TRUE(Run(R"(
Cfg.NetRoam = 2
Held.x, Held.z = 14, 0.55
Box = { x = 12, z = 4 }
NetPlayers.Copies.box2 = 1000
local exist, position = ENTITY.Exist, ENTITY.GetPosition
ENTITY.Exist = function(id) return id == 1000 or exist(id) end
ENTITY.GetPosition = function(id)
  if id == 1000 then return Box.x, 0.48, Box.z end
  return position(id)
end
function Heading() return NetPlayers.Round[NetPlayers.Roaming.index].name end
-- The tick on which the player, at (x, z), gives up heading for the point
-- named (nil: it still heads for it after 100 ticks); move(tick) moves
-- the player (and the box) before each tick.
function GivesUp(name, x, z, move)
  Held.x, Held.z = x, z
  for i, point in ipairs(NetPlayers.Round) do
    if point.name == name then NetPlayers:RoamTo(i) end
  end
  NetPlayers.RoamTick = 0
  for tick = 1, 100 do
    move(tick)
    NetPlayers:Roam(0)
    if Heading() ~= name then return tick end
  end
  return nil
end
)"));
  const struct {
    const char* what;
    const char* call;  // GivesUp's arguments
    const char* tick;
  } cases[] = {
      {"held at the crates' face", "'onto the crates', 14, 0.55, function() end", "61"},
      {"set back and forth", "'onto the crates', 14, 0.55, function(t) Held.x = 14 + t % 2 end",
       "61"},
      {"creeping up", "'onto the crates', 14, -0.5, function() Held.z = Held.z + 0.01 end", "nil"},
      {"pushing a box along", "'box2', 12, 3, function() Box.z, Held.z = Box.z + 0.01, Held.z + 0.01 end",
       "nil"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LuaText(std::string("GivesUp(") + c.call + ")"), c.tick) << c.what;
  // A point in the other room is walked to through the doorway, from near
  // the wall: to the place before it, then across once lined up with it. A
  // player in the hall with the store's points ahead walked into the wall
  // between them; from the hall's west side the pillar stands in the way.
  // One in the gap behind the crates walked into their face for every
  // point beyond them.
  const struct {
    const char* from;
    const char* to;
    const char* steer;
  } ways[] = {
      {"7.55, 1.64", "10.75, 1.65", "7.2 4.1"},  // the hall, by the wall
      {"7.3, 4.0", "10.75, 1.65", "9.3 4.1"},    // lined up: across
      {"7.4, 4.48", "10.75, 1.65", "9.3 4.1"},
      {"10.5, 1.6", "6.5, 4.2", "9 4.1"},        // the store
      {"1, 4.1", "10.75, 1.65", "10.75 1.65"},   // far from the wall (the
                                                 // pillar between)
      {"8.8, 4.3", "6.5, 4.2", "6.9 4.1"},
      {"8.8, 4.3", "6.5, 4.2, nil, true", "9 4.1"},  // in the air: not yet
      {"3, 3", "6.5, 4.2", "6.5 4.2"},           // the same room
      // From the gap behind the crates, out of its west end first, unless
      // the point is the one to climb the crates at.
      {"13.9, 0.55", "12.25, 5.95", "12.1 0.55"},
      {"13.9, 0.55", "14, 0.5", "14 0.5"},
      {"13.9, 0.55", "14, 1.5, true", "14 1.5"},
  };
  for (const auto& w : ways) {
    EXPECT_EQ(LuaText(std::string("string.format('%g %g', NetPlayers:RoamSteer(") + w.from +
                      ", " + w.to + "))"),
              w.steer)
        << w.from << " to " << w.to;
  }
  // The point after the crates, beyond them too, is given up as soon.
  ASSERT_TRUE(Run("GivesUp('onto the crates', 14, 0.55, function() end)"));
  ASSERT_EQ(LuaText("Heading()"), "before the crates");
  // It walks back a little first (two players held by each other on their
  // way to the doorway stayed pressed together for every point after it).
  EXPECT_EQ(LuaText("NetPlayers:Roam(0) == Player.Bits.Backward"), "true");
  ASSERT_TRUE(Run("for _ = 1, 60 do NetPlayers:Roam(0) end"));
  EXPECT_EQ(LuaText("Heading()"), "across the ice");
}

// A roaming player jumps every RoamJump[1] ticks, but not on its way
// through the doorway, and it goes through only from the floor. A player
// whose jump came as it lined up with the doorway hit the wall above it
// (the doorway is 2.5 high), slid along the wall on what it had walked,
// and tried again: each try took about as long as the time between jumps,
// so the next jump came at the doorway again. A run saw a player press
// along the store's side of the wall for its last 500 ticks.
TEST_F(SampleMultiplayer, ARoamingPlayerDoesNotJumpOnItsWayThroughTheDoorway) {
  ASSERT_TRUE(Run(kRoamingClient));
  ASSERT_TRUE(Run(R"(
Cfg.NetRoam = 1
-- The bits of the tick on which the player, at (x, z) and facing yaw,
-- heads for the point named, on the first tick of a jump.
function Bits(name, x, z, yaw)
  Held.x, Held.z, Player.Yaw = x, z, yaw
  for i, point in ipairs(NetPlayers.Round) do
    if point.name == name then NetPlayers:RoamTo(i) end
  end
  NetPlayers.RoamTick, NetPlayers.BackingOff = NetPlayers.RoamJump[1], 0
  local bits = NetPlayers:Roam(0)
  local jump, forward = Player.Bits.Jump, Player.Bits.Forward
  return string.format('%s %s', bits % (2 * jump) >= jump and 'jumps' or 'stays',
                       bits % (2 * forward) >= forward and 'walks' or 'turns')
end
)"));
  const struct {
    const char* what;
    const char* call;  // Bits' arguments
    const char* bits;
  } cases[] = {
      {"lined up in the store, facing the hall", "'the hall', 8.8, 4.3, 270", "stays walks"},
      {"on the way to the place before it", "'the hall', 9.5, 6, 0", "stays walks"},
      {"lined up in the hall, facing the store", "'the store', 7.3, 4.0, 90", "stays walks"},
      {"in the store, far from the wall", "'over the breakable crate', 12.5, 4, 180",
       "jumps walks"},
      {"in the hall, its point in the hall", "'the hall', 3, 6.5, 60", "jumps walks"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LuaText(std::string("Bits(") + c.call + ")"), c.bits) << c.what;
}

}  // namespace
}  // namespace enginetest
