#pragma once
// The machine's keyboard and mouse over SDL2, as the engine's InputDevice
// (input/device/InputDevice.h defines PlatformInputDevice here).
//
// SDL's keyboard, mouse and focus events reach the device through the
// program's one event pump (sdlvideo::PollEvent, which the window-message
// loop runs), whose input link the engine's wiring makes Capture (this
// layer is built with the input system, a floor above the window's): Capture
// turns each into a neutral event and keeps it in the device's buffer until
// the input system reads it. Keys keep SDL's
// scancodes (USB HID usages); buttons become 0 left, 1 right, 2 middle, 3
// and 4 the side buttons; the wheel becomes 120 units per notch from SDL's
// precise value, turned round when SDL says the system flips it. Relative
// mode is SDL's relative mouse mode, which some video drivers (dummy)
// refuse. Without SDL video nothing is read and every query answers none.
//
// Main thread only, as SDL requires.

union SDL_Event;

namespace sdlinput {

// Takes a keyboard or mouse event into the device's buffer (true), or
// notes a focus change there and leaves the window event to its own layer
// (false, as for every other event).
bool Capture(const SDL_Event& event);

}  // namespace sdlinput
