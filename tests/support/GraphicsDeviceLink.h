#pragma once
// A render script link over a graphics device of the test's own (which may
// be null: none): its material system and the device itself, no active
// camera or viewport. ActiveViewLink also hands out the camera and the
// viewport of the device's active view (none without one).

#include "render/graphics/GraphicsDevice.h"
#include "world/registry/RenderScriptLink.h"

class GraphicsDeviceLink : public RenderScriptLink {
 public:
  MaterialSystem* GetMaterialSystem() override { return graphics ? graphics->materials : nullptr; }
  Camera* GetActiveCamera() override { return nullptr; }
  Viewport* GetActiveViewport() override { return nullptr; }
  GraphicsDevice* GetGraphicsDevice() override { return graphics; }
  GraphicsDevice* graphics = nullptr;
};

class ActiveViewLink : public GraphicsDeviceLink {
 public:
  Camera* GetActiveCamera() override {
    return graphics && graphics->GetActiveView() ? &graphics->GetActiveView()->GetCamera()
                                                 : nullptr;
  }
  Viewport* GetActiveViewport() override {
    return graphics && graphics->GetActiveView() ? &graphics->GetActiveView()->GetViewport()
                                                 : nullptr;
  }
};
