/*
 * Checks the spectator code at three levels: parsing of command-line options, the node an engine
 * builds from them, and delivery over real loopback sockets. The engine tests restart the engine
 * with different command lines, then tick its node by hand and look at its mode and step. The last
 * test owns its source, relay and spectator transport and drives them from one loop, so game,
 * capture and network advance in a fixed order. Secrets have to match on each hop, and listening
 * ports are read back after binding because the settings ask for port 0.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "net/proxy/SpectatorLinks.h"
#include "net/proxy/SpectatorProxy.h"
#include "net/proxy/SpectatorSnapshot.h"
#include "platform/net/UdpSocket.h"
#include "system/SpectatorNode.h"
#include "tests/support/UdpTestSocket.h"
#include "tests/system/EngineFixture.h"
#include "tests/system/SampleGame.h"
#include "world/World.h"

namespace {

using enginetest::EngineTest;
using enginetest::SampleGameTest;

uint32_t Loopback() {
  uint32_t address = 0;
  net::ParseDottedQuad("127.0.0.1", address);
  return address;
}

TEST(SpectatorOptions, TheCommandLinesOptionsAreTakenWithTheirArguments) {
  // The count Take returns is the number of words used up: 0 for an option that is not its own, 1
  // for the option alone, 2 with its argument. "+spectators" shows that a mere prefix of a known
  // option does not match.
  struct Case {
    const char* option;
    const char* next;
    int taken;
  };
  const Case cases[] = {
      {"+spectatorsource", "x", 1},       {"+spectatorpublic", nullptr, 1},
      {"+spectatorrelay", "h:1", 2},      {"+spectatorsecret", "s", 2},
      {"+spectatorsourcesecret", "t", 2}, {"+spectatorport", "4000", 2},
      {"+spectatordelay", "250", 2},      {"+spectatorbuffer", "500", 2},
      {"+spectatorrate", "20", 2},        {"+spectatorrecord", "f.feed", 2},
      {"+spectatorregistry", "reg:9", 2}, {"+spectatorplay", "p.feed", 2},
      {"+spectatorport", nullptr, 1},     {"+spectators", "x", 0},
      {"+map", "m", 0},
  };
  // One object goes through all the cases, so the later "+spectatorport" without an argument also
  // proves that a missing value leaves the 4000 set earlier.
  SpectatorOptions options;
  for (const Case& c : cases) EXPECT_EQ(options.Take(c.option, c.next), c.taken) << c.option;
  EXPECT_TRUE(options.source && options.listenPublic);
  EXPECT_EQ(options.relayTarget, "h:1");
  EXPECT_EQ(options.secret, "s");
  EXPECT_EQ(options.sourceSecret, "t");
  EXPECT_EQ(options.port, 4000);
  EXPECT_EQ(options.delayMs, 250u);
  EXPECT_EQ(options.bufferMs, 500u);
  EXPECT_EQ(options.rate, 20);
  EXPECT_EQ(options.recordFile, "f.feed");
  EXPECT_EQ(options.registry, "reg:9");
  EXPECT_EQ(options.playFile, "p.feed");
  // Playback counts first, then the source given, then the registry.
  EXPECT_TRUE(options.Playback() && !options.Relay());
  // With the play file gone, Relay() holds although the source flag is still set, because a relay
  // target was given too.
  options.playFile.clear();
  EXPECT_TRUE(options.Relay());
  // Numbers out of range keep what was there.
  for (const char* bad : {"65536", "-1", "12x", "", "99999999999"}) {
    // A bad number still counts as two words, so it is used up with its option and not left over
    // as the next one. 65536 is one more than 16 bits hold.
    EXPECT_EQ(options.Take("+spectatorport", bad), 2);
    EXPECT_EQ(options.Take("+spectatorrate", bad), 2);
  }
  // 1001 would be a valid port, so this shows that the rate has a tighter upper bound of its own.
  EXPECT_EQ(options.Take("+spectatorrate", "1001"), 2);
  EXPECT_EQ(options.port, 4000);
  EXPECT_EQ(options.rate, 20);
}

class SpectatorEngine : public EngineTest {
 protected:
  // Replaces the fixture's engine, so a test can call it several times; pointers taken from the
  // previous engine or its node are dead afterwards. A failed ASSERT in here returns from Start
  // only, not from the calling test.
  void Start(const std::string& line) {
    DeleteEngine();
    GScript.DoString("VexMenu = {} Cfg.PlayerName = nil");
    engine = new ORVSystem(&clock);
    GEngine = engine;
    ASSERT_EQ(engine->Initialize(nullptr, line.c_str()), 1) << line;
  }
};

TEST_F(SpectatorEngine, ADedicatedServerBecomesASourceAndARelayRunsNoGame) {
  Start("+dedicatedserver +map dm_x +spectatorsource +spectatorsecret k +spectatorport 0");
  EXPECT_EQ(engine->state, 3);
  ASSERT_TRUE(engine->spectator);
  EXPECT_EQ(engine->spectator->Node().GetMode(), SpectatorProxy::kSourceWaiting);
  // Listening is checked only after a tick, and LastError is printed if the socket could not be
  // opened.
  engine->spectator->Tick(0.01);
  EXPECT_TRUE(engine->spectator->Node().IsListening()) << engine->spectator->Node().LastError();

  // Without a dedicated server the source option makes nothing.
  Start("+spectatorsource +spectatorsecret k");
  EXPECT_FALSE(engine->spectator);

  Start("+spectatorrelay 127.0.0.1:1 +spectatorsecret k +spectatorport 0");
  EXPECT_EQ(engine->state, 0);
  EXPECT_EQ(engine->game, nullptr);
  ASSERT_TRUE(engine->spectator);
  EXPECT_EQ(engine->spectator->Node().GetMode(), SpectatorProxy::kRelayLooking);
  // A relay given its source's address starts by connecting; one given a registry starts at
  // kGreet, as below.
  EXPECT_EQ(engine->spectator->Node().GetStep(), SpectatorProxy::kConnectSource);
  EXPECT_EQ(LuaText("SpectatorRelay"), "true");
  EXPECT_GT(engine->framePeriod, 0.0);

  // A relay that asks a registry greets it at its first tick.
  udptest::TestSocket registry;
  Start("+spectatorregistry 127.0.0.1:" + std::to_string(registry.Port()) +
        " +spectatorsecret k +spectatorport 0");
  EXPECT_EQ(engine->state, 0);
  ASSERT_TRUE(engine->spectator);
  EXPECT_EQ(engine->spectator->Node().GetStep(), SpectatorProxy::kGreet);
  engine->spectator->Tick(0.01);
  const udptest::Bytes greeting = {0, 'v', 'e', 'x', 'a', 'd', 'o', 'r', 0};
  // Comparing the whole list demands exactly one datagram with exactly these nine bytes, so a
  // repeated greeting would fail as well.
  EXPECT_EQ(registry.ReceiveAll(), std::vector<udptest::Bytes>{greeting});
  EXPECT_EQ(engine->spectator->Node().GetStep(), SpectatorProxy::kWaitList);

  // A feed played from the command line: no game, the node listening for
  // its spectators.
  const std::string feed = "/tmp/vex-node-" + std::to_string(getpid()) + ".feed";
  {
    // The inner block destroys the writer before the engine opens the feed. The stream start comes
    // first, then one full snapshot, which needs no earlier one to decode.
    SpectatorFeedFile writer(feed, false);
    writer.SendBytes(spectator::kStreamStart, std::string(1, '\0'));
    writer.SendBytes(spectator::kSnapshot, EncodeFull(SpectatorSnapshot()));
  }
  Start("+spectatorplay " + feed + " +spectatorsecret k +spectatorport 0");
  EXPECT_EQ(engine->state, 0);
  EXPECT_EQ(engine->game, nullptr);
  ASSERT_TRUE(engine->spectator);
  EXPECT_EQ(engine->spectator->Node().GetMode(), SpectatorProxy::kPlayback);
  engine->spectator->Tick(0.01);
  EXPECT_TRUE(engine->spectator->Node().IsListening()) << engine->spectator->Node().LastError();
  EXPECT_EQ(LuaText("SpectatorRelay"), "true");
  std::remove(feed.c_str());
}

// The sample game's world streamed from a source through a relay to a
// spectator on loopback, a buffer's length behind.
class SampleWorldSpectated : public SampleGameTest {};

TEST_F(SampleWorldSpectated, ASpectatorSeesTheRunningGamesEntitiesThroughARelay) {
  ASSERT_NE(engine->world, nullptr);
  SpectatorSettings settings;
  settings.listenPort = 0;
  settings.secret = "k";
  settings.upstreamSecret = "k";
  settings.snapshotRate = 20;
  settings.spectatorBufferMs = 400;
  WorldSpectatorCapture capture(engine->world);
  SpectatorProxy source(true, 100, settings);
  source.SetCaptureSource(&capture);
  source.SetCapture(true);
  // The relay still presents "k" upstream, which the source expects, but asks "r" of its own
  // spectators, the secret the transport below is given.
  settings.secret = "r";
  SpectatorProxy relay(false, 0, settings);

  SpectatorTransport spectator(4, "", "r");
  std::vector<SpectatorSnapshot> got;
  std::vector<uint64_t> gotAt;
  // Keyed by time, so the ticks between two captures overwrite the same entry instead of adding
  // copies.
  std::map<uint64_t, std::vector<SnapshotItem>> capturedAt;  // by source time
  uint64_t now = 0;
  bool connected = false;
  // 400 ticks of 10 ms make 4000 ms of game time. At 20 snapshots a second that is at most about
  // 80, which leaves room for connecting and the 400 ms buffer before the 20 required below.
  for (int tick = 0; tick < 400; ++tick) {
    GameTick(0.01f);
    source.Tick(0.01f);
    relay.Tick(0.01f);
    now += 10;
    if (!source.Snapshots().empty()) capturedAt[source.Snapshots().back().time] = source.Snapshots().back().items;
    // Polled each tick because the source's port is known only once it listens. Leaving kIdle
    // stops further calls, and a return to it would try again.
    if (source.IsListening() && relay.GetMode() == SpectatorProxy::kRelayLooking &&
        relay.GetStep() == SpectatorProxy::kIdle)
      relay.ConnectToSource(Loopback(), source.ListeningPort());
    if (!connected && relay.IsListening()) {
      spectator.Connect(Loopback(), relay.ListeningPort());
      connected = true;
    }
    spectator.Update(now);
    uint8_t kind;
    std::unique_ptr<UdpMessage> m;
    // Drains everything that arrived this tick, since several messages may be waiting.
    while (spectator.Receive(kind, m)) {
      if (kind != spectator::kSnapshot) continue;
      SpectatorSnapshot s;
      // The first snapshot is decoded without a base, each later one against the one received
      // before it. Order therefore matters: a skipped or failed snapshot would leave the next with
      // the wrong base.
      ASSERT_TRUE(DecodeSnapshot(m->GetBuffer(), size_t(m->GetSize()), got.empty() ? nullptr : &got.back(), s));
      got.push_back(std::move(s));
      gotAt.push_back(now);
    }
    // Game time comes from the loop, but datagrams travel in real time, so each tick yields
    // briefly.
    usleep(100);
  }
  ASSERT_GE(got.size(), 20u) << relay.LastError() << source.LastError();
  // The level's entities are there: as many items as the world has
  // entities with ids, keyed by id.
  int withIds = 0;
  // The comparison adds 0 or 1; entities without a positive id are left out of the count, as they
  // are from the snapshots.
  for (Entity* e = engine->world->FirstEntity(); e; e = e->NextInWorld()) withIds += e->id > 0;
  EXPECT_EQ(int(got.back().items.size()), withIds);
  EXPECT_GT(withIds, 3);
  // In order, a snapshot apart, each what the source captured.
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].time - got[i - 1].time, 50u) << i;
  for (const SpectatorSnapshot& s : got) {
    bool captured = false;
    // Items are matched against every capture, not looked up by time, so this proves the contents
    // came through unchanged; the spacing check above covers the times.
    for (const auto& [time, items] : capturedAt) captured |= items == s.items;
    EXPECT_TRUE(captured);
  }
  // Something moves in the sample level (the walker): records change.
  bool moved = false;
  for (size_t i = 1; i < got.size(); ++i) moved |= got[i].items != got[i - 1].items;
  EXPECT_TRUE(moved);
  // The relay served them its buffer behind what it received: the last
  // one the spectator holds is at least 400 ms older than the relay's
  // newest.
  EXPECT_GE(relay.Snapshots().back().time - got.back().time, 400u - 50u);
}

}  // namespace
