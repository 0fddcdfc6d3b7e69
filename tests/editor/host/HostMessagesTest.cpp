// What the host says when something goes wrong, seen as a user sees it:
// the program run on the sample game in a tree of the test's own, its
// terminal, its log file and its script error log read afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/editor/host/HostProcess.h"

namespace {

using hostprocess::ReadWhole;
using hostprocess::RunResult;
using hostprocess::WriteWhole;

class HostMessages : public testing::Test {
 protected:
  void SetUp() override {
    root = hostprocess::NewTree();
    ASSERT_FALSE(root.empty());
    ASSERT_TRUE(WriteWhole(root + "/Bin/quick.ini", "QuitAfterFrames = 3\n"));
  }
  void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }

  // The sample game with a script of the test's own run after its loader's.
  void AddScript(const std::string& text) {
    ASSERT_TRUE(hostprocess::OwnData(root));
    const std::string loader = root + "/Data/lscripts/loader.lua";
    const std::string run = "DoFile(\"../Data/LScripts/Mine.lua\")\n";
    const std::string loads = ReadWhole(loader);
    if (loads.find(run) == std::string::npos) {
      ASSERT_TRUE(WriteWhole(loader, loads + run));
    }
    ASSERT_TRUE(WriteWhole(root + "/Data/lscripts/mine.lua", text));
  }

  // The sample game with `script` after its loader's, run on quick.ini
  // with no script_error.log from a run before; it ends with status 1.
  RunResult RunFailing(const std::string& script) {
    AddScript(script);
    std::remove((root + "/Bin/script_error.log").c_str());
    const RunResult run = Run("-cfg quick.ini");
    EXPECT_EQ(run.status, 1) << run.out;
    return run;
  }

  RunResult Run(const std::string& arguments) {
    return hostprocess::RunEditor(root, arguments,
                                  "SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" +
                                      root + "/registry.ini' timeout 120");
  }

  // Each text on the run's terminal and in its log file.
  void ExpectSaid(const RunResult& run, const std::vector<std::string>& said) {
    const std::string log = ReadWhole(root + "/Bin/vexador.log");
    for (const std::string& text : said) {
      EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
      EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
  }

  std::string root;
};

// A script error in a per-frame function says the Lua message, the file,
// the line and the trace in the box, in script_error.log and on the
// terminal (the box said only "./Data/LScripts/Mine.lua:4:?", the message
// came later on stderr alone); a per-frame function the scripts lack is
// named (the box said "Unknown error" and no more).
TEST_F(HostMessages, AScriptErrorInATickSaysTheMessageAndWhere) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> said;  // on the terminal and in the log file (a message's
                                    // lines after its first indented)
    std::vector<std::string> logged;  // in script_error.log
  } cases[] = {
      {"a misspelled call",
       "local Tick = Game_Tick\n"
       "function Game_Tick(seconds)\n"
       "\tTick(seconds)\n"
       "\tENTITY.SetPositon(1, 0, 0, 0)\n"
       "end\n",
       {"[Script Error] [string \"../Data/LScripts/Mine.lua\"]:4: attempt to call field "
        "'SetPositon' (a nil value)\n"
        "  stack traceback (the engine called Game_Tick):\n"
        "  [string \"../Data/LScripts/Mine.lua\"]:4:?\n"},
       {":\n[string \"../Data/LScripts/Mine.lua\"]:4: attempt to call field 'SetPositon' (a "
        "nil value)\nstack traceback (the engine called Game_Tick):\n"
        "[string \"../Data/LScripts/Mine.lua\"]:4:?\n"}},
      {"a function the engine calls is missing",
       "Game_Tick2 = nil\n",
       {"[LUA CRITICAL ERROR] Unknown error\n  the engine called Game_Tick2, which the scripts "
        "do not define (attempt to call a nil value)\n"},
       {}},
      {"a function the engine calls is no function",
       "Game_Tick2 = 5\n",
       {"[LUA CRITICAL ERROR] Unknown error\n  the engine called Game_Tick2, which is a number, "
        "not a function (attempt to call a number value)\n"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunFailing(c.script);
    ExpectSaid(run, c.said);
    const std::string errors = ReadWhole(root + "/Bin/script_error.log");
    for (const std::string& text : c.logged)
      EXPECT_NE(errors.find(text), std::string::npos) << text << "\n" << errors;
    EXPECT_EQ(run.out.find("Sample game: 3 ticks"), std::string::npos) << run.out;
  }
}

// A script error while the game starts says the message, the file, the
// line and the trace wherever it happens, and a headless run ends there as
// a failure that says so (an error in Game:Init had no trace, and the game
// played on half made and ended with status 0); an error in the loader, or
// in a file it runs, is the one the run ends on (a syntax error in
// Loader.lua was followed by eight more errors, each of a table it never
// made, and the end "the engine called Game_GC ... Fatal"). The terminal
// and the log leave out the box's "Press \"Retry\" to Debug.": they have no
// such button.
TEST_F(HostMessages, AScriptErrorAtTheStartSaysWhereAndEndsTheRun) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> said;
    const char* end;
  } cases[] = {
      {"in Game:Init",
       "function Game:Init()\n"
       "\tENTITY.SetPositon(1, 1, 1, 1)\n"
       "end\n",
       {"[Script Error] [string \"../Data/LScripts/Mine.lua\"]:2: attempt to call field "
        "'SetPositon' (a nil value)\n"
        "  stack traceback:\n"
        "  [string \"../Data/LScripts/Mine.lua\"]:2:Init\n"
        "  [string \"Game:Init()\"]:1:?\n"},
       "VexEditor: the game did not start: a script error while it started (the first one "
       "above); closing"},
      {"in a file the loader runs",
       "local t = nil\n"
       "t.x = 1\n",
       {"[Script Error] [string \"../Data/LScripts/Mine.lua\"]:2: attempt to index local 't' "
        "(a nil value)\n"
        "  stack traceback:\n"
        "  [string \"../Data/LScripts/Mine.lua\"]:2:?\n"
        "  [C]:-1:DoFile\n"
        "  [string \"../Data/LScripts/Loader.lua\"]:"},
       "VexEditor: the game's scripts did not load (../Data/LScripts/Loader.lua failed, above); "
       "closing"},
      {"a syntax error in a file the loader runs",
       "x = = 1\n",
       {"[Script Error] [string \"../Data/LScripts/Mine.lua\"]:1: unexpected symbol near '='\n"
        "  stack traceback:\n"
        "  [C]:-1:DoFile\n"
        "  [string \"../Data/LScripts/Loader.lua\"]:"},
       "VexEditor: the game's scripts did not load (../Data/LScripts/Loader.lua failed, above); "
       "closing"},
      // An error value that is no text is said with its place as the
      // language shows it (the table gave "(error object is not a string)"
      // and "_ALERT failed", and the game played on with status 0; nil gave
      // an empty "[Script Error] " line).
      {"error({}) in Game:Init",
       "function Game:Init()\n"
       "\terror({})\n"
       "end\n",
       {"[Script Error] [string \"../Data/LScripts/Mine.lua\"]:2: table: 0x",
        "\n  stack traceback:\n"
        "  [C]:-1:error\n"
        "  [string \"../Data/LScripts/Mine.lua\"]:2:Init\n"
        "  [string \"Game:Init()\"]:1:?\n"},
       "VexEditor: the game did not start: a script error while it started (the first one "
       "above); closing"},
      {"error() in Game:Init",
       "function Game:Init()\n"
       "\terror()\n"
       "end\n",
       {"[Script Error] [string \"../Data/LScripts/Mine.lua\"]:2: nil\n  stack traceback:\n"},
       "VexEditor: the game did not start: a script error while it started (the first one "
       "above); closing"},
      {"error({}) in a file the loader runs",
       "error({})\n",
       {"[Script Error] [string \"../Data/LScripts/Mine.lua\"]:1: table: 0x",
        "\n  stack traceback:\n"
        "  [C]:-1:error\n"
        "  [string \"../Data/LScripts/Mine.lua\"]:1:?\n"
        "  [C]:-1:DoFile\n"},
       "VexEditor: the game's scripts did not load (../Data/LScripts/Loader.lua failed, above); "
       "closing"},
      {"error(true) in a file the loader runs",
       "error(true)\n",
       {"[Script Error] [string \"../Data/LScripts/Mine.lua\"]:1: true\n"},
       "VexEditor: the game's scripts did not load (../Data/LScripts/Loader.lua failed, above); "
       "closing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunFailing(c.script);
    ExpectSaid(run, c.said);
    EXPECT_NE(run.out.find(c.end), std::string::npos) << run.out;
    // A start that failed is not said to have started (it said "state 2
    // (single player) started" before "the game did not start").
    EXPECT_EQ(run.out.find("state 2 (single player) started"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("_ALERT failed"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("[Script Error] \n"), std::string::npos) << run.out;
    EXPECT_NE(ReadWhole(root + "/Bin/script_error.log").find(":\n[string \"../Data/LScripts/"),
              std::string::npos);
    EXPECT_EQ(run.out.find("[Script Error]"), run.out.rfind("[Script Error]")) << run.out;
    EXPECT_EQ(run.out.find("Press \"Retry\""), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Sample game: 3 ticks"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Fatal"), std::string::npos) << run.out;
  }

  // A syntax error in the loader itself.
  const std::string loader = root + "/Data/lscripts/loader.lua";
  ASSERT_TRUE(WriteWhole(loader, ReadWhole(loader) + "x = = 1\n"));
  const RunResult run = Run("-cfg quick.ini");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("[Script Error] [string \"../Data/LScripts/Loader.lua\"]:"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(": unexpected symbol near '='\n  stack traceback:\n  (the engine ran "
                         "it)\nVexEditor: the game's scripts did not load"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("[Script Error]"), run.out.rfind("[Script Error]")) << run.out;
  EXPECT_EQ(run.out.find("Game_GC"), std::string::npos) << run.out;
}

// A runaway recursion's trace names its first 10 levels and its last 11,
// with the count of those left out between, on the terminal, in the log
// and in script_error.log (it named each of its 16,000 levels: 16,000
// lines, and a record that filled script_error.log's cap of 64 KB, cut in
// the middle of a line). In Game:Init the run ends as a start that failed;
// in Game_Tick as a failing call of the engine's.
TEST_F(HostMessages, ARunawayRecursionSaysAShortTraceAndEndsTheRun) {
  struct Case {
    const char* name;
    const char* script;
    const char* said;
    int levelsOfR;  // the first 10 and those of the last 11
    const char* end;
  } cases[] = {
      {"in Game:Init",
       "function Game:Init()\n"
       "\tlocal function R(n) return 1 + R(n + 1) end\n"
       "\tR(1)\n"
       "end\n",
       "[Script Error] [string \"../Data/LScripts/Mine.lua\"]:2: stack overflow\n"
       "  stack traceback:\n",
       10 + 9,
       // Not "state 2 (single player) started".
       "]:1:?\nstate 2 (single player): a script error while it started (above)\n"
       "VexEditor: the game did not start: a script error while it started (the first one "
       "above); closing\n"},
      {"in Game_Tick",
       "function Game_Tick(seconds)\n"
       "\tlocal function R(n) return 1 + R(n + 1) end\n"
       "\tR(1)\n"
       "end\n",
       "[Script Error] [string \"../Data/LScripts/Mine.lua\"]:2: stack overflow\n"
       "  stack traceback (the engine called Game_Tick):\n",
       10 + 10, "\nFatal: [string \"../Data/LScripts/Mine.lua\"]:2: stack overflow\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunFailing(c.script);
    const std::string log = ReadWhole(root + "/Bin/vexador.log");
    const std::string errors = ReadWhole(root + "/Bin/script_error.log");
    for (const std::string* text : {&run.out, &log}) {
      const size_t at = text->find(c.said);
      ASSERT_NE(at, std::string::npos) << *text;
      // The message's lines (those after its first indented).
      size_t end = at;
      do end = text->find('\n', end + 1);
      while (end != std::string::npos && end + 1 < text->size() && (*text)[end + 1] == ' ');
      const std::string trace = text->substr(at, end - at);
      int levels = 0;
      for (size_t r = trace.find("Mine.lua\"]:2:R\n"); r != std::string::npos;
           r = trace.find("Mine.lua\"]:2:R\n", r + 1))
        ++levels;
      EXPECT_EQ(levels, c.levelsOfR) << trace;
      EXPECT_NE(trace.find("\n  ...("), std::string::npos) << trace;
      EXPECT_NE(trace.find(" levels left out)\n"), std::string::npos) << trace;
    }
    EXPECT_NE(run.out.find(c.end), std::string::npos) << run.out;
    // One record, whole.
    EXPECT_LT(errors.size(), 4096u) << errors;
    EXPECT_NE(errors.find(":\n[string \"../Data/LScripts/Mine.lua\"]:2: stack overflow\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.substr(errors.size() - 2), "\n\n") << errors;
  }
}

// A script_error.log that reached its limit in runs before is set aside at
// the start, and this run's error is logged in a new one (a full log took
// no record in any later run: every later error was lost).
TEST_F(HostMessages, AFullScriptErrorLogIsSetAsideAndTheRunsErrorIsLogged) {
  const std::string log = root + "/Bin/script_error.log";
  ASSERT_EQ(std::system(("truncate -s 16M '" + log + "'").c_str()), 0);
  AddScript("function Game:Init()\n\terror('first')\nend\n");
  const RunResult run = Run("-cfg quick.ini");
  ExpectSaid(run, {"script errors: script_error.log was full: it is script_error.log.old now, and "
                   "this run's errors begin a new one"});
  EXPECT_NE(ReadWhole(log).find(":\n[string \"../Data/LScripts/Mine.lua\"]:2: first\n"),
            std::string::npos);
  EXPECT_EQ(ReadWhole(log + ".old").size(), 16u * 1024 * 1024);
}

// A text the engine runs for a hook the scripts lack says the engine called
// it, as a function the engine calls does (a missing
// SaveGame:AfterLoadEntities said only "attempt to call method
// 'AfterLoadEntities'", under the script line that loaded the game).
TEST_F(HostMessages, AMissingHookSaysTheEngineCalledIt) {
  AddScript("SaveGame.AfterLoadEntities = nil\n");
  const RunResult run = Run("-cfg quick.ini");
  ExpectSaid(run, {"[Script Error] [string \"SaveGame:AfterLoadEntities()\"]:1: attempt to call "
                   "method 'AfterLoadEntities' (a nil value)\n"
                   "  stack traceback (the engine called SaveGame:AfterLoadEntities, which the "
                   "scripts do not define):\n"
                   "  [string \"SaveGame:AfterLoadEntities()\"]:1:?\n"
                   "  [C]:-1:LoadGame\n"});
}

// What a script asks for and does not get is named with where it is
// looked for: a missing sound file once by its name (Play2D answered -1
// without a word), a missing DoFile file with the script line that asked
// (only the file was named). WORLD.GetFileName() names the level without
// its folder after "+map" as after LoadMap (it gave "../Data/maps/..."
// after "+map"), and the sample's walker walks its level's walk map (it
// was looked for beside the program, so it walked straight through walls).
TEST_F(HostMessages, WhatAScriptAsksForAndDoesNotGetIsNamed) {
  AddScript(
      "local Init = Game.Init\n"
      "function Game:Init()\n"
      "\tprint(\"Mine: at the start \" .. tostring(WORLD.GetFileName()))\n"
      "\tInit(self)\n"
      "\tprint(\"Mine: after the game's load \" .. tostring(WORLD.GetFileName()))\n"
      "\tfor i = 1, 3 do SOUND.Play2D(\"nosuch\") end\n"
      "\tDoFile(\"../Data/LScripts/NoSuch.lua\")\n"
      "end\n");
  const RunResult run = Run("-cfg quick.ini +map ../Data/maps/tworooms.mpk");
  EXPECT_EQ(run.status, 0) << run.out;
  for (const char* said : {
           "Mine: at the start tworooms.mpk\n",
           "Mine: after the game's load tworooms.mpk\n",
           "sound: ../Data/Sounds/nosuch.wav not played: the file is missing or holds no sound "
           "this engine plays (said once)\n",
           "File not found: ../Data/LScripts/NoSuch.lua (asked for at [string "
           "\"../Data/LScripts/Mine.lua\"]:7)",
           "Sample game: the walker sets out on ../Data/maps/tworooms.wps: a route of ",
       })
    EXPECT_NE(run.out.find(said), std::string::npos) << said << "\n" << run.out;
  const size_t sound = run.out.find("nosuch.wav");
  EXPECT_EQ(sound, run.out.rfind("nosuch.wav")) << run.out;
  EXPECT_EQ(run.out.find("no route"), std::string::npos) << run.out;
}

// The sample's walker finds its level's walk map and walks its route to
// the store's corner (the walk map was looked for beside the program, so
// it had no route). 1800 ticks at most 120 a second: the load at tick
// 1200, which starts it again, comes after 10 s of game time at least, and
// the 15 m route at 2 m/s takes 7.6 s.
TEST_F(HostMessages, TheSampleWalkerWalksItsLevelsWalkMap) {
  ASSERT_TRUE(WriteWhole(root + "/Bin/long.ini", "QuitAfterFrames = 1800\nSampleFigure = false\n"));
  const RunResult run = Run("-cfg long.ini +maxfps 120");
  EXPECT_EQ(run.status, 0) << run.out;
  const size_t set = run.out.find(
      "Sample game: the walker sets out on ../Data/maps/tworooms.wps: a route of 15.");
  const size_t reached = run.out.find("Sample game: the walker reached 14.9 0.5 6.8\n");
  EXPECT_NE(set, std::string::npos) << run.out;
  EXPECT_NE(reached, std::string::npos) << run.out;
  EXPECT_LT(set, reached) << run.out;
}

// A single-player "+map" that does not load says so once and ends the run
// as a failure, as a server whose map does not load does (it said "not
// loaded: missing", then "0 meshes", then played the game's own level and
// ended with status 0).
TEST_F(HostMessages, ASinglePlayerMapThatDoesNotLoadSaysSoAndEnds) {
  const RunResult run = Run("-cfg quick.ini +map ../Data/maps/nosuch.mpk");
  EXPECT_EQ(run.status, 1) << run.out;
  const std::string said = "level: map pack ../Data/maps/nosuch.mpk not loaded: missing\n";
  const size_t at = run.out.find(said);
  EXPECT_NE(at, std::string::npos) << run.out;
  // The closing line names the path the level was looked for at (it said
  // only "did not load"); nothing else speaks of it.
  const std::string closing = "VexEditor: the level +map names did not load: "
                              "../Data/maps/nosuch.mpk (looked for as " +
                              root + "/Bin/../Data/maps/nosuch.mpk); closing\n";
  const size_t closed = run.out.find(closing);
  EXPECT_NE(closed, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("nosuch", at + said.size()), closed + closing.find("nosuch")) << run.out;
  EXPECT_EQ(run.out.find("nosuch", closed + closing.size()), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Sample game: level"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("0 meshes"), std::string::npos) << run.out;
}

// The scripts' prints reach the log file too, and a piped run shows them
// in order among the log's own lines (stdout was fully buffered, so every
// print came after the last report line).
TEST_F(HostMessages, PrintsReachTheLogFileAndComeInOrder) {
  const RunResult run = Run("-cfg quick.ini");
  EXPECT_EQ(run.status, 0) << run.out;
  const size_t started = run.out.find("state 2 (single player) started");
  const size_t print = run.out.find("Sample game: 3 ticks, ");
  const size_t closed = run.out.find("state 0 (shut down)");
  EXPECT_LT(started, print) << run.out;
  EXPECT_LT(print, closed) << run.out;
  EXPECT_NE(closed, std::string::npos) << run.out;
  const std::string log = ReadWhole(root + "/Bin/vexador.log");
  EXPECT_NE(log.find("Sample game: 3 ticks, "), std::string::npos) << log;
  EXPECT_LT(log.find("Sample game: 3 ticks, "), log.find("state 0 (shut down)")) << log;
}

// A time demo whose recording is not there says so, and the run ends as a
// failure (it said only "playing the recording nosuch as a time demo",
// played the game and ended with status 0).
TEST_F(HostMessages, ATimeDemoWhoseRecordingIsMissingSaysSoAndFails) {
  ASSERT_TRUE(WriteWhole(root + "/Bin/demo.ini",
                         "QuitAfterFrames = 300\nPlayDemo = \"nosuch\"\nQuitAfterDemo = 1\n"));
  const RunResult run = Run("-cfg demo.ini");
  EXPECT_EQ(run.status, 1) << run.out;
  for (const char* said :
       {"Demo \"nosuch\": ../Recordings/nosuch.zjd is not there (or cannot be read); not playing.",
        "Sample game: the recording nosuch did not play"})
    EXPECT_NE(run.out.find(said), std::string::npos) << said << "\n" << run.out;
  EXPECT_EQ(run.out.find("Sample game: 300 ticks"), std::string::npos) << run.out;
}

// A -cfg name that does not end in .ini is not read, and the log says so
// (it was passed over silently); config.ini is read instead.
TEST_F(HostMessages, AConfigurationNameNotEndingInIniIsSaidToBeIgnored) {
  ASSERT_TRUE(WriteWhole(root + "/Bin/config.ini", "QuitAfterFrames = 3\n"));
  const RunResult run = Run("-cfg ../Data/my.cfg");
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string said =
      "configuration: -cfg ../Data/my.cfg ignored: the file's name must end in .ini";
  EXPECT_NE(run.out.find(said), std::string::npos) << run.out;
  EXPECT_NE(ReadWhole(root + "/Bin/vexador.log").find(said), std::string::npos);
  EXPECT_NE(run.out.find("configuration: config.ini ("), std::string::npos) << run.out;
}

// Options the host does not know are named and the game starts without
// them (they started it without a word); an ignored -cfg or -lscripts
// names only what it ignored, and the options after it apply; a script
// pack that is missing is said, and the scripts' folder serves.
TEST_F(HostMessages, WhatTheHostDoesNotUnderstandIsNamedAndTheGameStarts) {
  struct Case {
    const char* arguments;
    std::vector<std::string> said;
    std::vector<std::string> unsaid;
  } cases[] = {
      {"-cfg quick.ini -edtor --frobnicate -v -help +mapp x +maxfps abc",
       {"VexEditor: the host did not understand -edtor: ignored (VexEditor --help lists the "
        "options)",
        "VexEditor: the host did not understand --frobnicate: ignored",
        "VexEditor: the host did not understand -v: ignored",
        "VexEditor: the host did not understand -help: ignored",
        "VexEditor: the host did not understand +mapp x: ignored",
        "VexEditor: the host did not understand +maxfps abc: +maxfps takes a whole number; "
        "ignored"},
       {}},
      {"-lscripts x.mpk -cfg quick.ini",
       {"scripts: -lscripts x.mpk ignored: the pack's name must end in .pak; lscripts.pak is read"},
       {"x.mpk -cfg"}},
      {"-cfg quick.ini -lscripts nosuch.pak",
       {"scripts: the pack ../data/nosuch.pak is missing: the scripts are read from the folder "
        "../data/lscripts/"},
       {"did not understand"}},
      // A second -cfg or -lscripts is named (it was dropped without a word).
      {"-cfg quick.ini -cfg b.ini -lscripts lscripts.pak -lscripts b.pak",
       {"configuration: -cfg b.ini ignored: only the first -cfg is read (quick.ini)",
        "scripts: -lscripts b.pak ignored: only the first -lscripts is read (lscripts.pak)"},
       {"did not understand"}},
  };
  for (const Case& c : cases) {
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments << "\n" << run.out;
    EXPECT_NE(run.out.find("Sample game: 3 ticks"), std::string::npos)
        << c.arguments << "\n" << run.out;
    const std::string log = ReadWhole(root + "/Bin/vexador.log");
    for (const std::string& said : c.said) {
      EXPECT_NE(run.out.find(said), std::string::npos) << said << "\n" << run.out;
      EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
    }
    for (const std::string& unsaid : c.unsaid)
      EXPECT_EQ(run.out.find(unsaid), std::string::npos) << unsaid << "\n" << run.out;
  }

  // The -cfg is ignored and the +map after it applies: there is no such
  // level, and the run says so.
  ASSERT_TRUE(WriteWhole(root + "/Bin/config.ini", "QuitAfterFrames = 3\n"));
  const RunResult map = Run("-cfg q.cfg +map nosuchlevel");
  EXPECT_NE(map.out.find("configuration: -cfg q.cfg ignored: the file's name must end in .ini"),
            std::string::npos)
      << map.out;
  EXPECT_EQ(map.out.find("q.cfg +map"), std::string::npos) << map.out;
  // It names the path it looked for (it said only "did not load").
  EXPECT_NE(map.out.find("the level +map names did not load: nosuchlevel (looked for as " + root +
                         "/Bin/nosuchlevel); closing"),
            std::string::npos)
      << map.out;
}

}  // namespace
