// The engine's log: every line reaches the terminal switch, the capture and
// the log file, whole and one line each; text from outside is made safe to
// print.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "core/system/diagnostics/LogListener.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(EngineLog, LinesGoToTheFileAndTheCaptureOneLineEach) {
  TempFolder folder;
  EngineLog log;
  log.SetTerminal(false);
  std::vector<std::string> lines;
  log.SetCapture(&lines);
  ASSERT_TRUE(log.OpenFile(folder / "vexador.log"));
  EXPECT_EQ(log.FilePath(), folder / "vexador.log");
  log.Print("renderer: %s; %d x %d", "rendmod_null.so", 640, 480);
  log.Write("state 2 (single player) started\n");
  log.Print("%s", std::string(5000, 'x').c_str());
  log.CloseFile();
  log.Print("after the file closed");
  EXPECT_EQ(log.FilePath(), "");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "renderer: rendmod_null.so; 640 x 480");
  EXPECT_EQ(lines[1], "state 2 (single player) started");
  EXPECT_EQ(lines[2].size(), 5000u);
  EXPECT_EQ(TempFolder::Read(folder / "vexador.log"),
            "renderer: rendmod_null.so; 640 x 480\nstate 2 (single player) started\n" +
                std::string(5000, 'x') + "\n");
}

TEST(EngineLog, AFileThatCannotBeMadeLeavesTheTerminalAlone) {
  TempFolder folder;
  EngineLog log;
  log.SetTerminal(false);
  EXPECT_FALSE(log.OpenFile(folder / "no/such/folder/vexador.log"));
  EXPECT_FALSE(log.OpenFile(""));
  EXPECT_EQ(log.FilePath(), "");
  std::vector<std::string> lines;
  log.SetCapture(&lines);
  log.Print("still here");
  EXPECT_EQ(lines, std::vector<std::string>{"still here"});
}

// A text of several lines (a box, a trace, a print) is written a line at a
// time, so every line of the log stays one line; beside the terminal only
// the file and the capture get it.
TEST(EngineLog, ATextOfSeveralLinesIsWrittenLineByLine) {
  struct Case {
    std::string prefix, text;
    std::vector<std::string> lines;
  } cases[] = {
      {"[Script Error] ", "msg\ntrace 1\ntrace 2\n\n Press", {"[Script Error] msg", "trace 1",
                                                             "trace 2", "", " Press"}},
      {"", "one\n", {"one"}},
      {"", "\n", {""}},
      {"", "", {""}},
      {"[x] ", "a\r\nb\r\n", {"[x] a", "b"}},
  };
  for (bool terminal : {true, false}) {
    for (const Case& c : cases) {
      TempFolder folder;
      EngineLog log;
      std::vector<std::string> lines;
      log.SetCapture(&lines);
      ASSERT_TRUE(log.OpenFile(folder / "vexador.log"));
      testing::internal::CaptureStderr();
      WriteLogLines(log, c.prefix, c.text, terminal);
      const std::string shown = testing::internal::GetCapturedStderr();
      log.CloseFile();
      EXPECT_EQ(lines, c.lines) << c.text;
      std::string file;
      for (const std::string& line : c.lines) file += line + "\n";
      EXPECT_EQ(TempFolder::Read(folder / "vexador.log"), file) << c.text;
      EXPECT_EQ(shown, terminal ? file : "") << c.text;
    }
  }
}

struct HeardLines : LogListener {
  void LogLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// The host's window hears the engine's own log, line by line, until it
// goes; a log object of its own (a test's) is not heard.
TEST(EngineLog, TheListenerHearsTheEnginesLinesUntilItIsTakenAway) {
  HeardLines window, other;
  ASSERT_EQ(SetLogListener(&other), nullptr);
  EXPECT_EQ(SetLogListener(&window), &other);
  GEngineLog.SetTerminal(false);
  GEngineLog.Print("Net Error: %s", "no route\n");
  GEngineLog.Write("two\nlines\r\n");
  EngineLog own;
  own.SetTerminal(false);
  own.Print("a test's own line");
  EXPECT_EQ(SetLogListener(nullptr), &window);
  GEngineLog.Print("after the window went");
  GEngineLog.SetTerminal(true);
  EXPECT_EQ(window.lines, (std::vector<std::string>{"Net Error: no route", "two\nlines"}));
  EXPECT_TRUE(other.lines.empty());
}

TEST(EngineLog, TextFromOutsideCannotSteerTheTerminal) {
  struct Case {
    std::string text, printed;
  } cases[] = {
      {"plain /path/ünïcode.ini", "plain /path/ünïcode.ini"},
      {"\x1b[2Jclear", "\\x1b[2Jclear"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"line\nbreak\r\x7f", "line\\x0abreak\\x0d\\x7f"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.text), c.printed);
}

}  // namespace
