// HUD::DrawImageAndWait: a picture shown over the whole view for a while,
// with the engine standing still.
#include <chrono>

#include "core/system/engine/EngineContext.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "scene/view/View.h"
#include "ui/hud/HUD.h"

namespace {

// The engine's clock in seconds (a steady clock without an engine).
double Now() {
  if (Engine()) return Engine()->driver.GetTickCount();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void HUD::DrawImageAndWait(const char* name, long milliseconds) {
  if (!device || !materials || !name) return;
  Texture* texture = materials->CreateTexture(name, 10, 0);
  if (!texture) return;
  View* view = EngineGraphics() ? AsView(EngineGraphics()->GetActiveView()) : nullptr;
  Viewport own;
  Viewport& frame = view ? view->GetViewport() : own;
  const int W = ViewWidth(), H = ViewHeight();
  if (!view) {
    own.width = own.deviceWidth = W;
    own.height = own.deviceHeight = H;
  }
  const double start = Now();
  const double seconds = double(milliseconds) / 1000.0;
  while (Now() - start < seconds) {
    if (!device->BeginFrame(&frame)) continue;
    DrawQuad(texture, 0, 0, float(W), float(H), 0xFFFFFFFFu, 0, 0, 1, 1);
    device->EndFrame();
    device->Present(view ? view->GetActiveWindow() : 0);
  }
  materials->ReleaseTexture(texture, false);
}
