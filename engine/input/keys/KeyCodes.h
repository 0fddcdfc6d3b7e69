#pragma once
// Key codes: the numbers 0-255 the game's scripts and configuration know a
// key or mouse button by. They are the Windows virtual-key codes, with the
// sided codes 160-165 for Shift, Control and Alt, and the engine's own:
// 1 left, 2 right, 4 middle mouse button, 252 numpad Enter, 253 wheel
// forward, 254 wheel back; 0 is no key.
//
// Codes come from physical key positions (InputDevice.h) through one table,
// the same in both input modes, that gives every key the code it had on the
// game's original DirectInput path: the key left of "1" is always 223, the
// keypad keys are numpad codes whatever Num Lock says, Right Alt is 165
// (AltGr needs no merging of a Left Control into it), and Print Screen, the
// Windows and menu keys, F13 and up and the extra keys of other keyboards
// give no code at all.

#include <array>
#include <cstddef>

enum KeyCode : int {
  kKeyNone = 0,
  kKeyMouseLeft = 1,
  kKeyMouseRight = 2,
  kKeyMouseMiddle = 4,
  kKeyShift = 16,
  kKeyControl = 17,
  kKeyAlt = 18,
  kKeyLeftShift = 160,
  kKeyRightShift = 161,
  kKeyLeftControl = 162,
  kKeyRightControl = 163,
  kKeyLeftAlt = 164,
  kKeyRightAlt = 165,
  kKeyNumpadEnter = 252,
  kKeyWheelForward = 253,
  kKeyWheelBack = 254,
  kKeyCodeCount = 256,
};

// Physical keys are numbered below this (USB HID keyboard usages 0-231).
constexpr int kScancodeCount = 232;

// True for 0-255.
constexpr bool IsKeyCode(int code) { return code >= 0 && code < kKeyCodeCount; }

namespace keycodes_detail {
// The key code of every physical key (KeyCodes.cpp).
extern const std::array<unsigned char, kScancodeCount> kCodeOfScancode;
}  // namespace keycodes_detail

// The key code of a physical key (a USB HID keyboard usage); 0 when the key
// gives none or the number is no usage.
inline int KeyCodeFromScancode(int scancode) {
  return unsigned(scancode) < unsigned(kScancodeCount)
             ? keycodes_detail::kCodeOfScancode[size_t(scancode)]
             : int(kKeyNone);
}
// The first physical key giving the code (the left one of a sided pair);
// 0 when no key does. The generic Shift, Control and Alt codes (16, 17, 18)
// give their left keys.
int ScancodeFromKeyCode(int code);
// The key code of a mouse button (0 left, 1 right, 2 middle); 0 for others.
int KeyCodeFromButton(int button);

// The keyboard layout as Windows numbers it (device identifier in the high
// word, language identifier in the low word), from a POSIX locale name such
// as "de_DE.UTF-8" or "fr": 0x04090409 (US English) when the locale names
// no language this table knows.
unsigned KeyboardLayoutFromLocale(const char* locale);
// The locale of the user's keyboard: the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty; "C" when none is.
const char* KeyboardLocale();
