// SDL's own keyboard, mouse and focus events through the program's real
// event pump (the window-message loop) into the input system, under SDL's
// dummy video driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/base/MessageSink.h"
#include "core/script/Script.h"
#include "core/system/window/MessageHandler.h"
#include "input/device/DIInputSystem.h"
#include "platform/sdl/SdlVideo.h"

namespace {

class SdlInputTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    previousSink = SetMessageSink(&boxes);
    ASSERT_TRUE(script.Init());
    ClearWindowMessages();
    native = sdlvideo::CreateWindow("input", 0, 0, 320, 200, true, &window);
    ASSERT_NE(native, nullptr) << sdlvideo::LastError();
    Pump();
    InputDeviceEvent stale;
    while (PlatformInputDevice().ReadEvent(stale)) {
    }
  }
  void TearDown() override {
    sdlvideo::DestroyWindow(native);
    ClearWindowMessages();
    script.Release();
    SetMessageSink(previousSink);
  }

  static void Pump() {
    WindowMessage message;
    while (PeekWindowMessage(message)) DispatchWindowMessage(message);
  }
  void Focus() {
    ASSERT_TRUE(sdlvideo::PushEvent({sdlvideo::WindowEvent::kFocusGained, window, 0, 0}));
  }
  void Key(SDL_Scancode scancode, bool down, bool repeat = false) {
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  void Button(Uint8 button, bool down) {
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  void Wheel(float notches, bool flipped) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = window;
    event.wheel.y = int(notches);
    event.wheel.preciseY = notches;
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  void Text(const char* text) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window;
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  RecordingMessageSink boxes;
  MessageSink* previousSink = nullptr;
  Script script;
  sdlvideo::NativeWindow* native = nullptr;
  WindowHandle window = 0;
};

TEST_F(SdlInputTest, PushedKeysButtonsWheelAndFocusBecomeTheEnginesKeyCodes) {
  DIInputSystem input(window, PlatformInputDevice(), script);
  Focus();
  Key(SDL_SCANCODE_GRAVE, true);
  Key(SDL_SCANCODE_RALT, true);
  Key(SDL_SCANCODE_KP_7, true);
  Key(SDL_SCANCODE_KP_ENTER, true);
  Key(SDL_SCANCODE_PRINTSCREEN, true);
  Key(SDL_SCANCODE_LGUI, true);
  Button(SDL_BUTTON_RIGHT, true);
  Button(SDL_BUTTON_MIDDLE, true);
  Button(SDL_BUTTON_X1, true);
  Wheel(1.0f, true);  // a flipped system: the user turned the wheel back
  Pump();
  input.Tick();

  ASSERT_TRUE(input.HasFocus());
  for (int code : {223, 165, 103, 252, 2, 4, 254}) EXPECT_EQ(input.GetKeyStatus(code), 1u) << code;
  EXPECT_EQ(input.GetActiveKeyList().Size(), 7);
  EXPECT_EQ(input.GetMouseStatus(), 0x4u | 0x8u);

  Key(SDL_SCANCODE_GRAVE, true, true);  // SDL's repeat
  Key(SDL_SCANCODE_RALT, false);
  Wheel(1.0f, false);
  Wheel(0.5f, false);
  Pump();
  input.Tick();
  EXPECT_EQ(input.GetKeyStatus(223), 2u);
  EXPECT_EQ(input.GetKeyStatus(254), 0u);
  EXPECT_EQ(input.GetKeyStatus(253), 1u);
  input.Tick();  // the release shows a pass later
  EXPECT_EQ(input.GetKeyStatus(165), 3u);
}

TEST_F(SdlInputTest, KeysBeforeTheWindowHasTheFocusAreNotTaken) {
  DIInputSystem input(window, PlatformInputDevice(), script);
  Key(SDL_SCANCODE_A, true);
  Pump();
  input.Tick();
  EXPECT_EQ(input.GetKeyStatus('A'), 0u);
  sdlvideo::PushEvent({sdlvideo::WindowEvent::kFocusGained, window + 1, 0, 0});
  Focus();
  sdlvideo::PushEvent({sdlvideo::WindowEvent::kFocusLost, window, 0, 0});
  Key(SDL_SCANCODE_B, true);
  Pump();
  input.Tick();
  EXPECT_FALSE(input.HasFocus());
  EXPECT_EQ(input.GetKeyStatus('B'), 0u);
}

TEST_F(SdlInputTest, LockingEntersSdlsRelativeModeWhenItAgreesAndReadsTheRawMotion) {
  {
    DIInputSystem input(window, PlatformInputDevice(), script);
    Focus();
    input.LockMouse(1);
    EXPECT_EQ(input.IsMouseLocked(), 1);
    // SDL 2.26's dummy driver agrees to relative mode; a driver that does not
    // leaves the free cursor (tests/input covers that path).
    ASSERT_EQ(input.IsWindowMessageMode(), SDL_GetRelativeMouseMode() == SDL_FALSE);
    if (!input.IsWindowMessageMode()) {
      SDL_Event event;
      SDL_zero(event);
      event.type = SDL_MOUSEMOTION;
      event.motion.windowID = window;
      event.motion.xrel = 10;
      event.motion.yrel = -5;
      ASSERT_EQ(SDL_PushEvent(&event), 1);
      Pump();
      input.Tick();
      EXPECT_NEAR(input.GetMouseDelta().x, 2.0f, 1e-5);
      EXPECT_NEAR(input.GetMouseDelta().y, -1.0f, 1e-5);
    }
    input.LockMouse(0);
    EXPECT_TRUE(input.IsWindowMessageMode());
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
    input.LockMouse(1);
  }
  // Released with the input system.
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
}

TEST_F(SdlInputTest, LettersArePrintableInTheLayoutAndModifiersAreNot) {
  DIInputSystem input(window, PlatformInputDevice(), script);
  EXPECT_TRUE(input.IsKeyPrintable('A'));
  EXPECT_EQ(input.KeyToPrintable('A'), 'a');
  EXPECT_EQ(input.KeyToPrintable(' '), ' ');
  EXPECT_EQ(input.KeyToPrintable(103), '7');
  EXPECT_FALSE(input.IsKeyPrintable(kKeyLeftShift));
  EXPECT_FALSE(input.IsKeyPrintable(112));
  SDL_SetModState(KMOD_LSHIFT);
  EXPECT_EQ(input.KeyToPrintable('A'), 'A');
  SDL_SetModState(KMOD_NONE);
}

// What a press types comes from the text SDL gives after it, as the
// keyboard layout made it: shifted symbols and Latin-1 letters reach the
// console and text fields; a press that types nothing keeps the key's own
// character, and text outside Latin-1 is not taken.
TEST_F(SdlInputTest, APressTypesTheTextTheLayoutGaveIt) {
  DIInputSystem input(window, PlatformInputDevice(), script);
  Focus();
  const struct {
    SDL_Scancode key;
    const char* text;  // nullptr: the press typed nothing
    int code;
    unsigned char expected;
  } cases[] = {
      {SDL_SCANCODE_8, "*", '8', '*'},
      {SDL_SCANCODE_3, "#", '3', '#'},
      {SDL_SCANCODE_1, "!", '1', '!'},
      {SDL_SCANCODE_APOSTROPHE, "\"", 222, '"'},
      {SDL_SCANCODE_9, "(", '9', '('},
      {SDL_SCANCODE_O, "\xC3\xB6", 'O', 0xF6},  // o with diaeresis
      {SDL_SCANCODE_E, "\xE2\x82\xAC", 'E', 'e'},  // the euro sign: the key's own
      {SDL_SCANCODE_A, nullptr, 'A', 'a'},
  };
  for (const auto& c : cases) {
    Key(c.key, true);
    if (c.text) Text(c.text);
    Pump();
    input.Tick();
    EXPECT_EQ(input.KeyToPrintable((unsigned char)c.code), c.expected) << c.code;
    Key(c.key, false);
    Pump();
    input.Tick();
  }
  // The next press of the same key without text is the key's own again.
  Key(SDL_SCANCODE_8, true);
  Pump();
  EXPECT_EQ(input.KeyToPrintable('8'), '8');
}

}  // namespace
