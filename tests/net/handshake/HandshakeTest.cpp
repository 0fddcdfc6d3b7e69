// The connection handshake on loopback: two devices completing it, a
// server answering crafted Connects with each error code and notice, a
// client taking each error, the challenge's retries and repeats, and the
// server's pending-connection table under a flood.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "net/handshake/PasswordCipher.h"
#include "tests/net/LossyRelay.h"
#include "tests/net/NetTestSupport.h"

namespace nettest {
namespace {

using Handshake = NetTest;

// A client and a server through a relay, 50 ms of the clock a round, for
// ms (or until the client has joined, when asked).
void RunThroughRelay(NetworkDevice2& client, NetworkDevice2& server, LossyRelay& relay,
                     FakeClock& clock, int ms, bool untilJoined) {
  for (int t = 0; t < ms; t += 50) {
    if (untilJoined && client.GetState() == NetworkDevice2::kDeviceConnected) return;
    client.PreTick();
    client.PostTick();
    relay.Pump();
    server.PreTick();
    server.PostTick();
    relay.Pump();
    clock.AdvanceMs(50);
  }
}

// Whether a datagram is the connectionless command of that kind.
bool IsCommand(const Bytes& b, uint8_t kind) {
  return b.size() > 6 && b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF && b[3] == 0xFF &&
         b[4] == kind;
}

std::string Notice(const TestSocket& s, const std::string& what) {
  return "0,Net Info: Rejected connect from '127.0.0.1:" + std::to_string(s.Port()) + "': " + what +
         "\n";
}

TEST_F(Handshake, TwoDevicesConnectAndTheClientGetsNumberZero) {
  NetworkDevice2& server = NewServer();
  NetworkDevice2& client = NewClient();
  client.LowLayer_ConnectAsClient(AddressOf(server));
  EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceChallenging);
  server.PreTick();  // GetChallenge -> Challenge
  client.PreTick();  // Challenge -> Connect
  EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceConnecting);
  server.PreTick();  // Connect -> ClientConnect
  ASSERT_EQ(server.PeerCount(), 1);
  EXPECT_EQ(server.Peer(0)->clientNumber, 0);
  client.PreTick();  // ClientConnect
  ASSERT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
  EXPECT_TRUE(client.IsClient());
  ASSERT_NE(client.ClientPeer(), nullptr);
  EXPECT_EQ(client.ClientPeer()->clientNumber, 0);
  EXPECT_EQ(client.ClientPeer()->state, NetworkPeer2::EStateOpen);

  // The client's channel opens with message 10, reliably, in its first
  // packet; the server's channel layer gets it.
  client.PostTick();
  server.PreTick();
  ASSERT_EQ(channels.payloads.size(), 1u);
  EXPECT_EQ(channels.payloads[0], Bytes{10});
  EXPECT_TRUE(server.ReadyForNetOpen(&server.Peer(0)->address));
  EXPECT_TRUE(clientMenu.reports.empty());
  EXPECT_TRUE(serverMenu.reports.empty());
}

// A client's packet that carries a reliable block is stamped like a
// server's, so a block damaged on the way is dropped as lost and sent
// again. Before, the server took the damaged block (its packet header was
// whole and acknowledged) and the client never sent it again: a client
// whose opening message was damaged waited for its level for ever, and the
// server kept a peer that never joined (2 joins in 100 through a relay
// flipping bits in 2 % of datagrams).
TEST_F(Handshake, AClientsOpeningMessageDamagedOnTheWayComesAgain) {
  struct Case {
    const char* name;
    int at;  // the byte flipped, from the end when negative
    uint8_t bits;
  } const cases[] = {{"a known kind", 8, 0x01},  // 10 (open) made 11
                     {"an unknown kind", 8, 0x20},
                     {"the last byte", -1, 0x10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devices.clear();
    channels.payloads.clear();
    NetworkDevice2& server = NewServer();
    NetworkDevice2& client = NewClient();
    LossyRelay relay(server.ownPort, 1);
    bool damaged = false;
    relay.toServer = [&](Bytes& b) {
      const bool peerPacket = b.size() > 8 && !(b[0] == 0xFF && b[1] == 0xFF);
      if (damaged || !peerPacket || !(b[0] & 0x80)) return;
      b[c.at < 0 ? b.size() + size_t(c.at) : size_t(c.at)] ^= c.bits;
      damaged = true;
    };
    client.LowLayer_ConnectAsClient(relay.Front());
    RunThroughRelay(client, server, relay, clock, 3000, false);
    EXPECT_TRUE(damaged);
    ASSERT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
    ASSERT_EQ(server.PeerCount(), 1);
    EXPECT_EQ(channels.payloads, std::vector<Bytes>{Bytes{10}});
    EXPECT_TRUE(server.ReadyForNetOpen(&server.Peer(0)->address));
  }
}

// A Connect damaged on its way is tried again, not taken for a client of
// another version. Before, a Connect the server could not read whole was
// answered "different client version" (naming our own version twice), and
// one whose version a flipped bit changed had the client give up too: "the
// server is version '1.00nv4', we are '1.00nv4' ... Please upgrade the
// game" after one damaged datagram.
TEST_F(Handshake, AConnectDamagedOnTheWayIsTriedAgain) {
  struct Case {
    const char* name;
    // The byte flipped in the Connect's datagram (after its four 0xFF and
    // its kind), given where its version ends.
    std::function<size_t(size_t)> at;
    uint8_t bits;
  } const cases[] = {
      {"its version's first character", [](size_t) { return size_t(5); }, 0x01},
      {"its net version made unprintable", [](size_t end) { return end + 1; }, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devices.clear();
    NetworkDevice2& server = NewServer();
    NetworkDevice2& client = NewClient();
    LossyRelay relay(server.ownPort, 1);
    bool damaged = false;
    relay.toServer = [&](Bytes& b) {
      if (damaged || !IsCommand(b, NetworkDevice2::kCommandConnect)) return;
      size_t end = 5;
      while (end < b.size() && b[end] != 0) ++end;
      const size_t at = c.at(end);
      ASSERT_LT(at, b.size());
      b[at] ^= c.bits;
      damaged = true;
    };
    client.LowLayer_ConnectAsClient(relay.Front());
    RunThroughRelay(client, server, relay, clock, 12000, true);
    EXPECT_TRUE(damaged);
    EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
    EXPECT_EQ(server.PeerCount(), 1);
    EXPECT_EQ(clientMenu.Take(), std::vector<std::string>{}) << "no error shown";
  }

  // A Connect of the server's own version cut short gets no answer.
  devices.clear();
  NetworkDevice2& server = NewServer();
  TestSocket socket;
  ASSERT_EQ(AskChallenge(socket, server).size(), 10u);
  EXPECT_TRUE(Exchange(socket, server, Bytes(Command(4).Text("1.0nv4").Text("7"))).empty());
  EXPECT_EQ(server.PeerCount(), 0);
}

// A challenge damaged on its way to the client makes its answer a wrong
// one: the client asks for a fresh challenge and joins. Before, it gave up
// at once with "failed challenge authentication!! A hack job, perhaps?"
// (2 joins in 100 through a relay flipping bits in 2 % of datagrams), and a
// client of a server with a password, whose password the damaged challenge
// enciphered wrongly, was told "Please enter a password" with the right one.
TEST_F(Handshake, AChallengeDamagedOnTheWayIsAskedForAgain) {
  for (const char* password : {"", "secret"}) {
    SCOPED_TRACE(std::string("password '") + password + "'");
    devices.clear();
    NetworkDevice2& server = NewServer();
    NetworkDevice2& client = NewClient();
    server.serverInfo.password = password;
    client.serverInfo.password = password;
    LossyRelay relay(server.ownPort, 1);
    bool damaged = false;
    relay.toClient = [&](Bytes& b) {
      if (damaged || !IsCommand(b, NetworkDevice2::kCommandChallenge)) return;
      b[6] ^= 0x01;
      damaged = true;
    };
    client.LowLayer_ConnectAsClient(relay.Front());
    RunThroughRelay(client, server, relay, clock, 15000, true);
    EXPECT_TRUE(damaged);
    EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
    EXPECT_EQ(server.PeerCount(), 1);
    for (const std::string& report : clientMenu.Take())
      EXPECT_EQ(report.rfind("0,", 0), 0u) << "no error shown: " << report;
  }
}

TEST_F(Handshake, ServerAnswersEachFailingConnectWithItsCodeAndNotice) {
  struct Case {
    const char* name;
    std::function<void(NetworkDevice2&)> setup;
    // The Connect, given the challenge the socket was issued.
    std::function<Bytes(const std::string&)> connect;
    int code;
    std::string notice;
  };
  const std::string control = std::string("1.0") + char(7) + "nv4";
  const Case cases[] = {
      {"other version", nullptr, [](const std::string& c) { return ConnectCommand(c, "0.9nv4"); },
       1, "different client version: 0.9nv4"},
      // A peer whose packets with a reliable block carry no stamp.
      {"same game, older packets", nullptr,
       [](const std::string& c) { return ConnectCommand(c, "1.0nv3"); }, 1,
       "different client version: 1.0nv3"},
      {"unprintable version", nullptr,
       [&](const std::string& c) { return ConnectCommand(c, control); }, 1,
       "different client version: ???"},
      // (One of our own version cut short is damage: no answer, below.)
      {"cut short", nullptr,
       [](const std::string&) { return Bytes(Command(4).Text("0.9nv4").Text("7")); }, 1,
       "different client version: 0.9nv4"},
      {"other scripts", nullptr,
       [](const std::string& c) { return ConnectCommand(c, "1.0nv4", "8"); }, 2,
       "different client scripts"},
      {"password of 254", nullptr,
       [](const std::string& c) {
         return ConnectCommand(c, "1.0nv4", "7", 0, std::string(254, 'a'));
       },
       11, "gave too long password"},
      {"password of 253 where none is set", nullptr,
       [](const std::string& c) {
         return ConnectCommand(c, "1.0nv4", "7", 0, std::string(253, 'a'));
       },
       3, "bad password given"},
      {"wrong password", [](NetworkDevice2& s) { s.serverInfo.password = "secret"; },
       [](const std::string& c) {
         String e;
         password_cipher::Apply("wrong", c.c_str(), e);
         return ConnectCommand(c, "1.0nv4", "7", 0, e.AsChar());
       },
       3, "bad password given"},
      {"no password for a server with one", [](NetworkDevice2& s) { s.serverInfo.password = "x"; },
       [](const std::string& c) { return ConnectCommand(c); }, 3, "bad password given"},
      {"password outside the alphabet", nullptr,
       [](const std::string& c) { return ConnectCommand(c, "1.0nv4", "7", 0, "a b"); }, 3,
       "bad password given"},
      {"pure server, loose scripts",
       [](NetworkDevice2& s) {
         s.pure = true;
         s.serverScriptsChecksum = 1234;
       },
       [](const std::string& c) { return ConnectCommand(c); }, 14, "different scripts checksum"},
      {"pure server, other checksum",
       [](NetworkDevice2& s) {
         s.pure = true;
         s.serverScriptsChecksum = 1234;
       },
       [](const std::string& c) { return ConnectCommand(c, "1.0nv4", "7", 0, "", 1, 999); }, 14,
       "different scripts checksum"},
      {"server full", [](NetworkDevice2& s) { s.serverInfo.maxPlayers = 0; },
       [](const std::string& c) { return ConnectCommand(c); }, 6,
       "maximal number of clients achieved"},
      {"no spectators", [](NetworkDevice2& s) { s.serverInfo.maxSpectators = 0; },
       [](const std::string& c) { return ConnectCommand(c, "1.0nv4", "7", 1); }, 6,
       "maximal number of clients achieved"},
      {"other challenge", nullptr, [](const std::string&) { return ConnectCommand("AAAAAAAAAA"); },
       4, "invalid challenge given"},
      // The right password, enciphered with a challenge that is not ours:
      // the challenge is at fault, not the password.
      {"other challenge, password set", [](NetworkDevice2& s) { s.serverInfo.password = "secret"; },
       [](const std::string&) {
         String e;
         password_cipher::Apply("secret", "AAAAAAAAAA", e);
         return ConnectCommand("AAAAAAAAAA", "1.0nv4", "7", 0, e.AsChar());
       },
       4, "invalid challenge given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devices.clear();
    NetworkDevice2& server = NewServer();
    if (c.setup) c.setup(server);
    TestSocket socket;
    const std::string challenge = AskChallenge(socket, server);
    ASSERT_EQ(challenge.size(), 10u);
    const auto answers = Exchange(socket, server, c.connect(challenge));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(ErrorCodeOf(answers[0]), c.code);
    ASSERT_EQ(serverMenu.reports.size(), 1u);
    EXPECT_EQ(serverMenu.Take()[0], Notice(socket, c.notice));
    EXPECT_EQ(server.PeerCount(), 0);
  }
}

TEST_F(Handshake, VersionErrorCarriesBothVersions) {
  NetworkDevice2& server = NewServer();
  TestSocket socket;
  const std::string challenge = AskChallenge(socket, server);
  const auto answers = Exchange(socket, server, ConnectCommand(challenge, "0.9nv4"));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], Bytes(Command(0).Byte(1).Text("1.0nv4").Text("0.9nv4")));
}

TEST_F(Handshake, ConnectWithoutChallengeOrAfterARejectionIsRefused) {
  NetworkDevice2& server = NewServer();
  TestSocket socket;
  // No record: the client is told to start over.
  auto answers = Exchange(socket, server, ConnectCommand("AAAAAAAAAA"));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(ErrorCodeOf(answers[0]), 5);
  EXPECT_EQ(serverMenu.Take()[0], Notice(socket, "too many clients trying to connect"));
  // A rejected record answers no second Connect.
  server.serverInfo.password = "x";
  const std::string challenge = AskChallenge(socket, server);
  EXPECT_EQ(ErrorCodeOf(Exchange(socket, server, ConnectCommand(challenge))[0]), 3);
  serverMenu.Take();
  answers = Exchange(socket, server, ConnectCommand(challenge));
  EXPECT_EQ(ErrorCodeOf(answers[0]), 8);
  EXPECT_EQ(serverMenu.Take()[0], Notice(socket, "it tried to answer a challenge I didn't issue"));
}

TEST_F(Handshake, PasswordAndBanChecksAdmitOrRefuse) {
  NetworkDevice2& server = NewServer();
  server.serverInfo.password = "Secret-2";
  TestSocket socket;
  std::string challenge = AskChallenge(socket, server);
  String enciphered;
  ASSERT_TRUE(password_cipher::Apply("Secret-2", challenge.c_str(), enciphered));
  EXPECT_NE(std::string(enciphered.AsChar()), "Secret-2");
  auto answers =
      Exchange(socket, server, ConnectCommand(challenge, "1.0nv4", "7", 0, enciphered.AsChar()));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], Bytes(Command(5).Byte(0)));

  server.banList.Add("127.0.0.1");
  TestSocket banned;
  challenge = AskChallenge(banned, server);
  password_cipher::Apply("Secret-2", challenge.c_str(), enciphered);
  answers =
      Exchange(banned, server, ConnectCommand(challenge, "1.0nv4", "7", 0, enciphered.AsChar()));
  EXPECT_EQ(ErrorCodeOf(answers[0]), 10);
  EXPECT_EQ(serverMenu.Take(),
            std::vector<std::string>{"0,Net Info: Banned player tried to enter the server.\n"});
  EXPECT_EQ(server.PeerCount(), 1);
}

TEST_F(Handshake, PasswordCipherRoundTripsWithTheChallenge) {
  const String key = "q8ZrT0bW3x";
  String once, twice, other;
  ASSERT_TRUE(password_cipher::Apply("Any_Pass-word9", key, once));
  EXPECT_EQ(once.Len(), 14);
  ASSERT_TRUE(password_cipher::Apply(once, key, twice));
  EXPECT_STREQ(twice.AsChar(), "Any_Pass-word9");
  ASSERT_TRUE(password_cipher::Apply("Any_Pass-word9", "q8ZrT0bW3y", other));
  EXPECT_FALSE(once == other);
  String empty;
  EXPECT_TRUE(password_cipher::Apply("", key, empty));
  EXPECT_EQ(empty.Len(), 0);
  EXPECT_FALSE(password_cipher::Apply("pass word", key, other));
}

TEST_F(Handshake, ASecondGetChallengeWithinThreeSecondsIsNotAnswered) {
  NetworkDevice2& server = NewServer();
  TestSocket socket;
  const std::string first = AskChallenge(socket, server);
  ASSERT_EQ(first.size(), 10u);
  clock.AdvanceMs(2999);
  EXPECT_TRUE(Exchange(socket, server, Command(2)).empty());
  clock.AdvanceMs(2);
  EXPECT_EQ(AskChallenge(socket, server), first);
}

// A forged datagram with a player's address can neither remove the player
// nor take its place; the player itself, reconnecting from the same
// address after answering a new challenge, replaces its old peer.
TEST_F(Handshake, OnlyAnAnsweredChallengeReplacesALivePeer) {
  NetworkDevice2& server = NewServer();
  TestSocket player;
  ASSERT_EQ(Admit(player, server), 0);
  NetworkPeer2* peer = server.Peer(0);
  clock.AdvanceMs(5000);

  const std::string challenge = AskChallenge(player, server);
  ASSERT_EQ(challenge.size(), 10u);
  EXPECT_EQ(server.PeerCount(), 1);
  const auto answers = Exchange(player, server, ConnectCommand("BBBBBBBBBB"));
  EXPECT_EQ(ErrorCodeOf(answers[0]), 4);
  ASSERT_EQ(server.PeerCount(), 1);
  EXPECT_EQ(server.Peer(0), peer);
  EXPECT_EQ(LuaEvents(), "");

  clock.AdvanceMs(5000);
  ASSERT_EQ(Admit(player, server), 1);  // 0 waits among the released numbers
  ASSERT_EQ(server.PeerCount(), 1);
  EXPECT_EQ(server.Peer(0)->clientNumber, 1);
  EXPECT_EQ(LuaEvents(), "disconnected 0");
}

// Someone who saw a player's GetChallenge and Connect on the wire replays
// both later from the player's address: a challenge admits once, so the
// address is challenged afresh and the old Connect refused, whether the
// player still plays or has left.
TEST_F(Handshake, AReplayedHandshakeAdmitsNobody) {
  for (const bool left : {false, true}) {
    SCOPED_TRACE(left ? "after the player left" : "while the player plays");
    devices.clear();
    NetworkDevice2& server = NewServer();
    TestSocket player;
    const std::string challenge = AskChallenge(player, server);
    const Bytes connect = ConnectCommand(challenge);
    ASSERT_EQ(Exchange(player, server, connect), std::vector<Bytes>{Bytes(Command(5).Byte(0))});
    NetworkPeer2* peer = server.Peer(0);
    if (left) {
      Exchange(player, server, Command(1));
      ASSERT_EQ(server.PeerCount(), 0);
    }
    LuaEvents();
    GScript.DoString("Events = {}");
    for (int replay = 0; replay < 2; ++replay) {
      clock.AdvanceMs(5000);
      const std::string again = AskChallenge(player, server);
      EXPECT_EQ(again.size(), 10u);
      EXPECT_NE(again, challenge);
      const auto answers = Exchange(player, server, connect);
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(ErrorCodeOf(answers[0]), 4);
      ASSERT_EQ(server.PeerCount(), left ? 0 : 1);
      if (!left) {
        EXPECT_EQ(server.Peer(0), peer);
      }
    }
    EXPECT_EQ(LuaEvents(), "");
    serverMenu.Take();
  }
}

// Hands the device a datagram as if it came from the address.
void SendFrom(NetworkDevice2& device, const IpAddress& from, const Bytes& datagram) {
  UdpMessage m(int(datagram.size()));
  std::memcpy(m.GetBuffer(), datagram.data(), datagram.size());
  m.Received(int(datagram.size()));
  device.HandleDatagram(from, &m);
}

// The server's answer to a Connect replayed in a playing client's name
// (Error 4; Error 3 from a server with a password) reaches the client,
// which sent no Connect: it ends nothing and tells the player nothing.
TEST_F(Handshake, APlayingClientTakesNoAnswerToAConnectItDidNotSend) {
  for (const char* password : {"", "Secret-2"}) {
    SCOPED_TRACE(password);
    devices.clear();
    NetworkDevice2& server = NewServer();
    server.serverInfo.password = password;
    NetworkDevice2& client = NewClient();
    client.serverInfo.password = password;
    Connect(client, server);
    clientMenu.Take();
    clock.AdvanceMs(5000);
    const IpAddress player(Loopback(), client.ownPort);
    SendFrom(server, player, Command(2));
    SendFrom(server, player, ConnectCommand("AAAAAAAAAA"));
    serverMenu.Take();
    Pump(2);
    EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
    EXPECT_TRUE(clientMenu.Take().empty());
    EXPECT_EQ(server.PeerCount(), 1);
  }
}

// One host sending Connects as fast as it can: its first notices are
// printed, then they are counted and summed up once its minute is over;
// past its budget its datagrams are dropped unanswered. Another host's
// refusal is still told.
TEST_F(Handshake, AConnectFloodFromOneHostIsToldInASum) {
  NetworkDevice2& server = NewServer();
  const Bytes forged = ConnectCommand("AAAAAAAAAA", "0.9nv4");
  const IpAddress flooder(htonl(0x7F000009), 4000), other(htonl(0x7F00000A), 4000);
  for (int i = 0; i < 5000; ++i) {
    SendFrom(server, flooder, forged);
    if (i % 100 == 99) clock.AdvanceMs(10);
  }
  SendFrom(server, other, forged);
  const std::string notice =
      "0,Net Info: Rejected connect from '127.0.0.9:4000': different client version: 0.9nv4\n";
  std::vector<std::string> expected(NoticeLimiter::kPerSource, notice);
  expected.push_back(
      "0,Net Info: Rejected connect from '127.0.0.10:4000': different client version: 0.9nv4\n");
  const std::vector<std::string> told = serverMenu.Take();
  ASSERT_EQ(told.size(), expected.size());
  EXPECT_EQ(told, expected);

  clock.AdvanceMs(NoticeLimiter::kWindowMs);
  server.PreTick();
  EXPECT_EQ(serverMenu.Take(), std::vector<std::string>{"0,Net Info: Rejected 4990 more from '127.0.0.9' in the "
                                                         "last minute\n"});
  // A new minute: the host is told of again.
  SendFrom(server, flooder, forged);
  EXPECT_EQ(serverMenu.Take(), std::vector<std::string>{notice});
}

TEST_F(Handshake, ClientTakesEachServerErrorAsDocumented) {
  struct Case {
    Bytes error;
    std::string report;
    int32_t stateAfter;
  };
  const Case cases[] = {
      {Command(0).Byte(0),
       "1,Net Error: trying to connect to host that is not a Vexador server!!\n",
       NetworkDevice2::kDeviceIdle},
      {Command(0).Byte(1).Text("2.0nv2").Text("1.0nv4"),
       "1,Net Error: the server is version '2.0nv2', we are '1.0nv4'.\nCan't connect!! Please "
       "upgrade the game.\n",
       NetworkDevice2::kDeviceIdle},
      {Command(0).Byte(3), "2,Please enter a password to access this server\n",
       NetworkDevice2::kDeviceIdle},
      {Command(0).Byte(5), "0,Network: server challenge timeout...reconnecting\n",
       NetworkDevice2::kDeviceChallenging},
      // (A challenge damaged on its way fails so: asked again, below.)
      {Command(0).Byte(4),
       "0,Network: the server did not take our answer to its challenge...asking again\n",
       NetworkDevice2::kDeviceChallenging},
      {Command(0).Byte(6), "1,Net Error: No more players allowed on this server\n",
       NetworkDevice2::kDeviceIdle},
      {Command(0).Byte(8).Text("why"),
       "1,Net Error: the client tried to answer a challenge that the server didn't "
       "provide!\nServer said: why\n",
       NetworkDevice2::kDeviceIdle},
      {Command(0).Byte(9),
       "1,Net Error: the client tried to issue a Net Open command without connecting "
       "first!\nServer said: \n",
       NetworkDevice2::kDeviceIdle},
      {Command(0).Byte(10), "1,Net Error: You have been banned from this server\n",
       NetworkDevice2::kDeviceIdle},
      {Command(0).Byte(14),
       "1,Net Error: failed connection due to pure server and different checksum of our "
       "scripts\n",
       NetworkDevice2::kDeviceIdle},
      {Command(0).Byte(7), "0,Net Error: unknown error report received!!\n",
       NetworkDevice2::kDeviceConnecting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    devices.clear();
    clientMenu.reports.clear();
    TestSocket server;
    NetworkDevice2& client = NewClient();
    client.LowLayer_ConnectAsClient(server.Address());
    EXPECT_EQ(server.ReceiveAll().size(), 1u);  // GetChallenge
    server.SendTo(client.ownPort, Command(3).Text("0123456789").Byte(0));
    client.PreTick();
    ASSERT_EQ(client.GetState(), NetworkDevice2::kDeviceConnecting);
    auto sent = server.ReceiveAll();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Bytes(ConnectCommand("0123456789")));

    server.SendTo(client.ownPort, c.error);
    client.PreTick();
    EXPECT_EQ(client.GetState(), c.stateAfter);
    EXPECT_EQ(clientMenu.Take(), std::vector<std::string>{c.report});
    if (c.stateAfter == NetworkDevice2::kDeviceChallenging) {
      EXPECT_EQ(server.ReceiveAll(), std::vector<Bytes>{Bytes(Command(2))});
    }
  }
}

// A connecting client hears only its server: whatever comes from another
// address is dropped, and a Disconnect only ends a connection that exists.
TEST_F(Handshake, ClientIgnoresRepliesFromAnyoneButItsServer) {
  TestSocket server;
  TestSocket stranger;
  NetworkDevice2& client = NewClient();
  client.LowLayer_ConnectAsClient(server.Address());
  server.ReceiveAll();

  stranger.SendTo(client.ownPort, Command(3).Text("0123456789").Byte(0));
  stranger.SendTo(client.ownPort, Command(0).Byte(6));
  stranger.SendTo(client.ownPort, Command(5).Byte(3));
  client.PreTick();
  EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceChallenging);
  EXPECT_TRUE(stranger.ReceiveAll().empty());

  server.SendTo(client.ownPort, Command(3).Text("0123456789").Byte(0));
  client.PreTick();
  ASSERT_EQ(client.GetState(), NetworkDevice2::kDeviceConnecting);
  server.SendTo(client.ownPort, Command(1));  // no peer yet: nothing to end
  stranger.SendTo(client.ownPort, Command(5).Byte(3));
  client.PreTick();
  EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceConnecting);

  server.SendTo(client.ownPort, Command(5).Byte(3));
  client.PreTick();
  ASSERT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
  EXPECT_EQ(client.ClientPeer()->clientNumber, 3);
  stranger.SendTo(client.ownPort, Command(1));
  client.PreTick();
  EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
  EXPECT_TRUE(clientMenu.reports.empty());

  server.SendTo(client.ownPort, Command(1));
  client.PreTick();
  EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceIdle);
  EXPECT_EQ(clientMenu.Take(),
            std::vector<std::string>{"1,Net Error: Connection closed from other side ( probably "
                                     "other side is down right now )\n"});
}

// Debian resolves the host name to 127.0.1.1, an address no interface
// names. A server on every address answers a client that dialled it from
// that address (the client hears only the address it dialled): the
// handshake, the peer's packets and its goodbye all come from it.
TEST_F(Handshake, AServerOnEveryAddressAnswersFromTheAddressItWasDialledAt) {
  const uint32_t hostName = htonl(0x7F000101);  // 127.0.1.1
  NetworkDevice2& server = NewDevice(serverMenu);
  ASSERT_TRUE(server.LowLayer_Open(0, false, ""));
  ASSERT_TRUE(server.LowLayer_StartServer());
  const IpAddress dialled(hostName, server.ownPort);

  NetworkDevice2& client = NewClient();
  client.LowLayer_ConnectAsClient(dialled);
  for (int i = 0; i < 4 && client.GetState() != NetworkDevice2::kDeviceConnected; ++i) Pump();
  ASSERT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
  Pump(700, 100);  // keep-alives both ways for more than the timeout
  EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
  EXPECT_EQ(server.PeerCount(), 1);
  EXPECT_TRUE(clientMenu.reports.empty());

  TestSocket player;
  auto answers = [&] {
    std::vector<std::pair<IpAddress, Bytes>> all;
    Bytes b;
    IpAddress from;
    while (player.Receive(b, nullptr, &from)) all.emplace_back(from, b);
    return all;
  };
  player.SendTo(dialled, Command(2));
  server.PreTick();
  auto got = answers();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, dialled);
  player.SendTo(dialled, ConnectCommand(ChallengeOf(got[0].second)));
  server.PreTick();
  clock.AdvanceMs(301);
  server.PreTick();  // a keep-alive
  server.LowLayer_Disconnect();  // three goodbyes
  got = answers();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].second, Bytes(Command(5).Byte(1)));
  for (const auto& [from, bytes] : got) EXPECT_EQ(from, dialled) << bytes.size() << " bytes";
}

TEST_F(Handshake, ServerDropsThePeerThatSaysGoodbyeOnly) {
  NetworkDevice2& server = NewServer();
  TestSocket player;
  TestSocket stranger;
  ASSERT_EQ(Admit(player, server), 0);
  Exchange(stranger, server, Command(1));
  EXPECT_EQ(server.PeerCount(), 1);
  Exchange(player, server, Command(1));
  EXPECT_EQ(server.PeerCount(), 0);
  EXPECT_EQ(server.GetState(), NetworkDevice2::kDeviceServer);
  EXPECT_EQ(LuaEvents(), "disconnected 0");
}

TEST_F(Handshake, ASilentAddressGetsThreeGetChallengesThenIsGivenUp) {
  TestSocket silent;
  NetworkDevice2& client = NewClient();
  client.LowLayer_ConnectAsClient(silent.Address());
  int asked = int(silent.ReceiveAll().size());
  for (int ms = 0; ms < 15000; ms += 100) {
    clock.AdvanceMs(100);
    client.PreTick();
    asked += int(silent.ReceiveAll().size());
  }
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceChallenging);
  EXPECT_TRUE(clientMenu.reports.empty());
  clock.AdvanceMs(400);
  client.PreTick();
  EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceIdle);
  EXPECT_EQ(clientMenu.Take(),
            std::vector<std::string>{"1,Net Error: Given address does not reply\n"});
  EXPECT_TRUE(silent.ReceiveAll().empty());
}

// A Connect lost on its way to the server, or the server's ClientConnect
// lost on its way back, left the client waiting in its connecting state for
// good (5 % loss cost about one join in five). It asks for a challenge again
// after 5 s and is admitted; a server that admits nobody is given up after
// the three tries a silent one gets. The peer the second admission replaces
// goes without a goodbye: datagrams overtake each other, and a goodbye
// arriving after the new ClientConnect ended the new connection.
TEST_F(Handshake, AClientWhoseConnectOrWelcomeIsLostStartsOverAndJoins) {
  struct Case {
    const char* name;
    uint8_t command;  // the connectionless command lost
    bool toServer;
    int lost;  // how many of them are lost
    bool joins;
  } const cases[] = {{"Connect lost", 4, true, 1, true},
                     {"ClientConnect lost", 5, false, 1, true},
                     {"ClientConnect lost twice", 5, false, 2, true},
                     {"every ClientConnect lost", 5, false, 1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devices.clear();
    clientMenu.Take();
    NetworkDevice2& server = NewServer();
    NetworkDevice2& client = NewClient();
    LossyRelay relay(server.ownPort, 1);
    int lost = 0;
    // Made unreadable (a command no one knows), which drops it.
    auto lose = [&](Bytes& b) {
      if (b.size() > 4 && b[0] == 0xFF && b[4] == c.command && lost < c.lost) {
        b[4] = 0x7F;
        ++lost;
      }
    };
    // Goodbyes to the client come only after everything else.
    std::vector<Bytes> goodbyes;
    relay.toServer = [&](Bytes& b) {
      if (c.toServer) lose(b);
    };
    relay.toClient = [&](Bytes& b) {
      if (!c.toServer) lose(b);
      if (b.size() == 5 && b[0] == 0xFF && b[4] == 1) {
        goodbyes.push_back(b);
        b[4] = 0x7F;
      }
    };
    client.LowLayer_ConnectAsClient(relay.Front());
    for (int ms = 0; ms < 30000 && client.GetState() != NetworkDevice2::kDeviceConnected &&
                     client.GetState() != NetworkDevice2::kDeviceIdle;
         ms += 100) {
      client.PreTick();
      relay.Pump();
      server.PreTick();
      relay.Pump();
      clock.AdvanceMs(100);
    }
    EXPECT_EQ(lost, std::min(c.lost, 3));
    for (const Bytes& b : goodbyes) relay.SendToClient(b);
    client.PreTick();
    if (c.joins) {
      ASSERT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
      ASSERT_EQ(server.PeerCount(), 1);
      ASSERT_NE(client.ClientPeer(), nullptr);
      EXPECT_EQ(client.ClientPeer()->clientNumber, server.Peer(0)->clientNumber);
      EXPECT_TRUE(clientMenu.reports.empty());
    } else {
      EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceIdle);
      EXPECT_EQ(clientMenu.Take(),
                std::vector<std::string>{"1,Net Error: Given address does not reply\n"});
    }
  }
}

TEST_F(Handshake, ChannelOpenWithoutAdmissionIsRefused) {
  NetworkDevice2& server = NewServer();
  TestSocket socket;
  IpAddress from = socket.Address();
  EXPECT_FALSE(server.ReadyForNetOpen(&from));
  const auto answers = socket.ReceiveAll();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(ErrorCodeOf(answers[0]), 9);
  EXPECT_EQ(serverMenu.Take(),
            std::vector<std::string>{
                "0,Net Info: Rejected net open from '127.0.0.1:" + std::to_string(socket.Port()) +
                "': it tried to do it without a prior connect\n"});
  // Admitted: the open is accepted once.
  ASSERT_EQ(Admit(socket, server), 0);
  EXPECT_TRUE(server.ReadyForNetOpen(&from));
  EXPECT_FALSE(server.ReadyForNetOpen(&from));
}

// Sends GetChallenge to the server from an address of 127/8 (the answers go
// to ports nobody listens on).
void AskFrom(NetworkDevice2& server, uint32_t host, uint16_t port) {
  UdpMessage m(8);
  m.WriteULong(0xFFFFFFFF);
  m.WriteByte(2);
  m.EndWriting();
  server.HandleDatagram(IpAddress(htonl(host), port), &m);
}

TEST_F(Handshake, AFloodOfNewAddressesTakesNoRecordMidHandshake) {
  NetworkDevice2& server = NewServer();
  TestSocket player;
  const std::string challenge = AskChallenge(player, server);
  clock.AdvanceMs(100);
  for (uint32_t i = 0; i < 3000; ++i) AskFrom(server, 0x7F010000 + i, 4000);
  EXPECT_EQ(server.pending.Count(), PendingConnections::kCapacity);
  // The player, challenged before the flood, is admitted all the same.
  const auto answers = Exchange(player, server, ConnectCommand(challenge));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], Bytes(Command(5).Byte(0)));

  // While every record is fresh, a newcomer waits; once they went stale, it
  // takes over the oldest idle record (the player's, whose handshake ended
  // long ago), and the table keeps its size.
  TestSocket newcomer;
  EXPECT_EQ(AskChallenge(newcomer, server), "");
  clock.AdvanceMs(31000);
  EXPECT_EQ(AskChallenge(newcomer, server).size(), 10u);
  EXPECT_EQ(server.pending.Count(), PendingConnections::kCapacity);
  EXPECT_EQ(server.pending.Find(player.Address()), nullptr);
  EXPECT_NE(server.pending.Find(IpAddress(htonl(0x7F010000), 4000)), nullptr);
}

TEST_F(Handshake, AFullTableGivesANewcomerAChallengeLeftUnansweredForASecond) {
  NetworkDevice2& server = NewServer();
  TestSocket admitted;
  TestSocket slow;
  TestSocket newcomer;
  ASSERT_EQ(Admit(admitted, server), 0);
  clock.AdvanceMs(50);
  const std::string slowChallenge = AskChallenge(slow, server);
  ASSERT_EQ(slowChallenge.size(), 10u);
  clock.AdvanceMs(50);
  for (uint32_t i = 0; i < 998; ++i) AskFrom(server, 0x7F010000 + i, 4000);
  ASSERT_EQ(server.pending.Count(), PendingConnections::kCapacity);

  // Nine tenths of a second on, no challenge has waited a second yet; the
  // admitted client's record is never taken, however old.
  clock.AdvanceMs(900);
  EXPECT_EQ(AskChallenge(newcomer, server), "");
  clock.AdvanceMs(200);
  EXPECT_EQ(AskChallenge(newcomer, server).size(), 10u);
  EXPECT_EQ(server.pending.Find(slow.Address()), nullptr);
  EXPECT_NE(server.pending.Find(admitted.Address()), nullptr);
  EXPECT_EQ(server.pending.Count(), PendingConnections::kCapacity);

  // The slow client's answer comes too late: it is told to ask again, and
  // asking again it takes the oldest unanswered record in turn.
  auto answers = Exchange(slow, server, ConnectCommand(slowChallenge));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(ErrorCodeOf(answers[0]), 5);
  EXPECT_EQ(serverMenu.Take(),
            std::vector<std::string>{Notice(slow, "too many clients trying to connect")});
  EXPECT_EQ(Admit(slow, server), 1);
  EXPECT_EQ(server.pending.Find(IpAddress(htonl(0x7F010000), 4000)), nullptr);
  EXPECT_NE(server.pending.Find(IpAddress(htonl(0x7F010001), 4000)), nullptr);
}

TEST_F(Handshake, ASlowFloodOfSpoofedRequestsShutsNoNewPlayerOut) {
  // 40 GetChallenges a second from spoofed addresses of 127/8: a pool of
  // as many addresses as the table holds, each asking again every 25 s (its
  // record never goes stale), or a new address every time.
  struct Flood {
    const char* name;
    uint32_t pool;  // 0: every address is new
  };
  const Flood floods[] = {{"pool of 1000", PendingConnections::kCapacity}, {"all new", 0}};
  for (const Flood& f : floods) {
    SCOPED_TRACE(f.name);
    devices.clear();
    NetworkDevice2& server = NewServer();
    uint32_t sent = 0;
    auto spoof = [&] {
      AskFrom(server, 0x7F030000 + (f.pool ? sent % f.pool : sent), 4000);
      ++sent;
    };
    for (int ms = 0; ms < 60000; ms += 25) {
      spoof();
      clock.AdvanceMs(25);
    }
    ASSERT_EQ(server.pending.Count(), PendingConnections::kCapacity);

    // A player connects while the flood goes on.
    NetworkDevice2& client = NewClient();
    client.LowLayer_ConnectAsClient(AddressOf(server));
    for (int ms = 0; ms < 20000 && client.GetState() != NetworkDevice2::kDeviceConnected;
         ms += 25) {
      spoof();
      Pump(1, 25);
    }
    EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
    EXPECT_EQ(server.PeerCount(), 1);
    EXPECT_TRUE(clientMenu.Take().empty());
    EXPECT_EQ(server.pending.Count(), PendingConnections::kCapacity);
  }
}

// Sockets on many addresses of 127/8 that send bursts to a port: a flood
// from many hosts, as real datagrams.
class FloodingHosts {
 public:
  explicit FloodingHosts(int hosts) {
    for (int i = 0; i < hosts; ++i) {
      const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_addr.s_addr = htonl(0x7F010001u + uint32_t(i));
      bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
      sockets_.push_back(s);
    }
  }
  ~FloodingHosts() {
    for (int s : sockets_) close(s);
  }
  FloodingHosts(const FloodingHosts&) = delete;
  FloodingHosts& operator=(const FloodingHosts&) = delete;
  // count datagrams, the hosts taking turns; how many went out.
  int Burst(uint16_t port, const Bytes& datagram, int count) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = Loopback();
    to.sin_port = htons(port);
    int sent = 0;
    for (int i = 0; i < count; ++i)
      sent += sendto(sockets_[size_t(i) % sockets_.size()], datagram.data(), datagram.size(), 0,
                     reinterpret_cast<sockaddr*>(&to), sizeof to) == ssize_t(datagram.size());
    return sent;
  }

 private:
  std::vector<int> sockets_;
};

// The receive buffer this process can give a UDP socket when it asks for
// bytes (the kernel holds it to net.core.rmem_max, doubled, unless the
// process may pass that).
int GrantedReceiveBuffer(int bytes) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  int granted = 0;
  socklen_t length = sizeof granted;
  getsockopt(s, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  close(s);
  return granted;
}

// A flood of forged Connects from many hosts filled the server's socket
// between two passes: its default receive buffer (208 KB, some 320 small
// datagrams here) overflowed, the kernel dropped what came after, a
// player's GetChallenge and Connect with the rest, and the player never
// joined ("Given address does not reply"). A server asks for a receive
// buffer of its own size and reads its socket empty each pass, so the
// player's datagrams behind a burst of 6,000 (more than a default buffer
// holds, and more than a pass read before) are answered in the next pass.
TEST_F(Handshake, APlayerJoinsBehindBurstsLargerThanADefaultReceiveBuffer) {
  constexpr int kBurst = 6000;
  // Each small datagram takes some 650 bytes of a buffer: the burst needs
  // the whole buffer a server asks for.
  const int granted = GrantedReceiveBuffer(NetworkDevice2::kServerReceiveBufferBytes);
  if (granted < 2 * NetworkDevice2::kServerReceiveBufferBytes)
    GTEST_SKIP() << "a receive buffer grows to " << granted
                 << " bytes here (net.core.rmem_max): too small for the burst";
  NetworkDevice2& server = NewServer();
  NetworkDevice2& client = NewClient();
  FloodingHosts flood(100);
  const Bytes forged = ConnectCommand("AAAAAAAAAA", "1.0nv4", "forged");
  ASSERT_EQ(flood.Burst(server.ownPort, forged, kBurst), kBurst);
  client.LowLayer_ConnectAsClient(AddressOf(server));
  server.PreTick();
  server.PostTick();
  client.PreTick();
  ASSERT_EQ(client.GetState(), NetworkDevice2::kDeviceConnecting);
  client.PostTick();
  // The Connect behind another burst.
  ASSERT_EQ(flood.Burst(server.ownPort, forged, kBurst), kBurst);
  server.PreTick();
  server.PostTick();
  client.PreTick();
  EXPECT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
  EXPECT_EQ(server.PeerCount(), 1);
}

TEST_F(Handshake, OneHostHoldsAtMostItsShareOfRecords) {
  NetworkDevice2& server = NewServer();
  for (uint16_t port = 1000; port < 1500; ++port) AskFrom(server, 0x7F020202, port);
  EXPECT_EQ(server.pending.Count(), PendingConnections::kPerHost);
  TestSocket other;
  EXPECT_EQ(AskChallenge(other, server).size(), 10u);
}

}  // namespace
}  // namespace nettest
