// The host's Lua functions against a real Lua state, with a recording shell
// and message sink, and the script error box's pieces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/MessageSink.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/diagnostics/EngineLog.h"
#include "editor/game/HostLuaFunctions.h"
#include "editor/game/ScriptErrorReport.h"
#include "editor/host/HostShell.h"
#include "editor/launcher/HostLauncherServices.h"
#include "system/ORVSystem.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

namespace {

struct RecordingShell : HostShell {
  bool CreateMainFrame() override { return true; }
  void PostClose() override { log.push_back("close"); }
  void PostMainWindowMessage(unsigned message, intptr_t w, intptr_t l) override {
    log.push_back(std::to_string(message) + " " + std::to_string(w) + " " + std::to_string(l));
  }
  MainFrameState GetMainFrameState() override { return {}; }
  bool HasDisplay() override { return display; }
  std::vector<std::string> log;
  bool display = true;
};

struct RecordingConsole : DedicatedConsole {
  void AddMessage(const String& text) override { log.push_back(std::string("add ") + text.AsChar()); }
  void SetCommandText(const String& text) override {
    log.push_back(std::string("set ") + text.AsChar());
  }
  std::vector<std::string> log;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class HostLua : public testing::Test {
 protected:
  void SetUp() override {
    previousShell = SetHostShell(&shell);
    previousSink = SetMessageSink(&boxes);
    ASSERT_TRUE(script.Init());
    RegisterHostLuaFunctions(script);
    GetHostLuaSettings() = {};
  }
  void TearDown() override {
    GetHostLuaSettings() = {};
    script.Release();
    SetMessageSink(previousSink);
    SetHostShell(previousShell);
  }
  std::string Run(const char* text) {
    script.DoString("%s", text);
    const char* out = script.Globals()["out"].GetString();
    return out ? out : "";
  }

  Script script;
  RecordingShell shell;
  RecordingMessageSink boxes;
  HostShell* previousShell = nullptr;
  MessageSink* previousSink = nullptr;
};

TEST_F(HostLua, TheFunctionsAndTheirPlainResults) {
  EXPECT_EQ(Run("out = GetVexadorVersionString()"), "1.4");
  EXPECT_EQ(Run("out = type(EDITOR.OnMsg) .. type(EDITOR.AddObjectTemplate) .. "
                "type(EDITOR.OutputText)"),
            "functionfunctionfunction");
  Run("EDITOR.PostMessage(1, 7) EDITOR.PostMessage() Exit()");
  EXPECT_EQ(shell.log, (std::vector<std::string>{"35323 1 7", "35323 0 0", "close"}));
  Run("MsgBox('hello') MsgBox()");
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "hello");
  EXPECT_EQ(boxes.shown[0].caption, "Script Message");
  EXPECT_EQ(boxes.shown[1].text, "");
}

// While a launched server runs, a box from the scripts is a line in the log
// (no one is asked in the middle of a server's frame); the launcher's own
// boxes, answering the person's clicks, are shown wherever a display is.
TEST_F(HostLua, TheLaunchersOwnBoxesAreShownWhileItsServerRuns) {
  struct Where : MessageSink {
    int Show(const char*, const char*, unsigned) override {
      toLog.push_back(BoxesGoToTheLog());
      return kAnswerOk;
    }
    std::vector<bool> toLog;
  } where;
  SetMessageSink(&where);
  GetHostLuaSettings().dedicated = true;
  // Only whether an engine exists is asked: a running server's stand-in.
  alignas(ORVSystem) static unsigned char running[sizeof(ORVSystem)];
  ORVSystem* const previous = GEngine;
  GEngine = reinterpret_cast<ORVSystem*>(running);
  HostLauncherServices launcherHost(String("server.ini"), nullptr);
  const bool scriptsBox = BoxesGoToTheLog();
  launcherHost.ShowBox("Server is not started!");
  {
    PersonsBox refused;
    const bool nested = BoxesGoToTheLog();
    EXPECT_FALSE(nested);
  }
  const bool afterwards = BoxesGoToTheLog();
  shell.display = false;
  launcherHost.ShowBox("Please select a map!");
  GEngine = previous;
  SetMessageSink(&boxes);
  EXPECT_TRUE(scriptsBox);
  EXPECT_TRUE(afterwards);
  EXPECT_EQ(where.toLog, (std::vector<bool>{false, true}));
}

TEST_F(HostLua, DedicatedConsoleFunctionsActOnlyInDedicatedMode) {
  RecordingConsole console;
  GetHostLuaSettings().console = &console;
  Run("DSConsole_AddMessage('#1Red text') DSConsole_SetCurrText('x')");
  EXPECT_TRUE(console.log.empty());
  GetHostLuaSettings().dedicated = true;
  Run("DSConsole_AddMessage('#1Red #2and plain') DSConsole_SetCurrText() "
      "DSConsole_SetCurrText('kick 3')");
  EXPECT_EQ(console.log, (std::vector<std::string>{"add Red and plain\n", "set ", "set kick 3"}));
  EXPECT_STREQ(StripColorCodes("ends with #").AsChar(), "ends with ");
  EXPECT_STREQ(StripColorCodes(nullptr).AsChar(), "");
}

// A script error: its record in "script_error.log" (the message verbatim,
// never a format, with its trace) and the three-button box; Ignore carries
// on. Where the box is a line in the log, the line leaves out the box's
// note on its Retry button (the terminal has none; it was printed there).
TEST_F(HostLua, AScriptErrorIsLoggedAndShownInTheBox) {
  TempFolder folder;
  ScopedDirectory inside(folder.Path());
  boxes.answer = kAnswerIgnore;
  Run("error('bad %s %n thing', 0)");
  Run("out = 'after'");
  const std::string said =
      "bad %s %n thing\nstack traceback:\n[C]:-1:error\n[string \"error('bad %s %n thing', "
      "0)\"]:1:?\n";
  const std::string logged = ReadFile(folder.Path() + "/script_error.log");
  const size_t colon = logged.find(":\n");
  ASSERT_NE(colon, std::string::npos) << logged;
  EXPECT_EQ(logged.substr(colon), ":\n" + said + "\n\n");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, said + "\n\n Press \"Retry\" to Debug.");
  EXPECT_EQ(boxes.shown[0].caption, "Script Error");
  EXPECT_EQ(boxes.shown[0].flags & 0xF, unsigned(kMsgAbortRetryIgnore));
  EXPECT_EQ(script.Globals()["out"].GetString(), std::string("after"));

  SetMessageSink(nullptr);
  std::vector<std::string> lines;
  GEngineLog.SetTerminal(false);
  GEngineLog.SetCapture(&lines);
  ShowScriptErrorBox("on a terminal");
  GEngineLog.SetCapture(nullptr);
  GEngineLog.SetTerminal(true);
  SetMessageSink(&boxes);
  EXPECT_EQ(lines, (std::vector<std::string>{"[Script Error] on a terminal"}));
}

// _ALERT shows any value a script hands it as tostring shows it (a table
// made it fail with "bad argument #1", and the error was not counted, so a
// start that had one went on as if it had none).
TEST_F(HostLua, AlertTakesAnyValue) {
  TempFolder folder;
  ScopedDirectory inside(folder.Path());
  boxes.answer = kAnswerIgnore;
  Run("local ok, e = pcall(error, {}) _ALERT(e) _ALERT(true) _ALERT(12) out = 'after'");
  EXPECT_EQ(script.Globals()["out"].GetString(), std::string("after"));
  ASSERT_EQ(boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.shown[0].text.rfind("table: 0x", 0), 0u) << boxes.shown[0].text;
  EXPECT_EQ(boxes.shown[1].text.rfind("true\n\n Press", 0), 0u) << boxes.shown[1].text;
  EXPECT_EQ(boxes.shown[2].text.rfind("12\n\n Press", 0), 0u) << boxes.shown[2].text;
  EXPECT_EQ(GetHostLuaSettings().scriptErrors, 3);
}

// Retry starts the configured editor with an argument array: a file name
// holding shell syntax is one argument, never a command.
TEST_F(HostLua, RetryOpensTheConfiguredEditorWithoutAShell) {
  TempFolder folder;
  ScopedDirectory inside(folder.Path());
  const std::string script_ = folder.Path() + "/editor.sh";
  std::ofstream(script_) << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > args.txt\n";
  ASSERT_EQ(chmod(script_.c_str(), 0755), 0);
  setenv("VEX_SCRIPT_EDITOR", script_.c_str(), 1);
  boxes.answer = kAnswerRetry;
  ShowScriptErrorBox("x; touch pwned.lua:12: attempt to call a nil value");
  unsetenv("VEX_SCRIPT_EDITOR");
  for (int i = 0; i < 50 && access("args.txt", F_OK) != 0; ++i) usleep(20000);
  usleep(50000);
  EXPECT_EQ(ReadFile("args.txt"), "[+12]\n[x; touch pwned.lua]\n");
  EXPECT_NE(access("pwned.lua", F_OK), 0);
}

TEST(ScriptErrorReport, FileAndLineFromTheMessage) {
  struct Case {
    const char* message;
    const char* file;
    const char* line;
  } cases[] = {
      // A chunk loaded from text: its name keeps the opening quote.
      {"[string \"Game.lua\"]:120: attempt to index a nil value", "\"Game.lua", "120"},
      {"../Data/LScripts/Game.lua:7: boom", "../Data/LScripts/Game.lua", "7"},
      {"../Data/LScripts/Game.lua:1234", "../Data/LScripts/Game.lua", ""},
      {"no separator at all", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const ScriptLocation where = FindScriptLocation(c.message);
    EXPECT_EQ(where.file, c.file) << c.message;
    EXPECT_EQ(where.line, c.line) << c.message;
  }
  EXPECT_EQ(FindScriptLocation(nullptr).file, "");
}

TEST(ScriptErrorReport, TheEditorsArguments) {
  using Argv = std::vector<std::string>;
  EXPECT_EQ(ScriptEditorCommand("vim", {"\"Game.lua", "120"}), (Argv{"vim", "+120", "Game.lua"}));
  EXPECT_EQ(ScriptEditorCommand("code  -w", {"a b.lua", "x"}), (Argv{"code", "-w", "a b.lua"}));
  EXPECT_EQ(ScriptEditorCommand("nano", {"f.lua", ""}), (Argv{"nano", "f.lua"}));
  EXPECT_TRUE(ScriptEditorCommand(nullptr, {"f.lua", "1"}).empty());
  EXPECT_TRUE(ScriptEditorCommand("vim", {"", "1"}).empty());
  EXPECT_TRUE(ScriptEditorCommand("   ", {"f.lua", "1"}).empty());
}

// Retry opens the file the engine read: the scripts name their folders in
// mixed case, the folders on disk are lower-case.
TEST(ScriptErrorReport, TheEditorOpensTheFileOnDiskTheEngineRead) {
  TempFolder tree;
  ASSERT_EQ(std::system(("mkdir -p '" + tree.Path() + "/Bin' '" + tree.Path() +
                         "/Data/lscripts/main/folder.lua' && touch '" + tree.Path() +
                         "/Data/lscripts/main/cfg.lua'")
                            .c_str()),
            0);
  ScopedDirectory bin(tree.Path() + "/Bin");
  ASSERT_TRUE(bin.entered);
  using Argv = std::vector<std::string>;
  const struct {
    const char* message;
    Argv argv;
  } cases[] = {
      {"[string \"../Data/LScripts/Main/Cfg.lua\"]:12: attempt to call a nil value",
       {"vim", "+12", "../Data/lscripts/main/cfg.lua"}},
      {"..\\Data\\LScripts\\Main\\CFG.LUA:3: boom", {"vim", "+3", "../Data/lscripts/main/cfg.lua"}},
      // Nothing on disk answers these (a script from a pack, a folder): the
      // name as the message gives it.
      {"[string \"../Data/LScripts/Main/Gone.lua\"]:1: x", {"vim", "+1", "../Data/LScripts/Main/Gone.lua"}},
      {"../Data/LScripts/Main/Folder.lua:1: x", {"vim", "+1", "../Data/LScripts/Main/Folder.lua"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScriptEditorCommand("vim", FindScriptLocation(c.message)), c.argv) << c.message;
}

// The log grows by whole records of bounded size and stops growing at its
// limit, so a script failing every frame cannot fill the disk.
TEST(ScriptErrorReport, TheLogIsBounded) {
  TempFolder folder;
  const std::string path = folder.Path() + "/script_error.log";
  const std::string huge(kMaxRecordBytes * 2, 'e');
  EXPECT_EQ(AppendScriptErrorRecord(path.c_str(), "T", huge.c_str()), LogAppend::kWritten);
  const std::string logged = ReadFile(path);
  EXPECT_EQ(logged.size(), kMaxRecordBytes);
  EXPECT_EQ(logged.substr(0, 3), "T:\n");
  EXPECT_EQ(logged.substr(logged.size() - 2), "\n\n");
  ASSERT_EQ(truncate(path.c_str(), off_t(kMaxLogBytes)), 0);
  EXPECT_EQ(AppendScriptErrorRecord(path.c_str(), "T", "more"), LogAppend::kFull);
  // The next run sets the full log aside and logs its errors anew (a full
  // log took no record in any later run); one below the limit stays.
  EXPECT_TRUE(SetAsideFullLog(path.c_str()));
  EXPECT_EQ(ReadFile(path + ".old").size(), kMaxLogBytes);
  EXPECT_EQ(AppendScriptErrorRecord(path.c_str(), "T", "more"), LogAppend::kWritten);
  EXPECT_FALSE(SetAsideFullLog(path.c_str()));
  EXPECT_EQ(ReadFile(path), "T:\nmore\n\n");
  EXPECT_FALSE(SetAsideFullLog((folder.Path() + "/missing.log").c_str()));
  EXPECT_EQ(AppendScriptErrorRecord((folder.Path() + "/no/such/dir/x.log").c_str(), "T", "m"),
            LogAppend::kFailed);
}

// A record longer than its cap is cut at a line's end, never inside a line
// or a character, and says how much was left out; it ends as a whole one
// does, so the next record starts on a line of its own (a runaway
// recursion's record was cut in the middle of a trace line).
TEST(ScriptErrorReport, ALongRecordIsCutAtALineEndAndSaysWhatIsLeftOut) {
  std::string trace;
  for (int i = 0; i < 5000; ++i) trace += "[string \"Mine.lua\"]:2:R\n";
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\xc3\xa9";  // U+00E9, two bytes each
  const struct {
    const char* name;
    std::string text;
    size_t room;
    size_t kept;  // bytes of the text kept, as many as fit beside the note
  } cases[] = {
      {"a text that fits", "a\nb", 3, 3},
      {"a trace: its third line without its line end", trace, 100, 3 * 24 - 1},
      {"one long line", std::string(200, 'x'), 60, 36},
      // 37 bytes would fit; the 37th is the second byte of a character.
      {"one long line of two-byte characters", accents, 61, 36},
      {"no room for the note", "ab\ncd", 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = CutRecordText(c.text, c.room);
    EXPECT_LE(got.size(), c.room);
    std::string expected = c.text.substr(0, c.kept);
    if (c.kept > 0 && c.kept < c.text.size())
      expected += "\n...(" + std::to_string(c.text.size() - c.kept) + " bytes left out)";
    EXPECT_EQ(got, expected);
  }

  TempFolder folder;
  const std::string path = folder.Path() + "/script_error.log";
  EXPECT_EQ(AppendScriptErrorRecord(path.c_str(), "T", (trace + trace).c_str()),
            LogAppend::kWritten);
  EXPECT_EQ(AppendScriptErrorRecord(path.c_str(), "U", "next"), LogAppend::kWritten);
  const std::string logged = ReadFile(path);
  EXPECT_LE(logged.size(), kMaxRecordBytes + 9);
  const size_t next = logged.find(" bytes left out)\n\nU:\nnext\n\n");
  ASSERT_NE(next, std::string::npos) << logged.substr(logged.size() - 200);
  EXPECT_EQ(logged[logged.rfind("\n...(", next) - 1], 'R');
}

// Abort ends the program at once; a run ended by a script error is a
// failure, so the code is 1.
TEST(ScriptErrorBoxDeathTest, AbortEndsTheProgramWithAFailure) {
  EXPECT_EXIT(
      {
        TempFolder folder;
        ScopedDirectory inside(folder.Path());
        RecordingMessageSink abort;
        abort.answer = kAnswerAbort;
        SetMessageSink(&abort);
        ShowScriptErrorBox("fatal");
        std::exit(3);
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
