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

// A line the terminal has had already (a script's print, on stdout) goes to
// the file and the capture only, written as every message is.
TEST(EngineLog, ALineBesideTheTerminalReachesTheFileAndTheCaptureOnly) {
  for (bool terminal : {true, false}) {
    TempFolder folder;
    EngineLog log;
    std::vector<std::string> lines;
    log.SetCapture(&lines);
    ASSERT_TRUE(log.OpenFile(folder / "vexador.log"));
    testing::internal::CaptureStderr();
    if (terminal)
      log.Write("printed\nacross lines\n");
    else
      log.WriteBesideTerminal("printed\nacross lines\n");
    const std::string shown = testing::internal::GetCapturedStderr();
    log.CloseFile();
    EXPECT_EQ(lines, std::vector<std::string>{"printed\n  across lines"});
    EXPECT_EQ(TempFolder::Read(folder / "vexador.log"), "printed\n  across lines\n");
    EXPECT_EQ(shown, terminal ? "printed\n  across lines\n" : "") << terminal;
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
  EXPECT_EQ(window.lines, (std::vector<std::string>{"Net Error: no route", "two\n  lines"}));
  EXPECT_TRUE(other.lines.empty());
}

// Whatever a message carries (a name read from a file, a script's error)
// reaches the terminal, the file, the capture and the listener as the same
// safe text: well-formed UTF-8 and tabs as they are, the message's own
// line breaks with the lines after the first indented (no line of it can
// pass for a message), every other control character, UTF-8's C1 controls
// and every byte of no well-formed sequence as \xHH.
TEST(EngineLog, EveryMessageIsWrittenSafely) {
  struct Case {
    std::string text, written;
  } cases[] = {
      {"player Jürgen, ñandú, 中文, 😀", "player Jürgen, ñandú, 中文, 😀"},
      {"tab\tkept, no-break\xc2\xa0space", "tab\tkept, no-break\xc2\xa0space"},
      {"mesh: \xef?", "mesh: \\xef?"},                            // a lead byte alone
      {"latin-1 J\xfcrgen", "latin-1 J\\xfcrgen"},               // no UTF-8
      {"overlong \xc0\xaf, \xe0\x80\xaf", "overlong \\xc0\\xaf, \\xe0\\x80\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xf4\\x90\\x80\\x80"},
      {"cut \xe4\xb8", "cut \\xe4\\xb8"},
      {"\x1b[2Jclear \xc2\x9b" "31m red", "\\x1b[2Jclear \\xc2\\x9b31m red"},  // C0, C1 CSI
      {std::string("nul\0 del\x7f bell\a", 15), "nul\\x00 del\\x7f bell\\x07"},
      {"over\rwritten", "over\\x0dwritten"},
      {"model x: bad\nVexador 1.0: forged\r\nstate 9 started\n",
       "model x: bad\n  Vexador 1.0: forged\n  state 9 started"},
  };
  TempFolder folder;
  EngineLog log;
  log.SetTerminal(false);
  std::vector<std::string> lines;
  log.SetCapture(&lines);
  ASSERT_TRUE(log.OpenFile(folder / "vexador.log"));
  std::string file;
  for (const Case& c : cases) {
    log.Write(c.text);
    file += c.written + "\n";
  }
  log.CloseFile();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].written) << i;
  EXPECT_EQ(TempFolder::Read(folder / "vexador.log"), file);
  // Every line of the file but a message's own continuations starts at the
  // margin: one a message.
  size_t messages = 0;
  for (size_t at = 0; at < file.size(); at = file.find('\n', at) + 1) messages += file[at] != ' ';
  EXPECT_EQ(messages, std::size(cases));
}

TEST(EngineLog, TextFromOutsideCannotSteerTheTerminal) {
  struct Case {
    std::string text, printed;
  } cases[] = {
      {"plain /path/ünïcode.ini", "plain /path/ünïcode.ini"},
      {"\x1b[2Jclear", "\\x1b[2Jclear"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"line\nbreak\r\x7f", "line\\x0abreak\\x0d\\x7f"},
      // As the log writes them: C1 controls and bytes of no UTF-8 too (a
      // printer outside the log, the updater's, passed them on).
      {"\xc2\x9b" "2J csi, latin-1 J\xfcrgen \xff", "\\xc2\\x9b2J csi, latin-1 J\\xfcrgen \\xff"},
      {"tab\tescaped, \xe4\xb8\xad\xe6\x96\x87 kept", "tab\\x09escaped, \xe4\xb8\xad\xe6\x96\x87 kept"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.text), c.printed);
}

}  // namespace
