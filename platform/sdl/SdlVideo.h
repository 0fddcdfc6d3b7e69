#pragma once
// The engine's top-level windows over SDL2 video, and the window events SDL
// reports for them, in words of our own (no SDL type crosses this header
// but the event the input link takes, named and never opened).
//
// A window is an SDL_Window and its id. The id (never 0, never reused within
// a process) is what the rest of the engine holds as the window's handle; a
// renderer module that needs the SDL_Window finds it with
// SDL_GetWindowFromID. Windows are made hidden; Show makes them visible.
//
// The first CreateWindow starts SDL's video (the driver SDL_VIDEODRIVER
// names, "dummy" in tests); it runs until the process ends, so window ids
// are never reused. Without a video driver CreateWindow fails and says why
// in LastError. Main thread only, as SDL requires.

#include <cstdint>

union SDL_Event;

namespace sdlvideo {

struct NativeWindow;  // an SDL_Window

// What SDL reported about one window (or the program, for Quit). Sizes are
// the client area's, positions the window's.
struct WindowEvent {
  enum Kind : int {
    kShown,
    kHidden,
    kExposed,
    kMoved,    // data1, data2: x, y
    kResized,  // data1, data2: width, height
    kMinimized,
    kMaximized,  // data1, data2: width, height after the change
    kRestored,   // data1, data2: width, height after the change
    kFocusGained,
    kFocusLost,
    kClose,  // the user asked to close the window
    kQuit,   // the user asked to end the program (windowId 0)
  };
  Kind kind = kQuit;
  uint32_t windowId = 0;
  int data1 = 0;
  int data2 = 0;
};

// A window with the client size given. A decorated window has a title bar
// and a resizable frame; an undecorated one is borderless and kept above the
// others (the full-screen render window). Null on failure.
NativeWindow* CreateWindow(const char* title, int x, int y, int width, int height, bool decorated,
                           uint32_t* id);
void DestroyWindow(NativeWindow* window);

void ShowWindow(NativeWindow* window);
void HideWindow(NativeWindow* window);
// Brings the window to the front and asks for the input focus.
void RaiseWindow(NativeWindow* window);
void SetWindowPosition(NativeWindow* window, int x, int y);
void SetClientSize(NativeWindow* window, int width, int height);
void GetClientSize(NativeWindow* window, int* width, int* height);
// The frame around the client area; all 0 where the driver cannot tell.
void GetFrameSize(NativeWindow* window, int* left, int* top, int* right, int* bottom);

// Takes the next window event SDL holds, skipping events of other kinds and
// events of windows that no longer exist. Keyboard, mouse and focus events
// met on the way are offered to the input link first.
// False when there is none (or no window was ever made).
bool PollEvent(WindowEvent& out);

// The machine's input device over SDL (platform/sdlinput/SdlInput.h, on the
// input system's floor) takes keyboard and mouse events and hears of focus
// changes: true when it took the event. The engine's wiring installs it;
// without one (null) those events are skipped. The previous comes back.
using InputEventLink = bool (*)(const SDL_Event& event);
InputEventLink SetInputEventLink(InputEventLink link);
// Puts an event into SDL's queue as SDL itself would (a window manager's
// close or focus request). Tools and tests use it; the dummy driver has no
// window manager. False when video is not running.
bool PushEvent(const WindowEvent& event);
// True while one of the program's windows has the keyboard focus.
bool AnyWindowHasFocus();

// The window's id in the window system (an X window); 0 for an id that
// names no window and where the driver has no such ids.
uint64_t SystemWindowId(uint32_t windowId);
// Lets go of the mouse as relative mode holds it (the pointer grabbed and
// kept in the window, the cursor hidden), for a window of another toolkit
// to be reached with it: the cursor shows. True when relative mode was on;
// HoldMouseAgain (with that answer) takes it back as it was.
bool LetGoOfMouse();
void HoldMouseAgain(bool relative);
// True while this window has the keyboard focus.
bool HasInputFocus(NativeWindow* window);
bool IsMinimized(NativeWindow* window);
void MinimizeWindow(NativeWindow* window);
// Asks for the keyboard focus at once (where the driver can give it without
// a window manager, as on a bare X server).
void SetInputFocus(NativeWindow* window);

// Puts the window inside another program's window: `parent` is that
// window's id in the window system (an X window), and the window is placed
// at (0, 0) of it, shown, as a child that moves and hides with it. Parent
// 0 makes it a top-level window again, at (0, 0). From then on a mouse
// button pressed in an embedded window gives it the keyboard focus (no
// window manager gives a child window one). False where the driver has no
// such windows (only X11 has) or the parent does not exist.
// The window is named by its id; false for an id that names none.
bool EmbedWindow(uint32_t windowId, uint64_t parent);
// Whether the window is inside another program's window now.
bool IsEmbedded(uint32_t windowId);

// Told of every mouse button pressed in one of the program's windows, with
// the window's id, the button (0 left, 1 right, 2 middle), the pixel in the
// client area and whether Shift or Ctrl was held; the event goes on to the
// input device as before. One listener (null: none); the previous comes
// back.
using ButtonListener = void (*)(uint32_t windowId, int button, int x, int y, bool shift,
                                bool ctrl);
ButtonListener SetButtonListener(ButtonListener listener);

const char* LastError();

}  // namespace sdlvideo
