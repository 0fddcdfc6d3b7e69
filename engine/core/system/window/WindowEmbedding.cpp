#include "core/system/window/WindowEmbedding.h"

#include "platform/sdl/SdlVideo.h"

bool EmbedWindowIn(WindowHandle window, uint64_t parent) {
  return sdlvideo::EmbedWindow(window, parent);
}

bool IsWindowEmbedded(WindowHandle window) { return sdlvideo::IsEmbedded(window); }

const char* LastVideoError() { return sdlvideo::LastError(); }

WindowButtonListener SetWindowButtonListener(WindowButtonListener listener) {
  return sdlvideo::SetButtonListener(listener);
}
