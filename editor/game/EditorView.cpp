/*
 * Chooses the window for the engine's output afresh on each call, so a change of full-screen mode
 * or active child takes effect at the next one.
 */
#include "editor/game/EditorView.h"

#include "editor/host/HostShell.h"
#include "render/graphics/GraphicsDevice.h"

namespace {

WindowHandle RenderWindowOf(const GraphicsDevice* graphics) {
  return graphics ? graphics->FullScreenHWND() : 0;
}

}  // namespace

WindowHandle EditorView::GetActiveWindow() {
  const GraphicsDevice* graphics = Graphics();
  if (graphics && graphics->fullScreen) return RenderWindowOf(graphics);
  HostShell* shell = GetHostShell();
  // A child window of 0 falls through to the render window, itself 0 without a device.
  if (shell && shell->GetMainFrameState().hostsViews)
    if (const WindowHandle child = shell->ActiveChildEngineWindow()) return child;
  return RenderWindowOf(graphics);
}

WindowHandle EditorView::GetTopmostWindow() { return GetActiveWindow(); }

View* CreateEditorView() { return new EditorView; }
