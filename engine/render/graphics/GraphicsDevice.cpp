/*
 * Owns the window, the render device and the systems that draw with it, and keeps them in step as
 * the device comes and goes. Init makes the window, has SetRes load the device, then builds the
 * material system and the drawing systems on it. SetRes either changes the mode of the present
 * device or swaps it, releasing what depended on the old one and rebuilding it on the new. The
 * destructor goes the other way: users of the device first, then the device, the window last.
 */
#include "render/graphics/GraphicsDevice.h"

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "render/device/RenderModule.h"
#include "render/graphics/DeviceView.h"
#include "render/graphics/RenderWindow.h"
#include "render/materials/MaterialSystem.h"

EngineLink<GraphicsDevice> GEngineGraphics;

namespace {
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kLargestSide = 3000;
}  // namespace

namespace {
GraphicsOverlayFactory gOverlayFactory = nullptr;
DeviceViewFactory gViewFactory = nullptr;
}  // namespace

GraphicsOverlayFactory SetGraphicsOverlayFactory(GraphicsOverlayFactory factory) {
  GraphicsOverlayFactory previous = gOverlayFactory;
  gOverlayFactory = factory;
  return previous;
}

DeviceViewFactory SetDeviceViewFactory(DeviceViewFactory factory) {
  DeviceViewFactory previous = gViewFactory;
  gViewFactory = factory;
  return previous;
}

GraphicsDevice::GraphicsDevice() : fullScreen(0), shadows(1), warpEffects(0), bloom(0) {
  // No window or render device exists yet; the overlay gets its own Init at the end of a
  // successful Init.
  if (gOverlayFactory) overlay = gOverlayFactory(*this);
}

GraphicsDevice::~GraphicsDevice() {
  // Each view leaves the list in its destructor.
  while (views.Size() > 0) delete views[views.Size() - 1];
  views.Clear();
  lines.RenderCleanup();
  sprites.RenderCleanup();
  particles.RenderCleanup();
  decals.RenderCleanup();
  trails.RenderCleanup();
  if (overlay) overlay->RenderCleanup();
  delete overlay;
  overlay = nullptr;
  // The textures go back to the device before it shuts down.
  delete materials;
  materials = nullptr;
  if (device) device->Shutdown();
  // Unloading hands the pointer to the module's DestroyDevice, so it is cleared only afterwards.
  UnloadRenderDevice(device);
  device = nullptr;
  deviceType = kNoRenderDevice;
  if (window) window->Close();
  delete window;
  window = nullptr;
}

int GraphicsDevice::Init(int type, int width, int height, unsigned long fullScreenArgument) {
  // One zero side replaces both: 1024 x 0 becomes 640 x 480.
  if (width == 0 || height == 0) {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  if (width < 0 || height < 0 || width > kLargestSide || height > kLargestSide) return 0;
  // Only exactly 1 counts here, while SetRes tests the low bit: 3 means windowed to Init but full
  // screen to SetRes.
  const int full = fullScreenArgument == 1 ? 1 : 0;
  // A later Init, for instance after a failed one, keeps the window it finds.
  if (!window) {
    // A window that cannot be made (no video) leaves handle 0: whether a
    // device can draw without one is the device's to say.
    window = new RenderWindow;
    Window::Resources resources;
    resources.cursor = kCursorArrow;
    window->Initialize(GetProgramInstance(), resources, "ZJRender3D");
    window->Create("Vexador", 0, 0, 320, 200, 0);
  }
  if (!SetRes(type, width, height, full, 0)) return 0;
  if (!materials) materials = new MaterialSystem(device);
  if (!materials->Init()) return 0;
  if (!lines.Init(*this)) return 0;
  if (!sprites.Init(device)) return 0;
  if (!particles.Init(device, materials)) return 0;
  if (!decals.Init(device)) return 0;
  if (!trails.Init(device)) return 0;
  if (overlay) overlay->Init(*this);
  return 1;
}

int GraphicsDevice::SetRes(int type, int width, int height, int fullScreenArgument,
                           int multisamples) {
  bool full = (fullScreenArgument & 1) != 0;
  if (device && type == deviceType) {
    if (!device->SetMode(width, height, full, multisamples)) return 0;
  } else {
    if (device) {
      // The overlay's buffers, the cache's device textures and the line ring
      // die with the old device.
      if (overlay) overlay->RenderCleanup();
      if (materials) materials->ForgetDevice();
      lines.RenderCleanup();
      sprites.RenderCleanup();
      particles.RenderCleanup();
      decals.RenderCleanup();
      trails.RenderCleanup();
      device->Shutdown();
      UnloadRenderDevice(device);
      deviceType = kNoRenderDevice;
      device = nullptr;
    }
    device = LoadRenderDevice(type);
    // deviceType is still kNoRenderDevice here, so after a failure the next SetRes for type 1
    // takes the replacing branch and unloads this device.
    if (!device || !device->Init(FullScreenHWND())) return 0;
    if (!device->SetMode(width, height, full, multisamples)) {
      if (!device->SetMode(kDefaultWidth, kDefaultHeight, true, 0)) return 0;
      // What the device shows is the fallback, full screen.
      width = kDefaultWidth;
      height = kDefaultHeight;
      full = true;
    }
    device->SetContrastGammaAndBrightness(0.5f, 1.0f, 0.5f);
    // The materials must have the new device before the particles are rebuilt with them below.
    if (materials) materials->SetDevice(device);
    // At the first load these systems are not set up yet; Init does that once SetRes has returned.
    if (lines.graphics) {
      lines.Init(*this);
      sprites.Init(device);
      particles.Init(device, materials);
      decals.Init(device);
      trails.Init(device);
    }
  }
  // In a window the window takes the mode's size; full screen, the device
  // has made it cover the screen.
  if (!full && window) window->AdjustSize(width, height);
  // Taken from the local flag, so the fallback mode reads as full screen even when a window was
  // asked for.
  fullScreen = full ? 1 : 0;
  deviceType = type;
  return 1;
}

WindowHandle GraphicsDevice::FullScreenHWND() const { return window ? window->GetWindow() : 0; }

DeviceView* GraphicsDevice::CreateView() {
  DeviceView* view = gViewFactory ? gViewFactory() : nullptr;
  // AddView passes over null, so without a factory nothing is listed and the caller gets null.
  AddView(view);
  return view;
}

void GraphicsDevice::AddView(DeviceView* view) {
  if (!view) return;
  views.AddUnique(view);
  view->owner = this;
}

void GraphicsDevice::RemoveView(DeviceView* view) {
  const int at = views.Find(view);
  if (at < 0) return;
  views.FastRemove(at);
  view->owner = nullptr;
  if (activeView == view) activeView = nullptr;
}

void GraphicsDevice::DeleteView(DeviceView* view) {
  if (views.Find(view) < 0) return;
  // Removal clears the view's owner, so its destructor does not call back into the list.
  RemoveView(view);
  delete view;
}

void GraphicsDevice::SetViewAsActive(DeviceView* view) {
  activeView = view;
  // Without a script state the view keeps the distances it already has, as it does for a script
  // value that is not a number.
  if (!view || !GScript.GetState()) return;
  const ScriptObject gfx = GScript.Globals()["Tweak"]["Gfx"];
  const ScriptObject detail = gfx["DetailTextureDistance"];
  const ScriptObject skin = gfx["SkinShaderLODDistance"];
  if (detail.IsNumber()) view->detailTextureDistance = detail.GetFloat();
  if (skin.IsNumber()) view->skinShaderLodDistance = skin.GetFloat();
}
