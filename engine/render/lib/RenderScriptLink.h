#pragma once
// What the rendering Lua libraries (CAM, MATERIAL) ask of the running
// engine: its graphics device's material system, and the camera and
// viewport of the view that device renders (GraphicsDevice::GetActiveView).
//
// While no link is installed the engine's own answers: the material system
// of GEngine's graphics device, and no camera or viewport (views are not
// built yet; the view code answers for the active view when it lands).
// Without a graphics device (a dedicated server, an engine still starting)
// the libraries' setters do nothing and their getters answer as documented
// for that case. Tests install their own links over real cameras, viewports
// and material systems. Main thread only.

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

// Installs a link (not owned) and returns the previous one; null brings the
// engine's own answers back.
RenderScriptLink* SetRenderScriptLink(RenderScriptLink* link);
// The installed link, else the engine's; never null.
RenderScriptLink* GetRenderScriptLink();
