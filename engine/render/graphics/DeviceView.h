#pragma once
// DeviceView: what the graphics device and the world read of a view, its
// frame record: the camera it looks through, the viewport it draws into,
// its flags (ViewFlag, plus the pass bits each draw call gets), the two
// distances the level's drawing takes (detail textures and skinned
// shaders' level of detail) and the device that lists it.
//
// The graphics device lists and owns its views through this class
// (GraphicsDevice::AddView, CreateView). The views it lists are the scene's
// (View, in scene/view/View.h, or a host's class derived from it): the
// scene installs the factory CreateView makes them with, and code above the
// world that needs the whole view gets it with AsView. Only derived classes
// are made. Destroying a listed view takes it out of its device's list
// (GraphicsDevice::RemoveView: the device is then left without an active
// view when it was that one).
// Main thread only.

#include <cstdint>

#include "render/camera/Camera.h"
#include "render/device/RenderDevice.h"

class GraphicsDevice;

// View flags (DeviceView::flags).
enum ViewFlag : uint32_t {
  kViewOcclude = 0x1,
  kViewDrawZones = 0x2,
  kViewDrawBoxes = 0x8,
  kViewMeshes = 0x10,
  kViewWireframe = 0x40,
  kViewSkeletons = 0x200,
  kViewPathOption1 = 0x400,
  kViewPathOption2 = 0x800,
  kViewModels = 0x1000,
  kViewSky = 0x8000,
  kViewFogVolumes = 0x20000,
  kViewKeepZone = 0x100000,
  kViewSecondWalkMap = 0x200000,
  kViewSkipAntiPortals = 0x400000,  // anti-portal occlusion off
  kViewCubemapPass = 0x800000,
  kViewWorldHidden = 0x1000000,
  kViewPassMark = 0x2000000,
};

// The pass bits or-ed into the view's flags for Entity::Draw.
enum ViewPassBit : uint32_t {
  kPassFirst = 0x80000000u,
  kPassSecond = 0x40000000u,
  kPassScreenCopy = 0x40000u,
  kPassInFogVolume = 0x20000000u,
  kPassShadowMap = 0x10000000u,
  kPassGhost = 0x8000000u,
  kPassDemon = 0x4000000u,
};

class DeviceView {
 public:
  // Leaves the list of the device that lists it.
  virtual ~DeviceView();
  DeviceView(const DeviceView&) = delete;
  DeviceView& operator=(const DeviceView&) = delete;

  Camera& GetCamera() { return camera; }
  Viewport& GetViewport() { return viewport; }

  uint32_t flags = 0;
  Camera camera;
  Viewport viewport;
  float detailTextureDistance = 10.0f;
  float skinShaderLodDistance = 10.0f;
  // The part of the reflection and refraction textures the view's pictures
  // fill (from the top left, as a fraction of each side): the water that
  // samples them scales its coordinates by it.
  float reflectionScaleX = 1.0f;
  float reflectionScaleY = 1.0f;
  // The graphics device that lists the view; null while none does.
  GraphicsDevice* owner = nullptr;

 protected:
  DeviceView() = default;
};
