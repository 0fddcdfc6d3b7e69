// The list of what the engine calls in the game's scripts: docs/script-hooks.md
// stays in step with the code, every script name the engine uses is
// described beside one place that uses it, and the uses are found in each
// form the engine hands a name over in.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/luaref/ScriptHooks.h"

namespace {

std::string CommittedText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ProblemLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "  " + line + "\n";
  return out;
}

TEST(ScriptHooks, EveryNameTheEngineUsesIsDescribedAndTheCommittedListIsCurrent) {
  const luaref::HookReference hooks = luaref::GenerateHooks(luaref::ScanHookSources(
      VEX_SOURCE_DIR, luaref::RegisteredRoots(luaref::EngineRegistrations())));
  EXPECT_TRUE(hooks.problems.empty())
      << "Script names the engine uses need a \"// script ...\" annotation (tools/luaref/"
         "ScriptHooks.h):\n"
      << ProblemLines(hooks.problems);
  for (const char* name : {"`Game:Init`", "`Game_Tick`", "`Game_Tick2`", "`Game_PostRender`",
                           "`VexMenu:OpenMenu`", "`VexMenu_PrintGameVersion`", "`Game_GetMsg`",
                           "`Game.SwitchFire`", "`EXPLOSION`", "`Lev._Name`"})
    EXPECT_NE(hooks.markdown.find("| " + std::string(name) + " |"), std::string::npos) << name;
  EXPECT_TRUE(CommittedText(std::string(VEX_SOURCE_DIR) + "/" + luaref::kHooksPath) ==
              hooks.markdown)
      << luaref::kHooksPath << " is not what the annotations give; write it again with: "
      << "cmake --build --preset test --target lua_reference";
}

// One use in the code, and the problem the scan names without its
// annotation ("" when the form hands over no script name).
struct UseCase {
  const char* code;
  const char* missing;
};

TEST(ScriptHooks, AUseInEachFormWithoutItsAnnotationIsNamedWithItsPlace) {
  const UseCase kCases[] = {
      {R"c(GScript.Call("Game_Tick", 0, "%f", s);)c", "calls Game_Tick"},
      {R"c(CallScript("Game_Tick2", seconds);)c", "calls Game_Tick2"},
      {R"c(gamehooks::CallGame("OnPlay", {true});)c", "calls Game:OnPlay"},
      {R"c(CallMenuMethod("AfterControlChange", name);)c", "calls VexMenu:AfterControlChange"},
      {R"c(CallMenuHook("Levels_FillMap");)c", "calls Levels_FillMap"},
      {R"c(GScript.DoString("Game:OnSwitchToState( %d )", n);)c", "calls Game:OnSwitchToState"},
      {R"c(GScript.DoString("Game.SwitchFire[%d] = true", n);)c", "writes Game.SwitchFire"},
      {R"c(GScript.DoString(
             "Counter = Counter + 1");)c",
       "writes Counter"},
      {R"c(Run(std::string("Editor:OnMsg('") + event + "')");)c", "calls Editor:OnMsg"},
      {R"c(ScriptSetField(L, "Lev", "_Name");)c", "writes Lev._Name"},
      {R"c(lua_getglobal(L, "Hud");)c", "reads Hud"},
      {R"c(lua_getfield(L, LUA_GLOBALSINDEX, "ZJ_VERSION");)c", "reads ZJ_VERSION"},
      {R"c(GScript.Globals()["Cfg"]["Resolution"].GetString();)c", "reads Cfg.Resolution"},
      {R"c(GScript.QueueMessage("EXPLOSION", "%e", e);)c", "message EXPLOSION"},
      // The engine's own functions, Lua's, and names inside Lua strings are
      // no script names.
      {R"c(GScript.DoString("CONSOLE.AddMessage('Game:Quit()') print(1)");)c", ""},
      // Nor is a name in a comment.
      {"// GScript.Call(\"Game_Tick\", 0, nullptr);", ""},
      // A form's word inside a longer name is not the form.
      {R"c(MyCall("Game_Tick"); RunLater("Counter = 1");)c", ""},
      // A form after a string that holds a quote and the form's word, and
      // the second of two uses on one line.
      {R"c(Log("\"Call(\"", 1); CallScript("Game_Tick2", s);)c", "calls Game_Tick2"},
      {R"c(Run("A = 1"); Run ( "Counter = 1" );)c", "writes Counter"},
  };
  for (const UseCase& use : kCases) {
    luaref::HookScan scan;
    luaref::ScanHookText("engine/a.cpp", std::string("void F() {\n") + use.code + "\n}\n",
                         {"CONSOLE", "print"}, scan);
    const luaref::HookReference out = luaref::GenerateHooks(scan);
    std::string missing;
    for (const std::string& problem : out.problems)
      if (problem.find("with no") != std::string::npos) missing += problem + "\n";
    if (*use.missing == 0) {
      EXPECT_EQ(missing, "") << use.code;
      continue;
    }
    EXPECT_NE(missing.find("engine/a.cpp:2: the engine " + std::string(use.missing) + " with no"),
              std::string::npos)
        << use.code << "\n"
        << missing;
  }
}

// Long literals, as an embedded script or shader would be: a use handed
// over in one is found, and the literal's text is kept for the stale check.
// (The scan once overflowed the stack on a literal of some 20,000
// characters.)
TEST(ScriptHooks, AUseInALongLiteralIsFound) {
  const std::string filler(100000, 'x');
  const std::string code =
      "void F() {\n"
      "  const char* k = \"" +
      filler + "\\\"" + filler +
      "\";\n"
      "  GScript.DoString(\"local s = '" +
      filler +
      "'; Counter = 1\");\n"
      "}\n";
  luaref::HookScan scan;
  luaref::ScanHookText("engine/a.cpp", code, {}, scan);
  EXPECT_EQ(scan.uses.count("writes Counter"), 1u);
  EXPECT_EQ(scan.uses["writes Counter"], "engine/a.cpp:3");
  EXPECT_NE(scan.literals["engine/a.cpp"].find(filler + "\"" + filler), std::string::npos);
}

TEST(ScriptHooks, AnAnnotationIsReadWithItsContinuationAndCoversItsUse) {
  luaref::HookScan scan;
  luaref::ScanHookText("engine/a.cpp",
                       "void F() {\n"
                       "  // script calls Game_Tick(seconds,\n"
                       "  //   more), required: Each tick,\n"
                       "  //   first.\n"
                       "  GScript.Call(\"Game_Tick\", 0, \"%f\", s);\n"
                       "  // script reads Cfg: The settings.\n"
                       "  GScript.Globals()[\"Cfg\"][\"Resolution\"].GetString();\n"
                       "  lua_getglobal(L, \"Cfg\");\n"
                       "}\n",
                       {}, scan);
  const luaref::HookReference out = luaref::GenerateHooks(scan);
  EXPECT_TRUE(out.problems.empty()) << ProblemLines(out.problems);
  ASSERT_EQ(scan.hooks.size(), 2u);
  EXPECT_EQ(scan.hooks[0].name, "Game_Tick");
  EXPECT_EQ(scan.hooks[0].arguments, "seconds, more");
  EXPECT_TRUE(scan.hooks[0].required);
  EXPECT_EQ(scan.hooks[0].text, "Each tick, first.");
  EXPECT_EQ(scan.hooks[0].line, 2);
  EXPECT_NE(out.markdown.find("| `Game_Tick` | `seconds, more` | yes | Each tick, first. | "
                              "engine/a.cpp |"),
            std::string::npos)
      << out.markdown;
}

TEST(ScriptHooks, AStaleATwiceDescribedAndAMalformedAnnotationAreNamed) {
  luaref::HookScan scan;
  luaref::ScanHookText("engine/a.cpp",
                       "// script calls Game_Gone(): Nothing calls it.\n"
                       "// script calls Game_Tick(seconds): Once.\n"
                       "// script calls Game_Tick(seconds): Twice.\n"
                       "// script calls Game_Tick seconds without a colon\n"
                       "void F() { GScript.Call(\"Game_Tick\", 0, \"%f\", s); }\n",
                       {}, scan);
  const std::string problems = ProblemLines(luaref::GenerateHooks(scan).problems);
  EXPECT_NE(problems.find("engine/a.cpp:1: calls Game_Gone is described, but the code does not"),
            std::string::npos)
      << problems;
  EXPECT_NE(problems.find("engine/a.cpp:3: calls Game_Tick is described already at engine/a.cpp:2"),
            std::string::npos)
      << problems;
  EXPECT_NE(problems.find("engine/a.cpp:4: an annotation reads"), std::string::npos) << problems;
}

}  // namespace
