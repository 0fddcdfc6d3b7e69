// A server's description as the query answers give it: the reporting
// service's key values, lists and counts, and the status text by the game
// state.
#include "core/system/diagnostics/EngineLog.h"
#include "net/device/ServerReporting.h"
#include "tests/net/NetTestSupport.h"

namespace nettest {
namespace {

using namespace server_reporting;

// The prefix puts the value's type into the comparison, so integer 0 shows as "i:0" and empty text
// as "t:". A null AsChar() becomes "", since a std::string can't be built from a null pointer.
std::string Shown(const KeyValue& v) {
  return v.isText ? "t:" + std::string(v.text.AsChar() ? v.text.AsChar() : "")
                  : "i:" + std::to_string(v.integer);
}

// Copied into a std::vector so that one EXPECT_EQ compares length, members and order together.
std::vector<int> Keys(const DynamicArray<int>& list) {
  std::vector<int> out;
  for (int i = 0; i < list.Size(); ++i) out.push_back(list[i]);
  return out;
}

ServerInfo Described() {
  ServerInfo info;
  info.hostName = "Host";
  info.gameVersion = "1.2";
  info.mapName = "dm1";
  info.gameType = "FFA";
  info.fragLimit = 20;
  info.timeLimit = 15;
  info.timeElapsed = 3;
  info.maxSpectators = 2;
  // The slots leave gaps on purpose, so an index among present players differs from a slot number:
  // index 1 is slot 3, with score 30 and team 1.
  for (int slot : {0, 3, 7}) {
    info.players[slot].present = 1;
    info.players[slot].name = String::Sprintf("p%d", slot);
    info.players[slot].score = slot * 10;
    info.players[slot].team = slot % 2;
  }
  // Slot 5 has a name but is not marked present, so it must not be counted or shift the indexes
  // after it.
  info.players[5].name = "absent";
  info.teams[2].present = 1;
  info.teams[2].name = "Blue";
  info.teams[2].score = 9;
  ServerKey key;
  key.number = 103;
  key.name = "mode";
  key.isText = 1;
  key.value = "ctf";
  info.serverKeys.Add(key);
  // The same local is filled again for the second key, so each field that differs has to be set
  // anew; isText = 0 makes key 104 answer "i:7" rather than "t:7".
  key.number = 104;
  key.name = "rounds";
  key.isText = 0;
  key.value = "7";
  key.integerValue = 7;
  info.serverKeys.Add(key);
  return info;
}

TEST(ServerReporting, KeysAnswerFromTheServerInformation) {
  ServerInfo info = Described();
  const struct {
    int key;
    const char* value;
  } cases[] = {
      {1, "t:Host"},  {3, "t:1.2"},  {5, "t:dm1"},  {6, "t:FFA"},  {11, "t:closedwaiting"},
      {102, "t:"},    {7, "i:1"},    {8, "i:3"},    {9, "i:1"},    {10, "i:16"},
      {12, "i:0"},    {13, "i:20"},  {14, "i:0"},   {15, "i:3"},   {16, "i:15"},
      {100, "i:2"},   {19, "i:0"},   {101, "i:0"},  {103, "t:ctf"}, {104, "i:7"},
      {105, "t:"},    {2, "t:"},     {-1, "t:"},
  };
  // Keys that nothing defines (2, 105, -1) answer empty text, not an integer.
  for (const auto& c : cases) EXPECT_EQ(Shown(ServerKeyValue(info, c.key)), c.value) << c.key;
  // Setting a password turns both 19 and 101 from 0 to 1.
  info.password = "x";
  EXPECT_EQ(Shown(ServerKeyValue(info, 19)), "i:1");
  EXPECT_EQ(Shown(ServerKeyValue(info, 101)), "i:1");

  // The list is narrower than what can be asked: 7, 14 and 15 have values above but are not
  // listed. 103 and 104 come from the keys added in Described().
  EXPECT_EQ(Keys(ServerKeyList(info)),
            (std::vector<int>{1, 3, 5, 6, 8, 9, 10, 11, 12, 13, 16, 19, 100, 101, 102, 103, 104}));
  EXPECT_EQ(Keys(PlayerKeyList()), (std::vector<int>{21, 22, 26, 24, 25}));
  EXPECT_EQ(Keys(TeamKeyList()), (std::vector<int>{28, 29}));
}

// Player and team indexes count the present slots only.
TEST(ServerReporting, PlayerIndexesCountPresentSlotsOnly) {
  const ServerInfo info = Described();
  EXPECT_EQ(PresentPlayers(info), 3);
  EXPECT_EQ(PresentTeams(info), 1);
  const struct {
    int key, index;
    const char* value;
  } players[] = {
      {21, 0, "t:p0"}, {21, 1, "t:p3"}, {22, 1, "i:30"}, {24, 1, "i:999"}, {25, 1, "i:1"},
      {26, 2, "i:0"},  {21, 2, "t:p7"}, {21, 3, "t:"},   {21, -1, "t:"},   {23, 0, "t:"},
  };
  // Index 2 reaches slot 7, the last present player; index 3, index -1 and the undefined key 23
  // all give empty text.
  for (const auto& c : players)
    EXPECT_EQ(Shown(PlayerKeyValue(info, c.key, c.index)), c.value) << c.key << " " << c.index;
  // The only present team sits in slot 2, yet answers at index 0.
  EXPECT_EQ(Shown(TeamKeyValue(info, 28, 0)), "t:Blue");
  EXPECT_EQ(Shown(TeamKeyValue(info, 29, 0)), "i:9");
  EXPECT_EQ(Shown(TeamKeyValue(info, 28, 1)), "t:");
  EXPECT_EQ(Shown(TeamKeyValue(info, 30, 0)), "t:");
}

class GameStateTest : public NetTest {};

TEST_F(GameStateTest, TheStatusTextFollowsTheGameStateAndTheFreeSlots) {
  NetworkDevice2& server = NewServer();
  server.serverInfo.maxPlayers = 1;
  const struct {
    int index;
    bool full;
    const char* text;
  } cases[] = {
      {0, false, "closedwaiting"}, {1, false, "openwaiting"}, {2, false, "openplaying"},
      {1, true, "closedwaiting"},  {2, true, "closedplaying"}, {3, true, "exiting"},
      {4, true, "exiting"},        {-1, true, "exiting"},  // other indexes change nothing
  };
  TestSocket player;
  // The order of the rows matters. The admitted player stays, so rows with free slots must come
  // first, and the rows for 4 and -1 expect the "exiting" that row 3 left behind.
  for (const auto& c : cases) {
    // One player fills the server, as maxPlayers is 1; the peer count keeps later full rows from
    // admitting again.
    if (c.full && server.PeerCount() == 0) {
      ASSERT_GE(Admit(player, server), 0);
    }
    server.serverInfo.gameStateIndex = c.index;
    server.UpdateGameState();
    EXPECT_EQ(server.serverInfo.statusText, String(c.text)) << c.index << " " << c.full;
  }
}

// A server says where it listens (it said nothing of its address or port)
// and how large a receive buffer it got.
TEST_F(GameStateTest, AServerSaysWhereItListens) {
  const struct {
    const char* interfaceText;
    uint16_t port;
    const char* said;
  } cases[] = {
      {"127.0.0.1", 3460, "server: listening on 127.0.0.1:3460 (UDP)"},
      {"", 3461, "server: listening on 0.0.0.0:3461 (UDP, every address of this machine)"},
      {"127.0.0.1", 0, "server: listening on 127.0.0.1:3455 (UDP)"},  // the game's port
  };
  for (const auto& c : cases) {
    NetworkDevice2& server = NewDevice(serverMenu);
    std::vector<std::string> lines;
    // Capture starts after the device is made, so the two lines counted below are those logged by
    // NetworkServer.
    GEngineLog.SetCapture(&lines);
    ASSERT_TRUE(server.NetworkServer("dm1", "", c.interfaceText, c.port)) << c.said;
    GEngineLog.SetCapture(nullptr);
    // Then the size of its receive buffer (what the kernel granted).
    ASSERT_EQ(lines.size(), 2u) << c.said;
    EXPECT_EQ(lines[0], c.said);
    // rfind from position 0 tests for a prefix only, because the size that follows depends on the
    // machine.
    EXPECT_EQ(lines[1].rfind("server: the receive buffer is ", 0), 0u) << lines[1];
    server.NetworkClose();
  }
}

TEST_F(GameStateTest, ServingClosingAndEvery300thPassRefreshTheStatusText) {
  NetworkDevice2& server = NewDevice(serverMenu);
  ASSERT_TRUE(server.NetworkServer("dm1", "", "127.0.0.1", 0));
  EXPECT_EQ(server.serverInfo.statusText, String("closedwaiting"));
  // Changing the index alone leaves the text as it was: it still reads "closedwaiting" after 299
  // passes and changes on the 300th.
  server.serverInfo.gameStateIndex = 1;
  Pump(299);
  EXPECT_EQ(server.serverInfo.statusText, String("closedwaiting"));
  Pump(1);
  EXPECT_EQ(server.serverInfo.statusText, String("openwaiting"));
  server.NetworkClose();
  // Closing sets the text at once, without waiting for a periodic pass, and although the index was
  // last set to 1.
  EXPECT_EQ(server.serverInfo.statusText, String("exiting"));
}

}  // namespace
}  // namespace nettest
