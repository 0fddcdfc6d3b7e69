#pragma once
// The graphics device of the targets whose readers draw: the null renderer
// module from Bin/ (its call log off, so a long run keeps its memory flat)
// with its material system and the decal and trail rings, installed as the
// engine's graphics device. Made on first use for the process and never
// released. Targets that use it depend on rendmod_null (tests/fuzz/
// CMakeLists.txt).

#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"

namespace fuzzgraphics {

inline GraphicsDevice* gGraphics = nullptr;

// Null when the module does not load (the reason: RenderModuleError()).
inline GraphicsDevice* Graphics() {
  static const bool made = [] {
    SetRenderModule(VEX_BIN_DIR "/rendmod_null.so");
    RenderDevice* device = LoadRenderDevice(kRenderModuleDevice);
    if (!device) return false;
    device->Init(0);
    device->SetMode(640, 480, false, 0);
    gGraphics = new GraphicsDevice;
    gGraphics->device = device;
    gGraphics->materials = new MaterialSystem(device);
    gGraphics->materials->Init();
    gGraphics->decals.Init(device);
    gGraphics->trails.Init(device);
    GEngineGraphics.Install([] { return gGraphics; });
    return true;
  }();
  return made ? gGraphics : nullptr;
}

}  // namespace fuzzgraphics
