// The server browser: a local-network search that finds a server serving
// on this host, the answers it refuses, answers in chunks, sorting, the
// internet list that finds nothing, and the device's own address.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/query/ServerBrowser.h"
#include "platform/net/UdpSocket.h"
#include "tests/net/query/ServingChild.h"
#include "tests/support/StatusReplies.h"

namespace nettest {
namespace {

using statusreply::Reply;

struct Seen {
  std::vector<BrowsedServer*> servers;
  int completed = 0;
};

void Record(ServerBrowser&, int event, BrowsedServer* server, void* user) {
  auto* seen = static_cast<Seen*>(user);
  if (event == ServerBrowser::kUpdateComplete) ++seen->completed;
  if (event == ServerBrowser::kServerUpdated) seen->servers.push_back(server);
}

uint32_t Dotted(const char* text) {
  uint32_t address = 0;
  net::ParseDottedQuad(text, address);
  return address;
}

class ServerBrowserTest : public ServingChildTest {
 protected:
  void SetUp() override {
    ServingChildTest::SetUp();
    browser = ServerBrowser::Create(&Record, &seen);
    ASSERT_NE(browser, nullptr);
  }
  void TearDown() override {
    browser.reset();
    ServingChildTest::TearDown();
  }
  // An answer from a documentation address the browser asked.
  void Answer(const statusreply::Bytes& bytes, const char* from = "192.0.2.7",
              uint16_t gamePort = 3455) {
    browser->HandleDatagram(bytes.data(), int(bytes.size()), Dotted(from),
                            uint16_t(gamePort + 123), 0);
  }
  // A free game port of 3455 .. 3465 whose query port (123 above) is free
  // too; 0 when there is none.
  static uint16_t FreeGamePort() {
    for (uint16_t p = 3455; p <= 3465; ++p) {
      bool gameTaken = true, queryTaken = true;
      udptest::ProbeUdpPort(p, gameTaken);
      udptest::ProbeUdpPort(uint16_t(p + 123), queryTaken);
      if (!gameTaken && !queryTaken) return p;
    }
    return 0;
  }

  Seen seen;
  std::unique_ptr<ServerBrowser> browser;
};

TEST_F(ServerBrowserTest, ALocalNetworkSearchFindsAServerOnThisHost) {
  // The server on every address, as a dedicated server runs.
  const uint16_t port = FreeGamePort();
  ASSERT_NE(port, 0) << "no free game port in 3455 .. 3465";
  ASSERT_EQ(ServeInChild(port, "",
                         "GAMESPY.SetServerInfo('1.0', 'LAN Test', '', 'DM_Sample', "
                         "'Team Deathmatch', 8) GAMESPY.SetPlayerInfo(0, 'Ann', 3, 25)"),
            port + 123);
  browser->LanUpdate(3455, 3465);
  EXPECT_TRUE(browser->Busy());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.completed == 0 && std::chrono::steady_clock::now() < deadline) {
    browser->Think();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(seen.completed, 1) << "the end of the search is reported";
  EXPECT_FALSE(browser->Busy());
  // Found by the broadcast and on this host alike, it is one server.
  BrowsedServer* found = nullptr;
  int records = 0;
  for (int i = 0; i < browser->Count(); ++i)
    if (browser->At(i)->port == port) {
      found = browser->At(i);
      ++records;
    }
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(records, 1);
  EXPECT_EQ(std::string(found->AddressText().AsChar()), "127.0.0.1");
  EXPECT_TRUE(found->HasBasicKeys());
  EXPECT_STREQ(found->StringValue("hostname", "?"), "LAN Test");
  EXPECT_STREQ(found->StringValue("mapname", "?"), "DM_Sample");
  EXPECT_STREQ(found->StringValue("gametype", "?"), "Team Deathmatch");
  EXPECT_EQ(found->NumberValue("numplayers", -1), 1);
  EXPECT_EQ(found->NumberValue("maxplayers", -1), 8);
  EXPECT_GE(found->ping, 0);
  EXPECT_LT(found->ping, BrowsedServer::kNoPing);
}

TEST_F(ServerBrowserTest, AnswersThatDoNotReadOrWereNotAskedForAreDropped) {
  ASSERT_TRUE(browser->QueryServer("192.0.2.7", 3455));
  statusreply::Server good;
  statusreply::Bytes cut = Reply(good);
  cut.resize(cut.size() - 3);
  statusreply::Server otherGame = good, noPort = good, zeroPort = good, bigPort = good;
  otherGame.game = "quake";
  noPort.gamePort = "x";
  zeroPort.gamePort = "0";
  bigPort.gamePort = "70000";
  statusreply::Bytes overlong = Reply(good);
  overlong[4] = 200;  // the game name's length runs past the reply
  struct Case {
    const char* what;
    statusreply::Bytes bytes;
    const char* from;
    uint16_t gamePort;
  };
  const Case cases[] = {
      {"cut short", cut, "192.0.2.7", 3455},
      {"a length past the end", overlong, "192.0.2.7", 3455},
      {"another game", Reply(otherGame), "192.0.2.7", 3455},
      {"no game port", Reply(noPort), "192.0.2.7", 3455},
      {"game port 0", Reply(zeroPort), "192.0.2.7", 3455},
      {"game port past 65535", Reply(bigPort), "192.0.2.7", 3455},
      {"from an address not asked", Reply(good), "192.0.2.8", 3455},
      {"from a port not asked", Reply(good), "192.0.2.7", 3456},
      {"garbage", statusreply::Bytes{'x', 'y'}, "192.0.2.7", 3455},
  };
  for (const Case& c : cases) {
    Answer(c.bytes, c.from, c.gamePort);
    EXPECT_TRUE(seen.servers.empty()) << c.what;
  }
  Answer(Reply(good));
  ASSERT_EQ(seen.servers.size(), 1u);
  EXPECT_EQ(seen.servers[0]->port, 3455);
  EXPECT_STREQ(seen.servers[0]->StringValue("hostname", "?"), "Sample");
  // Numbers that do not read give the default.
  EXPECT_EQ(seen.servers[0]->NumberValue("gamever", -1), -1);
}

TEST_F(ServerBrowserTest, AnAnswerInChunksIsReadOnceWhole) {
  ASSERT_TRUE(browser->QueryServer("192.0.2.7", 3455));
  statusreply::Server big;
  for (int i = 0; i < 200; ++i) big.rules.emplace_back("rule" + std::to_string(i), "value");
  const std::vector<statusreply::Bytes> chunks = statusreply::Chunks(Reply(big));
  ASSERT_GE(chunks.size(), 3u);
  for (size_t i = chunks.size(); i-- > 0;) {
    EXPECT_TRUE(seen.servers.empty());
    Answer(chunks[i]);
  }
  ASSERT_EQ(seen.servers.size(), 1u);
  EXPECT_STREQ(seen.servers[0]->StringValue("rule199", "?"), "value");
  // A first chunk alone (a reply that filled it exactly waits for one
  // more) is not a reply.
  ASSERT_TRUE(browser->QueryServer("192.0.2.9", 3455));
  Answer(chunks[0], "192.0.2.9");
  EXPECT_EQ(seen.servers.size(), 1u);
}

TEST_F(ServerBrowserTest, ServersSortByTextWithoutCaseAndByNumber) {
  struct Row {
    const char* address;
    const char* name;
    const char* players;
  };
  const Row rows[] = {{"192.0.2.30", "bravo", "9"}, {"192.0.2.4", "Alpha", "10"},
                      {"192.0.2.200", "charlie", "2"}};
  for (const Row& row : rows) {
    ASSERT_TRUE(browser->QueryServer(row.address, 3455));
    statusreply::Server server;
    server.status[0] = row.name;
    server.status[5] = row.players;
    Answer(Reply(server), row.address);
  }
  const auto names = [this] {
    std::string out;
    for (int i = 0; i < browser->Count(); ++i)
      out += std::string(browser->At(i)->StringValue("hostname", "?")) + " ";
    return out;
  };
  struct Case {
    bool ascending;
    const char* key;
    ServerBrowser::Compare compare;
    const char* order;
  };
  const Case cases[] = {
      {true, "hostname", ServerBrowser::kCompareText, "Alpha bravo charlie "},
      {false, "hostname", ServerBrowser::kCompareText, "charlie bravo Alpha "},
      {true, "numplayers", ServerBrowser::kCompareNumber, "charlie bravo Alpha "},
      {false, "numplayers", ServerBrowser::kCompareNumber, "Alpha bravo charlie "},
      // As text, the dotted addresses: "192.0.2.200" < "192.0.2.30" < "192.0.2.4".
      {true, "hostaddr", ServerBrowser::kCompareText, "charlie bravo Alpha "},
  };
  for (const Case& c : cases) {
    browser->Sort(c.ascending, c.key, c.compare);
    EXPECT_EQ(names(), c.order) << c.key << (c.ascending ? " up" : " down");
  }
}

TEST_F(ServerBrowserTest, TheInternetListFindsNothingAndEndsAtOnce) {
  browser->InternetUpdate();
  EXPECT_TRUE(browser->Busy());
  browser->Think();
  EXPECT_FALSE(browser->Busy());
  EXPECT_EQ(seen.completed, 1);
  EXPECT_EQ(browser->Count(), 0);
  EXPECT_EQ(browser->PublicAddress(), 0u);
  // A halted local search ends at the next slice too, reported once.
  browser->LanUpdate(3455, 3455);
  browser->Halt();
  browser->Think();
  browser->Think();
  EXPECT_EQ(seen.completed, 2);
}

TEST_F(ServerBrowserTest, TheDevicesOwnAddress) {
  NetworkDevice2& device = NewDevice(serverMenu);
  int port = -1;
  // Closed: the host name's address (or nothing when it does not resolve)
  // and port 0.
  const String closed = device.GetMyIP(&port);
  EXPECT_EQ(port, 0);
  uint32_t named = 0;
  if (closed.Len() > 0) {
    EXPECT_TRUE(net::ParseDottedQuad(closed.AsChar(), named)) << closed.AsChar();
  }
  // Open on every address and nothing sent yet: 127.0.0.1 and the port.
  ASSERT_TRUE(device.LowLayer_Open(0, false, ""));
  EXPECT_EQ(std::string(device.GetMyIP(&port).AsChar()), "127.0.0.1");
  EXPECT_EQ(port, device.ownPort);
  EXPECT_EQ(std::string(device.GetMyIP().AsChar()), "127.0.0.1");
}

}  // namespace
}  // namespace nettest
