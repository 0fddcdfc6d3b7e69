// The CONSOLE library through Lua.
#include <string>
#include <vector>

#include "system/seams/EngineSeams.h"
#include "tests/ui/console/ConsoleFixture.h"
#include "ui/hud/HudLink.h"

namespace consoletest {
namespace {

// Runs short Lua chunks against the fixture's HUD console and checks both what Lua gets back and
// what the console holds afterwards. SetUp points the script library at the fixture's HUD, and the
// Lua helper carries a chunk's answer out through the global "result". Demo calls go to a recorder
// installed through the engine seams, whose log shows which calls reached it and in what order.
// The script HUD, the seams and the Lua state are process-wide, so what a test replaces has to be
// put back.
class ConsoleLibraryTest : public ConsoleTest {
 public:
  void SetUp() override {
    ConsoleTest::SetUp();
    previous = SetScriptHud(&hud);
  }
  void TearDown() override {
    // Put back before the base class tears down the HUD and releases Lua, so the library is not
    // left pointing at this fixture's HUD.
    SetScriptHud(previous);
    ConsoleTest::TearDown();
  }
  // Runs a chunk and returns its global "result" as text. Clearing it first keeps an earlier
  // answer from leaking in, so a chunk that sets nothing yields "nil"; tostring lets booleans and
  // numbers be compared as strings.
  std::string Lua(const std::string& chunk) {
    GScript.DoString("result = nil");
    EXPECT_TRUE(GScript.DoBuffer(chunk.c_str(), "=test")) << chunk;
    GScript.DoString("result = tostring(result)");
    const char* text = GScript.Globals()["result"].GetString();
    return text ? text : "";
  }
  HUD* previous = nullptr;
};

TEST_F(ConsoleLibraryTest, ActivateOpensInModeZeroAndClosesWithFalse) {
  EXPECT_EQ(Lua("result = CONSOLE.IsActive()"), "false");
  EXPECT_EQ(Lua("CONSOLE.Activate() result = CONSOLE.IsActive()"), "true");
  EXPECT_EQ(Console().GetMode(), 0);
  EXPECT_EQ(Lua("CONSOLE.Activate(false) result = CONSOLE.IsActive()"), "false");
  Lua("CONSOLE.Activate(true, 2)");
  EXPECT_EQ(Console().GetMode(), 2);
}

TEST_F(ConsoleLibraryTest, PrintAndAddMessageFillTheOutputAndTheMessageLines) {
  Lua("CONSOLE.Print('hello')");
  ASSERT_EQ(Console().GetOutput().size(), 1u);
  EXPECT_EQ(Console().GetOutputColours()[0], 0xFFFFBA7Au);
  ASSERT_EQ(Console().GetMessages().size(), 1u);
  // White marks an entry without a colour of its own: it is stored as white and drawn in the
  // current message colour.
  EXPECT_EQ(Console().GetMessages()[0].colour, 0xFFFFFFFFu) << "takes the message colour";
  Lua("CONSOLE.AddMessage('red', 0xFFFF0000)");
  EXPECT_EQ(Console().GetOutputColours().back(), 0xFFFF0000u);
  EXPECT_EQ(Console().GetMessages().back().colour, 0xFFFF0000u);
  Lua("CONSOLE.AddMessage('plain')");
  EXPECT_EQ(Console().GetOutputColours().back(), 0xFFFFBA7Au);
  Lua("CONSOLE.SetMPMsgColor(255, 0, 0)");
  EXPECT_EQ(Console().GetMessageColour(), 0xFFFF0000u);
}

TEST_F(ConsoleLibraryTest, TheInputLineCanBeReadAndReplaced) {
  Lua("CONSOLE.Activate()");
  Type("ab{Left}");
  // Text and cursor are joined into one string: "ab" with the cursor moved from 2 back to 1 gives
  // "ab1".
  EXPECT_EQ(Lua("result = CONSOLE.GetCurrentText() .. CONSOLE.GetCursorPos()"), "ab1");
  Lua("CONSOLE.SetCurrentText('completed')");
  EXPECT_EQ(Lua("result = CONSOLE.GetCurrentText() .. CONSOLE.GetCursorPos()"), "completed9");
  // Tab completion as the scripts do it.
  Lua("function Hud_OnConsoleTab(line) CONSOLE.SetCurrentText(line .. 'x') end");
  // Tab calls the script at once, unlike Enter, so no Tick is needed before the check.
  Type("{Tab}");
  EXPECT_EQ(Console().GetCurrentText(), String("completedx"));
  Lua("CONSOLE.SetFont('arial', 12) CONSOLE.SetMPMsgFont('arial', '', 12) "
      "CONSOLE.SetMPMsgPosition(10, 20)");
}

TEST_F(ConsoleLibraryTest, ALineTypedIntoTheConsoleRunsThroughTheScripts) {
  Lua("function Hud_OnConsoleCommand(line) local f = loadstring(line) if f then f() end end");
  Lua("CONSOLE.Activate()");
  // "print" is not typed: the fake keyboard has letters, digits and space.
  Type("answer ");
  Lua("CONSOLE.SetCurrentText(CONSOLE.GetCurrentText() .. '= 6 * 7')");
  Type("{Enter}");
  // Enter only queues the line; this tick passes "answer = 6 * 7" to the callback, which compiles
  // and runs it.
  Console().Tick();
  EXPECT_EQ(Lua("result = answer"), "42");
}

TEST_F(ConsoleLibraryTest, TheTableIsNotConstantAndAnswersWithoutAHud) {
  EXPECT_EQ(Lua("CONSOLE.Extra = 1 result = CONSOLE.Extra"), "1");
  SetScriptHud(nullptr);
  EXPECT_EQ(Lua("result = CONSOLE.IsActive()"), "false");
  // select('#', ...) counts returned values, so "0" means nothing was returned, which a plain nil
  // would hide.
  EXPECT_EQ(Lua("result = select('#', CONSOLE.GetCurrentText())"), "0");
  Lua("CONSOLE.Print('x') CONSOLE.Activate()");
}

// A demo recorder that records the calls it gets.
struct RecordingDemos final : NetworkSeam {
  // Asking only reports whether a recorder exists; making creates one if makeable. Once made, it
  // stays until the test resets exists.
  bool DemoRecorder(bool make) override {
    calls.push_back(make ? "make" : "ask");
    if (make && makeable) exists = true;
    return exists;
  }
  void DemoStartRecording(const char* file) override { calls.push_back(std::string("record ") + file); }
  void DemoStop() override { calls.push_back("stop"); }
  bool DemoStartPlaying(const char* file, bool noSound, bool flag2) override {
    calls.push_back(std::string("play ") + file + (noSound ? " quiet" : "") + (flag2 ? " 2" : ""));
    return playable;
  }
  // Not logged, and tied to the same flag that decides whether DemoStartPlaying succeeds.
  bool DemoIsPlaying() override { return playable; }
  void DemoRecordPlayer(int a, uint16_t b, int c, int d) override {
    calls.push_back("player " + std::to_string(a) + " " + std::to_string(b) + " " +
                    std::to_string(c) + " " + std::to_string(d));
  }
  float DemoLastFPS() override { return 59.5f; }
  bool makeable = true, exists = false, playable = false;
  std::vector<std::string> calls;
};

TEST_F(ConsoleLibraryTest, DemoFunctionsDriveTheRecorderMadeByTheFirstThatNeedsOne) {
  RecordingDemos demos;
  EngineSeams seams;
  seams.network = &demos;
  const EngineSeams previousSeams = SetEngineSeams(seams);
  // Before any recorder: asking makes none.
  EXPECT_EQ(Lua("result = CONSOLE.DemoIsPlaying()"), "false");
  EXPECT_EQ(Lua("result = select('#', CONSOLE.DemoGetLastFPS())"), "0");
  Lua("CONSOLE.DemoStop() CONSOLE.DemoRecordPlayer(1, 2, 3, 4)");
  // One "ask" for each of the four calls above; with no recorder there, nothing is forwarded.
  EXPECT_EQ(demos.calls, (std::vector<std::string>{"ask", "ask", "ask", "ask"}));
  EXPECT_FALSE(demos.exists);

  demos.calls.clear();
  Lua("CONSOLE.DemoRecord('a.dem') CONSOLE.DemoRecordPlayer(1, 65537, -3, 4) CONSOLE.DemoStop()");
  // The second argument is 16 bits wide, so 65537 arrives as 65537 - 65536 = 1, while -3 passes
  // unchanged.
  EXPECT_EQ(demos.calls, (std::vector<std::string>{"make", "record a.dem", "ask",
                                                   "player 1 1 -3 4", "ask", "stop"}));
  EXPECT_EQ(Lua("result = CONSOLE.DemoGetLastFPS()"), "59.5");

  // Playing closes the console once it plays.
  Lua("CONSOLE.Activate()");
  Lua("CONSOLE.DemoPlay('b.dem', true)");
  EXPECT_TRUE(Console().IsActive()) << "did not start";
  demos.playable = true;
  Lua("CONSOLE.DemoPlay('b.dem')");
  EXPECT_FALSE(Console().IsActive());
  EXPECT_EQ(Lua("result = CONSOLE.DemoIsPlaying()"), "true");
  // Without a HUD the demo functions still work.
  SetScriptHud(nullptr);
  demos.calls.clear();
  Lua("CONSOLE.DemoPlay('c.dem', false, true)");
  // Playing requests "make" even though a recorder already exists; the third argument alone adds "
  // 2".
  EXPECT_EQ(demos.calls, (std::vector<std::string>{"make", "play c.dem 2"}));

  // Without a name nothing is made; when none can be made nothing follows.
  demos.exists = false;
  demos.makeable = false;
  demos.calls.clear();
  Lua("CONSOLE.DemoRecord() CONSOLE.DemoRecord('d.dem') CONSOLE.DemoPlay('d.dem')");
  // Three calls but two entries: the nameless DemoRecord stops before requesting a recorder, and
  // the other two stop after failing to get one.
  EXPECT_EQ(demos.calls, (std::vector<std::string>{"make", "make"}));
  // The seams hold a pointer to the local demos, so they must be restored before it goes out of
  // scope.
  SetEngineSeams(previousSeams);
}

}  // namespace
}  // namespace consoletest
