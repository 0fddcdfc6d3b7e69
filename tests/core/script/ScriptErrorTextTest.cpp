// What a script error says: the trace of a deep stack held to its ends, an
// error value that is no text said as the language shows it with its
// place, and a text the engine runs naming the function the scripts lack.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/script/ScriptReportedCall.h"

namespace {

class ScriptErrorText : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(script.Init());
    // Every value _ALERT is handed is kept, with its type.
    script.DoString("alerts, kinds = {}, {} "
                    "function _ALERT(m) table.insert(alerts, m) table.insert(kinds, type(m)) end");
  }

  // The alerts of one run of `text` (named "=game.lua").
  std::string AlertOf(const std::string& text) {
    script.DoString("alerts, kinds = {}, {}");
    script.DoBuffer(text.c_str(), "=game.lua");
    EXPECT_EQ(script.Globals()["alerts"].GetCount(), 1) << text;
    EXPECT_STREQ(script.Globals()["kinds"][1].GetString(), "string") << text;
    const char* alert = script.Globals()["alerts"][1].GetString();
    return alert ? alert : "";
  }

  static int Lines(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
  }

  Script script;
};

// A stack of more than 22 levels is named by its first 10 and its last 11
// with the count left out between (a runaway recursion's trace had a line
// for each of its 16,000 levels: 16,000 lines on the terminal, a box that
// took minutes to build and was taller than the screen). The depths around
// the cut: every level named up to 22, the cut from 23 on.
TEST_F(ScriptErrorText, ADeepTraceNamesItsEndsAndCountsTheRest) {
  // Levels: error, `depth` + 1 calls of R, the chunk.
  for (int depth : {0, 18, 19, 20, 21, 100}) {
    SCOPED_TRACE(depth);
    const int levels = depth + 3;
    const std::string alert = AlertOf(
        "function R(n) if n == 0 then error('deep') end return 1 + R(n - 1) end\nR(" +
        std::to_string(depth) + ")\n");
    ASSERT_EQ(alert.rfind("game.lua:1: deep\nstack traceback:\n[C]:-1:error\n", 0), 0u) << alert;
    EXPECT_EQ(alert.substr(alert.size() - 13), "game.lua:2:?\n") << alert;
    const std::string cut = "\n...(" + std::to_string(levels - 21) + " levels left out)\n";
    if (levels <= 22) {
      EXPECT_EQ(Lines(alert), 2 + levels) << alert;
      EXPECT_EQ(alert.find("left out"), std::string::npos) << alert;
    } else {
      EXPECT_EQ(Lines(alert), 2 + 22) << alert;
      // The first 10 levels, the line, the last 11.
      const size_t at = alert.find(cut);
      ASSERT_NE(at, std::string::npos) << alert;
      EXPECT_EQ(Lines(alert.substr(0, at + 1)), 2 + 10) << alert;
    }
  }

  // A runaway recursion stops at the language's limit: a few lines still.
  const std::string runaway = AlertOf("local function R(n) return 1 + R(n + 1) end\nR(1)\n");
  EXPECT_EQ(runaway.rfind("game.lua:1: stack overflow\nstack traceback:\n", 0), 0u) << runaway;
  EXPECT_TRUE(std::regex_search(runaway, std::regex("\n\\.\\.\\.\\(1[0-9]{4} levels left out\\)\n")))
      << runaway;
  EXPECT_LE(Lines(runaway), 24) << runaway;
}

// Any error value is an error said with its place (error({}) gave "(error
// object is not a string)" and the host's _ALERT failed on the table;
// error() gave an empty message): the value as tostring shows it after the
// place, and _ALERT is handed a text whatever was raised.
TEST_F(ScriptErrorText, AnErrorValueThatIsNoTextIsSaidWithItsPlace) {
  struct Case {
    const char* raise;
    const char* said;  // a pattern for the first line
  } cases[] = {
      {"error({})", "game\\.lua:2: table: 0x[0-9a-f]+"},
      {"error()", "game\\.lua:2: nil"},
      {"error(nil)", "game\\.lua:2: nil"},
      {"error(true)", "game\\.lua:2: true"},
      {"error(false, 2)", "game\\.lua:2: false"},
      {"error(print)", "game\\.lua:2: function: 0x[0-9a-f]+"},
      {"error(coroutine.create(F))", "game\\.lua:2: thread: 0x[0-9a-f]+"},
      {"error(42)", "game\\.lua:2: 42"},
      {"error('')", "game\\.lua:2: "},
      {"error('', 0)", "game\\.lua:2: \\(an empty error message\\)"},
      {"error(setmetatable({}, {__tostring = function() return 'my error' end}))",
       "game\\.lua:2: my error"},
      // A __tostring that fails, or gives no text, leaves the plain form.
      {"error(setmetatable({}, {__tostring = function() error('no') end}))",
       "game\\.lua:2: table: 0x[0-9a-f]+"},
      {"error(setmetatable({}, {__tostring = function() return {} end}))",
       "game\\.lua:2: table: 0x[0-9a-f]+"},
  };
  for (const Case& c : cases) {
    const std::string alert = AlertOf(std::string("function F()\n  ") + c.raise + "\nend\nF()\n");
    EXPECT_TRUE(std::regex_search(
        alert, std::regex(std::string("^") + c.said + "\nstack traceback:\n(\\[C\\]:-1:error\n)?"
                                                       "game\\.lua:2:F\ngame\\.lua:4:\\?\n$")))
        << c.raise << "\n" << alert;
  }
  // A value raised by the engine's own call of a script (pcall without a
  // handler, the stack gone) is said as text too, without a place.
  lua_State* L = script.GetState();
  script.DoString("alerts, kinds = {}, {} function Fails() error({}) end");
  lua_getglobal(L, "Fails");
  EXPECT_FALSE(CallScriptReported(script, 0, 0));
  EXPECT_STREQ(script.Globals()["kinds"][1].GetString(), "string");
  EXPECT_TRUE(std::regex_match(std::string(script.Globals()["alerts"][1].GetString()),
                               std::regex("table: 0x[0-9a-f]+")));
}

TEST_F(ScriptErrorText, EachErrorHandedOnIsCounted) {
  const unsigned before = ScriptErrorsReported();
  script.DoString("x = 1");
  EXPECT_EQ(ScriptErrorsReported(), before);
  script.DoString("error({})");
  script.DoString("x = = 1");
  EXPECT_EQ(ScriptErrorsReported(), before + 2);
}

// A text the engine runs that fails calling a function the scripts lack
// says the engine called it, as a call of the engine's does (a missing
// SaveGame:AfterLoadEntities said only "attempt to call method
// 'AfterLoadEntities' (a nil value)", below the script line that loaded
// the game). The function's own errors, and a script's text, keep the
// plain line.
TEST_F(ScriptErrorText, AnEngineTextCallingAFunctionTheScriptsLackNamesIt) {
  script.DoString(
      "SaveGame = {} Game = { Init = 5 } Cfg = {} function Cfg:Load() end "
      "Base = {} function Base:Hook() end Derived = setmetatable({}, {__index = Base}) "
      "Fails = {} function Fails:Hook() error('inside') end "
      "Strict = setmetatable({}, {__index = function() error('undeclared') end})");
  struct Case {
    const char* text;
    const char* traceback;  // the line after the message
  } cases[] = {
      {"SaveGame:AfterLoadEntities()",
       "stack traceback (the engine called SaveGame:AfterLoadEntities, which the scripts do not "
       "define):"},
      {"NoSuchTable:Hook()",
       "stack traceback (the engine called NoSuchTable:Hook, which the scripts do not define):"},
      {"Game:Init()",
       "stack traceback (the engine called Game:Init, which is a number, not a function):"},
      {"Game_Hook( 2 )",
       "stack traceback (the engine called Game_Hook, which the scripts do not define):"},
      {"Cfg:Load();Tweak:Load()",
       "stack traceback (the engine called Tweak:Load, which the scripts do not define):"},
      // The hook is there: its own error keeps the plain line.
      {"Fails:Hook()", "stack traceback:"},
      // Found through its metatable, as the language finds it.
      {"Derived:Hook(); error('after')", "stack traceback:"},
      // A lookup that fails names nothing.
      {"Strict:Hook()", "stack traceback:"},
      // After a quote nothing is read as a call of the engine's.
      {"Cfg:Load('a; Missing()') Missing()", "stack traceback:"},
  };
  for (const Case& c : cases) {
    script.DoString("alerts, kinds = {}, {}");
    script.DoString("%s", c.text);
    ASSERT_EQ(script.Globals()["alerts"].GetCount(), 1) << c.text;
    const std::string alert = script.Globals()["alerts"][1].GetString();
    const size_t line = alert.find('\n');
    ASSERT_NE(line, std::string::npos) << alert;
    EXPECT_EQ(alert.substr(line + 1, alert.find('\n', line + 1) - line - 1), c.traceback)
        << c.text << "\n" << alert;
  }
  // The scripts' own DoString of the same text is no call of the engine's.
  script.DoString("alerts, kinds = {}, {}");
  script.DoBuffer("DoString('SaveGame:AfterLoadEntities()')", "=game.lua");
  ASSERT_EQ(script.Globals()["alerts"].GetCount(), 1);
  EXPECT_NE(std::string(script.Globals()["alerts"][1].GetString()).find("\nstack traceback:\n"),
            std::string::npos);
}

// The outermost call's trace is held alike, and its error value said as
// text with its place.
void RunFailingTick(const char* body) {
  Script s;
  if (!s.Init()) std::_Exit(99);
  s.DoString("function _ALERT(m) io.stderr:write('ALERT<', type(m), ':', m, '>') end");
  s.DoBuffer((std::string("function Game_Tick()\n") + body + "\nend\n").c_str(), "=game.lua");
  s.Call("Game_Tick", 0, "");
  std::_Exit(0);  // not reached when the call fails
}

TEST(ScriptErrorTextDeathTest, AFailingEngineCallSaysAnyErrorValueAndHoldsItsTrace) {
  EXPECT_EXIT(RunFailingTick("  error({})"), testing::ExitedWithCode(1),
              "ALERT<string:game\\.lua:2: table: 0x[0-9a-f]+\nstack traceback \\(the engine "
              "called Game_Tick\\):\n\\[C\\]:-1:error\ngame\\.lua:2:\\?\n>");
  EXPECT_EXIT(RunFailingTick("  local function R(n) return 1 + R(n + 1) end\n  R(1)"),
              testing::ExitedWithCode(1),
              "ALERT<string:game\\.lua:2: stack overflow\nstack traceback \\(the engine called "
              "Game_Tick\\):\n(game\\.lua:2:R\n){10}\\.\\.\\.\\([0-9]+ levels left out\\)\n"
              "(game\\.lua:2:R\n){9}game\\.lua:2:R\ngame\\.lua:3:\\?\n>");
}

}  // namespace
