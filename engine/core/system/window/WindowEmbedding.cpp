/*
 * Passes each call straight on to the SDL layer; the only state kept here is the mouse mode inside
 * MouseLetGo.
 */
#include "core/system/window/WindowEmbedding.h"

#include "platform/sdl/SdlVideo.h"

bool EmbedWindowIn(WindowHandle window, uint64_t parent) {
  return sdlvideo::EmbedWindow(window, parent);
}

bool IsWindowEmbedded(WindowHandle window) { return sdlvideo::IsEmbedded(window); }

const char* LastVideoError() { return sdlvideo::LastError(); }

uint64_t WindowSystemId(WindowHandle window) { return sdlvideo::SystemWindowId(window); }

MouseLetGo::MouseLetGo() : relative(sdlvideo::LetGoOfMouse()) {}

// Gives back the value the constructor received, so the earlier mouse mode returns at scope end.
MouseLetGo::~MouseLetGo() { sdlvideo::HoldMouseAgain(relative); }

WindowButtonListener SetWindowButtonListener(WindowButtonListener listener) {
  return sdlvideo::SetButtonListener(listener);
}
