/*
 * Answers the demo code's questions about the menu and the scoreboard by passing each one, with
 * its graphics device, to the interface link in use.
 */
#include "system/links/EngineDemoScreenLink.h"

#include "netgame/demo/DemoLinks.h"
#include "system/links/EngineLinks.h"

namespace {

class UiDemoScreen final : public DemoScreenLink {
 public:
  bool IsMenuShown(GraphicsDevice* graphics) override {
    // Looked up again at each call: a pointer kept from an earlier one would miss a later
    // SetEngineLinks.
    return GetEngineLinks().ui->IsScreenActive(graphics, GameScreen::Menu);
  }
  bool IsScoreboardShown(GraphicsDevice* graphics) override {
    return GetEngineLinks().ui->IsScoreboardShown(graphics);
  }
  bool WriteScoreboardBlock(GraphicsDevice* graphics, std::vector<uint8_t>& out) override {
    return GetEngineLinks().ui->WriteScoreboardBlock(graphics, out);
  }
  size_t ReadScoreboardBlock(GraphicsDevice* graphics, std::span<const uint8_t> bytes) override {
    return GetEngineLinks().ui->ReadScoreboardBlock(graphics, bytes);
  }
  void ActivateScoreboard(GraphicsDevice* graphics, bool active) override {
    GetEngineLinks().ui->ActivateScoreboard(graphics, active);
  }
};

}  // namespace

DemoScreenLink* EngineDemoScreenLink() {
  // Holds no state, so one instance serves every caller.
  static UiDemoScreen link;
  return &link;
}
