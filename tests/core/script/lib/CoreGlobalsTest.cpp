/*
 * Calls the global functions that the engine gives to Lua and compares their results, the message
 * boxes they raise and the calls they make on the engine link. Value, Text and Values evaluate an
 * expression, while script.DoBuffer runs a chunk whose error or message is expected to end up in
 * boxes.shown. Tests that need an engine install a RecordingLink for a while and then put the
 * previous link back, because the link is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/script/lib/ScriptSystemLink.h"
#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/TempFolder.h"

namespace {

using CoreGlobals = LuaTest;

constexpr double kPi = 3.14159265358979323846;

struct ValueCase {
  const char* expression;
  double expected;
};

// ReplaceBitFlag clears the second argument's bits and then sets the third's: 15 without 3 is 12,
// and with 16 it is 28. Missing arguments count as 0, fractions are cut off (2.9 becomes 2), and
// results are signed, so a word with bit 31 set comes back negative.
TEST_F(CoreGlobals, BitFlagsAreThirtyTwoBitWords) {
  const ValueCase cases[] = {
      {"ReplaceBitFlag(15, 3, 16)", 28},
      {"IsBitFlag(4, 6)", 1},
      {"IsBitFlag(4, 3)", 0},
      {"RemoveBitFlag(7, 2)", 5},
      {"AddBitFlag(5, 3)", 7},
      {"AddBitFlag()", 0},
      {"RemoveBitFlag(-1, 1)", -2},
      // Bit 31, given as 2^31, is the word's sign bit.
      {"AddBitFlag(0, 2^31)", -2147483648.0},
      {"IsBitFlag(2^32 - 1, 2^31)", 1},
      {"RemoveBitFlag(2^32 - 1, 2^31)", 2147483647.0},
      {"AddBitFlag(2.9, 0)", 2},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(Value(c.expression), c.expected) << c.expression;
}

TEST_F(CoreGlobals, BuildQueriesAndTheVersionAnswerAsDocumented) {
  const ValueCase cases[] = {
      {"IsFinalBuild()", 1}, {"IsConstPhysicsTick()", 1}, {"IsNewNetcode()", 1}, {"IsMPDemo()", 0}};
  for (const ValueCase& c : cases) EXPECT_EQ(Value(c.expression), c.expected) << c.expression;
  EXPECT_EQ(Text("GetEngineVersionString()"), "1.4");
}

TEST_F(CoreGlobals, LogAndTheProfilerHooksReturnNothing) {
  // select('#', ...) counts the results. A function that returned nil would give 1 here, so 0
  // proves that nothing at all was returned.
  for (const char* name :
       {"Log", "luaProfiler_LOGIC1", "luaProfiler_LOGIC2a", "luaProfiler_LOGIC2b",
        "luaProfiler_LOGIC2c", "luaProfiler_LOGIC3a", "luaProfiler_LOGIC3b", "luaProfiler_LOGIC3c",
        "luaProfiler_LOGIC4a", "luaProfiler_LOGIC5"})
    EXPECT_EQ(Value(std::string("select('#', ") + name + "(1, 'x', {}))"), 0) << name;
}

// The value 2^52 + 1 is still exact in a double, so a lost low bit would show. Minus one becomes
// the word with all bits set, which reads back as the double nearest to 2^64 - 1. Not-a-number and
// 2^70, which has no 64-bit form, become 0, as does a missing argument.
TEST_F(CoreGlobals, LightUserValuesKeepAllSixtyFourBits) {
  // A 32-bit detour would keep only 0x56789ABC of the first.
  const ValueCase cases[] = {
      {"ToNumber(ToLightUD(0x123456789ABC))", double(0x123456789ABCull)},
      {"ToNumber(ToLightUD(2^52 + 1))", 4503599627370497.0},
      {"ToNumber(ToLightUD(-1))", 18446744073709551615.0},
      {"ToNumber(ToLightUD())", 0},
      {"ToNumber(ToLightUD(0/0))", 0},
      {"ToNumber(ToLightUD(2^70))", 0},
      {"ToNumber()", 0},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(Value(c.expression), c.expected) << c.expression;
  EXPECT_EQ(Text("type(ToLightUD(5))"), "userdata");
}

// Quaternions are passed with the scalar part first, so 1, 0, 0, 0 is no rotation. The half turn
// about z uses half its angle: cos(pi/2) is 0 and sin(pi/2) is 1, which gives 0, 0, 0, 1.
TEST_F(CoreGlobals, RotationsHoldTheirDocumentedValues) {
  struct Case {
    const char* call;
    std::vector<double> expected;
  } cases[] = {
      {"EulerToQuat(0, 0, 0)", {1, 0, 0, 0}},
      {"QuatToEuler(1, 0, 0, 0)", {0, 0, 0}},
      {"VectorRotateByQuat(1, 0, 0, 1, 0, 0, 0)", {1, 0, 0}},
      {"VectorAngle(1, 0, 0, 0, 2, 0)", {kPi / 2}},
      // A half turn about z, the axis taken as given.
      {"RotateQuatByAxisAngle(1, 0, 0, 0, math.pi, 0, 0, 1)", {0, 0, 0, 1}},
      // The point as a row vector times the rotation about z.
      {"VectorRotate(1, 0, 0, 0, 0, math.pi / 2)", {0, -1, 0}},
      // Each basis rotation carries its axis onto the normal.
      {"VectorRotateByQuat(1, 0, 0, NormalXToQuat(0, 0.6, 0.8))", {0, 0.6, 0.8}},
      {"VectorRotateByQuat(0, 1, 0, NormalYToQuat(0.6, 0, 0.8))", {0.6, 0, 0.8}},
      {"VectorRotateByQuat(0, 0, 1, NormalZToQuat(0.8, 0.6, 0))", {0.8, 0.6, 0}},
      // The inverse normalises first: a quaternion of length 2 undoes its
      // unit rotation.
      {"RoundTrip(1, 2, 3, EulerToQuat(0.3, 0.2, 0.1))", {1, 2, 3}},
      {"QuatToEuler(EulerToQuat(0.3, 0.2, 0.1))", {0.3, 0.2, 0.1}},
  };
  // The rotated vector overwrites x, y, z before the inverse is applied, so getting 1, 2, 3 back
  // needs both directions to agree.
  Run("function RoundTrip(x, y, z, w, qx, qy, qz) "
      "  x, y, z = VectorRotateByQuat(x, y, z, w, qx, qy, qz) "
      "  return VectorInverseRotateByQuat(x, y, z, 2 * w, 2 * qx, 2 * qy, 2 * qz) end");
  for (const Case& c : cases) {
    const std::vector<double> got = Values(c.call);
    // The sizes must match before the loop, which indexes the expected values by the number
    // received. ASSERT stops the test here instead of reading past their end.
    ASSERT_EQ(got.size(), c.expected.size()) << c.call;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-5) << c.call;
  }
}

TEST_F(CoreGlobals, VectorAngleOfAVectorTooShortToNormaliseUsesItAsItIs) {
  // Normalising the first vector would make both equal and the angle 0. Taken as it is, its dot
  // product with the unit vector is 1e-8, so the angle is almost a right angle.
  EXPECT_NEAR(Value("VectorAngle(1e-8, 0, 0, 1, 0, 0)"), std::acos(1e-8), 1e-6);
}

TEST_F(CoreGlobals, DoStringRunsTheTextAsItStands) {
  // As a printf format, "%s" and "%d" would have read arguments that are
  // not there.
  Run("DoString(\"formatted = string.format('%s-%d', 'a', 7)\")");
  EXPECT_EQ(Text("formatted"), "a-7");
  Run("DoString(\"percent = '100%%'\")");
  EXPECT_EQ(Text("percent"), "100%");
}

TEST_F(CoreGlobals, AnErrorInsideDoStringReachesTheBoxAndTheCallerGoesOn) {
  // The chunk name begins with '=', which tells Lua to use the rest as it stands in messages. The
  // assignment after DoString shows that the inner error did not end the outer chunk.
  script.DoBuffer("DoString('error(\"inside\")') after = true", "=test");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].text.find("inside"), std::string::npos);
  EXPECT_EQ(Value("after"), 1);
}

TEST_F(CoreGlobals, DoFileRunsAFileAndReportsAMissingOneOnlyWhenAsked) {
  TempFolder temp;
  // The path travels as a global instead of being pasted into the chunk, so no character in it
  // needs escaping for Lua.
  SetText("path", temp.Write("script.lua", "ran = 'yes'"));
  Run("DoFile(path)");
  EXPECT_EQ(Text("ran"), "yes");
  // The second argument false silences the report; leaving it out, as in the next call, asks for
  // it.
  script.DoBuffer("DoFile('no_such_script.lua', false)", "=test");
  EXPECT_TRUE(boxes.shown.empty());
  script.DoBuffer("DoFile('no_such_script.lua')", "=test");
  ASSERT_EQ(boxes.shown.size(), 1u);
  // With the script line that asked for it (only the file was named).
  EXPECT_EQ(boxes.shown[0].text, "File not found: no_such_script.lua (asked for at test:1)");
}

TEST_F(CoreGlobals, GetRegistryAndTheCollectorCount) {
  EXPECT_EQ(Value("type(getregistry()) == 'table' and getregistry() == getregistry()"), 1);
  const double before = Value("GetGCCount()");
  // big is a global, so the table is still reachable when the count is read again and a collection
  // in between cannot free it.
  Run("big = {} for i = 1, 100000 do big[i] = i end");
  EXPECT_GT(Value("GetGCCount()"), before + 500);
}

// Stands in for the engine: it answers the server question with what the test sets and counts the
// other calls.
class RecordingLink : public ScriptSystemLink {
 public:
  bool dedicated = false;
  int timerResets = 0;
  int closes = 0;
  bool IsDedicatedServer() override { return dedicated; }
  void ResetTimer() override { ++timerResets; }
  void Close() override { ++closes; }
};

TEST_F(CoreGlobals, MsgBoxAndAlertShowTheScriptMessageBoxThenResetTheTimer) {
  RecordingLink link;
  // The link is a local object, so the previous one has to be restored before the test returns, or
  // the process would keep a pointer to a dead object. That is why the restore comes ahead of the
  // ASSERT, which may return early.
  ScriptSystemLink* previous = SetScriptSystemLink(&link);
  script.DoBuffer("MsgBox('hello') _ALERT() MsgBox(12)", "=test");
  script.DoBuffer("error('from a script')", "=test");
  SetScriptSystemLink(previous);
  // Three boxes come from the first chunk and one from the error in the second. _ALERT without an
  // argument shows an empty text, and the number 12 is shown as text.
  ASSERT_EQ(boxes.shown.size(), 4u);
  EXPECT_EQ(boxes.shown[0].text, "hello");
  EXPECT_EQ(boxes.shown[0].caption, "Script Message");
  EXPECT_EQ(boxes.shown[0].flags, unsigned(kMsgTopMost));
  EXPECT_EQ(boxes.shown[1].text, "");
  EXPECT_EQ(boxes.shown[2].text, "12");
  EXPECT_NE(boxes.shown[3].text.find("from a script"), std::string::npos);
  EXPECT_EQ(link.timerResets, 4);
}

TEST_F(CoreGlobals, ADedicatedServerLogsTheMessageInsteadOfShowingABox) {
  RecordingLink link;
  link.dedicated = true;
  ScriptSystemLink* previous = SetScriptSystemLink(&link);
  testing::internal::CaptureStderr();
  script.DoBuffer("MsgBox('server says')", "=test");
  const std::string err = testing::internal::GetCapturedStderr();
  SetScriptSystemLink(previous);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_NE(err.find("Script Message: server says"), std::string::npos) << err;
  // The timer is reset after a box has been shown; with the message going to the log instead, the
  // count stays 0.
  EXPECT_EQ(link.timerResets, 0);
}

}  // namespace

namespace {

TEST_F(CoreGlobals, IsDedicatedServerAndExitAskTheEngine) {
  EXPECT_EQ(Value("IsDedicatedServer()"), 0) << "no engine";
  // Without a link Exit has nothing to close and must simply return. Just the two later calls
  // reach the link, one of them with arguments that make no difference.
  Run("Exit()");
  RecordingLink link;
  ScriptSystemLink* previous = SetScriptSystemLink(&link);
  EXPECT_EQ(Value("IsDedicatedServer()"), 0);
  link.dedicated = true;
  EXPECT_EQ(Value("IsDedicatedServer()"), 1);
  Run("Exit() Exit(1, 2)");
  SetScriptSystemLink(previous);
  EXPECT_EQ(link.closes, 2);
}

}  // namespace
