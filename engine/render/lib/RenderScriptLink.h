#pragma once
// What the rendering Lua libraries (CAM, MATERIAL) ask of the running
// engine: its graphics device's material system, and the camera and
// viewport of the view that device renders (GraphicsDevice::GetActiveView).
//
// The engine's system object installs a link when it has a graphics device
// and removes it (SetRenderScriptLink(nullptr)) before the device goes; the
// view code answers for the active view. While no link is installed there is
// no graphics device (a dedicated server, or an engine still starting): the
// libraries' setters do nothing and their getters answer as documented for
// that case. Tests install their own links over real cameras, viewports and
// material systems. Main thread only.

class Camera;
class MaterialSystem;
struct Viewport;

class RenderScriptLink {
 public:
  virtual ~RenderScriptLink() = default;
  // The graphics device's material system (which knows its render device);
  // null when there is none.
  virtual MaterialSystem* GetMaterialSystem() = 0;
  // The active view's camera and viewport; null without an active view.
  virtual Camera* GetActiveCamera() = 0;
  virtual Viewport* GetActiveViewport() = 0;
};

// Installs a link (not owned) and returns the previous one.
RenderScriptLink* SetRenderScriptLink(RenderScriptLink* link);
RenderScriptLink* GetRenderScriptLink();
