// The keyboard path of DIInputSystem: actions, weapons and fire, UI keys,
// chat keys, command bindings, the screens, demo playback and the engine's
// own key repeat in relative mode.
#include <string>
#include <vector>

#include "tests/input/InputFixture.h"

namespace {

using Key = FakeInputDevice;
using Strings = std::vector<std::string>;

class KeyboardTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // Every write to Game.SwitchFire lands in `switches`, in order.
    Run(R"(switches = {}
           Game = {SwitchFire = setmetatable({}, {__newindex = function(_, n, on)
             table.insert(switches, n .. "=" .. tostring(on)) end})})");
  }
  Strings Switches() {
    Strings out;
    const int n = int(Value("table.getn(switches)"));
    for (int i = 1; i <= n; ++i) out.push_back(Text("switches[" + std::to_string(i) + "]"));
    Run("switches = {}");
    return out;
  }
  // Binds UI slots through Cfg, the only way they are filled.
  void LoadCfg(const std::string& fields) {
    Run("Cfg = {" + fields + "} function Cfg_BindKeyCommands() end");
    input->LoadBindings();
  }
  // Locks the mouse on a device that accepts relative mode.
  void EnterRelativeMode() {
    device.acceptRelative = true;
    input->LockMouse(1);
    ASSERT_FALSE(input->IsWindowMessageMode());
  }
};

const Strings kAllFireModesBack = {"1=false", "2=false", "3=false", "4=false",
                                   "5=false", "6=false", "7=false"};

TEST_F(KeyboardTest, AWeaponKeyPutsEveryFireModeBackAndSelectsItsWeapon) {
  input->BindKey(12, '3', String());  // Weapon3
  input->BindKey(18, '9', String());  // Weapon9: weapon 2 with fire switched
  device.Press(Key::kOne + 2);
  Pass();
  EXPECT_EQ(Switches(), kAllFireModesBack);
  EXPECT_TRUE(ActionBit(12));

  device.Press(Key::kOne + 8);
  Pass();
  Strings expected = kAllFireModesBack;
  expected.push_back("2=true");
  EXPECT_EQ(Switches(), expected);
  EXPECT_TRUE(ActionBit(11));
  EXPECT_FALSE(ActionBit(12));
  EXPECT_FALSE(ActionBit(18));

  device.Release(Key::kOne + 8);
  Pass();
  EXPECT_FALSE(ActionBit(11));
  EXPECT_FALSE(ActionBit(18));
}

TEST_F(KeyboardTest, HeldFireSetsItsBitFromTheSecondPassAndTheSwitchExchangesTheBits) {
  input->BindKey(kActionFire, kKeyMouseLeft, String());
  input->BindKey(kActionAlternativeFire, kKeyMouseRight, String());
  device.Button(0, true);
  Pass();
  EXPECT_FALSE(ActionBit(kActionFire));  // the status seen is the previous pass's
  Pass();
  EXPECT_TRUE(ActionBit(kActionFire));
  EXPECT_FALSE(ActionBit(kActionAlternativeFire));

  LoadCfg("KeyPrimaryFireSwitchToggle = 'F'");
  input->BindKey(kActionFire, kKeyMouseLeft, String());
  device.Press(Key::kA + 5);  // F toggles the switch
  Pass();
  EXPECT_TRUE(input->IsFireSwitched());
  EXPECT_TRUE(ActionBit(kActionAlternativeFire));
  EXPECT_FALSE(ActionBit(kActionFire));
  device.Release(Key::kA + 5);  // a toggle stays switched when released
  Pass();
  EXPECT_TRUE(input->IsFireSwitched());
}

TEST_F(KeyboardTest, FireBestWeaponHeldKeepsFireFromSettingItsBit) {
  input->BindKey(kActionFire, kKeyMouseLeft, String());
  input->BindKey(kActionFireBestWeapon1, 'B', String());
  device.Press(Key::kA + 1);
  device.Button(0, true);
  Pass(3);
  EXPECT_TRUE(ActionBit(kActionFireBestWeapon1));
  EXPECT_FALSE(ActionBit(kActionFire));
}

TEST_F(KeyboardTest, AFireSwitchHeldDownSwitchesBackWhenReleased) {
  LoadCfg("KeyPrimaryFireSwitch = 'F'");
  device.Press(Key::kA + 5);
  Pass();
  EXPECT_TRUE(input->IsFireSwitched());
  device.Release(Key::kA + 5);
  Pass();
  EXPECT_FALSE(input->IsFireSwitched());
}

TEST_F(KeyboardTest, UIKeysPulseForOnePassExceptTheScoreboardWhichLastsWhileHeld) {
  LoadCfg("KeyAlternativeScreenshot = 'P', KeyPrimaryScoreboard = 'Tab', KeyPrimaryZoom = 'Z'");
  device.Press(Key::kP);
  device.Press(43);  // Tab
  device.Press(Key::kA + 25);
  Pass();
  EXPECT_EQ(input->GetUIActionStatus(), unsigned(kUIScreenshot | kUIScoreboard | kUIZoom));
  Pass();
  EXPECT_EQ(input->GetUIActionStatus(), unsigned(kUIScoreboard));
  device.Release(43);
  Pass();
  EXPECT_EQ(input->GetUIActionStatus(), 0u);
}

TEST_F(KeyboardTest, ACommandKeyPressedTwiceInAPassRunsItsCommandTwice) {
  Run("count = 0");
  input->BindKey(kActionNone, 'C', "count = count + 1");
  device.Press(Key::kA + 2);
  device.Key(Key::kA + 2, true, true);
  input->SetLuaToDo("count = count * 10");
  Pass();
  // The presses are appended to what was deferred, each after one space.
  EXPECT_EQ(Value("count"), 2);
  EXPECT_EQ(input->GetLuaToDo().Len(), 0);
}

TEST_F(KeyboardTest, ACommandFullOfPercentSignsRunsAsItStands) {
  input->BindKey(kActionNone, 'C', "text = string.format('%d%%', 50) .. '%s%n'");
  device.Press(Key::kA + 2);
  Pass();
  EXPECT_EQ(Text("text"), "50%%s%n");
}

TEST_F(KeyboardTest, ReleasingAChatKeyRunsHudOnSayToWithItsSlotAtTheNextPass) {
  Run("said = {} function Hud_OnSayTo(n) table.insert(said, n) end");
  input->BindMessageKey(3, 'T');
  device.Press(Key::kA + 19);
  Pass();
  device.Release(Key::kA + 19);
  Pass();
  EXPECT_EQ(Value("table.getn(said)"), 0);
  Pass();
  EXPECT_EQ(Value("table.getn(said)"), 1);
  EXPECT_EQ(Value("said[1]"), 4);
}

TEST_F(KeyboardTest, ChatSlotsThePassesLuaChangesCountForThatPassesReleases) {
  Run(R"(said = {} function Hud_OnSayTo(n) table.insert(said, n) end
         Cfg = {} function Cfg_BindKeyCommands() end)");
  // Q's command puts T in chat slot 2 (its press and release come in one
  // pass, the command runs between them).
  input->BindKey(kActionNone, 'Q', "Cfg.MessagesKeys = {'Y', 'T'} INP.LoadBindings()");
  device.Press(Key::kA + 16);
  device.Press(Key::kA + 19);
  device.Release(Key::kA + 19);
  Pass(2);
  EXPECT_EQ(Value("table.getn(said)"), 1);
  EXPECT_EQ(Value("said[1]"), 2);
  EXPECT_EQ(input->GetMessageKey(1), 'T');

  // U's command takes it out again: T's release in that pass runs nothing.
  input->BindKey(kActionNone, 'U', "INP.BindKeyCommand('T', '')");
  device.Press(Key::kA + 20);
  device.Press(Key::kA + 19);
  device.Release(Key::kA + 19);
  Pass(2);
  EXPECT_EQ(input->GetMessageKey(1), 0);
  EXPECT_EQ(Value("table.getn(said)"), 1);
}

TEST_F(KeyboardTest, WhileAScreenOrTheConsoleOwnsTheKeysTheyOnlyBecomeEvents) {
  LoadCfg("KeyPrimaryPause = 'P'");
  input->BindKey(kActionJump, ' ', String());
  for (RecordingReceiver* owner : {&Menu(), &LevelSelect(), &CardBoard(), &Console()}) {
    owner->active = true;
    offered.clear();
    device.Press(Key::kP);
    device.Press(Key::kSpace);
    Pass();
    EXPECT_EQ(input->GetUIActionStatus(), 0u) << owner->name;
    EXPECT_FALSE(ActionBit(kActionJump)) << owner->name;
    EXPECT_EQ(offered.size(), 8u) << owner->name;
    device.Release(Key::kP);
    device.Release(Key::kSpace);
    Pass(2);
    owner->active = false;
  }
}

TEST_F(KeyboardTest, DuringDemoPlaybackKeysOnlyBecomeEvents) {
  input->BindKey(kActionJump, ' ', String());
  link.demoPlaying = true;
  device.Press(Key::kSpace);
  Pass();
  EXPECT_FALSE(ActionBit(kActionJump));
  EXPECT_EQ(Status(' '), 1u);
}

TEST_F(KeyboardTest, ButtonsAreKeyCodesAndMouseStatusBits) {
  struct Case {
    int button;
    int code;
    unsigned long bit;
  };
  for (const Case& c : {Case{0, 1, 0x2}, Case{1, 2, 0x4}, Case{2, 4, 0x8}}) {
    device.Button(c.button, true);
    Pass();
    EXPECT_EQ(Status(c.code), 1u) << c.button;
    EXPECT_EQ(input->GetMouseStatus(), c.bit) << c.button;
    device.Button(c.button, false);
    Pass();
    EXPECT_EQ(input->GetMouseStatus(), 0u) << c.button;
    Pass(2);
  }
  device.Button(3, true);  // a side button has no code
  Pass();
  EXPECT_EQ(input->GetActiveKeyList().Size(), 0);
}

TEST_F(KeyboardTest, KeysWithoutACodeNeverReachTheGame) {
  device.Press(Key::kPrintScreen);
  device.Press(Key::kLeftGui);
  Pass();
  EXPECT_TRUE(offered.empty());
  EXPECT_EQ(input->GetActiveKeyList().Size(), 0);
}

TEST_F(KeyboardTest, RightAltArrivesAloneWithoutALeftControl) {
  device.Press(Key::kRightAlt);
  Pass();
  EXPECT_EQ(Status(kKeyRightAlt), 1u);
  EXPECT_EQ(Status(kKeyLeftControl), 0u);
  // A real Left Control then Left Alt stays two keys.
  device.Press(Key::kLeftControl);
  device.Press(Key::kLeftAlt);
  Pass();
  EXPECT_EQ(Status(kKeyLeftControl), 1u);
  EXPECT_EQ(Status(kKeyLeftAlt), 1u);
}

TEST_F(KeyboardTest, InRelativeModeAHeldKeyRepeatsAfterThreeTenthsThenEveryTwentiethOfASecond) {
  EnterRelativeMode();
  input->BindKey(kActionNextWeapon, 'N', String());
  device.Press(Key::kA + 13);
  Pass();  // the press, and the timing starts
  offered.clear();
  // The platform's own repeats are ignored in relative mode.
  device.Key(Key::kA + 13, true, true);
  const int steps[] = {100, 100, 100, 20, 40, 20, 20, 60};
  std::vector<int> repeats;
  for (int ms : steps) {
    link.clock.AdvanceMs(ms);
    offered.clear();
    Pass();
    repeats.push_back(int(offered.size()) / 4);
  }
  // 100, 200, 300 ms: not yet (strictly more than 0.3 s); 320: first;
  // 360: 40 ms after it, no; 380: 60 ms, yes; 400: 20, no; 460: yes.
  EXPECT_EQ(repeats, (std::vector<int>{0, 0, 0, 1, 0, 1, 0, 1}));
}

TEST_F(KeyboardTest, InRelativeModePressingAnotherKeyRestartsTheRepeatForIt) {
  EnterRelativeMode();
  device.Press(Key::kA);
  Pass();
  link.clock.AdvanceMs(250);
  device.Press(Key::kA + 1);
  Pass();
  link.clock.AdvanceMs(100);
  offered.clear();
  Pass();
  EXPECT_TRUE(offered.empty());
  link.clock.AdvanceMs(250);
  offered.clear();
  Pass();
  EXPECT_EQ(offered, (Strings{"menu 5 66", "level 5 66", "board 5 66", "console 2 66"}));
}

// The key that repeats is the last one pressed and not let go in the
// pass's events, whatever other events lie between them and however many
// reads of the device the pass takes.
TEST_F(KeyboardTest, InRelativeModeTheRepeatFollowsTheKeysAcrossOtherEventsAndReads) {
  EnterRelativeMode();
  struct Case {
    const char* name;
    int moves;   // mouse movements after the first press (70: a second read)
    bool press;  // B pressed after them
    bool releaseA;
    bool platformRepeat;  // the platform's repeat of C after the rest
    int repeats;          // the key code repeating afterwards, 0 for none
  };
  const Case cases[] = {
      {"another key after a movement", 1, true, false, false, 'B'},
      {"the key let go after a movement", 1, false, true, false, 0},
      {"the key let go in the second read", 70, false, true, false, 0},
      {"another key in the second read, the first let go", 70, true, true, false, 'B'},
      {"a platform's repeat changes nothing", 70, false, false, true, 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.Press(Key::kA);
    for (int i = 0; i < c.moves; ++i) device.Motion(1, 0);
    if (c.press) device.Press(Key::kA + 1);
    if (c.releaseA) device.Release(Key::kA);
    if (c.platformRepeat) device.Key(Key::kA + 2, true, true);
    Pass();
    Pass();  // the releases reach the receivers
    link.clock.AdvanceMs(400);
    offered.clear();
    Pass();
    if (c.repeats)
      EXPECT_EQ(offered, (Strings{"menu 5 " + std::to_string(c.repeats),
                                  "level 5 " + std::to_string(c.repeats),
                                  "board 5 " + std::to_string(c.repeats),
                                  "console 2 " + std::to_string(c.repeats)}));
    else
      EXPECT_TRUE(offered.empty());
    // Every key up again before the next case.
    device.Release(Key::kA);
    device.Release(Key::kA + 1);
    Pass();
    Pass();
  }
}

TEST_F(KeyboardTest, WhileTheConsoleIsOpenTheRepeatSetsNoAction) {
  EnterRelativeMode();
  input->BindKey(kActionJump, ' ', String());
  Console().active = true;
  device.Press(Key::kSpace);
  Pass();
  link.clock.AdvanceMs(400);
  offered.clear();
  Pass();
  EXPECT_EQ(offered.size(), 4u);
  EXPECT_FALSE(ActionBit(kActionJump));
}

}  // namespace
