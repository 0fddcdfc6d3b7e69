// The NET library through Lua, on a device of the test's own.
#include <string>

#include "net/lib/NetLibrary.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/TempFolder.h"

namespace nettest {
namespace {

// Drives the NET functions by running short Lua chunks and comparing the first result as text. A
// test that needs a device hands its own to the library, and teardown takes it away again, so a
// test that sets none runs without one. The chunks of a test share one Lua state, so a global set
// in one chunk, such as Sent or Kept, is still there in the next. Messages pass through Lua as
// pointers, which the Rewind helper uses to turn a written message into one that can be read.
class NetLibraryTest : public NetTest {
 protected:
  void TearDown() override {
    SetNetLibraryDevice(nullptr);
    // Many chunks create messages that they never send, so these are left over when a test ends.
    FreeUnsentScriptMessages();
    NetTest::TearDown();
  }
  // Runs the chunk; its first result as text ("" for none or an error).
  std::string Run(const char* chunk) {
    lua_State* L = GScript.GetState();
    const int top = lua_gettop(L);
    std::string out = "error";
    // A failed load and a failed call both leave their message on top of the stack, so one else
    // branch serves both.
    if (luaL_loadstring(L, chunk) == 0 && lua_pcall(L, 0, 1, 0) == 0) {
      // Lua's own tostring turns booleans and nil into text too, which lua_tostring alone would
      // not. A chunk that returns nothing gives "nil", since the call asks for exactly one result.
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, -2);
      lua_call(L, 1, 1);
      out = lua_tostring(L, -1);
    } else {
      out = std::string("error: ") + lua_tostring(L, -1);
    }
    // Drops whatever the chunk left behind; out already holds its own copy of the text.
    lua_settop(L, top);
    return out;
  }
};

// Lua that rewinds the message in M for reading (what a receiver sees).
int Rewind(lua_State* L) {
  // The pointer is cast unchecked, so M must be a message from the library; nil would give a null
  // pointer here.
  auto* m = static_cast<UdpMessage*>(lua_touserdata(L, 1));
  m->EndWriting();
  m->SeekToBegin();
  return 0;
}

// Values too large for their type keep only the low bits: 300 as 'b' comes back as 300 - 256 = 44,
// and 70000 as 'u' as 70000 - 65536 = 4464.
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
    // The 7 written after the value is a marker: it reads back only if reading the letter consumed
    // just what writing it produced. For 'q' the marker is not checked.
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
  // The single byte 65 does not make up a whole string, so the read gives nil.
  EXPECT_EQ(Run("local m = NET.MsgCreate() NET.MsgWriteVar(m, 'b', 65) Rewind(m) "
                "return NET.MsgReadVar(m, 's')"),
            "nil");
  // Without a message, or with a pointer that is none of the library's.
  EXPECT_EQ(Run("NET.MsgWriteVar(nil, 'b', 1) return NET.MsgReadVar(nil, 'b')"), "nil");
}

TEST_F(NetLibraryTest, SentMessagesBelongToTheDevice) {
  NetworkDevice2& server = NewServer();
  SetNetLibraryDevice(&server);
  EXPECT_EQ(Run("return NET.GetClientID()"), "255");
  // Sent keeps the pointer in a Lua global so that a later chunk can try the message again after
  // it was sent.
  EXPECT_EQ(Run("local m = NET.MsgCreate() Sent = m return NET.MsgSend(m, true, false, 255, true)"),
            "0");
  EXPECT_EQ(Run("return NET.MsgSend(NET.MsgCreate(), false, false, 255, true)"), "1");
  EXPECT_EQ(Run("return NET.MsgSend(NET.MsgCreate())"), "nil");
  // The send without further arguments returned nil but still queued its message, hence three.
  EXPECT_EQ(server.QueuedScriptMessages(), 3);
  // The sent message is no longer the scripts': writing to it does nothing.
  EXPECT_EQ(Run("NET.MsgWriteVar(Sent, 'i', 5) return NET.MsgSend(Sent, true, false, 255, true)"),
            "nil");
  EXPECT_EQ(server.QueuedScriptMessages(), 3);

  // An oversize message is reported and sent all the same.
  EXPECT_EQ(Run("local m = NET.MsgCreate() for i = 1, 400 do NET.MsgWriteVar(m, 'i', i) end "
                "return NET.MsgSend(m, true, false, 255, true)"),
            "2");
  // The oversize message got number 2, directly after 1: the sends that returned nil used up no
  // number.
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
  // A rate of 0 is not stored, so the setting is still nil; 30 is stored.
  EXPECT_EQ(Run("NET.SetServerFramerate(0) return Cfg.NetcodeServerFramerate"), "nil");
  EXPECT_EQ(Run("NET.SetServerFramerate(30) return Cfg.NetcodeServerFramerate"), "30");
  // The returned 1 shows only that neither call raised an error.
  EXPECT_EQ(Run("NET.LoadMapOnServer('x') NET.SendVariable(1, 'a', 'b') return 1"), "1");
  EXPECT_EQ(Run("return NET.MsgSend(NET.MsgCreate(), true, false, 255, true) ~= nil"), "true");
  // A wrong argument type raises a Lua error, which Run hands back as text starting with "error".
  EXPECT_NE(Run("return NET.IsSpectator('x')").find("error"), std::string::npos);
}

TEST_F(NetLibraryTest, AMessageKeptInAFileLoadsBack) {
  TempFolder folder;
  const std::string file = folder.Path() + "/menustate.ini";
  lua_register(GScript.GetState(), "Rewind", Rewind);
  // The path is pasted into single-quoted Lua strings, so it must hold no quote or backslash. The
  // 9 is written after loading and must land behind the stored text, giving "menu9".
  const std::string chunk = "local m = NET.MsgCreate() NET.MsgWriteVar(m, 's', 'menu') "
                            "assert(NET.MsgWriteToFile(m, '" + file + "')) "
                            "local back = NET.MsgReadFromFile('" + file + "') "
                            "NET.MsgWriteVar(back, 'b', 9) Rewind(back) "
                            "return NET.MsgReadVar(back, 's') .. NET.MsgReadVar(back, 'b')";
  EXPECT_EQ(Run(chunk.c_str()), "menu9");
  EXPECT_EQ(Run(("return NET.MsgReadFromFile('" + folder.Path() + "/missing.ini')").c_str()),
            "nil");
  // A message whose file cannot be written is freed all the same.
  EXPECT_EQ(Run(("local m = NET.MsgCreate() Kept = m return NET.MsgWriteToFile(m, '" +
                 folder.Path() + "/no/such/folder/x.ini')")
                    .c_str()),
            "false");
  // Kept still holds the old pointer; using it again, here without a file name, answers false and
  // raises no error.
  EXPECT_EQ(Run("return NET.MsgWriteToFile(Kept)"), "false");
}

}  // namespace
}  // namespace nettest
