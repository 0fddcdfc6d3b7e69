// Channel messages and the lifecycle between two devices in one process:
// a server and its clients on loopback with the real channel layer, the
// scripts' hooks in one Lua state and a fake world on each side.
#include <string>

#include "net/services/GameSpyServices.h"
#include "netgame/channel/ChannelMessages.h"
#include "netgame/lifecycle/DefaultTweaksGameLink.h"
#include "system/ORVSystem.h"
#include "tests/net/LossyRelay.h"
#include "tests/net/NetTestSupport.h"

namespace nettest {
namespace {

// A side's world: the scripts "load" a level when `loads` is set.
struct FakeGame : DefaultTweaksGameLink {
  // The path of the level this side has loaded, empty while there is none. Both World names derive
  // from it, so the level name is "level" exactly when a file is set.
  std::string file;
  bool loads = true;
  int inputResets = 0;
  String WorldFileName() override { return String(file.c_str()); }
  String WorldLevelName() override { return String(file.empty() ? "" : "level"); }
  // Forgets the old level first, so that a load that then fails leaves no world behind instead of
  // the previous one.
  bool BeginLevelLoad() override {
    file.clear();
    return false;
  }
  // Success is read from `file`: with `loads` off it stays as BeginLevelLoad left it, empty, and
  // the load reports false. An empty map name fails the same way.
  bool EndLevelLoad(const String& map, bool) override {
    if (loads) file = map.AsChar();
    return !file.empty();
  }
  void ResetInput() override { ++inputResets; }
};

// Both sides run in one Lua state, so Events holds the server's and the clients' calls interleaved
// in the order they happened. MapSize is the size the scripts report for any level; a load message
// must carry the same 7 to be accepted.
constexpr const char kHooks[] = R"(
Events = {}
MapSize = 7
function Game:LoadLevel(name) table.insert(Events, "LoadLevel " .. name) end
function Game:AfterWorldSynchronization(file, level)
  table.insert(Events, "AfterWorldSynchronization " .. file .. " " .. level)
end
function Game:OnPlay(on) table.insert(Events, "OnPlay " .. tostring(on)) end
function Game:AfterNewClientConnected(n) table.insert(Events, "AfterNewClientConnected " .. n) end
function Game_GetLevelMapSize(name) return MapSize end
function Game_InterpretVariable(name, value) table.insert(Events, "Variable " .. name .. "=" .. value) end
)";

// FakeGame only records this name and opens no file.
constexpr const char kMap[] = "../Data/maps/tworooms.mpk";

class ChannelTest : public NetTest {
 protected:
  // The hooks are defined on the Game table, which therefore has to exist before this buffer runs;
  // the base set-up goes first.
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_TRUE(GScript.DoBuffer(kHooks, "=hooks"));
  }
  // Every server made here shares serverGame as its world, so a test sets serverGame.loads before
  // it calls LoadNewMap.
  NetworkDevice2& Server() {
    NetworkDevice2& d = NewServer();
    d.SetLinks({&serverMenu, &real, nullptr, nullptr, &serverGame});
    return d;
  }
  // The world is a parameter so that two clients in one test can each load, or fail to load, a
  // level of their own.
  NetworkDevice2& Client(FakeGame& game) {
    NetworkDevice2& d = NewClient();
    d.SetLinks({&clientMenu, &real, nullptr, nullptr, &game});
    return d;
  }
  // Drops what the set-up logged, so that the next LuaEvents shows just the step under test.
  void ClearEvents() { ASSERT_TRUE(GScript.DoBuffer("Events = {}", "=clear")); }
  // Pumps until every peer of the server plays (or gives up).
  void PumpToPlaying(NetworkDevice2& server, int peers) {
    // Gives up after 40 rounds without failing the test. Callers check the states themselves, and
    // some use it for a client that must not reach playing.
    for (int i = 0; i < 40; ++i) {
      // The count has to match as well; otherwise the loop would stop once the first client plays,
      // while the second is still unknown to the server.
      bool all = server.PeerCount() == peers;
      for (int p = 0; all && p < server.PeerCount(); ++p)
        all = server.Peer(p)->state == NetworkPeer2::EStatePlaying;
      if (all) return;
      Pump(1, 20);
    }
  }
  // Hands the bytes to the channel layer as the peer's payload.
  static void Deliver(NetworkPeer2& peer, UdpMessage& m) {
    // Turns a message just written into one to be read from its first byte. It skips the
    // transport, so the handler sees exactly these bytes, and the results are read from the peer,
    // not from this temporary ChannelMessages.
    m.EndWriting();
    m.SeekToBegin();
    ChannelMessages().HandleMessages(peer, m);
  }
  static void WriteVariable(UdpMessage& m, const char* name, const char* value) {
    m.WriteByte(ChannelMessages::kVariable);
    m.WriteString(name);
    m.WriteString(value);
  }
  // The receiver reads by position, so the tweak block has to stand between the name and the map
  // size even in tests that care only about one of those two.
  static void WriteLoadLevel(UdpMessage& m, const char* level, int32_t size) {
    m.WriteByte(ChannelMessages::kLoadLevel);
    m.WriteString(level);
    DefaultTweaksGameLink().PackTweaks(m);
    m.WriteLong(size);
    m.WriteLong(60);
  }

  // One channel layer serves both sides; what differs between server and client lies in their
  // devices, peers and game links.
  ChannelMessages real;
  FakeGame serverGame;
  FakeGame clientGame;
};

TEST_F(ChannelTest, AServerAndAClientRunTheLifecycleToPlayingWithTheHooksInOrder) {
  NetworkDevice2& server = Server();
  server.LoadNewMap(kMap);
  // The server loads within the call: its three hooks have run before anything is pumped.
  EXPECT_EQ(LuaEvents(),
            "LoadLevel ../Data/maps/tworooms.mpk\n"
            "AfterWorldSynchronization ../Data/maps/tworooms.mpk level\n"
            "OnPlay true");
  ClearEvents();
  ASSERT_TRUE(GScript.DoBuffer("Cfg.NetcodeMaxPlayerActionsPassed = 9", "=cfg"));
  NetworkDevice2& client = Client(clientGame);
  Connect(client, server);
  PumpToPlaying(server, 1);

  ASSERT_EQ(server.PeerCount(), 1);
  EXPECT_EQ(server.Peer(0)->state, NetworkPeer2::EStatePlaying);
  EXPECT_EQ(client.ClientPeer()->state, NetworkPeer2::EStatePlaying);
  // The first three entries are the client's, as the server's own were cleared. The server's hook
  // for the new client, with its peer index 0, comes last, after the client has loaded and started
  // to play.
  EXPECT_EQ(LuaEvents(),
            "LoadLevel ../Data/maps/tworooms.mpk\n"
            "AfterWorldSynchronization ../Data/maps/tworooms.mpk level\n"
            "OnPlay true\n"
            "AfterNewClientConnected 0");
  EXPECT_EQ(clientGame.file, kMap);
  // The client's settings reached the server.
  EXPECT_EQ(server.Peer(0)->maxPlayerActions, 9);
  EXPECT_TRUE(clientMenu.Take().empty());
}

// A server of the server list is joined at the address this machine can
// reach: behind the same NAT (the same public address) at its private
// address, else at its public one.
TEST_F(ChannelTest, AClientJoinsAServerOfTheServerListAtTheAddressItCanReach) {
  NetworkDevice2& server = Server();
  server.LoadNewMap(kMap);
  // The join reads this machine's public address from GEngine, so a local engine stands in for it
  // and the previous pointer is put back at the end, before the local one goes away.
  ORVSystem engine;
  ORVSystem* previous = GEngine;
  GEngine = &engine;
  const IpAddress nowhere(0x0A090909, 4000);  // 10.9.9.9, never answers
  struct Case {
    const char* what;
    uint32_t ownPublic;
    bool hasPrivate;
    bool reachable;
  };
  const Case cases[] = {
      {"behind the same NAT", nowhere.ip, true, true},
      {"at its public address", 0, false, true},
      {"behind another NAT", 0x0A080808, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.ownPublicAddress = c.ownPublic;
    gamespy::ServerEntry entry;
    entry.hasPrivateAddress = c.hasPrivate;
    entry.publicAddress = c.hasPrivate ? nowhere : AddressOf(server);
    entry.privateAddress = AddressOf(server);
    NetworkDevice2& client = NewDevice(clientMenu);
    ASSERT_TRUE(client.NetworkClientAndConnect(&entry, String(""), false));
    EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceChallenging);
    // The unreachable case runs all four rounds; the others stop as soon as they connect.
    for (int i = 0; i < 4 && client.GetState() != NetworkDevice2::kDeviceConnected; ++i) Pump();
    EXPECT_EQ(client.GetState() == NetworkDevice2::kDeviceConnected, c.reachable);
    client.NetworkClose();
  }
  NetworkDevice2& client = NewDevice(clientMenu);
  // A null entry is refused and must not leave the device challenging anyone.
  EXPECT_FALSE(client.NetworkClientAndConnect(nullptr, String(""), false));
  EXPECT_NE(client.GetState(), NetworkDevice2::kDeviceChallenging);
  // Only an address typed in marks the server as found that way.
  EXPECT_EQ(engine.serverSource, 0);
  ASSERT_TRUE(client.NetworkClientAndConnect("127.0.0.1", String(""), server.ownPort, false));
  EXPECT_EQ(engine.serverSource, 2);
  GEngine = previous;
}

TEST_F(ChannelTest, ALevelChangeMovesEveryClient) {
  NetworkDevice2& server = Server();
  server.LoadNewMap(kMap);
  FakeGame otherGame;
  NetworkDevice2& first = Client(clientGame);
  NetworkDevice2& second = Client(otherGame);
  Connect(first, server);
  Connect(second, server);
  PumpToPlaying(server, 2);
  ASSERT_EQ(server.PeerCount(), 2);
  ClearEvents();

  server.LoadNewMap("../Data/maps/other.mpk");
  // The peer leaves the playing state inside LoadNewMap, before any pumping. Without that,
  // PumpToPlaying would see the old state and return at once.
  EXPECT_EQ(server.Peer(0)->state, NetworkPeer2::EStateConnecting);
  PumpToPlaying(server, 2);
  for (int p = 0; p < 2; ++p) EXPECT_EQ(server.Peer(p)->state, NetworkPeer2::EStatePlaying);
  EXPECT_EQ(clientGame.file, "../Data/maps/other.mpk");
  EXPECT_EQ(otherGame.file, "../Data/maps/other.mpk");
  EXPECT_EQ(first.ClientPeer()->state, NetworkPeer2::EStatePlaying);
  EXPECT_EQ(second.ClientPeer()->state, NetworkPeer2::EStatePlaying);
  // The server loaded first, then each client, each joining again.
  const std::string events = LuaEvents();
  // A search backwards limited to position 0 tests for a prefix. The order between the two clients
  // is left open, so their joins are only looked up.
  EXPECT_EQ(events.rfind("LoadLevel ../Data/maps/other.mpk\n", 0), 0u) << events;
  EXPECT_NE(events.find("AfterNewClientConnected 0"), std::string::npos);
  EXPECT_NE(events.find("AfterNewClientConnected 1"), std::string::npos);
  // The count runs from this client's first join, so the join and the level change together reset
  // the input once.
  EXPECT_EQ(otherGame.inputResets, 1);
}

TEST_F(ChannelTest, AMapSizeMismatchIsReportedAndTheClientEndsInStateNone) {
  NetworkDevice2& server = Server();
  server.LoadNewMap(kMap);
  NetworkDevice2& client = Client(clientGame);
  Connect(client, server);
  // The client's own peer object stands for the server; delivering to it plays the server's part
  // towards the client.
  NetworkPeer2& peer = *client.ClientPeer();
  ClearEvents();
  UdpMessage m;
  WriteLoadLevel(m, kMap, 8);  // the client's scripts say 7
  Deliver(peer, m);
  EXPECT_EQ(clientMenu.Take(),
            std::vector<std::string>{
                "1,Net Error: the map we are trying to load is different than the map on the "
                "server!\n"});
  EXPECT_EQ(peer.state, NetworkPeer2::EStateNone);
  EXPECT_EQ(LuaEvents(), "");  // nothing loaded
  // The server hears that the level did not load.
  Pump(4, 20);
  // The client's refusal has to cross the network first, hence the rounds of pumping; the server
  // then gives up on that peer too.
  EXPECT_EQ(server.Peer(0)->state, NetworkPeer2::EStateNone);
}

// A server whose level does not load says which and never plays it: the
// scripts hear neither the world's synchronisation nor the start of play.
TEST_F(ChannelTest, AServerWhoseLevelDoesNotLoadSaysWhichAndNeverPlaysIt) {
  serverGame.loads = false;
  NetworkDevice2& server = Server();
  server.LoadNewMap(kMap);
  // The LoadLevel hook is logged even here, because it runs before the game link says whether the
  // load worked.
  EXPECT_EQ(LuaEvents(), "LoadLevel ../Data/maps/tworooms.mpk");
  EXPECT_EQ(serverMenu.Take(),
            std::vector<std::string>{
                "1,Net Error: the level ../Data/maps/tworooms.mpk could not be loaded!\n"});
}

// A client that lacks the server's level, on joining or at a level change,
// is told which level it lacks and tells its server, which never has it
// play.
TEST_F(ChannelTest, AClientLackingTheServersLevelIsToldWhichAndNeverPlays) {
  const char* const kOther = "../Data/maps/other.mpk";
  // On joining, the world refuses its first load. At a level change it accepts the first, and
  // loading is switched off only once the client plays, so the same message has to name the second
  // level.
  for (const bool onJoining : {true, false}) {
    SCOPED_TRACE(onJoining ? "on joining" : "at a level change");
    FakeGame game;
    NetworkDevice2& server = Server();
    server.LoadNewMap(kMap);
    NetworkDevice2& client = Client(game);
    game.loads = !onJoining;
    Connect(client, server);
    PumpToPlaying(server, 1);
    ASSERT_EQ(server.PeerCount(), 1);
    std::string lacking = kMap;
    if (!onJoining) {
      ASSERT_EQ(server.Peer(0)->state, NetworkPeer2::EStatePlaying);
      game.loads = false;
      ClearEvents();
      server.LoadNewMap(kOther);
      lacking = kOther;
      PumpToPlaying(server, 1);
    }
    EXPECT_EQ(clientMenu.Take(),
              std::vector<std::string>{"1,Net Error: the server's level " + lacking +
                                       " is missing here or could not be loaded!\n"});
    EXPECT_EQ(server.Peer(0)->state, NetworkPeer2::EStateNone);
    // At a level change the list was cleared after the first join, so a match here could only come
    // from the level the client lacks.
    EXPECT_EQ(LuaEvents().find("AfterNewClientConnected"), std::string::npos) << LuaEvents();
    // Empties the server's menu between the two passes, which share it.
    serverMenu.Take();
  }
}

TEST_F(ChannelTest, AClientLoadsOnlyLevelsInsideTheMapsFolder) {
  // The folder prefix matches without regard to case, and a bare name or a subfolder is taken.
  // Refused are names that climb with "..", start at the root, name the folder itself or nothing,
  // or hold an empty part, a backslash, a drive or a line break.
  const struct {
    const char* name;
    bool taken;
  } cases[] = {
      {"../Data/maps/tworooms.mpk", true},
      {"../data/Maps/tworooms.mpk", true},
      {"tworooms.mpk", true},
      {"sub/level.mpk", true},
      {"it's a map'); os.exit(1) --.mpk", true},  // odd, but only ever an argument
      {"../Data/maps/../../Bin/libengine.so", false},
      {"../../etc/passwd", false},
      {"/etc/passwd", false},
      {"..", false},
      {"../Data/maps/", false},
      {"a//b", false},
      {"C:\\maps\\x.mpk", false},
      {"maps\\x.mpk", false},
      {"line\nbreak", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChannelMessages::IsLevelNameInMapsFolder(c.name), c.taken) << c.name;
  // A harmless character repeated 300 times, so only the length can be the reason for the refusal.
  EXPECT_FALSE(ChannelMessages::IsLevelNameInMapsFolder(std::string(300, 'a').c_str()));

  NetworkDevice2& server = Server();
  server.LoadNewMap(kMap);
  NetworkDevice2& client = Client(clientGame);
  Connect(client, server);
  ClearEvents();
  UdpMessage m;
  // The size 7 agrees with the client's scripts, so the refusal can come only from the name and
  // not from the size check.
  WriteLoadLevel(m, "../../../home/user/.ssh/id", 7);
  Deliver(*client.ClientPeer(), m);
  EXPECT_EQ(LuaEvents(), "");
  EXPECT_EQ(clientMenu.Take(),
            std::vector<std::string>{
                "1,Net Error: the server asked for a level outside the maps folder!\n"});
  EXPECT_EQ(client.ClientPeer()->state, NetworkPeer2::EStateNone);
}

TEST_F(ChannelTest, AServersLevelNameReachesTheScriptsAsAnArgumentNeverAsSource) {
  NetworkDevice2& server = Server();
  // Pasted into a quoted Lua call, this name would close the string, clear Events and set Hacked.
  // As an argument it is plain text and comes out of the hook unchanged.
  const char* name = "x'); Events = nil; Hacked = ('.mpk";
  server.LoadNewMap(name);
  NetworkDevice2& client = Client(clientGame);
  Connect(client, server);
  PumpToPlaying(server, 1);
  EXPECT_EQ(client.ClientPeer()->state, NetworkPeer2::EStatePlaying);
  const std::string events = LuaEvents();
  EXPECT_NE(events.find(std::string("LoadLevel ") + name), std::string::npos) << events;
  // A Hacked that is set makes the Lua assert raise an error, which DoBuffer reports as false.
  ASSERT_TRUE(GScript.DoBuffer("assert(Hacked == nil)", "=check"));
}

TEST_F(ChannelTest, TheEnginesVariablesAreTakenOnlyWithinTheirRanges) {
  NetworkDevice2& server = Server();
  server.LoadNewMap(kMap);
  // This client gets a recording channel layer instead of the real one, so the peer's settings
  // below change through the delivered messages and not through the client's own.
  RecordingChannels silent;
  NetworkDevice2& client = NewClient();
  client.SetLinks({&clientMenu, &silent, nullptr, nullptr, &clientGame});
  Connect(client, server);
  Pump(2, 20);
  ASSERT_EQ(server.PeerCount(), 1);
  NetworkPeer2& peer = *server.Peer(0);
  // =mpap is clamped to 1 .. 50, so 80 gives 50 and -3 gives 1, while a text that is no number
  // changes nothing. =framerate and =lpo are not clamped: a value out of range, too large for 32
  // bits or followed by other characters, such as "30fps", leaves the field as it was.
  const struct {
    const char* name;
    const char* value;
    int32_t NetworkPeer2::*field;
    int32_t before, after;
  } cases[] = {
      {"=mpap", "80", &NetworkPeer2::maxPlayerActions, 5, 50},
      {"=mpap", "0", &NetworkPeer2::maxPlayerActions, 5, 1},
      {"=mpap", "-3", &NetworkPeer2::maxPlayerActions, 5, 1},
      {"=mpap", "7", &NetworkPeer2::maxPlayerActions, 5, 7},
      {"=mpap", "seven", &NetworkPeer2::maxPlayerActions, 5, 5},
      {"=framerate", "0", &NetworkPeer2::frameRate, 25, 25},
      {"=framerate", "60", &NetworkPeer2::frameRate, 25, 60},
      {"=framerate", "999999999", &NetworkPeer2::frameRate, 25, 25},
      {"=framerate", "99999999999999", &NetworkPeer2::frameRate, 25, 25},
      {"=framerate", "30fps", &NetworkPeer2::frameRate, 25, 25},
      {"=lpo", "4", &NetworkPeer2::localPlayerSyncInterval, 0, 4},
      {"=lpo", "-1", &NetworkPeer2::localPlayerSyncInterval, 0, 0},
      {"=lpo", "5000", &NetworkPeer2::localPlayerSyncInterval, 0, 0},
  };
  for (const auto& c : cases) {
    // Every row starts from its own value, so a row that must change nothing is not judged by what
    // the previous one left.
    peer.*c.field = c.before;
    UdpMessage m;
    WriteVariable(m, c.name, c.value);
    Deliver(peer, m);
    EXPECT_EQ(peer.*c.field, c.after) << c.name << " " << c.value;
  }
  // Any other name goes to the scripts, as arguments.
  ClearEvents();
  UdpMessage m;
  // Run as source, this value would end the test process; the hook has to log it whole.
  WriteVariable(m, "team", "red'); os.exit(3) --");
  Deliver(peer, m);
  EXPECT_EQ(LuaEvents(), "Variable team=red'); os.exit(3) --");
}

TEST_F(ChannelTest, ADamagedMessageIsDroppedAndThePeerToldOnce) {
  NetworkDevice2& server = Server();
  server.LoadNewMap(kMap);
  RecordingChannels silent;
  NetworkDevice2& client = NewClient();
  client.SetLinks({&clientMenu, &silent, nullptr, nullptr, &clientGame});
  Connect(client, server);
  Pump(2, 20);
  NetworkPeer2& peer = *server.Peer(0);
  // A known value that differs from the "9" in the second damaged message, so taking that
  // half-read variable would show.
  peer.maxPlayerActions = 5;
  const int queued = peer.QueuedReliable();

  const Bytes damaged[] = {
      {15, '=', 'm', 'p', 'a', 'p'},                  // a name without its end
      {15, '=', 'm', 'p', 'a', 'p', 0, '9'},         // a value without its end
      {12},                                          // no flag
      {11, 'a', 0, 151, 0, 1, 2, 3},                 // a tweak block longer than what came
      {18, 1},                                       // half a count
  };
  for (const Bytes& b : damaged) {
    // UdpMessage wants a writable buffer, and the rows are const, so each is copied first.
    Bytes payload = b;
    UdpMessage m(reinterpret_cast<char*>(payload.data()), int(payload.size()));
    ChannelMessages().HandleMessages(peer, m);
    // However short the message, reading must not move the position past its end.
    EXPECT_LE(m.GetPos(), m.GetSize());
  }
  EXPECT_EQ(peer.maxPlayerActions, 5);
  EXPECT_TRUE(peer.toldDropped);
  EXPECT_EQ(peer.QueuedReliable(), queued + 1);  // one "=dropped", not five

  // The remote hears it once.
  client.SetLinks({&clientMenu, &real, nullptr, nullptr, &clientGame});
  // The client has the real channel layer only from here on, so the notice still waiting in the
  // reliable queue is now handled when it arrives.
  Pump(40, 20);
  EXPECT_TRUE(client.ClientPeer()->heardDropped);
}

TEST_F(ChannelTest, APayloadIsHandledInOrderAndASecondOpenIsIgnored) {
  NetworkDevice2& server = Server();
  server.LoadNewMap(kMap);
  RecordingChannels silent;
  NetworkDevice2& client = NewClient();
  client.SetLinks({&clientMenu, &silent, nullptr, nullptr, &clientGame});
  Connect(client, server);
  Pump(2, 20);
  NetworkPeer2& peer = *server.Peer(0);
  // The recording layer never reports a loaded level, so the peer stays in this state until the
  // test itself delivers that message.
  ASSERT_EQ(peer.state, NetworkPeer2::EStateConnecting);

  // A second open while the client loads changes nothing.
  const int queued = peer.QueuedReliable();
  UdpMessage open;
  open.WriteByte(ChannelMessages::kOpen);
  Deliver(peer, open);
  EXPECT_EQ(peer.state, NetworkPeer2::EStateConnecting);
  // An unchanged queue shows that the server did not send the level a second time.
  EXPECT_EQ(peer.QueuedReliable(), queued);

  // 15 and 12 in the block, then a frame: the variable is taken, then the
  // level counts as loaded and the server sends its synchronisation (one
  // message 18 without records) and message 13.
  UdpMessage m;
  WriteVariable(m, "=mpap", "3");
  m.WriteByte(ChannelMessages::kLevelLoaded);
  m.WriteByte(1);
  m.WriteByte(ChannelMessages::kWorldFrame);
  m.WriteByte(0xAB);
  Deliver(peer, m);
  EXPECT_EQ(peer.maxPlayerActions, 3);
  // Not yet playing: the server has sent its world and still waits for the client's side of the
  // exchange.
  EXPECT_EQ(peer.state, NetworkPeer2::EStateSynchronizing);
  EXPECT_EQ(peer.QueuedReliable(), queued + 2);
}

TEST_F(ChannelTest, TheLifecycleReachesPlayingThroughTenPercentLossWithReordering) {
  NetworkDevice2& server = Server();
  server.LoadNewMap(kMap);
  NetworkDevice2& client = Client(clientGame);
  LossyRelay relay(server.ownPort, 44, 10);
  relay.SetLossy(true);
  // The client connects to the relay's front instead of the server, so traffic in both directions
  // passes through the loss.
  client.LowLayer_ConnectAsClient(relay.Front());
  // Both ends must agree, since either can reach playing while the message that tells the other is
  // lost. The client's peer is tested for null first, as it may not exist before the connection
  // stands.
  const auto playing = [&] {
    return client.ClientPeer() && client.ClientPeer()->state == NetworkPeer2::EStatePlaying &&
           server.PeerCount() == 1 && server.Peer(0)->state == NetworkPeer2::EStatePlaying;
  };
  const auto run = [&] {
    // The relay is pumped after every half tick so that datagrams move on within the same step. At
    // 50 ms a step, 3000 steps allow 150 seconds of simulated time for resends, with no real
    // waiting.
    for (int step = 0; step < 3000 && !playing(); ++step) {
      client.PreTick();
      relay.Pump();
      server.PreTick();
      relay.Pump();
      client.PostTick();
      relay.Pump();
      server.PostTick();
      relay.Pump();
      clock.AdvanceMs(50);
    }
  };
  // The first level, then level changes, each to playing.
  const char* const levels[] = {"a.mpk", "b.mpk", "c.mpk", "d.mpk", "e.mpk"};
  run();
  for (const char* level : levels) {
    // Checks the outcome of the run before, so a failure stops at the level that did not get
    // through; the last level is checked after the loop.
    ASSERT_TRUE(playing());
    server.LoadNewMap(level);
    run();
    EXPECT_EQ(clientGame.file, level);
  }
  EXPECT_TRUE(playing());
  // Without these two the test could pass on a relay that happened to lose or reorder nothing.
  EXPECT_GT(relay.dropped, 0);
  EXPECT_GT(relay.reordered, 0);
  const std::string events = LuaEvents();
  EXPECT_NE(events.find("AfterNewClientConnected 0"), std::string::npos) << events;
}

}  // namespace
}  // namespace nettest
