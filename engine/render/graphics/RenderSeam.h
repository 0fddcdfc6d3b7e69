#pragma once
// The seam of the graphics device's views and materials: how the system
// object prepares and draws the views and ticks the materials, and how the
// floors above the device (the NET library's statistics switch, the WORLD
// library's screen flag) set a view's flags without knowing the scene (the
// working seam is system/seams/GraphicsRenderSeam.h).
//
// The base class is its absence, the slot below keeps it in use
// (core/system/engine/SeamSlot.h says how the wiring and a test fill it).

#include <cstdint>

#include "core/math/Vector.h"
#include "core/system/engine/SeamSlot.h"

class DeviceView;
class GraphicsDevice;
class View;
class World;

// The views and the material system of the graphics device. A view made
// for the device (OurView's) is prepared as the scene's View; the listed
// views are then driven as the device holds them (DeviceView).
class RenderSeam {
 public:
  virtual ~RenderSeam() = default;
  // Prepares a view the host's OurView made, before it is added.
  virtual void InitView(View*) {}
  virtual void SetViewWorld(View*, World*) {}
  // Renders and presents the view's frame (the world or the screen that is
  // up).
  virtual void RenderView(DeviceView*, float /*seconds*/) {}
  // The view's camera angles in degrees, base plus additional rotation.
  virtual Vector CameraRotation(DeviceView*) { return Vector(0, 0, 0); }
  // The flag that hides the game picture while a full-screen screen is up.
  virtual void SetScreenFlag(DeviceView*, bool) {}
  virtual void TickMaterials(GraphicsDevice*, float /*seconds*/) {}
  // The view's second flag byte (bit 0 draws the overlay pass with the
  // scripts' memory line, bit 1 hides its camera and statistics text); the
  // host's keys cycle it.
  virtual uint8_t GetOverlayFlags(DeviceView*) { return 0; }
  virtual void SetOverlayFlags(DeviceView*, uint8_t) {}
};

// The RenderSeam in use and its default.
SeamSlot<RenderSeam>& RenderSeamSlot();
inline RenderSeam& GetRenderSeam() { return RenderSeamSlot().InUse(); }
