// The NET library through Lua, on a device of the test's own.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/script/ScriptHeap.h"
#include "core/system/diagnostics/EngineLog.h"
#include "netgame/lib/NetLibrary.h"
#include "system/ORVSystem.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/HeapPeak.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

namespace nettest {
namespace {

class NetLibraryTest : public NetTest {
 protected:
  void TearDown() override {
    SetNetLibraryDevice(nullptr);
    FreeUnsentScriptMessages();
    NetTest::TearDown();
  }
  // Runs the chunk; its first result as text ("" for none or an error).
  std::string Run(const char* chunk) {
    lua_State* L = GScript.GetState();
    const int top = lua_gettop(L);
    std::string out = "error";
    if (luaL_loadstring(L, chunk) == 0 && lua_pcall(L, 0, 1, 0) == 0) {
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, -2);
      lua_call(L, 1, 1);
      out = lua_tostring(L, -1);
    } else {
      out = std::string("error: ") + lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return out;
  }
};

// Lua that rewinds the message in M for reading (what a receiver sees).
int Rewind(lua_State* L) {
  auto* m = static_cast<UdpMessage*>(lua_touserdata(L, 1));
  m->EndWriting();
  m->SeekToBegin();
  return 0;
}

TEST_F(NetLibraryTest, EveryTypeLetterReadsBackWithItsValue) {
  lua_register(GScript.GetState(), "Rewind", Rewind);
  const struct {
    const char* type;
    const char* value;
    const char* back;
  } cases[] = {
      {"B", "true", "true"},       {"B", "nil", "false"},     {"b", "300", "44"},
      {"b", "255", "255"},         {"c", "'xyz'", "x"},       {"float", "1.5", "1.5"},
      {"i", "-123456", "-123456"}, {"s", "'a text'", "a text"}, {"t", "99", "nil"},
      {"u", "70000", "4464"},      {"z", "'line'", "line"},   {"e", "0", "nil"},
      {"q", "1", "nil"},
  };
  for (const auto& c : cases) {
    const std::string chunk = std::string("local m = NET.MsgCreate() NET.MsgWriteVar(m, '") +
                              c.type + "', " + c.value +
                              ") NET.MsgWriteVar(m, 'u', 7) Rewind(m) local v = NET.MsgReadVar(m, '" +
                              c.type + "') assert(NET.MsgReadVar(m, 'u') == 7 or '" + c.type +
                              "' == 'q') return v";
    EXPECT_EQ(Run(chunk.c_str()), c.back) << c.type << " " << c.value;
  }
  // Past the message's bytes: nil, nothing moves.
  EXPECT_EQ(Run("local m = NET.MsgCreate() NET.MsgWriteVar(m, 'b', 1) Rewind(m) "
                "assert(NET.MsgReadVar(m, 'i') == nil) return NET.MsgReadVar(m, 'b')"),
            "1");
  EXPECT_EQ(Run("local m = NET.MsgCreate() NET.MsgWriteVar(m, 'b', 65) Rewind(m) "
                "return NET.MsgReadVar(m, 's')"),
            "nil");
  // Without a message, or with a pointer that is none of the library's.
  EXPECT_EQ(Run("NET.MsgWriteVar(nil, 'b', 1) return NET.MsgReadVar(nil, 'b')"), "nil");
}

// Where the answer is nil, nil is a value the scripts can count: one result.
TEST_F(NetLibraryTest, NilAnswersAreOneResult) {
  SetNetLibraryDevice(nullptr);
  for (const char* call : {"NET.MsgReadVar(nil, 'i')", "NET.MsgReadVar()",
                           "NET.MsgReadVar(NET.MsgCreate(), 'q')", "NET.GetLastFrameLatency()"}) {
    EXPECT_EQ(Run((std::string("return select('#', ") + call + ")").c_str()), "1") << call;
    EXPECT_EQ(Run((std::string("return ") + call).c_str()), "nil") << call;
  }
}

TEST_F(NetLibraryTest, SentMessagesBelongToTheDevice) {
  NetworkDevice2& server = NewServer();
  SetNetLibraryDevice(&server);
  EXPECT_EQ(Run("return NET.GetClientID()"), "255");
  EXPECT_EQ(Run("local m = NET.MsgCreate() Sent = m return NET.MsgSend(m, true, false, 255, true)"),
            "0");
  EXPECT_EQ(Run("return NET.MsgSend(NET.MsgCreate(), false, false, 255, true)"), "1");
  EXPECT_EQ(Run("return NET.MsgSend(NET.MsgCreate())"), "nil");
  EXPECT_EQ(server.QueuedScriptMessages(), 3);
  // The sent message is no longer the scripts': writing to it does nothing.
  EXPECT_EQ(Run("NET.MsgWriteVar(Sent, 'i', 5) return NET.MsgSend(Sent, true, false, 255, true)"),
            "nil");
  EXPECT_EQ(server.QueuedScriptMessages(), 3);

  // An oversize message is reported and sent all the same.
  EXPECT_EQ(Run("local m = NET.MsgCreate() for i = 1, 400 do NET.MsgWriteVar(m, 'i', i) end "
                "return NET.MsgSend(m, true, false, 255, true)"),
            "2");
  EXPECT_EQ(server.QueuedScriptMessages(), 4);

  // A server does not disconnect itself.
  EXPECT_EQ(Run("NET.Disconnect() return NET.ClientConnected()"), "false");
  EXPECT_TRUE(server.IsServer());
  EXPECT_EQ(Run("return NET.GetClientBandwidth()"), "-1");
}

TEST_F(NetLibraryTest, WithoutADeviceEveryFunctionAnswersItsNeutralValue) {
  EXPECT_EQ(Run("return NET.GetClientID()"), "-1");
  EXPECT_EQ(Run("return NET.IsSpectator(3)"), "false");
  EXPECT_EQ(Run("return NET.ClientConnected()"), "false");
  EXPECT_EQ(Run("return NET.CanConnectNewClient(0)"), "false");
  EXPECT_EQ(Run("return NET.PredictionOn()"), "true");
  EXPECT_EQ(Run("return NET.GetPushLatency()"), "0");
  EXPECT_EQ(Run("return NET.IsPlayingRecording()"), "false");
  EXPECT_EQ(Run("NET.SetServerFramerate(0) return Cfg.NetcodeServerFramerate"), "nil");
  EXPECT_EQ(Run("NET.SetServerFramerate(30) return Cfg.NetcodeServerFramerate"), "30");
  EXPECT_EQ(Run("NET.LoadMapOnServer('x') NET.SendVariable(1, 'a', 'b') return 1"), "1");
  EXPECT_EQ(Run("return NET.MsgSend(NET.MsgCreate(), true, false, 255, true) ~= nil"), "true");
  EXPECT_NE(Run("return NET.IsSpectator('x')").find("error"), std::string::npos);
}

// A game tree of the test's own: the working directory is its bin/, the
// data folder its data/ (as the engine sees ../data/ from Bin/).
struct ScratchTree {
  static std::string Made(const std::string& folder) {
    mkdir(folder.c_str(), 0777);
    return folder;
  }
  TempFolder root;
  std::string bin = Made(root / "bin"), data = Made(root / "data");
  ScopedDirectory inBin{bin};
};

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST_F(NetLibraryTest, AMessageKeptInAFileLoadsBack) {
  ScratchTree tree;
  ASSERT_TRUE(tree.inBin.entered);
  lua_register(GScript.GetState(), "Rewind", Rewind);
  const std::string chunk = "local m = NET.MsgCreate() NET.MsgWriteVar(m, 's', 'menu') "
                            "assert(NET.MsgWriteToFile(m, '../data/menustate.ini')) "
                            "local back = NET.MsgReadFromFile('../data/menustate.ini') "
                            "NET.MsgWriteVar(back, 'b', 9) Rewind(back) "
                            "return NET.MsgReadVar(back, 's') .. NET.MsgReadVar(back, 'b')";
  EXPECT_EQ(Run(chunk.c_str()), "menu9");
  EXPECT_EQ(Run("return NET.MsgReadFromFile('../data/missing.ini')"), "nil");
  // A message whose file cannot be written is freed all the same.
  EXPECT_EQ(Run("local m = NET.MsgCreate() Kept = m "
                "return NET.MsgWriteToFile(m, '../data/no/such/folder/x.ini')"),
            "false");
  EXPECT_EQ(Run("return NET.MsgWriteToFile(Kept)"), "false");
}

// A script wrote a message wherever it named (an absolute path, "../../x"):
// it keeps to where FS's writes go, the data folder, or the default file
// beside the program; anywhere else is refused with a line in the log, the
// message freed, and the next write goes on as before.
TEST_F(NetLibraryTest, AMessageIsWrittenOnlyIntoTheDataFolderOrItsDefaultFile) {
  ScratchTree tree;
  ASSERT_TRUE(tree.inBin.entered);
  const std::string outside = tree.root / "outside";
  mkdir(outside.c_str(), 0777);
  ASSERT_EQ(symlink(outside.c_str(), (tree.data + "/link").c_str()), 0);
  const struct {
    std::string name;  // a Lua expression
    std::string file;  // where it would land
    bool written;
  } cases[] = {
      {"'../data/kept.ini'", tree.data + "/kept.ini", true},
      {"nil", tree.bin + "/menustate.ini", true},
      {"'/" + outside.substr(1) + "/abs.ini'", outside + "/abs.ini", false},
      {"'../../x.ini'", tree.root.Path() + "/../x.ini", false},
      {"'../data/../outside/up.ini'", outside + "/up.ini", false},
      {"'../data/link/through.ini'", outside + "/through.ini", false},
      {"'other.ini'", tree.bin + "/other.ini", false},
      {"'sub/menustate.ini'", tree.bin + "/sub/menustate.ini", false},
      // Names are taken without regard to case, as the file manager finds
      // files and folders (a new file keeps the case it was given).
      {"'../Data/Again.ini'", tree.data + "/Again.ini", true},
      {"'MenuState.ini'", tree.bin + "/menustate.ini", true},
  };
  std::vector<std::string> lines;
  GEngineLog.SetCapture(&lines);
  for (const auto& c : cases) {
    lines.clear();
    EXPECT_EQ(Run(("local m = NET.MsgCreate() NET.MsgWriteVar(m, 's', 'x') Kept = m "
                   "return NET.MsgWriteToFile(m, " + c.name + ")")
                      .c_str()),
              c.written ? "true" : "false")
        << c.name;
    EXPECT_EQ(Exists(c.file), c.written) << c.name;
    if (c.written) {
      EXPECT_TRUE(lines.empty()) << c.name;
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_NE(lines[0].find("NET.MsgWriteToFile: "), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(" not written: "), std::string::npos) << lines[0];
    }
    // Freed either way.
    EXPECT_EQ(Run("return NET.MsgWriteToFile(Kept)"), "false");
  }
  GEngineLog.SetCapture(nullptr);
}

// A file larger than the scripts' room was read whole (1.5 GB took 42 s
// and as much memory) before "not enough memory": its size is charged
// first, and a file past the room is refused without a byte read.
TEST_F(NetLibraryTest, AFileLargerThanTheScriptsRoomIsRefusedBeforeItIsRead) {
  ScratchTree tree;
  ASSERT_TRUE(tree.inBin.entered);
  const std::string big = tree.data + "/big.ini";
  {
    std::FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ASSERT_EQ(truncate(big.c_str(), 64 << 20), 0);  // sparse: takes no disk
  lua_State* L = GScript.GetState();
  const size_t limit = ScriptHeapLimit(L);
  ScriptHeapSetLimit(L, ScriptHeapBytesInUse(L) + (4 << 20));
  {
    HeapPeak peak;
    GScript.DoBuffer("Loaded, Why = pcall(NET.MsgReadFromFile, '../data/big.ini')", "=big");
    EXPECT_LT(peak.Bytes(), size_t(1) << 20);
  }
  EXPECT_EQ(Run("return Loaded"), "false");
  EXPECT_EQ(Run("return Why"), "not enough memory");
  EXPECT_EQ(ScriptHeapEngineBytes(L), 0u);
  // A file within the room loads, charged; handed on, the charge goes.
  ASSERT_EQ(truncate(big.c_str(), 2 << 20), 0);
  EXPECT_EQ(Run("Small = NET.MsgReadFromFile('../data/big.ini') return Small ~= nil"), "true");
  EXPECT_GE(ScriptHeapEngineBytes(L), size_t(2) << 20);
  EXPECT_EQ(Run("return NET.MsgWriteToFile(Small, '../data/copy.ini')"), "true");
  EXPECT_EQ(ScriptHeapEngineBytes(L), 0u);
  ScriptHeapSetLimit(L, limit);
}

TEST_F(NetLibraryTest, TheEngineFreesTheMessagesTheScriptsKept) {
  ASSERT_EQ(Run("Kept = NET.MsgCreate() return Kept ~= nil"), "true");
  lua_State* L = GScript.GetState();
  lua_getglobal(L, "Kept");
  const void* kept = lua_touserdata(L, -1);
  lua_pop(L, 1);
  EXPECT_TRUE(IsLiveScriptMessage(kept));
  { ORVSystem engine; }
  EXPECT_FALSE(IsLiveScriptMessage(kept));
  // The scripts' stale handle is no message any more.
  EXPECT_EQ(Run("NET.MsgWriteVar(Kept, 'i', 5) return NET.MsgReadVar(Kept, 'i')"), "nil");
}

// A message the scripts hold is engine memory they own: it counts against
// their memory limit until MsgSend or MsgWriteToFile takes it, so a script
// that makes messages and keeps them fails with "not enough memory" rather
// than taking the machine's memory.
TEST_F(NetLibraryTest, HeldMessagesCountAgainstTheScriptMemoryLimit) {
  lua_State* L = GScript.GetState();
  const size_t limit = ScriptHeapLimit(L);
  ScriptHeapSetLimit(L, ScriptHeapBytesInUse(L) + (4 << 20));
  GScript.DoBuffer("Kept = {} Made, Why = pcall(function() for i = 1, 1000 do "
                   "Kept[i] = NET.MsgCreate() end end)",
                   "=held");
  EXPECT_EQ(Run("return Made"), "false");
  EXPECT_EQ(Run("return Why"), "not enough memory");
  EXPECT_EQ(Run("return #Kept < 64"), "true");
  EXPECT_GT(ScriptHeapEngineBytes(L), size_t(1) << 20);
  // Sent or written (even to no file), a message gives its room back.
  GScript.DoBuffer("for i, m in ipairs(Kept) do "
                   "if i % 2 == 0 then NET.MsgSend(m) else NET.MsgWriteToFile(m, '') end end "
                   "Kept = nil",
                   "=handed");
  EXPECT_EQ(ScriptHeapEngineBytes(L), 0u);
  ScriptHeapSetLimit(L, limit);
}

TEST_F(NetLibraryTest, PingAndPacketLossArePerClientInWholeUnits) {
  NetworkDevice2& server = NewServer();
  NetworkDevice2& client = NewClient();
  Connect(client, server);
  Pump(2);
  ASSERT_EQ(server.PeerCount(), 1);
  NetworkPeer2& atServer = *server.Peer(0);
  const int number = atServer.clientNumber;
  // Twelve samples: the window keeps the last ten (the 1000 and 5 go).
  for (int ping : {1000, 5, 40, 41, 43, 47, 50, 52, 60, 61, 70, 71}) atServer.AddPingSample(ping);
  EXPECT_EQ(atServer.PingSamples(), NetworkPeer2::kPingWindow);
  client.Peer(0)->AddPingSample(33);
  client.Peer(0)->AddPingSample(34);
  client.Peer(0)->lastFrameLatency = 17;
  // 9 lost of 40 expected: 22.5 %.
  atServer.CurrentStats().sequenceAdvance = 40;
  atServer.CurrentStats().packetsLost = 9;
  atServer.RotateStats(0);

  const std::string n = std::to_string(number);
  const struct {
    NetworkDevice2* device;
    std::string chunk;
    const char* answer;
  } cases[] = {
      {&server, "return NET.GetClientPing(" + n + ")", "53"},  // (40+...+71)/10 = 53.6
      {&server, "return NET.GetClientPing()", "0"},            // the server itself
      {&server, "return NET.GetClientPing(7)", "9999"},        // no such client
      {&server, "return NET.GetClientPacketLoss(" + n + ")", "22"},
      {&server, "return NET.GetClientPacketLoss()", "0"},
      {&server, "return NET.GetClientPacketLoss(7)", "0"},
      {&server, "return NET.GetLastFrameLatency()", "0"},
      {&client, "return NET.GetClientPing()", "33"},
      {&client, "return NET.GetClientPacketLoss()", "0"},  // nothing expected yet
      {&client, "return NET.GetLastFrameLatency()", "17"},
      {nullptr, "return NET.GetClientPing()", "0"},
      {nullptr, "return NET.GetClientPacketLoss(3)", "0"},
      {nullptr, "return NET.GetLastFrameLatency()", "nil"},
  };
  for (const auto& c : cases) {
    SetNetLibraryDevice(c.device);
    EXPECT_EQ(Run(c.chunk.c_str()), c.answer) << c.chunk;
  }
  // A client without its server has no ping to give.
  client.NetworkClose();
  SetNetLibraryDevice(&client);
  EXPECT_EQ(Run("return NET.GetClientPing()"), "9999");
}

TEST_F(NetLibraryTest, StatisticsSwitchesTakeOnlyTheirRanges) {
  NetworkDevice2& server = NewServer();
  NetworkDevice2& client = NewClient();
  Connect(client, server);
  SetNetLibraryDevice(&server);
  const struct {
    const char* chunk;
    int averaged;
    uint32_t period;
    const char* cfg;
  } steps[] = {
      {"NET.SetStatsNrToAvg(4)", 4, 1000, "4 nil"},
      {"NET.SetStatsNrToAvg(1024)", 4, 1000, "4 nil"},
      {"NET.SetStatsNrToAvg(0)", 4, 1000, "4 nil"},
      {"NET.SetStatsNrToAvg(1023)", 1023, 1000, "1023 nil"},
      {"NET.SetStatsNrToAvg()", 1, 1000, "1 nil"},
      {"NET.SetStatsUpdateDelay(0)", 1, 1000, "1 nil"},
      {"NET.SetStatsUpdateDelay(70000)", 1, 1000, "1 nil"},
      {"NET.SetStatsUpdateDelay(250)", 1, 250, "1 250"},
      {"NET.SetStatsUpdateDelay(65535)", 1, 65535, "1 65535"},
      {"NET.SetStatsUpdateDelay()", 1, 1000, "1 1000"},
  };
  for (const auto& step : steps) {
    const std::string chunk = std::string(step.chunk) +
                              " return tostring(Cfg.NetcodeStatsNumberToAverageFrom) .. ' ' .. "
                              "tostring(Cfg.NetcodeStatsUpdateDelay)";
    EXPECT_EQ(Run(chunk.c_str()), step.cfg) << step.chunk;
    EXPECT_EQ(server.statsAverageCount, step.averaged) << step.chunk;
    EXPECT_EQ(server.statsPeriod, step.period) << step.chunk;
    // Every peer averages over as many periods as its device.
    for (int i = 0; i < server.PeerCount(); ++i)
      EXPECT_EQ(server.Peer(i)->StatsSlots(), step.averaged) << step.chunk;
  }
}

TEST_F(NetLibraryTest, AServersOwnQueryKeys) {
  NetworkDevice2& server = NewServer();
  SetNetLibraryDevice(&server);
  Run("NET.SetupGameSpyVariable('rounds', false, '12') "
      "NET.SetupGameSpyVariable('motto', true, '7 seas') "
      "NET.SetupGameSpyVariable('has blank', true, 'x') "
      "NET.SetupGameSpyVariable('bare') "
      "NET.SetGameSpyVariable('rounds', '15x') "
      "NET.SetGameSpyVariable('motto', 99) "
      "NET.SetGameSpyVariable('unknown', '1')");
  const DynamicArray<ServerKey>& keys = server.serverInfo.serverKeys;
  ASSERT_EQ(keys.Size(), 3);
  const struct {
    int number;
    const char* name;
    int isText;
    const char* value;
    int integer;
  } expected[] = {
      {103, "rounds", 0, "15x", 15},
      {104, "motto", 1, "99", 0},
      {105, "bare", 0, "", 0},
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(keys[i].number, expected[i].number);
    EXPECT_STREQ(keys[i].name.AsChar(), expected[i].name);
    EXPECT_EQ(keys[i].isText, expected[i].isText);
    EXPECT_STREQ(keys[i].value.AsChar(), expected[i].value);
    EXPECT_EQ(keys[i].integerValue, expected[i].integer);
  }
  // Keys run out before number 252: 149 in all.
  Run("for i = 1, 200 do NET.SetupGameSpyVariable('k' .. i, false, i) end");
  EXPECT_EQ(keys.Size(), 149);
  EXPECT_EQ(keys[148].number, 251);
  // Another server (the game started again) numbers its keys afresh.
  server.NetworkClose();
  NetworkDevice2& again = NewServer();
  SetNetLibraryDevice(&again);
  Run("NET.SetupGameSpyVariable('rounds', false, '3')");
  ASSERT_EQ(again.serverInfo.serverKeys.Size(), 1);
  EXPECT_EQ(again.serverInfo.serverKeys[0].number, 103);
  // Only a server takes keys.
  NetworkDevice2& client = NewClient();
  SetNetLibraryDevice(&client);
  Run("NET.SetupGameSpyVariable('rounds', false, '3')");
  EXPECT_EQ(client.serverInfo.serverKeys.Size(), 0);
}

}  // namespace
}  // namespace nettest
