// The binding operations of InputSystem, and the bindings the scripts'
// configuration names.
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "input/system/InputSystem.h"

namespace {

// The game-action keys of Cfg: "KeyPrimary" or "KeyAlternative" followed by
// the name, read in this order (the whole primary list, then the whole
// alternative list), so a later key naming the same key as an earlier one
// takes it over.
struct ActionKey {
  const char* name;
  int action;
};

constexpr ActionKey kActionKeys[] = {
    {"MoveForward", 1},
    {"MoveBackward", 2},
    {"StrafeLeft", 3},
    {"StrafeRight", 4},
    {"Jump", 5},
    {"Fire", 6},
    {"AlternativeFire", 7},
    {"NextWeapon", 8},
    {"PreviousWeapon", 9},
    {"Weapon1", 10},
    {"Weapon2", 11},
    {"Weapon3", 12},
    {"Weapon4", 13},
    {"Weapon5", 14},
    {"Weapon6", 15},
    {"Weapon7", 16},
    {"Weapon8", 17},
    {"Weapon9", 18},
    {"Weapon10", 19},
    {"Weapon11", 20},
    {"Weapon12", 21},
    {"Weapon13", 22},
    {"Weapon14", 23},
    {"UseCards", 28},
    {"RocketJump", 26},
    {"ForwardRocketJump", 27},
    {"SelectBestWeapon1", 30},
    {"SelectBestWeapon2", 31},
    {"FireBestWeapon1", 24},
    {"FireBestWeapon2", 25},
};

// The UI-action keys of Cfg, in the order read, with the slot each fills.
struct UIKey {
  const char* name;
  int slot;
};

constexpr UIKey kUIKeys[] = {
    {"KeyPrimaryFireSwitch", 0},     {"KeyPrimaryFireSwitchToggle", 1},
    {"KeyAlternativeFireSwitch", 2}, {"KeyAlternativeFireSwitchToggle", 3},
    {"KeyPrimaryPause", 4},          {"KeyPrimaryScreenshot", 5},
    {"KeyPrimaryMenu", 6},           {"KeyAlternativePause", 7},
    {"KeyAlternativeScreenshot", 8}, {"KeyAlternativeMenu", 9},
    {"KeyPrimaryScoreboard", 10},    {"KeyPrimarySayToAll", 12},
    {"KeyPrimarySayToTeam", 14},     {"KeyAlternativeScoreboard", 11},
    {"KeyAlternativeSayToAll", 13},  {"KeyAlternativeSayToTeam", 15},
    {"KeyPrimaryQuickLoad", 16},     {"KeyPrimaryQuickSave", 18},
    {"KeyAlternativeQuickLoad", 17}, {"KeyAlternativeQuickSave", 19},
    {"KeyPrimaryFlashlight", 20},    {"KeyAlternativeFlashlight", 21},
    {"KeyPrimaryZoom", 22},          {"KeyAlternativeZoom", 23},
};

}  // namespace

void InputSystem::BindKey(int action, int key, const String& command) {
  if (!IsKeyCode(key) || action < 0 || action >= kActionCount) return;
  bindings[key].action = action;
  bindings[key].command = command;
  SlotsChanged();
  for (int& slot : messageKeys)
    if (slot == key) slot = 0;
  ClearUIBinding(unsigned(key));
}

void InputSystem::BindMessageKey(int slot, int key) {
  if (slot < 0 || slot >= kMessageSlots || !IsKeyCode(key)) return;
  SlotsChanged();
  for (int& held : messageKeys)
    if (held == key) held = 0;
  messageKeys[slot] = key;
}

void InputSystem::ClearUIBinding(unsigned key) {
  if (key == 0) return;
  SlotsChanged();
  // Only the first: a key in two slots keeps the later one.
  for (unsigned& slot : uiKeys) {
    if (slot == key) {
      slot = 0;
      return;
    }
  }
}

void InputSystem::ClearMessageBinding(int key) {
  if (key <= 0) return;
  SlotsChanged();
  for (int& slot : messageKeys)
    if (slot == key) slot = 0;
}

void InputSystem::ZeroBindings() {
  for (KeyBinding& binding : bindings) {
    binding.action = 0;
    binding.command = String();
  }
  for (int& slot : messageKeys) slot = 0;
  for (int slot = 0; slot < 4; ++slot) uiKeys[slot] = 0;
  SlotsChanged();
}

int InputSystem::LoadBindings() {
  const ScriptObject cfg = script->Globals()["Cfg"];
  ZeroBindings();

  for (const char* prefix : {"KeyPrimary", "KeyAlternative"}) {
    for (const ActionKey& key : kActionKeys) {
      const String name = String(prefix) + key.name;
      const ScriptObject value = cfg[name.AsChar()];
      if (!value.IsNil()) BindKey(key.action, GetKeyByName(value.GetString()), String());
    }
  }

  // A UI slot may hold a key that a game action holds too: the slot wins
  // when the key goes down.
  for (const UIKey& key : kUIKeys) {
    const ScriptObject value = cfg[key.name];
    if (!value.IsNil()) uiKeys[key.slot] = unsigned(GetKeyByName(value.GetString()));
  }
  SlotsChanged();

  const ScriptObject invert = cfg["InvertMouse"];
  if (!invert.IsNil()) invertMouse = invert.GetBool();

  const ScriptObject messages = cfg["MessagesKeys"];
  if (!messages.IsNil()) {
    for (int i = 1; i <= kMessageSlots; ++i) {
      const ScriptObject entry = messages[i];
      // A missing entry names no key and empties its slot.
      const int code = entry.IsNil() ? 0 : GetKeyByName(entry.GetString());
      if (code > 0) ClearMessageBinding(code);
      messageKeys[i - 1] = code;
    }
    SlotsChanged();
  }

  // script calls Cfg_BindKeyCommands(), required: When the key bindings are loaded
  //   (INP.LoadBindings at start-up and after a change).
  script->DoString("Cfg_BindKeyCommands()");
  return 1;
}
