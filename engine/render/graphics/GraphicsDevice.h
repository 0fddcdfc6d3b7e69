#pragma once
// GraphicsDevice: the one object that owns what the engine draws with: the
// render window and the RenderDevice of the renderer module (loaded at the
// first SetRes, released through the module at teardown), and the list of
// views drawn through it. The engine's system object makes exactly one and
// reaches it everywhere; the host asks it for the window (FullScreenHWND).
//
// Init and SetRes report failure as 0 and log nothing; a device whose Init
// or modes failed stays in place until the next SetRes or the destructor.
// The material system (the texture cache) is made by the first successful
// Init and lives until the destructor, which frees it before the device;
// the line renderer's ring, the sprite ring, the particle system's
// buffers and the decal and trail systems' rings are made after it (Init fails when one cannot be) and released
// before it, and again whenever the device is replaced. The particle
// system's pool and emitters, and the decal and trail definitions, live as
// long as the graphics device.
// The views in the list (DeviceView: the scene's views as the device sees
// them) are owned by it: the destructor deletes them first (each view
// leaves the list as it goes). Main thread only.

#include "core/base/DynamicArray.h"
#include "core/system/engine/EngineLink.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/DeviceView.h"
#include "render/decals/DecalSystem.h"
#include "render/lines/LineRender.h"
#include "render/particles/ParticleSystem.h"
#include "render/sprites/SpriteRing.h"
#include "render/trails/TrailSystem.h"

class GraphicsDevice;
class MaterialSystem;
class RenderWindow;

// The 2D layers over the 3D view (the user interface's HUD with its
// console), which live as long as the graphics device: made with it through
// the factory the user interface installs, Init-ed after each successful
// Init of the device (render device and material system in place), told to
// free their device resources before a render device goes (replaced by
// another type, or at the end), then deleted.
class GraphicsOverlay {
 public:
  virtual ~GraphicsOverlay() = default;
  virtual void Init(GraphicsDevice& graphics) = 0;
  virtual void RenderCleanup() = 0;
};
using GraphicsOverlayFactory = GraphicsOverlay* (*)(GraphicsDevice&);
// Installs the factory (null: no overlay) and returns the previous one.
GraphicsOverlayFactory SetGraphicsOverlayFactory(GraphicsOverlayFactory factory);

// Makes the views CreateView lists: the scene's View, whose factory the
// engine's wiring installs.
using DeviceViewFactory = DeviceView* (*)();
// Installs the factory (null: CreateView makes nothing) and returns the
// previous one.
DeviceViewFactory SetDeviceViewFactory(DeviceViewFactory factory);

class GraphicsDevice {
 public:
  // Shadows on, the other features off; no window, no device.
  GraphicsDevice();
  // Shuts the device down, unloads the module, destroys the window.
  ~GraphicsDevice();
  GraphicsDevice(const GraphicsDevice&) = delete;
  GraphicsDevice& operator=(const GraphicsDevice&) = delete;

  // Makes the render window the first time (class "ZJRender3D", title
  // "Vexador", a top-most pop-up), then SetRes. A width or height of 0 means 640 x 480; a side above 3000
  // or below 0 fails before anything is made. Full screen when the last
  // argument is 1. 1 on success, 0 on failure.
  int Init(int type, int width, int height, unsigned long fullScreen);
  // Sets the mode of the device of that type. The same type as the device's
  // only changes the mode (no fallback); another type replaces the device:
  // the old one shut down and unloaded, the module's device made and bound
  // to the window, the mode set, else 640 x 480 full screen without
  // multisampling, then contrast, gamma and brightness 0.5, 1.0, 0.5.
  // In a window the window's client area takes the mode's size; full screen
  // (desktop full screen: no change of the display's mode) the device makes
  // the window cover the screen and draws at its size. Nonzero on success;
  // the full-screen feature then says which of the two the device shows.
  int SetRes(int type, int width, int height, int fullScreen, int multisamples);
  // The render window's handle; 0 before Init.
  WindowHandle FullScreenHWND() const;

  // A new view from the installed factory, listed (and owned) here; null
  // without a factory.
  DeviceView* CreateView();
  // Appends the view unless it is listed; the device owns it from then on.
  void AddView(DeviceView* view);
  // Takes the view out of the list (the last one moves to its place);
  // nothing when it is not listed. The active view stops being active, and
  // no other takes its place: until SetViewAsActive names one, the frame
  // draws no world, and the scripts' CAM getters answer zeros and its
  // setters do nothing. A host that removes (or destroys) the view it
  // shows makes another active itself.
  void RemoveView(DeviceView* view);
  // RemoveView, then deletes the view; nothing when it is not listed.
  void DeleteView(DeviceView* view);
  // The view the frame renders (null: none), which takes the scripts'
  // Tweak.Gfx.DetailTextureDistance and Tweak.Gfx.SkinShaderLODDistance
  // as its two distances when they are numbers.
  void SetViewAsActive(DeviceView* view);
  DeviceView* GetActiveView() const { return activeView; }

  RenderDevice* device = nullptr;
  RenderWindow* window = nullptr;
  MaterialSystem* materials = nullptr;
  LineRender lines;
  SpriteRing sprites;
  ParticleSystem particles;
  DecalSystem decals;
  TrailSystem trails;
  int deviceType = 0;  // RenderDeviceType of the device
  unsigned fullScreen : 1;
  unsigned shadows : 1;
  unsigned warpEffects : 1;
  unsigned bloom : 1;
  bool coronas = false;
  DynamicArray<DeviceView*> views;
  DeviceView* activeView = nullptr;
  GraphicsOverlay* overlay = nullptr;
};

// The running engine's graphics device, for code that is handed none; null
// without one (a dedicated server, an engine not started).
extern EngineLink<GraphicsDevice> GEngineGraphics;
inline GraphicsDevice* EngineGraphics() { return GEngineGraphics.Get(); }
