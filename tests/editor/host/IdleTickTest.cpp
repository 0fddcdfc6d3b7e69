/*
 * Runs IdleInactive over a table of hand-built inputs and compares each answer with the expected
 * flag. The window and frame states are built first, and each row combines them so that a single
 * change between neighbouring rows shows which input decides.
 */
#include <gtest/gtest.h>

#include "editor/host/IdleTick.h"

namespace {

// The idle pass's inactive flag from its inputs: the mode, full screen, the
// render window, the main frame's active child, and the window's state.
TEST(IdleTick, TheInactiveFlag) {
  const WindowFocusState focused{true, true, false};
  const WindowFocusState background{true, false, false};
  // Still marked as in front, so the full-screen row that uses it can only turn inactive through
  // the third flag, minimised.
  const WindowFocusState minimized{true, true, true};
  const WindowFocusState none{false, false, false};
  MainFrameState frameWithChild;
  frameWithChild.hostsViews = true;
  frameWithChild.exists = frameWithChild.foreground = frameWithChild.hasActiveChild = true;
  // The variants below are copies that differ from frameWithChild in one field, so its fields must
  // be set before this line.
  MainFrameState frameAlone = frameWithChild;
  frameAlone.hasActiveChild = false;
  MainFrameState frameWithDocument = frameWithChild;
  frameWithDocument.childHasDocument = true;
  MainFrameState frameBehind = frameWithChild;
  frameBehind.foreground = false;
  struct Case {
    const char* what;
    // Rows fill this in order: dedicated, has a display, full screen, render window, main frame.
    // {false, true, false, background, frameWithChild} expects false: windowed with child views,
    // the frame in front counts, although the render window is behind.
    IdleInputs inputs;
    bool inactive;
  } cases[] = {
      {"full screen, render window in front", {false, true, true, focused, {}}, false},
      {"full screen, render window behind", {false, true, true, background, {}}, true},
      {"full screen, render window minimised", {false, true, true, minimized, {}}, true},
      {"full screen, no render window", {false, true, true, none, {}}, true},
      {"windowed, no child window", {false, true, false, focused, frameAlone}, true},
      {"windowed, a child with a document", {false, true, false, focused, frameWithDocument},
       true},
      {"windowed, a child, frame in front", {false, true, false, background, frameWithChild},
       false},
      {"windowed, a child, frame behind", {false, true, false, focused, frameBehind}, true},
      {"dedicated: never", {true, true, true, none, {}}, false},
      {"no display: never", {false, false, true, none, frameAlone}, false},
      // A frame without child views: the render window shows the engine.
      {"windowed, no views, render window in front", {false, true, false, focused, {}}, false},
      {"windowed, no views, render window behind", {false, true, false, background, {}}, true},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports every failing row by its text.
  for (const Case& c : cases) EXPECT_EQ(IdleInactive(c.inputs), c.inactive) << c.what;
}

}  // namespace
