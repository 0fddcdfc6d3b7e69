#pragma once
// The X window of a wx window, for another program's window to go inside
// it (the engine's window in the editor's child views). Kept apart: GTK's
// and Xlib's headers name things (Window, GFile, KeyCode) the engine's
// headers name too.

#include <cstdint>

class wxWindow;

// The window's own X window (made a native one if it was not), 0 when it
// is not realised or the display is not an X display.
uint64_t NativeXWindow(wxWindow* window);

// Makes the top-level window (realised here) a dialog of another
// program's X window (the engine's): the window manager then keeps it in
// front of that window and gives it the keyboard, as it does a window's
// own dialog. Nothing happens on a display that is not an X display.
void MakeDialogOf(wxWindow* window, uint64_t owner);
