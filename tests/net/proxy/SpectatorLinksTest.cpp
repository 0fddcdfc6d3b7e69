/*
 * Drives the spectator links, the feed files and the registry socket over real loopback sockets
 * and temporary files. Each test passes its own clock to the code under test, so deadlines and
 * resends are reached by stepping a number instead of waiting. Links move only when pumped: a
 * connecting end and the end a listener accepted are updated in turn, and messages are drained
 * between rounds. Raw peers write hand-made bytes to reach states a proper link would not produce.
 * Tests that check what was said to the user also capture the global engine log for as long as
 * they run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "tests/net/proxy/ProxyTestSupport.h"
#include "tests/support/UdpTestSocket.h"

namespace {

using namespace proxytest;

// Points the global engine log at its own vector while it lives. Only one may be live at a time:
// the first destructor would end the capture for both. The terminal is switched back on whatever
// its state was before.
struct QuietLog {
  std::vector<std::string> lines;
  QuietLog() {
    GEngineLog.SetTerminal(false);
    GEngineLog.SetCapture(&lines);
  }
  ~QuietLog() {
    // This runs before the members are destroyed, so the log never keeps a pointer to a dead
    // vector.
    GEngineLog.SetCapture(nullptr);
    GEngineLog.SetTerminal(true);
  }
  bool Has(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

// A client link connected to the listener and the server link it became.
struct LinkPair {
  // Declared first, so it exists before the constructor body asks for its port and is destroyed
  // after both links.
  Listener listener;
  std::unique_ptr<SpectatorTransport> client;
  std::unique_ptr<SpectatorTransport> server;
  uint64_t clock = 0;

  // Connecting first gives Accept a connection to take. The constructor cannot use ASSERT, so a
  // failed accept leaves server null, and a test has to check that itself.
  LinkPair(const std::string& serverSecret, const std::string& clientSecret, uint8_t clientRole = 2) {
    client = std::make_unique<SpectatorTransport>(clientRole, "", clientSecret);
    client->Connect(Loopback(), listener.Port());
    server = listener.Accept(1, serverSecret);
  }
  void Run(int rounds) { Pump({client.get(), server.get()}, clock, rounds); }
};

TEST(SpectatorTransport, HandshakeAcceptsOnlyTheSecretTheServerHolds) {
  struct Case {
    const char* server;
    const char* client;
    bool accepted;
  };
  // The near misses differ in one letter's case or in length only, so a comparison that stops at
  // the shorter secret would fail here. Two empty secrets match at this level; it is
  // SpectatorProxy that will not listen without one.
  const Case cases[] = {
      {"open sesame", "open sesame", true},
      {"open sesame", "open sesamE", false},
      {"open sesame", "open", false},         // a prefix of the secret
      {"open", "open sesame", false},         // the secret as a prefix
      {"open sesame", "", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " / " + c.client);
    QuietLog log;
    LinkPair pair(c.server, c.client, 2);
    ASSERT_TRUE(pair.server);
    // Connect does not wait: the state stays at connecting until the link is first pumped.
    EXPECT_EQ(pair.client->GetState(), SpectatorTransport::kConnecting);
    pair.Run(20);
    if (c.accepted) {
      EXPECT_TRUE(pair.client->IsEstablished());
      EXPECT_TRUE(pair.server->IsEstablished());
      // Each end reports the other's role: 2 is what LinkPair gave the client, 1 is what it passed
      // to Accept.
      EXPECT_EQ(pair.server->PeerRole(), 2);
      EXPECT_EQ(pair.client->PeerRole(), 1);
    } else {
      // Both ends fail, each saying why, in its text and in the log.
      EXPECT_EQ(pair.client->GetState(), SpectatorTransport::kFailed);
      EXPECT_EQ(pair.server->GetState(), SpectatorTransport::kFailed);
      // The server's text is not contained in the client's "authentication failure on client!!",
      // so these two checks tell the ends apart.
      EXPECT_NE(pair.server->LastError().find("authentication failure!!"), std::string::npos);
      EXPECT_NE(pair.client->LastError().find("authentication failure on client!!"), std::string::npos);
      EXPECT_TRUE(log.Has("authentication failure on client!!"));
    }
  }
}

TEST(SpectatorTransport, MessagesCrossBothWaysInOrderAndEmptyOnesAreDropped) {
  LinkPair pair("s", "s");
  pair.Run(10);
  ASSERT_TRUE(pair.client->IsEstablished());
  // Well under the message limit of 1,000,000 bytes, yet large enough that it may need many rounds
  // to cross, hence the loop of up to 400 below.
  const std::string big(300'000, 'x');
  pair.client->SendBytes(spectator::kText, "one");
  pair.client->SendBytes(spectator::kText, "");  // dropped, never a 0-length frame
  pair.client->SendBytes(spectator::kSnapshot, big);
  pair.client->SendBytes(spectator::kControl, std::string(1, '\5'));
  // The explicit count makes this a message of one zero byte; a plain "\0" literal would convert
  // to an empty string and be dropped.
  pair.server->SendBytes(spectator::kStreamStart, std::string(1, '\0'));
  std::vector<std::pair<uint8_t, std::string>> got;
  for (int i = 0; i < 400 && got.size() < 3; ++i) {
    pair.Run(1);
    for (auto& m : Drain(*pair.server)) got.push_back(m);
  }
  // Had the empty text been delivered, it would sit at got[1], ahead of the snapshot, and the
  // checks below would fail.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], std::make_pair(uint8_t(spectator::kText), std::string("one")));
  EXPECT_EQ(got[1].first, spectator::kSnapshot);
  EXPECT_EQ(got[1].second, big);
  EXPECT_EQ(got[2], std::make_pair(uint8_t(spectator::kControl), std::string(1, '\5')));
  const auto back = Drain(*pair.client);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].first, spectator::kStreamStart);
}

// A raw peer that writes the handshake and then a frame in pieces.
TEST(SpectatorTransport, FramesSplitOverReadsAreReassembled) {
  const std::string body = "a snapshot's bytes, long enough to be cut in several places";
  const std::string frame = Frame(spectator::kSnapshot, body);
  // Cut points: a header cut after 3 bytes, after 1, after the header,
  // byte by byte, and two frames in one write.
  const std::vector<std::vector<size_t>> cuts = {
      {3}, {1, 4, 20}, {5}, {}, {3, 5, 6, 7, 8, 9, 10, 30, 31}};
  // Cuts are ascending offsets from the start of the frame, not piece lengths: {1, 4, 20} writes
  // byte 0, bytes 1 to 3, bytes 4 to 19, and then the rest. The header is 5 bytes, a kind and a
  // 4-byte length.
  for (const auto& at : cuts) {
    SCOPED_TRACE(testing::PrintToString(at));
    Listener listener;
    RawPeer peer(listener.Port());
    auto link = listener.Accept(3, "k");
    ASSERT_TRUE(link);
    uint64_t clock = 0;
    peer.Write(Request("k", 9));
    Pump({link.get()}, clock, 5);
    ASSERT_TRUE(link->IsEstablished());
    EXPECT_EQ(link->PeerRole(), 9);
    size_t from = 0;
    for (size_t cut : at) {
      peer.Write(frame.substr(from, cut - from));
      from = cut;
      // Pumping between the writes lets the link read each piece by itself; otherwise the pieces
      // could merge in the socket buffer and the cut would not be tested.
      Pump({link.get()}, clock, 3);
      EXPECT_TRUE(Drain(*link).empty());
    }
    // The second frame follows in the same write, so bytes read beyond the end of the first must
    // be kept for the next. With no cuts, from is still 0 and two whole frames go out together.
    peer.Write(frame.substr(from) + frame);
    std::vector<std::pair<uint8_t, std::string>> got;
    for (int round = 0; round < 2000 && got.size() < 2; ++round) {
      Pump({link.get()}, clock, 1);
      for (auto& m : Drain(*link)) got.push_back(m);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].second, body);
    EXPECT_EQ(got[1].second, body);
    EXPECT_TRUE(link->IsEstablished());
  }
}

// Hostile peers fail their own link, saying why, while a good link on the
// same side goes on receiving.
TEST(SpectatorTransport, HostilePeersFailTheirLinkAloneAndSayWhy) {
  struct Case {
    const char* name;
    std::string bytes;  // after a good handshake, unless handshake is false
    bool handshake;
    const char* reason;  // empty: the link must stay up
  };
  const std::string atLimit(spectator::kMostMessageBytes, 'z');
  // Frame's third argument is the length put in the header, whatever the body's size. "length 4
  // GB" therefore sends a header and nothing more, and the link must refuse it on the header
  // alone. The HTTP line fails as an unknown kind because its first byte, 'G', is read as one. The
  // half frame is 7 bytes of 11: a header and two bytes of body.
  const Case cases[] = {
      {"length over the limit", Frame(0, "", spectator::kMostMessageBytes + 1), true, "refused"},
      {"length 4 GB", Frame(0, "", 0xFFFFFFFFu), true, "refused"},
      {"length 0", Frame(1, "", 0), true, "refused"},
      {"unknown kind", Frame(7, "abc"), true, "unknown kind"},
      {"garbage instead of the request", "GET / HTTP/1.1\r\n\r\n", false, "unknown kind"},
      {"request of the wrong kind", Frame(1, std::string(1, '\0') + "k" + '\0' + '\2'), false,
       "authentication failure!!"},
      {"request with bytes after the role", Frame(2, std::string(1, '\0') + "k" + '\0' + "\2\2"), false,
       "authentication failure!!"},
      {"a message at the limit", Frame(0, atLimit), true, ""},
      {"a slow sender's half frame", Frame(0, "abcdef").substr(0, 7), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuietLog log;
    Listener listener;
    // Has its own listener, but is pumped below with the local clock together with the hostile
    // link, so a stall in one would show in the other.
    LinkPair good("k", "k");
    RawPeer peer(listener.Port());
    auto link = listener.Accept(3, "k");
    ASSERT_TRUE(link && good.server);
    uint64_t clock = 0;
    if (c.handshake) peer.Write(Request("k", 4));
    // Written before any pumping, so the handshake and the bad frame can arrive in a single read.
    peer.Write(c.bytes);
    int received = 0;
    for (int round = 0; round < 300; ++round) {
      good.client->SendBytes(spectator::kText, "still here");
      Pump({link.get(), good.client.get(), good.server.get()}, clock, 1);
      received += int(Drain(*good.server).size());
    }
    // One text is sent in each of 300 rounds; the 50 to spare allow for the rounds before the
    // handshake is done and for texts still on their way.
    EXPECT_GT(received, 250);  // the good link was never held up
    if (*c.reason) {
      EXPECT_EQ(link->GetState(), SpectatorTransport::kFailed);
      EXPECT_NE(link->LastError().find(c.reason), std::string::npos) << link->LastError();
      EXPECT_TRUE(log.Has(c.reason));
    } else {
      EXPECT_TRUE(link->IsEstablished()) << link->LastError();
    }
  }
}

TEST(SpectatorTransport, AHandshakeThatNeverEndsTimesOut) {
  Listener listener;
  RawPeer peer(listener.Port());
  auto link = listener.Accept(3, "k");
  ASSERT_TRUE(link);
  uint64_t clock = 0;
  // Only the first six bytes of the request are sent, so the link has something to read but can
  // never complete the handshake.
  peer.Write(Request("k", 4).substr(0, 6));
  // At 1000 a round the deadline must fall after the first 3 rounds and within the 10 that follow.
  Pump({link.get()}, clock, 3, 1000);
  EXPECT_EQ(link->GetState(), SpectatorTransport::kConnected);
  Pump({link.get()}, clock, 10, 1000);
  EXPECT_EQ(link->GetState(), SpectatorTransport::kFailed);
  EXPECT_NE(link->LastError().find("handshake"), std::string::npos);
}

TEST(SpectatorTransport, APeerThatNeverReadsIsDroppedOnceTooMuchWaits) {
  QuietLog log;
  Listener listener;
  RawPeer peer(listener.Port(), 4096);
  auto link = listener.Accept(3, "k");
  ASSERT_TRUE(link);
  uint64_t clock = 0;
  peer.Write(Request("k", 4));
  Pump({link.get()}, clock, 5);
  ASSERT_TRUE(link->IsEstablished());
  const std::string snapshot(200'000, 's');
  // Offers up to 20 MB to a peer that never reads, so once the socket buffers are full the rest
  // piles up in the link's own queue until it gives up.
  for (int i = 0; i < 100 && link->GetState() != SpectatorTransport::kFailed; ++i) {
    link->SendBytes(spectator::kSnapshot, snapshot);
    Pump({link.get()}, clock, 1);
  }
  EXPECT_EQ(link->GetState(), SpectatorTransport::kFailed);
  EXPECT_NE(link->LastError().find("reads too slowly"), std::string::npos);
  // A failed link must also let go of what was waiting, or a dropped peer would go on costing
  // memory.
  EXPECT_EQ(link->QueuedBytes(), 0u);
}

TEST(SpectatorTransport, ARefusedConnectionFailsWithItsReason) {
  uint16_t closedPort;
  {
    Listener gone;
    // Taking the port from a listener that is then destroyed gives a number nobody listens on, so
    // the connection is refused at once instead of running into a timeout.
    closedPort = gone.Port();
  }
  SpectatorTransport link(2, "", "k");
  ASSERT_EQ(link.GetState(), SpectatorTransport::kCreated);
  EXPECT_EQ(link.BoundAddress(), Loopback());
  link.Connect(Loopback(), closedPort);
  uint64_t clock = 0;
  Pump({&link}, clock, 20);
  EXPECT_EQ(link.GetState(), SpectatorTransport::kFailed);
  EXPECT_NE(link.LastError().find("connection failure"), std::string::npos);
  EXPECT_FALSE(link.Connect(Loopback(), closedPort));  // only from state 1
}

// ---- feed files ----

std::string FeedPath(const char* name) { return "/tmp/vex-proxy-" + std::to_string(getpid()) + "-" + name; }

void WriteRaw(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_TRUE(f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

TEST(SpectatorFeedFile, RecordsComeBackAsWrittenAndTheEndEndsReading) {
  const std::string path = FeedPath("roundtrip.feed");
  {
    // The inner scope closes the writer before the file is opened for reading, so no record is
    // still held in a buffer.
    SpectatorFeedFile out(path, false);
    ASSERT_TRUE(out.IsOpen());
    out.SendBytes(spectator::kStreamStart, std::string(1, '\0'));
    out.SendBytes(spectator::kSnapshot, std::string(70'000, 'q'));
    // The length is given because the text holds a zero byte, which must survive the round trip.
    out.SendBytes(spectator::kText, std::string("hi\0", 3));
  }
  SpectatorFeedFile in(path, true);
  const auto got = Drain(in);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, spectator::kStreamStart);
  EXPECT_EQ(got[1].second, std::string(70'000, 'q'));
  EXPECT_EQ(got[2].second, std::string("hi\0", 3));
  EXPECT_TRUE(in.Ended());
  EXPECT_TRUE(in.LastError().empty());
  std::remove(path.c_str());
}

TEST(SpectatorFeedFile, RecordLengthsAreCheckedBeforeAnythingIsRead) {
  struct Case {
    const char* name;
    uint32_t length;
    size_t bodyBytes;
    bool read;
  };
  // Each file holds a good one-byte record followed by the one under test, whose header states
  // length while bodyBytes really follow. "cut short" promises 100 bytes and has 50.
  const Case cases[] = {
      {"at the limit", spectator::kMostFeedRecordBytes, spectator::kMostFeedRecordBytes, true},
      {"one over", spectator::kMostFeedRecordBytes + 1, 16, false},
      {"4 GB", 0xFFFFFFFFu, 16, false},
      {"cut short", 100, 50, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = FeedPath("limits.feed");
    WriteRaw(path, Frame(3, std::string(1, '\0')) + Frame(0, std::string(c.bodyBytes, 'b'), c.length));
    SpectatorFeedFile in(path, true);
    const auto got = Drain(in);
    // The good first record is delivered even when the second is refused. Reading ends in both
    // cases; only LastError tells a refusal from the plain end of the file.
    ASSERT_EQ(got.size(), c.read ? 2u : 1u);
    if (c.read) {
      EXPECT_EQ(got[1].second.size(), c.bodyBytes);
    }
    EXPECT_TRUE(in.Ended());
    EXPECT_EQ(in.LastError().empty(), c.read);
    std::remove(path.c_str());
  }
}

// ---- the registry socket ----

TEST(ProxyRegistrySocket, AnUnansweredRequestGoesFourTimesTenSecondsApartThenFails) {
  QuietLog log;
  udptest::TestSocket registry;
  ProxyRegistrySocket socket("", 0);
  ASSERT_FALSE(socket.Failed()) << socket.LastError();
  EXPECT_EQ(socket.BoundAddress(), Loopback());
  // sizeof counts 7 bytes: the leading zero, "relay" and the literal's own terminator.
  const char greeting[] = "\0relay";
  UdpMessage m(const_cast<char*>(greeting), sizeof(greeting));
  ASSERT_TRUE(socket.Write(m, Loopback(), registry.Port(), 1000, true));
  std::vector<uint64_t> sentAt;
  uint64_t failedAt = 0;
  for (uint64_t now = 1000; now <= 60'000 && !failedAt; now += 500) {
    std::unique_ptr<UdpMessage> in;
    uint32_t address;
    uint16_t port;
    // Read returns true when nothing has arrived as well; false means the socket has given up.
    if (!socket.Read(in, address, port, now)) failedAt = now;
    // Collected after Read at the same time step, so a resend made by that Read is noted under its
    // own time.
    for (const auto& datagram : registry.ReceiveAll()) {
      EXPECT_EQ(std::string(datagram.begin(), datagram.end()), std::string(greeting, sizeof(greeting)));
      sentAt.push_back(now);
    }
  }
  // The first went at 1000, before the loop read anything.
  EXPECT_EQ(sentAt, (std::vector<uint64_t>{1000, 11'000, 21'000, 31'000}));
  // Ten seconds after the fourth and last send at 31,000, the same wait that separates the sends.
  EXPECT_EQ(failedAt, 41'000u);
  EXPECT_NE(socket.LastError().find("answer timeout"), std::string::npos);
  EXPECT_TRUE(log.Has("answer timeout"));
}

// Datagrams are read whole up to the most UDP carries: a registry's list
// of more than 232 sources (1,400 bytes) was dropped without a word.
TEST(ProxyRegistrySocket, AnAnswerEndsTheResendsAndLongDatagramsAreReadWhole) {
  udptest::TestSocket registry;
  ProxyRegistrySocket socket("", 0);
  UdpMessage m(const_cast<char*>("\0x"), 2);
  socket.Write(m, Loopback(), registry.Port(), 0, true);
  // All three are queued before the first Read. The largest is the most a datagram may carry, and
  // the short one after it shows that a long read leaves nothing behind.
  registry.SendTo(socket.BoundPort(), udptest::Bytes(2000, 3));
  registry.SendTo(socket.BoundPort(), udptest::Bytes(ProxyRegistrySocket::kMostDatagram, 4));
  registry.SendTo(socket.BoundPort(), udptest::Bytes{3, 0, 0});
  std::unique_ptr<UdpMessage> in;
  uint32_t address;
  uint16_t port;
  for (int size : {2000, ProxyRegistrySocket::kMostDatagram}) {
    ASSERT_TRUE(socket.Read(in, address, port, 5));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->GetSize(), size);
  }
  ASSERT_TRUE(socket.Read(in, address, port, 5));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->GetSize(), 3);
  EXPECT_EQ(port, registry.Port());
  // Discards the original request, so that the last check sees resends only.
  registry.ReceiveAll();
  // Covers the whole resend schedule: unanswered, the request would go out again at 10,000, 20,000
  // and 30,000, and Read would fail at 40,000.
  for (uint64_t now = 0; now < 100'000; now += 1000) ASSERT_TRUE(socket.Read(in, address, port, now));
  EXPECT_TRUE(registry.ReceiveAll().empty());
}

}  // namespace
