#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/base/FatalExit.h"
#include "core/base/MessageSink.h"
#include "core/script/Script.h"
#include "core/script/ScriptHeap.h"
#include "core/script/ScriptObject.h"
#include "core/system/diagnostics/EngineLog.h"

namespace {

class ScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(script.Init());
    // Every error that reaches _ALERT is kept in `alerts`.
    script.DoString("alerts = {} function _ALERT(m) table.insert(alerts, m) end");
  }

  std::string GlobalString(const char* name) { return script.Globals()[name].GetString(); }
  double GlobalNumber(const char* name) { return script.Globals()[name].GetFloat(); }
  std::string Alert(int n) { return script.Globals()["alerts"][n].GetString(); }
  int AlertCount() { return script.Globals()["alerts"].GetCount(); }

  Script script;
};

TEST_F(ScriptTest, InitOpensTheLanguageLibrariesAndNoOthers) {
  script.DoString(
      "present = type(table) .. type(io) .. type(os) .. type(string) .. type(math) .. "
      "type(coroutine) .. type(print)\n"
      "absent = type(debug) .. type(package) .. type(require)");
  EXPECT_EQ(GlobalString("present"), "tabletabletabletabletabletablefunction");
  EXPECT_EQ(GlobalString("absent"), "nilnilnil");
  EXPECT_EQ(AlertCount(), 0);
}

TEST_F(ScriptTest, NumbersReadAndPrintWithADecimalPointWhateverTheLocale) {
  script.DoString("half = 0.5 text = tostring(2.25)");
  EXPECT_EQ(GlobalNumber("half"), 0.5);
  EXPECT_EQ(GlobalString("text"), "2.25");
}

TEST_F(ScriptTest, OnlyTheOwnerClosesTheState) {
  Script wrapper(script.GetState());
  Script copy = script;
  wrapper.Release();
  copy.Release();
  EXPECT_TRUE(wrapper.Initialized());
  EXPECT_TRUE(script.Initialized());
  script.Release();
  EXPECT_FALSE(script.Initialized());
}

TEST_F(ScriptTest, OperationsOnAClosedStateDoNothing) {
  Script closed;
  closed.DoString("x = 1");
  closed.Call("Game_GC", 0, "");
  closed.QueueMessage("M", "");
  EXPECT_FALSE(closed.DoFile("missing.lua", false));
  EXPECT_FALSE(closed.DoBuffer("x = 1", "x"));
  EXPECT_TRUE(closed.Globals().IsNil());
}

TEST_F(ScriptTest, DoStringFormatsRunsAndRestoresTheStackTop) {
  const int top = script.GetTop();
  script.DoString("counter = %d return 1, 2, 3", 3);
  EXPECT_EQ(GlobalNumber("counter"), 3);
  EXPECT_EQ(script.GetTop(), top);
}

TEST_F(ScriptTest, DoStringTextsOfAnyLengthRun) {
  // Far beyond any fixed buffer: the formatted text and the format argument.
  std::string value(100000, 'v');
  script.DoString("long = [[%s]]", value.c_str());
  EXPECT_EQ(GlobalString("long").size(), value.size());
  std::string chunk = "sum = 0 ";
  for (int i = 0; i < 3000; ++i) chunk += "sum = sum + 1 ";
  script.DoString("%s", chunk.c_str());
  EXPECT_EQ(GlobalNumber("sum"), 3000);
}

TEST_F(ScriptTest, CompileAndRunErrorsReachAlertAndTheEngineGoesOn) {
  const int top = script.GetTop();
  script.DoString("this is not lua");
  script.DoString("error('raised here')");
  script.DoString("after = true");
  ASSERT_EQ(AlertCount(), 2);
  EXPECT_NE(Alert(1).find("'=' expected"), std::string::npos) << Alert(1);
  EXPECT_NE(Alert(2).find("raised here"), std::string::npos) << Alert(2);
  EXPECT_TRUE(script.Globals()["after"].GetBool());
  EXPECT_EQ(script.GetTop(), top);
}

TEST_F(ScriptTest, ErrorsGoToStderrWhenThereIsNoAlert) {
  script.DoString("_ALERT = nil");
  testing::internal::CaptureStderr();
  script.DoString("error('no alert here')");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("no alert here\n"), std::string::npos) << err;
}

TEST_F(ScriptTest, DoBufferNamesTheChunkAndReportsSuccess) {
  EXPECT_TRUE(script.DoBuffer("where = GetCallStackInfo(1)", "=chunk"));
  EXPECT_EQ(GlobalString("where"), "chunk:1 - ?");
  EXPECT_FALSE(script.DoBuffer("error('x')", "=chunk"));
  EXPECT_EQ(AlertCount(), 1);
}

TEST_F(ScriptTest, DoFileOfAMissingFileShowsTheBoxOnlyWhenAsked) {
  RecordingMessageSink sink;
  MessageSink* previous = SetMessageSink(&sink);
  EXPECT_FALSE(script.DoFile("no_such_script.lua", false));
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_FALSE(script.DoFile("no_such_script.lua", true));
  SetMessageSink(previous);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "File not found: no_such_script.lua");
  EXPECT_EQ(sink.shown[0].caption, "Script::DoFile");
  EXPECT_TRUE(sink.shown[0].flags & kMsgTopMost);
}

TEST_F(ScriptTest, DoFileRunsTheWholeFileWhateverItsSize) {
  const char* path = "script_test_file.lua";
  FILE* file = std::fopen(path, "wb");
  ASSERT_NE(file, nullptr);
  // Larger than the half-megabyte a script file once had to fit in.
  std::string body = "filler = [[" + std::string(600000, 'f') + "]]\nlast_line = 42\n";
  std::fwrite(body.data(), 1, body.size(), file);
  std::fclose(file);
  const int top = script.GetTop();
  EXPECT_TRUE(script.DoFile(path, true));
  std::remove(path);
  EXPECT_EQ(GlobalNumber("last_line"), 42);
  EXPECT_EQ(script.GetTop(), top);
  EXPECT_EQ(AlertCount(), 0);
}

TEST_F(ScriptTest, CallWithNoArgumentsLeavesTheStackAsFound) {
  script.DoString("function Game_GC(...) gc_args = select('#', ...) end");
  const int top = script.GetTop();
  script.Call("Game_GC", 0, "");
  EXPECT_EQ(GlobalNumber("gc_args"), 0);
  EXPECT_EQ(script.GetTop(), top);
}

int EntityIdForTest(const Entity* entity) { return entity ? 77 : -1; }

TEST_F(ScriptTest, CallPushesEveryArgumentTokenAsItsLuaValue) {
  script.DoString(
      "function Record(...) n = select('#', ...) got = {} "
      "for i = 1, n do local v = select(i, ...) got[i] = type(v) .. ':' .. tostring(v) end end");
  int marker = 0;
  SetScriptEntityIdFn(EntityIdForTest);
  script.Call("Record", 0, "%b,%b,%c,%d,%e,%e,%f,%s,%s", 1, 0x100, -3, 12, &marker, nullptr, 2.5,
              "text", nullptr);
  SetScriptEntityIdFn(nullptr);
  struct Case {
    int n;
    const char* expected;
  } cases[] = {{1, "boolean:true"}, {2, "boolean:false"},  // only the low byte counts
               {3, "number:-3"},    {4, "number:12"},     {5, "number:77"},
               {6, "number:0"},  // a null entity passes 0
               {7, "number:2.5"},   {8, "string:text"},   {9, "nil:nil"}};
  EXPECT_EQ(GlobalNumber("n"), 9);
  for (const Case& c : cases)
    EXPECT_EQ(std::string(script.Globals()["got"][c.n].GetString()), c.expected) << c.n;
}

TEST_F(ScriptTest, CallPassesPointersAsLightUserValues) {
  script.DoString("function Keep(p) kept = p end");
  int target = 0;
  script.Call("Keep", 0, "%p", &target);
  EXPECT_EQ(script.Globals()["kept"].GetLightUD(), &target);
}

// Arguments arrive typed: a value of another kind than its token is
// converted where that makes sense and passes nil where it does not, and a
// token past the last argument passes nil rather than reading past them.
TEST_F(ScriptTest, CallConvertsArgumentsOfAnotherKindAndPassesNilForMissingOnes) {
  script.DoString(
      "function Record(...) n = select('#', ...) got = {} "
      "for i = 1, n do local v = select(i, ...) got[i] = type(v) .. ':' .. tostring(v) end end");
  const float quarter = 0.25f;
  const long long big = 5;
  const bool yes = true;
  script.Call("Record", 0, "%f,%d,%d,%f,%b,%s,%d,%c,%s,%f", 3, 2.9, big, quarter, yes, 7,
              "text", 'A');
  struct Case {
    int n;
    const char* expected;
  } cases[] = {{1, "number:3"},     {2, "number:2"},    {3, "number:5"},   {4, "number:0.25"},
               {5, "boolean:true"}, {6, "nil:nil"},     {7, "nil:nil"},    {8, "number:65"},
               {9, "nil:nil"},      {10, "nil:nil"}};
  EXPECT_EQ(GlobalNumber("n"), 10);
  for (const Case& c : cases)
    EXPECT_EQ(std::string(script.Globals()["got"][c.n].GetString()), c.expected) << c.n;
}

// What Record saw last, each value as "type:value", separated by blanks.
constexpr const char* kRecordAll =
    "function Record(...) local t = {} for i = 1, select('#', ...) do "
    "local v = select(i, ...) t[i] = type(v) .. ':' .. tostring(v) end "
    "seen = table.concat(t, ' ') end";

// A literal format is read when compiling and a runtime one as the call
// runs; both must push the same values.
template <class... Arguments>
void ExpectBothFormatsPushAlike(Script& script, ScriptFormat<std::type_identity_t<Arguments>...> literal,
                                const char* text, const char* expected, Arguments... arguments) {
  script.DoString("seen = nil");
  script.Call("Record", 0, literal, arguments...);
  const std::string fromLiteral = script.Globals()["seen"].GetString();
  script.DoString("seen = nil");
  script.Call("Record", 0, ScriptRuntimeFormat(text), arguments...);
  EXPECT_EQ(std::string(script.Globals()["seen"].GetString()), fromLiteral) << text;
  EXPECT_EQ(fromLiteral, expected) << text;
}

#define EXPECT_FORMAT_PUSHES(format, expected, ...) \
  ExpectBothFormatsPushAlike(script, format, format, expected __VA_OPT__(, ) __VA_ARGS__)

TEST_F(ScriptTest, LiteralAndRuntimeFormatsPushTheSameValues) {
  script.DoString(kRecordAll);
  SetScriptEntityIdFn(EntityIdForTest);
  int marker = 0;
  EXPECT_FORMAT_PUSHES("", "");
  EXPECT_FORMAT_PUSHES("", "", 1, 2.5);  // arguments past the last token are not passed
  EXPECT_FORMAT_PUSHES("%d,%f,%s", "number:1 number:2.5 string:Player", 1, 2.5, "Player");
  EXPECT_FORMAT_PUSHES("%d,%f,%s", "number:1 nil:nil nil:nil", 1);  // tokens past the arguments
  EXPECT_FORMAT_PUSHES("%d,%x,%f", "number:7 number:0.5", 7, 0.5);  // unknown token skipped
  EXPECT_FORMAT_PUSHES("%%d,%d", "number:4", 4);  // "%%d" names '%', no argument
  EXPECT_FORMAT_PUSHES(",%d,,%f,", "number:4 number:1.5", 4, 1.5);  // empty tokens skipped
  EXPECT_FORMAT_PUSHES("d,%f", "number:1.5", 1.5);  // one character names nothing
  // A token's kind is its second character, whatever its length.
  EXPECT_FORMAT_PUSHES("xd,%dd,%fz", "number:1 number:2 number:3", 1, 2, 3.0);
  EXPECT_FORMAT_PUSHES("%b,%b,%b,%b", "boolean:true boolean:false boolean:true boolean:false",
                       0x101, 0x100, &marker, nullptr);
  EXPECT_FORMAT_PUSHES("%c,%c,%c", "number:65 number:-56 nil:nil", 'A', 200.9, "text");
  EXPECT_FORMAT_PUSHES("%d,%d,%d,%d", "number:-2 number:2147483647 number:-1 nil:nil", -2.9,
                       1e300, int64_t(0xFFFFFFFF), &marker);
  EXPECT_FORMAT_PUSHES("%e,%e,%e,%e", "number:77 number:0 number:0 number:0", &marker, nullptr,
                       5, 2.5);
  EXPECT_FORMAT_PUSHES("%f,%f,%f", "number:3 number:0.25 nil:nil", 3, 0.25f, "text");
  EXPECT_FORMAT_PUSHES("%p,%p,%s,%s,%s", "nil:nil nil:nil string:text nil:nil nil:nil", 1, 2.5,
                       "text", nullptr, 7);
  SetScriptEntityIdFn(nullptr);
  EXPECT_FORMAT_PUSHES("%e", "number:0", &marker);  // no reader installed: every entity is 0
  EXPECT_EQ(AlertCount(), 0);
}

TEST_F(ScriptTest, ANullFormatPassesNothingEitherWay) {
  script.DoString(kRecordAll);
  script.DoString("seen = nil");
  script.Call("Record", 0, nullptr, 1, 2.5);
  EXPECT_EQ(std::string(script.Globals()["seen"].GetString()), "");
  script.DoString("seen = nil");
  script.Call("Record", 0, ScriptRuntimeFormat(nullptr), 1, 2.5);
  EXPECT_EQ(std::string(script.Globals()["seen"].GetString()), "");
}

TEST_F(ScriptTest, QueueMessageTakesARuntimeFormatAlike) {
  script.DoString(kRecordAll);
  script.DoString("Game_GetMsg = Record");
  const int top = script.GetTop();
  script.QueueMessage("EVENT", "%d,%s,%f", 3, "text");
  EXPECT_EQ(std::string(script.Globals()["seen"].GetString()),
            "string:EVENT number:3 string:text nil:nil");
  script.QueueMessage("EVENT", ScriptRuntimeFormat("%d,%s,%f"), 3, "text");
  EXPECT_EQ(std::string(script.Globals()["seen"].GetString()),
            "string:EVENT number:3 string:text nil:nil");
  EXPECT_EQ(script.GetTop(), top);
}

// The names called are kept interned, found by the caller's text: a buffer
// that now holds another name calls that one, and a function defined anew
// under a name is the one called.
TEST_F(ScriptTest, CallFindsEachNameAfreshWhateverBufferHeldItBefore) {
  script.DoString("function First() last = 'first' end function Second() last = 'second' end");
  char name[16] = "First";
  script.Call(name, 0, "");
  EXPECT_EQ(std::string(script.Globals()["last"].GetString()), "first");
  std::strcpy(name, "Second");
  script.Call(name, 0, "");
  EXPECT_EQ(std::string(script.Globals()["last"].GetString()), "second");
  script.DoString("function Second() last = 'redefined' end");
  script.Call(name, 0, "");
  EXPECT_EQ(std::string(script.Globals()["last"].GetString()), "redefined");
  // Many names (more than are kept) still each call their own function.
  script.DoString("calls = {} for i = 1, 100 do _G['F' .. i] = function() calls[i] = true end end");
  for (int round = 0; round < 2; ++round)
    for (int i = 1; i <= 100; ++i) script.Call(("F" + std::to_string(i)).c_str(), 0, "");
  EXPECT_EQ(script.Globals()["calls"].GetCount(), 100);
}

TEST_F(ScriptTest, CallResultsStayUntilTheCallerRestoresTheTop) {
  script.DoString("function Seven(x) return x * 2 end function Nothing() end");
  const int top = script.GetTop();
  script.Call("Seven", 1, "%d", 7);
  EXPECT_EQ(script.GetTop(), top + 1);
  EXPECT_EQ(script.GetInt(-1, 0), 14);
  script.SetTop(top);
  script.Call("Nothing", 1, "");
  EXPECT_EQ(script.GetInt(-1, 5), 5);
  script.SetTop(top);
}

TEST_F(ScriptTest, CallOfTheFunctionBelowItsArguments) {
  script.DoString("function Add(a, b) return a + b end");
  const int top = script.GetTop();
  lua_getglobal(script.GetState(), "Add");
  script.PushInt(2);
  script.PushInt(40);
  script.Call(2, 1);
  EXPECT_EQ(script.GetTop(), top + 1);  // only the result is left
  EXPECT_EQ(script.GetInt(-1, 0), 42);
  script.SetTop(top);
}

TEST_F(ScriptTest, QueueMessageDeliversTheMessageFirstThenTheValues) {
  script.DoString("function Game_GetMsg(m, id, v) msg, msg_id, msg_v = m, id, v end");
  SetScriptEntityIdFn(EntityIdForTest);
  int entity = 0;
  const int top = script.GetTop();
  script.QueueMessage("PLAYER_HIT_GROUND", "%e,%f", &entity, 2.5);
  SetScriptEntityIdFn(nullptr);
  EXPECT_EQ(GlobalString("msg"), "PLAYER_HIT_GROUND");
  EXPECT_EQ(GlobalNumber("msg_id"), 77);
  EXPECT_EQ(GlobalNumber("msg_v"), 2.5);
  EXPECT_EQ(script.GetTop(), top);
}

// A script calls the engine, which calls back into Lua: the inner error
// belongs to the outer protected run.
int CallsBack(lua_State* L) {
  Script(L).Call("Fails", 0, "");
  return 0;
}

TEST_F(ScriptTest, AnErrorInACallMadeInsideARunGoesToThatRun) {
  script.RegisterFunction("CallsBack", CallsBack);
  script.DoString("function Fails() error('inner failure') end");
  script.DoString("CallsBack()");
  script.DoString("ok, message = pcall(CallsBack)");
  ASSERT_EQ(AlertCount(), 1);
  EXPECT_NE(Alert(1).find("inner failure"), std::string::npos);
  EXPECT_FALSE(script.Globals()["ok"].GetBool());
  EXPECT_NE(GlobalString("message").find("inner failure"), std::string::npos);
}

// Calls made outside every run but not at the bottom of the main thread:
// from a C function that a plain lua_pcall runs, and on a coroutine the
// engine resumes itself. Each leaves its result (Double(21)) on its stack.
int CallsDoubleAndReturns(lua_State* L) {
  Script(L).Call("Double", 1, "%d", 21);
  return 1;
}

TEST_F(ScriptTest, CallsAwayFromTheBottomOfTheMainThreadStillRunProtected) {
  script.DoString("function Double(x) return x * 2 end");
  lua_State* L = script.GetState();
  const int top = script.GetTop();
  lua_pushcfunction(L, CallsDoubleAndReturns);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_EQ(script.GetInt(-1, 0), 42);
  lua_settop(L, top);

  lua_State* thread = lua_newthread(L);
  lua_pushcfunction(thread, CallsDoubleAndReturns);
  ASSERT_EQ(lua_resume(thread, 0), 0);
  EXPECT_EQ(lua_gettop(thread), 1);  // only the result: the handler went again
  EXPECT_EQ(lua_tonumber(thread, 1), 42);
  lua_settop(L, top);

  // A host that cleared the whole stack still calls under protection.
  lua_settop(L, 0);
  script.Call("Double", 1, "%d", 4);
  EXPECT_EQ(script.GetTop(), 1);
  EXPECT_EQ(script.GetInt(-1, 0), 8);
}

int NestedCall(lua_State* L) {
  Script(L).Call("Leaf", 1, "%d", int(lua_tonumber(L, 1)));
  return 1;
}

TEST_F(ScriptTest, TheHandlerSlotOutlivesErrorsNestedCallsAndCoroutines) {
  // The slot Init filled lies below every value the engine pushes, so the
  // outermost calls keep finding it there.
  lua_State* L = script.GetState();
  const int top = script.GetTop();
  ASSERT_GE(top, 1);
  ASSERT_TRUE(lua_iscfunction(L, 1));
  script.RegisterFunction("NestedCall", NestedCall);
  script.DoString(
      "function Leaf(x) return x + 1 end "
      "function Outer(x) return NestedCall(x) * 10 end "
      "function Failing() error('inside') end "
      "function InCoroutine(x) "
      "  local co = coroutine.create(function(y) return NestedCall(coroutine.yield(y)) end) "
      "  local _, first = coroutine.resume(co, x) "
      "  local _, second = coroutine.resume(co, first + 1) "
      "  return second end");
  script.DoString("error('a run that fails')");
  script.DoString("pcall(Failing)");
  for (int round = 0; round < 2; ++round) {
    script.Call("Outer", 1, "%d", 4);
    EXPECT_EQ(script.GetInt(-1, 0), 50);
    script.SetTop(top);
    script.Call("InCoroutine", 1, "%d", 1);
    EXPECT_EQ(script.GetInt(-1, 0), 3);
    script.SetTop(top);
    script.DoString("NestedCall(1) Failing()");
    EXPECT_EQ(script.GetTop(), top);
    EXPECT_TRUE(lua_iscfunction(L, 1));
  }
  EXPECT_EQ(AlertCount(), 3);
}

int ProbeInt(lua_State* L) {
  Script s(L);
  s.PushInt(s.GetInt(1, -1));
  return 1;
}

TEST_F(ScriptTest, ArgumentReadersTruncateSaturateAndDefault) {
  script.RegisterFunction("ProbeInt", ProbeInt);
  struct Case {
    const char* argument;
    double expected;
  } cases[] = {{"2.9", 2},
               {"-2.9", -2},
               {"'12'", 12},
               // A 0 is the argument's own, not the default.
               {"0", 0},
               {"'0'", 0},
               {"-0.5", 0},
               {"nil", -1},
               {"", -1},
               {"1e300", 2147483647},
               {"-1e300", -2147483648.0},
               {"0/0", 0},
               {"1/0", 2147483647}};
  for (const Case& c : cases) {
    script.DoString("probe = ProbeInt(%s)", c.argument);
    EXPECT_EQ(GlobalNumber("probe"), float(c.expected)) << c.argument;
  }
  EXPECT_EQ(AlertCount(), 0);
}

// Objects an entry built before reading its arguments: each counts itself
// out when its destructor runs.
struct Built {
  static inline int alive = 0;
  Built() { ++alive; }
  ~Built() { --alive; }
  Built(const Built&) = delete;
  Built& operator=(const Built&) = delete;
};

int BuildsThenReads(lua_State* L) {
  Script s(L);
  const Built first;
  const std::string text(200, 'x');  // on the heap: ASan sees a leak
  const Built second;
  s.PushInt(s.GetInt(1, 0) + int(text.size()));
  return 1;
}

// An argument error raised inside an entry unwinds what the entry built
// (destructors run) before Lua sees the error, with the same message, in
// plain calls, under pcall, through Lua functions and in coroutines.
TEST_F(ScriptTest, AnArgumentErrorUnwindsWhatTheEntryBuilt) {
  script.RegisterFunction("BuildsThenReads", BuildsThenReads);
  script.DoString("function Inner(x) return BuildsThenReads(x) end");
  const struct {
    const char* chunk;
    const char* message;  // in the error; "" when the chunk succeeds
  } cases[] = {
      {"result = BuildsThenReads(1)", ""},
      {"BuildsThenReads({})", "bad argument #1 to `BuildsThenReads' (number expected, got table)"},
      {"ok, message = pcall(BuildsThenReads, {}) assert(not ok) error(message, 0)",
       "bad argument #1 to `?' (number expected, got table)"},
      {"function Outer(x) return Inner(x) + 1 end Outer({})",
       "bad argument #1 to `BuildsThenReads' (number expected, got table)"},
      {"local co = coroutine.create(function(v) return Inner(v) end) "
       "local ok, message = coroutine.resume(co, 'x') error(message, 0)",
       "bad argument #1 to `BuildsThenReads' (number expected, got string)"},
  };
  for (const auto& c : cases) {
    const int before = AlertCount();
    script.DoString(c.chunk);
    EXPECT_EQ(Built::alive, 0) << c.chunk;
    if (!*c.message) {
      EXPECT_EQ(AlertCount(), before) << c.chunk;
      continue;
    }
    ASSERT_EQ(AlertCount(), before + 1) << c.chunk;
    EXPECT_NE(Alert(before + 1).find(c.message), std::string::npos) << Alert(before + 1);
  }
  EXPECT_EQ(GlobalNumber("result"), 201);
}

TEST_F(ScriptTest, ArgumentErrorsKeepTheLanguagesOldWording) {
  script.RegisterFunction("ProbeInt", ProbeInt);
  script.DoString("ProbeInt({})");
  ASSERT_EQ(AlertCount(), 1);
  EXPECT_NE(Alert(1).find("bad argument #1 to `ProbeInt' (number expected, got table)"),
            std::string::npos)
      << Alert(1);
}

TEST_F(ScriptTest, StackReadersFollowTheLanguagesRules) {
  const int top = script.GetTop();
  script.PushBool(false);      // top+1
  script.PushInt(0);           // top+2
  script.PushFloat(4.5);       // top+3
  script.PushString(nullptr);  // top+4: nil
  int block = 0;
  script.PushLightUD(&block);  // top+5
  EXPECT_FALSE(script.GetBool(top + 1, true));
  EXPECT_TRUE(script.GetBool(top + 2, false));  // 0 is true
  EXPECT_TRUE(script.GetBool(top + 4, true));   // nil gives the default
  EXPECT_STREQ(script.GetString(top + 3, "d"), "4.5");
  EXPECT_STREQ(script.GetString(top + 4, "d"), "d");
  EXPECT_EQ(script.GetLightUD(top + 5, nullptr), &block);
  EXPECT_EQ(script.GetLightUD(top + 3, &block), nullptr);
  EXPECT_EQ(script.GetType(top + 1), LUA_TBOOLEAN);
  EXPECT_EQ(script.GetType(top + 50), LUA_TNONE);
  EXPECT_TRUE(script.IsNil(top + 50));
  EXPECT_TRUE(Script(script.GetState(), top + 3).IsString());  // a number counts
  script.PushString("12");
  EXPECT_TRUE(Script(script.GetState(), -1).IsNumber());  // a numeric text counts
  script.SetTop(top);
}

TEST_F(ScriptTest, TableAccessThroughTheStack) {
  const int top = script.GetTop();
  const int t = script.NewTable();
  script.PushString("name");
  script.PushString("value");
  script.SetTable(t);
  script.PushInt(1);
  script.PushInt(10);
  script.SetTable(t);
  EXPECT_EQ(script.GetCount(t), 1);
  Script table(script.GetState(), t);
  EXPECT_TRUE(table.IsTable());
  EXPECT_STREQ(table["name"].GetString(-1, ""), "value");
  EXPECT_EQ(table[1].GetInt(-1, 0), 10);
  EXPECT_TRUE(table["absent"].IsNil(-1));
  EXPECT_EQ(script.GetMetatable(t), 0);
  script.SetTop(top);
}

TEST_F(ScriptTest, RegisterLibraryMakesOrReusesTheTable) {
  static const luaL_Reg kFirst[] = {{"Probe", ProbeInt}, {nullptr, nullptr}};
  static const luaL_Reg kSecond[] = {{"Other", ProbeInt}, {nullptr, nullptr}};
  const int top = script.GetTop();
  script.RegisterLibrary("LIB", kFirst, false);
  script.RegisterLibrary("LIB", kSecond, false);
  EXPECT_EQ(script.GetTop(), top);
  script.DoString("a, b = LIB.Probe(3.5), LIB.Other(-1.5)");
  EXPECT_EQ(GlobalNumber("a"), 3);
  EXPECT_EQ(GlobalNumber("b"), -1);
}

// print writes as the language's own does (tostring of each value, tabs,
// a line end) on stdout, and the engine's log keeps the lines beside the
// terminal, so the log file holds what the scripts said.
TEST_F(ScriptTest, PrintAlsoReachesTheLogBesideTheTerminal) {
  std::vector<std::string> lines;
  GEngineLog.SetCapture(&lines);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  script.DoString(
      "print('Sample game:', 3, nil, true) print() print('two\\nlines')"
      "print(setmetatable({}, {__tostring = function() return 'made' end}))");
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  GEngineLog.SetCapture(nullptr);
  EXPECT_EQ(out, "Sample game:\t3\tnil\ttrue\n\ntwo\nlines\nmade\n");
  EXPECT_EQ(err, "");
  // A print of several lines is one message, its later lines indented.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Sample game:\t3\tnil\ttrue", "", "two\n  lines", "made"}));
  // A tostring that answers no text is an error of the print, reported.
  script.DoString("tostring = function() return {} end print(1)");
  ASSERT_EQ(AlertCount(), 1);
  EXPECT_NE(Alert(1).find("'tostring' must return a string"), std::string::npos) << Alert(1);
}

TEST_F(ScriptTest, GetCallStackInfoNamesTheCallersLine) {
  script.DoBuffer(
      "function Where()\n"
      "  return GetCallStackInfo(1)\n"
      "end\n"
      "here = Where()\n"
      "self_info = GetCallStackInfo(0)\n"
      "too_deep = GetCallStackInfo(50)\n",
      "=game.lua");
  EXPECT_EQ(GlobalString("here"), "game.lua:2 - Where");
  EXPECT_EQ(GlobalString("self_info"), "");
  EXPECT_EQ(GlobalString("too_deep"), "");
}

TEST_F(ScriptTest, GarbageCollectorThresholdCanForceACollection) {
  script.DoString("garbage = {} for i = 1, 10000 do garbage[i] = {} end garbage = nil");
  const int before = script.GetGCCount();
  script.SetGCThreshold(0);
  EXPECT_LT(script.GetGCCount(), before);
  EXPECT_EQ(script.GetGCThreshold(), 0);
}

TEST_F(ScriptTest, CallAllocatesNothingOnceWarm) {
  script.DoString("function Empty() end function Three(a, b, c) end");
  script.Call("Empty", 0, "");
  script.Call("Three", 0, "%d,%f,%b", 1, 2.0, 1);
  const uint64_t before = ScriptHeapAllocations(script.GetState());
  for (int i = 0; i < 100; ++i) {
    script.Call("Empty", 0, "");
    script.Call("Three", 0, "%d,%f,%b", i, 2.0, 1);
  }
  EXPECT_EQ(ScriptHeapAllocations(script.GetState()), before);
}

TEST_F(ScriptTest, ACoroutineIsFoundByItsStateButNeverRemembered) {
  // A collected coroutine's memory may come back as a thread of another
  // state; remembering it would hand that thread this state's bookkeeping.
  lua_State* L = script.GetState();
  lua_State* thread = lua_newthread(L);
  ScriptStateData* data = ScriptStateDataOf(thread);
  EXPECT_NE(gScriptLastState, thread);
  EXPECT_EQ(data, ScriptStateDataOf(L));
  EXPECT_EQ(ScriptStateSerial(thread), ScriptStateSerial(L));
  lua_pop(L, 1);
}

// The panic path: the child process runs the failing call and must end with
// status 1 after the message and its trace reached _ALERT (which writes
// them to stderr here).
void RunFailingCall(const char* setup, const char* function, const char* chunk = "=game.lua") {
  Script s;
  if (!s.Init()) std::_Exit(99);
  s.DoString("function _ALERT(m) io.stderr:write('ALERT<', m, '>') end");
  s.DoBuffer(setup, chunk);
  s.Call(function, 0, "");
  std::_Exit(0);  // not reached when the call fails
}

TEST(ScriptDeathTest, AnErrorInAnEngineCallSendsTheTraceToAlertAndExits) {
  EXPECT_EXIT(RunFailingCall("function Inner()\n  error('kaboom')\nend\n"
                             "function Game_Tick()\n  Inner()\nend\n",
                             "Game_Tick"),
              testing::ExitedWithCode(1),
              "ALERT<game.lua:2: kaboom\nstack traceback \\(the engine called Game_Tick\\):\n"
              "\\[C\\]:-1:error\ngame.lua:2:Inner\ngame.lua:5:\\?\n>");
}

// A chunk named by its file as the scripts' DoFile names it (no '@' before
// the name) is named whole in the trace, as in the message (the trace cut
// the name's first character: "./Data/LScripts/Mine.lua:2:?").
TEST(ScriptDeathTest, TheTraceNamesAFileChunkAsTheMessageDoes) {
  EXPECT_EXIT(RunFailingCall("function Game_Tick()\n  ENTITY.SetPositon(1)\nend\n", "Game_Tick",
                             "../Data/LScripts/Mine.lua"),
              testing::ExitedWithCode(1),
              "ALERT<\\[string \"../Data/LScripts/Mine.lua\"\\]:2: attempt to call field "
              "'SetPositon' \\(a nil value\\)\nstack traceback \\(the engine called Game_Tick\\):\n"
              "\\[string \"../Data/LScripts/Mine.lua\"\\]:2:\\?\n>");
}

int CallsGameTick(lua_State* L) {
  Script(L).Call("Game_Tick", 0, "");
  return 0;
}

// Where the failing outermost call is made from: each still runs under the
// trace handler, fetched from the registry when slot 1 does not hold it.
void RunFailingCallFrom(int where) {
  Script s;
  if (!s.Init()) std::_Exit(99);
  s.DoString("function _ALERT(m) io.stderr:write('ALERT<', m, '>') end");
  s.DoBuffer("function Game_Tick()\n  error('kaboom')\nend\n", "=game.lua");
  lua_State* L = s.GetState();
  if (where == 0) {
    lua_settop(L, 0);  // a host that cleared the whole stack
    s.Call("Game_Tick", 0, "");
  } else if (where == 1) {
    lua_pushcfunction(L, CallsGameTick);
    lua_pcall(L, 0, 0, 0);
  } else {
    lua_State* thread = lua_newthread(L);
    lua_pushcfunction(thread, CallsGameTick);
    lua_resume(thread, 0);
  }
  std::_Exit(0);  // not reached when the call fails
}

TEST(ScriptDeathTest, ACallAwayFromTheHandlerSlotStillSendsTheTraceAndExits) {
  for (int where = 0; where < 3; ++where) {
    EXPECT_EXIT(RunFailingCallFrom(where), testing::ExitedWithCode(1),
                "\\[C\\]:-1:error\ngame.lua:2:\\?\n")
        << where;
  }
}

TEST(ScriptDeathTest, TheTraceIsPassedAsATextNotAsLuaSource) {
  // A trace holding "]]" once broke the text that carried it to _ALERT.
  EXPECT_EXIT(RunFailingCall("t = {} t[']]'] = function() error('x') end\n"
                             "function Game_Tick() t[']]']() end\n",
                             "Game_Tick"),
              testing::ExitedWithCode(1),
              "ALERT<game.lua:1: x\nstack traceback \\(the engine called Game_Tick\\):\n"
              "\\[C\\]:-1:error\ngame.lua:1:]]\ngame.lua:2:\\?\n>");
}

// The box keeps its "Unknown error" and names the global the engine called
// (it said no more, and the call's own message went to stderr alone).
TEST(ScriptDeathTest, CallingAGlobalThatIsNoFunctionEndsWithUnknownErrorNamingIt) {
  struct Case {
    const char* setup;
    const char* said;
  } cases[] = {
      {"", "LUA CRITICAL ERROR\\] Unknown error\n  the engine called Game_Tick2, which the scripts "
           "do not define \\(attempt to call a nil value\\)"},
      {"Game_Tick2 = {}", "LUA CRITICAL ERROR\\] Unknown error\n  the engine called Game_Tick2, "
                          "which is a table, not a function \\(attempt to call a table value\\)"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(RunFailingCall(c.setup, "Game_Tick2"), testing::ExitedWithCode(1), c.said)
        << c.setup;
}

TEST(ScriptDeathTest, AResultOfTheWrongTypeEndsWithUnknownError) {
  EXPECT_EXIT(
      {
        Script s;
        if (!s.Init()) std::_Exit(99);
        s.DoString("function Table() return {} end");
        s.Call("Table", 1, "");
        s.GetInt(-1, 0);
        std::_Exit(0);
      },
      testing::ExitedWithCode(1), "Unknown error\n  bad argument");
}

TEST(ScriptDeathTest, ACallWithNoRoomForItsArgumentsEndsTheProcess) {
  // Once they could not all be pushed, the function ran without them.
  EXPECT_EXIT(
      {
        Script s;
        if (!s.Init()) std::_Exit(99);
        s.DoString("function Count(...) count = select('#', ...) end");
        lua_State* L = s.GetState();
        while (lua_checkstack(L, 1)) lua_pushnil(L);
        s.Call("Count", 0, "%d", 1);
        std::_Exit(0);
      },
      testing::ExitedWithCode(1), "stack overflow");
}

TEST(ScriptDeathTest, ARuntimeFormatCallWithNoRoomEndsTheProcessAlike) {
  EXPECT_EXIT(
      {
        Script s;
        if (!s.Init()) std::_Exit(99);
        s.DoString("function Count(...) count = select('#', ...) end");
        lua_State* L = s.GetState();
        while (lua_checkstack(L, 1)) lua_pushnil(L);
        s.Call("Count", 0, ScriptRuntimeFormat("%d"), 1);
        std::_Exit(0);
      },
      testing::ExitedWithCode(1), "stack overflow");
}

TEST(ScriptDeathTest, AMissingGameGetMsgEndsTheProcess) {
  EXPECT_EXIT(
      {
        Script s;
        if (!s.Init()) std::_Exit(99);
        s.QueueMessage("EVENT", "%d", 1);
        std::_Exit(0);
      },
      testing::ExitedWithCode(1),
      "Unknown error\n  the engine called Game_GetMsg, which the scripts do not define");
}

}  // namespace
