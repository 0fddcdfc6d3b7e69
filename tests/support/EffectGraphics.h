#pragma once
// A graphics device over the null renderer module with its material
// system, and the decal and trail systems' rings made, installed as the
// engine's graphics device while it lives (the world makes decals and
// trails only with one). Test programs that use it depend on the
// rendmod_null target.
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "tests/support/NullRenderModule.h"

class EffectGraphics {
 public:
  EffectGraphics() {
    if (!module.Loaded()) return;
    graphics = new GraphicsDevice;
    graphics->device = module.device;
    graphics->materials = new MaterialSystem(module.device);
    graphics->materials->Init();
    graphics->decals.Init(module.device);
    graphics->trails.Init(module.device);
    current = graphics;
    previous = GEngineGraphics.Install([] { return current; });
  }
  ~EffectGraphics() {
    if (!graphics) return;
    GEngineGraphics.Install(previous);
    current = nullptr;
    // The graphics device shuts the module's device down and unloads it.
    module.device = nullptr;
    delete graphics;
  }
  EffectGraphics(const EffectGraphics&) = delete;
  EffectGraphics& operator=(const EffectGraphics&) = delete;

  bool Ready() const { return graphics != nullptr; }

  NullRenderModule module;
  GraphicsDevice* graphics = nullptr;

 private:
  static inline GraphicsDevice* current = nullptr;
  EngineLink<GraphicsDevice>::Source previous = nullptr;
};
