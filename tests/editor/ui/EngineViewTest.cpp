// The engine's window inside the editor frame's child view, on a virtual
// display with real X events: it becomes a child of the view's X window
// (no longer a top-level window), clicks and keys made there with xdotool
// reach the engine's input device and the button listener with the
// view's own pixel, a click gives it the keyboard, and it can be taken
// out again; a parent that is gone, or a handle that names no window, is
// refused without harm.
#include <gtest/gtest.h>
#include <wx/aui/auibook.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/system/window/Window.h"
#include "core/system/window/WindowEmbedding.h"
#include "editor/ui/MainFrame.h"
#include "input/device/InputDevice.h"
#include "tests/editor/frame/RecordingScripts.h"
#include "tests/editor/ui/WindowPictures.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/VirtualDisplay.h"

namespace {

struct ViewClick {
  WindowHandle window;
  int button, x, y;
  bool shift, ctrl;
};
std::vector<ViewClick> gClicks;

void Heard(WindowHandle window, int button, int x, int y, bool shift, bool ctrl) {
  gClicks.push_back({window, button, x, y, shift, ctrl});
}

// Pumps the engine's window events and wx's until `done` holds (at most
// about three seconds); the input device's events come back in `events`.
template <typename Done>
void PumpUntil(Done done, std::vector<InputDeviceEvent>& events) {
  for (int i = 0; i < 200 && !done(); ++i) {
    WindowMessage message;
    while (PeekWindowMessage(message, true)) DispatchWindowMessage(message);
    InputDeviceEvent event;
    while (PlatformInputDevice().ReadEvent(event)) events.push_back(event);
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
}

// The X window ids listed under a window (xwininfo -children) or the root.
std::string ChildrenOf(const std::string& id) {
  return RunShell("xwininfo -children " + (id.empty() ? std::string("-root") : "-id " + id) +
                  " 2>&1");
}

TEST(EngineView, TheEngineWindowGoesIntoTheViewAndTakesItsClicksAndKeys) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  Display display;
  ASSERT_TRUE(display.ok);
  RecordingScripts scripts;
  auto* frame = new CMainFrame(scripts, "config.ini");
  frame->SetPosition(wxPoint(0, 0));
  frame->SetSize(wxSize(1024, 700));
  frame->Show();
  Settle();
  const HostShell::ChildView view = frame->ActiveViewWindow();
  ASSERT_NE(view.native, 0u);
  EXPECT_GT(view.width, 200);
  EXPECT_GT(view.height, 200);
  const std::string viewId = std::to_string(view.native);

  Window window;
  ASSERT_EQ(window.Initialize(GetProgramInstance(), {}, "EngineViewTest"), 1);
  ASSERT_EQ(window.Create("Vexador", 0, 0, 320, 200, 1), 1);
  ASSERT_TRUE(EmbedWindowIn(window.GetWindow(), view.native)) << LastVideoError();
  EXPECT_TRUE(IsWindowEmbedded(window.GetWindow()));
  Settle();
  EXPECT_NE(ChildrenOf(viewId).find("\"Vexador\""), std::string::npos) << ChildrenOf(viewId);
  EXPECT_EQ(ChildrenOf("").find("\"Vexador\""), std::string::npos) << "not a top-level window";

  // A click at (30, 20) of the view is the engine window's (30, 20).
  WindowButtonListener previous = SetWindowButtonListener(Heard);
  gClicks.clear();
  std::vector<InputDeviceEvent> events;
  const wxPoint corner = frame->Views()->GetCurrentPage()->GetScreenPosition();
  RunShell("xdotool mousemove " + std::to_string(corner.x + 30) + " " +
           std::to_string(corner.y + 20) + " click 1");
  PumpUntil([&] { return !gClicks.empty() && window.HasFocus(); }, events);
  ASSERT_EQ(gClicks.size(), 1u);
  EXPECT_EQ(gClicks[0].window, window.GetWindow());
  EXPECT_EQ(gClicks[0].button, 0);
  EXPECT_EQ(gClicks[0].x, 30);
  EXPECT_EQ(gClicks[0].y, 20);
  EXPECT_FALSE(gClicks[0].shift || gClicks[0].ctrl);
  EXPECT_TRUE(window.HasFocus()) << "a click gives the view's engine window the keyboard";

  // A Shift-click, then a key typed: both reach the input device for the
  // engine's window.
  RunShell("xdotool keydown shift click 1 keyup shift key a");
  auto keyA = [&] {
    for (const InputDeviceEvent& e : events)
      if (e.kind == InputDeviceEvent::kKey && e.code == 4 && e.down) return true;
    return false;
  };
  PumpUntil([&] { return gClicks.size() >= 2 && keyA(); }, events);
  ASSERT_GE(gClicks.size(), 2u);
  EXPECT_TRUE(gClicks[1].shift);
  EXPECT_TRUE(keyA()) << "the key typed in the view reaches the input device";
  bool button = false;
  for (const InputDeviceEvent& e : events)
    button |= e.kind == InputDeviceEvent::kButton && e.code == 0 && e.down &&
              e.window == window.GetWindow();
  EXPECT_TRUE(button) << "the click reaches the input device too";
  SetWindowButtonListener(previous);

  // Out again: a top-level window once more. A parent that is gone is
  // refused and changes nothing.
  ASSERT_TRUE(EmbedWindowIn(window.GetWindow(), 0));
  EXPECT_FALSE(IsWindowEmbedded(window.GetWindow()));
  Settle();
  EXPECT_NE(ChildrenOf("").find("\"Vexador\""), std::string::npos);
  EXPECT_FALSE(EmbedWindowIn(window.GetWindow(), 0x7ffffff0));
  EXPECT_FALSE(EmbedWindowIn(window.GetWindow() + 1000, view.native)) << "no such window";
  EXPECT_FALSE(IsWindowEmbedded(window.GetWindow()));
  window.Destroy();
  window_pictures::Close(frame);
}

}  // namespace
