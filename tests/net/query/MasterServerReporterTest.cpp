// The query responder on loopback: each query kind and its conditions, the
// status reply's layout, its chunks, its bound, the rate limit and the
// heartbeat's schedule on a fake clock, against a local listener named as
// master.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/query/MasterServerReporter.h"
#include "net/query/QueryReplyReader.h"
#include "platform/net/UdpSocket.h"
#include "tests/support/FakeClock.h"
#include "tests/support/UdpTestSocket.h"

namespace {

using udptest::Bytes;
using udptest::Loopback;
using udptest::TestSocket;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A socket on 127.0.0.<n>: a source address of its own on loopback.
class SourceSocket {
 public:
  explicit SourceSocket(uint8_t n) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000000u | n);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~SourceSocket() { close(fd); }
  void SendTo(uint16_t port, const Bytes& bytes) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    a.sin_port = htons(port);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  std::vector<Bytes> ReceiveAll() const {
    std::vector<Bytes> all;
    uint8_t buffer[2048];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) >= 0;) all.emplace_back(buffer, buffer + n);
    return all;
  }

 private:
  int fd = -1;
};

// A reply source with players of the given name lengths (each record a
// flags byte and one string) and the rules given.
struct PaddedSource : QueryReplySource {
  bool status = false;
  std::vector<std::pair<std::string, std::string>> rules;
  std::vector<int> nameLengths;
  void FillStatus(MasterServerReporter& r) override {
    if (status) r.Status("Host", "Type", "map1", "1.0", 0, int(nameLengths.size()), 16);
  }
  void FillRules(MasterServerReporter& r) override {
    for (const auto& rule : rules) r.AddRule(rule.first.c_str(), rule.second.c_str());
  }
  void FillPlayers(MasterServerReporter& r) override {
    for (int n : nameLengths) r.AddPlayer(std::string(size_t(n), 'n').c_str(), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
  }
  // Players that bring a reply with no rules and the empty status (four
  // empty texts and three "0", given when the source gives none) to `total`
  // bytes, on a game port of `portDigits` digits.
  void PadTo(int total, int portDigits) {
    nameLengths.clear();
    int left = total - (4 + 8 + 1 + portDigits + 4 + 3 * 2 + 1);
    while (left > 256) {
      nameLengths.push_back(254);
      left -= 256;
    }
    if (left == 1) {
      nameLengths.back() = 253;
      left = 2;
    }
    if (left >= 2) nameLengths.push_back(left - 2);
  }
};

class ReporterTest : public testing::Test {
 protected:
  void SetUp() override {
    reporter.SetSource(&source);
    bool taken = false;
    queryPort = udptest::ProbeUdpPort(0, taken);
  }
  // Starts on 127.0.0.1 with the game port 40000 and the free query port.
  void Start(bool reporting) {
    ASSERT_TRUE(reporter.Init(40000, reporting, "127.0.0.1", queryPort, nullptr, 0, 0));
    ASSERT_EQ(reporter.QueryPort(), queryPort);
  }
  std::vector<Bytes> Ask(const Bytes& query) {
    browser.SendTo(queryPort, query);
    EXPECT_TRUE(reporter.Poll());
    return browser.ReceiveAll();
  }

  FakeClock clock;
  MasterServerReporter reporter{&clock};
  PaddedSource source;
  TestSocket browser;
  uint16_t queryPort = 0;
};

TEST_F(ReporterTest, EachQueryKindIsAnsweredOnlyOnItsConditions) {
  struct Case {
    bool reporting;
    Bytes query;
    std::vector<Bytes> answers;
  };
  const Bytes ping19 = B("p" + std::string(18, 'x'));
  Bytes pong19 = ping19;
  pong19[0] = 'P';
  const Case cases[] = {
      {true, ping19, {pong19}},
      {true, B("p" + std::string(19, 'x')), {}},  // 20 bytes: too long
      {false, B("p"), {}},                        // a private server
      {true, B("g"), {B("Gvexador")}},
      {false, B("gextra"), {B("Gvexador")}},
      {true, B("v01234567"), {}},  // no master named: nobody may verify
      {true, B("x"), {}},
      {true, B("S"), {}},
  };
  for (const Case& c : cases) {
    Start(c.reporting);
    EXPECT_EQ(Ask(c.query), c.answers) << std::string(c.query.begin(), c.query.end());
  }
}

TEST_F(ReporterTest, VerificationAnswersNineByteQueriesFromTheMastersNetworkOnly) {
  MasterServerReporter::Masters masters;
  masters.primary = "127.0.0.9:27900";
  reporter.SetMasters(masters);
  Start(true);
  const std::vector<Bytes> answers = Ask(B("v01234567"));
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_EQ(answers[0].size(), 5u);
  EXPECT_EQ(answers[0][0], 'V');
  const uint32_t value = uint32_t(answers[0][1]) | uint32_t(answers[0][2]) << 8 |
                         uint32_t(answers[0][3]) << 16 | uint32_t(answers[0][4]) << 24;
  EXPECT_EQ(value, reporter.Verification(reinterpret_cast<const uint8_t*>("01234567")));
  EXPECT_NE(value, reporter.Verification(reinterpret_cast<const uint8_t*>("01234568")));
  for (const char* wrong : {"v0123456", "v012345678"}) EXPECT_TRUE(Ask(B(wrong)).empty()) << wrong;

  masters.primary = "10.1.2.3";
  reporter.SetMasters(masters);
  Start(true);
  EXPECT_TRUE(Ask(B("v01234567")).empty());
}

TEST_F(ReporterTest, TheStatusReplyCarriesStatusRulesAndPlayersInOrder) {
  Start(false);
  struct Fill : QueryReplySource {
    void FillStatus(MasterServerReporter& r) override {
      r.Status("Host", "Type", "map1", "1.0", 1, 2, 16);
    }
    void FillRules(MasterServerReporter& r) override { r.AddRule("gamevariant", "1"); }
    void FillPlayers(MasterServerReporter& r) override {
      r.AddPlayer("Ann", "Red", "red", "5", "30", "");
      r.AddPlayer("Bob", nullptr, nullptr, "2", nullptr, nullptr);
      r.AddPlayer(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);  // nothing at all
      r.AddPlayer(std::string(300, 'L').c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  } fill;
  reporter.SetSource(&fill);
  const std::vector<Bytes> answers = Ask(B("s"));
  ASSERT_EQ(answers.size(), 1u);
  Bytes expected = B("EYE1\x08vexador\x06" "40000" "\x05Host\x05Type\x05map1\x04" "1.0\x02" "1\x02" "2\x03" "16"
                     "\x0cgamevariant\x02" "1\x01");
  const Bytes players = B("\x3f\x04" "Ann\x04Red\x04red\x02" "5\x03" "30\x01" "\x09\x04" "Bob\x02" "2");
  expected.insert(expected.end(), players.begin(), players.end());
  expected.push_back(0x01);
  expected.push_back(255);  // a text longer than 254 characters is cut there
  expected.insert(expected.end(), 254, 'L');
  EXPECT_EQ(answers[0], expected);

  queryreply::StatusReply read;
  ASSERT_TRUE(queryreply::ReadStatusReply(answers[0], read));
  EXPECT_EQ(read.status[0], "Host");
  ASSERT_EQ(read.players.size(), 3u);
  EXPECT_EQ(read.players[1].flags, 0x09);
  EXPECT_EQ(read.players[1].fields[3], "2");
}

// Browsers read the status field by field and the rules up to the first
// empty text: whatever texts the source gives and whenever it calls, the
// reply reads back in that layout. An empty key would end the rules, so
// such a rule is left out; an item given outside its own filler would
// shift every field after it, so it is left out too; a source that gives
// no status gets an empty one.
TEST_F(ReporterTest, EveryStatusReplyReadsBackFieldByField) {
  Start(false);
  using Fill = std::function<void(MasterServerReporter&)>;
  struct Source : QueryReplySource {
    Fill status, rules, players;
    void FillStatus(MasterServerReporter& r) override { if (status) status(r); }
    void FillRules(MasterServerReporter& r) override { if (rules) rules(r); }
    void FillPlayers(MasterServerReporter& r) override { if (players) players(r); }
  };
  const Fill emptyTexts = [](MasterServerReporter& r) { r.Status("", "", "", "", 0, 1, 8); };
  const Fill oneRule = [](MasterServerReporter& r) { r.AddRule("k", "v"); };
  const Fill onePlayer = [](MasterServerReporter& r) {
    r.AddPlayer("", "", nullptr, nullptr, nullptr, "");
  };
  const Fill everything = [&](MasterServerReporter& r) {
    emptyTexts(r);
    oneRule(r);
    onePlayer(r);
  };
  const std::vector<std::string> noStatus = {"", "", "", "", "0", "0", "0"};
  const std::vector<std::string> emptyStatus = {"", "", "", "", "0", "1", "8"};
  struct Case {
    const char* what;
    Fill status, rules, players;
    std::vector<std::string> read;
    std::vector<std::pair<std::string, std::string>> readRules;
    size_t readPlayers;
  };
  const Case cases[] = {
      {"empty texts", emptyTexts, oneRule, onePlayer, emptyStatus, {{"k", "v"}}, 1},
      {"no status", {}, oneRule, onePlayer, noStatus, {{"k", "v"}}, 1},
      {"empty key", emptyTexts,
       [](MasterServerReporter& r) {
         r.AddRule("", "lost");
         r.AddRule("kept", "");
       },
       onePlayer, emptyStatus, {{"kept", ""}}, 1},
      {"each item in every filler", everything, everything, everything, emptyStatus,
       {{"k", "v"}}, 1},
      {"a second status", [&](MasterServerReporter& r) { emptyTexts(r); emptyTexts(r); }, {}, {},
       emptyStatus, {}, 0},
  };
  for (const Case& c : cases) {
    Source source;
    source.status = c.status;
    source.rules = c.rules;
    source.players = c.players;
    reporter.SetSource(&source);
    queryreply::StatusReply read;
    Bytes whole;
    ASSERT_TRUE(queryreply::Reassemble(Ask(B("s")), whole)) << c.what;
    ASSERT_TRUE(queryreply::ReadStatusReply(whole, read)) << c.what;
    EXPECT_EQ(read.status, c.read) << c.what;
    EXPECT_EQ(read.rules, c.readRules) << c.what;
    EXPECT_EQ(read.players.size(), c.readPlayers) << c.what;
    clock.AdvanceMs(1000);  // past the rate limit
  }
  reporter.SetSource(nullptr);
  queryreply::StatusReply read;
  ASSERT_TRUE(queryreply::ReadStatusReply(Ask(B("s")).at(0), read));
  EXPECT_EQ(read.status, noStatus);
}

// Status replies of 1,363 bytes go whole; longer ones in chunks, each with
// the stamp; one that ends at a chunk's end gets a closing chunk.
TEST_F(ReporterTest, LongStatusRepliesGoInChunksThatReadBackWhole) {
  Start(false);
  struct Case {
    int size;
    std::vector<size_t> datagrams;
  };
  const Case cases[] = {
      {1363, {1363}},
      {1364, {1364, 12}},                // EYE2 with 4 bytes of reply
      {1360 + 1356, {1364, 1364, 9}},    // a closing chunk: header, zero, stamp
      {1360 + 1356 + 1, {1364, 1364, 9}},
      {6144, {1364, 1364, 1364, 1364, 724}},
  };
  for (const Case& c : cases) {
    source.PadTo(c.size, 5);
    const std::vector<Bytes> answers = Ask(B("s"));
    std::vector<size_t> sizes;
    for (const Bytes& a : answers) sizes.push_back(a.size());
    EXPECT_EQ(sizes, c.datagrams) << c.size;
    if (answers.size() > 1) {
      for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(std::string(answers[i].begin(), answers[i].begin() + 4),
                  "EYE" + std::to_string(i + 1));
        EXPECT_TRUE(std::equal(answers[i].end() - 4, answers[i].end(), answers[0].end() - 4));
      }
    }
    Bytes whole;
    ASSERT_TRUE(queryreply::Reassemble(answers, whole)) << c.size;
    EXPECT_EQ(whole.size(), size_t(c.size));
    queryreply::StatusReply read;
    EXPECT_TRUE(queryreply::ReadStatusReply(whole, read)) << c.size;
    EXPECT_EQ(read.players.size(), source.nameLengths.size());
    clock.AdvanceMs(1000);  // past the rate limit
  }
}

// An item goes into the 6,144-byte reply only when it fits whole: the last
// player never runs past the buffer, and the rules keep their end byte.
TEST_F(ReporterTest, ItemsThatWouldRunPastTheReplyAreLeftOutWhole) {
  Start(false);
  source.PadTo(6144 - 100, 5);
  source.nameLengths.push_back(200);  // 202 bytes: does not fit
  source.nameLengths.push_back(50);   // 52 bytes: fits after it
  Bytes whole;
  ASSERT_TRUE(queryreply::Reassemble(Ask(B("s")), whole));
  EXPECT_EQ(whole.size(), size_t(6144 - 100 + 52));
  queryreply::StatusReply read;
  ASSERT_TRUE(queryreply::ReadStatusReply(whole, read));
  EXPECT_EQ(read.players.back().fields[0].size(), 50u);

  source.nameLengths.clear();
  source.status = true;
  source.rules.assign(40, {std::string(100, 'k'), std::string(100, 'v')});
  clock.AdvanceMs(1000);
  ASSERT_TRUE(queryreply::Reassemble(Ask(B("s")), whole));
  EXPECT_LE(whole.size(), 6144u);
  ASSERT_TRUE(queryreply::ReadStatusReply(whole, read));
  // 18 bytes of header and 26 of status before the rules, 202 a rule, the
  // end byte kept free.
  EXPECT_EQ(read.rules.size(), size_t((6144 - 18 - 26 - 1) / 202));
  EXPECT_EQ(whole.size(), size_t(18 + 26 + 202 * read.rules.size() + 1));
}

// A spoofed stream of one-byte queries must not draw 6 KB replies without
// end: each source has its own budget.
TEST_F(ReporterTest, StatusRepliesAreRateLimitedPerSource) {
  Start(false);
  source.PadTo(6144, 5);
  auto chunksFor = [&](const SourceSocket& from, int queries) {
    for (int i = 0; i < queries; ++i) from.SendTo(queryPort, B("s"));
    reporter.Poll();
    return from.ReceiveAll().size();
  };
  const SourceSocket one(1), other(2);
  EXPECT_EQ(chunksFor(one, 10), MasterServerReporter::kStatusBurst * 5u);
  // Another source's budget is its own.
  EXPECT_EQ(chunksFor(other, 10), MasterServerReporter::kStatusBurst * 5u);
  clock.AdvanceMs(MasterServerReporter::kStatusRefillMs);
  EXPECT_EQ(chunksFor(one, 10), 1u * 5u);
}

// The game name's reply is eight bytes for one: it was answered without
// limit (200 of 200 from one host where the status was answered 4 times)
// and now spends the same budget as the status reply, shared with it.
TEST_F(ReporterTest, GameNameRepliesSpendTheStatusBudgetOfTheirSource) {
  Start(true);
  auto answers = [&](const SourceSocket& from, const std::string& query, int queries) {
    for (int i = 0; i < queries; ++i) from.SendTo(queryPort, B(query));
    reporter.Poll();
    return from.ReceiveAll();
  };
  const SourceSocket asker(3), other(4);
  const std::vector<Bytes> first = answers(asker, "g", 200);
  ASSERT_EQ(first.size(), size_t(MasterServerReporter::kStatusBurst));
  for (const Bytes& reply : first) EXPECT_EQ(reply, B("Gvexador"));
  // The budget is one: spent on names, no status either.
  EXPECT_TRUE(answers(asker, "s", 1).empty());
  EXPECT_EQ(answers(other, "g", 1).size(), 1u);
  clock.AdvanceMs(MasterServerReporter::kStatusRefillMs);
  EXPECT_EQ(answers(asker, "g", 10).size(), 1u);
  // A ping is answered with its own length: never limited.
  EXPECT_EQ(answers(asker, "p0123", 10), std::vector<Bytes>(10, Bytes{'P', '0', '1', '2', '3'}));
}

// About 1,000 status queries a second from 200 spoofed addresses, for ten
// seconds, while a browser asks once a second: the flood spends its own
// addresses' budgets, never the browser's.
TEST_F(ReporterTest, AFloodFromManyAddressesStarvesNoBrowser) {
  Start(false);
  int answered = 0;
  for (uint32_t ms = 0; ms < 10'000; ++ms) {
    const uint32_t spoofed = htonl(0x7F020000u + 1 + ms % 200);
    reporter.HandleQuery("s", 1, spoofed, 9);
    if (ms % 1000 == 500) {
      browser.SendTo(queryPort, B("s"));
      reporter.Poll();
      answered += int(browser.ReceiveAll().size());
    }
    clock.AdvanceMs(1);
  }
  EXPECT_EQ(answered, 10);
}

TEST_F(ReporterTest, TheQueryPortIsTheGamePortPlus123OrTheNextFreeOne) {
  ASSERT_GT(queryPort, 200);
  const uint16_t gamePort = uint16_t(queryPort - 123);
  ASSERT_TRUE(reporter.Start(gamePort, false, "127.0.0.1"));
  EXPECT_EQ(reporter.QueryPort(), queryPort);
  // Taken now: a second responder binds the next port.
  MasterServerReporter second(&clock);
  ASSERT_TRUE(second.Start(gamePort, false, "127.0.0.1"));
  EXPECT_GT(second.QueryPort(), queryPort);
  EXPECT_LE(second.QueryPort(), queryPort + 64);
  // A bind address that is no address binds every address.
  MasterServerReporter third(&clock);
  ASSERT_TRUE(third.Start(gamePort, false, "not an address"));
  EXPECT_TRUE(third.Active());
  EXPECT_EQ(MasterServerReporter(&clock).Poll(), false);  // never started
}

// A socket that could not be made non-blocking is read only after a
// readiness test: a poll answers every query waiting and, with none
// waiting, returns instead of holding the frame in a read that would wait
// for the next datagram.
TEST_F(ReporterTest, ASocketLeftBlockingIsReadOnlyWhileDatagramsWait) {
  static int attempts;
  attempts = 0;
  reporter.SetNonBlockingSwitch([](int) {
    ++attempts;
    return false;
  });
  Start(true);
  EXPECT_TRUE(reporter.Blocking());
  EXPECT_EQ(attempts, MasterServerReporter::kSocketAttempts);
  EXPECT_TRUE(reporter.Poll());  // nothing waits: a read would never return
  const Bytes ping = B("p123");
  for (int i = 0; i < 3; ++i) browser.SendTo(queryPort, i == 1 ? ping : B("g"));
  EXPECT_TRUE(reporter.Poll());
  EXPECT_EQ(browser.ReceiveAll(), (std::vector<Bytes>{B("Gvexador"), B("P123"), B("Gvexador")}));
  EXPECT_TRUE(reporter.Poll());
  EXPECT_TRUE(browser.ReceiveAll().empty());

  // A switch that works on a later attempt, or the system's, leaves the
  // socket non-blocking.
  attempts = 0;
  reporter.SetNonBlockingSwitch(
      [](int socket) { return ++attempts == 3 && net::SetNonBlocking(socket); });
  Start(true);
  EXPECT_FALSE(reporter.Blocking());
  EXPECT_EQ(attempts, 3);
  reporter.SetNonBlockingSwitch(nullptr);
  Start(true);
  EXPECT_FALSE(reporter.Blocking());
}

class HeartbeatTest : public ReporterTest {
 protected:
  // The seconds (since start) at which the master heard a heartbeat, over
  // `seconds` of polls once a second.
  std::vector<int> Beats(int seconds, const TestSocket& master, Bytes* last = nullptr) {
    std::vector<int> at;
    for (int s = 0; s <= seconds; ++s) {
      reporter.Poll();
      for (const Bytes& b : master.ReceiveAll()) {
        at.push_back(s);
        if (last) *last = b;
      }
      clock.AdvanceMs(1000);
    }
    return at;
  }
  TestSocket master;
};

TEST_F(HeartbeatTest, APublicServerBeatsAtOnceThenAtDoublingIntervals) {
  MasterServerReporter::Masters masters;
  masters.primary = ("127.0.0.1:" + std::to_string(master.Port())).c_str();
  reporter.SetMasters(masters);
  Start(true);
  Bytes beat;
  EXPECT_EQ(Beats(230, master, &beat), (std::vector<int>{0, 15, 45, 105, 225}));
  EXPECT_EQ(std::string(beat.begin(), beat.end()),
            "\\hb\\" + std::to_string(queryPort) + "\\vexador");

  // A private server, or a public one with no master named, beats never.
  Start(false);
  EXPECT_TRUE(Beats(20, master).empty());
  reporter.SetMasters({});
  Start(true);
  EXPECT_TRUE(Beats(20, master).empty());
}

// Either master is enough: the second named alone hears every beat.
TEST_F(HeartbeatTest, TheSecondMasterNamedAloneHearsTheBeats) {
  MasterServerReporter::Masters masters;
  masters.secondary = ("127.0.0.1:" + std::to_string(master.Port())).c_str();
  reporter.SetMasters(masters);
  Start(true);
  EXPECT_EQ(Beats(50, master), (std::vector<int>{0, 15, 45}));
}

TEST_F(HeartbeatTest, BothMastersHearEveryBeatAndTheFallbackRestsADayAfterTheThird) {
  TestSocket secondary;
  MasterServerReporter::Masters masters;
  masters.primary = ("master.example:" + std::to_string(master.Port())).c_str();
  masters.secondary = ("127.0.0.1:" + std::to_string(secondary.Port())).c_str();
  masters.fallback = "127.0.0.1";
  reporter.SetMasters(masters);
  reporter.SetLookup([](const char*, uint32_t&) { return false; });
  Start(true);
  EXPECT_TRUE(reporter.UsesFallback());
  EXPECT_EQ(Beats(110, master), (std::vector<int>{0, 15, 45}));
  EXPECT_EQ(secondary.ReceiveAll().size(), 3u);
  // 111 s have passed; the next beat is due a day after the one at 45 s.
  clock.AdvanceMs(86400000 - 71 * 1000);
  EXPECT_EQ(Beats(10, master), (std::vector<int>{5}));
}

}  // namespace
