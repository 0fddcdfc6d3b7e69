#pragma once
// HostShell: what the host's start-up, idle tick and Lua functions need of
// the host's windows. Two front ends give it: the wxWidgets application
// (editor/ui), with the hidden main frame and real message boxes, and the
// headless loop (HeadlessShell below) for runs without a display, "-script"
// and the dedicated server, which has no window and never shows a box.
//
// The engine's own window is not the shell's: it is an SDL window the
// engine owns (the render window), whose events the host pumps on every
// idle pass (VexEditorApp.h).

#include <cstdint>
#include <vector>

class CDedicatedServerLauncher;

// The main frame as the idle tick sees it.
struct MainFrameState {
  // The engine's window is inside the frame's active child view (the level
  // editor with the engine not full screen); otherwise the engine shows in
  // its own render window, windowed or not.
  bool hostsViews = false;
  bool exists = false;
  bool foreground = false;
  bool minimized = false;
  bool hasActiveChild = false;
  bool childHasDocument = false;
};

class HostShell {
 public:
  virtual ~HostShell() = default;
  // Makes the main frame, hidden. False when it cannot be made.
  virtual bool CreateMainFrame() = 0;
  // Asks the main window to close; the program ends once the request is
  // handled (after the current pass).
  virtual void PostClose() = 0;
  // Posts a message to the main window (EDITOR.PostMessage).
  virtual void PostMainWindowMessage(unsigned message, intptr_t w, intptr_t l) = 0;
  virtual MainFrameState GetMainFrameState() = 0;
  // True while the program shows real boxes (a display exists).
  virtual bool HasDisplay() = 0;
  // Dedicated mode: shows the launcher's dialog as the main window. False
  // when there is none (no display).
  virtual bool ShowLauncher(CDedicatedServerLauncher&) { return false; }
  // Shows the main frame once the engine runs in a window (not full
  // screen). True when it came up now; false when it was shown already or
  // there is none.
  virtual bool ShowMainFrame() { return false; }
  // The engine window (the engine's window handle) of the main frame's
  // active child view while the frame hosts views (MainFrameState), else 0.
  virtual uint32_t ActiveChildEngineWindow() { return 0; }

  // The main frame's active child view as the window system knows it (an
  // X window the engine's window can be put into) with its client size;
  // native 0 while there is none (no frame, not shown, no view).
  struct ChildView {
    uint64_t native = 0;
    int width = 0;
    int height = 0;
  };
  virtual ChildView ActiveChildView() { return {}; }
  // The engine's window is now inside that view (the frame hosts views),
  // or no longer.
  virtual void SetEngineInView(bool) {}
};

// A message posted to the main window.
struct PostedMessage {
  unsigned message = 0;
  intptr_t w = 0;
  intptr_t l = 0;
};

// The shell without windows: the main "window" is a flag and a queue of
// posted messages that the loop reads after each pass.
class HeadlessShell : public HostShell {
 public:
  bool CreateMainFrame() override { return true; }
  void PostClose() override { closeRequested = true; }
  void PostMainWindowMessage(unsigned message, intptr_t w, intptr_t l) override {
    posted.push_back({message, w, l});
  }
  MainFrameState GetMainFrameState() override { return {}; }
  bool HasDisplay() override { return false; }
  // The messages posted since the last call, in order.
  std::vector<PostedMessage> TakePosted() {
    std::vector<PostedMessage> taken;
    taken.swap(posted);
    return taken;
  }

  bool closeRequested = false;
  std::vector<PostedMessage> posted;
};

// The shell in use while the host runs; null before the start-up and in
// tests that install none.
HostShell* GetHostShell();
HostShell* SetHostShell(HostShell* shell);
