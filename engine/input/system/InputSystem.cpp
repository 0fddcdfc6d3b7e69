#include "input/system/InputSystem.h"

#include "core/script/Script.h"
#include "input/system/InputLinks.h"

EngineHook<InputSystem> GEngineInput;

namespace {

// Shift and Control: their status follows the keyboard even while a
// receiver takes their events.
bool IsModifier(int code) {
  return code == kKeyShift || code == kKeyControl ||
         (code >= kKeyLeftShift && code <= kKeyRightControl);
}

constexpr unsigned long ActionBit(int action) { return 1ul << action; }

}  // namespace

InputSystem::InputSystem(WindowHandle window, Script& script) : window(window), script(&script) {
  ZeroBindings();
  for (int i = 0; i < kKeyCodeCount; ++i) keyTable[i] = {i, kUp};
  // Not a virtual call: a derived class fills its own names afterwards.
  InputSystem::FillKeyNamesTable();
}

InputSystem::~InputSystem() = default;

void InputSystem::SetWindow(WindowHandle newWindow) { window = newWindow; }

void InputSystem::Reset() {
  for (int i = 0; i < activeKeys.Size(); ++i) keyTable[activeKeys[i]].status = kUp;
  activeKeys.Clear();
  eventCount = 0;
  actionStatus = 0;
  uiActionStatus = 0;
  mouseStatus = 0;
  fireSwitched = false;
}

unsigned InputSystem::GetUIKey(int slot) const {
  return slot >= 0 && slot < kUISlots ? uiKeys[slot] : 0;
}

int InputSystem::GetMessageKey(int slot) const {
  return slot >= 0 && slot < kMessageSlots ? messageKeys[slot] : 0;
}

void InputSystem::FillKeyNamesTable() {
  for (int i = 0; i < kKeyCodeCount; ++i) {
    localizedNames[i] = "NoName Key";
    englishNames[i] = "NoName Key";
  }
}

void InputSystem::ProcessEvents() {
  if (!focused || !window) return;
  AdvanceActiveKeys();

  // Only a receiver can put another in a slot: with every slot empty now,
  // none is asked this pass.
  bool anyReceiver = false;
  for (int slot = 0; slot < kReceiverCount; ++slot)
    anyReceiver = anyReceiver || GetInputReceiver(InputReceiverSlot(slot));
  if (!anyReceiver) {
    // Each event lists at most one key: the room first, so the loop calls
    // nothing. The queue's length and each event are read once (the list's
    // writes could be taken for writes to them).
    const int events = eventCount;
    int count = activeKeys.Grow(events);
    int* const keys = activeKeys.Elements();
    for (int i = 0; i < events; ++i) {
      const InputEvent event = eventQueue[i];
      if (!IsKeyCode(event.code)) continue;
      if (event.kind != InputEvent::kDown && event.kind != InputEvent::kUp) continue;
      // Written without branches: whether the key was up follows no
      // pattern.
      KeyInfo& info = keyTable[event.code];
      const bool wasUp = info.status == kUp;
      keys[count] = event.code;
      count += wasUp;
      // A release stays listed until the next pass ends it.
      info.status = event.kind == InputEvent::kUp ? kReleased : wasUp ? kPressed : kHeld;
    }
    activeKeys.Shrink(count);
  } else {
    for (int i = 0; i < eventCount; ++i) {
      const InputEvent& event = eventQueue[i];
      if (!IsKeyCode(event.code)) continue;
      if (event.kind != InputEvent::kDown && event.kind != InputEvent::kUp) continue;
      KeyInfo& info = keyTable[event.code];
      const bool handled = OfferToReceivers(event, info.status) && !IsModifier(event.code);
      if (event.kind == InputEvent::kDown) {
        if (handled) continue;
        if (info.status == kUp) activeKeys.Add(event.code);
        info.status = info.status == kUp ? kPressed : kHeld;
      } else {
        if (info.status == kUp) activeKeys.Add(event.code);
        if (!handled) {
          info.status = kReleased;  // stays listed until the next pass ends it
        } else {
          info.status = kUp;
          RemoveActiveKey(event.code);
        }
      }
    }
  }
  eventCount = 0;

  if (luaToDo.Len() > 0) {
    // The chunk may set the next one.
    const String chunk = luaToDo;
    luaToDo = String();
    script->DoString("%s", chunk.AsChar());
  }
}

bool InputSystem::OfferToReceivers(const InputEvent& event, unsigned long status) {
  const bool down = event.kind == InputEvent::kDown;
  const int screenKind = down
                             ? (status == kUp ? InputReceiver::kMenuDown : InputReceiver::kMenuHeld)
                             : InputReceiver::kMenuUp;
  const int consoleKind =
      down ? (status == kUp ? InputReceiver::kConsoleDown : InputReceiver::kConsoleHeld)
           : InputReceiver::kConsoleUp;
  for (int slot = 0; slot < kReceiverCount; ++slot) {
    InputReceiver* receiver = GetInputReceiver(InputReceiverSlot(slot));
    if (!receiver) continue;
    const int kind = slot == kReceiverConsole ? consoleKind : screenKind;
    if (receiver->SendEvent(kind, event.code, nullptr)) return true;
  }
  return false;
}

void InputSystem::MarkSlotKeys() {
  for (bool& inSlot : slotKeys) inSlot = false;
  auto mark = [this](unsigned key) {
    if (key != 0 && key < unsigned(kKeyCodeCount)) slotKeys[key] = true;
  };
  for (unsigned key : uiKeys) mark(key);
  for (int key : messageKeys) mark(unsigned(key));
  slotKeysStale = false;
}

void InputSystem::AdvanceActiveKeys() {
  // A removal moves the last entry into the freed place, which is examined
  // next.
  int* const keys = activeKeys.Elements();
  int count = activeKeys.Size();
  for (int i = 0; i < count;) {
    const int key = keys[i];
    KeyInfo& info = keyTable[key];
    if (key == kKeyWheelForward || key == kKeyWheelBack) {
      // A wheel step lasts one pass.
      const int action = bindings[key].action;
      actionStatus &= ~ActionBit(action);
      if (action >= kActionWeapon8 && action <= kActionWeapon14)
        actionStatus &= ~ActionBit(action - 7);
      info.status = kUp;
      keys[i] = keys[--count];
      continue;
    }
    if (info.status == kPressed) {
      info.status = kHeld;
    } else if (info.status == kReleased) {
      info.status = kUp;
      keys[i] = keys[--count];
      continue;
    }
    ++i;
  }
  activeKeys.Shrink(count);
}

void InputSystem::RemoveActiveKey(int key) { activeKeys.FastRemove(activeKeys.Find(key)); }
