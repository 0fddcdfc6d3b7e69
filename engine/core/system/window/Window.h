#pragma once
// Window: one of the engine's top-level windows (the render window derives
// from it), an SDL window seen through platform/sdl.
//
// Life of a window, as the engine's callers expect it from Windows:
//   Window w;                                   takes a handler slot
//   w.Initialize(GetProgramInstance(), {}, "ZJRender3D");   registers the class
//   w.Create("Vexador", 0, 0, 640, 480, 1);     makes it, hidden
//   w.Show(); w.Hide(); ...                     any number of times
//   w.Destroy();                                or the destructor
//   ~Window                                     unregisters the class
// The window's messages (size, focus, close; see MessageHandler.h) reach it
// and the other handlers of its handle through PeekWindowMessage and
// DispatchWindowMessage in the program's message loop.
//
// Window classes are bookkeeping, as SDL has none: a class is a name and
// the resources given with it, registered once per (name, instance). A
// second registration of a registered class fails (the window may still use
// the class), Create fails for a class that is not registered, and a window
// unregisters at its end only the class it registered itself. Class names
// have no length limit.
//
// The handle (GetWindow) is the SDL window id, 0 while there is no window.
// A renderer module that draws into the window takes the SDL_Window from it
// with SDL_GetWindowFromID. Tests run under SDL_VIDEODRIVER=dummy.
//
// The window owns its SDL window; it cannot be copied. Main thread only.

#include "core/base/String.h"
#include "core/system/window/MessageHandler.h"

namespace sdlvideo {
struct NativeWindow;
}

// The module that registers window classes (Windows' HINSTANCE). A class
// registered without one is refused.
using InstanceHandle = const void*;

// The running program's instance, never null.
InstanceHandle GetProgramInstance();

enum WindowCursor : int {
  kCursorArrow = 0,
  kCursorNone = -1,
};

class Window : public MessageHandler {
 public:
  // What a class is registered with. Icons are opaque images the platform
  // layer may show; the fourth field is kept for the callers that fill it.
  struct Resources {
    const void* icon = nullptr;
    const void* smallIcon = nullptr;
    int32_t reserved = 1;
    int cursor = kCursorArrow;
    const char* menuName = nullptr;
  };

  enum Visibility : int {
    kHidden = 0,
    kShown = 1,
    kDestroyed = 2,
  };

  Window();
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // A window wants no message for itself; subclasses filter theirs.
  LResult HandleMessages(WindowHandle, unsigned, WParam, LParam) override { return 0; }

  // Stores the instance and class name and registers the class. 1 on
  // success; 0 when the instance is null or the class is already registered
  // for that instance.
  int Initialize(InstanceHandle instance, const Resources& resources, const char* className);
  // Makes the window, hidden, with the client area width x height at (x, y).
  // Windowed: a title bar and a sizable frame; otherwise a borderless window
  // kept above the others. 1 on success; 0 without an instance, with an
  // unregistered class, while the window already exists, or when SDL cannot
  // make a window (no video driver). A destroyed window may be made again.
  int Create(const char* title, int x, int y, int width, int height, int windowed);
  void SetPosition(int x, int y);
  // The outer size, frame included (as far as the driver reports the frame).
  void SetSize(int width, int height);
  // The client area's size.
  void AdjustSize(int width, int height);
  // Shows the window, brings it to the front and gives it the focus.
  void Show();
  void Hide();
  // 1 while shown.
  int IsActive() const { return visibility == kShown ? 1 : 0; }
  // Whether the window has the keyboard focus now, and whether it is
  // minimised; false without a window.
  bool HasFocus() const;
  bool IsMinimized() const;
  void Minimize();
  // Asks for the keyboard focus at once (Show only raises the window, which
  // a bare X server without a window manager answers with nothing).
  void TakeFocus();
  // A shown window comes to the front and takes the keyboard focus; a
  // hidden one stays hidden.
  void BringToFront();
  // The client area's size; 0 x 0 without a window.
  void GetSizes(int& width, int& height) const;
  // Clears the handle, sends WM_DESTROY to the other handlers of the old
  // handle, drops its queued messages and destroys the SDL window. Once:
  // later calls do nothing.
  void Destroy();

  InstanceHandle GetInstance() const { return instance; }
  const String& GetClassName() const { return className; }
  int GetVisibility() const { return visibility; }

  // The live window with this handle, or null.
  static Window* FromHandle(WindowHandle handle);

 protected:
  InstanceHandle instance = nullptr;
  int visibility = kHidden;
  String className;

 private:
  sdlvideo::NativeWindow* native = nullptr;
  // Whether this window registered its class (and so unregisters it).
  bool registeredClass = false;
};
