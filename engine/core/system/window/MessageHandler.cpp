#include "core/system/window/MessageHandler.h"

#include <array>

#include "platform/sdl/SdlVideo.h"

MessageHandler* MessageHandler::GHandlerList[MessageHandler::kHandlerSlots] = {};

MessageHandler::MessageHandler(WindowHandle window) : window(window) { InsertHandler(this); }

MessageHandler::MessageHandler() { InsertHandler(this); }

MessageHandler::~MessageHandler() { RemoveHandler(this); }

void MessageHandler::InsertHandler(MessageHandler* handler) {
  for (MessageHandler*& slot : GHandlerList) {
    if (!slot) {
      slot = handler;
      return;
    }
  }
}

void MessageHandler::RemoveHandler(MessageHandler* handler) {
  for (MessageHandler*& slot : GHandlerList) {
    if (slot == handler) {
      slot = nullptr;
      return;
    }
  }
}

LResult MessageHandler::GWindowProc(WindowHandle window, unsigned message, WParam w, LParam l) {
  if (window == 0) return 0;
  // Each slot is read afresh: a handler may remove itself or another one
  // while it handles the message.
  for (int i = 0; i < kHandlerSlots; ++i) {
    MessageHandler* handler = GHandlerList[i];
    if (!handler || handler->window != window) continue;
    if (const LResult result = handler->HandleMessages(window, message, w, l)) return result;
  }
  return DefaultWindowProc(window, message, w, l);
}

namespace {

// The program's message queue: a fixed ring, so the message loop never
// allocates. One SDL event becomes at most three messages, and events are
// only translated into an empty queue, so translation never overflows it.
class MessageQueue {
 public:
  static constexpr int kCapacity = 256;

  bool Push(const WindowMessage& message) {
    if (count_ == kCapacity) return false;
    ring_[(first_ + count_) % kCapacity] = message;
    ++count_;
    return true;
  }
  bool Empty() const { return count_ == 0; }
  const WindowMessage& Front() const { return ring_[first_]; }
  void Pop() {
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }
  void Clear() { first_ = count_ = 0; }
  // Readdresses the window's messages to no window, where they do nothing.
  void Forget(WindowHandle window) {
    for (int i = 0; i < count_; ++i) {
      WindowMessage& message = ring_[(first_ + i) % kCapacity];
      if (message.window == window) message.window = 0;
    }
  }

 private:
  std::array<WindowMessage, kCapacity> ring_{};
  int first_ = 0;
  int count_ = 0;
};

MessageQueue gQueue;
// PostQuitMessage sets a flag instead of queueing, as Windows does: the
// request survives a full queue and arrives after every other message.
bool gQuitPosted = false;
int gQuitCode = 0;
// Whether one of the program's windows had the focus at the last focus
// event: WM_ACTIVATEAPP is sent only when this changes.
bool gProgramActive = false;

void Queue(WindowHandle window, unsigned message, WParam w, LParam l) {
  gQueue.Push({window, message, w, l});
}

void Translate(const sdlvideo::WindowEvent& event) {
  using E = sdlvideo::WindowEvent;
  const WindowHandle window = event.windowId;
  const LParam pair = MakeLParam(event.data1, event.data2);
  switch (event.kind) {
    case E::kShown:
      Queue(window, WM_SHOWWINDOW, 1, 0);
      break;
    case E::kHidden:
      Queue(window, WM_SHOWWINDOW, 0, 0);
      break;
    case E::kExposed:
      Queue(window, WM_PAINT, 0, 0);
      break;
    case E::kMoved:
      Queue(window, WM_MOVE, 0, pair);
      break;
    case E::kResized:
      Queue(window, WM_SIZE, SIZE_RESTORED, pair);
      break;
    case E::kMinimized:
      Queue(window, WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case E::kMaximized:
      Queue(window, WM_SIZE, SIZE_MAXIMIZED, pair);
      break;
    case E::kRestored:
      Queue(window, WM_SIZE, SIZE_RESTORED, pair);
      break;
    case E::kFocusGained:
      if (!gProgramActive) Queue(window, WM_ACTIVATEAPP, 1, 0);
      gProgramActive = true;
      Queue(window, WM_ACTIVATE, WA_ACTIVE, 0);
      Queue(window, WM_SETFOCUS, 0, 0);
      break;
    case E::kFocusLost:
      Queue(window, WM_ACTIVATE, WA_INACTIVE, 0);
      // The focus may already have moved to another of our windows.
      if (gProgramActive && !sdlvideo::AnyWindowHasFocus()) {
        Queue(window, WM_ACTIVATEAPP, 0, 0);
        gProgramActive = false;
      }
      Queue(window, WM_KILLFOCUS, 0, 0);
      break;
    case E::kClose:
      Queue(window, WM_CLOSE, 0, 0);
      break;
    case E::kQuit:
      Queue(0, WM_QUIT, 0, 0);
      break;
  }
}

}  // namespace

bool PeekWindowMessage(WindowMessage& out, bool remove) {
  sdlvideo::WindowEvent event;
  while (gQueue.Empty() && sdlvideo::PollEvent(event)) Translate(event);
  if (gQueue.Empty()) {
    if (!gQuitPosted) return false;
    out = {0, WM_QUIT, WParam(gQuitCode), 0};
    if (remove) gQuitPosted = false;
    return true;
  }
  out = gQueue.Front();
  if (remove) gQueue.Pop();
  return true;
}

LResult DispatchWindowMessage(const WindowMessage& message) {
  return MessageHandler::GWindowProc(message.window, message.message, message.w, message.l);
}

bool PostWindowMessage(WindowHandle window, unsigned message, WParam w, LParam l) {
  return gQueue.Push({window, message, w, l});
}

void PostQuitMessage(int exitCode) {
  gQuitPosted = true;
  gQuitCode = exitCode;
}

void ForgetWindowMessages(WindowHandle window) {
  if (window) gQueue.Forget(window);
}

void ClearWindowMessages() {
  gQueue.Clear();
  gQuitPosted = false;
  gProgramActive = false;
}
