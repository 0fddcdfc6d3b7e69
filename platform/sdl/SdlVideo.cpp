#include "platform/sdl/SdlVideo.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <vector>

namespace sdlvideo {
namespace {

SDL_Window* Sdl(NativeWindow* window) { return reinterpret_cast<SDL_Window*>(window); }

// The windows put inside another program's window, by id, with their
// parents.
struct EmbeddedWindow {
  uint32_t id;
  uint64_t parent;
};
std::vector<EmbeddedWindow> gEmbedded;
ButtonListener gButtonListener = nullptr;
InputEventLink gInputEventLink = nullptr;
// Shift and Ctrl as the events read so far left them (SDL's own state is
// already the one after every event waiting in its queue).
Uint16 gModifiers = 0;

EmbeddedWindow* Embedded(uint32_t id) {
  for (EmbeddedWindow& window : gEmbedded)
    if (window.id == id) return &window;
  return nullptr;
}

void ForgetEmbedded(uint32_t id) {
  gEmbedded.erase(std::remove_if(gEmbedded.begin(), gEmbedded.end(),
                                 [id](const EmbeddedWindow& w) { return w.id == id; }),
                  gEmbedded.end());
}

// A key notes the modifiers; a button pressed: the listener hears of it,
// and an embedded window takes the keyboard focus.
void NoteButton(const SDL_Event& event) {
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) gModifiers = event.key.keysym.mod;
  if (event.type != SDL_MOUSEBUTTONDOWN || event.button.which == SDL_TOUCH_MOUSEID) return;
  SDL_Window* window = SDL_GetWindowFromID(event.button.windowID);
  if (!window) return;
  if (Embedded(event.button.windowID) &&
      !(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS))
    SDL_SetWindowInputFocus(window);
  if (!gButtonListener) return;
  int button = -1;
  switch (event.button.button) {
    case SDL_BUTTON_LEFT: button = 0; break;
    case SDL_BUTTON_RIGHT: button = 1; break;
    case SDL_BUTTON_MIDDLE: button = 2; break;
    default: return;
  }
  gButtonListener(event.button.windowID, button, event.button.x, event.button.y,
                  (gModifiers & KMOD_SHIFT) != 0, (gModifiers & KMOD_CTRL) != 0);
}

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
  ForgetEmbedded(SDL_GetWindowID(Sdl(window)));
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
    NoteButton(event);
    // Keyboard and mouse go to the input device, which also hears of focus.
    if (gInputEventLink && gInputEventLink(event)) continue;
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

uint64_t SystemWindowId(uint32_t windowId) {
  SDL_Window* window = VideoRunning() ? SDL_GetWindowFromID(windowId) : nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return uint64_t(info.info.x11.window);
}

namespace {
// The cursor's state before LetGoOfMouse showed it.
int gCursorBefore = SDL_ENABLE;
}  // namespace

bool LetGoOfMouse() {
  if (!VideoRunning()) return false;
  const bool relative = SDL_GetRelativeMouseMode() == SDL_TRUE;
  if (relative) SDL_SetRelativeMouseMode(SDL_FALSE);
  gCursorBefore = SDL_ShowCursor(SDL_QUERY);
  SDL_ShowCursor(SDL_ENABLE);
  return relative;
}

void HoldMouseAgain(bool relative) {
  if (!VideoRunning()) return;
  SDL_ShowCursor(gCursorBefore);
  if (relative) SDL_SetRelativeMouseMode(SDL_TRUE);
}

bool EmbedWindow(uint32_t windowId, uint64_t parent) {
  NativeWindow* window =
      VideoRunning() ? reinterpret_cast<NativeWindow*>(SDL_GetWindowFromID(windowId)) : nullptr;
  if (!window) {
    SDL_SetError("no window %u", unsigned(windowId));
    return false;
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(Sdl(window), &info) || info.subsystem != SDL_SYSWM_X11) {
    SDL_SetError("only X11 windows can be put inside another window");
    return false;
  }
  Display* display = info.info.x11.display;
  const ::Window self = info.info.x11.window;
  // Already inside that window: only back to its corner (a reparent would
  // unmap it, and the keyboard focus would go with that).
  if (const EmbeddedWindow* embedded = Embedded(windowId); embedded && parent &&
                                                         embedded->parent == parent) {
    XMoveWindow(display, self, 0, 0);
    XFlush(display);
    return true;
  }
  ::Window target = ::Window(parent);
  if (!parent) target = DefaultRootWindow(display);
  // A parent that is gone would end the program through Xlib's error
  // handler: its attributes are asked first, under a handler of our own.
  static bool refused = false;
  refused = false;
  XSync(display, False);
  auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) {
    refused = true;
    return 0;
  });
  XWindowAttributes attributes;
  const bool exists = XGetWindowAttributes(display, target, &attributes) != 0 && !refused;
  if (exists) XReparentWindow(display, self, target, 0, 0);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (!exists || refused) {
    SDL_SetError("the window %lu cannot take the engine's window", (unsigned long)parent);
    return false;
  }
  // A shown window is mapped again in its new place by the server; a
  // hidden one is shown as SDL shows it (which waits until it is mapped).
  if (SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_SHOWN)
    XMapRaised(display, self);
  else
    SDL_ShowWindow(Sdl(window));
  XFlush(display);
  ForgetEmbedded(windowId);
  // The click that gives an embedded window the keyboard is a click on it
  // as well (SDL drops a click read together with a focus change).
  if (parent) {
    gEmbedded.push_back({windowId, parent});
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  }
  return true;
}

bool IsEmbedded(uint32_t windowId) { return windowId && Embedded(windowId) != nullptr; }

InputEventLink SetInputEventLink(InputEventLink link) {
  const InputEventLink previous = gInputEventLink;
  gInputEventLink = link;
  return previous;
}

ButtonListener SetButtonListener(ButtonListener listener) {
  ButtonListener previous = gButtonListener;
  gButtonListener = listener;
  return previous;
}

const char* LastError() { return SDL_GetError(); }

}  // namespace sdlvideo
