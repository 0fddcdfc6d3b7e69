/*
 * Holds two link slots, installed and default, and resolves them at each request, so changing one
 * leaves the other in place.
 */
#include "world/registry/RenderScriptLink.h"

namespace {

// The engine without the scene: nothing to draw with, no view.
class AbsentLink final : public RenderScriptLink {
 public:
  MaterialSystem* GetMaterialSystem() override { return nullptr; }
  Camera* GetActiveCamera() override { return nullptr; }
  Viewport* GetActiveViewport() override { return nullptr; }
};

AbsentLink gAbsentLink;
RenderScriptLink* gDefault = nullptr;
RenderScriptLink* gInstalled = nullptr;

}  // namespace

RenderScriptLink* SetRenderScriptLink(RenderScriptLink* link) {
  // The raw slot is returned, so null means no override was in place, and passing that null back
  // restores the same state.
  RenderScriptLink* previous = gInstalled;
  gInstalled = link;
  return previous;
}

RenderScriptLink* GetRenderScriptLink() {
  if (gInstalled) return gInstalled;
  return gDefault ? gDefault : &gAbsentLink;
}

RenderScriptLink* SetDefaultRenderScriptLink(RenderScriptLink* link) {
  RenderScriptLink* previous = gDefault;
  gDefault = link;
  return previous;
}
