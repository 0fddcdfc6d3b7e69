/*
 * Checks the handle type that lets engine code hold and read Lua values, and the iterator that
 * walks a table through such a handle. Each test runs script text in a live Lua state, takes
 * handles starting from the globals table, and compares what they read with what the script set.
 * Later tests change the state under a handle: collecting garbage, closing the state, ending a
 * coroutine or overwriting the registry. Tests that need a handle made from inside a script call
 * share one global pointer, which must be set before the script runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/Script.h"
#include "core/script/ScriptHeap.h"
#include "core/script/ScriptObject.h"
#include "core/script/ScriptTableIterator.h"

namespace {

class ScriptObjectTest : public testing::Test {
 protected:
  // gtest builds a new fixture for each test, so a test may overwrite Cfg without disturbing the
  // others. The assertion returns before the script text runs if Init fails.
  void SetUp() override {
    ASSERT_TRUE(script.Init());
    script.DoString(
        "Cfg = { PlayerName = 'Vex', MaxFpsMP = 2.9, Back = -2.9, Zero = 0, Off = false, "
        "Count = '12', List = {10, 20, 30} }");
  }
  Script script;
};

TEST_F(ScriptObjectTest, FieldReadsWalkIntoTablesAndReadTypedLeaves) {
  ScriptObject cfg = script.Globals()["Cfg"];
  ASSERT_TRUE(cfg.IsTable());
  EXPECT_STREQ(cfg["PlayerName"].GetString(), "Vex");
  EXPECT_EQ(cfg["MaxFpsMP"].GetInt(), 2);
  // Conversion cuts toward zero: -2.9 gives -2, where rounding down would give -3.
  EXPECT_EQ(cfg["Back"].GetInt(), -2);
  EXPECT_FLOAT_EQ(cfg["MaxFpsMP"].GetFloat(), 2.9f);
  // Indexes are Lua's and start at 1, so [2] is 20, and [4] is one past the end of the three
  // values and reads as nil.
  EXPECT_EQ(cfg["List"][2].GetInt(), 20);
  EXPECT_EQ(cfg["List"].GetCount(), 3);
  EXPECT_TRUE(cfg["List"][4].IsNil());
}

TEST_F(ScriptObjectTest, TypeTestsAreExact) {
  ScriptObject cfg = script.Globals()["Cfg"];
  EXPECT_FALSE(cfg["MaxFpsMP"].IsString());  // a number is not a string here
  EXPECT_FALSE(cfg["Count"].IsNumber());     // nor a numeric text a number
  EXPECT_TRUE(cfg["Count"].IsString());
  EXPECT_TRUE(cfg["Off"].IsBool());
  EXPECT_TRUE(script.Globals()["print"].IsFunction());
  EXPECT_TRUE(ScriptObject().IsNil());
}

TEST_F(ScriptObjectTest, BoolIsFalseOnlyForNilAndFalse) {
  ScriptObject cfg = script.Globals()["Cfg"];
  EXPECT_TRUE(cfg["Zero"].GetBool());
  EXPECT_FALSE(cfg["Off"].GetBool());
  EXPECT_FALSE(cfg["Missing"].GetBool());
}

TEST_F(ScriptObjectTest, AHandleKeepsTheValueItWasReadWith) {
  ScriptObject name = script.Globals()["Cfg"]["PlayerName"];
  ScriptObject list = script.Globals()["Cfg"]["List"];
  // Once Cfg.List is nil, no script variable refers to the list, so the full collection would free
  // it if the handle did not hold it.
  script.DoString("Cfg.PlayerName = 'Other' Cfg.List = nil collectgarbage()");
  EXPECT_STREQ(name.GetString(), "Vex");
  EXPECT_EQ(list[3].GetInt(), 30);  // still held, so still alive
}

TEST_F(ScriptObjectTest, AKeyNoStringSpellsGivesNil) {
  EXPECT_TRUE(script.Globals()["Cfg"]["NeverWrittenAnywhere_123"].IsNil());
  // PlayerName is a string, so this steps into something that is no table; the read gives nil
  // instead of raising a Lua error.
  EXPECT_TRUE(script.Globals()["Cfg"]["PlayerName"]["NotATable"].IsNil());
}

TEST_F(ScriptObjectTest, SettersChangeOnlyTheHandle) {
  ScriptObject value = script.Globals()["Cfg"]["PlayerName"];
  value.SetInteger(5);
  EXPECT_TRUE(value.IsNumber());
  EXPECT_EQ(value.GetInt(), 5);
  value.SetBool(false);
  EXPECT_TRUE(value.IsBool());
  value.SetString("fresh");
  EXPECT_STREQ(value.GetString(), "fresh");
  value.SetString(nullptr);
  EXPECT_TRUE(value.IsNil());
  value.SetFloat(1.5);
  // Exact comparison works because 1.5 has an exact binary form; 2.9 above does not, hence
  // EXPECT_FLOAT_EQ there.
  EXPECT_EQ(value.GetFloat(), 1.5f);
  EXPECT_STREQ(script.Globals()["Cfg"]["PlayerName"].GetString(), "Vex");
}

TEST_F(ScriptObjectTest, CopiesAreIndependentHandles) {
  ScriptObject a = script.Globals()["Cfg"];
  ScriptObject b = a;
  a.SetNil();
  EXPECT_TRUE(b.IsTable());
  EXPECT_STREQ(b["PlayerName"].GetString(), "Vex");
  ScriptObject c;
  c = b;
  EXPECT_EQ(c["List"][1].GetInt(), 10);
}

TEST_F(ScriptObjectTest, MetatableIsReadWhenThereIsOne) {
  script.DoString("meta = {} Plain = {} WithMeta = setmetatable({}, meta)");
  EXPECT_TRUE(script.Globals()["Plain"].GetMetatable().IsNil());
  ScriptObject meta = script.Globals()["WithMeta"].GetMetatable();
  ASSERT_TRUE(meta.IsTable());
  // The tag is added after the handle was taken, so reading it shows that the handle refers to the
  // live table and not to a snapshot.
  script.DoString("meta.tag = 'm'");
  EXPECT_STREQ(meta["tag"].GetString(), "m");
}

TEST_F(ScriptObjectTest, ReadsLeaveTheStackAlone) {
  const int top = script.GetTop();
  ScriptObject cfg = script.Globals()["Cfg"];
  (void)cfg["PlayerName"].GetString();
  (void)cfg["List"].GetCount();
  (void)cfg.GetMetatable();
  EXPECT_EQ(script.GetTop(), top);
}

TEST_F(ScriptObjectTest, FieldReadsAllocateNothingOnceWarm) {
  ScriptObject globals = script.Globals();
  (void)globals["Cfg"]["PlayerName"].GetString();
  // Counted after one warming read, so that one-time work is left out. A read that allocated on
  // each pass would raise the count by at least 100.
  const uint64_t before = ScriptHeapAllocations(script.GetState());
  for (int i = 0; i < 100; ++i) {
    EXPECT_STREQ(globals["Cfg"]["PlayerName"].GetString(), "Vex");
    EXPECT_EQ(globals["Cfg"]["List"][2].GetInt(), 20);
  }
  EXPECT_EQ(ScriptHeapAllocations(script.GetState()), before);
}

TEST_F(ScriptObjectTest, FieldPathsReadLikeTheHandlesTheyStandFor) {
  // A path read in place gives what the handle of each step would give.
  script.DoString("Deep = { a = { b = { c = { d = { e = 'five' } } } }, [0] = 'zero' }");
  ScriptObject globals = script.Globals();
  const int top = script.GetTop();
  EXPECT_STREQ(globals["Deep"]["a"]["b"]["c"]["d"]["e"].GetString(), "five");
  // Storing the path in a ScriptObject turns it into a handle on the table d, from which the last
  // step is then read.
  const ScriptObject kept = globals["Deep"]["a"]["b"]["c"]["d"];
  EXPECT_STREQ(kept["e"].GetString(), "five");
  EXPECT_STREQ(globals["Deep"][0].GetString(), "zero");  // 0 is a key, not a null text
  // Each case reads one path twice, directly and through a stored handle, and the two numbers must
  // agree.
  struct Case {
    int viaField;
    int viaHandle;
  } cases[] = {
      {globals["Deep"]["missing"].GetType(), ScriptObject(globals["Deep"]["missing"]).GetType()},
      {globals["Deep"]["missing"]["x"].GetType(),
       ScriptObject(globals["Deep"]["missing"])["x"].GetType()},
      {globals["Deep"][static_cast<const char*>(nullptr)].GetType(),
       ScriptObject(globals["Deep"][static_cast<const char*>(nullptr)]).GetType()},
      {globals["Cfg"]["List"].GetCount(), ScriptObject(globals["Cfg"]["List"]).GetCount()},
  };
  EXPECT_EQ(cases[0].viaField, LUA_TNIL);
  // A key absent from a table gives LUA_TNIL, but a step into something that is no table gives
  // LUA_TNONE, as does a null text key. Callers that compare types must tell the two apart.
  EXPECT_EQ(cases[1].viaField, LUA_TNONE);
  EXPECT_EQ(cases[2].viaField, LUA_TNONE);
  for (const Case& c : cases) EXPECT_EQ(c.viaField, c.viaHandle);
  globals["Deep"]["a"]["b"].PushValue();
  globals["Deep"]["nothing"]["here"].PushValue();
  // The path that leads nowhere still pushes one value, a nil, so a caller can count on one slot
  // for each PushValue: the table b at -2 and the nil at -1.
  EXPECT_EQ(script.GetTop(), top + 2);
  EXPECT_TRUE(lua_istable(script.GetState(), -2));
  EXPECT_TRUE(lua_isnil(script.GetState(), -1));
  script.SetTop(top);
  EXPECT_TRUE(globals["Cfg"]["List"].GetMetatable().IsNil());
  EXPECT_EQ(script.GetTop(), top);
}

TEST_F(ScriptObjectTest, AHandleMayOutliveItsState) {
  ScriptObject name;
  {
    // The inner block destroys this Script, and its state with it, while the handle declared
    // outside lives on.
    Script other;
    ASSERT_TRUE(other.Init());
    other.DoString("x = 'short-lived'");
    name = other.Globals()["x"];
    EXPECT_STREQ(name.GetString(), "short-lived");
  }
  // The state is gone: nothing is touched, and its text is not handed out.
  EXPECT_STREQ(name.GetString(), "");
  ScriptObject copy = name;
  EXPECT_TRUE(copy.IsNil());
}

// Where KeepFirstArgument stores its handle. A lua_CFunction is a plain function pointer and
// cannot capture a local, so the test passes the target through this global.
ScriptObject* gKept = nullptr;

// Dereferences gKept unchecked, so the pointer must be set before a script can call it. L is the
// calling thread, which is the coroutine itself when called from one.
int KeepFirstArgument(lua_State* L) {
  *gKept = ScriptObject(L, 1);
  return 0;
}

TEST_F(ScriptObjectTest, AHandleMadeInACoroutineOutlivesTheCoroutine) {
  // Engine code called from a coroutine may keep a handle on an argument.
  ScriptObject kept;
  gKept = &kept;
  script.RegisterFunction("Keep", KeepFirstArgument);
  script.DoString(
      "local co = coroutine.create(function() Keep({answer = 42}) end)\n"
      "coroutine.resume(co) co = nil collectgarbage() collectgarbage()");
  // The target is a local of this test, so the pointer is cleared before it can dangle.
  gKept = nullptr;
  EXPECT_EQ(kept.GetState(), script.GetState());  // not the collected coroutine
  EXPECT_EQ(kept["answer"].GetInt(), 42);
  ScriptTableIterator it(kept, true);
  EXPECT_STREQ(it.GetKey().GetString(), "answer");
}

TEST_F(ScriptObjectTest, AHandleOutlivesAStateWhoseCollectorRanEngineCodeAsItClosed) {
  // A script's finaliser runs while the state closes and calls engine code
  // that takes a handle: the state's bookkeeping must still be forgotten.
  ScriptObject name;
  // Declared outside the block because the finaliser writes to it while the other state is
  // closing.
  ScriptObject madeWhileClosing;
  {
    Script other;
    ASSERT_TRUE(other.Init());
    other.RegisterFunction("Keep", KeepFirstArgument);
    // newproxy(true) makes a userdata with its own metatable, since Lua 5.1 runs __gc for userdata
    // and not for tables. The global keeps it alive, so its finaliser waits until the state
    // closes.
    other.DoString(
        "x = 'short-lived'\n"
        "finaliser = newproxy(true)\n"
        "getmetatable(finaliser).__gc = function() Keep('closing') end");
    name = other.Globals()["x"];
    // Set last, so that it is in place when the closing brace runs the finaliser; it can be
    // cleared only after the block.
    gKept = &madeWhileClosing;
  }
  gKept = nullptr;
  // The handle still reports the type it was made with although its state is gone, yet a copy of
  // it becomes nil.
  EXPECT_TRUE(madeWhileClosing.IsString());
  ScriptObject copy = name;  // the state is gone: nothing is touched
  EXPECT_TRUE(copy.IsNil());
  ScriptObject late = madeWhileClosing;
  EXPECT_TRUE(late.IsNil());
  // The engine's own state is found afresh.
  EXPECT_STREQ(script.Globals()["Cfg"]["PlayerName"].GetString(), "Vex");
}

TEST_F(ScriptObjectTest, ARegistryKeyAScriptOverwroteReadsAsNoTable) {
  // getregistry hands the scripts the table that holds the handles' values.
  ScriptObject cfg = script.Globals()["Cfg"];
  ScriptObject list = cfg["List"];
  // Replaces the registry entries behind both handles with a number. Assigning to existing keys
  // during pairs is allowed, so the loop may do this as it goes.
  script.DoString(
      "local r = getregistry()\n"
      "for k, v in pairs(r) do if v == Cfg or v == Cfg.List then r[k] = 12345 end end");
  const int top = script.GetTop();
  EXPECT_EQ(cfg["PlayerName"].GetType(), LUA_TNONE);
  EXPECT_STREQ(cfg["PlayerName"].GetString(), "");
  // The slot now holds 12345, which is no table, so reads through the handle fall back to empty
  // results: 0, an empty text, nil or a count of 0.
  EXPECT_EQ(list[1].GetInt(), 0);
  EXPECT_TRUE(ScriptObject(list[2]).IsNil());
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_FALSE(ScriptTableIterator(cfg, true).IsValid());
  EXPECT_EQ(script.GetTop(), top);
}

// Walks from the iterator's current pair to the end and leaves it finished. Number keys get a '#',
// so {10, x = 1} gives "#1=10" and "x=1", and key 1 cannot be confused with the text "1".
std::vector<std::string> Walk(ScriptTableIterator& it) {
  std::vector<std::string> seen;
  for (; it.IsValid(); it.Next()) {
    const ScriptObject& k = it.GetKey();
    std::string key = k.IsNumber() ? "#" + std::to_string(k.GetInt()) : k.GetString();
    seen.push_back(key + "=" + std::to_string(it.GetValue().GetInt()));
  }
  return seen;
}

TEST_F(ScriptObjectTest, IteratorWalksTheArrayPartFirstThenTheRest) {
  script.DoString("t = {10, 20, x = 1}");
  ScriptObject t = script.Globals()["t"];
  ScriptTableIterator it(t, true);
  // The order can be compared exactly because only one key lies outside the array part; Lua
  // promises no order among several such keys.
  EXPECT_EQ(Walk(it), (std::vector<std::string>{"#1=10", "#2=20", "x=1"}));
  EXPECT_FALSE(it.Next());
  EXPECT_FALSE(bool(it));
}

TEST_F(ScriptObjectTest, IteratorMayBeMadeFromATemporaryHandle) {
  script.DoString("t = {7}");
  // The temporary handle dies at the end of this statement, so the iterator must keep the table
  // reachable by itself.
  ScriptTableIterator it(script.Globals()["t"], true);
  ASSERT_TRUE(it.IsValid());
  EXPECT_EQ(it.GetValue().GetInt(), 7);
  EXPECT_FALSE(it.Next());
}

TEST_F(ScriptObjectTest, IteratorOnAnEmptyTableIsInvalidAtOnce) {
  script.DoString("empty = {}");
  ScriptObject t = script.Globals()["empty"];
  ScriptTableIterator it(t, true);
  EXPECT_FALSE(it.IsValid());
}

TEST_F(ScriptObjectTest, ResetAfterTheEndRestoresTheFirstPairButStaysFinished) {
  script.DoString("t = {10, 20}");
  ScriptObject t = script.Globals()["t"];
  ScriptTableIterator it(t, true);
  Walk(it);
  it.Reset();
  // After Reset the first pair can be read again, but a loop on IsValid would not run, so a second
  // walk needs a new iterator.
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(it.GetKey().GetInt(), 1);
  EXPECT_EQ(it.GetValue().GetInt(), 10);
  it.Invalidate();
  EXPECT_TRUE(it.GetKey().IsNil());
  EXPECT_TRUE(it.GetValue().IsNil());
}

TEST_F(ScriptObjectTest, IteratorWithoutStartBeginsWithNilAndStepsToTheFirstPair) {
  script.DoString("t = {5}");
  ScriptObject t = script.Globals()["t"];
  ScriptTableIterator it(t, false);
  // Valid here does not mean that a pair is loaded: key and value must not be used before the
  // first step.
  EXPECT_TRUE(it.IsValid());
  EXPECT_TRUE(it.GetKey().IsNil());
  ++it;
  EXPECT_EQ(it.GetValue().GetInt(), 5);
}

TEST_F(ScriptObjectTest, ClearingValuesDuringAWalkIsHarmless) {
  script.DoString("t = {a = 1, b = 2, c = 3, d = 4}");
  ScriptObject t = script.Globals()["t"];
  const int top = script.GetTop();
  int seen = 0;
  for (ScriptTableIterator it(t, true); it.IsValid(); it.Next()) {
    // Lua allows clearing an existing field during a traversal, while adding a new key would make
    // the next step undefined. The order of the four keys is open, so the test counts them
    // instead.
    script.DoString("t['%s'] = nil", it.GetKey().GetString());
    ++seen;
  }
  EXPECT_EQ(seen, 4);
  EXPECT_EQ(script.GetTop(), top);
}

}  // namespace
