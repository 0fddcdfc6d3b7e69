// The CONSOLE library through Lua.
#include "tests/ui/console/ConsoleFixture.h"
#include "ui/hud/HudLink.h"

namespace consoletest {
namespace {

class ConsoleLibraryTest : public ConsoleTest {
 public:
  void SetUp() override {
    ConsoleTest::SetUp();
    previous = SetScriptHud(&hud);
  }
  void TearDown() override {
    SetScriptHud(previous);
    ConsoleTest::TearDown();
  }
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
  EXPECT_EQ(Lua("result = CONSOLE.GetCurrentText() .. CONSOLE.GetCursorPos()"), "ab1");
  Lua("CONSOLE.SetCurrentText('completed')");
  EXPECT_EQ(Lua("result = CONSOLE.GetCurrentText() .. CONSOLE.GetCursorPos()"), "completed9");
  // Tab completion as the scripts do it.
  Lua("function Hud_OnConsoleTab(line) CONSOLE.SetCurrentText(line .. 'x') end");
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
  Console().Tick();
  EXPECT_EQ(Lua("result = answer"), "42");
}

TEST_F(ConsoleLibraryTest, TheTableIsNotConstantAndAnswersWithoutAHud) {
  EXPECT_EQ(Lua("CONSOLE.Extra = 1 result = CONSOLE.Extra"), "1");
  SetScriptHud(nullptr);
  EXPECT_EQ(Lua("result = CONSOLE.IsActive()"), "false");
  EXPECT_EQ(Lua("result = select('#', CONSOLE.GetCurrentText())"), "0");
  Lua("CONSOLE.Print('x') CONSOLE.Activate()");
}

}  // namespace
}  // namespace consoletest
