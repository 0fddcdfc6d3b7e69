#include "render/lib/RenderScriptLink.h"

#include "system/ORVSystem.h"
#include "render/graphics/GraphicsDevice.h"

namespace {

// The running engine's graphics device, read afresh at every call: the
// device comes and goes with the engine's states.
class EngineRenderLink final : public RenderScriptLink {
 public:
  MaterialSystem* GetMaterialSystem() override {
    return GEngine && GEngine->graphics ? GEngine->graphics->materials : nullptr;
  }
  Camera* GetActiveCamera() override { return nullptr; }
  Viewport* GetActiveViewport() override { return nullptr; }
};

RenderScriptLink* gLink = nullptr;

}  // namespace

RenderScriptLink* SetRenderScriptLink(RenderScriptLink* link) {
  RenderScriptLink* previous = gLink;
  gLink = link;
  return previous;
}

RenderScriptLink* GetRenderScriptLink() {
  static EngineRenderLink engine;
  return gLink ? gLink : &engine;
}
