#pragma once
// What the rendering Lua libraries (CAM, MATERIAL), the drawing parts of
// ENTITY and the world's entities ask of the running engine: its graphics
// device's material system, the camera and viewport of the view that device
// renders (GraphicsDevice::GetActiveView), portal visibility and the line
// renderer.
//
// The engine's own answers come from the scene (EngineRenderScriptLink),
// which the engine's wiring makes the default (SetDefaultRenderScriptLink): the
// material system of the engine's graphics device and the camera and
// viewport of its active view. Before that, and in a program without the
// scene, the base answers: nothing to draw with, no view.
// Without a graphics device (a dedicated server, an engine still starting)
// the libraries' setters do nothing and their getters answer as documented
// for that case. Tests install their own links over real cameras, viewports
// and material systems (SetRenderScriptLink). Links are not owned and must
// outlive their use. Main thread only.

#include <cstdint>

class Camera;
class Entity;
class GraphicsDevice;
class InputSystem;
class MaterialSystem;
struct BoundingBox;
struct Matrix;
struct Vector;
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
  // Portal visibility: whether the scene renderer finds the entity visible
  // from the eye (through the zones and portals between them,
  // SceneRender::EntityVisible). The base answers false.
  virtual bool EntityVisible(Entity&, const Vector& /*eye*/) { return false; }
  // The line renderer: the edges of the box, placed by the matrix, in the
  // colour (0xAARRGGBB). Nothing while there is no line renderer.
  virtual void DrawBox(const BoundingBox&, const Matrix& /*placement*/, uint32_t /*colour*/) {}
  // The graphics device (its render device, line renderer, views and
  // feature switches); null without one.
  virtual GraphicsDevice* GetGraphicsDevice() { return nullptr; }
  // The engine's frames per second; 0 without an engine.
  virtual int FramesPerSecond() { return 0; }
  // The engine's input system (which R3D.ApplyVideoSettings hands the
  // view's window); null without one.
  virtual InputSystem* GetInputSystem() { return nullptr; }
};

// Installs a link over the default one and returns the previous such link;
// null brings the default (the engine's answers) back.
RenderScriptLink* SetRenderScriptLink(RenderScriptLink* link);
// The installed link, else the default one, else the base answers; never
// null.
RenderScriptLink* GetRenderScriptLink();
// Installs the engine's answers (null: the base answers) and returns the
// previous default.
RenderScriptLink* SetDefaultRenderScriptLink(RenderScriptLink* link);
