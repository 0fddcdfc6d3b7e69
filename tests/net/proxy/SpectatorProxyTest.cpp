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
  std::vector<std::string> controls;
  // from: the interface to connect from ("": 127.0.0.1).
  Spectator(uint16_t port, const std::string& secret, const std::string& from = "")
      : link(4, from, secret) {
    link.Connect(Loopback(), port);
  }
  void Update(uint64_t clock) {
    link.Update(clock);
    for (auto& [kind, bytes] : Drain(link)) {
      if (kind == spectator::kText) texts.push_back(bytes);
      if (kind == spectator::kControl) controls.push_back(bytes);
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

// ---- a hostile source ----

// A relay streaming from a hostile source (HostileSource), with a spectator
// and, when asked, a feed being recorded.
struct HostileChain {
  Network net;
  HostileSource source;
  SpectatorProxy relay;
  std::unique_ptr<Spectator> watcher;
  explicit HostileChain(SpectatorSettings settings = Settings("r", "k"))
      : relay(false, 0, std::move(settings)) {
    net.nodes = {&relay};
  }
  void Each() {
    source.Pump();
    if (watcher) watcher->Update(net.clock);
  }
  bool Start() {
    relay.ConnectToSource(Loopback(), source.Port());
    if (!net.RunUntil(1000, [&] {
          Each();
          return relay.IsListening();
        }))
      return false;
    watcher = std::make_unique<Spectator>(relay.ListeningPort(), "r");
    return net.RunUntil(500, [&] {
      Each();
      return watcher->link.IsEstablished() && relay.SpectatorCount() == 1;
    });
  }
  // Runs until the source has written all it queued, then a little more.
  uint64_t Drain(int mostMs) {
    const uint64_t start = net.clock;
    net.RunUntil(mostMs, [&] {
      Each();
      return source.Pending() == 0;
    });
    net.Run(200, [&] { Each(); });
    return net.clock - start;
  }
};

// A source's texts and control frames went to every spectator and its texts
// into the feed with no budget: 1,000-byte texts as fast as a source could
// send them grew the feed by about 40 MB a second. Now what it sends is
// held to its budget, texts and control frames together, the link kept and
// the excess said once in the log; what is not passed on at all (too long,
// another control frame) spends nothing.
TEST(SpectatorProxy, ASourcesTextsAndControlFramesAreHeldToItsBudget) {
  ProxyQuietLog log;
  const std::string feedPath = "/tmp/vex-proxy-" + std::to_string(getpid()) + "-source-texts.feed";
  HostileChain chain;
  ASSERT_TRUE(chain.Start()) << chain.relay.LastError();
  ASSERT_TRUE(chain.relay.StartRecording(feedPath));
  const std::string text = std::string(1000, 't') + '\0';
  const std::string control = '\x05' + std::string(999, 'c');
  // Neither passed on: a text one byte too long, a control frame that is
  // not 05, a control frame too long.
  for (int i = 0; i < 100; ++i)
    chain.source.Queue(
        Frame(spectator::kText, std::string(SpectatorProxy::kMostTextBytes + 1, 'x')) +
        Frame(spectator::kControl, "\x04 other") +
        Frame(spectator::kControl, '\x05' + std::string(SpectatorProxy::kMostTextBytes, 'c')));
  for (int i = 0; i < 5000; ++i)
    chain.source.Queue(Frame(spectator::kText, text) + Frame(spectator::kControl, control));
  const uint64_t floodMs = chain.Drain(20'000);
  ASSERT_EQ(chain.source.Pending(), 0u);
  EXPECT_EQ(chain.relay.GetMode(), SpectatorProxy::kRelay) << chain.relay.LastError();
  EXPECT_TRUE(chain.relay.Upstream() && chain.relay.Upstream()->IsEstablished());
  chain.relay.StopRecording();

  const Spectator& watcher = *chain.watcher;
  const size_t budget =
      SpectatorProxy::kSourceTextBurst + floodMs / SpectatorProxy::kSourceTextRefillMs + 1;
  ASSERT_LT(budget, 1000u);
  const size_t passed = watcher.texts.size() + watcher.controls.size();
  EXPECT_GE(passed, size_t(SpectatorProxy::kSourceTextBurst));
  EXPECT_LE(passed, budget);
  // Only what may be passed on is.
  EXPECT_EQ(size_t(std::count(watcher.texts.begin(), watcher.texts.end(), text)),
            watcher.texts.size());
  EXPECT_EQ(size_t(std::count(watcher.controls.begin(), watcher.controls.end(), control)),
            watcher.controls.size());
  // The feed holds the texts passed on, no more.
  size_t recordedTexts = 0;
  for (const auto& [kind, length] : FeedRecords(feedPath))
    recordedTexts += kind == spectator::kText;
  EXPECT_EQ(recordedTexts, watcher.texts.size());
  std::FILE* feed = std::fopen(feedPath.c_str(), "rb");
  ASSERT_NE(feed, nullptr);
  std::fseek(feed, 0, SEEK_END);
  EXPECT_LT(std::ftell(feed), long(budget * (text.size() + 5) + 64));
  std::fclose(feed);
  std::remove(feedPath.c_str());
  EXPECT_EQ(LinesWith(log.lines, "sends texts and control frames faster than"), 1);
}

// A snapshot of `items` items of `recordBytes` bytes each, whole (a time
// difference of 0).
std::string FullSnapshot(int items, size_t recordBytes, char fill) {
  SpectatorSnapshot s;
  for (int i = 0; i < items; ++i)
    s.items.push_back({uint32_t(i + 1), 1, std::string(recordBytes, fill)});
  return EncodeFull(s);
}

// A difference of `difference` ms on an older snapshot of `olderItems`
// items that keeps every one and adds one item (key `key`) of `recordBytes`.
std::string DifferenceAdding(uint16_t difference, int olderItems, uint32_t key,
                             size_t recordBytes) {
  std::string out;
  auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
  const int codes = olderItems + (recordBytes ? 1 : 0);
  u16(difference);
  u16(uint16_t(codes));
  std::string packed(size_t(codes + 3) / 4, '\0');
  for (int k = 0; k < codes; ++k)
    packed[size_t(k) / 4] =
        char(packed[size_t(k) / 4] | ((k < olderItems ? 1 : 2) << (2 * (k % 4))));
  out += packed;
  if (recordBytes) {
    out += char(1);
    out.append(reinterpret_cast<const char*>(&key), 4);
    u16(uint16_t(recordBytes));
    out += std::string(recordBytes, 'g');
  }
  return out;
}

// What the relay's snapshots hold, counted from what it shows: each one's
// message and its items' records (a floor of the memory they take).
uint64_t CountedBytes(const SpectatorProxy& relay) {
  uint64_t n = 0;
  for (const SpectatorSnapshot& s : relay.Snapshots()) {
    n += s.message.size();
    for (const SnapshotItem& item : s.items) n += item.record.size();
  }
  return n;
}

// The history was trimmed by the source's own clock alone: snapshots whose
// time stood still (a full snapshot's difference is 0), or leapt ahead of a
// spectator being served, were all kept, and 30,000-entity snapshots back
// to back took a relay to 2.67 GB in 40 s. Now the history is held to its
// bound in snapshots and in bytes whatever the times, the first drop said
// once in the log; the spectator goes on decoding what it is sent.
TEST(SpectatorProxy, TheHistoryIsHeldToItsBoundWhateverTheSourcesClockSays) {
  // A bound in bytes of exactly what the whole flood holds, or one short.
  constexpr uint64_t kAllHeld = 0, kOneByteShort = 1;
  struct Case {
    const char* name;
    int snapshots;  // the flood, after one whole snapshot
    uint16_t difference;
    int items;
    size_t recordBytes;
    uint32_t mostSnapshots;
    uint64_t mostBytes;
    bool bound;  // the flood passes the bound
  };
  const Case cases[] = {
      {"a clock standing still, large snapshots", 400, 0, 200, 100, 60'000, 2u << 20, true},
      {"a clock standing still, empty snapshots", 3000, 0, 0, 0, 100, 2u << 20, true},
      {"a clock leaping ahead of the spectator", 400, 65535, 200, 100, 60'000, 2u << 20, true},
      {"a clock leaping, within the bound", 99, 65535, 0, 0, 100, 2u << 20, false},
      {"a clock standing still, exactly the count", 100, 0, 0, 0, 101, 2u << 20, false},
      {"a clock standing still, one snapshot past the count", 100, 0, 0, 0, 100, 2u << 20, true},
      {"a clock standing still, exactly the bytes", 30, 0, 200, 100, 60'000, kAllHeld, false},
      {"a clock standing still, a byte short", 30, 0, 200, 100, 60'000, kOneByteShort, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyQuietLog log;
    SpectatorSettings settings = Settings("r", "k");
    settings.historySnapshots = c.mostSnapshots;
    SpectatorSnapshot one;
    const std::string whole = FullSnapshot(c.items, c.recordBytes, 'a');
    ASSERT_TRUE(DecodeSnapshot(whole.data(), whole.size(), nullptr, one));
    const uint64_t allHeld = uint64_t(c.snapshots + 1) * one.HeldBytes();
    settings.historyBytes = c.mostBytes > kOneByteShort ? c.mostBytes : allHeld - c.mostBytes;
    HostileChain chain(settings);
    ASSERT_TRUE(chain.Start()) << chain.relay.LastError();
    chain.source.Queue(Frame(spectator::kSnapshot, FullSnapshot(c.items, c.recordBytes, 'a')));
    for (int i = 0; i < c.snapshots; ++i)
      chain.source.Queue(Frame(spectator::kSnapshot,
                               c.difference
                                   ? DifferenceAdding(c.difference, c.items, 0, 0)
                                   : FullSnapshot(c.items, c.recordBytes, char('a' + i % 26))));
    uint64_t mostHeld = 0, mostCounted = 0;
    size_t mostKept = 0;
    chain.net.RunUntil(20'000, [&] {
      chain.Each();
      mostHeld = std::max(mostHeld, chain.relay.HistoryBytes());
      mostCounted = std::max(mostCounted, CountedBytes(chain.relay));
      mostKept = std::max(mostKept, chain.relay.Snapshots().size());
      return chain.source.Pending() == 0 && chain.relay.Snapshots().size() > 0 &&
             chain.relay.Snapshots().back().index == uint32_t(c.snapshots);
    });
    ASSERT_EQ(chain.relay.Snapshots().back().index, uint32_t(c.snapshots))
        << chain.relay.LastError();
    EXPECT_EQ(chain.relay.GetMode(), SpectatorProxy::kRelay) << chain.relay.LastError();
    EXPECT_LE(mostKept, size_t(c.mostSnapshots));
    EXPECT_LE(mostHeld, settings.historyBytes);
    EXPECT_LE(mostCounted, settings.historyBytes);
    // Within the bound only the times trim: at most the first, once served
    // to the spectator, when the clock leaps.
    const uint32_t firstKept = chain.relay.Snapshots().front().index;
    if (c.bound) {
      EXPECT_GE(firstKept, 1u);
    } else {
      EXPECT_LE(firstKept, 1u);
    }
    EXPECT_EQ(LinesWith(log.lines, "RUVE: the history is at its bound"), c.bound ? 1 : 0);
    chain.net.Run(500, [&] { chain.Each(); });
    EXPECT_TRUE(chain.watcher->link.IsEstablished());
  }
}

// A bound that holds less than the buffer's length of a source's stream (a
// world of many entities) still lets the spectators be served, as far
// behind as the history reaches: they waited for a span it never held.
TEST(SpectatorProxy, AStreamLargerThanTheBoundIsServedAsFarBehindAsItReaches) {
  ProxyQuietLog log;
  SpectatorSettings settings = Settings("r", "k");
  settings.historyBytes = 100'000;  // three snapshots of 200 items, 100 ms; the buffer is 300
  HostileChain chain(settings);
  ASSERT_TRUE(chain.Start()) << chain.relay.LastError();
  chain.source.Queue(Frame(spectator::kSnapshot, FullSnapshot(200, 100, 'a')));
  uint64_t nextAt = chain.net.clock + 50;
  chain.net.Run(3000, [&] {
    if (chain.net.clock >= nextAt) {
      chain.source.Queue(Frame(spectator::kSnapshot, DifferenceAdding(50, 200, 0, 0)));
      nextAt += 50;
    }
    chain.Each();
    EXPECT_LE(chain.relay.HistoryBytes(), settings.historyBytes);
  });
  EXPECT_EQ(LinesWith(log.lines, "RUVE: the history is at its bound"), 1);
  const Spectator& watcher = *chain.watcher;
  ASSERT_GE(watcher.got.size(), 40u);
  for (size_t i = 1; i < watcher.got.size(); ++i)
    EXPECT_EQ(watcher.got[i].time - watcher.got[i - 1].time, 50u) << i;
  EXPECT_EQ(watcher.got.back().items.size(), 200u);
}

// A source whose times leap ahead, five snapshots a tick, past a bound
// that holds three: snapshots are dropped before their time comes at every
// tick, and each spectator would be sent the next one whole at every tick
// (a hundred times the bytes the source sends; 297 in three seconds here).
// A spectator that missed some gets one whole a second at the most.
TEST(SpectatorProxy, ALeapingClockPastTheBoundSendsASpectatorOneWholeSnapshotASecond) {
  ProxyQuietLog log;
  SpectatorSettings settings = Settings("r", "k");
  settings.historyBytes = 100'000;
  HostileChain chain(settings);
  ASSERT_TRUE(chain.Start()) << chain.relay.LastError();
  chain.source.Queue(Frame(spectator::kSnapshot, FullSnapshot(200, 100, 'a')));
  const uint64_t start = chain.net.clock;
  chain.net.Run(3000, [&] {
    for (int i = 0; i < 5; ++i)
      chain.source.Queue(Frame(spectator::kSnapshot, DifferenceAdding(65535, 200, 0, 0)));
    chain.Each();
  });
  const Spectator& watcher = *chain.watcher;
  const size_t wholes =
      size_t(std::count_if(watcher.raw.begin(), watcher.raw.end(), [](const std::string& m) {
        return m.compare(0, 2, std::string(2, '\0')) == 0;
      }));
  EXPECT_GE(wholes, 1u);
  EXPECT_LE(wholes, (chain.net.clock - start) / SpectatorProxy::kWholeSnapshotEveryMs + 1);
  EXPECT_EQ(watcher.got.back().items.size(), 200u);
  EXPECT_EQ(chain.relay.GetMode(), SpectatorProxy::kRelay);
}

// A difference may keep every older item and add new ones: each message
// of at most a megabyte grew the next snapshot, and every snapshot held a
// copy of all its items, so one snapshot could come to hold gigabytes and
// no bound on the history would hold. A snapshot that could not be sent
// whole in one message is refused as a damaged one is: the source is
// dropped, the one before it is the last held.
TEST(SpectatorProxy, ASnapshotTooLargeToPassOnWholeDropsItsSource) {
  ProxyQuietLog log;
  HostileChain chain;
  ASSERT_TRUE(chain.Start()) << chain.relay.LastError();
  const size_t record = 60'000;
  chain.source.Queue(Frame(spectator::kSnapshot, FullSnapshot(0, 0, 'a')));
  for (int i = 0; i < 40; ++i)
    chain.source.Queue(
        Frame(spectator::kSnapshot, DifferenceAdding(100, i, uint32_t(i + 1), record)));
  chain.net.RunUntil(10'000, [&] {
    chain.Each();
    return chain.relay.GetMode() != SpectatorProxy::kRelay;
  });
  EXPECT_EQ(chain.relay.GetMode(), SpectatorProxy::kRelayLooking);
  EXPECT_NE(chain.relay.LastError().find("more than a message holds"), std::string::npos)
      << chain.relay.LastError();
  ASSERT_FALSE(chain.relay.Snapshots().empty());
  const SpectatorSnapshot& last = chain.relay.Snapshots().back();
  EXPECT_LE(last.FullBytes(), spectator::kMostMessageBytes);
  EXPECT_GT(last.FullBytes() + record + 7, spectator::kMostMessageBytes);
  EXPECT_EQ(last.FullBytes(), EncodeFull(last).size());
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

// A registry list of candidates at the given addresses and ports.
udptest::Bytes ListOf(const std::vector<SpectatorProxy::Endpoint>& at) {
  udptest::Bytes list = {3, uint8_t(at.size()), uint8_t(at.size() >> 8)};
  for (const auto& [address, port] : at) {
    for (int i = 0; i < 4; ++i) list.push_back(uint8_t(address >> (8 * i)));
    list.push_back(uint8_t(port));
    list.push_back(uint8_t(port >> 8));
  }
  return list;
}

// A TCP socket bound to a port and not listening: a connection to the port
// is refused, and nothing else can listen there meanwhile.
struct RefusingTcpPort {
  int fd = -1;
  explicit RefusingTcpPort(uint16_t port) {
    fd = net::OpenTcp();
    net::BindTcp(fd, Loopback(), port, false);
  }
  ~RefusingTcpPort() { net::CloseTcp(fd); }
};

// A relay told to find its source through a registry on loopback.
struct RegistryRelay {
  udptest::TestSocket registry;
  Network net;
  SpectatorProxy relay;
  explicit RegistryRelay(const std::string& upstreamSecret, const std::string& interfaceText = "")
      : relay(false, 0, Settings("r", upstreamSecret)) {
    net.nodes = {&relay};
    relay.Configure("127.0.0.1:" + std::to_string(registry.Port()), "watcher", interfaceText);
  }
};

// Ticks the relay for ms, the registry answering each greeting with `list`;
// the times of the greetings, and what each() does after every tick.
std::vector<uint64_t> GreetingsOver(RegistryRelay& at, const std::function<udptest::Bytes()>& list,
                                    int ms, const std::function<void()>& each = {}) {
  std::vector<uint64_t> greetedAt;
  Network& net = at.net;
  udptest::TestSocket& registry = at.registry;
  SpectatorProxy& relay = at.relay;
  net.Run(ms, [&] {
    for (const auto& d : registry.ReceiveAll())
      if (!d.empty() && d[0] == 0) {
        greetedAt.push_back(net.clock);
        if (relay.Registry()) registry.SendTo(relay.Registry()->BoundPort(), list());
      }
    if (each) each();
  });
  return greetedAt;
}

// A registry that listed the relay's own registry port had it answer its
// own probe, take itself for the source and greet the registry again at
// once: 463 rounds and 1,400 lines of log in 30 s. Its own socket is left
// out of the list, also when it is bound to every address and listed at
// loopback, or listed at 0.0.0.0 (which reaches this machine).
TEST(SpectatorProxy, ARelayNeverTakesItsOwnRegistrySocketForItsSource) {
  struct Case {
    const char* name;
    std::string interfaceText;
    uint32_t listedAt;
  };
  const Case cases[] = {
      {"bound to loopback", "", Loopback()},
      {"bound to loopback, listed at 0.0.0.0", "", 0},
      {"bound to every address", "0.0.0.0", Loopback()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyQuietLog log;
    RegistryRelay at("r", c.interfaceText);
    SpectatorProxy& relay = at.relay;
    const std::vector<uint64_t> greetings = GreetingsOver(
        at,
        [&] {
          return ListOf({{c.listedAt, relay.Registry() ? relay.Registry()->BoundPort() : 0}});
        },
        20'000);
    EXPECT_EQ(LinesWith(log.lines, "connecting to source"), 0);
    EXPECT_EQ(relay.Upstream(), nullptr);
    EXPECT_TRUE(relay.Candidates().empty());
    EXPECT_GE(LinesWith(log.lines, std::string("the registry lists this relay itself (") +
                                       (c.listedAt ? "127.0.0.1:" : "0.0.0.0:")),
              1);
    EXPECT_GE(greetings.size(), 7u);
    EXPECT_LE(greetings.size(), size_t(20'000 / SpectatorProxy::kRetryMs + 1));
  }
}

// Its listening socket too: a relay that lost its source (and listens on
// for its spectators) was listed at its own listening port, where a socket
// of the same number answered the probe.
TEST(SpectatorProxy, ARelayNeverTakesItsOwnListeningSocketForItsSource) {
  ProxyQuietLog log;
  HostileSource source;
  // A UDP socket on a port number answers the relay's probes there.
  struct Answerer {
    int fd = -1;
    int probes = 0;
    explicit Answerer(uint16_t port) {
      fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_addr.s_addr = Loopback();
      at.sin_port = htons(port);
      bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at));
    }
    ~Answerer() { close(fd); }
    void Answer() {
      uint8_t probe[16];
      sockaddr_in from{};
      socklen_t n = sizeof(from);
      for (ssize_t got; (got = recvfrom(fd, probe, sizeof probe, 0,
                                        reinterpret_cast<sockaddr*>(&from), &n)) > 0;)
        if (got == 2 && probe[0] == 1) {
          ++probes;
          const uint8_t answer[2] = {2, probe[1]};
          sendto(fd, answer, 2, 0, reinterpret_cast<sockaddr*>(&from), n);
        }
    }
  };
  Answerer atSource(source.Port());
  RegistryRelay at("r");
  SpectatorProxy& relay = at.relay;
  GreetingsOver(
      at,
      [&] {
        return ListOf({{Loopback(), source.Port()}});
      },
      500,
      [&] {
        atSource.Answer();
        source.Pump();
      });
  ASSERT_EQ(relay.GetMode(), SpectatorProxy::kRelay) << relay.LastError();
  ASSERT_TRUE(relay.IsListening());
  const SpectatorProxy::Endpoint self{relay.ListeningAddress(), relay.ListeningPort()};
  ASSERT_EQ(self.first, Loopback());

  source.CloseLink();
  Answerer atRelay(self.second);
  const size_t connectingBefore = size_t(LinesWith(log.lines, "connecting to source"));
  GreetingsOver(
      at, [&] { return ListOf({self}); }, 15'000, [&] { atRelay.Answer(); });
  EXPECT_EQ(relay.GetMode(), SpectatorProxy::kRelayLooking);
  EXPECT_TRUE(relay.IsListening());
  EXPECT_EQ(atRelay.probes, 0);
  EXPECT_EQ(size_t(LinesWith(log.lines, "connecting to source")), connectingBefore);
  EXPECT_NE(relay.Source(), self);
  EXPECT_GE(LinesWith(log.lines, "the registry lists this relay itself"), 1);
}

// A round whose every responder failed had the relay greet the registry
// again at once: a source that answered its probe and refused the
// connection made it loop about three times a second, and an empty list,
// or a candidate answering again and again, at every tick. The registry is
// greeted again no sooner than kRetryMs after the last greeting, and a
// responder whose link failed counts no more in its round.
TEST(SpectatorProxy, TheRegistryIsGreetedAgainNoSoonerThanTheRetry) {
  struct Case {
    const char* name;
    bool listed;         // the list names the candidate (else it is empty)
    int answersPerTick;  // the candidate's answers to the last probe it got, each tick
  };
  const Case cases[] = {
      {"a candidate that answers and refuses the connection", true, 0},
      {"a candidate that answers again and again", true, 20},
      {"an empty list", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyQuietLog log;
    udptest::TestSocket candidate;
    const RefusingTcpPort refusing(candidate.Port());
    RegistryRelay at("k");
    SpectatorProxy& relay = at.relay;
    int lastRound = -1;
    const std::vector<uint64_t> greetings = GreetingsOver(
        at,
        [&] {
          return c.listed ? ListOf({{Loopback(), candidate.Port()}}) : ListOf({});
        },
        20'000,
        [&] {
          if (!relay.Registry()) return;
          for (const auto& d : candidate.ReceiveAll())
            if (d.size() == 2 && d[0] == 1) {
              lastRound = d[1];
              candidate.SendTo(relay.Registry()->BoundPort(), udptest::Bytes{2, d[1]});
            }
          for (int i = 0; i < c.answersPerTick && lastRound >= 0; ++i)
            candidate.SendTo(relay.Registry()->BoundPort(), udptest::Bytes{2, uint8_t(lastRound)});
        });
    ASSERT_GE(greetings.size(), 7u);
    EXPECT_LE(greetings.size(), size_t(20'000 / SpectatorProxy::kRetryMs + 1));
    uint64_t closest = UINT64_MAX;
    for (size_t i = 1; i < greetings.size(); ++i)
      closest = std::min(closest, greetings[i] - greetings[i - 1]);
    EXPECT_GE(closest, SpectatorProxy::kRetryMs);
    const int connecting = LinesWith(log.lines, "connecting to source");
    EXPECT_LE(connecting, int(greetings.size()));
    if (c.listed) {
      EXPECT_GE(connecting, int(greetings.size()) - 1);
    } else {
      EXPECT_EQ(connecting, 0);
    }
  }
}

// Twenty-five sources that answer the probe and refuse the connection: each
// round whose responders had all failed was followed by the next round at
// once, the three rounds and the greeting in a few ticks, again and again.
// The next round (or greeting) now waits kRetryMs, so a list of such
// sources costs a round's connections every two seconds at the most.
TEST(SpectatorProxy, AfterARoundWhoseRespondersAllRefusedTheNextWaitsTheRetry) {
  ProxyQuietLog log;
  CandidateSockets listed(25);
  std::vector<std::unique_ptr<RefusingTcpPort>> refusing;
  std::vector<SpectatorProxy::Endpoint> at;
  for (uint16_t port : listed.ports) {
    refusing.push_back(std::make_unique<RefusingTcpPort>(port));
    at.push_back({Loopback(), port});
  }
  RegistryRelay registry("k");
  SpectatorProxy& relay = registry.relay;
  std::vector<uint64_t> rounds;
  GreetingsOver(
      registry, [&] { return ListOf(at); }, 20'000,
      [&] {
        for (auto& candidate : listed.sockets)
          for (const auto& d : candidate->ReceiveAll())
            if (d.size() == 2 && d[0] == 1 && relay.Registry()) {
              if (rounds.empty() || rounds.back() != registry.net.clock)
                rounds.push_back(registry.net.clock);
              candidate->SendTo(relay.Registry()->BoundPort(), udptest::Bytes{2, d[1]});
            }
      });
  ASSERT_GE(rounds.size(), 5u);
  EXPECT_LE(rounds.size(), size_t(20'000 / SpectatorProxy::kRetryMs + 1));
  uint64_t closest = UINT64_MAX;
  for (size_t i = 1; i < rounds.size(); ++i) closest = std::min(closest, rounds[i] - rounds[i - 1]);
  EXPECT_GE(closest, SpectatorProxy::kRetryMs);
  EXPECT_LE(LinesWith(log.lines, "connecting to source"),
            int(rounds.size()) * SpectatorProxy::kProbesPerRound);
  EXPECT_GE(LinesWith(log.lines, "connecting to source"), int(rounds.size()) - 1);
}

// A list of more than 232 sources (1,400 bytes) was dropped without a word,
// the registry greeted again every ten seconds for ever. Lists are read
// whole to the most a datagram holds; the probe round is one byte, so the
// first kMostCandidates are probed, each round's byte its own, and the log
// says how many were left out.
TEST(SpectatorProxy, ALongRegistryListIsReadWholeAndItsProbeRoundsStayDistinct) {
  udptest::TestSocket sink;
  const SpectatorProxy::Endpoint toSink{Loopback(), sink.Port()};
  struct Case {
    int listed;
    size_t taken;
    int leftOut;
  };
  const Case cases[] = {
      {232, 232, 0},
      {233, 233, 0},
      {int(SpectatorProxy::kMostCandidates), SpectatorProxy::kMostCandidates, 0},
      {int(SpectatorProxy::kMostCandidates) + 1, SpectatorProxy::kMostCandidates, 1},
      {(ProxyRegistrySocket::kMostDatagram - 3) / 6, SpectatorProxy::kMostCandidates,
       (ProxyRegistrySocket::kMostDatagram - 3) / 6 - int(SpectatorProxy::kMostCandidates)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    ProxyQuietLog log;
    RegistryRelay at("k");
    SpectatorProxy& relay = at.relay;
    at.net.Run(kStepMs);
    at.registry.ReceiveAll();
    at.registry.SendTo(relay.Registry()->BoundPort(),
                       ListOf(std::vector<SpectatorProxy::Endpoint>(size_t(c.listed), toSink)));
    at.net.Run(2 * kStepMs);
    sink.ReceiveAll();
    EXPECT_EQ(relay.GetStep(), SpectatorProxy::kProbe);
    EXPECT_EQ(relay.Candidates().size(), c.taken);
    EXPECT_EQ(LinesWith(log.lines,
                        "RUVE relay: the registry lists " + std::to_string(c.listed) + " sources"),
              1);
    EXPECT_EQ(LinesWith(log.lines, "; " + std::to_string(c.leftOut) + " left out"),
              c.leftOut ? 1 : 0);
  }

  // The last round of the longest list probes with the byte 255 and is
  // answered; the candidate after it is never probed.
  ProxyQuietLog log;
  udptest::TestSocket lastRound, beyond;
  std::vector<SpectatorProxy::Endpoint> listed(SpectatorProxy::kMostCandidates + 1, toSink);
  listed[SpectatorProxy::kMostCandidates - 5] = {Loopback(), lastRound.Port()};
  listed[SpectatorProxy::kMostCandidates] = {Loopback(), beyond.Port()};
  RegistryRelay at("k");
  SpectatorProxy& relay = at.relay;
  relay.Tick(0.01f);
  at.registry.ReceiveAll();
  at.registry.SendTo(relay.Registry()->BoundPort(), ListOf(listed));
  int probedWith = -1;
  // A round each tick: the ticks are a little over kProbeRoundMs long.
  const float roundSeconds = float(SpectatorProxy::kProbeRoundMs + 1) / 1000.0f;
  for (size_t round = 0; round <= 256 && probedWith < 0; ++round) {
    relay.Tick(roundSeconds);
    sink.ReceiveAll();
    for (const auto& d : lastRound.ReceiveAll())
      if (d.size() == 2 && d[0] == 1) probedWith = d[1];
  }
  ASSERT_EQ(probedWith, 255);
  lastRound.SendTo(relay.Registry()->BoundPort(), udptest::Bytes{2, 255});
  relay.Tick(0.01f);
  EXPECT_EQ(relay.GetStep(), SpectatorProxy::kConnectSource);
  EXPECT_EQ(relay.Source(), SpectatorProxy::Endpoint(Loopback(), lastRound.Port()));
  EXPECT_TRUE(beyond.ReceiveAll().empty());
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
