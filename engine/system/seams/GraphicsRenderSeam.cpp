#include "system/seams/GraphicsRenderSeam.h"

#include "core/system/engine/EngineSeams.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "scene/view/View.h"

namespace {

class Seam final : public RenderSeam {
 public:
  void InitView(View* view) override { view->Init(); }
  void SetViewWorld(View* view, World* world) override { view->SetWorld(world); }
  void RenderView(View* view, float seconds) override { view->Render(seconds); }
  Vector CameraRotation(View* view) override { return view->GetCamera().GetRotation(); }
  void SetScreenFlag(View* view, bool on) override {
    if (on)
      view->flags |= kViewWorldHidden;
    else
      view->flags &= ~uint32_t(kViewWorldHidden);
  }
  void TickMaterials(GraphicsDevice* graphics, float seconds) override {
    if (graphics->materials) graphics->materials->Tick(seconds);
  }
  uint8_t GetOverlayFlags(View* view) override { return view->displayOptions; }
  void SetOverlayFlags(View* view, uint8_t options) override { view->displayOptions = options; }
};

}  // namespace

RenderSeam* GraphicsRenderSeam() {
  static Seam seam;
  return &seam;
}
