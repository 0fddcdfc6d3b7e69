#include "render/graphics/RenderWindow.h"

namespace {
RenderWindow::QuitLink quitLink = nullptr;

// System commands carry flags in their low four bits.
constexpr WParam kSystemCommandMask = 0xFFF0;
// WM_SIZE's "another window was maximised": this one is hidden.
constexpr WParam kSizeMaxHide = 4;
}  // namespace

RenderWindow::QuitLink RenderWindow::SetQuitLink(QuitLink link) {
  const QuitLink previous = quitLink;
  quitLink = link;
  return previous;
}

RenderWindow::~RenderWindow() { Close(); }

void RenderWindow::Close() {
  // A closed window keeps its SDL window until now: let Destroy free it.
  if (GetWindow() != 0 && visibility == kDestroyed) visibility = kHidden;
  Destroy();
}

LResult RenderWindow::HandleMessages(WindowHandle, unsigned message, WParam w, LParam) {
  switch (message) {
    case WM_CLOSE:
    case WM_DESTROY:
      if (quitLink) quitLink();
      visibility = kDestroyed;
      return 1;
    case WM_SIZE:
      visibility = w == SIZE_MINIMIZED || w == kSizeMaxHide ? kHidden : kShown;
      return 1;
    case WM_EXITSIZEMOVE:
      visibility = kShown;
      return 1;
    case WM_ENTERSIZEMOVE:
      visibility = kHidden;
      return 1;
    case WM_ACTIVATEAPP:
      lastActivation = int(w);
      return 0;
    case WM_SYSCOMMAND:
      switch (w & kSystemCommandMask) {
        case SC_SIZE:
        case SC_MOVE:
        case SC_KEYMENU:
        case SC_MAXIMIZE:
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
          return 1;
        default:
          return 0;
      }
    case WM_CONTEXTMENU:
    case WM_NCHITTEST:
      return 1;
    default:
      return 0;
  }
}
