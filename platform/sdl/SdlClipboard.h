#pragma once
// The system clipboard's text over SDL2 (no SDL type crosses this header).

#include <string>

namespace sdlvideo {

// The clipboard's text as UTF-8; empty when it holds none or SDL's video is
// not running.
std::string GetClipboardText();

}  // namespace sdlvideo
