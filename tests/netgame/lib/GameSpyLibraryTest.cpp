// The GAMESPY library through Lua, on a device of the test's own.
#include "netgame/lib/NetLibrary.h"
#include "tests/net/NetTestSupport.h"

namespace nettest {
namespace {

// Runs Lua chunks that call the GAMESPY functions and checks what they leave in the serverInfo of
// a server device. SetUp creates that device and hands it to the library, and TearDown takes it
// away before the base fixture goes down, so no later test reaches it through the library. The
// device's serverInfo is the only state a test inspects, and the last test detaches the library
// halfway to show that the calls then leave it alone.
class GameSpyLibraryTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    server = &NewServer();
    SetNetLibraryDevice(server);
  }
  void TearDown() override {
    SetNetLibraryDevice(nullptr);
    NetTest::TearDown();
  }
  // False when the chunk fails, so a test can expect a script error as well as success.
  bool Run(const char* chunk) { return GScript.DoBuffer(chunk, "=gamespy"); }
  ServerInfo& Info() { return server->serverInfo; }
  NetworkDevice2* server = nullptr;
};

TEST_F(GameSpyLibraryTest, SetServerInfoStoresEachFieldByPosition) {
  ASSERT_TRUE(Run("GAMESPY.SetServerInfo('1.5', 'Den', 'pw', 'tworooms', 'CTF', 8, 2, 30, 20, 5,"
                  " 'Playing', 3, 1)"));
  const ServerInfo& i = Info();
  EXPECT_EQ(i.gameVersion, String("1.5"));
  EXPECT_EQ(i.hostName, String("Den"));
  EXPECT_EQ(i.password, String("pw"));
  EXPECT_EQ(i.mapName, String("tworooms"));
  EXPECT_EQ(i.gameType, String("CTF"));
  // The last two numbers, 3 and 1, stand after the text 'Playing' in the call, so they also prove
  // that the text takes one position.
  EXPECT_EQ((std::vector<int>{i.maxPlayers, i.maxSpectators, i.fragLimit, i.timeLimit,
                              i.timeElapsed, i.numPlayers, i.numSpectators}),
            (std::vector<int>{8, 2, 30, 20, 5, 3, 1}));
  EXPECT_EQ(i.gameState, String("Playing"));
  // Untouched by the scripts' interface.
  EXPECT_EQ(i.gameVariantNumber, 1);
  EXPECT_EQ(i.teamPlay, 0);

  // Texts not given keep their fields; numbers not given are 0.
  ASSERT_TRUE(Run("GAMESPY.SetServerInfo(nil, 'Other')"));
  EXPECT_EQ(i.gameVersion, String("1.5"));
  EXPECT_EQ(i.hostName, String("Other"));
  EXPECT_EQ(i.gameState, String("Playing"));
  // It was 8 after the first call, so the missing number was stored as 0 and not skipped.
  EXPECT_EQ(i.maxPlayers, 0);
  // A wrong number raises the error and changes nothing.
  EXPECT_FALSE(Run("GAMESPY.SetServerInfo('9.9', 'Wrong', nil, nil, nil, 'many')"));
  // The bad number comes sixth, after '9.9', so no text may be stored until the numbers have been
  // checked.
  EXPECT_EQ(i.gameVersion, String("1.5"));
}

TEST_F(GameSpyLibraryTest, SetPlayerInfoFillsSlotsZeroToFifteenOnly) {
  // Slots 16 and -1 must be ignored without a script error, or the whole chunk would fail here.
  ASSERT_TRUE(Run("GAMESPY.SetPlayerInfo(0, 'Ann', 12, 70000, 3, 1)"
                  " GAMESPY.SetPlayerInfo(15, 'Zed')"
                  " GAMESPY.SetPlayerInfo(16, 'Out') GAMESPY.SetPlayerInfo(-1, 'Out')"));
  const PlayerSlot& ann = Info().players[0];
  EXPECT_EQ(ann.present, 1);
  EXPECT_EQ(ann.name, String("Ann"));
  EXPECT_EQ(ann.score, 12);
  EXPECT_EQ(ann.ping, 4464);  // 70,000 in 16 bits
  EXPECT_EQ(ann.deaths, 3);
  EXPECT_EQ(ann.team, 1);
  EXPECT_EQ(Info().players[15].name, String("Zed"));
  int present = 0;
  for (const PlayerSlot& p : Info().players) present += p.present;
  // Only slots 0 and 15 count, so neither 'Out' call marked a slot.
  EXPECT_EQ(present, 2);

  // Removing the players keeps their names until a slot is filled again.
  ASSERT_TRUE(Run("GAMESPY.RemoveAllPlayers()"));
  for (const PlayerSlot& p : Info().players) EXPECT_EQ(p.present, 0);
  EXPECT_EQ(ann.name, String("Ann"));
}

TEST_F(GameSpyLibraryTest, SetGameModeTakesOneToThree) {
  const struct {
    const char* call;
    const char* text;
  } cases[] = {
      {"GAMESPY.SetGameMode(1)", "openwaiting"}, {"GAMESPY.SetGameMode(0)", "openwaiting"},
      {"GAMESPY.SetGameMode(4)", "openwaiting"}, {"GAMESPY.SetGameMode(2)", "openplaying"},
      {"GAMESPY.SetGameMode(3)", "exiting"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Run(c.call)) << c.call;
    EXPECT_EQ(Info().statusText, String(c.text)) << c.call;
  }
  // The last row ran mode 3, so this check depends on the order of the rows.
  EXPECT_EQ(Info().gameStateIndex, 3);
}

TEST_F(GameSpyLibraryTest, WithoutADeviceNothingHappens) {
  // Only the library lets go of the device; the fixture's pointer stays, so Info() can still be
  // read below.
  SetNetLibraryDevice(nullptr);
  ASSERT_TRUE(Run("GAMESPY.SetServerInfo('2', 'Gone') GAMESPY.SetPlayerInfo(0, 'Gone')"
                  " GAMESPY.SetGameMode(3) GAMESPY.RemoveAllPlayers()"));
  EXPECT_EQ(Info().hostName, String("Vexador MP"));
  EXPECT_EQ(Info().players[0].present, 0);
}

}  // namespace
}  // namespace nettest
