#pragma once
// The keyboard and mouse as the input system sees them: neutral events and a
// small device interface, whatever reads the hardware (SDL in the game,
// wxWidgets in the editor, a fake in tests).
//
// Events arrive in the order the user made them. A key is named by its
// physical position, not by what the layout prints on it: the USB HID
// keyboard usage number (4 = A, 44 = Space, 225 = Left Shift ...), which is
// also what SDL calls a scancode. The input system turns these into the key
// codes the scripts know (KeyCodes.h). Buttons count from 0: left, right,
// middle, then any others. Wheel movement is in the system's units, 120 per
// notch, positive away from the user.
//
// A device has two ways of reading the mouse. With relative mode off, the
// cursor is free and its position is read with GetCursorPosition; with it
// on, the cursor is hidden and held by the window, and motion events carry
// the raw movement in xrel/yrel. A device may refuse relative mode (SDL's
// dummy video driver does); the input system then keeps the free cursor.
//
// InputEventBuffer is the bounded queue a device keeps its events in: when
// it is full, further events are lost and the reader gets one kOverflow
// event where they would have been, so it can forget the keys it holds.
//
// Main thread only. PlatformInputDevice() is defined by the platform layer
// (platform/sdl); nothing here allocates.

#include <algorithm>
#include <cstdint>

#include "core/system/window/MessageHandler.h"

struct InputDeviceEvent {
  enum Kind : uint8_t {
    kKey,       // code, down, repeat
    kButton,    // code (0 left, 1 right, 2 middle, 3.. others), down
    kMotion,    // x, y (client coordinates), xrel, yrel
    kWheel,     // wheel
    kFocus,     // window gained (down) or lost the keyboard focus
    kOverflow,  // events were lost here
  };
  Kind kind = kKey;
  bool down = false;
  // The platform's own auto-repeat of a held key.
  bool repeat = false;
  WindowHandle window = 0;
  int code = 0;
  int x = 0;
  int y = 0;
  int xrel = 0;
  int yrel = 0;
  int wheel = 0;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;

  // Takes the next event; false when there is none.
  virtual bool ReadEvent(InputDeviceEvent& event) = 0;
  // Takes up to capacity events, oldest first, and returns how many: fewer
  // than capacity only when no event is left. One call for the events of a
  // pass; a device whose queue can hand them over in a block overrides it.
  virtual int ReadEvents(InputDeviceEvent* events, int capacity) {
    int taken = 0;
    while (taken < capacity && ReadEvent(events[taken])) ++taken;
    return taken;
  }

  // True when the window has the keyboard focus now.
  virtual bool HasFocus(WindowHandle window) = 0;
  // Relative mode for the window (see above); false when refused, and the
  // cursor is then free.
  virtual bool SetRelativeMode(WindowHandle window, bool on) = 0;
  virtual void ShowCursor(bool show) = 0;
  // Keeps the mouse reporting to the window while a button is held outside
  // it (or lets it go).
  virtual void CaptureMouse(WindowHandle window, bool capture) = 0;
  // The cursor in client coordinates of the window; false when unknown.
  virtual bool GetCursorPosition(WindowHandle window, int& x, int& y) = 0;
  virtual void WarpCursor(WindowHandle window, int x, int y) = 0;
  // The window's client area; 0 x 0 when there is no such window.
  virtual void GetClientSize(WindowHandle window, int& width, int& height) = 0;
  // Brings the window to the front and asks for the focus.
  virtual void RaiseWindow(WindowHandle window) = 0;
  // The window is inside another program's window (the level editor's
  // view), where the pointer belongs to that program too: never locked,
  // captured or moved.
  virtual bool IsEmbedded(WindowHandle) { return false; }

  // Whether the key (by position) or the button is down now.
  virtual bool IsKeyDown(int scancode) = 0;
  virtual bool IsButtonDown(int button) = 0;
  // The character the key types in the current layout with the modifiers
  // held now (Shift, Caps Lock), as a byte (Latin-1); 0 when it types none.
  virtual int TypedCharacter(int scancode) = 0;
};

// The machine's keyboard and mouse, from the platform layer.
InputDevice& PlatformInputDevice();

class InputEventBuffer {
 public:
  static constexpr int kCapacity = 1024;

  // False when the event is lost: the last place is kept for the kOverflow
  // marker, so the reader learns of the loss where it happened.
  bool Push(const InputDeviceEvent& event) {
    if (count >= kCapacity - 1) {
      if (count == kCapacity - 1) {
        InputDeviceEvent marker;
        marker.kind = InputDeviceEvent::kOverflow;
        Append(marker);
      }
      return false;
    }
    Append(event);
    return true;
  }

  bool Pop(InputDeviceEvent& event) {
    if (count == 0) return false;
    event = ring[first];
    first = (first + 1) % kCapacity;
    --count;
    return true;
  }

  // Takes up to capacity events, oldest first; how many were taken.
  int Pop(InputDeviceEvent* events, int capacity) {
    const int taken = capacity < count ? (capacity > 0 ? capacity : 0) : count;
    // The ring's end first, then its start.
    const int toEnd = kCapacity - first < taken ? kCapacity - first : taken;
    std::copy_n(ring + first, toEnd, events);
    std::copy_n(ring, taken - toEnd, events + toEnd);
    first = (first + taken) % kCapacity;
    count -= taken;
    return taken;
  }

  void Clear() { first = count = 0; }
  int Size() const { return count; }

 private:
  void Append(const InputDeviceEvent& event) {
    ring[(first + count) % kCapacity] = event;
    ++count;
  }

  InputDeviceEvent ring[kCapacity];
  int first = 0;
  int count = 0;
};
