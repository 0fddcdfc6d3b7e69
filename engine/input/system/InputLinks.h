#pragma once
// What the input system asks of the rest of the engine, through links that
// the other subsystems fill when they exist (and tests fill with fakes).
//
// Receivers: the main menu, the level-selection screen, the card board and
// the console see every key event before the game does, in that order; the
// first that takes an event ends its delivery. Each registers itself in its
// slot and unregisters (null) before it goes; an empty slot is skipped.
// The three screens get the menu kinds (1 down, 5 held, 2 up), the console
// its own (1 down, 2 held, 3 up); data is always null.
//
// The engine link: the system object's side of the INP and MOUSE libraries
// and of the input system itself (which input system the scripts reach, the
// driver's clock, the time multiplier and step, screenshots, demo
// playback). While no link is installed there is no engine: the libraries
// answer their neutral values and the input system reads the monotonic
// clock.
//
// Nothing here is owned. Main thread only.

class InputSystem;
class SystemDriver;

enum InputReceiverSlot : int {
  kReceiverMainMenu,
  kReceiverLevelSelect,
  kReceiverCardBoard,
  kReceiverConsole,
  kReceiverCount,
};

class InputReceiver {
 public:
  enum MenuKind : int { kMenuDown = 1, kMenuUp = 2, kMenuHeld = 5 };
  enum ConsoleKind : int { kConsoleDown = 1, kConsoleHeld = 2, kConsoleUp = 3 };

  virtual ~InputReceiver() = default;
  // Screens: shown and owning keyboard and mouse; the console: open.
  virtual bool IsActive() = 0;
  // True when the receiver took the event.
  virtual bool SendEvent(int kind, int code, void* data) = 0;
};

class InputEngineLink;

namespace input_detail {
extern InputReceiver* gReceivers[kReceiverCount];
extern InputEngineLink* gLink;
}  // namespace input_detail

// Installs a receiver in its slot and returns the one it replaces.
InputReceiver* SetInputReceiver(InputReceiverSlot slot, InputReceiver* receiver);
inline InputReceiver* GetInputReceiver(InputReceiverSlot slot) {
  return slot >= 0 && slot < kReceiverCount ? input_detail::gReceivers[slot] : nullptr;
}
// Whether the receiver in the slot exists and is active.
inline bool IsInputReceiverActive(InputReceiverSlot slot) {
  InputReceiver* receiver = GetInputReceiver(slot);
  return receiver && receiver->IsActive();
}
// Whether one of the three screens (menu, level selection, card board) is.
inline bool IsInputScreenActive() {
  return IsInputReceiverActive(kReceiverMainMenu) || IsInputReceiverActive(kReceiverCardBoard) ||
         IsInputReceiverActive(kReceiverLevelSelect);
}

class InputEngineLink {
 public:
  virtual ~InputEngineLink() = default;
  // The one input system of the engine; null while there is none.
  virtual InputSystem* GetInputSystem() = 0;
  // The engine's driver: its clock, timer and steps.
  virtual SystemDriver* GetDriver() = 0;
  virtual double GetTimeMultiplier() = 0;
  virtual void SetTimeMultiplier(double factor) = 0;
  // The current step, in seconds.
  virtual float GetTimeDelta() = 0;
  virtual void TakeScreenshot() = 0;
  // True while a demo is being played back: keys then only reach the
  // receivers, never the game.
  virtual bool IsDemoPlayingBack() = 0;
};

// Installs the link and returns the previous one.
InputEngineLink* SetInputEngineLink(InputEngineLink* link);
inline InputEngineLink* GetInputEngineLink() { return input_detail::gLink; }
