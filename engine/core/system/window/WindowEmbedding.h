#pragma once
// Engine windows inside another program's window: the level editor puts
// the engine's render window into its frame's child view, and hears of the
// clicks made there; and beside them: a box of the host's toolkit stands
// in front of the engine's window, with the mouse let go. The window
// system's part is platform/sdl's (X11 only); windows are named by their
// handles (Window::GetWindow).
//
// Main thread only.

#include <cstdint>

#include "core/system/window/MessageHandler.h"

// Puts the window inside another program's window (`parent`, its id in the
// window system: an X window) at that window's top-left corner, shown; 0
// makes it a top-level window again. From then on a click in an embedded
// window gives it the keyboard focus. False for a handle that names no
// window, where the video driver cannot embed, or when the parent is gone
// (nothing changes then; LastVideoError says why).
bool EmbedWindowIn(WindowHandle window, uint64_t parent);
bool IsWindowEmbedded(WindowHandle window);
// What the video driver last said went wrong.
const char* LastVideoError();

// The window's id in the window system (an X window), for a window of
// another toolkit to stand in front of it as its dialog; 0 for a handle
// that names no window or where the driver has no such ids.
uint64_t WindowSystemId(WindowHandle window);

// While it lives, the mouse is free of the engine's windows: relative mode
// (which grabs the pointer and keeps it in the focused window) is off and
// the cursor shows, so that a box of another toolkit can be clicked; then
// both are as they were. The engine's input system keeps its own state
// meanwhile: the box is modal, no pass runs under it.
class MouseLetGo {
 public:
  MouseLetGo();
  ~MouseLetGo();
  MouseLetGo(const MouseLetGo&) = delete;
  MouseLetGo& operator=(const MouseLetGo&) = delete;

 private:
  bool relative = false;
};

// Told of each mouse button pressed in one of the program's windows (its
// handle, the button: 0 left, 1 right, 2 middle; the client pixel; Shift
// and Ctrl held) as the event is read, before the input system gets it.
// One listener (null: none); the previous one comes back.
using WindowButtonListener = void (*)(WindowHandle window, int button, int x, int y, bool shift,
                                      bool ctrl);
WindowButtonListener SetWindowButtonListener(WindowButtonListener listener);
