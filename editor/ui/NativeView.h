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
