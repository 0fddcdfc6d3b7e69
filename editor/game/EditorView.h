#pragma once
// EditorView: the host's view class, made by the engine through the hook
// OurView (CreateEditorView). It adds no member; it tells the engine into
// which window a frame goes:
//
//   GetActiveWindow    full screen: the render window; windowed: the main
//                      frame's active child view while the frame hosts
//                      views (HostShell::ActiveChildEngineWindow), else the
//                      render window, the only window the engine then shows
//   GetTopmostWindow   full screen: the render window; windowed: the same
//                      window as GetActiveWindow (the host's main frame is
//                      not an engine window)

#include "scene/view/View.h"

class EditorView : public View {
 public:
  WindowHandle GetActiveWindow() override;
  WindowHandle GetTopmostWindow() override;
};

View* CreateEditorView();
