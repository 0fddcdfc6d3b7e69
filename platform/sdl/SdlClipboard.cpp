/*
 * Reads the clipboard through SDL into a string the caller owns.
 */
#include "platform/sdl/SdlClipboard.h"

#include <SDL.h>

namespace sdlvideo {

std::string GetClipboardText() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || !SDL_HasClipboardText()) return std::string();
  char* text = SDL_GetClipboardText();
  if (!text) return std::string();
  // The copy must come before SDL_free, which releases SDL's buffer.
  std::string copy(text);
  SDL_free(text);
  return copy;
}

}  // namespace sdlvideo
