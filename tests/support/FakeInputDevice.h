#pragma once
// A keyboard and mouse for tests and benchmarks: events are queued by the
// test in the order a user would make them, and every request of the input
// system (relative mode, cursor, capture, warps) is recorded. Relative mode
// is refused unless acceptRelative is set, as SDL's dummy driver does.

#include <map>
#include <set>
#include <vector>

#include "input/device/InputDevice.h"

class FakeInputDevice : public InputDevice {
 public:
  // Physical keys (USB HID usages) the tests use.
  enum Scancode : int {
    kA = 4,
    kP = 19,
    kOne = 30,
    kReturn = 40,
    kEscape = 41,
    kSpace = 44,
    kGrave = 53,
    kF1 = 58,
    kF5 = 62,
    kF12 = 69,
    kPrintScreen = 70,
    kKeypad7 = 95,
    kLeftControl = 224,
    kLeftShift = 225,
    kLeftAlt = 226,
    kLeftGui = 227,
    kRightAlt = 230,
  };

  void Key(int scancode, bool down, bool repeat = false) {
    InputDeviceEvent event;
    event.kind = InputDeviceEvent::kKey;
    event.code = scancode;
    event.down = down;
    event.repeat = repeat;
    Push(event);
  }
  void Press(int scancode) { Key(scancode, true); }
  void Release(int scancode) { Key(scancode, false); }
  void Button(int button, bool down) {
    InputDeviceEvent event;
    event.kind = InputDeviceEvent::kButton;
    event.code = button;
    event.down = down;
    Push(event);
  }
  void Motion(int xrel, int yrel) {
    InputDeviceEvent event;
    event.kind = InputDeviceEvent::kMotion;
    event.xrel = xrel;
    event.yrel = yrel;
    Push(event);
  }
  void Wheel(int units) {
    InputDeviceEvent event;
    event.kind = InputDeviceEvent::kWheel;
    event.wheel = units;
    Push(event);
  }
  void Focus(WindowHandle window, bool gained) {
    InputDeviceEvent event;
    event.kind = InputDeviceEvent::kFocus;
    event.window = window;
    event.down = gained;
    Push(event);
  }
  void Push(InputDeviceEvent event) {
    if (event.kind != InputDeviceEvent::kFocus) event.window = focusWindow;
    events.Push(event);
  }

  bool ReadEvent(InputDeviceEvent& event) override { return events.Pop(event); }
  int ReadEvents(InputDeviceEvent* out, int capacity) override { return events.Pop(out, capacity); }
  bool HasFocus(WindowHandle window) override { return window && window == focusWindow; }
  bool SetRelativeMode(WindowHandle, bool on) override {
    relativeRequests.push_back(on);
    if (on && !acceptRelative) return false;
    relative = on;
    return true;
  }
  void ShowCursor(bool show) override {
    cursorShown = show;
    ++cursorChanges;
  }
  void CaptureMouse(WindowHandle, bool capture) override { captured = capture; }
  bool GetCursorPosition(WindowHandle, int& x, int& y) override {
    x = cursorX;
    y = cursorY;
    return true;
  }
  void WarpCursor(WindowHandle, int x, int y) override {
    cursorX = x;
    cursorY = y;
    ++warps;
  }
  void GetClientSize(WindowHandle, int& w, int& h) override {
    w = width;
    h = height;
  }
  void RaiseWindow(WindowHandle) override { ++raises; }
  bool IsEmbedded(WindowHandle window) override { return embedded.count(window) != 0; }
  bool IsKeyDown(int scancode) override { return keysDown.count(scancode) != 0; }
  bool IsButtonDown(int button) override { return buttonsDown.count(button) != 0; }
  int TypedCharacter(int scancode) override {
    auto it = characters.find(scancode);
    if (it == characters.end()) return 0;
    return shift && it->second >= 'a' && it->second <= 'z' ? it->second - 32 : it->second;
  }

  InputEventBuffer events;
  // The window key and mouse events are addressed to; HasFocus is true for it.
  WindowHandle focusWindow = 0;
  bool acceptRelative = false;
  bool relative = false;
  std::vector<bool> relativeRequests;
  bool cursorShown = true;
  int cursorChanges = 0;
  bool captured = false;
  int cursorX = 0;
  int cursorY = 0;
  int warps = 0;
  int width = 640;
  int height = 480;
  int raises = 0;
  // Windows inside another program's window.
  std::set<WindowHandle> embedded;
  std::set<int> keysDown;
  std::set<int> buttonsDown;
  std::map<int, int> characters;
  bool shift = false;
};
