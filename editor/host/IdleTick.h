#pragma once
// Whether an idle pass of the host is an inactive one (ORVSystem::TickEngine
// then sleeps in single player instead of running a frame).
//
// In dedicated mode never, nor without a display (no window can be in the
// foreground; the engine runs as its own loop would run it). In editor mode the window that shows the engine
// decides: with the engine full screen it is the engine's render window;
// otherwise it is the main frame, and a frame without an active child
// window (or whose active child holds a document) is inactive at once. The
// pass is inactive when that window does not exist, is not the foreground
// window, or is minimised.

#include "editor/host/HostShell.h"

struct WindowFocusState {
  bool exists = false;
  bool foreground = false;
  bool minimized = false;
};

struct IdleInputs {
  bool dedicated = false;
  bool display = true;
  // A graphics device exists and is in full-screen mode.
  bool fullScreen = false;
  WindowFocusState renderWindow;
  MainFrameState frame;
};

bool IdleInactive(const IdleInputs& inputs);
