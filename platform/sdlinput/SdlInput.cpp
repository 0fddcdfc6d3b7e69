#include "platform/sdlinput/SdlInput.h"

#include <SDL.h>

#include <cmath>

#include "input/device/InputDevice.h"
#include "platform/sdl/SdlVideo.h"

namespace {

bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

SDL_Window* Sdl(WindowHandle window) {
  return window && VideoRunning() ? SDL_GetWindowFromID(window) : nullptr;
}

// SDL's buttons (1 left, 2 middle, 3 right, 4 and 5 the side buttons) in
// the device's order.
int ButtonFromSdl(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return button - 1;  // X1 is 3, X2 is 4, and so on
  }
}

Uint32 SdlButtonMask(int button) {
  switch (button) {
    case 0:
      return SDL_BUTTON_LMASK;
    case 1:
      return SDL_BUTTON_RMASK;
    case 2:
      return SDL_BUTTON_MMASK;
    default:
      return button >= 3 && button < 31 ? SDL_BUTTON(button + 1) : 0;
  }
}

// The keypad types the same characters whatever the layout, with Num Lock
// on (the keypad gives numpad codes whatever Num Lock says).
int KeypadCharacter(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_KP_DIVIDE:
      return '/';
    case SDL_SCANCODE_KP_MULTIPLY:
      return '*';
    case SDL_SCANCODE_KP_MINUS:
      return '-';
    case SDL_SCANCODE_KP_PLUS:
      return '+';
    case SDL_SCANCODE_KP_ENTER:
      return '\r';
    case SDL_SCANCODE_KP_0:
      return '0';
    case SDL_SCANCODE_KP_PERIOD:
      return '.';
    default:
      if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return '1' + (scancode - SDL_SCANCODE_KP_1);
      return 0;
  }
}

bool IsLowerLatinLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
}

class SdlInputDevice final : public InputDevice {
 public:
  bool ReadEvent(InputDeviceEvent& event) override { return buffer.Pop(event); }
  int ReadEvents(InputDeviceEvent* events, int capacity) override {
    return buffer.Pop(events, capacity);
  }

  bool HasFocus(WindowHandle window) override {
    SDL_Window* sdl = Sdl(window);
    return sdl && SDL_GetKeyboardFocus() == sdl;
  }

  bool SetRelativeMode(WindowHandle window, bool on) override {
    if (!on) {
      if (VideoRunning()) SDL_SetRelativeMouseMode(SDL_FALSE);
      return true;
    }
    return Sdl(window) && SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
  }

  void ShowCursor(bool show) override {
    if (VideoRunning()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  }

  void CaptureMouse(WindowHandle window, bool capture) override {
    // SDL captures only for the focused window and says no otherwise; a
    // capture that cannot be had changes nothing.
    if (Sdl(window)) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
  }

  bool GetCursorPosition(WindowHandle window, int& x, int& y) override {
    SDL_Window* sdl = Sdl(window);
    if (!sdl) return false;
    if (SDL_GetMouseFocus() == sdl) {
      SDL_GetMouseState(&x, &y);
      return true;
    }
    int left = 0, top = 0;
    SDL_GetGlobalMouseState(&x, &y);
    SDL_GetWindowPosition(sdl, &left, &top);
    x -= left;
    y -= top;
    return true;
  }

  void WarpCursor(WindowHandle window, int x, int y) override {
    if (SDL_Window* sdl = Sdl(window)) SDL_WarpMouseInWindow(sdl, x, y);
  }

  void GetClientSize(WindowHandle window, int& width, int& height) override {
    width = height = 0;
    if (SDL_Window* sdl = Sdl(window)) SDL_GetWindowSize(sdl, &width, &height);
  }

  void RaiseWindow(WindowHandle window) override {
    if (SDL_Window* sdl = Sdl(window)) SDL_RaiseWindow(sdl);
  }

  bool IsEmbedded(WindowHandle window) override { return sdlvideo::IsEmbedded(window); }

  bool IsKeyDown(int scancode) override {
    if (!VideoRunning()) return false;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    return scancode >= 0 && scancode < count && state[scancode];
  }

  bool IsButtonDown(int button) override {
    return VideoRunning() && (SDL_GetMouseState(nullptr, nullptr) & SdlButtonMask(button)) != 0;
  }

  int TypedCharacter(int scancode) override {
    if (!VideoRunning() || scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES)
      return 0;
    const SDL_Scancode key = SDL_Scancode(scancode);
    if (const int c = KeypadCharacter(key)) return c;
    // What the key's last press typed, as the keyboard layout gave it
    // (shifted symbols, AltGr, dead keys composed).
    if (typed[scancode] > 0) return typed[scancode];
    // A press that typed nothing (control keys, a letter with Control
    // held): the layout's character of the key; SDL's key table knows no
    // shifted symbols, so Shift and Caps Lock change the case of letters
    // only.
    const SDL_Keycode c = SDL_GetKeyFromScancode(key);
    const bool control =
        c == SDLK_BACKSPACE || c == SDLK_TAB || c == SDLK_RETURN || c == SDLK_ESCAPE;
    if (!control && (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c > 0xFF)) return 0;
    const SDL_Keymod mods = SDL_GetModState();
    const bool upper = ((mods & KMOD_SHIFT) != 0) != ((mods & KMOD_CAPS) != 0);
    return upper && IsLowerLatinLetter(c) ? c - 0x20 : c;
  }

  // A key goes down: what it types, if anything, follows as text.
  void KeyPressed(int scancode) {
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return;
    typed[scancode] = 0;
    lastPressed = scancode;
  }
  // SDL's typed text (UTF-8) after a press: its first character, when it
  // is one the engine's 8-bit text can hold, belongs to that press.
  void TextTyped(const char* text) {
    if (lastPressed <= SDL_SCANCODE_UNKNOWN) return;
    const int c = FirstLatin1(text);
    if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) typed[lastPressed] = c;
    lastPressed = SDL_SCANCODE_UNKNOWN;
  }

  InputEventBuffer buffer;

 private:
  // The first UTF-8 character of text when it lies in Latin-1; 0 otherwise.
  static int FirstLatin1(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    if (!p || !p[0]) return 0;
    if (p[0] < 0x80) return p[0];
    if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
      const int c = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
      return c >= 0x80 && c <= 0xFF ? c : 0;
    }
    return 0;
  }

  int typed[SDL_NUM_SCANCODES] = {};
  int lastPressed = SDL_SCANCODE_UNKNOWN;
};

SdlInputDevice& Device() {
  static SdlInputDevice device;
  return device;
}

}  // namespace

InputDevice& PlatformInputDevice() { return Device(); }

namespace sdlinput {

bool Capture(const SDL_Event& event) {
  InputDeviceEvent out;
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.kind = InputDeviceEvent::kKey;
      out.down = event.type == SDL_KEYDOWN;
      out.repeat = event.key.repeat != 0;
      out.window = event.key.windowID;
      out.code = event.key.keysym.scancode;
      if (out.down) Device().KeyPressed(out.code);
      break;
    case SDL_TEXTINPUT:
      Device().TextTyped(event.text.text);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out.kind = InputDeviceEvent::kButton;
      out.down = event.type == SDL_MOUSEBUTTONDOWN;
      out.window = event.button.windowID;
      out.code = ButtonFromSdl(event.button.button);
      break;
    case SDL_MOUSEMOTION:
      out.kind = InputDeviceEvent::kMotion;
      out.window = event.motion.windowID;
      out.x = event.motion.x;
      out.y = event.motion.y;
      out.xrel = event.motion.xrel;
      out.yrel = event.motion.yrel;
      break;
    case SDL_MOUSEWHEEL: {
      const float notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.preciseY
                                                                            : event.wheel.preciseY;
      out.kind = InputDeviceEvent::kWheel;
      out.window = event.wheel.windowID;
      out.wheel = int(std::lround(notches * 120.0f));
      if (out.wheel == 0) return true;  // sideways only
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event != SDL_WINDOWEVENT_FOCUS_GAINED &&
          event.window.event != SDL_WINDOWEVENT_FOCUS_LOST)
        return false;
      out.kind = InputDeviceEvent::kFocus;
      out.down = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      out.window = event.window.windowID;
      Device().buffer.Push(out);
      return false;
    default:
      return false;
  }
  Device().buffer.Push(out);
  return true;
}

}  // namespace sdlinput
