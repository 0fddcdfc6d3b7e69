// The peer packet layer, spoken to byte by byte from a test socket: the
// header, keep-alive, timeout, reliable blocks and what fits in them, a
// lost block sent again, and the sequence window.
#include <string>

#include "tests/net/NetTestSupport.h"

namespace nettest {
namespace {

Bytes Header(uint32_t sequence, bool block, uint32_t ack, bool toggle, const Bytes& payload = {}) {
  const uint32_t words[2] = {sequence | (block ? 0x80000000u : 0),
                             ack | (toggle ? 0x80000000u : 0)};
  Bytes b;
  for (uint32_t w : words)
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(w >> shift));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// A packet as the server sends it: the header and payload, then the stamp.
Bytes Sent(uint32_t sequence, bool block, uint32_t ack, bool toggle, const Bytes& payload = {}) {
  const Bytes b = Header(sequence, block, ack, toggle, payload);
  UdpMessage m;
  m.WriteData(reinterpret_cast<const char*>(b.data()), int(b.size()));
  m.EndWriting();
  m.MakeCRCStamp();
  return Bytes(m.GetBuffer(), m.GetBuffer() + m.GetSize());
}

// A finished message of n bytes, each the given value.
struct Message {
  UdpMessage m;
  Message(int n, uint8_t value) : m(n) {
    for (int i = 0; i < n; ++i) m.WriteByte(value);
    m.EndWriting();
  }
};

// A server with one client, the test socket, and its peer.
class Peer : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    server = &NewServer();
    ASSERT_EQ(Admit(player, *server), 0);
    peer = server->Peer(0);
    player.ReceiveAll();
  }
  // What the server sent after its pass.
  std::vector<Bytes> Pass() {
    server->PreTick();
    return player.ReceiveAll();
  }

  TestSocket player;
  NetworkDevice2* server = nullptr;
  NetworkPeer2* peer = nullptr;
};

TEST_F(Peer, AnIdlePeerSendsItsBareHeaderEvery300Ms) {
  clock.AdvanceMs(150);
  EXPECT_TRUE(Pass().empty());
  clock.AdvanceMs(1);
  EXPECT_EQ(Pass(), std::vector<Bytes>{Sent(1, false, 0, false)});
  clock.AdvanceMs(300);
  EXPECT_TRUE(Pass().empty());
  clock.AdvanceMs(1);
  EXPECT_EQ(Pass(), std::vector<Bytes>{Sent(2, false, 0, false)});
  // What it received is acknowledged in the next header.
  player.SendTo(server->ownPort, Header(5, false, 2, false));
  clock.AdvanceMs(301);
  EXPECT_EQ(Pass(), std::vector<Bytes>{Sent(3, false, 5, false)});
}

TEST_F(Peer, TwoLargeReliableMessagesTravelInTwoBlocks) {
  Message a(700, 'a'), b(700, 'b');
  ASSERT_TRUE(peer->Send(&a.m, true));
  ASSERT_TRUE(peer->Send(&b.m, true));
  auto sent = Pass();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], Sent(1, true, 0, false, Bytes(700, 'a')));
  // Not acknowledged yet: nothing more goes.
  EXPECT_TRUE(Pass().empty());
  // The remote took the block (its toggle turned): the next block goes.
  player.SendTo(server->ownPort, Header(1, false, 1, true));
  sent = Pass();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], Sent(2, true, 1, false, Bytes(700, 'b')));
  player.SendTo(server->ownPort, Header(2, false, 2, false));
  Pass();
  EXPECT_EQ(peer->QueuedReliable(), 0);
}

TEST_F(Peer, AnUnreliableMessageThatDoesNotFitBesideTheBlockGoesSecond) {
  Message block(200, 'r'), frame(1300, 'u');
  ASSERT_TRUE(peer->Send(&block.m, true));
  ASSERT_TRUE(peer->SendPacket(&frame.m));
  const auto sent = player.ReceiveAll();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], Sent(1, true, 0, false, Bytes(200, 'r')));
  EXPECT_EQ(sent[1], Sent(2, false, 0, false, Bytes(1300, 'u')));
  // A small one rides with the block.
  Message more(300, 's'), small(100, 'v');
  player.SendTo(server->ownPort, Header(1, false, 1, true));
  server->PreTick();
  player.ReceiveAll();
  ASSERT_TRUE(peer->Send(&more.m, true));
  ASSERT_TRUE(peer->SendPacket(&small.m));
  Bytes both(300, 's');
  both.insert(both.end(), 100, 'v');
  EXPECT_EQ(player.ReceiveAll(), std::vector<Bytes>{Sent(3, true, 1, false, both)});
}

// A server's unreliable message leaves room for the stamp after it too.
TEST_F(Peer, MessagesThatCanNeverFitAreRefusedOrDropped) {
  constexpr int kLargestFrame = NetworkPeer2::kLargestUnreliable - NetworkPeer2::kStampSize;
  Message tooBig(NetworkPeer2::kLargestReliable + 1, 'x');
  Message largest(NetworkPeer2::kLargestReliable, 'y');
  Message frame(kLargestFrame + 1, 'z');
  EXPECT_FALSE(peer->Send(&tooBig.m, true));
  EXPECT_EQ(peer->QueuedReliable(), 0);
  ASSERT_TRUE(peer->Send(&largest.m, true));
  ASSERT_TRUE(peer->SendPacket(&frame.m));
  auto sent = player.ReceiveAll();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], Sent(1, true, 0, false, Bytes(NetworkPeer2::kLargestReliable, 'y')));
  EXPECT_LE(sent[0].size(), size_t(MAX_UDP_PACKET_SIZE));
  Message fits(kLargestFrame, 'w');
  ASSERT_TRUE(peer->SendPacket(&fits.m));
  sent = player.ReceiveAll();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], Sent(2, false, 0, false, Bytes(kLargestFrame, 'w')));
  EXPECT_EQ(sent[0].size(), size_t(MAX_UDP_PACKET_SIZE));
}

TEST_F(Peer, ALostBlockGoesAgainOnceALaterPacketIsAcknowledged) {
  Message a(10, 'a');
  ASSERT_TRUE(peer->Send(&a.m, true));
  ASSERT_EQ(Pass().size(), 1u);  // sequence 1 carries the block, and is lost
  // The remote saw nothing newer: no resend.
  player.SendTo(server->ownPort, Header(1, false, 0, false));
  EXPECT_TRUE(Pass().empty());
  clock.AdvanceMs(301);
  EXPECT_EQ(Pass(), std::vector<Bytes>{Sent(2, false, 1, false)});
  // It acknowledges 2 with its toggle unchanged: the block was lost.
  player.SendTo(server->ownPort, Header(2, false, 2, false));
  EXPECT_EQ(Pass(), std::vector<Bytes>{Sent(3, true, 2, false, Bytes(10, 'a'))});
}

TEST_F(Peer, ANewBlockWaitsUntilTheClearedOneIsSettled) {
  Message a(10, 'a'), b(10, 'b');
  ASSERT_TRUE(peer->Send(&a.m, true));
  ASSERT_EQ(Pass().size(), 1u);
  peer->ClearReliableQueue();
  ASSERT_TRUE(peer->Send(&b.m, true));
  EXPECT_FALSE(peer->ReliableBlockDue());
  // The remote took the cleared block: the toggle settles, b goes.
  player.SendTo(server->ownPort, Header(1, false, 1, true));
  EXPECT_EQ(Pass(), std::vector<Bytes>{Sent(2, true, 1, false, Bytes(10, 'b'))});
}

// A packet may be ahead of the last one taken by the window: a few hundred,
// plus what the remote can have sent since that one came. Beyond it a
// packet is neither taken nor a sign of life; a late one is dropped but
// shows the peer alive.
TEST_F(Peer, SequenceNumbersAreTakenOnlyWithinTheWindow) {
  struct Case {
    uint32_t silenceMs;  // since the last packet taken
    uint32_t ahead;      // of the last sequence number taken
    bool taken;
  };
  const Case cases[] = {
      {0, 257, false},    {0, 256, true},    // right after a packet
      {10, 267, false},   {0, 266, true},    // 10 ms later: 10 more
      {0, 0, false},                         // a duplicate
      {10000, 10257, false}, {0, 10256, true},  // after ten seconds of silence
  };
  uint32_t last = 0, lost = 0;
  std::vector<Bytes> expected;
  for (const Case& c : cases) {
    clock.AdvanceMs(c.silenceMs);
    const uint32_t before = peer->lastReceiveTime;
    const Bytes payload{uint8_t(expected.size() + 1)};
    player.SendTo(server->ownPort, Header(last + c.ahead, false, 0, false, payload));
    server->PreTick();
    player.ReceiveAll();
    if (c.taken) {
      expected.push_back(payload);
      lost += c.ahead - 1;
      last += c.ahead;
    }
    EXPECT_EQ(channels.payloads, expected) << c.silenceMs << " ms, " << c.ahead << " ahead";
    const bool alive = c.taken || c.ahead == 0;
    EXPECT_EQ(peer->lastReceiveTime, alive ? server->ReceiveTime() : before)
        << c.silenceMs << " ms, " << c.ahead << " ahead";
  }
  EXPECT_EQ(peer->StatsTotals().packetsLost, lost);
}

// One forged packet far ahead of the genuine ones (60,000: what the window
// once let through) must not freeze the player: the genuine packets after
// it are all delivered, and forged packets alone do not keep a player alive
// whose genuine packets stopped.
TEST_F(Peer, AForgedPacketFarAheadFreezesNoPlayer) {
  const uint8_t kForged = 0xEE;
  uint32_t sequence = 0;
  for (int i = 0; i < 3050; ++i) {  // 61 s of packets, one every 20 ms
    player.SendTo(server->ownPort, Header(++sequence, false, 0, false, {1}));
    if (i == 10)
      player.SendTo(server->ownPort, Header(sequence + 60000, false, 0, false, {kForged}));
    server->PreTick();
    player.ReceiveAll();
    clock.AdvanceMs(20);
  }
  EXPECT_EQ(channels.payloads, std::vector<Bytes>(3050, Bytes{1}));
  EXPECT_EQ(server->PeerCount(), 1);

  // Beyond all the remote could send in a minute.
  for (int second = 1; second <= 61; ++second) {
    player.SendTo(server->ownPort, Header(sequence + 1000000, false, 0, false, {kForged}));
    clock.AdvanceMs(1000);
    server->PreTick();
    player.ReceiveAll();
  }
  server->PreTick();
  EXPECT_EQ(server->PeerCount(), 0) << "a player heard only through forged packets times out";
  EXPECT_EQ(channels.payloads.size(), 3050u);
}

// A packet whose number a flipped bit ran ahead of the stream, yet within
// the window (by 128 here), made every genuine packet after it a late one
// until they caught up: a player's 2.5 s of packets were dropped and it
// stood still on the server. Late packets that keep coming, none taken
// between them, are the stream: after a short run of them the layer takes
// them again, in order or not (a link that reorders: there the packet each
// pair's first overtook is dropped as late, with or without the jump, so
// the stream is measured against the same one without it). Packets
// overtaken on the way after an ordinary step are dropped as late, however
// many.
TEST_F(Peer, AStreamBehindANumberThatRanAheadIsTakenAgainSoon) {
  const auto deliver = [&](bool swapped, bool jump) {
    uint32_t sequence = peer->LastReceivedSequence();
    channels.payloads.clear();
    for (int i = 0; i < 100; ++i) {  // 4 s of packets, two every 40 ms
      const uint32_t first = ++sequence, second = ++sequence;
      player.SendTo(server->ownPort, Header(swapped ? second : first, false, 0, false, {1}));
      player.SendTo(server->ownPort, Header(swapped ? first : second, false, 0, false, {1}));
      if (jump && i == 5) player.SendTo(server->ownPort, Header(sequence + 128, false, 0, false, {2}));
      server->PreTick();
      player.ReceiveAll();
      clock.AdvanceMs(40);
    }
    size_t delivered = 0;
    for (const Bytes& payload : channels.payloads) delivered += payload == Bytes{1} ? 1 : 0;
    return delivered;
  };
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "every two packets swapped" : "in order");
    const size_t clean = deliver(swapped, false);
    EXPECT_EQ(clean, swapped ? 100u : 200u);
    EXPECT_GE(deliver(swapped, true), clean - NetworkPeer2::kLateRunToResync);
  }
  // Twenty old packets coming after an ordinary step are still dropped.
  channels.payloads.clear();
  const uint32_t sequence = peer->LastReceivedSequence();
  player.SendTo(server->ownPort, Header(sequence + 1, false, 0, false, {3}));
  for (uint32_t i = 1; i <= 20; ++i)
    player.SendTo(server->ownPort, Header(sequence - 20 + i, false, 0, false, {4}));
  server->PreTick();
  EXPECT_EQ(channels.payloads, std::vector<Bytes>{Bytes{3}});
}

class Timeout : public NetTest {};

TEST_F(Timeout, SixtySecondsOfSilenceDisconnectTheClient) {
  TestSocket server;
  NetworkDevice2& client = NewClient();
  client.LowLayer_ConnectAsClient(server.Address());
  server.SendTo(client.ownPort, Command(3).Text("0123456789").Byte(0));
  client.PreTick();
  server.SendTo(client.ownPort, Command(5).Byte(0));
  client.PreTick();
  ASSERT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
  server.ReceiveAll();
  for (int ms = 0; ms < 60000; ms += 100) {
    clock.AdvanceMs(100);
    client.PreTick();
    client.PostTick();
  }
  EXPECT_TRUE(clientMenu.reports.empty());
  EXPECT_FALSE(client.ClientPeer()->disconnected);
  clock.AdvanceMs(1);
  client.PreTick();
  EXPECT_EQ(clientMenu.Take(), std::vector<std::string>{"1,Disconnected on timeout: 60000 ms\n"});
  EXPECT_TRUE(client.ClientPeer()->disconnected);
  auto sent = server.ReceiveAll();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(std::vector<Bytes>(sent.end() - 3, sent.end()),
            std::vector<Bytes>(3, Bytes(Command(1))));
  // Nothing more, and no second report.
  clock.AdvanceMs(1000);
  client.PreTick();
  client.PostTick();
  EXPECT_TRUE(server.ReceiveAll().empty());
  EXPECT_TRUE(clientMenu.reports.empty());
}

TEST_F(Timeout, AServerDropsASilentClientWithoutAReport) {
  NetworkDevice2& server = NewServer();
  TestSocket player;
  ASSERT_EQ(Admit(player, server), 0);
  clock.AdvanceMs(60001);
  server.PreTick();  // times out: disconnected
  server.PreTick();  // and removed
  EXPECT_EQ(server.PeerCount(), 0);
  EXPECT_TRUE(serverMenu.reports.empty());
  EXPECT_EQ(LuaEvents(), "disconnected 0");
}

}  // namespace
}  // namespace nettest
