// The network device's socket layer and receive pass: set-up and its error
// texts, address texts, what the dispatch drops, oversized datagrams, the
// refused connection, disconnecting, the packet-loss indicator, the
// statistics text and the menu's error callback.
#include <netinet/in.h>

#include <string>

#include "platform/net/UdpSocket.h"
#include "scene/view/FrameLinks.h"
#include "system/ORVSystem.h"
#include "tests/net/NetTestSupport.h"

namespace nettest {
namespace {

using Device = NetTest;

TEST_F(Device, WithNoInterfaceTheSocketTakesEveryAddress) {
  NetworkDevice2& d = NewDevice(serverMenu);
  ASSERT_TRUE(d.LowLayer_Open(0, true, ""));
  EXPECT_EQ(d.GetState(), NetworkDevice2::kDeviceIdle);
  EXPECT_EQ(d.ownAddress, 0u);
  EXPECT_NE(d.ownPort, 0);
  // Sending teaches it nothing: the socket stays bound to every address.
  TestSocket peer;
  UdpMessage hello(8);
  hello.WriteByte(1);
  hello.EndWriting();
  ASSERT_TRUE(d.LowLayer_Write(peer.Address(), &hello));
  EXPECT_EQ(peer.ReceiveAll().size(), 1u);
  EXPECT_EQ(d.ownAddress, 0u);
  ASSERT_TRUE(d.LowLayer_Open(0, true, "127.0.0.1"));
  EXPECT_EQ(d.ownAddress, Loopback());
  d.LowLayer_Close();
  EXPECT_EQ(d.GetState(), NetworkDevice2::kDeviceClosed);
  EXPECT_EQ(d.socket, -1);
  EXPECT_TRUE(serverMenu.reports.empty());
}

TEST_F(Device, SetUpFailuresReportTheirTextAndLeaveTheDeviceClosed) {
  TestSocket taken;
  NetworkDevice2& d = NewDevice(serverMenu);
  EXPECT_FALSE(d.LowLayer_Open(taken.Port(), true, "127.0.0.1"));
  EXPECT_EQ(d.GetState(), NetworkDevice2::kDeviceClosed);
  EXPECT_FALSE(d.LowLayer_Open(0, true, "''"));
  EXPECT_EQ(serverMenu.Take(),
            (std::vector<std::string>{"1,Net Init Error: Failed to bind socket on port " +
                                          std::to_string(taken.Port()) + ": WSAEADDRINUSE\n",
                                      "1,Net Init Error: tried to resolve given interface and "
                                      "failed!\n"}));
  EXPECT_EQ(d.GetState(), NetworkDevice2::kDeviceClosed);
}

TEST_F(Device, SocketErrorsHaveTheirWindowsSocketsNames) {
  net::SetLastSocketError(10048);
  EXPECT_STREQ(NetworkDevice2::WinsockErrorName().AsChar(), "WSAEADDRINUSE");
  net::SetLastSocketError(11001);
  EXPECT_STREQ(NetworkDevice2::WinsockErrorName().AsChar(), "WSAHOST_NOT_FOUND");
  net::SetLastSocketError(10065);
  EXPECT_STREQ(NetworkDevice2::WinsockErrorName().AsChar(), "UNKNOWN ERROR");
}

TEST_F(Device, AddressTextsResolve) {
  struct Case {
    std::string text;
    bool ok;
    const char* address;
    uint16_t port;
  } cases[] = {
      {"'10.1.2.3:4000'", true, "10.1.2.3", 4000},
      {"\"10.1.2.3:27\"", true, "10.1.2.3", 27},
      {"10.1.2.3", true, "10.1.2.3", 0},
      {"localhost:4000", true, "127.0.0.1", 4000},
      {"127.0.0.1:" + std::string(244, '0') + "5", true, "127.0.0.1", 5},  // 255 bytes
      {"127.0.0.1:" + std::string(245, '0') + "5", false, "", 0},          // 256 bytes
      {"", false, "", 0},
      {"''", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IpAddress a(1, 1);
    ASSERT_EQ(NetworkDevice2::ResolveAddress(c.text.c_str(), a), c.ok);
    if (!c.ok) continue;
    EXPECT_STREQ(a.HostText().AsChar(), c.address);
    EXPECT_EQ(a.port, c.port);
  }
  IpAddress a;
  EXPECT_FALSE(NetworkDevice2::ResolveAddress(nullptr, a));
  EXPECT_STREQ(IpAddress(htonl(0x0A010203), 80).ToString().AsChar(), "10.1.2.3:80");
}

// Datagrams of the online services, and packets from no peer, never reach
// a peer; nothing answers them.
TEST_F(Device, ServiceDatagramsAndStrangersAreDropped) {
  NetworkDevice2& server = NewServer();
  TestSocket player;
  TestSocket stranger;
  ASSERT_EQ(Admit(player, server), 0);
  const NetworkPeer2& peer = *server.Peer(0);
  const uint32_t before = peer.StatsTotals().packetsReceived;
  const Bytes header{0, 0, 0, 1, 0, 0, 0, 0, 42};
  const Bytes services[] = {
      {0xFE, 0xFD, 0, 0, 0, 1, 0, 0, 0, 0},
      {';', 0, 0, 1, 0, 0, 0, 0},
      {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2, 0, 0, 0, 0},
  };
  for (const Bytes& b : services) EXPECT_TRUE(Exchange(player, server, b).empty());
  EXPECT_TRUE(Exchange(stranger, server, header).empty());
  EXPECT_TRUE(Exchange(stranger, server, Bytes{}).empty());
  EXPECT_EQ(peer.StatsTotals().packetsReceived, before);
  EXPECT_TRUE(channels.payloads.empty());
  EXPECT_TRUE(serverMenu.reports.empty());
  // The same header from the player is its packet.
  Exchange(player, server, header);
  EXPECT_EQ(peer.StatsTotals().packetsReceived, before + 1);
  EXPECT_EQ(channels.payloads, std::vector<Bytes>{Bytes{42}});
}

TEST_F(Device, DatagramsOverTheLimitAreDroppedNotCut) {
  NetworkDevice2& server = NewServer();
  TestSocket player;
  ASSERT_EQ(Admit(player, server), 0);
  Bytes big(MAX_UDP_PACKET_SIZE + 1, 7);
  big[3] = 1;  // sequence 1
  Bytes full(MAX_UDP_PACKET_SIZE, 9);
  full[0] = full[1] = full[2] = 0;
  full[3] = 2;  // sequence 2
  player.SendTo(server.ownPort, big);
  player.SendTo(server.ownPort, full);
  const uint64_t before = server.bytesReceived;
  server.PreTick();
  EXPECT_EQ(server.bytesReceived - before, uint64_t(MAX_UDP_PACKET_SIZE));
  ASSERT_EQ(channels.payloads.size(), 1u);
  EXPECT_EQ(channels.payloads[0].size(), size_t(MAX_UDP_PACKET_SIZE - 8));
}

// A server takes waiting datagrams off its socket several at a time: a pass
// still dispatches every one, in the order each sender sent them, and the
// oversized ones among them are dropped alone.
TEST_F(Device, APassDispatchesEveryWaitingDatagramInOrder) {
  NetworkDevice2& server = NewServer();
  TestSocket first, second;
  ASSERT_EQ(Admit(first, server), 0);
  ASSERT_EQ(Admit(second, server), 1);
  constexpr int kEach = 40;
  for (int i = 1; i <= kEach; ++i) {
    const uint8_t n = uint8_t(i);
    first.SendTo(server.ownPort, Bytes{0, 0, 0, n, 0, 0, 0, 0, 1, n});
    if (i % 7 == 0) first.SendTo(server.ownPort, Bytes(MAX_UDP_PACKET_SIZE + 1, 7));
    second.SendTo(server.ownPort, Bytes{0, 0, 0, n, 0, 0, 0, 0, 2, n});
  }
  EXPECT_EQ(server.ReceiveDatagrams(), 2 * kEach);
  ASSERT_EQ(channels.payloads.size(), size_t(2 * kEach));
  uint8_t next[3] = {0, 1, 1};
  for (const Bytes& payload : channels.payloads) {
    ASSERT_EQ(payload.size(), 2u);
    ASSERT_TRUE(payload[0] == 1 || payload[0] == 2);
    EXPECT_EQ(payload[1], next[payload[0]]++);
  }
  EXPECT_EQ(server.ReceiveDatagrams(), 0);
}

TEST_F(Device, DisconnectDropsPeersOnlyFromStateTwoOn) {
  NetworkDevice2& idle = NewClient();
  idle.LowLayer_Disconnect();
  EXPECT_EQ(idle.GetState(), NetworkDevice2::kDeviceIdle);
  NetworkDevice2& server = NewServer();
  TestSocket a, b;
  ASSERT_EQ(Admit(a, server), 0);
  ASSERT_EQ(Admit(b, server), 1);
  a.ReceiveAll();
  server.LowLayer_Disconnect();
  EXPECT_EQ(server.PeerCount(), 0);
  EXPECT_EQ(server.GetState(), NetworkDevice2::kDeviceIdle);
  EXPECT_EQ(a.ReceiveAll(), std::vector<Bytes>(3, Bytes(Command(1))));
  EXPECT_EQ(LuaEvents(), "disconnected 1\ndisconnected 0");
}

uint16_t ClosedPort() {
  TestSocket gone;
  return gone.Port();
}

// A client hears at once that its server's port is closed, on its first
// pass, not after 15 s of retries; it hears it once. A server never ends on
// a refused port.
TEST_F(Device, ARefusedConnectionEndsAClientOnceAndNotAServer) {
  const uint16_t closedPort = ClosedPort();
  NetworkDevice2& client = NewClient();
  client.LowLayer_ConnectAsClient(IpAddress(Loopback(), closedPort));
  client.PreTick();
  EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceIdle);
  EXPECT_EQ(
      clientMenu.Take(),
      std::vector<std::string>{"1,Net Error: Connection refused by server ( port unreachable )\n"});
  client.PreTick();
  EXPECT_TRUE(clientMenu.reports.empty());

  NetworkDevice2& server = NewServer();
  UdpMessage ask(8);
  ask.WriteULong(0xFFFFFFFF);
  ask.WriteByte(2);
  ask.EndWriting();
  server.HandleDatagram(IpAddress(Loopback(), closedPort), &ask);
  server.PreTick();
  server.PreTick();
  EXPECT_EQ(server.GetState(), NetworkDevice2::kDeviceServer);
  EXPECT_TRUE(serverMenu.reports.empty());
}

// A server that says goodbye and closes: the goodbye already waiting is
// read before the refusal that a datagram sent after the close brings, so
// the player hears that the server closed, not that it refused.
TEST_F(Device, AClosingServersGoodbyeIsReadBeforeTheRefusalAfterIt) {
  NetworkDevice2& server = NewServer();
  NetworkDevice2& client = NewClient();
  Connect(client, server);
  clientMenu.Take();
  const IpAddress serverAddress = AddressOf(server);
  server.LowLayer_Close();  // every peer says goodbye first
  UdpMessage late(8);
  late.WriteByte(1);
  late.EndWriting();
  ASSERT_TRUE(client.LowLayer_Write(serverAddress, &late));
  client.PreTick();
  EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceIdle);
  const std::vector<std::string> heard = clientMenu.Take();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NE(heard[0].find("Connection closed from other side"), std::string::npos) << heard[0];
}

// Only the client's own server refusing counts: a refused datagram to
// another address changes nothing. The kernel may hand the report to the
// next send instead of the next receive; that send still goes, and the
// report still reaches the pass.
TEST_F(Device, OnlyTheServersRefusedPortEndsAClientAndASendDoesNotSwallowIt) {
  TestSocket server;
  NetworkDevice2& client = NewClient();
  client.LowLayer_ConnectAsClient(server.Address());
  UdpMessage hello(8);
  hello.WriteByte(1);
  hello.EndWriting();
  ASSERT_TRUE(client.LowLayer_Write(IpAddress(Loopback(), ClosedPort()), &hello));
  client.PreTick();
  EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceChallenging);
  EXPECT_TRUE(clientMenu.reports.empty());

  const uint16_t closedPort = ClosedPort();
  NetworkDevice2& other = NewClient();
  other.LowLayer_ConnectAsClient(IpAddress(Loopback(), closedPort));
  EXPECT_TRUE(other.LowLayer_Write(server.Address(), &hello));
  EXPECT_EQ(server.ReceiveAll().size(), 2u) << "the GetChallenge of the first and the hello";
  other.PreTick();
  EXPECT_EQ(other.GetState(), NetworkDevice2::kDeviceIdle);
  EXPECT_EQ(clientMenu.Take().size(), 1u);
}

TEST_F(Device, PacketLossShowsAfterASecondWithoutPackets) {
  NetworkDevice2& server = NewServer();
  NetworkDevice2& client = NewClient();
  Connect(client, server);
  auto shown = [&] {
    lua_State* L = GScript.GetState();
    lua_getglobal(L, "Hud");
    lua_getfield(L, -1, "_showPacketLoss");
    const int value = lua_isnil(L, -1) ? -1 : lua_toboolean(L, -1);
    lua_pop(L, 2);
    return value;
  };
  client.PreTick();
  EXPECT_EQ(shown(), 0);
  clock.AdvanceMs(1001);
  client.PreTick();
  EXPECT_EQ(shown(), 1);
  // The server's packets come back: the indicator goes.
  server.PreTick();
  client.PreTick();
  EXPECT_EQ(shown(), 0);
  // A server never shows it.
  GScript.DoString("Hud._showPacketLoss = true");
  clock.AdvanceMs(5000);
  server.PreTick();
  EXPECT_EQ(shown(), 0);
}

TEST_F(Device, BandwidthLimiterLetsTheLimitThroughEachSecond) {
  NetworkDevice2& d = NewClient();
  EXPECT_TRUE(d.TestBandwidthControl());  // off after construction
  d.SetBandwidthControl(1000);
  EXPECT_EQ(d.GetBandwidthControl(), 1000);
  EXPECT_FALSE(d.TestBandwidthControl());  // the window starts full
  clock.AdvanceMs(1000);
  EXPECT_TRUE(d.TestBandwidthControl());
  d.UpdateBandwidthControl(1000);
  EXPECT_FALSE(d.TestBandwidthControl());
  d.SetBandwidthControl(-5);
  EXPECT_EQ(d.GetBandwidthControl(), -1);
  EXPECT_TRUE(d.TestBandwidthControl());

  // Rates whose products pass 32 bits: 50 MB/s.
  d.SetBandwidthControl(50000000);
  EXPECT_FALSE(d.TestBandwidthControl());
  clock.AdvanceMs(1000);
  EXPECT_TRUE(d.TestBandwidthControl());
  d.UpdateBandwidthControl(50000000);
  EXPECT_FALSE(d.TestBandwidthControl());
  // Past 20 s the window slides by 10 s and takes 10 s of bytes with it.
  clock.AdvanceMs(10000);
  EXPECT_TRUE(d.TestBandwidthControl());
  d.UpdateBandwidthControl(9 * 50000000u);
  EXPECT_TRUE(d.TestBandwidthControl());
  d.UpdateBandwidthControl(50000000);
  EXPECT_FALSE(d.TestBandwidthControl());
}

TEST_F(Device, StatisticsPeriodsMoveThePeersRings) {
  NetworkDevice2& server = NewServer();
  TestSocket player;
  ASSERT_EQ(Admit(player, server), 0);
  NetworkPeer2& peer = *server.Peer(0);
  peer.SetStatsSlots(2);
  const Bytes packet{0, 0, 0, 1, 0, 0, 0, 0, 1, 2};
  Exchange(player, server, packet);
  EXPECT_EQ(peer.CurrentStats().packetsReceived, 1u);
  clock.AdvanceMs(1001);
  server.PreTick();  // the period ends: sums over both slots, then a fresh slot
  EXPECT_EQ(peer.StatsSums().packetsReceived, 1u);
  EXPECT_EQ(peer.StatsSums().bytesReceived, 10u);
  EXPECT_EQ(server.lastPacketsReceived, 3u);  // GetChallenge, Connect and the packet
  EXPECT_EQ(peer.CurrentStats().packetsReceived, 0u);
  clock.AdvanceMs(1001);
  server.PreTick();
  EXPECT_EQ(peer.StatsSums().packetsReceived, 1u);  // still in the ring
  clock.AdvanceMs(1001);
  server.PreTick();
  EXPECT_EQ(peer.StatsSums().packetsReceived, 0u);
  EXPECT_EQ(peer.StatsTotals().packetsReceived, 1u);
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(Device, TheStatisticsTextEndsAtTheRoleWithoutAPeriodAndAtNoPeers) {
  NetworkDevice2& client = NewClient();
  client.statsPeriod = 0;
  EXPECT_EQ(std::string(client.GetNetstat().AsChar()),
            "NETWORK PROTOCOL STATISTICS\n\n    FPS: 0\n    Stats update period: 0 ms\n    Client");
  // Speeds are the last period's counts per second.
  client.statsPeriod = 500;
  client.lastBytesSent = 2048;
  client.lastPacketsSent = 4;
  client.lastBytesReceived = 100;
  client.lastPacketsReceived = 1;
  EXPECT_EQ(std::string(client.GetNetstat().AsChar()),
            "NETWORK PROTOCOL STATISTICS\n\n    FPS: 0\n    Stats update period: 500 ms\n    Client"
            "\n\n    SPEEDS\n        Sent: 4096 Bps, 8 packets per sec\n"
            "        Received: 200 Bps, 2 packets per sec\n\n    No peers.");
  NetworkDevice2& server = NewServer();
  const std::string text = server.GetNetstat().AsChar();
  EXPECT_NE(text.find("ms\n    Server\n\n    SPEEDS"), std::string::npos) << text;
  EXPECT_NE(text.find("No peers."), std::string::npos) << text;
}

TEST_F(Device, AServerShowsEveryPeersBlockAfterTheFirstPeersLines) {
  NetworkDevice2& server = NewServer();
  TestSocket first, second;
  ASSERT_EQ(Admit(first, server), 0);
  ASSERT_EQ(Admit(second, server), 1);
  server.Peer(0)->lastDownstream.entitiesCreated = 3;
  server.Peer(1)->lastUpstream.playerDeltas = 7;
  const Bytes packet{0, 0, 0, 1, 0, 0, 0, 0, 1, 2};
  Exchange(first, server, packet);
  clock.AdvanceMs(1001);
  server.PreTick();  // the period ends: the peers' figures are summed
  const std::string text = server.GetNetstat().AsChar();
  EXPECT_NE(text.find("THROUGH CHANNELS - avg of last 1 updates\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Packets lost ( in last 1 updates ): 0"), std::string::npos) << text;
  // The first peer's last frames, then a block per peer in table order.
  EXPECT_EQ(Occurrences(text, "Last downstream frame stats"), 3) << text;
  EXPECT_EQ(Occurrences(text, "Entity creation: 3, update: 0, deletion: 0"), 2) << text;
  EXPECT_EQ(Occurrences(text, "player deltas: 7,"), 1) << text;
  const size_t peer0 = text.find("\n\n    PEER 0 - average of last 1 updates");
  const size_t peer1 = text.find("\n\n    PEER 1 - average of last 1 updates");
  ASSERT_NE(peer0, std::string::npos) << text;
  ASSERT_NE(peer1, std::string::npos) << text;
  EXPECT_LT(peer0, peer1);
  EXPECT_GT(peer0, text.find("Last upstream frame stats"));
  EXPECT_EQ(Occurrences(text, "Server framerate: 25 frames per second"), 2) << text;
  EXPECT_EQ(text.find("limiter"), std::string::npos) << "only a client has a limiter";
}

TEST_F(Device, AClientShowsItsPeersStateLossPingAndLimiter) {
  NetworkDevice2& server = NewServer();
  NetworkDevice2& client = NewClient();
  Connect(client, server);
  NetworkPeer2& peer = *client.Peer(0);
  peer.state = NetworkPeer2::EStatePlaying;
  peer.AddPingSample(40);
  peer.AddPingSample(50);
  peer.ping = 50;
  clock.AdvanceMs(1001);
  client.PreTick();
  // 9 lost of 40 expected in the ring's slot, summed at the next period.
  peer.CurrentStats().sequenceAdvance = 40;
  peer.CurrentStats().packetsLost = 9;
  clock.AdvanceMs(1001);
  client.PreTick();
  std::string text = client.GetNetstat().AsChar();
  EXPECT_NE(text.find("\n    Client, playing\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Packets lost ( in last 1 updates ): 9 ( 22% packet loss )"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n        Ping: 50 ms (averaged 45 ms)"), std::string::npos) << text;
  EXPECT_NE(text.find("\n        Client bandwidth limiter off."), std::string::npos) << text;
  client.SetBandwidthControl(2048);
  text = client.GetNetstat().AsChar();
  EXPECT_NE(text.find("limiter set to: 2048 bytes per second (2.00 kBps)"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("PEER 0"), std::string::npos) << "one peer has no block of its own";
}

// The view's overlay reads the engine's own device through the default
// frame links.
TEST_F(Device, TheViewsOverlayReadsTheEnginesDevice) {
  NetworkDevice2& client = NewClient();
  String text;
  int sent = -1, received = -1;
  const FrameLinks& links = GetFrameLinks();
  EXPECT_FALSE(links.info->NetworkStats(text)) << "no engine";
  ORVSystem engine;
  ORVSystem* before = GEngine;
  GEngine = &engine;
  EXPECT_FALSE(links.info->NetworkStats(text)) << "no device";
  EXPECT_FALSE(links.info->ByteCounts(sent, received));
  engine.network = &client;
  client.bytesSent = 1500;
  client.bytesReceived = 20;
  EXPECT_TRUE(links.info->NetworkStats(text));
  EXPECT_EQ(std::string(text.AsChar()), client.GetNetstat().AsChar());
  EXPECT_TRUE(links.info->ByteCounts(sent, received));
  EXPECT_EQ(sent, 1500);
  EXPECT_EQ(received, 20);
  int sounds[6];
  EXPECT_FALSE(links.info->SoundCounts(sounds)) << "no sound engine";
  engine.network = nullptr;
  GEngine = before;
}

TEST_F(Device, ErrorsReachTheScriptsCallbackAsCodeAndText) {
  ASSERT_TRUE(
      GScript.DoBuffer("function VexMenu_MultiplayerErrorCallback(code, text)"
                       "  table.insert(Events, type(code) .. ' ' .. code .. ' ' .. text) end",
                       "=menu"));
  NetworkDevice2 device(&clock);
  device.ReportError(1, "Net Error: Given address does not reply\n");
  device.Report(0, "%s '%d'\n", "%d", 5);
  EXPECT_EQ(LuaEvents(), "number 1 Net Error: Given address does not reply\n\nnumber 0 %d '5'\n");
}

}  // namespace
}  // namespace nettest
