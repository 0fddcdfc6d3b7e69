#include "input/device/DIInputSystem.h"

#include <cmath>

#include "core/base/MessageSink.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/driver/SystemClock.h"
#include "core/system/driver/SystemDriver.h"
#include "input/keys/KeyNames.h"
#include "input/system/InputLinks.h"

namespace {

constexpr unsigned long Bit(int action) { return 1ul << action; }

bool IsSwitchedWeapon(int action) { return action >= kActionWeapon8 && action <= kActionWeapon14; }

// Bits of the actions from first to last.
constexpr unsigned long Bits(int first, int last) { return (Bit(last) << 1) - Bit(first); }
constexpr unsigned long kFireBits = Bit(kActionFire) | Bit(kActionAlternativeFire);
constexpr unsigned long kWeaponBits = Bits(kActionWeapon1, kActionWeapon14);
constexpr unsigned long kSwitchedWeaponBits = Bits(kActionWeapon8, kActionWeapon14);
// The actions whose key, going down, sets their bit and does nothing else.
constexpr unsigned long kPlainActionBits =
    Bits(kActionNone, kActionCount - 1) & ~(Bit(kActionNone) | kFireBits | kWeaponBits);

// The engine's own key repeat in relative mode, in seconds.
constexpr double kRepeatDelay = 0.3;
constexpr double kRepeatInterval = 0.05;

// UI slots taken in pairs (primary, alternative) and the bit each pair sets
// while its key is down.
struct UIPair {
  int primary;
  int alternative;
  unsigned bit;
};

constexpr UIPair kUIPairs[] = {
    {4, 7, kUIPause},        {5, 8, kUIScreenshot},  {6, 9, kUIMenu},
    {10, 11, kUIScoreboard}, {12, 13, kUISayToAll},  {14, 15, kUISayToTeam},
    {16, 17, kUIQuickLoad},  {18, 19, kUIQuickSave}, {20, 21, kUIFlashlight},
    {22, 23, kUIZoom},
};

}  // namespace

DIInputSystem::DIInputSystem(WindowHandle window, InputDevice& device, Script& script)
    : InputSystem(window, script), device(&device) {
  const ScriptObject cfg = script.Globals()["Cfg"];
  if (!cfg.IsNil()) {
    smoothMouse = cfg["SmoothMouse"].GetBool();
    const ScriptObject wheel = cfg["WheelSensitivity"];
    if (wheel.IsNumber()) wheelSensitivity = 4.0f - wheel.GetFloat();
  }
  FillKeyNamesTable();
  focused = window && device.HasFocus(window);
}

DIInputSystem::~DIInputSystem() { Release(); }

void DIInputSystem::FillKeyNamesTable() {
  // script reads TXT: The game's texts: TXT.Keys (key names), TXT.Menu, TXT.Actions (the editor's
  //   action list) and others by section; a missing one shows the English name.
  FillKeyNames(script->Globals()["TXT"], localizedNames, englishNames, shortNames);
  const ScriptObject sensitivity = script->Globals()["Cfg"]["MouseSensitivity"];
  if (!sensitivity.IsNil()) mouseSensitivity = sensitivity.GetFloat();
}

void DIInputSystem::Release() {
  if (!win32Mode) {
    device->SetRelativeMode(window, false);
    win32Mode = true;
  } else if (mouseLocked) {
    device->CaptureMouse(window, false);
  }
  if (!mouseVisible) {
    device->ShowCursor(true);
    mouseVisible = 1;
  }
}

void DIInputSystem::SetWindow(WindowHandle newWindow) {
  InputSystem::SetWindow(newWindow);
  focused = window && device->HasFocus(window);
  // A window that went inside another program's lets the mouse go; one
  // that came out takes the lock asked for meanwhile.
  if (mouseLocked && MouseKeptFree()) {
    LockMouse(0);
    lockWanted = true;
  } else if (lockWanted && window && !MouseKeptFree()) {
    lockWanted = false;
    LockMouse(1);
  }
  if (win32Mode) return;
  if (!window || !device->SetRelativeMode(window, true)) SwitchToWin32();
}

void DIInputSystem::Reset() {
  InputSystem::Reset();
  mouseDelta = Vector(0, 0, 0);
  wheelAccumulator = 0;
  repeatKey = 0;
  repeatTiming = false;
  downKeys.Clear();
  upKeys.Clear();
}

bool DIInputSystem::KeysForReceiversOnly() const {
  InputEngineLink* link = GetInputEngineLink();
  return (link && link->IsDemoPlayingBack()) || IsInputReceiverActive(kReceiverConsole) ||
         IsInputScreenActive();
}

// --- Modes -----------------------------------------------------------------

bool DIInputSystem::SetupDInput() { return window && device->SetRelativeMode(window, true); }

void DIInputSystem::SwitchToDInput() {
  if (!useDInput) return;
  device->RaiseWindow(window);
  if (win32Mode && SetupDInput()) win32Mode = false;
}

void DIInputSystem::SwitchToWin32() {
  if (win32Mode) return;
  device->RaiseWindow(window);
  device->SetRelativeMode(window, false);
  win32Mode = true;
  // The screens draw their own cursor.
  if (IsInputScreenActive()) {
    LockMouse(0);
    ShowMouse(0);
  }
}

void DIInputSystem::SetUseDInput(bool use) {
  useDInput = use;
  const int wasLocked = mouseLocked;
  if (wasLocked) LockMouse(0);
  if (use) {
    SwitchToDInput();
  } else {
    SwitchToWin32();
    if (wasLocked) ShowMouse(0);
  }
  if (wasLocked && !IsInputScreenActive()) LockMouse(1);
}

// --- The pass --------------------------------------------------------------

void DIInputSystem::Tick() {
  float dx = 0, dy = 0;
  ReadDevice(dx, dy);
  if (!focused || !window) return;

  if (!win32Mode) {
    MouseTick(dx, dy);
    RepeatHeldKey();
  }

  // Pulses last one pass; the scoreboard lasts while its key is held.
  uiActionStatus &= kUIScoreboard;
  actionStatus &= ~(Bit(kActionNextWeapon) | Bit(kActionPreviousWeapon));

  // The cursor first: a button pressed this pass is handed on with the
  // place it was pressed at, not the one the pass before saw.
  UpdateMousePosition();
  PressKeys();
  UpdateFire();
  ProcessEvents();
  ReleaseKeys();

  if (win32Mode && mouseLocked) device->WarpCursor(window, mouseCenter.x, mouseCenter.y);
}

void DIInputSystem::ReadDevice(float& dx, float& dy) {
  int read = 0;
  do {
    read = device->ReadEvents(readBlock, kReadBlock);
    for (int i = 0; i < read;) {
      i = TakeKeys(i, read);
      if (i < read) TakeEvent(readBlock[i++], dx, dy);
    }
  } while (read == kReadBlock);
}

int DIInputSystem::TakeKeys(int first, int end) {
  // Room in both lists for every event left, written in place; the lists
  // are whole again before any other event is taken (a button or wheel
  // adds to them, a loss of events or of the focus empties them). Only
  // those change the focus: it, the mode and the held key stay in
  // registers here.
  int downs = downKeys.Grow(end - first);
  int ups = upKeys.Grow(end - first);
  int* const downList = downKeys.Elements();
  int* const upList = upKeys.Elements();
  const bool take = focused;
  const bool relative = !win32Mode;
  int held = repeatKey;
  bool timing = repeatTiming;
  int i = first;
  for (; i < end; ++i) {
    const InputDeviceEvent& event = readBlock[i];
    if (event.kind != InputDeviceEvent::kKey) break;
    const int code = KeyCodeFromScancode(event.code);
    if (!take || code <= 0) continue;
    if (relative) {
      // Relative mode repeats on the engine's clock (RepeatHeldKey): the
      // platform's repeats, presses of a key already down, are dropped
      // here and taken as presses in window-message mode.
      if (event.repeat) continue;
      if (event.down) {
        held = code;
        timing = false;
      } else if (code == held) {
        held = 0;
        timing = false;
      }
    }
    if (event.down)
      downList[downs++] = code;
    else
      upList[ups++] = code;
  }
  repeatKey = held;
  repeatTiming = timing;
  downKeys.Shrink(downs);
  upKeys.Shrink(ups);
  return i;
}

void DIInputSystem::TakeEvent(const InputDeviceEvent& event, float& dx, float& dy) {
  switch (event.kind) {
    case InputDeviceEvent::kOverflow:
      // Some presses or releases are lost: forget every key rather than
      // keep one held forever.
      Reset();
      dx = dy = 0;
      break;
    case InputDeviceEvent::kFocus:
      if (event.window == window && window && event.down) {
        if (!focused) {
          Reset();
          dx = dy = 0;
        }
        focused = true;
      } else if (event.window == window || event.down) {
        focused = false;
      }
      break;
    case InputDeviceEvent::kKey:  // taken by ReadDevice
      break;
    case InputDeviceEvent::kButton:
      if (focused) {
        const int code = KeyCodeFromButton(event.code);
        if (code) (event.down ? downKeys : upKeys).Add(code);
      }
      break;
    case InputDeviceEvent::kWheel:
      if (!focused) break;
      if (win32Mode) {
        wheelAccumulator += event.wheel;
        WheelStep();
      } else if (IsInputReceiverActive(kReceiverConsole)) {
        wheelAccumulator = 0;
      } else {
        wheelAccumulator += event.wheel;
      }
      break;
    case InputDeviceEvent::kMotion:
      if (focused && !win32Mode) {
        dx += float(event.xrel);
        dy += float(event.yrel);
      }
      break;
  }
}

void DIInputSystem::RepeatHeldKey() {
  if (!repeatKey) return;
  InputEngineLink* link = GetInputEngineLink();
  SystemDriver* driver = link ? link->GetDriver() : nullptr;
  const uint64_t now = driver ? driver->Counter() : MonotonicNanoseconds();
  const double secondsPerCycle = driver ? driver->GetSecondsPerCycle() : 1e-9;
  if (!repeatTiming) {
    repeatFirst = repeatLast = now;
    repeatTiming = true;
  }
  const uint64_t delay = uint64_t(std::llround(kRepeatDelay / secondsPerCycle));
  const uint64_t interval = uint64_t(std::llround(kRepeatInterval / secondsPerCycle));
  if (now - repeatFirst > delay && now - repeatLast > interval) {
    if (!IsInputReceiverActive(kReceiverConsole)) actionStatus |= Bit(bindings[repeatKey].action);
    SendEvent(InputEvent::kDown, repeatKey);
    repeatLast = now;
  }
}

void DIInputSystem::PressKeys() {
  if (downKeys.Size() == 0) return;
  const bool receiversOnly = KeysForReceiversOnly();
  // The action bits, the queue's length, the list's and the slot keys in
  // registers while the keys go through; written back and taken again
  // around the one call that runs Lua. Every listed code is a key code.
  unsigned long status = actionStatus;
  int queued = eventCount;
  int count = downKeys.Size();
  const bool* inSlot = SlotKeys();
  for (int i = 0; i < count; ++i) {
    const int code = downKeys[i];
    if (code <= kKeyMouseMiddle) {
      if (code <= 0) continue;
      if (code == kKeyMouseLeft) mouseStatus |= 0x2;
      if (code == kKeyMouseRight) mouseStatus |= 0x4;
      if (code == kKeyMouseMiddle) mouseStatus |= 0x8;
    }
    if (!receiversOnly && !(inSlot[code] && BindUIKey(unsigned(code)))) {
      // Fire is recomputed from the held keys every pass (UpdateFire).
      const unsigned long bit = Bit(bindings[code].action);
      status |= bit & kPlainActionBits;
      if (bit & (kWeaponBits | Bit(kActionNone))) {
        actionStatus = status;
        eventCount = queued;
        PressWeaponOrCommand(code);
        status = actionStatus;
        queued = eventCount;
        count = downKeys.Size();
        inSlot = SlotKeys();
      }
    }
    if (queued < MaxEventQueueSize) eventQueue[queued++] = {InputEvent::kDown, code};
  }
  actionStatus = status;
  eventCount = queued;
  downKeys.FastClear();
}

void DIInputSystem::PressWeaponOrCommand(int code) {
  const KeyBinding& binding = bindings[code];
  const int action = binding.action;
  if (action >= kActionWeapon1 && action <= kActionWeapon14) {
    // Choosing a weapon puts every weapon's fire modes back, then a
    // switched-fire weapon key exchanges its own.
    for (int n = 1; n <= 7; ++n) {
      actionStatus &= ~(Bit(n + 9) | Bit(n + 16));
      // script writes Game.SwitchFire[n]: For weapon keys: false for weapons 1 to 7 when a weapon
      //   is chosen, then true for the chosen one when its key fires the other way round. The
      //   Game.SwitchFire table must exist.
      script->DoString("Game.SwitchFire[%d] = false", n);
    }
    if (IsSwitchedWeapon(action)) {
      actionStatus |= Bit(action - 7);
      script->DoString("Game.SwitchFire[%d] = true", action - 16);
    } else {
      actionStatus |= Bit(action);
    }
  } else if (action == kActionNone && binding.command.Len() > 0) {
    luaToDo += ' ';
    luaToDo += binding.command;
  }
}

void DIInputSystem::UpdateFire() {
  actionStatus &= ~(Bit(kActionFire) | Bit(kActionAlternativeFire));
  if (IsInputReceiverActive(kReceiverConsole) || IsInputScreenActive() ||
      (actionStatus & Bit(kActionFireBestWeapon1)))
    return;
  // The statuses are those the previous pass left: every key not up is in
  // the active list.
  for (int i = 0; i < activeKeys.Size(); ++i) {
    const int key = activeKeys[i];
    const unsigned long status = keyTable[key].status;
    if (status != kPressed && status != kHeld) continue;
    const int action = bindings[key].action;
    if (action == kActionFire)
      actionStatus |= Bit(fireSwitched ? kActionAlternativeFire : kActionFire);
    else if (action == kActionAlternativeFire)
      actionStatus |= Bit(fireSwitched ? kActionFire : kActionAlternativeFire);
  }
}

void DIInputSystem::ReleaseKeys() {
  if (upKeys.Size() == 0) return;
  const bool receiversOnly = KeysForReceiversOnly();
  // The action bits, the queue's length, the list's and the slot keys in
  // registers (nothing called below reads or changes them, nor runs Lua).
  // Every listed code is a key code.
  unsigned long status = actionStatus;
  int queued = eventCount;
  const int count = upKeys.Size();
  const bool* const inSlot = SlotKeys();
  for (int i = 0; i < count; ++i) {
    const int code = upKeys[i];
    if (code <= kKeyMouseMiddle) {
      if (code <= 0) continue;
      if (code == kKeyMouseLeft) mouseStatus &= ~0x2ul;
      if (code == kKeyMouseRight) mouseStatus &= ~0x4ul;
      if (code == kKeyMouseMiddle) mouseStatus &= ~0x8ul;
    }
    if (!receiversOnly &&
        !(inSlot[code] && (UnbindUIKey(unsigned(code)) || CheckMessagesKeys(code)))) {
      // Fire keeps its bits (UpdateFire); a switched weapon clears its
      // weapon's too.
      const int action = bindings[code].action;
      const unsigned long bit = Bit(action);
      status &= ~(bit & ~kFireBits);
      if (bit & kSwitchedWeaponBits) status &= ~Bit(action - 7);
    }
    if (queued < MaxEventQueueSize) eventQueue[queued++] = {InputEvent::kUp, code};
  }
  actionStatus = status;
  eventCount = queued;
  upKeys.FastClear();
}

bool DIInputSystem::BindUIKey(unsigned key) {
  if (key == 0) return false;
  for (int slot : {0, 2, 1, 3}) {
    if (uiKeys[slot] == key) {
      fireSwitched = !fireSwitched;
      return true;
    }
  }
  for (const UIPair& pair : kUIPairs) {
    if (uiKeys[pair.primary] == key || uiKeys[pair.alternative] == key) {
      uiActionStatus |= pair.bit;
      return true;
    }
  }
  return false;
}

bool DIInputSystem::UnbindUIKey(unsigned key) {
  if (key == 0) return false;
  auto pairHolds = [this, key](const UIPair& pair) {
    return uiKeys[pair.primary] == key || uiKeys[pair.alternative] == key;
  };
  for (int i = 0; i < 3; ++i) {  // pause, screenshot, menu
    if (pairHolds(kUIPairs[i])) {
      uiActionStatus &= ~static_cast<unsigned long>(kUIPairs[i].bit);
      return true;
    }
  }
  // A fire switch held down switches back when released; the toggles
  // (slots 1 and 3) do not.
  if (uiKeys[0] == key || uiKeys[2] == key) {
    fireSwitched = !fireSwitched;
    return true;
  }
  for (int i = 3; i < 8; ++i) {  // scoreboard to quick save
    if (pairHolds(kUIPairs[i])) {
      uiActionStatus &= ~static_cast<unsigned long>(kUIPairs[i].bit);
      return true;
    }
  }
  for (int slot = 20; slot < kUISlots; ++slot)
    if (uiKeys[slot] == key) return true;
  return false;
}

bool DIInputSystem::CheckMessagesKeys(int key) {
  for (int slot = 0; slot < kMessageSlots; ++slot) {
    if (messageKeys[slot] == key) {
      // script calls Hud_OnSayTo(slot), required: When a chat key (Cfg.MessagesKeys, slot 1 ..) is
      //   pressed.
      luaToDo = String::Sprintf("Hud_OnSayTo(%d)", slot + 1);
      return true;
    }
  }
  return false;
}

// --- Keyboard queries ------------------------------------------------------

bool DIInputSystem::IsKeyPrintable(unsigned char key) { return KeyToPrintable(key) != 0; }

unsigned char DIInputSystem::KeyToPrintable(unsigned char key) {
  const int scancode = ScancodeFromKeyCode(key);
  return scancode ? static_cast<unsigned char>(device->TypedCharacter(scancode)) : 0;
}

int DIInputSystem::GetKBType() {
  const unsigned layout = KeyboardLayoutFromLocale(KeyboardLocale());
  const String text = String::Sprintf("0x%x - 0x%x", layout & 0xFFFF, layout >> 16);
  ShowMessageBox(text.AsChar(), "Keyboard layout");
  return 1;
}

int DIInputSystem::GetAsyncKeyState(int key) {
  bool down = false;
  if (key == kKeyMouseLeft || key == kKeyMouseRight || key == kKeyMouseMiddle) {
    down = device->IsButtonDown(key == kKeyMouseLeft ? 0 : key == kKeyMouseRight ? 1 : 2);
  } else if (key > 0 && key < kKeyCodeCount) {
    // The generic Shift, Control and Alt codes are down with either side.
    int first = key, last = key;
    if (key == kKeyShift) first = kKeyLeftShift, last = kKeyRightShift;
    if (key == kKeyControl) first = kKeyLeftControl, last = kKeyRightControl;
    if (key == kKeyAlt) first = kKeyLeftAlt, last = kKeyRightAlt;
    for (int scancode = 0; scancode < kScancodeCount && !down; ++scancode) {
      const int code = KeyCodeFromScancode(scancode);
      down = code >= first && code <= last && device->IsKeyDown(scancode);
    }
  }
  return down ? -32768 : 0;
}

InputSystem* CreateInputSystem(WindowHandle window) {
  return new DIInputSystem(window, PlatformInputDevice(), GScript);
}
