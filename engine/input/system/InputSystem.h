#pragma once
// InputSystem: the keyboard and mouse front end of the engine, the part that
// does not depend on how input is read.
//
// It owns the key bindings (per key code a game action or a Lua command),
// the status of every key, the game-action and UI-action bits, the mouse
// button bits, the 24 UI-action key slots and the 18 chat key slots, the
// key-name tables, the queue of key events for the menus and one deferred
// Lua chunk. The concrete DIInputSystem reads the devices and feeds it; the
// engine's system object keeps exactly one and deletes it through the
// virtual destructor. The scripts reach it through INP and MOUSE
// (InputLibrary.h).
//
// Key codes are described in KeyCodes.h. Every public operation checks the
// codes and slots it is given: an out-of-range code or slot is ignored, or
// answers 0 (an empty name). Key status: 0 up, 1 pressed in this pass, 2
// held, 3 released in this pass. Once per pass ProcessEvents moves the
// statuses on and offers each queued key event to the receivers
// (InputLinks.h: main menu, level selection, card board, console, in that
// order); an event none of them takes updates the key's status. Shift and
// Control (16, 17, 160-163) always update it, taken or not, so the key table
// knows the modifiers while a menu has the keyboard. The queue holds 64
// events; more are dropped until the next pass.
//
// Deferred Lua (SetLuaToDo, and command bindings) is run as it stands at the
// next pass in which the window has the focus: never as a format, and of any
// length.
//
// Nothing here allocates in a steady pass. Main thread only.

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/math/Vector.h"
#include "core/system/engine/EngineLink.h"
#include "core/system/window/MessageHandler.h"
#include "input/keys/KeyCodes.h"

class Script;

// A point in client pixels.
struct POINT {
  int x = 0;
  int y = 0;
};

// Game actions: bit n of the action status is action n.
enum GameAction : int {
  kActionNone = 0,
  kActionMoveForward = 1,
  kActionMoveBackward = 2,
  kActionStrafeLeft = 3,
  kActionStrafeRight = 4,
  kActionJump = 5,
  kActionFire = 6,
  kActionAlternativeFire = 7,
  kActionNextWeapon = 8,
  kActionPreviousWeapon = 9,
  kActionWeapon1 = 10,  // ... Weapon14 = 23; Weapon8-14 are weapons 1-7 with fire switched
  kActionWeapon8 = 17,
  kActionWeapon14 = 23,
  kActionFireBestWeapon1 = 24,
  kActionFireBestWeapon2 = 25,
  kActionRocketJump = 26,
  kActionForwardRocketJump = 27,
  kActionUseCards = 28,
  kActionSelectBestWeapon1 = 30,
  kActionSelectBestWeapon2 = 31,
  kActionCount = 32,
};

// UI-action bits.
enum UIActionBit : unsigned {
  kUIPause = 0x2,
  kUIScreenshot = 0x4,
  kUIMenu = 0x8,
  kUIScoreboard = 0x10,
  kUISayToAll = 0x20,
  kUISayToTeam = 0x40,
  kUIQuickLoad = 0x80,
  kUIQuickSave = 0x100,
  kUIFlashlight = 0x200,
  kUIZoom = 0x400,
};

class InputSystem {
 public:
  static constexpr int MaxEventQueueSize = 64;
  static constexpr int kMessageSlots = 18;
  static constexpr int kUISlots = 24;

  struct KeyBinding {
    int action = 0;  // GameAction; 0: the command, if any
    String command;  // Lua text run when the key goes down
  };

  struct KeyInfo {
    int key = 0;  // the entry's own code
    unsigned long status = 0;
  };

  enum KeyStatus : unsigned long { kUp = 0, kPressed = 1, kHeld = 2, kReleased = 3 };

  struct InputEvent {
    enum Kind : int { kDown = 1, kUp = 2 };
    int kind = 0;
    int code = 0;
  };

  // No window: nothing happens until SetWindow names one. Bindings empty,
  // every key up, every name "NoName Key". Cfg, TXT and chunks go through
  // the script host given.
  InputSystem(WindowHandle window, Script& script);
  virtual ~InputSystem();
  InputSystem(const InputSystem&) = delete;
  InputSystem& operator=(const InputSystem&) = delete;

  // Lets go of the devices before deletion.
  virtual void Release() {}
  virtual void SetWindow(WindowHandle window);
  // Every key up, no action, UI or mouse bit, queue empty, fire not switched.
  virtual void Reset();
  // Reads the devices and runs one pass.
  virtual void Tick() = 0;

  virtual void LockMouse(int lock) = 0;
  virtual void ShowMouse(int show) = 0;
  virtual int IsMouseLocked() const = 0;
  virtual int IsMouseVisible() const = 0;
  virtual void SetMouseSensitivity(float sensitivity) = 0;
  virtual float GetMouseSensitivity() const = 0;
  virtual void SetMouseSmooth(bool smooth) = 0;
  virtual bool GetMouseSmooth() const = 0;
  virtual void SetWheelSensitivity(float sensitivity) = 0;
  virtual float GetWheelSensitivity() const = 0;
  virtual Vector GetMouseDelta() const = 0;
  virtual POINT GetMousePosition() = 0;
  virtual void SetMousePosition(int x, int y) = 0;
  virtual void CenterMouse() = 0;
  virtual void UpdateMousePosition() = 0;
  virtual void SetUseDInput(bool use) = 0;
  virtual bool GetUseDInput() const = 0;
  virtual void SetDIDeltaScale(float scale) = 0;
  virtual float GetDIDeltaScale() const = 0;
  virtual bool IsKeyPrintable(unsigned char key) = 0;
  virtual unsigned char KeyToPrintable(unsigned char key) = 0;
  // Shows the keyboard layout ("0x%x - 0x%x", language then device) in the
  // box "Keyboard layout"; 1.
  virtual int GetKBType() = 0;
  // The machine's state of the key now, whatever the passes saw: -32768
  // while it is down, else 0 (the sign bit of a 16-bit word).
  virtual int GetAsyncKeyState(int key) = 0;

  WindowHandle GetWindow() const { return window; }
  bool HasFocus() const { return focused; }

  int GetKeyAction(int key) const { return IsKeyCode(key) ? bindings[key].action : 0; }
  unsigned long GetActionStatus() const { return actionStatus; }
  void SetActionStatus(unsigned long status) { actionStatus = status; }
  unsigned long GetUIActionStatus() const { return uiActionStatus; }
  void SetUIActionStatus(unsigned long status) { uiActionStatus = status; }
  unsigned long GetKeyStatus(int key) const { return IsKeyCode(key) ? keyTable[key].status : 0; }
  unsigned long GetMouseStatus() const { return mouseStatus; }
  bool IsFireSwitched() const { return fireSwitched; }
  unsigned GetPauseKey() const { return uiKeys[4]; }
  unsigned GetAltPauseKey() const { return uiKeys[7]; }
  KeyInfo* GetKeyTable() { return keyTable; }
  DynamicArray<int>& GetActiveKeyList() { return activeKeys; }
  // The key of a UI slot or chat slot; 0 for an empty or unknown slot.
  unsigned GetUIKey(int slot) const;
  int GetMessageKey(int slot) const;
  const String& GetLuaToDo() const { return luaToDo; }

  // The key's binding becomes {action, command}; it leaves every chat slot
  // and the first UI slot holding it. An action outside 0-31 is ignored.
  void BindKey(int action, int key, const String& command);
  // The key leaves every chat slot, then takes slot 0-17.
  void BindMessageKey(int slot, int key);
  // Empties the first UI slot (from 0) holding the key; nothing for 0.
  void ClearUIBinding(unsigned key);
  // Empties every chat slot holding the key; nothing for 0.
  void ClearMessageBinding(int key);
  // Clears every binding, every chat slot and UI slots 0-3 (the fire
  // switches); UI slots 4-23 keep their keys.
  void ZeroBindings();
  // Fills the bindings from the scripts' Cfg table, then runs
  // "Cfg_BindKeyCommands()" (InputBindings.cpp). 1.
  int LoadBindings();
  // The scripts save the bindings with the rest of Cfg; 1.
  int SaveBindings() { return 1; }
  // Replaces the deferred chunk.
  void SetLuaToDo(const String& chunk) { luaToDo = chunk; }

  // Names (KeyNames.cpp): the localized and English name of a code, empty
  // out of range; the lowest code whose English (short) name equals the
  // text ignoring case, 0 for none; and the two lookups through it.
  String GetKeyName(int code) const;
  String GetKeyNameEng(int code) const;
  String GetShortName(int code) const;
  int GetKeyByName(const String& name) const;
  int GetKeyByShortName(const String& name) const;
  String GetKeyNameByEngName(const String& name) const;
  String GetShortNameByEngName(const String& name) const;

  bool invertMouse = false;

 protected:
  // Queues the event unless 64 are waiting.
  void SendEvent(const InputEvent& event) {
    if (eventCount < MaxEventQueueSize) eventQueue[eventCount++] = event;
  }
  void SendEvent(int kind, int code) { SendEvent(InputEvent{kind, code}); }
  // The pass: statuses moved on, the queue dispatched, the deferred chunk
  // run. Nothing while the window does not have the focus.
  void ProcessEvents();
  // Every localized and English name "NoName Key".
  virtual void FillKeyNamesTable();
  // The keys in a UI or chat slot, one flag a key code: the keys in none
  // skip the slots' searches. The binding operations mark the set to be
  // made again (a derived class that writes a slot itself calls
  // SlotsChanged); SlotKeys makes it current, so a loop takes it once and
  // again only after a call that can run Lua.
  const bool* SlotKeys() {
    if (slotKeysStale) MarkSlotKeys();
    return slotKeys;
  }
  void SlotsChanged() { slotKeysStale = true; }

  WindowHandle window = 0;
  // Whether the window has the keyboard focus (the concrete class follows
  // the device's focus events).
  bool focused = false;
  Script* script = nullptr;

  KeyBinding bindings[kKeyCodeCount];
  String localizedNames[kKeyCodeCount];
  String englishNames[kKeyCodeCount];
  String shortNames[kKeyCodeCount];
  int messageKeys[kMessageSlots] = {};
  unsigned long actionStatus = 0;
  unsigned long uiActionStatus = 0;
  InputEvent eventQueue[MaxEventQueueSize];
  int eventCount = 0;
  unsigned long mouseStatus = 0;
  KeyInfo keyTable[kKeyCodeCount];
  DynamicArray<int> activeKeys;
  unsigned uiKeys[kUISlots] = {};
  bool fireSwitched = false;
  String luaToDo;

 private:
  // Whether each key code is in uiKeys or messageKeys (SlotKeys).
  bool slotKeys[kKeyCodeCount] = {};
  bool slotKeysStale = true;

  bool OfferToReceivers(const InputEvent& event, unsigned long status);
  void MarkSlotKeys();
  void AdvanceActiveKeys();
  void RemoveActiveKey(int key);
};

// The running engine's input system; null without one (a dedicated
// server, an engine not started).
extern EngineLink<InputSystem> GEngineInput;
inline InputSystem* EngineInput() { return GEngineInput.Get(); }
