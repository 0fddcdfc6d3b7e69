// The host's view: which window a frame goes to, full screen or windowed,
// with and without a main frame that hosts views.
#include <gtest/gtest.h>

#include "editor/game/EditorView.h"
#include "editor/host/HostShell.h"
#include "render/graphics/GraphicsDevice.h"

namespace {

class ViewShell : public HeadlessShell {
 public:
  MainFrameState GetMainFrameState() override {
    MainFrameState state;
    state.exists = true;
    state.hostsViews = hostsViews;
    return state;
  }
  uint32_t ActiveChildEngineWindow() override { return child; }

  bool hostsViews = false;
  uint32_t child = 0;
};

TEST(EditorView, PresentsIntoTheActiveChildOnlyWhenWindowedAndTheFrameHostsViews) {
  struct Case {
    bool fullScreen, hostsViews;
    uint32_t child, expected;
  };
  // The graphics device has no window here, so the render window is 0.
  const Case cases[] = {
      {false, true, 7, 7},   // windowed, the frame's active child
      {false, false, 7, 0},  // the frame cannot host views: the render window
      {false, true, 0, 0},   // no active child: the render window
      {true, true, 7, 0},    // full screen: always the render window
  };
  for (const Case& c : cases) {
    ViewShell shell;
    shell.hostsViews = c.hostsViews;
    shell.child = c.child;
    HostShell* previous = SetHostShell(&shell);
    GraphicsDevice graphics;
    graphics.fullScreen = c.fullScreen;
    View* view = CreateEditorView();
    graphics.AddView(view);
    EXPECT_EQ(view->GetActiveWindow(), c.expected) << c.fullScreen << c.hostsViews << c.child;
    EXPECT_EQ(view->GetTopmostWindow(), c.expected);
    SetHostShell(previous);
  }
}

}  // namespace
