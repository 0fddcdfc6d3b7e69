// The pass of the input system: key statuses, the event queue, the order and
// kinds of delivery to the receivers, the focus gate and the deferred chunk.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/input/InputFixture.h"

namespace {

// This program's suite name (the fixture is shared with other programs).
using InputSystemActions = InputTest;

using Key = FakeInputDevice;
using Strings = std::vector<std::string>;

TEST_F(InputSystemActions, KeyStatusGoesFromPressedToHeldToReleasedToUpAcrossPasses) {
  device.Press(Key::kLeftShift);
  Pass();
  EXPECT_EQ(Status(kKeyLeftShift), 1u);
  device.Release(Key::kLeftShift);
  // A release is dispatched after the presses of its pass: it shows in the
  // next one.
  Pass();
  EXPECT_EQ(Status(kKeyLeftShift), 2u);
  Pass();
  EXPECT_EQ(Status(kKeyLeftShift), 3u);
  EXPECT_EQ(input->GetActiveKeyList().Size(), 1);
  Pass();
  EXPECT_EQ(Status(kKeyLeftShift), 0u);
  EXPECT_EQ(input->GetActiveKeyList().Size(), 0);
}

TEST_F(InputSystemActions, AKeyPressedAndReleasedBetweenPassesIsPressedThenReleasedThenUp) {
  device.Press(Key::kA);
  device.Release(Key::kA);
  Pass();
  EXPECT_EQ(Status('A'), 1u);
  Pass();
  EXPECT_EQ(Status('A'), 3u);
  Pass();
  EXPECT_EQ(Status('A'), 0u);
}

TEST_F(InputSystemActions, TheSixtyFifthEventOfAPassIsDroppedAndTheFirstSixtyFourComeInOrder) {
  // 65 keys of different codes: letters, digits, F1-F12, keypad and more.
  std::vector<int> scancodes, codes;
  for (int usage = 4; usage <= 99 && scancodes.size() < 65; ++usage) {
    const int code = KeyCodeFromScancode(usage);
    if (code <= 0 || std::find(codes.begin(), codes.end(), code) != codes.end()) continue;
    scancodes.push_back(usage);
    codes.push_back(code);
  }
  ASSERT_EQ(scancodes.size(), 65u);
  for (int usage : scancodes) device.Press(usage);
  Pass();

  ASSERT_EQ(offered.size(), 64u * 4);  // declined by all four receivers
  for (int i = 0; i < 64; ++i) {
    const int code = KeyCodeFromScancode(scancodes[i]);
    EXPECT_EQ(offered[size_t(i) * 4], "menu 1 " + std::to_string(code));
    EXPECT_EQ(Status(code), 1u);
  }
  EXPECT_EQ(Status(KeyCodeFromScancode(scancodes[64])), 0u);
}

TEST_F(InputSystemActions, EventsGoToMenuLevelSelectCardBoardThenConsoleEachWithItsKinds) {
  device.Press(Key::kA);
  Pass();
  device.Key(Key::kA, true, true);  // the platform's repeat: a press of a held key
  Pass();
  device.Release(Key::kA);
  Pass(2);
  EXPECT_EQ(offered, (Strings{"menu 1 65", "level 1 65", "board 1 65", "console 1 65", "menu 5 65",
                              "level 5 65", "board 5 65", "console 2 65", "menu 2 65", "level 2 65",
                              "board 2 65", "console 3 65"}));
}

TEST_F(InputSystemActions, TheFirstReceiverThatTakesAnEventEndsItsDelivery) {
  struct Case {
    const char* taker;
    Strings seen;
  };
  const Case cases[] = {
      {"menu", {"menu 1 65"}},
      {"level", {"menu 1 65", "level 1 65"}},
      {"board", {"menu 1 65", "level 1 65", "board 1 65"}},
      {"console", {"menu 1 65", "level 1 65", "board 1 65", "console 1 65"}},
  };
  for (const Case& c : cases) {
    for (auto& receiver : receivers) receiver->takesAll = receiver->name == c.taker;
    offered.clear();
    device.Press(Key::kA);
    Pass();
    EXPECT_EQ(offered, c.seen) << c.taker;
    EXPECT_EQ(Status('A'), 0u) << c.taker;
    device.Release(Key::kA);
    Pass(2);
  }
}

TEST_F(InputSystemActions, AKeyTheMenuTakesStaysUpAndItsReleaseLeavesTheActiveListAsItWas) {
  Menu().takesCode = 'A';
  device.Press(Key::kA);
  Pass();
  EXPECT_EQ(Status('A'), 0u);
  device.Release(Key::kA);
  Pass(2);
  EXPECT_EQ(Status('A'), 0u);
  EXPECT_EQ(input->GetActiveKeyList().Size(), 0);
}

TEST_F(InputSystemActions, AReleaseTheMenuTakesEndsAHeldKeyAtOnce) {
  device.Press(Key::kA);
  Pass(2);
  ASSERT_EQ(Status('A'), 2u);
  Menu().takesCode = 'A';
  device.Release(Key::kA);
  Pass(2);
  EXPECT_EQ(Status('A'), 0u);
  EXPECT_EQ(input->GetActiveKeyList().Size(), 0);
}

TEST_F(InputSystemActions, ShiftAndControlKeepTheirStatusWhileTheConsoleTakesEveryKey) {
  Console().takesAll = true;
  Console().active = true;
  device.Press(Key::kLeftShift);
  device.Press(Key::kLeftControl);
  device.Press(Key::kA);
  Pass();
  EXPECT_EQ(Status(kKeyLeftShift), 1u);
  EXPECT_EQ(Status(kKeyLeftControl), 1u);
  EXPECT_EQ(Status('A'), 0u);
  Pass();
  EXPECT_EQ(Status(kKeyLeftShift), 2u);
  EXPECT_EQ(Status(kKeyLeftControl), 2u);
  device.Release(Key::kLeftShift);
  Pass(2);
  EXPECT_EQ(Status(kKeyLeftShift), 3u);
}

TEST_F(InputSystemActions, AWheelStepBoundToNextWeaponLastsExactlyOnePass) {
  input->BindKey(kActionNextWeapon, kKeyWheelForward, String());
  device.Wheel(120);
  Pass();
  EXPECT_TRUE(ActionBit(kActionNextWeapon));
  EXPECT_EQ(Status(kKeyWheelForward), 1u);
  Pass();
  EXPECT_FALSE(ActionBit(kActionNextWeapon));
  EXPECT_EQ(Status(kKeyWheelForward), 0u);
  EXPECT_EQ(input->GetActiveKeyList().Size(), 0);
}

TEST_F(InputSystemActions, AWheelStepOnASwitchedWeaponClearsBothItsBitsAfterOnePass) {
  Run("Game = {SwitchFire = {}}");
  input->BindKey(18, kKeyWheelBack, String());  // Weapon9: weapon 2, fire switched
  device.Wheel(-120);
  Pass();
  EXPECT_TRUE(ActionBit(11));
  Pass();
  EXPECT_FALSE(ActionBit(11));
  EXPECT_FALSE(ActionBit(18));
}

TEST_F(InputSystemActions, TheDeferredChunkRunsOnceAtTheNextPassWithFocusAndRunsAsItStands) {
  Run("runs = 0");
  input->SetLuaToDo("runs = runs + 1; text = '100%d %s'");
  device.Focus(kWindow, false);
  Pass();
  EXPECT_EQ(Value("runs"), 0);
  device.Focus(kWindow, true);
  Pass();
  EXPECT_EQ(Value("runs"), 1);
  EXPECT_EQ(Text("text"), "100%d %s");
  Pass();
  EXPECT_EQ(Value("runs"), 1);
}

TEST_F(InputSystemActions, NothingHappensWithoutFocusAndKeysHeldThenAreForgottenWhenItComesBack) {
  device.Press(Key::kA);
  Pass(2);
  ASSERT_EQ(Status('A'), 2u);
  device.Focus(kWindow, false);
  device.Press(Key::kSpace);  // typed into another window: never seen
  Pass();
  EXPECT_FALSE(input->HasFocus());
  EXPECT_EQ(Status(' '), 0u);
  device.Focus(kWindow, true);
  Pass();
  EXPECT_EQ(Status('A'), 0u);
  EXPECT_EQ(input->GetActiveKeyList().Size(), 0);
}

TEST_F(InputSystemActions, AnotherWindowTakingTheFocusStopsThePasses) {
  device.Focus(kWindow + 1, true);
  device.Press(Key::kA);
  Pass();
  EXPECT_FALSE(input->HasFocus());
  EXPECT_EQ(Status('A'), 0u);
}

TEST_F(InputSystemActions, WithoutAWindowNothingHappens) {
  input->SetWindow(0);
  device.Press(Key::kA);
  Pass();
  EXPECT_EQ(Status('A'), 0u);
  EXPECT_TRUE(offered.empty());
}

TEST_F(InputSystemActions, LostDeviceEventsForgetEveryHeldKey) {
  device.Press(Key::kA);
  Pass(2);
  for (int i = 0; i < InputEventBuffer::kCapacity + 10; ++i) device.Motion(1, 0);
  device.Press(Key::kSpace);  // lost with the overflow
  Pass();
  EXPECT_EQ(Status('A'), 0u);
  EXPECT_EQ(Status(' '), 0u);
  device.Press(Key::kSpace);
  Pass();
  EXPECT_EQ(Status(' '), 1u);
}

TEST_F(InputSystemActions, ResetForgetsKeysActionsAndTheFireSwitch) {
  input->BindKey(kActionJump, ' ', String());
  device.Press(Key::kSpace);
  device.Button(0, true);
  Pass();
  ASSERT_TRUE(ActionBit(kActionJump));
  ASSERT_EQ(input->GetMouseStatus(), 0x2u);
  input->Reset();
  EXPECT_EQ(Status(' '), 0u);
  EXPECT_EQ(Status(kKeyMouseLeft), 0u);
  EXPECT_EQ(input->GetActionStatus(), 0u);
  EXPECT_EQ(input->GetMouseStatus(), 0u);
  EXPECT_EQ(input->GetActiveKeyList().Size(), 0);
}

}  // namespace

namespace {

TEST(InputEventBufferTest, BlockReadsTakeTheEventsInOrderAcrossTheRingsEnd) {
  InputEventBuffer buffer;
  int pushed = 0, expected = 0;
  const auto push = [&](int count) {
    for (int i = 0; i < count; ++i) {
      InputDeviceEvent event;
      event.code = pushed++;
      ASSERT_TRUE(buffer.Push(event));
    }
  };
  InputDeviceEvent event;
  InputDeviceEvent block[7];
  EXPECT_EQ(buffer.Pop(block, 7), 0);
  // The ring's start near its end, then reads across it.
  push(1000);
  for (int i = 0; i < 990; ++i) {
    ASSERT_TRUE(buffer.Pop(event));
    ASSERT_EQ(event.code, expected++);
  }
  push(500);
  EXPECT_EQ(buffer.Pop(block, 0), 0);
  EXPECT_EQ(buffer.Pop(block, -3), 0);
  int taken = 0;
  do {
    taken = buffer.Pop(block, 7);
    // A short block only when nothing is left.
    EXPECT_TRUE(taken == 7 || buffer.Size() == 0);
    for (int i = 0; i < taken; ++i) ASSERT_EQ(block[i].code, expected++);
  } while (taken == 7);
  EXPECT_EQ(expected, pushed);
  EXPECT_EQ(buffer.Size(), 0);
}

// Reads its events one at a time, through the interface's own block read.
class OneAtATimeDevice : public FakeInputDevice {
 public:
  int ReadEvents(InputDeviceEvent* events, int capacity) override {
    return InputDevice::ReadEvents(events, capacity);
  }
};

// What a pass left: every key's status, the list of keys not up in its
// order, and the action, UI and mouse bits.
struct PassState {
  std::vector<unsigned long> statuses;
  std::vector<int> active;
  unsigned long actions = 0, ui = 0, mouse = 0;
  bool operator==(const PassState&) const = default;
};

// Several passes of keys, buttons, a wheel step, a pass of more events than
// one read takes, and the focus lost and regained inside one, on the
// device given; the state after each pass.
std::vector<PassState> PlayPasses(InputSystem& input, FakeInputDevice& device) {
  input.BindKey(kActionJump, ' ', String());
  input.BindKey(kActionMoveForward, 'W', String());
  input.BindKey(kActionNextWeapon, kKeyWheelForward, String());
  std::vector<PassState> states;
  const auto pass = [&] {
    input.Tick();
    PassState state;
    for (int key = 0; key < kKeyCodeCount; ++key) state.statuses.push_back(input.GetKeyStatus(key));
    DynamicArray<int>& active = input.GetActiveKeyList();
    for (int i = 0; i < active.Size(); ++i) state.active.push_back(active[i]);
    state.actions = input.GetActionStatus();
    state.ui = input.GetUIActionStatus();
    state.mouse = input.GetMouseStatus();
    states.push_back(state);
  };
  device.Press(Key::kA);
  device.Press(Key::kSpace);
  device.Press(Key::kA + 22);  // W
  device.Button(0, true);
  device.Wheel(120);
  pass();
  // 90 events: letters pressed and released in turn, a button let go
  // between them.
  for (int i = 0; i < 45; ++i) {
    device.Key(Key::kA + 1 + i % 20, i % 3 != 2);
    if (i == 40) device.Button(0, false);
    device.Key(Key::kA + 1 + (i + 7) % 20, false);
  }
  pass();
  pass();
  device.Release(Key::kSpace);
  device.Press(Key::kOne);
  device.Release(Key::kOne);
  pass();
  // Keys while the focus is away are lost; its return forgets the rest.
  device.Press(Key::kOne + 1);
  device.Focus(device.focusWindow, false);
  device.Press(Key::kOne + 2);
  device.Focus(device.focusWindow, true);
  device.Press(Key::kOne + 3);
  device.Release(Key::kA + 22);
  pass();
  pass();
  return states;
}

TEST_F(InputSystemActions, NoReceiverAndReadsOfOneEventGiveTheSamePassesAsReceiversThatDecline) {
  const std::vector<PassState> declined = PlayPasses(*input, device);
  ASSERT_EQ(declined.size(), 6u);
  EXPECT_EQ(declined[0].statuses['A'], 1u);
  EXPECT_EQ(declined[0].mouse, 0x2u);
  EXPECT_TRUE(declined[0].actions >> kActionJump & 1);
  EXPECT_TRUE(declined[0].actions >> kActionNextWeapon & 1);
  EXPECT_FALSE(declined[1].actions >> kActionNextWeapon & 1);
  EXPECT_EQ(declined[1].mouse, 0u);
  EXPECT_EQ(declined[3].statuses['1'], 1u);  // pressed and released in one pass
  EXPECT_EQ(declined[4].statuses['1'], 0u);  // forgotten when the focus came back
  EXPECT_EQ(declined[4].statuses['2'], 0u);
  EXPECT_EQ(declined[4].statuses['3'], 0u);
  EXPECT_EQ(declined[4].statuses['4'], 1u);
  EXPECT_EQ(declined[4].statuses['A'], 0u);
  EXPECT_FALSE(declined[4].actions >> kActionJump & 1);

  for (int slot = 0; slot < kReceiverCount; ++slot)
    SetInputReceiver(InputReceiverSlot(slot), nullptr);
  MakeInput();
  EXPECT_EQ(PlayPasses(*input, device), declined);

  OneAtATimeDevice single;
  single.focusWindow = kWindow;
  DIInputSystem singleInput(kWindow, single, script);
  EXPECT_EQ(PlayPasses(singleInput, single), declined);
  EXPECT_TRUE(offered.size() > 0);
}

}  // namespace
