#pragma once
// What the benchmarks of the view's frame on the null renderer module share:
//   NullModuleView    the module from Bin/ opened as the engine opens it,
//                     under a graphics device of the engine's own with its
//                     active view over an empty world (the engine's system
//                     object points at them, with a package cache, so that
//                     what finds the graphics device or an object package
//                     through it finds these), its call log and draw
//                     snapshots off until a side's frame is wanted;
//   the plain frame   the device calls the view makes around its entities'
//                     draws in a frame of the world (View::Render without a
//                     level's zones, sky, shadows or overlays), for the
//                     baselines that draw what the view draws: the frame
//                     begun, the matrices, the cleared depth, the screen and
//                     fog registers, then the entities of category 1 (the
//                     caller's), the depth-scaled projection around
//                     categories 2 and 3 (the caller's too), the view
//                     models' viewport, and the frame ended and presented.

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/files/DataPath.h"
#include "core/objects/ObjectPackageCache.h"
#include "core/system/window/MessageHandler.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "rendmod/null/NullRenderDevice.h"
#include "scene/view/View.h"
#include "system/ORVSystem.h"
#include "world/World.h"

struct NullModuleView {
  static constexpr const char* kModule = VEX_BIN_DIR "/rendmod_null.so";

  // With a data folder, the materials and textures come from there.
  explicit NullModuleView(const char* dataFolder = nullptr) {
    if (dataFolder) SetDataFolder(dataFolder);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("VEX_REGISTRY_INI", "/nonexistent/registry.ini", 1);
    ClearWindowMessages();
    SetRenderModule(kModule);
    module = dlopen(kModule, RTLD_NOW | RTLD_LOCAL);
    if (!module) return;
    auto recordOf =
        reinterpret_cast<NullDeviceRecordOfFunc>(dlsym(module, kNullDeviceRecordOfExport));
    previous = GEngine;
    GEngine = &engine;
    engine.packageCache = new ObjectPackageCache;
    engine.graphics = new GraphicsDevice;
    if (!recordOf || engine.graphics->Init(1, 0, 0, 0) != 1) return;
    record = recordOf(engine.graphics->device);
    Log(false);
    view = AsView(engine.graphics->CreateView());
    view->Init();
    view->displayOptions = 0;
    engine.graphics->SetViewAsActive(view);
    world = new World;
    view->SetWorld(world);
    ready = true;
  }
  ~NullModuleView() {
    delete world;
    delete engine.graphics;
    engine.graphics = nullptr;
    GEngine = previous;
    if (module) dlclose(module);
    SetRenderModule(nullptr);
    SetDataFolder(nullptr);
    unsetenv("VEX_REGISTRY_INI");
    ClearWindowMessages();
  }
  NullModuleView(const NullModuleView&) = delete;
  NullModuleView& operator=(const NullModuleView&) = delete;

  RenderDevice* Device() const { return engine.graphics->device; }
  // The call log, and with it a snapshot of the state at each draw.
  void Log(bool calls, bool draws = false) {
    NullDeviceConfig config = record->config;
    config.logCalls = calls;
    config.snapshotDraws = draws;
    NullConfigure(engine.graphics->device, record, config);
  }

  ORVSystem engine;
  ORVSystem* previous = nullptr;
  void* module = nullptr;
  NullDeviceRecord* record = nullptr;
  View* view = nullptr;
  World* world = nullptr;
  bool ready = false;
};

// The fog register (9) the view set in a frame whose calls the log holds;
// zeros when it holds none.
inline void PlainFogRegister(const std::vector<NullCall>& log, float fog9[4]) {
  std::memset(fog9, 0, 4 * sizeof(float));
  for (const NullCall& call : log)
    if (call.op == NullOp::SetVertexShaderConstants && call.args[0] == 9)
      std::memcpy(fog9, call.floats, 4 * sizeof(float));
}

// Up to the first entity's draw; false when the frame cannot begin.
inline bool BeginPlainViewFrame(RenderDevice* device, Viewport& viewport, const float fog9[4]) {
  const Matrix identity = render_detail::kIdentity;
  if (!device->BeginFrame(&viewport)) return false;
  device->SetWorldMatrix(&identity);
  device->SetViewMatrix(&viewport.view);
  device->SetProjectionMatrix(&viewport.projection);
  device->RestoreBackBuffer();
  device->ClearDepth(1.0f);
  device->EnableFog(false);
  const Matrix worldToScreen = viewport.worldToScreen.GetTransposed();
  device->SetVertexShaderConstants(4, &worldToScreen.m[0][0], 4);
  const float constants8[4] = {27.5f, 765.0f, 1.0f, 0.5f};
  device->SetVertexShaderConstants(8, constants8, 1);
  device->SetVertexShaderConstants(9, fog9, 1);
  return true;
}

// After category 1's draws: categories 2 and 3 (scaledCategories) under the
// depth-scaled projection, then the rest of the frame to its present.
template <class ScaledCategories>
void FinishPlainViewFrame(RenderDevice* device, Viewport& viewport, WindowHandle window,
                          ScaledCategories&& scaledCategories) {
  viewport.SetCameraToScreen(1.01f, false);
  device->SetProjectionMatrix(&viewport.projection);
  scaledCategories();
  viewport.SetCameraToScreen(1.0f, false);
  device->SetProjectionMatrix(&viewport.projection);
  device->EnableFog(false);
  device->SetViewport(0, 0, viewport.deviceWidth, viewport.deviceHeight, 0.0f, 0.3f);
  device->SetViewport(0, 0, viewport.deviceWidth, viewport.deviceHeight, viewport.minZ,
                      viewport.maxZ);
  device->EnableFog(false);
  device->EndFrame();
  device->Present(window);
}
