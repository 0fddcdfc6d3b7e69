#pragma once
// Window messages: how the engine's windows and its input system hear about
// what happens to a window.
//
// A message is a number with two parameters, addressed to a window. The
// numbers and the meaning of the parameters are those of Windows (WM_SIZE,
// WM_ACTIVATEAPP, ...), because the code written against them (the render
// window, the input system, the editor) speaks them; here they come from SDL
// events (see PeekWindowMessage) or from PostWindowMessage.
//
// MessageHandler is the interface of anything that wants the messages of one
// window. Every handler takes a slot in GHandlerList, a table of four, when
// it is constructed and gives it back when destroyed; a fifth handler gets no
// slot and no messages. GWindowProc offers a message to the handlers of its
// window in slot order; the first non-zero result ends the offer and is the
// result. When every handler returns 0, the default processing runs: it
// closes a window on WM_CLOSE (as Windows does) and does nothing else.
//
// The table holds the handlers by pointer and owns none of them. Main thread
// only; nothing here allocates after start-up.

#include <cstdint>

// The SDL window id of one of the engine's windows (see Window.h); 0 means
// no window. The renderer contract (render/device/RenderDevice.h) names the same
// type.
using WindowHandle = uint32_t;
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

// Message numbers, as on Windows.
enum WindowMessageId : unsigned {
  WM_DESTROY = 0x0002,   // sent while the window is being destroyed
  WM_MOVE = 0x0003,      // l: MakeLParam(x, y)
  WM_SIZE = 0x0005,      // w: SIZE_*; l: MakeLParam(client width, height)
  WM_ACTIVATE = 0x0006,  // w: WA_ACTIVE or WA_INACTIVE
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,        // the user asks to close the window
  WM_QUIT = 0x0012,         // no window; w: exit code. Ends the message loop
  WM_SHOWWINDOW = 0x0018,   // w: 1 shown, 0 hidden
  WM_ACTIVATEAPP = 0x001C,  // w: 1 when the program becomes active, 0 when not
  WM_CONTEXTMENU = 0x007B,
  WM_NCHITTEST = 0x0084,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCOMMAND = 0x0112,  // w: SC_*
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,
  WM_ENTERSIZEMOVE = 0x0231,
  WM_EXITSIZEMOVE = 0x0232,
  WM_USER = 0x0400,  // the first number free for a program's own messages
};

enum WindowMessageParam : unsigned {
  WA_INACTIVE = 0,
  WA_ACTIVE = 1,
  SIZE_RESTORED = 0,
  SIZE_MINIMIZED = 1,
  SIZE_MAXIMIZED = 2,
  SC_SIZE = 0xF000,
  SC_MOVE = 0xF010,
  SC_MAXIMIZE = 0xF030,
  SC_KEYMENU = 0xF100,
  SC_SCREENSAVE = 0xF140,
  SC_MONITORPOWER = 0xF170,
};

// Two 16-bit halves in one parameter, low first (Windows' MAKELPARAM).
constexpr LParam MakeLParam(int low, int high) {
  return LParam(int32_t(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16)));
}
constexpr int LowWord(LParam l) { return int(uint16_t(uint32_t(l))); }
constexpr int HighWord(LParam l) { return int(uint16_t(uint32_t(l) >> 16)); }

class MessageHandler {
 public:
  static constexpr int kHandlerSlots = 4;
  static MessageHandler* GHandlerList[kHandlerSlots];

  // Both insert the handler into the first free slot (none when all four
  // are taken).
  explicit MessageHandler(WindowHandle window);
  MessageHandler();
  virtual ~MessageHandler();
  // A copy listens to the same window but takes no slot.
  MessageHandler(const MessageHandler& other) : window(other.window) {}
  MessageHandler& operator=(const MessageHandler& other) {
    window = other.window;
    return *this;
  }

  // Non-zero: handled, and that is what the window procedure answers.
  // 0: offered to the next handler, then to the default processing.
  virtual LResult HandleMessages(WindowHandle window, unsigned message, WParam w, LParam l) = 0;

  WindowHandle GetWindow() const { return window; }

  static void InsertHandler(MessageHandler* handler);
  static void RemoveHandler(MessageHandler* handler);

  // The engine's window procedure. A message for no window (0) reaches no
  // handler and answers 0.
  static LResult GWindowProc(WindowHandle window, unsigned message, WParam w, LParam l);

 protected:
  WindowHandle window = 0;
};

// The default processing of a message no handler took: WM_CLOSE destroys
// the engine's window of that handle (which then receives WM_DESTROY);
// everything else is ignored. Answers 0.
LResult DefaultWindowProc(WindowHandle window, unsigned message, WParam w, LParam l);

// One message as the message loop sees it.
struct WindowMessage {
  WindowHandle window = 0;
  unsigned message = 0;
  WParam w = 0;
  LParam l = 0;
};

// The next message of the program: first those posted, then those made
// from SDL's window events:
//   shown / hidden     WM_SHOWWINDOW (1 / 0)
//   exposed            WM_PAINT
//   moved              WM_MOVE (x, y)
//   resized            WM_SIZE (SIZE_RESTORED, width, height)
//   minimised          WM_SIZE (SIZE_MINIMIZED, 0, 0)
//   maximised          WM_SIZE (SIZE_MAXIMIZED, width, height)
//   restored           WM_SIZE (SIZE_RESTORED, width, height)
//   focus gained       WM_ACTIVATEAPP (1) when no window of the program had
//                      the focus, then WM_ACTIVATE (WA_ACTIVE), WM_SETFOCUS
//   focus lost         WM_ACTIVATE (WA_INACTIVE), WM_ACTIVATEAPP (0) when no
//                      window of the program keeps the focus, WM_KILLFOCUS
//   close              WM_CLOSE
//   quit               WM_QUIT (no window, exit code 0)
// With remove false the message stays first in line. False when there is
// none.
bool PeekWindowMessage(WindowMessage& out, bool remove = true);
// Hands a message to GWindowProc; a message without a window (WM_QUIT, or
// one posted to window 0) reaches no handler and answers 0.
LResult DispatchWindowMessage(const WindowMessage& message);
// Queues a message for the message loop; false when the queue (256
// messages) is full.
bool PostWindowMessage(WindowHandle window, unsigned message, WParam w = 0, LParam l = 0);
// Asks for WM_QUIT with the exit code; it comes after every other message
// and is never lost to a full queue.
void PostQuitMessage(int exitCode);
// Forgets the queued messages of a window that is going away.
void ForgetWindowMessages(WindowHandle window);
// Forgets every queued message and the program's focus state (tests).
void ClearWindowMessages();
