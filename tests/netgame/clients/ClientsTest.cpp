// Clients by number, variables, and the distribution of script messages to
// the peers of a server (admitted test sockets, their states set by hand).
#include <string>

#include "tests/net/NetTestSupport.h"

namespace nettest {
namespace {

class ClientsTest : public NetTest {
 protected:
  // A server with clients 0, 1, 2 and 3 in the given peer states.
  NetworkDevice2& ServerWithClients(const int (&states)[4]) {
    NetworkDevice2& server = NewServer();
    for (int i = 0; i < 4; ++i) {
      sockets[i] = std::make_unique<TestSocket>();
      EXPECT_EQ(Admit(*sockets[i], server), i);
    }
    EXPECT_EQ(server.PeerCount(), 4);
    for (int i = 0; i < server.PeerCount(); ++i)
      server.Peer(i)->state = states[server.Peer(i)->clientNumber];
    return server;
  }
  static UdpMessage* Message() {
    auto* m = new UdpMessage(64);
    m->WriteByte(1);
    m->EndWriting();
    return m;
  }
  // What each client holds: "" nothing, "r" reliably, "u" unreliably.
  static std::string Held(NetworkDevice2& server) {
    std::string held[4];
    for (int i = 0; i < server.PeerCount(); ++i) {
      const NetworkPeer2& peer = *server.Peer(i);
      for (int k = 0; k < peer.scriptMessages.Size(); ++k)
        held[peer.clientNumber] += peer.scriptMessages[k].reliable ? "r" : "u";
    }
    return held[0] + "," + held[1] + "," + held[2] + "," + held[3];
  }
  std::unique_ptr<TestSocket> sockets[4];
};

constexpr int kPlaying = NetworkPeer2::EStatePlaying;
constexpr int kSync = NetworkPeer2::EStateSynchronizing;

TEST_F(ClientsTest, ScriptMessagesFollowTheDistributionRules) {
  const struct {
    bool reliable, targetOnly;
    uint8_t client;
    const char* held;
  } cases[] = {
      // Client 1 is still synchronising.
      {true, false, 3, "u,u,u,r"},  // named reliably, the others hear it unreliably
      {true, true, 3, ",,,r"},      // only the named one
      {true, false, 255, "r,,r,r"}, // for all: a synchronising client waits
      {false, false, 255, "u,u,u,u"},
      {false, true, 3, ",,,u"},
      {false, false, 1, "u,u,u,u"},
      {true, true, 1, ",,,"},       // nobody takes it
  };
  for (const auto& c : cases) {
    NetworkDevice2& server = ServerWithClients({kPlaying, kSync, kPlaying, kPlaying});
    server.SendScriptMessage(Message(), c.reliable, c.targetOnly, c.client);
    EXPECT_EQ(server.QueuedScriptMessages(), 1);
    server.DistributeScriptMessages();
    EXPECT_EQ(server.QueuedScriptMessages(), 0);
    EXPECT_EQ(Held(server), c.held)
        << c.reliable << " " << c.targetOnly << " " << int(c.client);
    // A message nobody holds is freed at once.
    EXPECT_EQ(server.DispatchedScriptMessages(), std::string(c.held) == ",,," ? 0 : 1);
    devices.clear();
  }
}

TEST_F(ClientsTest, ADispatchedMessageLivesWhileAPeerHoldsIt) {
  NetworkDevice2& server = ServerWithClients({kPlaying, kPlaying, kSync, kSync});
  server.SendScriptMessage(Message(), true, false, 255);
  server.SendScriptMessage(Message(), true, false, 255);
  server.DistributeScriptMessages();
  EXPECT_EQ(server.DispatchedScriptMessages(), 2);
  EXPECT_EQ(server.Peer(0)->scriptMessages[1].number, 1);  // reliable ones are numbered
  server.ClearDispatchedMessages();
  EXPECT_EQ(server.DispatchedScriptMessages(), 2);
  for (int i = 0; i < server.PeerCount(); ++i) server.Peer(i)->ReleaseScriptMessages();
  server.ClearDispatchedMessages();
  EXPECT_EQ(server.DispatchedScriptMessages(), 0);

  // Closing drops everything, held or queued.
  server.SendScriptMessage(Message(), false, false, 255);
  server.DistributeScriptMessages();
  server.SendScriptMessage(Message(), false, false, 255);
  server.NetworkClose();
  EXPECT_EQ(server.DispatchedScriptMessages(), 0);
  EXPECT_EQ(server.QueuedScriptMessages(), 0);
}

TEST_F(ClientsTest, ClientsByNumber) {
  ASSERT_TRUE(GScript.DoBuffer(
      "function Game_InterpretVariable(n, v) table.insert(Events, n .. '=' .. v) end", "=vars"));
  NetworkDevice2& server = ServerWithClients({kPlaying, kPlaying, kPlaying, kPlaying});
  EXPECT_EQ(server.GetClientID(), 255);

  server.SetSpectator(2, true);
  EXPECT_TRUE(server.IsSpectator(2));
  EXPECT_FALSE(server.IsSpectator(1));
  EXPECT_FALSE(server.IsSpectator(9));
  server.SetSpectator(255, true);
  EXPECT_TRUE(server.IsSpectator(255));
  EXPECT_TRUE(server.ownSpectator);

  // 255 and unknown numbers change nothing.
  server.BanClient(255);
  server.DisconnectClient(255);
  server.BanClient(9);
  EXPECT_EQ(server.banList.Size(), 0);
  server.BanClient(1);
  ASSERT_EQ(server.banList.Size(), 1);
  EXPECT_STREQ(server.banList[0].AsChar(), "127.0.0.1");
  server.DisconnectClient(1);
  int disconnected = 0;
  for (int i = 0; i < server.PeerCount(); ++i) disconnected += server.Peer(i)->disconnected;
  EXPECT_EQ(disconnected, 1);

  // A variable for this side goes straight to the scripts, as arguments.
  const uint64_t sent = server.Peer(0)->StatsTotals().packetsSent;
  server.TransferVariable(255, "score", "3'); os.exit(1) --");
  EXPECT_EQ(LuaEvents(), "score=3'); os.exit(1) --");
  EXPECT_EQ(server.Peer(0)->StatsTotals().packetsSent, sent);
  const int queued = server.Peer(3)->QueuedReliable();
  server.TransferVariable(3, "score", "4");
  EXPECT_EQ(server.Peer(3)->QueuedReliable(), queued + 1);
}

TEST_F(ClientsTest, OnAClientTheServerIsNumber255AndKickingDoesNothing) {
  NetworkDevice2& server = NewServer();
  NetworkDevice2& client = NewClient();
  Connect(client, server);
  EXPECT_EQ(client.GetClientID(), 0);
  client.BanClient(0);
  client.DisconnectClient(0);
  EXPECT_EQ(client.banList.Size(), 0);
  EXPECT_FALSE(client.ClientPeer()->disconnected);
  client.SetSpectator(255, true);
  EXPECT_TRUE(client.IsSpectator(255));
  const int queued = client.ClientPeer()->QueuedReliable();
  client.SetServerFramerate(40);
  EXPECT_EQ(client.ClientPeer()->frameRate, 40);
  EXPECT_EQ(client.ClientPeer()->QueuedReliable(), queued + 1);
}

}  // namespace
}  // namespace nettest
