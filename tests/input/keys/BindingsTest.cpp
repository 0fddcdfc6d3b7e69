// Binding operations and the bindings read from the scripts' Cfg table.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/input/InputFixture.h"

namespace {

using Key = FakeInputDevice;

// A path that cannot be opened gives an empty string and no error, because the buffer of a file
// that is not open supplies no characters.
std::string SampleScript(const char* path) {
  std::ifstream file(std::string(VEX_SOURCE_DIR) + "/data/lscripts/" + path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// English key names come from the DIInputSystem's tables; TXT is not needed
// for them.
class BindingsTest : public InputTest {
 protected:
  // The slot is the index into kNames, so the order of the names must match the numbering of the
  // UI slots, and slot must be 0 to 23. The call only queues a line; nothing reaches the input
  // system before LoadCfg. SetUIKey(4, 'P') queues Cfg.KeyPrimaryPause = 'P'.
  void SetUIKey(int slot, unsigned key) {
    // Only LoadBindings fills UI slots; a Cfg of one key does it.
    static const char* const kNames[] = {
        "KeyPrimaryFireSwitch",     "KeyPrimaryFireSwitchToggle",
        "KeyAlternativeFireSwitch", "KeyAlternativeFireSwitchToggle",
        "KeyPrimaryPause",          "KeyPrimaryScreenshot",
        "KeyPrimaryMenu",           "KeyAlternativePause",
        "KeyAlternativeScreenshot", "KeyAlternativeMenu",
        "KeyPrimaryScoreboard",     "KeyAlternativeScoreboard",
        "KeyPrimarySayToAll",       "KeyAlternativeSayToAll",
        "KeyPrimarySayToTeam",      "KeyAlternativeSayToTeam",
        "KeyPrimaryQuickLoad",      "KeyAlternativeQuickLoad",
        "KeyPrimaryQuickSave",      "KeyAlternativeQuickSave",
        "KeyPrimaryFlashlight",     "KeyAlternativeFlashlight",
        "KeyPrimaryZoom",           "KeyAlternativeZoom",
    };
    // Cfg holds key names, not codes, so the code is turned into its English name. It lands
    // between single quotes in Lua source, so a name with a quote or backslash in it would not
    // survive.
    cfgLines += std::string("Cfg.") + kNames[slot] + " = '" +
                input->GetKeyNameEng(int(key)).AsChar() + "'\n";
  }
  // LoadBindings drops the key and chat bindings made earlier, so tests must call BindKey and
  // BindMessageKey after this. It also calls Cfg_BindKeyCommands, hence the empty function.
  // cfgLines is not emptied, so a second call replays every queued line.
  void LoadCfg() {
    Run("Cfg = {}\nfunction Cfg_BindKeyCommands() end\n" + cfgLines);
    input->LoadBindings();
  }

  std::string cfgLines;
};

TEST_F(BindingsTest, ClearUIBindingEmptiesOnlyTheFirstSlotHoldingTheKey) {
  SetUIKey(4, 'P');
  SetUIKey(12, 'P');
  LoadCfg();
  ASSERT_EQ(input->GetUIKey(4), unsigned('P'));
  input->ClearUIBinding('P');
  EXPECT_EQ(input->GetUIKey(4), 0u);
  EXPECT_EQ(input->GetUIKey(12), unsigned('P'));
  // Zero is what an empty slot holds, so clearing key 0 must not disturb a slot that has a key.
  input->ClearUIBinding(0);
  EXPECT_EQ(input->GetUIKey(12), unsigned('P'));
}

TEST_F(BindingsTest, ZeroBindingsClearsBindingsChatSlotsAndFireSwitchesButKeepsTheOtherUISlots) {
  // The 24 slots get 'A' to 'X'. The space, 'Z' and 'Y' bound below are outside that range, so
  // those calls cannot take a key out of a UI slot and blur the result.
  for (int slot = 0; slot < InputSystem::kUISlots; ++slot) SetUIKey(slot, unsigned('A' + slot));
  LoadCfg();
  input->BindKey(kActionJump, ' ', String());
  input->BindKey(kActionNone, 'Z', "x = 1");
  input->BindMessageKey(2, 'Y');
  input->ZeroBindings();
  EXPECT_EQ(input->GetKeyAction(' '), 0);
  EXPECT_EQ(input->GetMessageKey(2), 0);
  // Slots 0 to 3 are the fire switches, the only UI slots that ZeroBindings empties.
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(input->GetUIKey(slot), 0u) << slot;
  for (int slot = 4; slot < InputSystem::kUISlots; ++slot)
    EXPECT_EQ(input->GetUIKey(slot), unsigned('A' + slot)) << slot;
  // The primary pause key is slot 4, and 'A' + 4 is 'E'.
  EXPECT_EQ(input->GetPauseKey(), unsigned('E'));
}

TEST_F(BindingsTest, BindingAKeyTakesItFromEveryChatSlotAndTheFirstUISlot) {
  SetUIKey(5, ' ');
  SetUIKey(8, ' ');
  LoadCfg();
  input->BindMessageKey(0, ' ');
  // Slot 3 holds a different key and shows that only matching chat slots are emptied.
  input->BindMessageKey(3, 'Q');
  input->BindKey(kActionJump, ' ', String());
  EXPECT_EQ(input->GetKeyAction(' '), kActionJump);
  EXPECT_EQ(input->GetMessageKey(0), 0);
  EXPECT_EQ(input->GetMessageKey(3), int('Q'));
  EXPECT_EQ(input->GetUIKey(5), 0u);
  // Slot 8 keeps the space only if BindMessageKey leaves the UI slots alone: had it cleared one
  // too, slot 5 would have gone then and slot 8 at BindKey.
  EXPECT_EQ(input->GetUIKey(8), unsigned(' '));
}

TEST_F(BindingsTest, BindMessageKeyMovesTheKeyToItsNewSlot) {
  input->BindMessageKey(1, 'T');
  // A key sits in at most one chat slot, so binding it to slot 6 empties slot 1.
  input->BindMessageKey(6, 'T');
  EXPECT_EQ(input->GetMessageKey(1), 0);
  EXPECT_EQ(input->GetMessageKey(6), int('T'));
  input->ClearMessageBinding('T');
  EXPECT_EQ(input->GetMessageKey(6), 0);
}

// The limits tried here are key codes 0 to 255, actions below 32, chat slots 0 to 17 and UI slots
// 0 to 23. Setters ignore anything outside, while getters answer 0 or an empty name.
TEST_F(BindingsTest, CodesActionsAndSlotsOutOfRangeAreIgnoredOrAnswerZero) {
  input->BindKey(kActionJump, 256, String());
  input->BindKey(kActionJump, -1, String());
  input->BindKey(32, 'A', String());
  input->BindKey(-3, 'A', String());
  input->BindMessageKey(18, 'A');
  input->BindMessageKey(-1, 'A');
  input->BindMessageKey(0, 300);
  EXPECT_EQ(input->GetKeyAction('A'), 0);
  EXPECT_EQ(input->GetKeyAction(256), 0);
  EXPECT_EQ(input->GetKeyAction(-1), 0);
  EXPECT_EQ(input->GetKeyStatus(1000), 0u);
  EXPECT_EQ(input->GetKeyStatus(-5), 0u);
  EXPECT_EQ(input->GetMessageKey(0), 0);
  EXPECT_EQ(input->GetUIKey(24), 0u);
  EXPECT_EQ(input->GetKeyName(256).Len(), 0);
  EXPECT_EQ(input->GetKeyNameEng(-1).Len(), 0);
  // These two calls have no result to compare; they only have to return.
  input->ClearUIBinding(0xFFFFFFFFu);
  input->ClearMessageBinding(-7);
}

TEST_F(BindingsTest, AnAlternativeKeyTakesTheKeyOverFromAnEarlierPrimaryAction) {
  // A Lua table keeps no order of its fields, so the outcome rests on the order in which
  // LoadBindings takes the names, not on the order written here. A key has one action, the last
  // one bound, but an action may have two keys, as with W and Cursor Up (38).
  Run(R"(Cfg = {KeyPrimaryJump = "Space", KeyAlternativeFire = "Space",
                KeyPrimaryMoveForward = "W", KeyAlternativeMoveForward = "Cursor Up"}
         function Cfg_BindKeyCommands() end)");
  input->LoadBindings();
  EXPECT_EQ(input->GetKeyAction(' '), kActionFire);
  EXPECT_EQ(input->GetKeyAction('W'), kActionMoveForward);
  EXPECT_EQ(input->GetKeyAction(38), kActionMoveForward);
}

TEST_F(BindingsTest, AKeyInAUISlotAndBoundToAnActionPausesAndDoesNotJump) {
  Run(R"(Cfg = {KeyPrimaryPause = "P", KeyPrimaryJump = "P"}
         function Cfg_BindKeyCommands() end)");
  input->LoadBindings();
  EXPECT_EQ(input->GetUIKey(4), unsigned('P'));
  // A separate BindKey call would have emptied the UI slot, yet after LoadBindings the key stands
  // in both places. The press then goes to the UI slot alone.
  EXPECT_EQ(input->GetKeyAction('P'), kActionJump);
  device.Press(Key::kP);
  Pass();
  EXPECT_TRUE(input->GetUIActionStatus() & kUIPause);
  EXPECT_FALSE(ActionBit(kActionJump));
}

TEST_F(BindingsTest, ConfiguredNamesMatchWithoutRegardToCaseAndUnknownNamesBindNothing) {
  // The two chat names would close a quoted string or a long bracket and then set boom, if they
  // ever became part of a chunk. The number 42 stands for a value that is not a key name at all.
  Run(R"(Cfg = {KeyPrimaryJump = "left shift", KeyPrimaryFire = "LEFT MOUSE BUTTON",
                KeyPrimaryStrafeLeft = "no such key", KeyPrimaryStrafeRight = 42,
                MessagesKeys = {"\"); boom = true --", "]] boom = true --[["}}
         function Cfg_BindKeyCommands() end)");
  input->LoadBindings();
  EXPECT_EQ(input->GetKeyAction(kKeyLeftShift), kActionJump);
  EXPECT_EQ(input->GetKeyAction(kKeyMouseLeft), kActionFire);
  // Both unknown keys give code 0, which never produces input.
  EXPECT_EQ(input->GetKeyAction(0), kActionStrafeRight);
  // Names are looked up, never pasted into Lua source.
  EXPECT_EQ(input->GetMessageKey(0), 0);
  EXPECT_EQ(Text("tostring(boom)"), "nil");
}

TEST_F(BindingsTest, AUIKeyMissingFromCfgKeepsItsSlotExceptTheFireSwitches) {
  SetUIKey(6, 'M');
  SetUIKey(0, 'F');
  LoadCfg();
  // The new table replaces the whole Cfg, so both names are now missing. Slot 6 keeps its old key,
  // but slot 0 is a fire switch and is emptied, the same split as in ZeroBindings.
  Run("Cfg = {} function Cfg_BindKeyCommands() end");
  input->LoadBindings();
  EXPECT_EQ(input->GetUIKey(6), unsigned('M'));
  EXPECT_EQ(input->GetUIKey(0), 0u);
}

TEST_F(BindingsTest, MessagesKeysFillTheChatSlotsInOrderAndEmptyTheRest) {
  // Slot 9 is filled beforehand so that the loop below proves a chat slot beyond the list is
  // emptied and not just left alone.
  input->BindMessageKey(9, 'K');
  Run(R"(Cfg = {MessagesKeys = {"F1", "F2"}} function Cfg_BindKeyCommands() end)");
  input->LoadBindings();
  EXPECT_EQ(input->GetMessageKey(0), 112);
  EXPECT_EQ(input->GetMessageKey(1), 113);
  for (int slot = 2; slot < InputSystem::kMessageSlots; ++slot)
    EXPECT_EQ(input->GetMessageKey(slot), 0) << slot;
}

TEST_F(BindingsTest, InvertMouseIsTakenWhenPresentAndKeptWhenMissing) {
  Run("Cfg = {InvertMouse = true} function Cfg_BindKeyCommands() end");
  input->LoadBindings();
  EXPECT_TRUE(input->invertMouse);
  // A missing field is not the same as false: the switch stays on here and goes off only with the
  // explicit false below.
  Run("Cfg = {} function Cfg_BindKeyCommands() end");
  input->LoadBindings();
  EXPECT_TRUE(input->invertMouse);
  Run("Cfg = {InvertMouse = false} function Cfg_BindKeyCommands() end");
  input->LoadBindings();
  EXPECT_FALSE(input->invertMouse);
}

// The engine keeps the switch without applying it; the sample game's player
// turns its view from MOUSE.GetDelta and applies Cfg.InvertMouse itself.
TEST_F(BindingsTest, TheSamplePlayerLooksUpAndDownTheOtherWayWithInvertMouse) {
  Run(SampleScript("player.lua"));
  // A locked mouse that moved 3 right and 5 down this frame.
  Run("MOUSE = {IsLocked = function() return true end, GetDelta = function() return 3, 5 end}");
  for (const bool invert : {false, true}) {
    // Looker is a bare table that finds its methods in Player, so FromInput runs without a fully
    // built player. A new one is made for each turn, which starts both angles at 0: yaw becomes 3
    // either way, pitch 5 or -5.
    Run(std::string("Cfg = {InvertMouse = ") + (invert ? "true" : "false") +
        "} Looker = setmetatable({Yaw = 0, Pitch = 0}, {__index = Player}) Looker:FromInput()");
    EXPECT_EQ(Values("Looker.Yaw, Looker.Pitch"), (std::vector<double>{3, invert ? -5.0 : 5.0}))
        << "invert " << invert;
  }
}

TEST_F(BindingsTest, TheScriptsBindTheirCommandKeysLast) {
  // F5 is first bound to jump from Cfg and then to a command by the function. The command wins
  // because LoadBindings calls the function after it has taken the keys from Cfg.
  Run(R"(Cfg = {KeyPrimaryJump = "F5"}
         function Cfg_BindKeyCommands() INP.BindKeyCommand("F5", "quicksaved = true") end)");
  EXPECT_EQ(input->LoadBindings(), 1);
  // kActionNone marks a key that runs a Lua command instead of setting an action bit.
  EXPECT_EQ(input->GetKeyAction(116), kActionNone);
  device.Press(Key::kF5);
  Pass();
  EXPECT_EQ(Value("quicksaved"), 1);
}

TEST_F(BindingsTest, WithoutCfgEveryBindingIsClearedAndNothingBreaks) {
  input->BindKey(kActionJump, ' ', String());
  Run("Cfg = nil function Cfg_BindKeyCommands() end");
  // A missing Cfg still counts as success, and the old bindings are gone all the same.
  EXPECT_EQ(input->LoadBindings(), 1);
  EXPECT_EQ(input->GetKeyAction(' '), 0);
}

TEST_F(BindingsTest, TheSampleGamesConfigurationAndTextsBindAndNameTheKeys) {
  // Both scripts must run before MakeInput, because the localized key names are taken from TXT
  // when the input system is built.
  Run(SampleScript("main/cfg.lua"));
  Run(SampleScript("text.lua"));
  MakeInput();
  EXPECT_EQ(input->LoadBindings(), 1);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(input->GetKeyAction('W'), kActionMoveForward);
  EXPECT_EQ(input->GetKeyAction(38), kActionMoveForward);
  EXPECT_EQ(input->GetKeyAction(kKeyMouseLeft), kActionFire);
  EXPECT_EQ(input->GetKeyAction(kKeyWheelForward), kActionNextWeapon);
  EXPECT_EQ(input->GetUIKey(6), 27u);
  EXPECT_EQ(input->GetMessageKey(0), 112);
  EXPECT_FLOAT_EQ(input->GetWheelSensitivity(), 1.0f);
  EXPECT_FLOAT_EQ(input->GetMouseSensitivity(), 25.0f);
  EXPECT_STREQ(input->GetKeyName(kKeyLeftShift).AsChar(), "Left Shift");
  EXPECT_STREQ(input->GetKeyName(0).AsChar(), "None");
  // Every localized entry the input system asks for is there.
  for (int code = 1; code < kKeyCodeCount; ++code) {
    // Codes whose English name does not lead back to them are skipped. Code 223, for example, is
    // named "None", which leads to 0, so it has no entry of its own to check.
    if (input->GetKeyByName(input->GetKeyNameEng(code)) == code) {
      EXPECT_GT(input->GetKeyName(code).Len(), 0) << code;
    }
  }
}

}  // namespace
