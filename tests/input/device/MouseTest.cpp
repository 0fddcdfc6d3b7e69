// The mouse of DIInputSystem: movement and its scaling and smoothing, the
// menu cursor, the wheel, locking (with and without relative mode) and the
// mode switches.
#include <cmath>

#include "tests/input/InputFixture.h"

namespace {

class MouseTest : public InputTest {
 protected:
  void EnterRelativeMode() {
    device.acceptRelative = true;
    input->LockMouse(1);
    ASSERT_FALSE(input->IsWindowMessageMode());
    ASSERT_EQ(input->IsMouseLocked(), 1);
  }
  void MakeInputWithCfg(const char* cfg) {
    Run(cfg);
    MakeInput();
  }
};

TEST_F(MouseTest, EachRelativeCountGivesAFifthOfDeltaWithTheDefaults) {
  EnterRelativeMode();
  EXPECT_FLOAT_EQ(input->GetDIDeltaScale(), 3.2f);
  EXPECT_FLOAT_EQ(input->GetMouseSensitivity(), 25.0f);
  device.Motion(4, -2);
  device.Motion(6, 0);
  Pass();
  EXPECT_NEAR(input->GetMouseDelta().x, 2.0f, 1e-5);
  EXPECT_NEAR(input->GetMouseDelta().y, -0.4f, 1e-5);
  EXPECT_EQ(input->GetMouseDelta().z, 0.0f);
  Pass();
  EXPECT_EQ(input->GetMouseDelta().x, 0.0f);
}

TEST_F(MouseTest, SmoothingAveragesWithThePreviousPass) {
  input->SetMouseSmooth(true);
  EnterRelativeMode();
  device.Motion(10, 0);
  Pass();
  EXPECT_NEAR(input->GetMouseDelta().x, 1.0f, 1e-5);
  Pass();
  EXPECT_NEAR(input->GetMouseDelta().x, 0.1f, 1e-5);
}

TEST_F(MouseTest, InRelativeModeTheLockedPositionStaysOnTheCentre) {
  EnterRelativeMode();
  device.Motion(500, 500);
  Pass();
  EXPECT_EQ(input->GetMousePosition().x, 320);
  EXPECT_EQ(input->GetMousePosition().y, 240);
}

TEST_F(MouseTest, AMenuCursorMovesOneAndAHalfPixelsPerCountAndStaysInTheWindow) {
  device.acceptRelative = true;
  Menu().active = true;
  input->SetUseDInput(true);  // relative mode with a free mouse: the menus' own cursor
  ASSERT_FALSE(input->IsWindowMessageMode());
  device.Motion(3, 3);
  Pass();
  EXPECT_EQ(input->GetMousePosition().x, 4);
  EXPECT_EQ(input->GetMousePosition().y, 4);
  EXPECT_EQ(input->GetMouseDelta().x, 0.0f);
  device.Motion(1000, -1000);
  Pass();
  EXPECT_EQ(input->GetMousePosition().x, 639);
  EXPECT_EQ(input->GetMousePosition().y, 0);
}

// The scripts set the sensitivity (MOUSE.SetSensitivity, Cfg.MouseSensitivity)
// to whatever they like: a movement too large for an int pushes the free
// cursor to the window's edge, and one that is not a number leaves it still.
TEST_F(MouseTest, AMovementBeyondTheIntRangeReachesTheEdgeAndNotANumberStaysPut) {
  device.acceptRelative = true;
  input->SetUseDInput(true);  // relative mode with a free mouse
  ASSERT_FALSE(input->IsWindowMessageMode());
  device.Motion(100, 100);
  Pass();
  const POINT start = input->GetMousePosition();
  ASSERT_EQ(start.x, 20);
  ASSERT_EQ(start.y, 20);
  input->SetMouseSensitivity(std::nanf(""));
  device.Motion(1000, -1000);
  Pass();
  EXPECT_EQ(input->GetMousePosition().x, start.x);
  EXPECT_EQ(input->GetMousePosition().y, start.y);
  input->SetMouseSensitivity(1e30f);
  device.Motion(1000, -1000);
  Pass();
  EXPECT_EQ(input->GetMousePosition().x, 639);
  EXPECT_EQ(input->GetMousePosition().y, 0);
  device.Motion(-1000, 1000);
  Pass();
  EXPECT_EQ(input->GetMousePosition().x, 0);
  EXPECT_EQ(input->GetMousePosition().y, 479);
}

TEST_F(MouseTest, LockingFallsBackToAHiddenCentredCursorWhenRelativeModeIsRefused) {
  device.cursorX = 10;
  device.cursorY = 20;
  input->LockMouse(1);
  EXPECT_EQ(device.relativeRequests, std::vector<bool>{true});
  EXPECT_TRUE(input->IsWindowMessageMode());
  EXPECT_EQ(input->IsMouseLocked(), 1);
  EXPECT_EQ(input->IsMouseVisible(), 0);
  EXPECT_FALSE(device.cursorShown);
  EXPECT_TRUE(device.captured);
  EXPECT_EQ(device.cursorX, 320);
  EXPECT_EQ(device.cursorY, 240);

  // Each pass measures the movement since the last and puts the cursor back.
  device.cursorX = 330;
  device.cursorY = 236;
  Pass();
  EXPECT_NEAR(input->GetMouseDelta().x, 10 * 25 * 0.0025f, 1e-5);
  EXPECT_NEAR(input->GetMouseDelta().y, -4 * 25 * 0.0025f, 1e-5);
  EXPECT_EQ(device.cursorX, 320);
  EXPECT_EQ(device.cursorY, 240);

  input->LockMouse(0);
  EXPECT_EQ(input->IsMouseLocked(), 0);
  EXPECT_TRUE(device.cursorShown);
  EXPECT_FALSE(device.captured);
}

TEST_F(MouseTest, LockingIsRefusedWhileAScreenShowsInWindowMode) {
  for (RecordingReceiver* screen : {&Menu(), &LevelSelect(), &CardBoard()}) {
    screen->active = true;
    input->LockMouse(1);
    EXPECT_EQ(input->IsMouseLocked(), 0) << screen->name;
    EXPECT_TRUE(device.relativeRequests.empty()) << screen->name;
    screen->active = false;
  }
}

TEST_F(MouseTest, UnlockingLeavesRelativeMode) {
  EnterRelativeMode();
  input->LockMouse(0);
  EXPECT_TRUE(input->IsWindowMessageMode());
  EXPECT_FALSE(device.relative);
}

TEST_F(MouseTest, WithDirectInputOffLockingKeepsTheFreeCursorMode) {
  device.acceptRelative = true;
  input->SetUseDInput(false);
  input->LockMouse(1);
  EXPECT_TRUE(input->IsWindowMessageMode());
  EXPECT_TRUE(device.relativeRequests.empty());
  EXPECT_EQ(input->IsMouseLocked(), 1);
  // Switching it on while locked enters relative mode and keeps the lock.
  input->SetUseDInput(true);
  EXPECT_FALSE(input->IsWindowMessageMode());
  EXPECT_EQ(input->IsMouseLocked(), 1);
  input->SetUseDInput(false);
  EXPECT_TRUE(input->IsWindowMessageMode());
  EXPECT_EQ(input->IsMouseLocked(), 1);
  EXPECT_FALSE(device.cursorShown);
}

TEST_F(MouseTest, TheWindowGoingAwayInRelativeModeReturnsToWindowMode) {
  EnterRelativeMode();
  input->SetWindow(0);
  EXPECT_TRUE(input->IsWindowMessageMode());
}

TEST_F(MouseTest, SetMousePositionMovesTheCursorOnlyInWindowMode) {
  input->SetMousePosition(100, 50);
  EXPECT_EQ(input->GetMousePosition().x, 100);
  EXPECT_EQ(input->GetMousePosition().y, 50);
  EXPECT_EQ(device.cursorX, 100);
  EXPECT_EQ(device.cursorY, 50);
  EnterRelativeMode();
  const int warps = device.warps;
  input->SetMousePosition(7, 8);
  EXPECT_EQ(input->GetMousePosition().x, 100);
  EXPECT_EQ(device.warps, warps);
}

// The level editor's view holds the engine's window inside its own: there
// the pointer is the editor's (its menus, bars and picking), so a lock the
// game holds is let go, none is taken and the cursor is never moved, while
// its position is still read; out on its own again the window takes the
// lock the game asked for meanwhile.
TEST_F(MouseTest, InsideAnotherProgramsWindowTheMouseStaysFree) {
  input->SetUseDInput(false);
  input->LockMouse(1);
  ASSERT_EQ(input->IsMouseLocked(), 1);
  ASSERT_FALSE(device.cursorShown);

  device.embedded.insert(kWindow);
  device.cursorX = 400;
  device.cursorY = 10;
  const int warps = device.warps;
  input->SetWindow(kWindow);
  EXPECT_EQ(input->IsMouseLocked(), 0);
  EXPECT_TRUE(device.cursorShown);
  EXPECT_FALSE(device.captured);
  input->LockMouse(1);
  EXPECT_EQ(input->IsMouseLocked(), 0);
  input->UpdateMousePosition();
  input->CenterMouse();
  input->SetMousePosition(100, 50);
  EXPECT_EQ(input->GetMousePosition().x, 100);
  Pass(3);
  EXPECT_EQ(device.warps, warps) << "the pointer was moved";
  EXPECT_EQ(device.cursorX, 400);
  EXPECT_EQ(input->GetMousePosition().x, 400);
  EXPECT_EQ(input->GetMousePosition().y, 10);

  device.embedded.clear();
  input->SetWindow(kWindow);
  EXPECT_EQ(input->IsMouseLocked(), 1);
  EXPECT_FALSE(device.cursorShown);
  EXPECT_TRUE(device.captured);
  EXPECT_EQ(device.cursorX, 320);

  // A lock given up while inside is not taken again outside.
  device.embedded.insert(kWindow);
  input->SetWindow(kWindow);
  input->LockMouse(0);
  device.embedded.clear();
  input->SetWindow(kWindow);
  EXPECT_EQ(input->IsMouseLocked(), 0);
}

TEST_F(MouseTest, InWindowModeThePositionIsTheCursorsAfterEachPass) {
  device.cursorX = 33;
  device.cursorY = 44;
  Pass();
  EXPECT_EQ(input->GetMousePosition().x, 33);
  EXPECT_EQ(input->GetMousePosition().y, 44);
  device.width = 100;
  device.height = 60;
  input->CenterMouse();
  EXPECT_EQ(device.cursorX, 50);
  EXPECT_EQ(device.cursorY, 30);
}

TEST_F(MouseTest, TheWheelSensitivityOfTheConfigurationIsFourMinusItsValue) {
  struct Case {
    const char* cfg;
    float stored;
  };
  const Case cases[] = {
      {"Cfg = {WheelSensitivity = 3}", 1.0f},
      {"Cfg = {WheelSensitivity = 1}", 3.0f},
      {"Cfg = {WheelSensitivity = 4}", 0.0f},
      {"Cfg = {}", 1.0f},
      {"Cfg = nil", 1.0f},
  };
  for (const Case& c : cases) {
    MakeInputWithCfg(c.cfg);
    EXPECT_FLOAT_EQ(input->GetWheelSensitivity(), c.stored) << c.cfg;
  }
}

TEST_F(MouseTest, WheelStepsNeedOneHundredTwentyTimesTheSensitivity) {
  struct Case {
    float sensitivity;
    int turn;
    int forward;  // status of 253 after the pass
    int back;
  };
  const Case cases[] = {
      {1.0f, 120, 1, 0}, {1.0f, 119, 0, 0}, {1.0f, -120, 0, 1}, {1.0f, 240, 1, 0},
      {3.0f, 240, 0, 0}, {3.0f, 360, 1, 0}, {0.0f, 13, 1, 0},   {-2.0f, -12, 0, 1},
  };
  for (const Case& c : cases) {
    MakeInput();
    input->SetWheelSensitivity(c.sensitivity);
    device.Wheel(c.turn);
    Pass();
    EXPECT_EQ(int(Status(kKeyWheelForward)), c.forward) << c.sensitivity << " " << c.turn;
    EXPECT_EQ(int(Status(kKeyWheelBack)), c.back) << c.sensitivity << " " << c.turn;
  }
}

TEST_F(MouseTest, TheRestOfALargeTurnIsDroppedAndSmallTurnsAddUp) {
  device.Wheel(240);
  device.Wheel(60);
  Pass();
  EXPECT_EQ(Status(kKeyWheelForward), 1u);
  device.Wheel(60);
  Pass();
  EXPECT_EQ(Status(kKeyWheelForward), 1u);  // 60 + 60 after the first step's reset
}

TEST_F(MouseTest, AZeroWheelSensitivityIsCorrectedAndStaysCorrected) {
  input->SetWheelSensitivity(0);
  device.Wheel(1);
  Pass();
  EXPECT_FLOAT_EQ(input->GetWheelSensitivity(), 0.1f);
}

TEST_F(MouseTest, InRelativeModeTheOpenConsoleSwallowsTheWheel) {
  EnterRelativeMode();
  Console().active = true;
  device.Wheel(120);
  Pass();
  EXPECT_EQ(Status(kKeyWheelForward), 0u);
}

TEST_F(MouseTest, ReleaseGivesBackWhatTheSystemTook) {
  input->LockMouse(1);
  ASSERT_FALSE(device.cursorShown);
  input->Release();
  EXPECT_TRUE(device.cursorShown);
  EXPECT_FALSE(device.captured);
  MakeInput();
  EnterRelativeMode();
  input->Release();
  EXPECT_FALSE(device.relative);
}

}  // namespace
