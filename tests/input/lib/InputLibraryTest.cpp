// INP and MOUSE as the scripts see them, over the fake keyboard and mouse.
#include <cmath>
#include <string>

#include "tests/input/InputFixture.h"

namespace {

// This program's suite name (the fixture is shared with other programs).
using InputLibrary = InputTest;

using Key = FakeInputDevice;

// The status runs 1 pressed, 2 held, 3 released, 0 up. A release is seen one pass late, so the
// pass right after it still gives 2. Codes out of range and a missing argument answer 0.
TEST_F(InputLibrary, KeyGivesLeftShiftsStatusOverFourPasses) {
  device.Press(Key::kLeftShift);
  Pass();
  EXPECT_EQ(Value("INP.Key(160)"), 1);
  device.Release(Key::kLeftShift);
  Pass();
  EXPECT_EQ(Value("INP.Key(160)"), 2);
  Pass();
  EXPECT_EQ(Value("INP.Key(160)"), 3);
  Pass();
  EXPECT_EQ(Value("INP.Key(160)"), 0);
  EXPECT_EQ(Value("INP.Key(256)"), 0);
  EXPECT_EQ(Value("INP.Key(-1)"), 0);
  EXPECT_EQ(Value("INP.Key()"), 0);
}

TEST_F(InputLibrary, ActionHoldsFromThePressUntilTheReleaseAndRemoveActionClearsIt) {
  input->BindKey(kActionJump, ' ', String());
  device.Press(Key::kSpace);
  Pass();
  // The argument is a mask, not an action number: kActionJump is bit 5, so its mask is 32. The
  // answer is 1 or 0, not the masked bits.
  EXPECT_EQ(Value("INP.Action(32)"), 1);
  Pass();
  EXPECT_EQ(Value("INP.Action(32)"), 1);
  // The key is still down here, so this shows that holding it does not bring the cleared bit back.
  Run("INP.RemoveAction(32)");
  Pass();
  EXPECT_EQ(Value("INP.Action(32)"), 0);  // only a new press sets it again
  device.Release(Key::kSpace);
  Pass();
  device.Press(Key::kSpace);
  Pass();
  EXPECT_EQ(Value("INP.Action(32)"), 1);
  EXPECT_EQ(Value("INP.GetActionStatus()"), 32);
}

TEST_F(InputLibrary, MasksAreThirtyTwoBitWordsSoTheLastActionIsReachable) {
  // This action is bit 31, the top bit of the word. GetActionStatus hands it to Lua as a signed
  // number, -2147483648, and the functions that take a mask must accept that form as well as 2^31.
  input->SetActionStatus(1ul << kActionSelectBestWeapon2);
  EXPECT_EQ(Value("INP.Action(2^31)"), 1);
  EXPECT_EQ(Value("INP.Action(2^30)"), 0);
  EXPECT_EQ(Value("INP.GetActionStatus()"), -2147483648.0);
  EXPECT_EQ(Value("INP.Action(INP.GetActionStatus())"), 1);
  // As a 32-bit word, -1 has every bit set, so it clears all actions at once.
  Run("INP.RemoveAction(-1)");
  EXPECT_EQ(input->GetActionStatus(), 0u);
  input->SetUIActionStatus(kUIZoom | kUIPause);
  EXPECT_EQ(Value("INP.UIAction(1024)"), 1);
  Run("INP.RemoveUIAction(1024)");
  EXPECT_EQ(input->GetUIActionStatus(), unsigned(kUIPause));
}

TEST_F(InputLibrary, BindKeyCommandBindsByShortNameAndIgnoresUnknownNames) {
  Run("INP.BindKeyCommand('F5', 'saved = 1')");
  EXPECT_EQ(input->GetKeyAction(116), kActionNone);
  // Binding alone queues nothing; the command waits for the key press.
  EXPECT_EQ(input->GetLuaToDo().Len(), 0);
  device.Press(Key::kF5);
  Pass();
  EXPECT_EQ(Value("saved"), 1);
  // An unknown name, a missing one and 'None' all lead to code 0, which this function refuses to
  // bind. LoadBindings differs: there an unknown name does bind code 0.
  Run("INP.BindKeyCommand('NoSuchKey', 'x = 1') INP.BindKeyCommand() INP.BindKeyCommand('None', 'y "
      "= 1')");
  EXPECT_EQ(input->GetKeyAction(0), 0);
}

TEST_F(InputLibrary, NameFunctionsLookUpThroughEnglishAndShortNames) {
  Run(R"(TXT = {None = "-", Keys = {LeftShift = "Shift gauche"}})");
  MakeInput();
  // The short name is only the way in; the answer is the localized name from TXT.
  EXPECT_EQ(Text("INP.GetEngNameByShortName('LShift')"), "Shift gauche");
  EXPECT_EQ(Text("INP.GetKeyNameByEngName('left shift')"), "Shift gauche");
  EXPECT_EQ(Text("INP.GetShortNameByEngName('Left Shift')"), "LShift");
  // A missing argument is treated like an unknown name and gives the name of code 0.
  EXPECT_EQ(Text("INP.GetKeyNameByEngName()"), "-");
  EXPECT_EQ(Text("INP.GetShortNameByEngName('what')"), "None");
}

TEST_F(InputLibrary, TimingFunctionsAskTheEngine) {
  link.clock.AdvanceMs(1500);
  EXPECT_DOUBLE_EQ(Value("INP.GetTime()"), link.driver.GetTickCount());
  Run("INP.ResetTimer()");
  link.clock.AdvanceMs(250);
  // Only the time after ResetTimer counts: 250, not 1750.
  EXPECT_NEAR(Value("INP.GetTimeFromTimerReset()"), 250, 1e-6);
  Run("INP.SetTimeMultiplier(0.25)");
  EXPECT_EQ(link.multiplier, 0.25);
  EXPECT_EQ(Value("INP.GetTimeMultiplier()"), 0.25);
  // Without an argument the multiplier becomes 0, not 1.
  Run("INP.SetTimeMultiplier()");
  EXPECT_EQ(link.multiplier, 0.0);
  link.delta = 0.5f;
  EXPECT_EQ(Value("INP.GetTimeDelta()"), 0.5);
  // The driver takes a step first, so that both sides below read the same latest one.
  link.driver.GetTimeStep();
  EXPECT_EQ(Value("INP.GetLastTimeStep()"), link.driver.GetLastTimeStep());
  Run("INP.TakeScreenshot()");
  EXPECT_EQ(link.screenshots, 1);
}

TEST_F(InputLibrary, SettingsGoToTheInputSystemWithTheirDefaults) {
  // Each setter called without an argument stores its own default: 3 for the scale, on for
  // UseDInput, 0.11 for the sensitivity, and off for inverse and smooth.
  Run("INP.SetDIDeltaScale()");
  EXPECT_FLOAT_EQ(input->GetDIDeltaScale(), 3.0f);
  EXPECT_FLOAT_EQ(float(Value("INP.GetDIDeltaScale()")), 3.0f);
  Run("INP.SetUseDInput(false)");
  EXPECT_EQ(Value("INP.GetUseDInput()"), 0);
  Run("INP.SetUseDInput()");
  EXPECT_EQ(Value("INP.GetUseDInput()"), 1);
  Run("MOUSE.SetSensitivity()");
  EXPECT_FLOAT_EQ(input->GetMouseSensitivity(), 0.11f);
  Run("MOUSE.SetWheelSensitivity(3)");
  EXPECT_FLOAT_EQ(input->GetWheelSensitivity(), 3.0f);  // stored as given: 360 units a step
  Run("MOUSE.SetInverse(true) MOUSE.SetSmooth(true)");
  EXPECT_TRUE(input->invertMouse);
  EXPECT_TRUE(input->GetMouseSmooth());
  Run("MOUSE.SetInverse() MOUSE.SetSmooth()");
  EXPECT_FALSE(input->invertMouse);
  EXPECT_FALSE(input->GetMouseSmooth());
}

// A number that is not finite would turn every mouse delta (and so the
// player's view) or every time step into NaN: it changes nothing.
TEST_F(InputLibrary, NumbersThatAreNotFiniteChangeNoSetting) {
  // The scale, the sensitivity and the multiplier start at values other than those a call without
  // an argument would set, so a fall back to a default would show up as well as a stored NaN.
  Run("INP.SetDIDeltaScale(2) MOUSE.SetSensitivity(0.2) MOUSE.SetWheelSensitivity(2) "
      "INP.SetTimeMultiplier(0.5)");
  // In Lua these divisions raise no error; they give NaN and the two infinities.
  for (const char* value : {"0/0", "1/0", "-1/0"}) {
    Run(std::string("INP.SetDIDeltaScale(") + value + ") MOUSE.SetSensitivity(" + value +
        ") MOUSE.SetWheelSensitivity(" + value + ") INP.SetTimeMultiplier(" + value + ")");
    EXPECT_FLOAT_EQ(input->GetDIDeltaScale(), 2.0f) << value;
    EXPECT_FLOAT_EQ(input->GetMouseSensitivity(), 0.2f) << value;
    EXPECT_FLOAT_EQ(input->GetWheelSensitivity(), 2.0f) << value;
    EXPECT_EQ(link.multiplier, 0.5) << value;
  }
}

TEST_F(InputLibrary, MouseFunctionsReadPositionButtonsAndDelta) {
  Run("MOUSE.SetPos(100, 50)");
  EXPECT_EQ(Values("MOUSE.GetPos()"), (std::vector<double>{100, 50}));
  EXPECT_EQ(Value("MOUSE.X()"), 100);
  EXPECT_EQ(Value("MOUSE.Y()"), 50);
  // Device buttons count 0 left, 1 right, 2 middle, while the call below asks for left, right,
  // middle.
  device.Button(1, true);
  device.Button(2, true);
  Pass();
  EXPECT_EQ(Values("MOUSE.LB(), MOUSE.RB(), MOUSE.MB()"), (std::vector<double>{0, 1, 1}));
  device.cursorX = 320 + 8;
  device.cursorY = 240;
  Run("MOUSE.Lock()");
  EXPECT_EQ(Value("MOUSE.IsLocked()"), 1);
  device.cursorX = 330;
  Pass();
  // The move is measured from 320, not from the 328 where the cursor stood before Lock: 330 - 320
  // is 10, and 10 * 25 * 0.0025 is 0.625. The inner parentheses make Lua keep only the first of
  // the two results.
  EXPECT_NEAR(Value("(MOUSE.GetDelta())"), 10 * 25 * 0.0025, 1e-5);
  Run("MOUSE.Lock(false) MOUSE.Show(false)");
  EXPECT_EQ(Value("MOUSE.IsLocked()"), 0);
  EXPECT_FALSE(device.cursorShown);
}

TEST_F(InputLibrary, ResetAndLoadBindingsReachTheInputSystem) {
  input->BindKey(kActionJump, ' ', String());
  device.Press(Key::kSpace);
  Pass();
  Run("INP.Reset()");
  EXPECT_EQ(Status(' '), 0u);
  // Loading replaces the earlier set, so the space loses its jump although Cfg does not mention
  // that key.
  Run("Cfg = {KeyPrimaryJump = 'J'} function Cfg_BindKeyCommands() end INP.LoadBindings()");
  EXPECT_EQ(input->GetKeyAction('J'), kActionJump);
  EXPECT_EQ(input->GetKeyAction(' '), 0);
  Run("INP.Reinit()");
}

TEST_F(InputLibrary, AsyncKeyStateAndTheKeyboardLayoutAnswerFromTheMachine) {
  // The device counts in scancodes and the script in key codes: scancode 4 is the A key, code 65.
  // A key that is down answers with a negative number.
  device.keysDown = {4};
  EXPECT_EQ(Value("INP.GetAsyncKeyState(65)"), -32768);
  EXPECT_LT(Value("INP.GetAsyncKeyState(65)"), 0);
  EXPECT_EQ(Value("INP.GetAsyncKeyState(66)"), 0);
  EXPECT_EQ(Value("INP.GetKBType()"), 1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Keyboard layout");
}

TEST_F(InputLibrary, WrongArgumentTypesRaiseTheArgumentError) {
  for (const char* call : {"INP.Key('x')", "INP.Action({})", "MOUSE.SetPos(1, 'y')",
                           "INP.SetDIDeltaScale('z')", "INP.GetKeyNameByEngName({})"}) {
    const size_t before = boxes.shown.size();
    // The chunk goes straight to the script because it is meant to fail. Each failure must show
    // exactly one more box, and only the common start of the message is compared, since the
    // argument number differs between the calls.
    script.DoBuffer(call, "=test");
    ASSERT_EQ(boxes.shown.size(), before + 1) << call;
    EXPECT_NE(boxes.shown.back().text.find("bad argument #"), std::string::npos) << call;
  }
}

// Built on LuaTest and not on InputTest, so the scripts run with no input system behind the two
// tables.
class NoInputTest : public LuaTest {};

TEST_F(NoInputTest, WithoutTheEngineEveryFunctionAnswersItsNeutralValue) {
  struct Case {
    const char* expression;
    double value;
  };
  // The neutral value is 0 except for MOUSE.IsLocked, which answers 1. The select(2, ...) cases
  // make sure that the second result is there too and not just the first.
  const Case cases[] = {
      {"INP.Key(160)", 0},
      {"INP.Action(-1)", 0},
      {"INP.UIAction(-1)", 0},
      {"INP.GetTime()", 0},
      {"INP.GetTimeFromTimerReset()", 0},
      {"INP.GetTimeMultiplier()", 0},
      {"INP.GetActionStatus()", 0},
      {"INP.IsFireSwitched()", 0},
      {"INP.GetTimeDelta()", 0},
      {"INP.GetAsyncKeyState(65)", 0},
      {"INP.GetUseDInput()", 0},
      {"INP.GetDIDeltaScale()", 0},
      {"INP.GetKBType()", 0},
      {"INP.GetLastTimeStep()", 0},
      {"MOUSE.X()", 0},
      {"MOUSE.Y()", 0},
      {"MOUSE.LB()", 0},
      {"MOUSE.IsLocked()", 1},
      {"select(2, MOUSE.GetPos())", 0},
      {"select(2, MOUSE.GetDelta())", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.expression), c.value) << c.expression;
  EXPECT_EQ(Text("INP.GetKeyNameByEngName('Space')"), "");
  // Calls that change something must pass silently as well; an error in any of them would show a
  // box and fail the last check.
  Run(R"(INP.ResetTimer() INP.SetTimeMultiplier(2) INP.TakeScreenshot() INP.LoadBindings()
         INP.RemoveAction(1) INP.RemoveUIAction(1) INP.Reset() INP.Reinit() INP.SetUseDInput()
         INP.SetDIDeltaScale() INP.BindKeyCommand('F5', 'x = 1') MOUSE.SetPos(1, 2)
         MOUSE.SetSensitivity() MOUSE.SetWheelSensitivity() MOUSE.Show() MOUSE.SetInverse()
         MOUSE.SetSmooth() MOUSE.Lock())");
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
