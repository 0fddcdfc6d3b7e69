#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "tests/net/proxy/ProxyTestSupport.h"
#include "tests/support/UdpTestSocket.h"

namespace {

using namespace proxytest;

struct ProxyQuietLog {
  std::vector<std::string> lines;
  ProxyQuietLog() {
    GEngineLog.SetTerminal(false);
    GEngineLog.SetCapture(&lines);
  }
  ~ProxyQuietLog() {
    GEngineLog.SetCapture(nullptr);
    GEngineLog.SetTerminal(true);
  }
};

SpectatorSettings Settings(const std::string& secret, const std::string& upstream = "") {
  SpectatorSettings s;
  s.listenPort = 0;
  s.secret = secret;
  s.upstreamSecret = upstream;
  s.snapshotRate = 20;
  s.spectatorBufferMs = 300;
  return s;
}

constexpr int kStepMs = 10;

// Ticks every node by kStepMs until ms have passed, calling each() after
// every round; the shared clock counts the rounds' milliseconds.
struct Network {
  std::vector<SpectatorProxy*> nodes;
  uint64_t clock = 0;
  void Run(int ms, const std::function<void()>& each = {}) {
    for (int t = 0; t < ms; t += kStepMs) {
      for (SpectatorProxy* node : nodes) node->Tick(kStepMs / 1000.0f);
      clock += kStepMs;
      if (each) each();
      usleep(100);
    }
  }
  bool RunUntil(int ms, const std::function<bool()>& done) {
    for (int t = 0; t < ms && !done(); t += kStepMs) Run(kStepMs);
    return done();
  }
};

// A spectator: a link to a relay that decodes what it is sent.
struct Spectator {
  SpectatorTransport link;
  std::vector<SpectatorSnapshot> got;
  std::vector<uint64_t> gotAt;
  std::vector<std::string> raw;
  std::vector<std::string> texts;
  // from: the interface to connect from ("": 127.0.0.1).
  Spectator(uint16_t port, const std::string& secret, const std::string& from = "")
      : link(4, from, secret) {
    link.Connect(Loopback(), port);
  }
  void Update(uint64_t clock) {
    link.Update(clock);
    for (auto& [kind, bytes] : Drain(link)) {
      if (kind == spectator::kText) texts.push_back(bytes);
      if (kind != spectator::kSnapshot) continue;
      SpectatorSnapshot s;
      ASSERT_TRUE(DecodeSnapshot(bytes.data(), bytes.size(), got.empty() ? nullptr : &got.back(), s));
      got.push_back(std::move(s));
      gotAt.push_back(clock);
      raw.push_back(bytes);
    }
  }
};

// A source (capturing, each snapshot held delayMs) streaming to a relay
// that listens for spectators, once Start has brought them there.
struct Chain {
  Network net;
  SpectatorProxy source;
  SpectatorProxy relay;
  explicit Chain(uint32_t delayMs = 0)
      : source(true, delayMs, Settings("k")), relay(false, 0, Settings("r", "k")) {
    source.SetCapture(true);
    net.nodes = {&source, &relay};
  }
  bool Start() {
    if (!net.RunUntil(200, [&] { return source.IsListening(); })) return false;
    relay.ConnectToSource(Loopback(), source.ListeningPort());
    return net.RunUntil(1000, [&] { return relay.IsListening(); });
  }
};

// The source's world: item 1 carries the capture's clock, item 2 never
// changes, item 3 comes and goes every 100 ms.
struct SourceWorld : RecordingWorld {
  std::map<std::string, std::vector<SnapshotItem>> captured;  // by item 1's record
  explicit SourceWorld(const uint64_t& clock) {
    source = [this, &clock] {
      std::vector<SnapshotItem> items = {{2, 7, "still"}, {1, 5, std::to_string(clock)}};
      if ((clock / 100) % 2 == 0) items.push_back({3, 9, "blinking"});
      std::vector<SnapshotItem> sorted = items;
      std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.key < b.key; });
      captured[std::to_string(clock)] = sorted;
      return items;
    };
  }
};

uint64_t CaptureClock(const SpectatorSnapshot& s) {
  for (const SnapshotItem& item : s.items)
    if (item.key == 1) return std::stoull(item.record);
  return 0;
}

TEST(SpectatorProxy, SourceToRelayToTwoSpectatorsInOrderWithTheConfiguredDelay) {
  ProxyQuietLog log;
  Network net;
  const uint32_t sourceDelay = 200;
  SourceWorld world(net.clock);
  SpectatorProxy source(true, sourceDelay, Settings("k"));
  source.SetCaptureSource(&world);
  source.SetCapture(true);
  SpectatorProxy relay(false, 0, Settings("r", "k"));
  net.nodes = {&source, &relay};
  ASSERT_TRUE(net.RunUntil(200, [&] { return source.IsListening(); })) << source.LastError();
  relay.ConnectToSource(Loopback(), source.ListeningPort());
  ASSERT_TRUE(net.RunUntil(1000, [&] { return relay.GetMode() == SpectatorProxy::kRelay; }))
      << relay.LastError();
  EXPECT_EQ(source.GetMode(), SpectatorProxy::kSourceStreaming);
  ASSERT_TRUE(net.RunUntil(200, [&] { return relay.IsListening(); })) << relay.LastError();

  Spectator early(relay.ListeningPort(), "r");
  std::unique_ptr<Spectator> late;
  net.Run(2000, [&] {
    early.Update(net.clock);
    if (!late && net.clock >= 1200) late = std::make_unique<Spectator>(relay.ListeningPort(), "r");
    if (late) late->Update(net.clock);
  });
  ASSERT_TRUE(late);
  EXPECT_EQ(relay.SpectatorCount(), 2);
  for (Spectator* s : {&early, late.get()}) {
    SCOPED_TRACE(s == &early ? "early" : "late");
    ASSERT_GE(s->got.size(), 10u);
    // One full snapshot, then the relay's stored differences.
    EXPECT_EQ(s->raw[0].substr(0, 2), std::string(2, '\0'));
    for (size_t i = 1; i < s->raw.size(); ++i) EXPECT_NE(s->raw[i].substr(0, 2), std::string(2, '\0'));
    for (size_t i = 0; i < s->got.size(); ++i) {
      const uint64_t captured = CaptureClock(s->got[i]);
      // What the source captured, item for item.
      EXPECT_EQ(s->got[i].items, world.captured[std::to_string(captured)]);
      if (i) {
        EXPECT_GT(captured, CaptureClock(s->got[i - 1]));
        EXPECT_GT(s->got[i].time, s->got[i - 1].time);
      }
      // The source's delay and the relay's buffer, give or take a snapshot
      // and a few ticks.
      const uint64_t latency = s->gotAt[i] - captured;
      EXPECT_GE(latency, sourceDelay + 300u);
      EXPECT_LE(latency, sourceDelay + 300u + 50u + 6 * kStepMs);
    }
  }
  // The late one got the same snapshots from where it joined.
  EXPECT_EQ(late->got.back().items, early.got.back().items);
}

// Hostile peers at a relay are dropped, each with its reason in the log,
// while a good spectator goes on receiving every snapshot in order.
TEST(SpectatorProxy, ARelayDropsHostileSpectatorsAndServesTheOthersOn) {
  ProxyQuietLog log;
  Chain chain;
  ASSERT_TRUE(chain.Start()) << chain.relay.LastError();
  Network& net = chain.net;
  SpectatorProxy& relay = chain.relay;
  Spectator good(relay.ListeningPort(), "r");
  net.Run(600, [&] { good.Update(net.clock); });
  ASSERT_FALSE(good.got.empty());

  RawPeer oversize(relay.ListeningPort()), garbage(relay.ListeningPort()), wrongSecret(relay.ListeningPort()),
      slow(relay.ListeningPort());
  oversize.Write(Request("r", 4) + Frame(1, "", spectator::kMostMessageBytes + 1));
  garbage.Write(std::string(64, '\xff'));
  wrongSecret.Write(Request("R", 4));
  slow.Write(Request("r", 4) + Frame(1, "abcdef").substr(0, 3));
  net.Run(1000, [&] { good.Update(net.clock); });
  EXPECT_EQ(relay.SpectatorCount(), 2);  // the good one and the slow one
  auto logged = [&](const char* text) {
    for (const std::string& line : log.lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("message of 1000001 bytes refused"));
  EXPECT_TRUE(logged("unknown kind 255"));
  EXPECT_TRUE(logged("authentication failure!!"));
  ASSERT_GE(good.got.size(), 20u);
  for (size_t i = 1; i < good.got.size(); ++i) EXPECT_GT(good.got[i].time, good.got[i - 1].time);
}

TEST(SpectatorProxy, TextsReachTheOtherSpectators) {
  ProxyQuietLog log;
  Chain chain;
  ASSERT_TRUE(chain.Start()) << chain.relay.LastError();
  Network& net = chain.net;
  SpectatorProxy& relay = chain.relay;
  Spectator a(relay.ListeningPort(), "r"), b(relay.ListeningPort(), "r");
  auto both = [&] {
    a.Update(net.clock);
    b.Update(net.clock);
  };
  net.Run(100, both);
  ASSERT_TRUE(a.link.IsEstablished() && b.link.IsEstablished());
  a.link.SendBytes(spectator::kText, std::string("hello\0", 6));
  a.link.SendBytes(spectator::kText, std::string(SpectatorProxy::kMostTextBytes + 1, 't'));
  relay.SendText("from the relay");
  net.Run(100, both);
  EXPECT_EQ(b.texts, (std::vector<std::string>{std::string("from the relay\0", 15), std::string("hello\0", 6)}));
  EXPECT_EQ(a.texts, (std::vector<std::string>{std::string("from the relay\0", 15)}));
}

int LinesWith(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

// What one peer does costs that peer alone, on real sockets: idle sockets
// at a source keep no relay out and are never taken for it; forty idle
// sockets at a relay take no spectator's slot; one spectator's text flood
// reaches the others, the source and the feed only within its budget; and
// a relay that loses its source plays out to its spectators what it holds.
TEST(SpectatorProxy, IdleSocketsAFloodingSpectatorAndALostSourceCostTheOthersNothing) {
  ProxyQuietLog log;
  const std::string feedPath = "/tmp/vex-proxy-" + std::to_string(getpid()) + "-flood.feed";
  Network net;
  SourceWorld world(net.clock);
  auto sourceNode = std::make_unique<SpectatorProxy>(true, 0, Settings("k"));
  SpectatorProxy& source = *sourceNode;
  source.SetCaptureSource(&world);
  source.SetCapture(true);
  SpectatorProxy relay(false, 0, Settings("r", "k"));
  net.nodes = {&source, &relay};
  ASSERT_TRUE(net.RunUntil(200, [&] { return source.IsListening(); }));

  // Idle sockets at the source: it goes on listening, and the relay that
  // names the secret is the one it streams to.
  std::vector<std::unique_ptr<RawPeer>> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(std::make_unique<RawPeer>(source.ListeningPort()));
  net.Run(100);
  EXPECT_TRUE(source.IsListening());
  EXPECT_EQ(source.GetMode(), SpectatorProxy::kSourceWaiting);
  relay.ConnectToSource(Loopback(), source.ListeningPort());
  ASSERT_TRUE(net.RunUntil(1000, [&] { return relay.GetMode() == SpectatorProxy::kRelay; })) << relay.LastError();
  EXPECT_EQ(source.GetMode(), SpectatorProxy::kSourceStreaming);
  EXPECT_EQ(LinesWith(log.lines, "RUVE relay 127.0.0.1:" + std::to_string(relay.Upstream()->BoundPort()) +
                                     " connected"),
            1);
  EXPECT_EQ(LinesWith(log.lines, " connected"), 1);
  idle.clear();
  ASSERT_TRUE(net.RunUntil(200, [&] { return relay.IsListening(); }));
  ASSERT_TRUE(relay.StartRecording(feedPath));

  // A spectator slow to name the secret; forty sockets from another host
  // that say nothing (a few a tick, as a listening queue takes them); then
  // two spectators with the secret, and the slow one names it.
  RawPeer slow(relay.ListeningPort());
  net.Run(20);
  net.RunUntil(2000, [&] {
    for (int i = 0; i < 5 && idle.size() < 40; ++i)
      idle.push_back(std::make_unique<RawPeer>(relay.ListeningPort(), 0, htonl(0x7F000002)));
    return idle.size() == 40;
  });
  ASSERT_EQ(idle.size(), 40u);
  Spectator flooder(relay.ListeningPort(), "r"), watcher(relay.ListeningPort(), "r");
  auto both = [&] {
    flooder.Update(net.clock);
    watcher.Update(net.clock);
  };
  net.Run(100, both);
  slow.Write(Request("r", 4));
  net.Run(100, both);
  ASSERT_TRUE(flooder.link.IsEstablished() && watcher.link.IsEstablished());
  EXPECT_EQ(relay.SpectatorCount(), 3);
  EXPECT_LE(relay.HandshakingCount(), SpectatorProxy::kMostHandshaking);
  net.Run(int(SpectatorProxy::kHandshakeDeadlineMs) + 100, both);
  EXPECT_EQ(relay.HandshakingCount(), 0);

  // 20,000 texts of 1,001 bytes, as fast as the link takes them.
  const std::string text = std::string(1000, 't') + '\0';
  int sent = 0;
  const uint64_t floodStart = net.clock;
  net.RunUntil(30'000, [&] {
    for (int i = 0; i < 50 && sent < 20'000 && flooder.link.QueuedBytes() < 1'000'000; ++i, ++sent)
      flooder.link.SendBytes(spectator::kText, text);
    both();
    return sent == 20'000 && flooder.link.QueuedBytes() == 0;
  });
  net.Run(200, both);
  const uint64_t floodMs = net.clock - floodStart;
  EXPECT_EQ(sent, 20'000);
  EXPECT_TRUE(flooder.link.IsEstablished());
  EXPECT_EQ(relay.SpectatorCount(), 3);
  EXPECT_EQ(relay.GetMode(), SpectatorProxy::kRelay) << relay.LastError();
  const size_t budget = SpectatorProxy::kTextBurst + floodMs / SpectatorProxy::kTextRefillMs + 1;
  EXPECT_GT(watcher.texts.size(), 0u);
  EXPECT_LE(watcher.texts.size(), budget);
  EXPECT_TRUE(flooder.texts.empty());

  // The source goes: the watcher gets every snapshot the relay held, to
  // the last one, a buffer's length after.
  const size_t seen = watcher.got.size();
  ASSERT_GT(seen, 10u);
  const uint64_t lastHeld = CaptureClock(relay.Snapshots().back());
  sourceNode.reset();
  net.nodes = {&relay};
  net.Run(1000, both);
  EXPECT_EQ(relay.GetMode(), SpectatorProxy::kRelayLooking);
  ASSERT_GT(watcher.got.size(), seen);
  EXPECT_EQ(CaptureClock(watcher.got.back()), lastHeld);
  for (size_t i = 1; i < watcher.got.size(); ++i)
    EXPECT_EQ(CaptureClock(watcher.got[i]) - CaptureClock(watcher.got[i - 1]), 50u) << i;
  relay.StopRecording();
  // The feed holds the stream and the texts within the budget.
  std::FILE* feed = std::fopen(feedPath.c_str(), "rb");
  ASSERT_NE(feed, nullptr);
  std::fseek(feed, 0, SEEK_END);
  EXPECT_LT(std::ftell(feed), long(budget * 1006 + 200'000));
  std::fclose(feed);
  std::remove(feedPath.c_str());
}

// The kind and length of each record of a feed file.
std::vector<std::pair<uint8_t, uint32_t>> FeedRecords(const std::string& path) {
  std::vector<std::pair<uint8_t, uint32_t>> records;
  std::FILE* feed = std::fopen(path.c_str(), "rb");
  if (!feed) return records;
  uint8_t header[5];
  while (std::fread(header, 1, 5, feed) == 5) {
    uint32_t length;
    std::memcpy(&length, header + 1, 4);
    records.emplace_back(header[0], length);
    if (std::fseek(feed, long(length), SEEK_CUR) != 0) break;
  }
  std::fclose(feed);
  return records;
}

// A host's text budget is the host's, not its link's: a spectator that
// reconnected got a fresh burst of texts each time, so one address that
// reconnected in a loop pushed thousands of texts to the other spectators
// and into the feed being recorded, and logged two lines a reconnect.
// Now the other spectator (from another host) and the feed get what one
// budget allows over the whole run, and the log at most its host's lines.
TEST(SpectatorProxy, AReconnectingSpectatorKeepsItsHostsTextBudgetAndLogShare) {
  ProxyQuietLog log;
  const std::string feedPath = "/tmp/vex-proxy-" + std::to_string(getpid()) + "-reconnect.feed";
  Chain chain;
  ASSERT_TRUE(chain.Start()) << chain.relay.LastError();
  Network& net = chain.net;
  SpectatorProxy& relay = chain.relay;
  ASSERT_TRUE(relay.StartRecording(feedPath));
  Spectator watcher(relay.ListeningPort(), "r", "127.0.0.2");
  net.Run(100, [&] { watcher.Update(net.clock); });
  ASSERT_TRUE(watcher.link.IsEstablished());
  const size_t linesBefore = log.lines.size();

  const std::string text = std::string(1000, 't') + '\0';
  const uint64_t start = net.clock;
  constexpr int kLinks = 30;
  for (int round = 0; round < kLinks; ++round) {
    auto flooder = std::make_unique<Spectator>(relay.ListeningPort(), "r");
    ASSERT_TRUE(net.RunUntil(500, [&] {
      flooder->Update(net.clock);
      watcher.Update(net.clock);
      return flooder->link.IsEstablished() && relay.SpectatorCount() == 2;
    })) << round;
    for (uint32_t i = 0; i < SpectatorProxy::kTextBurst; ++i) flooder->link.SendBytes(spectator::kText, text);
    net.Run(3 * kStepMs, [&] {
      flooder->Update(net.clock);
      watcher.Update(net.clock);
    });
    flooder.reset();
    ASSERT_TRUE(net.RunUntil(500, [&] {
      watcher.Update(net.clock);
      return relay.SpectatorCount() == 1;
    })) << round;
  }
  net.Run(100, [&] { watcher.Update(net.clock); });
  relay.StopRecording();
  const uint64_t elapsed = net.clock - start;
  const size_t budget = SpectatorProxy::kTextBurst + elapsed / SpectatorProxy::kTextRefillMs + 1;
  // Thirty links' bursts would be 240 texts.
  ASSERT_LT(budget, size_t(kLinks) * SpectatorProxy::kTextBurst / 2);
  EXPECT_GE(watcher.texts.size(), size_t(SpectatorProxy::kTextBurst));
  EXPECT_LE(watcher.texts.size(), budget);
  size_t recordedTexts = 0;
  for (const auto& [kind, length] : FeedRecords(feedPath))
    if (kind == spectator::kText) {
      ++recordedTexts;
      EXPECT_EQ(length, text.size());
    }
  EXPECT_EQ(recordedTexts, watcher.texts.size());
  std::remove(feedPath.c_str());

  // Thirty links came and went, each with two lines or more to say: the
  // log has the host's ten lines a minute, and the minute over, the rest
  // summed up in one line.
  EXPECT_LE(log.lines.size() - linesBefore, size_t(NoticeLimiter::kPerSource));
  EXPECT_GT(LinesWith(log.lines, "RUVE spectator 127.0.0.1:"), 0);
  net.Run(int(NoticeLimiter::kWindowMs), [&] { watcher.Update(net.clock); });
  int summaries = 0;
  for (const std::string& line : log.lines) {
    unsigned held = 0;
    if (std::sscanf(line.c_str(), "RUVE: Left out %u more from '127.0.0.1' in the last minute", &held) != 1)
      continue;
    ++summaries;
    EXPECT_GE(held, 2u * kLinks - NoticeLimiter::kPerSource) << line;
  }
  EXPECT_EQ(summaries, 1);
}

TEST(SpectatorProxy, ASourceRefusesAPeerThatIsNoRelayAndKeepsListening) {
  ProxyQuietLog log;
  Network net;
  SpectatorProxy source(true, 0, Settings("k"));
  net.nodes = {&source};
  ASSERT_TRUE(net.RunUntil(200, [&] { return source.IsListening(); }));
  const uint16_t port = source.ListeningPort();
  for (uint8_t role : {uint8_t(1), uint8_t(3), uint8_t(4)}) {
    SCOPED_TRACE(int(role));
    SpectatorTransport intruder(role, "", "k");
    intruder.Connect(Loopback(), port);
    net.Run(200, [&] { intruder.Update(net.clock); });
    EXPECT_EQ(intruder.GetState(), SpectatorTransport::kFailed);
    EXPECT_EQ(source.GetMode(), SpectatorProxy::kSourceWaiting);
    ASSERT_TRUE(net.RunUntil(6000, [&] { return source.IsListening(); }));
    EXPECT_EQ(source.ListeningPort(), port);
  }
  // A wrong secret is refused the same way.
  SpectatorTransport guesser(SpectatorProxy::kRoleRelay, "", "K");
  guesser.Connect(Loopback(), port);
  net.Run(200, [&] { guesser.Update(net.clock); });
  EXPECT_EQ(guesser.GetState(), SpectatorTransport::kFailed);
  ASSERT_TRUE(net.RunUntil(6000, [&] { return source.IsListening(); }));
  SpectatorProxy relay(false, 0, Settings("r", "k"));
  net.nodes.push_back(&relay);
  relay.ConnectToSource(Loopback(), port);
  EXPECT_TRUE(net.RunUntil(1000, [&] { return relay.GetMode() == SpectatorProxy::kRelay; }));
  EXPECT_EQ(source.GetMode(), SpectatorProxy::kSourceStreaming);
}

TEST(SpectatorProxy, ANodeListensOnlyOnTheLocalNetworkAndOnlyWithASecret) {
  struct Case {
    const char* name;
    std::string secret;
    std::string interfaceText;
    bool listenPublic;
    const char* refusal;  // empty: it listens
  };
  const Case cases[] = {
      {"loopback with a secret", "k", "", false, ""},
      {"no secret", "", "", false, "no access secret"},
      {"a public address", "k", "8.8.8.8", false, "no local network address"},
      {"every address", "k", "0.0.0.0", false, "no local network address"},
      {"an unknown interface", "k", "no.such.host.invalid", false, "resolve given interface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyQuietLog log;
    SpectatorSettings settings = Settings(c.secret);
    settings.listenInterface = c.interfaceText;
    settings.listenPublic = c.listenPublic;
    SpectatorProxy source(true, 0, settings);
    for (int i = 0; i < 3; ++i) source.Tick(0.01f);
    EXPECT_EQ(source.IsListening(), !*c.refusal);
    if (*c.refusal) {
      EXPECT_NE(source.LastError().find(c.refusal), std::string::npos) << source.LastError();
    }
  }
}

TEST(SpectatorProxy, ASnapshotRateOfZeroCapturesAndPlaysNothing) {
  SpectatorSettings settings = Settings("k");
  settings.snapshotRate = 0;
  SpectatorProxy source(true, 0, settings);
  source.SetCapture(true);
  for (int i = 0; i < 100; ++i) source.Tick(0.05f);
  EXPECT_TRUE(source.Snapshots().empty());
}

// ---- the registry ----

udptest::Bytes CandidateList(const std::vector<uint16_t>& ports, int countShift = 0) {
  udptest::Bytes list = {3, uint8_t(ports.size() + countShift), 0};
  for (uint16_t port : ports) {
    const uint32_t address = Loopback();
    for (int i = 0; i < 4; ++i) list.push_back(uint8_t(address >> (8 * i)));
    list.push_back(uint8_t(port));
    list.push_back(uint8_t(port >> 8));
  }
  return list;
}

// Sockets standing for the candidate sources a registry lists.
struct CandidateSockets {
  std::vector<std::unique_ptr<udptest::TestSocket>> sockets;
  std::vector<uint16_t> ports;
  explicit CandidateSockets(int n) {
    for (int i = 0; i < n; ++i) {
      sockets.push_back(std::make_unique<udptest::TestSocket>());
      ports.push_back(sockets.back()->Port());
    }
  }
};

TEST(SpectatorProxy, TheRegistryIsGreetedAndItsCandidatesProbedTenAtATime) {
  ProxyQuietLog log;
  udptest::TestSocket registry;
  CandidateSockets listed(25);
  auto& candidates = listed.sockets;
  const std::vector<uint16_t>& ports = listed.ports;
  Network net;
  SpectatorProxy relay(false, 0, Settings("r"));
  net.nodes = {&relay};
  relay.Configure("127.0.0.1:" + std::to_string(registry.Port()), "watcher", "");
  EXPECT_EQ(relay.GetStep(), SpectatorProxy::kGreet);
  net.Run(kStepMs);
  auto greetings = registry.ReceiveAll();
  ASSERT_EQ(greetings.size(), 1u);
  EXPECT_EQ(std::string(greetings[0].begin(), greetings[0].end()), std::string("\0watcher\0", 9));
  EXPECT_EQ(relay.GetStep(), SpectatorProxy::kWaitList);
  const uint16_t relayPort = relay.Registry()->BoundPort();

  // A list whose count does not match its length is refused whole.
  registry.SendTo(relayPort, CandidateList(ports, 1));
  registry.SendTo(relayPort, CandidateList(ports, -1));
  // A list from anyone but the registry is ignored.
  candidates[0]->SendTo(relayPort, CandidateList(ports));
  net.Run(5 * kStepMs);
  EXPECT_EQ(relay.GetStep(), SpectatorProxy::kWaitList);
  EXPECT_TRUE(relay.Candidates().empty());

  registry.SendTo(relayPort, CandidateList(ports));
  std::vector<std::pair<int, uint64_t>> probes;  // candidate, time
  std::vector<uint64_t> greetedAt;
  const uint64_t start = net.clock;
  net.Run(35'000, [&] {
    for (int i = 0; i < 25; ++i)
      for (const auto& d : candidates[size_t(i)]->ReceiveAll()) {
        EXPECT_EQ(d.size(), 2u);
        EXPECT_EQ(d[0], 1);
        probes.push_back({i, net.clock - start});
      }
    if (!registry.ReceiveAll().empty()) greetedAt.push_back(net.clock - start);
  });
  ASSERT_EQ(probes.size(), 25u);
  // Rounds of ten, the first at once, each next one ten seconds (and at
  // most two ticks) after the one before; then the registry once more.
  std::vector<uint64_t> rounds;
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(probes[size_t(i)].first, i);
    if (i % 10 == 0) rounds.push_back(probes[size_t(i)].second);
    EXPECT_EQ(probes[size_t(i)].second, rounds.back()) << i;
  }
  ASSERT_FALSE(greetedAt.empty());
  rounds.push_back(greetedAt[0]);
  EXPECT_LE(rounds[0], uint64_t(2 * kStepMs));
  for (size_t r = 1; r < rounds.size(); ++r) {
    EXPECT_GE(rounds[r] - rounds[r - 1], 10'000u) << r;
    EXPECT_LE(rounds[r] - rounds[r - 1], 10'000u + 2 * kStepMs) << r;
  }
  EXPECT_EQ(relay.GetStep(), SpectatorProxy::kWaitList);
}

// A probe's answer counts only from a candidate probed in this round, at
// the address and port it was probed at: any other sender who guessed the
// round byte was taken for the source, and the relay connected to it and
// named its source secret there. The registry lists eleven candidates, so
// the eleventh is listed but not yet probed.
TEST(SpectatorProxy, OnlyACandidateProbedThisRoundCanAnswerForTheSource) {
  ProxyQuietLog log;
  udptest::TestSocket registry, intruder;
  CandidateSockets listed(11);
  auto& candidates = listed.sockets;
  const std::vector<uint16_t>& ports = listed.ports;
  Network net;
  SpectatorProxy relay(false, 0, Settings("r", "k"));
  net.nodes = {&relay};
  relay.Configure("127.0.0.1:" + std::to_string(registry.Port()), "watcher", "");
  net.Run(kStepMs);
  registry.ReceiveAll();
  const uint16_t relayPort = relay.Registry()->BoundPort();
  registry.SendTo(relayPort, CandidateList(ports));
  net.Run(2 * kStepMs);
  ASSERT_EQ(relay.GetStep(), SpectatorProxy::kProbe);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(candidates[size_t(i)]->ReceiveAll().size(), 1u) << i;
  EXPECT_TRUE(candidates[10]->ReceiveAll().empty());

  const struct {
    const char* who;
    const udptest::TestSocket* from;
    udptest::Bytes answer;
  } refused[] = {
      {"a socket the registry never listed, on the same host", &intruder, {2, 0}},
      {"a listed candidate not probed in this round", candidates[10].get(), {2, 0}},
      {"the registry itself", &registry, {2, 0}},
      {"a probed candidate naming another round", candidates[3].get(), {2, 1}},
  };
  for (const auto& c : refused) {
    c.from->SendTo(relayPort, c.answer);
    net.Run(2 * kStepMs);
    EXPECT_TRUE(relay.Responders().empty()) << c.who;
    EXPECT_EQ(relay.GetStep(), SpectatorProxy::kProbe) << c.who;
    EXPECT_EQ(relay.Upstream(), nullptr) << c.who;
  }
  EXPECT_EQ(LinesWith(log.lines, "connecting to source"), 0);

  // The probed candidate at its own address is the source.
  candidates[3]->SendTo(relayPort, {2, 0});
  ASSERT_TRUE(net.RunUntil(100, [&] { return relay.GetStep() == SpectatorProxy::kConnectSource; }));
  EXPECT_EQ(relay.Source(), SpectatorProxy::Endpoint(Loopback(), ports[3]));
}

TEST(SpectatorProxy, TheFirstCandidateToAnswerIsTheSourceTheRelayStreamsFrom) {
  ProxyQuietLog log;
  Network net;
  auto sourceNode = std::make_unique<SpectatorProxy>(true, 0, Settings("k"));
  SpectatorProxy& source = *sourceNode;
  source.SetCapture(true);
  SpectatorProxy relay(false, 0, Settings("r", "k"));
  net.nodes = {&source, &relay};
  ASSERT_TRUE(net.RunUntil(200, [&] { return source.IsListening(); }));
  // The candidates: one that never answers, the source (its probe answered
  // by a socket on its port number), and one answering a wrong round.
  udptest::TestSocket registry, silent, wrongRound;
  int sourceProbe = -1;
  bool sourceUdpTaken = false;
  udptest::ProbeUdpPort(source.ListeningPort(), sourceUdpTaken);
  ASSERT_FALSE(sourceUdpTaken);
  const int answerer = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = Loopback();
  at.sin_port = htons(source.ListeningPort());
  ASSERT_EQ(bind(answerer, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
  relay.Configure("127.0.0.1:" + std::to_string(registry.Port()), "watcher", "");
  net.Run(kStepMs);
  registry.ReceiveAll();
  registry.SendTo(relay.Registry()->BoundPort(),
                  CandidateList({silent.Port(), wrongRound.Port(), source.ListeningPort()}));
  bool registered = false;
  net.Run(3000, [&] {
    for (const auto& d : wrongRound.ReceiveAll())
      wrongRound.SendTo(relay.Registry() ? relay.Registry()->BoundPort() : 0, udptest::Bytes{2, uint8_t(d[1] + 1)});
    uint8_t probe[16];
    sockaddr_in from{};
    socklen_t n = sizeof(from);
    const ssize_t got = recvfrom(answerer, probe, sizeof(probe), 0, reinterpret_cast<sockaddr*>(&from), &n);
    if (got == 2 && probe[0] == 1) {
      sourceProbe = probe[1];
      const uint8_t answer[2] = {2, probe[1]};
      sendto(answerer, answer, 2, 0, reinterpret_cast<sockaddr*>(&from), n);
    }
    for (const auto& d : registry.ReceiveAll())
      if (d.size() == 10 && d[0] == 6) {
        registered = true;
        EXPECT_EQ(d[1] | (d[2] << 8), relay.ListeningPort());
        EXPECT_EQ(d[3], 0);
        EXPECT_EQ(d[8] | (d[9] << 8), source.ListeningPort());
      }
  });
  close(answerer);
  EXPECT_EQ(sourceProbe, 0);
  EXPECT_EQ(relay.GetMode(), SpectatorProxy::kRelay) << relay.LastError();
  EXPECT_EQ(relay.Source(), SpectatorProxy::Endpoint(Loopback(), source.ListeningPort()));
  EXPECT_TRUE(registered);
  EXPECT_FALSE(relay.Snapshots().empty());
  // Losing the source tells the registry and looks again.
  const uint16_t relayPort = relay.ListeningPort();
  sourceNode.reset();
  net.nodes = {&relay};
  bool lostTold = false;
  net.Run(200, [&] {
    for (const auto& d : registry.ReceiveAll())
      if (d == udptest::Bytes{7, uint8_t(relayPort), uint8_t(relayPort >> 8)}) lostTold = true;
  });
  EXPECT_TRUE(lostTold);
  EXPECT_EQ(relay.GetMode(), SpectatorProxy::kRelayLooking);
  EXPECT_EQ(relay.GetStep(), SpectatorProxy::kWaitList);
}

// ---- feed files ----

std::string ProxyFeedPath(const char* name) {
  return "/tmp/vex-proxy-" + std::to_string(getpid()) + "-" + name;
}

TEST(SpectatorProxy, AFeedRecordedByARelayPlaysBackIdenticallyToItsSpectators) {
  ProxyQuietLog log;
  const std::string path = ProxyFeedPath("relay.feed");
  Network net;
  SourceWorld world(net.clock);
  SpectatorProxy source(true, 0, Settings("k"));
  source.SetCaptureSource(&world);
  source.SetCapture(true);
  SpectatorProxy relay(false, 0, Settings("r", "k"));
  net.nodes = {&source, &relay};
  ASSERT_TRUE(net.RunUntil(200, [&] { return source.IsListening(); }));
  relay.ConnectToSource(Loopback(), source.ListeningPort());
  ASSERT_TRUE(net.RunUntil(1000, [&] { return relay.Snapshots().size() >= 5; }));
  ASSERT_TRUE(relay.StartRecording(path));
  net.Run(1500);
  std::vector<std::vector<SnapshotItem>> recorded;
  for (const SpectatorSnapshot& s : relay.Snapshots()) recorded.push_back(s.items);
  relay.StopRecording();
  ASSERT_GE(recorded.size(), 30u);

  RecordingWorld watcher;
  SpectatorProxy player(false, 0, Settings("p"));
  player.SetWatcher(&watcher);
  ASSERT_TRUE(player.StartPlayback(path)) << player.LastError();
  EXPECT_EQ(player.GetMode(), SpectatorProxy::kPlayback);
  player.SetPaused(false);
  std::vector<std::vector<SnapshotItem>> played;
  uint32_t lastIndex = 0;
  Network playing;
  playing.nodes = {&player};
  // A spectator of the playing node, there from its start.
  std::unique_ptr<Spectator> spectator;
  playing.Run(10'000, [&] {
    if (!spectator && player.IsListening()) spectator = std::make_unique<Spectator>(player.ListeningPort(), "p");
    if (spectator) spectator->Update(playing.clock);
    if (player.Snapshots().empty()) return;
    const SpectatorSnapshot& tail = player.Snapshots().back();
    if (played.empty() || tail.index != lastIndex) played.push_back(tail.items);
    lastIndex = tail.index;
  });
  EXPECT_EQ(played, recorded);
  EXPECT_EQ(player.GetMode(), SpectatorProxy::kRelayLooking);  // the feed ended
  // The spectator got the whole feed, played out to its last snapshot.
  ASSERT_TRUE(spectator);
  std::vector<std::vector<SnapshotItem>> watched;
  for (const SpectatorSnapshot& s : spectator->got) watched.push_back(s.items);
  EXPECT_EQ(watched, recorded);
  // The watching world saw the blinking item come and go.
  EXPECT_NE(std::find(watcher.calls.begin(), watcher.calls.end(), "create 3"), watcher.calls.end());
  EXPECT_NE(std::find(watcher.calls.begin(), watcher.calls.end(), "remove 3"), watcher.calls.end());
  std::remove(path.c_str());
}

TEST(SpectatorProxy, AFeedThatDoesNotStartAStreamIsNotPlayed) {
  ProxyQuietLog log;
  struct Case {
    const char* name;
    std::string bytes;
    bool plays;
  };
  const Case cases[] = {
      {"a stream start", Frame(3, std::string(1, '\0')), true},
      {"a snapshot first", Frame(0, EncodeFull(SpectatorSnapshot())), false},
      {"a text first", Frame(1, "hi"), false},
      {"empty", "", false},
      {"a cut header", Frame(3, std::string(1, '\0')).substr(0, 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = ProxyFeedPath("start.feed");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    std::fclose(f);
    SpectatorProxy player(false, 0, Settings("p"));
    EXPECT_EQ(player.StartPlayback(path), c.plays);
    EXPECT_EQ(player.GetMode(), c.plays ? SpectatorProxy::kPlayback : SpectatorProxy::kRelayLooking);
    std::remove(path.c_str());
  }
  SpectatorProxy player(false, 0, Settings("p"));
  EXPECT_FALSE(player.StartPlayback(ProxyFeedPath("missing.feed")));
  EXPECT_EQ(player.GetMode(), SpectatorProxy::kRelayLooking);
  // A source plays nothing.
  SpectatorProxy source(true, 0, Settings("k"));
  EXPECT_FALSE(source.StartPlayback(ProxyFeedPath("missing.feed")));
  EXPECT_EQ(source.GetMode(), SpectatorProxy::kSourceWaiting);
}

}  // namespace
