/*
 * Checks how the editor host turns its arguments into one line and reads its options back out of
 * that line. The parsing tests are mostly tables of a line and the expected field, each parsed
 * afresh, so rows don't depend on one another.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/HostCommandLine.h"

namespace {

// A String may hold a null pointer, from which std::string must not be built. Null and empty
// therefore look the same to these tests.
std::string Text(const String& s) { return s.AsChar() ? s.AsChar() : ""; }

TEST(HostCommandLine, ArgumentsJoinWithSingleBlanksWithoutTheProgram) {
  // The third argument has a blank of its own and is joined without added quotes, so the line no
  // longer shows where arguments began.
  const char* argv[] = {"/games/vex/Bin/VexEditor", "-script", "print('a b')", "-dedicated"};
  EXPECT_EQ(Text(JoinCommandLine(4, argv)), "-script print('a b') -dedicated");
  EXPECT_EQ(Text(JoinCommandLine(1, argv)), "");
}

TEST(HostCommandLine, ConfigurationFileNames) {
  struct Case {
    const char* line;
    const char* cfg;
  } cases[] = {
      {"-cfg myserver.ini", "myserver.ini"},
      {"-cfg    spaced.ini   -dedicated", "spaced.ini"},  // blanks before the name dropped
      {"-cfg noextension", ""},                           // ignored without ".ini"
      {"-cfg", ""},                                       // ends the line: nothing read
      {"-cfg ", ""},
      {"-cfg a.ini.ini", "a.ini"},  // up to the first ".ini"
      {"-dedicated", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(ParseHostCommandLine(c.line).cfgFile), c.cfg) << c.line;
}

TEST(HostCommandLine, ScriptPackNames) {
  struct Case {
    const char* line;
    const char* pack;
  } cases[] = {
      {"-lscripts test.pak", "test.pak"},
      {"-lscripts  other.pak -start", "other.pak"},
      {"-lscripts test", ""},
      {"-lscripts", ""},
      {"-lscripts.pak", ""},  // the name would begin past the end of the line
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(ParseHostCommandLine(c.line).scriptPack), c.pack) << c.line;
}

TEST(HostCommandLine, ScriptTextIsTheRestOfTheLine) {
  struct Case {
    const char* line;
    bool script;
    const char* text;
  } cases[] = {
      {"-script print(1)", true, "print(1)"},
      {"-dedicated -script x = 1 -cfg a.ini", true, "x = 1 -cfg a.ini"},
      {"-script", true, ""},  // nothing past the end is read
      {"-script ", true, ""},
      {"-cfg a.ini", false, ""},
  };
  for (const Case& c : cases) {
    // The flag is checked apart from the text, because "-script" with nothing after it and a line
    // without it both give an empty text.
    const HostOptions options = ParseHostCommandLine(c.line);
    EXPECT_EQ(options.script, c.script) << c.line;
    EXPECT_EQ(Text(options.scriptText), c.text) << c.line;
  }
}

TEST(HostCommandLine, ModesBySubstring) {
  EXPECT_TRUE(ParseHostCommandLine("-dedicated -start").dedicated);
  EXPECT_TRUE(ParseHostCommandLine("-dedicated -start").start);
  EXPECT_FALSE(ParseHostCommandLine("-start").dedicated);
  EXPECT_FALSE(ParseHostCommandLine("-Dedicated").dedicated);  // case-sensitive
  // A null line is accepted and read as one without "-script".
  EXPECT_FALSE(ParseHostCommandLine(nullptr).script);
}

}  // namespace
