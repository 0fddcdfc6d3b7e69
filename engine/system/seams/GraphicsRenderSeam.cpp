/*
 * Carries out the engine's rendering requests on a view or on the graphics device's material
 * system. Calls that need the full View go through AsView, while the camera and flags are reached
 * on the DeviceView directly. The object holds no state of its own.
 */
#include "system/seams/GraphicsRenderSeam.h"

#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "scene/view/View.h"
#include "system/seams/EngineSeams.h"

namespace {

class GraphicsRenderSeamImpl final : public RenderSeam {
 public:
  void InitView(View* view) override { view->Init(); }
  void SetViewWorld(View* view, World* world) override { view->SetWorld(world); }
  void RenderView(DeviceView* view, float seconds) override { AsView(view)->Render(seconds); }
  Vector CameraRotation(DeviceView* view) override { return view->GetCamera().GetRotation(); }
  void SetScreenFlag(DeviceView* view, bool on) override {
    // Sets or clears the one flag and leaves the view's other bits as they were.
    if (on)
      view->flags |= kViewWorldHidden;
    else
      view->flags &= ~uint32_t(kViewWorldHidden);
  }
  void TickMaterials(GraphicsDevice* graphics, float seconds) override {
    // A device can be without a material system, in which case the tick is skipped.
    if (graphics->materials) graphics->materials->Tick(seconds);
  }
  uint8_t GetOverlayFlags(DeviceView* view) override { return AsView(view)->displayOptions; }
  void SetOverlayFlags(DeviceView* view, uint8_t options) override {
    AsView(view)->displayOptions = options;
  }
};

}  // namespace

RenderSeam* GraphicsRenderSeam() {
  static GraphicsRenderSeamImpl seam;
  return &seam;
}
