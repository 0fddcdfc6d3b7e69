#pragma once
// DIInputSystem: the engine's input system over an InputDevice (the
// machine's keyboard and mouse through platform/sdl, or a fake).
//
// Two modes, as the game has always had them:
//   window-message mode (the start, and whenever the mouse is free: menus,
//     the desktop): the cursor is free and its position is read from the
//     device; the platform's own key repeat gives repeated presses;
//   "DirectInput" mode (entered when the mouse is locked for play and
//     DirectInput use is on): the device's relative mode. Movement comes
//     from the raw motion, the platform's key repeats are ignored and the
//     engine repeats a held key itself (first after 0.3 s, then every
//     0.05 s, on the engine driver's clock). When the device refuses
//     relative mode the system stays in window-message mode, with a hidden
//     cursor held on the window's centre.
//
// Once per engine pass Tick reads the device's events, then, while its
// window has the keyboard focus (the device's focus events keep that flag),
// turns the keys that went down into game actions, UI actions, Lua commands
// and queued key events, runs ProcessEvents (InputSystem.h), and then the
// keys that went up. Events that arrive while the window has no focus are
// dropped; when the focus comes back, or the device lost events, every key
// is forgotten (Reset) so none stays held.
//
// Mouse buttons are key codes 1, 2, 4 (also bits 0x2, 0x4, 0x8 of the mouse
// status); the wheel gives one-pass presses of 253 (forward) and 254 (back)
// once 120 x the wheel sensitivity has been turned.
//
// The device is not owned and must outlive the system. Main thread only.

#include "input/device/InputDevice.h"
#include "input/system/InputSystem.h"

class DIInputSystem : public InputSystem {
 public:
  // Reads Cfg.SmoothMouse, Cfg.WheelSensitivity (stored as 4 - value; 1.0
  // when Cfg or the value is missing), Cfg.MouseSensitivity and the key
  // names from TXT. Starts in window-message mode with the cursor shown.
  DIInputSystem(WindowHandle window, InputDevice& device, Script& script);
  ~DIInputSystem() override;

  // Leaves relative mode, gives back a mouse capture and shows a cursor
  // that window-message mode hid.
  void Release() override;
  // The new window (0: none) and whether it has the focus now; relative
  // mode follows it, or window-message mode when it cannot.
  void SetWindow(WindowHandle window) override;
  void Reset() override;
  void Tick() override;

  void LockMouse(int lock) override;
  void ShowMouse(int show) override;
  int IsMouseLocked() const override { return mouseLocked; }
  int IsMouseVisible() const override { return mouseVisible; }
  void SetMouseSensitivity(float sensitivity) override { mouseSensitivity = sensitivity; }
  float GetMouseSensitivity() const override { return mouseSensitivity; }
  void SetMouseSmooth(bool smooth) override { smoothMouse = smooth; }
  bool GetMouseSmooth() const override { return smoothMouse; }
  // Stored as given (a value <= 0 becomes 0.1 at the next wheel turn).
  void SetWheelSensitivity(float sensitivity) override { wheelSensitivity = sensitivity; }
  float GetWheelSensitivity() const override { return wheelSensitivity; }
  Vector GetMouseDelta() const override;
  POINT GetMousePosition() override { return mousePosition; }
  void SetMousePosition(int x, int y) override;
  void CenterMouse() override;
  void UpdateMousePosition() override;
  void SetUseDInput(bool use) override;
  bool GetUseDInput() const override { return useDInput; }
  void SetDIDeltaScale(float scale) override { diDeltaScale = scale; }
  float GetDIDeltaScale() const override { return diDeltaScale; }
  bool IsKeyPrintable(unsigned char key) override;
  unsigned char KeyToPrintable(unsigned char key) override;
  int GetKBType() override;
  int GetAsyncKeyState(int key) override;

  // Window-message mode only: keeps the mouse reporting to the window.
  void CaptureMouse(int capture);
  // True in window-message mode, false in relative ("DirectInput") mode.
  bool IsWindowMessageMode() const { return win32Mode; }

 protected:
  void FillKeyNamesTable() override;

 private:
  bool SetupDInput();
  void SwitchToDInput();
  void SwitchToWin32();
  // The device's events are read in blocks of this many.
  static constexpr int kReadBlock = 64;
  // Reads every waiting event; raw relative movement comes back in dx, dy.
  void ReadDevice(float& dx, float& dy);
  // The key events of readBlock from first up to the first event of
  // another kind or end, whose index it returns.
  int TakeKeys(int first, int end);
  // An event other than a key's.
  void TakeEvent(const InputDeviceEvent& event, float& dx, float& dy);
  void RepeatHeldKey();
  void MouseTick(float dx, float dy);
  void WheelStep();
  void PressKeys();
  // A key bound to a weapon, or to no action (its command, if any).
  void PressWeaponOrCommand(int code);
  void ReleaseKeys();
  void UpdateFire();
  void UpdateCenter();
  bool BindUIKey(unsigned key);
  bool UnbindUIKey(unsigned key);
  bool CheckMessagesKeys(int key);
  // One of the screens or the open console has the keyboard, or a demo
  // plays back: keys become events only.
  bool KeysForReceiversOnly() const;
  // The window is inside another program's window: the mouse stays free.
  bool MouseKeptFree() const { return window && device->IsEmbedded(window); }

  InputDevice* device = nullptr;
  POINT mousePosition;
  POINT mouseCenter;
  Vector mouseDelta{0, 0, 0};
  float mouseSensitivity = 25.0f;
  float wheelSensitivity = 1.0f;
  bool smoothMouse = false;
  int wheelAccumulator = 0;
  float diDeltaScale = 3.2f;
  int mouseLocked = 0;
  // A lock asked for, or held, while the window was inside another
  // program's window: it is taken once the window is on its own again.
  bool lockWanted = false;
  int mouseVisible = 1;
  int repeatKey = 0;
  // When the repeated key went down and last repeated, in cycles of the
  // engine driver's counter (whole numbers, so the limits are exact).
  bool repeatTiming = false;
  uint64_t repeatFirst = 0;
  uint64_t repeatLast = 0;
  bool win32Mode = true;
  bool useDInput = true;
  DynamicArray<int> downKeys;
  DynamicArray<int> upKeys;
  InputDeviceEvent readBlock[kReadBlock];
};

// The engine's input system over the machine's keyboard and mouse and the
// engine's script host (GScript), with no window yet: what the engine-state
// switch creates. The caller owns it and deletes it after Release.
InputSystem* CreateInputSystem(WindowHandle window = 0);
