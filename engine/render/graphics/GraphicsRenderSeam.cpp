/*
 * Lets the frame tick the material system through the RenderSeam interface.
 */
#include "render/graphics/GraphicsRenderSeam.h"

#include "system/EngineSeams.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"

namespace {

class Seam final : public RenderSeam {
 public:
  void TickMaterials(GraphicsDevice* graphics, float seconds) override {
    // The material system is missing until Init has made it; ticks before that do nothing.
    if (graphics->materials) graphics->materials->Tick(seconds);
  }
};

}  // namespace

RenderSeam* GraphicsRenderSeam() {
  static Seam seam;
  return &seam;
}
