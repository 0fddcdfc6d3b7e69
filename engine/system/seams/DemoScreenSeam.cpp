/*
 * Answers the demo recorder's questions about the menu and scoreboard, and carries the
 * scoreboard's bytes in and out, by forwarding to the user interface seam. The seam is looked up
 * on every call, so no pointer to it goes stale when another is installed.
 */
#include "system/seams/DemoScreenSeam.h"

#include "netgame/demo/DemoLinks.h"
#include "system/seams/EngineSeams.h"

namespace {

class UiDemoScreen final : public DemoScreenLink {
 public:
  bool IsMenuShown(GraphicsDevice* graphics) override {
    // The interface has one query for all full screens, so the menu is asked for by its GameScreen
    // value.
    return GetEngineSeams().ui->IsScreenActive(graphics, GameScreen::Menu);
  }
  bool IsScoreboardShown(GraphicsDevice* graphics) override {
    return GetEngineSeams().ui->IsScoreboardShown(graphics);
  }
  bool WriteScoreboardBlock(GraphicsDevice* graphics, std::vector<uint8_t>& out) override {
    return GetEngineSeams().ui->WriteScoreboardBlock(graphics, out);
  }
  size_t ReadScoreboardBlock(GraphicsDevice* graphics, std::span<const uint8_t> bytes) override {
    return GetEngineSeams().ui->ReadScoreboardBlock(graphics, bytes);
  }
  void ActivateScoreboard(GraphicsDevice* graphics, bool active) override {
    GetEngineSeams().ui->ActivateScoreboard(graphics, active);
  }
};

}  // namespace

DemoScreenLink* EngineDemoScreenLink() {
  static UiDemoScreen link;
  return &link;
}
