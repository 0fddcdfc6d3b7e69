/*
 * Keeps two lists beside the SDL windows: the registered classes and the windows that hold an SDL
 * window. Initialize enters a class, Create refuses to run until that class is found and then
 * enters the window, and Destroy takes the window off again. Handles lead back to windows only
 * through the live list, which is how an unhandled WM_CLOSE reaches Destroy.
 */
#include "core/system/window/Window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sdl/SdlVideo.h"

namespace {

struct WindowClass {
  std::string name;
  InstanceHandle instance;
  Window::Resources resources;
};

std::vector<WindowClass> gClasses;
// Windows that hold an SDL window, for FromHandle and the class bookkeeping.
std::vector<Window*> gLiveWindows;

// Only its address is used, as an instance that is never null; the value is not read.
const char gProgramInstance = 0;

// The pointer goes into gClasses, so the next registration or removal may invalidate it.
WindowClass* FindClass(const char* name, InstanceHandle instance) {
  for (WindowClass& c : gClasses) {
    if (c.instance == instance && c.name == name) return &c;
  }
  return nullptr;
}

bool RegisterClass(const char* name, InstanceHandle instance, const Window::Resources& resources) {
  if (FindClass(name, instance)) return false;
  gClasses.push_back({name, instance, resources});
  return true;
}

void UnregisterClass(const char* name, InstanceHandle instance) {
  for (auto it = gClasses.begin(); it != gClasses.end(); ++it) {
    if (it->instance == instance && it->name == name) {
      gClasses.erase(it);
      return;
    }
  }
}

const char* WindowText(const String& s) { return s.AsChar() ? s.AsChar() : ""; }

}  // namespace

InstanceHandle GetProgramInstance() { return &gProgramInstance; }

LResult DefaultWindowProc(WindowHandle window, unsigned message, WParam, LParam) {
  if (message == WM_CLOSE) {
    if (Window* target = Window::FromHandle(window)) target->Destroy();
  }
  return 0;
}

Window::Window() = default;

Window::~Window() {
  // A window that was never made also gets here, as it starts out kHidden; Destroy then returns at
  // once for want of a native window.
  if (visibility != kDestroyed) Destroy();
  if (instance && registeredClass) UnregisterClass(WindowText(className), instance);
  instance = nullptr;
}

Window* Window::FromHandle(WindowHandle handle) {
  if (handle == 0) return nullptr;
  for (Window* window : gLiveWindows) {
    if (window->window == handle) return window;
  }
  return nullptr;
}

int Window::Initialize(InstanceHandle instanceHandle, const Resources& resources,
                       const char* name) {
  if (!instanceHandle) return 0;
  // Must run while instance and className still hold the old values. It also lets a window
  // register its own name a second time.
  if (registeredClass) UnregisterClass(WindowText(className), instance);
  instance = instanceHandle;
  className = String(name ? name : "");
  // If another window has registered the name, this is false and that class is left alone at the
  // end. Create still works, since it asks only whether the class exists.
  registeredClass = RegisterClass(WindowText(className), instance, resources);
  return registeredClass ? 1 : 0;
}

int Window::Create(const char* title, int x, int y, int width, int height, int windowed) {
  if (!instance || native || !FindClass(WindowText(className), instance)) return 0;
  uint32_t id = 0;
  native = sdlvideo::CreateWindow(title, x, y, width, height, windowed != 0, &id);
  if (!native) return 0;
  window = id;
  visibility = kHidden;
  gLiveWindows.push_back(this);
  return 1;
}

void Window::SetPosition(int x, int y) { sdlvideo::SetWindowPosition(native, x, y); }

void Window::SetSize(int width, int height) {
  if (!native) return;
  int left, top, right, bottom;
  sdlvideo::GetFrameSize(native, &left, &top, &right, &bottom);
  // With borders of 8 left and right, a width of 640 leaves a client width of 624; a width of 10
  // would give -6 and becomes 1.
  sdlvideo::SetClientSize(native, std::max(1, width - left - right),
                          std::max(1, height - top - bottom));
}

void Window::AdjustSize(int width, int height) {
  sdlvideo::SetClientSize(native, std::max(1, width), std::max(1, height));
}

void Window::Show() {
  if (!native) return;
  visibility = kShown;
  sdlvideo::ShowWindow(native);
  sdlvideo::RaiseWindow(native);
}

bool Window::HasFocus() const { return native && sdlvideo::HasInputFocus(native); }

bool Window::IsMinimized() const { return native && sdlvideo::IsMinimized(native); }

void Window::Minimize() {
  if (native) sdlvideo::MinimizeWindow(native);
}

void Window::TakeFocus() {
  if (native) sdlvideo::SetInputFocus(native);
}

void Window::BringToFront() {
  if (!native || visibility != kShown) return;
  sdlvideo::RaiseWindow(native);
  sdlvideo::SetInputFocus(native);
}

void Window::Hide() {
  if (!native) return;
  sdlvideo::HideWindow(native);
  visibility = kHidden;
}

void Window::GetSizes(int& width, int& height) const {
  sdlvideo::GetClientSize(native, &width, &height);
}

void Window::Destroy() {
  if (!native || visibility == kDestroyed) return;
  Hide();
  const WindowHandle old = window;
  window = 0;
  // The handle is cleared first, so this window's own filter does not see
  // its destruction; the other handlers of the window (input) do.
  GWindowProc(old, WM_DESTROY, 0, 0);
  // Follows WM_DESTROY so that messages the handlers post to the old handle meanwhile are dropped
  // too.
  ForgetWindowMessages(old);
  sdlvideo::DestroyWindow(native);
  native = nullptr;
  // The search finds this window because native is set only between Create's push_back and this
  // point.
  gLiveWindows.erase(std::find(gLiveWindows.begin(), gLiveWindows.end(), this));
  visibility = kDestroyed;
}
