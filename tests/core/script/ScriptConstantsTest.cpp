/*
 * Checks which script values count as constant after table.setconstant, RegisterLibrary or
 * ScriptMarkConstant, asking through table.isconstant or ScriptIsConstant. Marking a table spreads
 * to what can be reached from it at that moment, and marked objects are kept through garbage
 * collection. Most tests run a script that leaves its answers in globals, which the C++ side then
 * reads. The fixture gives each test its own Script, so marks made in one do not show in another.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/script/Script.h"
#include "core/script/ScriptExtensions.h"
#include "core/script/ScriptObject.h"

namespace {

class ScriptConstantsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(script.Init());
    script.DoString("alerts = {} function _ALERT(m) table.insert(alerts, m) end");
  }
  bool Global(const char* name) { return script.Globals()[name].GetBool(); }
  // Gives the newest message the _ALERT above has stored, or an empty text when there is none.
  std::string LastAlert() {
    ScriptObject alerts = script.Globals()["alerts"];
    return alerts.GetCount() ? alerts[alerts.GetCount()].GetString() : "";
  }
  Script script;
};

TEST_F(ScriptConstantsTest, ATableInsideAConstantTableIsConstantOneStoredLaterIsNot) {
  // Storing into t after it was marked still works: constant here does not mean read-only. The
  // mark is not passed on to later, because it went only to what t held when setconstant ran.
  script.DoString(
      "inner = {} t = {inner, nested = {deeper = {}}} table.setconstant(t)\n"
      "later = {} t.later = later\n"
      "r_t, r_inner, r_deeper = table.isconstant(t), table.isconstant(inner), "
      "table.isconstant(t.nested.deeper)\n"
      "r_later = table.isconstant(later)");
  EXPECT_TRUE(Global("r_t"));
  EXPECT_TRUE(Global("r_inner"));
  EXPECT_TRUE(Global("r_deeper"));
  EXPECT_FALSE(Global("r_later"));
}

TEST_F(ScriptConstantsTest, ReservedWordsAreConstantFromTheStart) {
  script.DoString(
      "w, e, other = table.isconstant('while'), table.isconstant('end'), "
      "table.isconstant('not_a_reserved_word_xyz')");
  EXPECT_TRUE(Global("w"));
  EXPECT_TRUE(Global("e"));
  EXPECT_FALSE(Global("other"));
}

TEST_F(ScriptConstantsTest, MarkingReachesKeysMetatablesAndFunctionUpvalues) {
  // The answers are joined with and, so one object the marking misses turns r false. _G is
  // expected among them although no field of t holds it.
  script.DoString(
      "local up = {} meta = {} keytab = {}\n"
      "local function f() return up end\n"
      "t = setmetatable({[keytab] = 1, name = 'field_text', fn = f}, meta)\n"
      "table.setconstant(t)\n"
      "r = table.isconstant(meta) and table.isconstant(keytab) and table.isconstant(f) and "
      "table.isconstant(up) and table.isconstant('field_text') and table.isconstant(_G)");
  EXPECT_TRUE(Global("r"));
}

TEST_F(ScriptConstantsTest, OnlyTheLastArgumentCounts) {
  // With two arguments only b is marked. The last question is put as (b, a) and so answers for a,
  // which is why it is false although b is constant.
  script.DoString(
      "a, b = {}, {} table.setconstant(a, b)\n"
      "ra, rb, rlast = table.isconstant(a), table.isconstant(b), table.isconstant(b, a)");
  EXPECT_FALSE(Global("ra"));
  EXPECT_TRUE(Global("rb"));
  EXPECT_FALSE(Global("rlast"));
}

TEST_F(ScriptConstantsTest, ValuesThatAreNotObjectsAreNeverConstant) {
  // Numbers and booleans are plain values, with no collected object behind them that could carry a
  // mark.
  script.DoString("n, b = table.isconstant(5), table.isconstant(true)");
  EXPECT_FALSE(Global("n"));
  EXPECT_FALSE(Global("b"));
}

TEST_F(ScriptConstantsTest, SetConstantWantsATable) {
  script.DoString("table.setconstant(5)");
  EXPECT_NE(LastAlert().find("bad argument #1 to `setconstant' (table expected, got number)"),
            std::string::npos)
      << LastAlert();
}

TEST_F(ScriptConstantsTest, CyclesAndDeepNestingEnd) {
  // The table a leads back to itself directly and through a.b, so the walk has to stop at what it
  // has already marked. The chain under deep is 200000 tables long, and a walk that called itself
  // for each level could run out of C stack before reaching bottom.
  script.DoString(
      "a = {} a.self = a a.b = {a = a}\n"
      "deep = {} local t = deep for i = 1, 200000 do t.next = {} t = t.next end bottom = t\n"
      "table.setconstant(a) table.setconstant(deep)\n"
      "r = table.isconstant(a.b) and table.isconstant(bottom)");
  EXPECT_TRUE(Global("r"));
}

TEST_F(ScriptConstantsTest, RegisterLibraryMarksItsTableUnlessAskedNotTo) {
  static const luaL_Reg kFunctions[] = {{"Nothing", [](lua_State*) { return 0; }},
                                        {nullptr, nullptr}};
  // The last argument decides the marking: true makes the library's table constant and, through
  // it, the functions inside; false leaves the table as it is.
  script.RegisterLibrary("CONSTLIB", kFunctions, true);
  script.RegisterLibrary("CONSOLE", kFunctions, false);
  script.DoString(
      "c, p, f = table.isconstant(CONSTLIB), table.isconstant(CONSOLE), "
      "table.isconstant(CONSTLIB.Nothing)");
  EXPECT_TRUE(Global("c"));
  EXPECT_FALSE(Global("p"));
  EXPECT_TRUE(Global("f"));
}

TEST_F(ScriptConstantsTest, ConstantObjectsOutliveEveryReference) {
  // Once t is nil only the weak table refers to the payload, and a weak value does not keep its
  // object alive. An ordinary table would be collected here and weak[1] would turn nil, so the
  // mark alone keeps it.
  script.DoString(
      "t = {payload = {}} table.setconstant(t) weak = setmetatable({}, {__mode = 'v'}) "
      "weak[1] = t.payload t = nil collectgarbage() collectgarbage()\n"
      "alive = weak[1] ~= nil");
  EXPECT_TRUE(Global("alive"));
}

TEST_F(ScriptConstantsTest, StackTopMarkingLeavesTheStack) {
  lua_State* L = script.GetState();
  const int top = script.GetTop();
  lua_newtable(L);
  ScriptMarkConstant(L, -1);
  // Marking must neither pop the table nor leave anything above it: the one extra slot is the new
  // table, still at -1 for the next check.
  EXPECT_EQ(script.GetTop(), top + 1);
  EXPECT_TRUE(ScriptIsConstant(L, -1));
  script.SetTop(top);
}

}  // namespace
