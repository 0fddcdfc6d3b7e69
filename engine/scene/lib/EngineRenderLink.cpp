// The engine's own answers to the rendering libraries and the world
// (world/registry/RenderScriptLink.h), installed as the default link by
// the engine's wiring.
#include "scene/lib/EngineRenderLink.h"

#include "core/system/engine/EngineContext.h"
#include "input/system/InputSystem.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/visibility/SceneRender.h"
#include "world/World.h"
#include "world/registry/RenderScriptLink.h"

namespace {

// The running engine's graphics device, read afresh at every call: the
// device comes and goes with the engine's states.
class EngineRenderLink final : public RenderScriptLink {
 public:
  MaterialSystem* GetMaterialSystem() override {
    return EngineGraphics() ? EngineGraphics()->materials : nullptr;
  }
  Camera* GetActiveCamera() override {
    DeviceView* view = ActiveView();
    return view ? &view->GetCamera() : nullptr;
  }
  GraphicsDevice* GetGraphicsDevice() override { return EngineGraphics(); }
  int FramesPerSecond() override { return Engine() ? Engine()->framesPerSecond : 0; }
  InputSystem* GetInputSystem() override { return EngineInput(); }
  void DrawBox(const BoundingBox& box, const Matrix& placement, uint32_t colour) override {
    GraphicsDevice* graphics = GetGraphicsDevice();
    if (!graphics || !graphics->device) return;
    graphics->device->SetWorldMatrix(&placement);
    graphics->lines.DrawBox(box, colour);
  }
  // Through the zones and portals of the world the entity is placed in
  // (the engine's world for an entity placed nowhere).
  bool EntityVisible(Entity& entity, const Vector& eye) override {
    World* world = entity.GetWorld() ? entity.GetWorld() : (EngineWorld());
    return world && SceneRender::EntityVisible(*world, &entity, eye);
  }
  Viewport* GetActiveViewport() override {
    DeviceView* view = ActiveView();
    return view ? &view->GetViewport() : nullptr;
  }

 private:
  static DeviceView* ActiveView() {
    return EngineGraphics() ? EngineGraphics()->GetActiveView() : nullptr;
  }
};

}  // namespace

RenderScriptLink* EngineRenderScriptLink() {
  static EngineRenderLink link;
  return &link;
}
