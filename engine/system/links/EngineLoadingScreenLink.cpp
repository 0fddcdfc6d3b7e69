/*
 * Forwards the world's loading-screen calls, arguments and answers unchanged, to the user
 * interface link found in the engine's link table. The table is asked for again inside every
 * method and nothing is cached, so a link swapped between two calls receives the second one.
 */
#include "system/links/EngineLoadingScreenLink.h"

#include "system/links/EngineLinks.h"
#include "world/level/LoadingScreenLink.h"

namespace {

class UiLoadingScreen final : public LoadingScreenLink {
 public:
  bool IsLoadingScreenActive(GraphicsDevice* graphics) override {
    return GetEngineLinks().ui->IsLoadingScreenActive(graphics);
  }
  void ActivateLoadingScreen(GraphicsDevice* graphics, bool on) override {
    GetEngineLinks().ui->ActivateLoadingScreen(graphics, on);
  }
  void AddLoadingObjects(GraphicsDevice* graphics, int count, float step) override {
    GetEngineLinks().ui->AddLoadingObjects(graphics, count, step);
  }
  void LoadingProgress(GraphicsDevice* graphics, int units) override {
    GetEngineLinks().ui->LoadingProgress(graphics, units);
  }
};

}  // namespace

LoadingScreenLink* EngineLoadingScreenLink() {
  static UiLoadingScreen link;
  return &link;
}
