// Reliable messages through a relay of our own on loopback that drops,
// reorders and duplicates datagrams (a fixed seed): each arrives exactly
// once and in order, both ways at once.
#include <string>

#include "tests/net/LossyRelay.h"
#include "tests/net/NetTestSupport.h"

namespace nettest {
namespace {

// Test messages: 0xEE, a 16-bit index, a 16-bit length, that many bytes of
// (index + i) & 0xFF.
void WriteTestMessage(UdpMessage& m, uint16_t index, uint16_t length) {
  m.WriteByte(0xEE);
  m.WriteUShort(index);
  m.WriteUShort(length);
  for (uint16_t i = 0; i < length; ++i) m.WriteByte(uint8_t(index + i));
  m.EndWriting();
}

// The indices of the test messages in the payloads, in arrival order;
// -1 for a damaged one.
std::vector<int> ReadTestMessages(const std::vector<Bytes>& payloads) {
  std::vector<int> indices;
  for (const Bytes& p : payloads) {
    size_t at = 0;
    while (at + 5 <= p.size() && p[at] == 0xEE) {
      const int index = p[at + 1] | p[at + 2] << 8;
      const size_t length = p[at + 3] | p[at + 4] << 8;
      bool intact = at + 5 + length <= p.size();
      for (size_t i = 0; intact && i < length; ++i) intact = p[at + 5 + i] == uint8_t(index + i);
      indices.push_back(intact ? index : -1);
      at += 5 + length;
    }
  }
  return indices;
}

TEST_F(NetTest, ReliableMessagesArriveExactlyOnceAndInOrderThroughALossyRelay) {
  RecordingChannels toServer, toClient;
  NetworkDevice2& server = NewServer();
  server.SetLinks({&serverMenu, &toServer, nullptr, nullptr});
  NetworkDevice2& client = NewClient();
  client.SetLinks({&clientMenu, &toClient, nullptr, nullptr});
  LossyRelay relay(server.ownPort, 20240611);

  client.LowLayer_ConnectAsClient(relay.Front());
  for (int i = 0; i < 6 && !client.IsClient(); ++i) {
    client.PreTick();
    relay.Pump();
    server.PreTick();
    relay.Pump();
  }
  ASSERT_TRUE(client.IsClient());
  ASSERT_EQ(server.PeerCount(), 1);
  NetworkPeer2* serverPeer = server.Peer(0);
  NetworkPeer2* clientPeer = client.ClientPeer();

  constexpr int kMessages = 300;
  for (int i = 0; i < kMessages; ++i) {
    UdpMessage up(1400), down(1400);
    WriteTestMessage(up, uint16_t(i), uint16_t(1 + (i * 37) % 700));
    WriteTestMessage(down, uint16_t(i), uint16_t(1 + (i * 53) % 500));
    ASSERT_TRUE(clientPeer->Send(&up, true));
    ASSERT_TRUE(serverPeer->Send(&down, true));
  }
  relay.SetLossy(true);
  for (int step = 0; step < 20000; ++step) {
    if (clientPeer->QueuedReliable() == 0 && serverPeer->QueuedReliable() == 0) break;
    client.PreTick();
    relay.Pump();
    server.PreTick();
    relay.Pump();
    client.PostTick();
    relay.Pump();
    server.PostTick();
    relay.Pump();
    clock.AdvanceMs(20);
  }
  // Whatever still travels (the last acknowledgements) lands.
  for (int i = 0; i < 50; ++i) {
    relay.Pump();
    Pump(1, 20);
  }
  EXPECT_EQ(clientPeer->QueuedReliable(), 0);
  EXPECT_EQ(serverPeer->QueuedReliable(), 0);
  std::vector<int> expected(kMessages);
  for (int i = 0; i < kMessages; ++i) expected[i] = i;
  // The client's first reliable message was the channel open (10).
  ASSERT_FALSE(toServer.payloads.empty());
  EXPECT_EQ(toServer.payloads[0][0], 10);
  toServer.payloads[0].erase(toServer.payloads[0].begin());
  EXPECT_EQ(ReadTestMessages(toServer.payloads), expected);
  EXPECT_EQ(ReadTestMessages(toClient.payloads), expected);
  EXPECT_GT(relay.dropped, 0);
  EXPECT_GT(relay.duplicated, 0);
  EXPECT_GT(relay.reordered, 0);
  EXPECT_FALSE(clientPeer->disconnected);
  EXPECT_TRUE(clientMenu.reports.empty());
}

}  // namespace
}  // namespace nettest
