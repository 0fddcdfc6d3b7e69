#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/DynamicArray.h"
#include "editor/host/HostCommandLine.h"

namespace {

std::string Text(const String& s) { return s.AsChar() ? s.AsChar() : ""; }

// The arguments as main receives them, the program first.
struct Args {
  explicit Args(std::vector<std::string> list) : strings(std::move(list)) {
    strings.insert(strings.begin(), "/games/vex/Bin/VexEditor");
    for (const std::string& s : strings) pointers.push_back(s.c_str());
  }
  int argc() const { return int(pointers.size()); }
  const char* const* argv() const { return pointers.data(); }
  HostOptions Parse() const { return ParseHostArguments(argc(), argv()); }
  std::vector<std::string> strings;
  std::vector<const char*> pointers;
};

TEST(HostCommandLine, ConfigurationFileNames) {
  struct Case {
    std::vector<std::string> args;
    const char* cfg;
  } cases[] = {
      {{"-cfg", "myserver.ini"}, "myserver.ini"},
      {{"-cfg", "   spaced.ini  ", "-dedicated"}, "spaced.ini"},  // blanks at both ends dropped
      {{"-cfg", "my", "server.ini"}, "my server.ini"},             // the rest of the line
      {{"-cfg", "noextension"}, ""},                               // ignored without ".ini"
      {{"-cfg"}, ""},                                              // last: nothing read
      {{"-cfg", ""}, ""},
      {{"-cfg", "a.ini.ini"}, "a.ini"},  // up to the first ".ini"
      {{"-cfgx.ini"}, ""},               // not the option itself
      {{"-dedicated"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(Args(c.args).Parse().cfgFile), c.cfg) << c.args[0];
}

TEST(HostCommandLine, ScriptPackNames) {
  struct Case {
    std::vector<std::string> args;
    const char* pack;
  } cases[] = {
      {{"-lscripts", "test.pak"}, "test.pak"},
      {{"-lscripts", " other.pak", "-start"}, "other.pak"},
      {{"-lscripts", "test"}, ""},
      {{"-lscripts"}, ""},
      {{"-lscripts.pak"}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(Args(c.args).Parse().scriptPack), c.pack) << c.args[0];
}

TEST(HostCommandLine, ScriptTextIsTheRestOfTheLine) {
  struct Case {
    std::vector<std::string> args;
    bool script;
    const char* text;
  } cases[] = {
      {{"-script", "print(1)"}, true, "print(1)"},
      {{"-dedicated", "-script", "x = 1", "-cfg", "a.ini"}, true, "x = 1 -cfg a.ini"},
      {{"-script", "print('a \"b\"')"}, true, "print('a \"b\"')"},
      {{"-script"}, true, ""},
      {{"-cfg", "a.ini"}, false, ""},
  };
  for (const Case& c : cases) {
    const HostOptions options = Args(c.args).Parse();
    EXPECT_EQ(options.script, c.script) << c.args[0];
    EXPECT_EQ(Text(options.scriptText), c.text) << c.args[0];
  }
}

// "-cfg" and "-lscripts" without their ending name nothing; what they were
// given is kept, so the start-up can say it was ignored.
TEST(HostCommandLine, IgnoredValuesAreKept) {
  struct Case {
    std::vector<std::string> args;
    const char* cfg;
    const char* cfgIgnored;
    const char* packIgnored;
  } cases[] = {
      {{"-cfg", "../Data/my.cfg"}, "", "../Data/my.cfg", ""},
      {{"-cfg", "a.ini"}, "a.ini", "", ""},
      {{"-cfg"}, "", "", ""},
      // Only the words up to the next option are ignored: the options
      // after them are read.
      {{"-lscripts", "mine.zip", "+maxfps", "30"}, "", "", "mine.zip"},
      {{"-cfg", "q.cfg", "+map", "m"}, "", "q.cfg", ""},
      {{"-lscripts", "x.mpk", "-cfg", "q.ini"}, "q.ini", "", "x.mpk"},
      {{"-cfg", "my", "q.cfg", "-dedicated"}, "", "my q.cfg", ""},
      {{"-cfg", "+map", "m"}, "", "", ""},
  };
  for (const Case& c : cases) {
    const HostOptions options = Args(c.args).Parse();
    EXPECT_EQ(Text(options.cfgFile), c.cfg) << c.args[0];
    EXPECT_EQ(Text(options.cfgIgnored), c.cfgIgnored) << c.args[0];
    EXPECT_EQ(Text(options.scriptPackIgnored), c.packIgnored) << c.args[0];
  }
}

// What neither the host nor the engine reads is named, each piece once
// (they started the game without a word).
TEST(HostCommandLine, WhatIsNotUnderstoodIsKept) {
  using Said = std::vector<std::pair<std::string, std::string>>;  // words, why
  struct Case {
    std::vector<std::string> args;
    Said said;
  } cases[] = {
      {{"-edtor"}, {{"-edtor", ""}}},
      {{"--frobnicate"}, {{"--frobnicate", ""}}},
      {{"-v"}, {{"-v", ""}}},
      {{"-help"}, {{"-help", ""}}},
      {{"+mapp", "x"}, {{"+mapp x", ""}}},
      {{"+maxfps", "abc"}, {{"+maxfps abc", "+maxfps takes a whole number"}}},
      {{"+hwclass", "nv99", "+map", "m"},
       {{"+hwclass nv99", "+hwclass takes tnl, nv20, nv25, r200, nv30 or nv40"}}},
      {{"+map"}, {{"+map", "it takes a value"}}},
      {{"-cfg"}, {{"-cfg", "it takes a file name ending in .ini"}}},
      {{"-lscripts", "-editor"}, {{"-lscripts", "it takes a pack name ending in .pak"}}},
      {{"mymap", "words", "+maxfps", "30", "-edtor", "-dedicated"},
       {{"mymap words", ""}, {"-edtor", ""}}},
      {{"-edtor", "-script", "-v"}, {{"-edtor", ""}}},
      // Everything read: the host's options with their values, the
      // engine's with theirs (whatever they look like), flags of both.
      {{"-cfg", "my", "server.ini", "-dedicated", "-start", "+map", "-edtor", "+name", "x y",
        "+private", "+spectatorsource", "+spectatorport", "3000", "-editor", "-h", "--version"},
       {}},
      {{"-lscripts", "a.pak", "+maxfps", "0", "+speed", "9", "+hwclass", "NV30"}, {}},
      // Ignored values are said as such (cfgIgnored), not again here.
      {{"-cfg", "q.cfg", "+map", "m"}, {}},
      {{"-script", "-edtor", "x"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    const HostOptions options = Args(c.args).Parse();
    Said said;
    for (const HostOptions::NotUnderstood& word : options.notUnderstood)
      said.push_back({Text(word.words), Text(word.why)});
    EXPECT_EQ(said, c.said) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

// Only the first -cfg and the first -lscripts are read; each later one is
// kept with its words, to be named (a second -cfg was dropped without a
// word), and is not taken for something not understood.
TEST(HostCommandLine, ASecondCfgOrScriptPackIsKeptAsIgnored) {
  using Words = std::vector<std::string>;
  struct Case {
    std::vector<std::string> args;
    const char* cfg;
    Words cfgRepeated;
    Words packRepeated;
  } cases[] = {
      {{"-cfg", "a.ini", "-cfg", "b.ini"}, "a.ini", {"-cfg b.ini"}, {}},
      {{"-cfg", "a.ini", "-cfg", "b", "c.ini", "+map", "m"}, "a.ini", {"-cfg b c.ini"}, {}},
      // One without its ending, or with nothing after it, is named alike.
      {{"-cfg", "a.ini", "-cfg", "b.cfg", "+map", "m"}, "a.ini", {"-cfg b.cfg"}, {}},
      {{"-cfg", "a.ini", "-cfg"}, "a.ini", {"-cfg"}, {}},
      {{"-cfg", "a.ini", "-cfg", "b.ini", "-cfg", "c.ini"}, "a.ini", {"-cfg b.ini", "-cfg c.ini"},
       {}},
      {{"-lscripts", "a.pak", "-cfg", "a.ini", "-lscripts", "b.pak"}, "a.ini", {},
       {"-lscripts b.pak"}},
      {{"-cfg", "a.ini"}, "a.ini", {}, {}},
  };
  for (const Case& c : cases) {
    const HostOptions options = Args(c.args).Parse();
    Words cfg, pack;
    for (const String& words : options.cfgRepeated) cfg.push_back(Text(words));
    for (const String& words : options.scriptPackRepeated) pack.push_back(Text(words));
    EXPECT_EQ(Text(options.cfgFile), c.cfg) << c.args.size();
    EXPECT_EQ(cfg, c.cfgRepeated) << c.args.size();
    EXPECT_EQ(pack, c.packRepeated) << c.args.size();
    EXPECT_TRUE(options.notUnderstood.empty()) << c.args.size();
  }
}

TEST(HostCommandLine, HelpAndVersionComeBeforeTheScriptText) {
  EXPECT_TRUE(Args({"--help"}).Parse().help);
  EXPECT_TRUE(Args({"-dedicated", "-h"}).Parse().help);
  EXPECT_TRUE(Args({"--version"}).Parse().version);
  EXPECT_FALSE(Args({"-script", "--help"}).Parse().help);
  EXPECT_FALSE(Args({"-script", "x", "--version"}).Parse().version);
  EXPECT_FALSE(Args({"+name", "--helper"}).Parse().help);
}

// Options are whole arguments: a name, map or password that only contains
// an option's name is no option (the game took "+name my-scripter" for a
// "-script" line of Lua and "+map dm-dedicated" for the dedicated mode).
TEST(HostCommandLine, OptionsAreWholeArgumentsOnly) {
  const HostOptions scripter = Args({"-cfg", "../Data/sample.ini", "+name", "my-scripter"}).Parse();
  EXPECT_FALSE(scripter.script);
  EXPECT_EQ(Text(scripter.cfgFile), "../Data/sample.ini");
  EXPECT_FALSE(Args({"+map", "dm-dedicated"}).Parse().dedicated);
  EXPECT_FALSE(Args({"+password", "x-start"}).Parse().start);
  EXPECT_FALSE(Args({"+map", "my-cfg", "a.ini"}).Parse().cfgFile.Len() > 0);
  EXPECT_FALSE(Args({"+name", "x-lscripts", "y.pak"}).Parse().scriptPack.Len() > 0);
  EXPECT_FALSE(Args({"-Dedicated"}).Parse().dedicated);  // case-sensitive
  const HostOptions both = Args({"-dedicated", "-start"}).Parse();
  EXPECT_TRUE(both.dedicated);
  EXPECT_TRUE(both.start);
  EXPECT_FALSE(ParseHostArguments(0, nullptr).script);
  // The level editor's views belong to the editor's frame, which a
  // dedicated server has not.
  EXPECT_TRUE(Args({"-editor", "+map", "DM_Sample"}).Parse().editor);
  EXPECT_FALSE(Args({"+name", "my-editor"}).Parse().editor);
  EXPECT_FALSE(Args({"-dedicated", "-editor"}).Parse().editor);
}

// The engine's line gives every argument back as one token of the engine's
// own reader; "+name" then takes the quotes off.
TEST(HostCommandLine, TheEngineLineKeepsEachArgumentOneToken) {
  const Args args({"+name", "A Player", "+maxfps", "30", "+map", "", "-cfg", "x.ini"});
  String line, refused;
  ASSERT_TRUE(EngineCommandLine(args.argc(), args.argv(), line, refused));
  EXPECT_EQ(Text(line), "+name \"A Player\" +maxfps 30 +map \"\" -cfg x.ini");
  DynamicArray<String> tokens;
  String::TokenizeWithLiteral(line.AsChar(), " ", tokens, '"');
  ASSERT_EQ(tokens.Size(), 8);
  EXPECT_EQ(Text(tokens[1]), "\"A Player\"");
  EXPECT_EQ(Text(tokens[3]), "30");
  EXPECT_EQ(Text(tokens[6]), "-cfg");
}

// A double quote cannot be written in the engine's line: the reader would
// take everything after it as one token ("+password 'p\"]]w'" gave the
// password `p"]]w -game editorgame`). Such a line is refused whole.
TEST(HostCommandLine, AnArgumentWithADoubleQuoteIsRefused) {
  const Args args({"+password", "p\"]]w", "+name", "x"});
  String line, refused;
  EXPECT_FALSE(EngineCommandLine(args.argc(), args.argv(), line, refused));
  EXPECT_EQ(Text(refused), "p\"]]w");
}

}  // namespace
