/*
 * Relays the world's loading-screen calls to the user interface seam in use, without keeping any
 * state. Since the seam is fetched within each method, one installed halfway through a load gets
 * the remaining calls, though not those already made.
 */
#include "system/seams/LoadingScreenSeam.h"

#include "system/seams/EngineSeams.h"
#include "world/level/LoadingScreenLink.h"

namespace {

class UiLoadingScreen final : public LoadingScreenLink {
 public:
  bool IsLoadingScreenActive(GraphicsDevice* graphics) override {
    return GetEngineSeams().ui->IsLoadingScreenActive(graphics);
  }
  void ActivateLoadingScreen(GraphicsDevice* graphics, bool on) override {
    GetEngineSeams().ui->ActivateLoadingScreen(graphics, on);
  }
  void AddLoadingObjects(GraphicsDevice* graphics, int count, float step) override {
    GetEngineSeams().ui->AddLoadingObjects(graphics, count, step);
  }
  void LoadingProgress(GraphicsDevice* graphics, int units) override {
    GetEngineSeams().ui->LoadingProgress(graphics, units);
  }
};

}  // namespace

LoadingScreenLink* EngineLoadingScreenLink() {
  static UiLoadingScreen link;
  return &link;
}
