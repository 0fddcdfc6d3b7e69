#include "platform/sdl/SdlVideo.h"

#include <SDL.h>

#include "platform/sdl/SdlInput.h"

namespace sdlvideo {
namespace {

SDL_Window* Sdl(NativeWindow* window) { return reinterpret_cast<SDL_Window*>(window); }

bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

struct EventCode {
  Uint8 sdl;
  WindowEvent::Kind kind;
};

// SDL reports a size change twice (RESIZED for changes the user made, then
// SIZE_CHANGED for every change); only the second one becomes kResized.
constexpr EventCode kWindowEvents[] = {
    {SDL_WINDOWEVENT_SHOWN, WindowEvent::kShown},
    {SDL_WINDOWEVENT_HIDDEN, WindowEvent::kHidden},
    {SDL_WINDOWEVENT_EXPOSED, WindowEvent::kExposed},
    {SDL_WINDOWEVENT_MOVED, WindowEvent::kMoved},
    {SDL_WINDOWEVENT_SIZE_CHANGED, WindowEvent::kResized},
    {SDL_WINDOWEVENT_MINIMIZED, WindowEvent::kMinimized},
    {SDL_WINDOWEVENT_MAXIMIZED, WindowEvent::kMaximized},
    {SDL_WINDOWEVENT_RESTORED, WindowEvent::kRestored},
    {SDL_WINDOWEVENT_FOCUS_GAINED, WindowEvent::kFocusGained},
    {SDL_WINDOWEVENT_FOCUS_LOST, WindowEvent::kFocusLost},
    {SDL_WINDOWEVENT_CLOSE, WindowEvent::kClose},
};

bool Translate(const SDL_Event& event, WindowEvent& out) {
  if (event.type == SDL_QUIT) {
    out = WindowEvent{};
    out.kind = WindowEvent::kQuit;
    return true;
  }
  if (event.type != SDL_WINDOWEVENT) return false;
  for (const EventCode& code : kWindowEvents) {
    if (code.sdl != event.window.event) continue;
    // Events may still name a window destroyed since: they are dropped.
    SDL_Window* window = SDL_GetWindowFromID(event.window.windowID);
    if (!window) return false;
    out.kind = code.kind;
    out.windowId = event.window.windowID;
    out.data1 = event.window.data1;
    out.data2 = event.window.data2;
    // Maximising and restoring carry no size in SDL; the handlers want one.
    if (code.kind == WindowEvent::kMaximized || code.kind == WindowEvent::kRestored)
      SDL_GetWindowSize(window, &out.data1, &out.data2);
    return true;
  }
  return false;
}

// Without a Wayland session (neither WAYLAND_DISPLAY nor XDG_RUNTIME_DIR)
// SDL's Wayland driver can only fail, and libwayland says so on stderr
// before SDL moves on; the other drivers are tried in SDL's own order then.
// A driver the user names (SDL_VIDEODRIVER) is left alone.
void SkipWaylandWithoutSession() {
  if (SDL_GetHint(SDL_HINT_VIDEODRIVER)) return;
  if (SDL_getenv("WAYLAND_DISPLAY") || SDL_getenv("XDG_RUNTIME_DIR")) return;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
}

}  // namespace

NativeWindow* CreateWindow(const char* title, int x, int y, int width, int height, bool decorated,
                           uint32_t* id) {
  // Video starts with the first window and runs until the process ends:
  // stopping it would restart SDL's window ids at 1, and a handle could then
  // name a window it never named before.
  if (!VideoRunning()) {
    SkipWaylandWithoutSession();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  }
  Uint32 flags = SDL_WINDOW_HIDDEN;
  flags |= decorated ? SDL_WINDOW_RESIZABLE : (SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
  // Made ready for OpenGL where the driver has it, so the OpenGL renderer
  // module can draw into the window it is given; drivers without OpenGL
  // (dummy, offscreen) get a plain window.
  SDL_Window* window =
      SDL_CreateWindow(title ? title : "", x, y, width, height, flags | SDL_WINDOW_OPENGL);
  if (!window) window = SDL_CreateWindow(title ? title : "", x, y, width, height, flags);
  if (!window) return nullptr;
  if (id) *id = SDL_GetWindowID(window);
  return reinterpret_cast<NativeWindow*>(window);
}

void DestroyWindow(NativeWindow* window) {
  if (!window) return;
  SDL_DestroyWindow(Sdl(window));
}

void ShowWindow(NativeWindow* window) {
  if (window) SDL_ShowWindow(Sdl(window));
}

void HideWindow(NativeWindow* window) {
  if (window) SDL_HideWindow(Sdl(window));
}

void RaiseWindow(NativeWindow* window) {
  if (window) SDL_RaiseWindow(Sdl(window));
}

void SetWindowPosition(NativeWindow* window, int x, int y) {
  if (window) SDL_SetWindowPosition(Sdl(window), x, y);
}

void SetClientSize(NativeWindow* window, int width, int height) {
  if (window) SDL_SetWindowSize(Sdl(window), width, height);
}

void GetClientSize(NativeWindow* window, int* width, int* height) {
  int w = 0, h = 0;
  if (window) SDL_GetWindowSize(Sdl(window), &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

void GetFrameSize(NativeWindow* window, int* left, int* top, int* right, int* bottom) {
  int t = 0, l = 0, b = 0, r = 0;
  if (!window || SDL_GetWindowBordersSize(Sdl(window), &t, &l, &b, &r) != 0) t = l = b = r = 0;
  if (left) *left = l;
  if (top) *top = t;
  if (right) *right = r;
  if (bottom) *bottom = b;
}

bool PollEvent(WindowEvent& out) {
  if (!VideoRunning()) return false;
  // Not SDL_PollEvent: it ends each pass over the queue with a marker and
  // answers "none" there even when events follow.
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    // Keyboard and mouse go to the input device, which also hears of focus.
    if (sdlinput::Capture(event)) continue;
    if (Translate(event, out)) return true;
  }
  return false;
}

bool PushEvent(const WindowEvent& event) {
  if (!VideoRunning()) return false;
  SDL_Event sdl;
  SDL_zero(sdl);
  sdl.common.timestamp = SDL_GetTicks();
  if (event.kind == WindowEvent::kQuit) {
    sdl.type = SDL_QUIT;
    return SDL_PushEvent(&sdl) == 1;
  }
  sdl.type = SDL_WINDOWEVENT;
  sdl.window.windowID = event.windowId;
  sdl.window.data1 = event.data1;
  sdl.window.data2 = event.data2;
  for (const EventCode& code : kWindowEvents) {
    if (code.kind != event.kind) continue;
    sdl.window.event = code.sdl;
    return SDL_PushEvent(&sdl) == 1;
  }
  return false;
}

bool HasInputFocus(NativeWindow* window) {
  return window && (SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool IsMinimized(NativeWindow* window) {
  return window && (SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_MINIMIZED) != 0;
}

void MinimizeWindow(NativeWindow* window) {
  if (window) SDL_MinimizeWindow(Sdl(window));
}

void SetInputFocus(NativeWindow* window) {
  if (window) SDL_SetWindowInputFocus(Sdl(window));
}

bool AnyWindowHasFocus() { return VideoRunning() && SDL_GetKeyboardFocus() != nullptr; }

const char* LastError() { return SDL_GetError(); }

}  // namespace sdlvideo
