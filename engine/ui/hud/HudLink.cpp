/*
 * Ties the game's 2D screens to the graphics device through one overlay object that owns the HUD,
 * the main menu, the card board, the map and the scoreboard. Two stateless seams let other code
 * reach them. Each call passes a graphics device, the lookup functions near the end cast its
 * overlay back to the type defined here, and the call goes to the object found. When the lookup
 * finds nothing, the call does nothing or answers false or 0. Scripts take their HUD by a separate
 * path, where an installed HUD comes before the engine's own.
 */
#include "ui/hud/HudLink.h"

#include "core/system/diagnostics/EngineLog.h"
#include "core/system/engine/EngineContext.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/view/FrameSeams.h"
#include "ui/board/MagicBoard.h"
#include "ui/hud/HUD.h"
#include "ui/hud/InterfaceSeam.h"
#include "ui/map/MapSelectScreen.h"
#include "ui/menu/MenuFrame.h"
#include "ui/menu/VexMenu.h"
#include "ui/scoreboard/MPStatsBoard.h"

namespace {

// Hands the input system's events to a full-screen screen (the main menu,
// the card board) in its slot while it is open.
template <typename Screen>
class ScreenReceiver final : public InputReceiver {
 public:
  // Registers itself while being constructed, so the screen's slot is taken as soon as the overlay
  // exists, before its Init runs. Only a reference to the screen is kept, so the screen must
  // outlive the receiver.
  ScreenReceiver(Screen& owner, InputReceiverSlot place) : screen(owner), slot(place) {
    SetInputReceiver(slot, this);
  }
  // Empties the slot only while it still holds this receiver; one registered there later by
  // someone else stays in place.
  ~ScreenReceiver() override {
    if (GetInputReceiver(slot) == this) SetInputReceiver(slot, nullptr);
  }
  ScreenReceiver(const ScreenReceiver&) = delete;
  ScreenReceiver& operator=(const ScreenReceiver&) = delete;
  bool IsActive() override { return screen.Active(); }
  // The kind is cast unchecked, so the input system's event numbers have to match the values of
  // MenuEvent.
  bool SendEvent(int kind, int code, void* data) override {
    return screen.SendEvent(MenuEvent(kind), code, data);
  }

 private:
  Screen& screen;
  InputReceiverSlot slot;
};

// Members are destroyed in reverse order of declaration, and the order here relies on it: each
// receiver is declared after its screen, so it leaves its slot before that screen dies. Keep that
// order when adding a screen.
class HudOverlay final : public GraphicsOverlay {
 public:
  // A failed start is only logged and remembered in ready. HudOf then hides the HUD, while the
  // menu, board, map and scoreboard can still be looked up.
  void Init(GraphicsDevice& graphics) override {
    ready = hud.Init(graphics.device, graphics.materials) != 0;
    if (!ready) GEngineLog.Print("The HUD could not start: no text or console will be drawn");
  }
  void RenderCleanup() override { hud.RenderCleanup(); }

  HUD hud;
  bool ready = false;
  // The menu goes before the HUD: its items still select fonts as they go.
  VexMenu menu;
  ScreenReceiver<VexMenu> receiver{menu, kReceiverMainMenu};
  // The board goes before the menu, whose sounds it plays.
  MagicBoard board;
  ScreenReceiver<MagicBoard> boardReceiver{board, kReceiverCardBoard};
  // The map goes before the menu too, for the same reason.
  MapSelectScreen map;
  ScreenReceiver<MapSelectScreen> mapReceiver{map, kReceiverLevelSelect};
  // The scoreboard goes before the HUD it prints through.
  MPStatsBoard scoreboard;
};

}  // namespace

// The overlay comes back from a plain new, and nothing here deletes it. Its HUD cannot be looked
// up until Init has succeeded.
GraphicsOverlay* MakeHudOverlay(GraphicsDevice&) { return new HudOverlay; }

namespace {

// Not owned: whoever installs a HUD must take it out again before destroying it.
HUD* gInstalled = nullptr;

class UiSeam final : public InterfaceSeam {
 public:
  bool IsConsoleOpen(GraphicsDevice* graphics) override {
    HUD* hud = HudOf(graphics);
    return hud && hud->Console().IsActive();
  }
  void ActivateConsole(GraphicsDevice* graphics, bool open, int mode) override {
    if (HUD* hud = HudOf(graphics)) hud->Console().Activate(open, mode);
  }
  void TickConsole(GraphicsDevice* graphics) override {
    if (HUD* hud = HudOf(graphics)) hud->Console().Tick();
  }
  // On false, value is left as the caller set it.
  bool GetHudTransparency(GraphicsDevice* graphics, int& value) override {
    HUD* hud = HudOf(graphics);
    if (!hud) return false;
    value = hud->GetTransparency();
    return true;
  }
  void SetHudTransparency(GraphicsDevice* graphics, int value) override {
    // Only the low eight bits are kept: 0 to 255 pass unchanged, 256 becomes 0.
    if (HUD* hud = HudOf(graphics)) hud->SetTransparency(uint8_t(value));
  }
  bool IsScreenActive(GraphicsDevice* graphics, GameScreen screen) override {
    if (screen == GameScreen::MagicBoard) {
      MagicBoard* board = BoardOf(graphics);
      return board && board->Active();
    }
    if (screen == GameScreen::MapSelect) {
      MapSelectScreen* map = MapOf(graphics);
      return map && map->Active();
    }
    // A screen value other than the three handled here gives a null menu and so counts as
    // inactive.
    VexMenu* menu = screen == GameScreen::Menu ? MenuOf(graphics) : nullptr;
    return menu && menu->Active();
  }
  void ActivateScreen(GraphicsDevice* graphics, GameScreen screen, bool active) override {
    if (screen == GameScreen::MagicBoard) {
      if (MagicBoard* board = BoardOf(graphics)) board->Activate(active);
      return;
    }
    if (screen == GameScreen::MapSelect) {
      if (MapSelectScreen* map = MapOf(graphics)) map->Activate(active);
      return;
    }
    if (VexMenu* menu = screen == GameScreen::Menu ? MenuOf(graphics) : nullptr)
      menu->Activate(active);
  }
  void ActivateScoreboard(GraphicsDevice* graphics, bool active) override {
    if (MPStatsBoard* board = ScoreboardOf(graphics)) board->Activate(active);
  }
  bool IsScoreboardShown(GraphicsDevice* graphics) override {
    MPStatsBoard* board = ScoreboardOf(graphics);
    return board && board->IsShown();
  }
  // Replaces the whole content of out on success and leaves it alone when there is no scoreboard.
  bool WriteScoreboardBlock(GraphicsDevice* graphics, std::vector<uint8_t>& out) override {
    MPStatsBoard* board = ScoreboardOf(graphics);
    if (!board) return false;
    out = board->WriteDemoBlock();
    return true;
  }
  size_t ReadScoreboardBlock(GraphicsDevice* graphics, std::span<const uint8_t> bytes) override {
    MPStatsBoard* board = ScoreboardOf(graphics);
    return board ? board->ReadDemoBlock(bytes) : 0;
  }
  void PauseMenuSounds(GraphicsDevice* graphics) override {
    if (VexMenu* menu = MenuOf(graphics)) menu->PauseSounds();
  }
  void SkipStartLogo(GraphicsDevice* graphics) override {
    if (VexMenu* menu = MenuOf(graphics)) menu->EnableSplash(false);
  }
  bool IsLoadingScreenActive(GraphicsDevice* graphics) override {
    VexMenu* menu = MenuOf(graphics);
    return menu && menu->GetLoadingScreen().Active();
  }
  void ActivateLoadingScreen(GraphicsDevice* graphics, bool on) override {
    if (VexMenu* menu = MenuOf(graphics)) menu->GetLoadingScreen().Activate(on, 0, "", "");
  }
  // count more objects, each filling `step` units of the bar.
  void AddLoadingObjects(GraphicsDevice* graphics, int count, float step) override {
    if (VexMenu* menu = MenuOf(graphics)) {
      LoadingScreen& loading = menu->GetLoadingScreen();
      // Adds to the running total instead of replacing it: with 10 objects so far, a count of 4
      // and a step of 0.5 set the total to 14 and pass 2.0 as the second argument.
      loading.SetOverall(loading.GetOverall() + count, step * float(count));
    }
  }
  void LoadingProgress(GraphicsDevice* graphics, int units) override {
    if (VexMenu* menu = MenuOf(graphics)) menu->GetLoadingScreen().Progress(units);
  }
};

// What the view's frame draws of the user interface: the main menu (its
// base class), the HUD's texts and the console.
class HudFrameUi final : public MenuFrameUi {
 public:
  bool HasHud(GraphicsDevice& graphics) override { return HudOf(&graphics) != nullptr; }
  void DrawConsole(GraphicsDevice& graphics) override {
    if (HUD* hud = HudOf(&graphics)) hud->Console().Render();
  }
  void Print(GraphicsDevice& graphics, const char* font, int size, float x, float y,
             uint32_t argb, const char* text) override {
    HUD* hud = HudOf(&graphics);
    if (!hud || !text) return;
    // The frame's texts leave the font the scripts chose in place.
    const GFont* chosen = hud->GetCurrentFont();
    // A named font goes through the HUD's screen scaling: size 20 on a 1600 x 900 view asks for
    // int(20 * 1.367) = 27 pixels. Without a name, font 0, the default, is used unscaled.
    if (font && *font)
      hud->SetFont(font, size);
    else
      hud->SetFont(0);
    // Fractions of a pixel are cut off, not rounded: 10.9 prints at 10.
    hud->Print(int(x), int(y), text, argb);
    // SetFont takes an index, so the earlier font is found again by its address. If none had been
    // chosen, nothing matches and the font used here stays current.
    for (int i = 0; i < hud->GetFontCount(); ++i)
      if (&hud->GetFont(i) == chosen) hud->SetFont(i);
  }
  bool ScoreboardShown(GraphicsDevice& graphics) override {
    return UserInterfaceSeam()->IsScoreboardShown(&graphics);
  }
};

}  // namespace

// The only lookup that also asks for ready, so callers never get a HUD whose Init failed. An
// overlay of another type fails the cast and gives null.
HUD* HudOf(GraphicsDevice* graphics) {
  if (!graphics || !graphics->overlay) return nullptr;
  auto* overlay = dynamic_cast<HudOverlay*>(graphics->overlay);
  return overlay && overlay->ready ? &overlay->hud : nullptr;
}

// Works without a started HUD, so the menu can be switched and queried even when HUD::Init
// returned 0.
VexMenu* MenuOf(GraphicsDevice* graphics) {
  if (!graphics || !graphics->overlay) return nullptr;
  auto* overlay = dynamic_cast<HudOverlay*>(graphics->overlay);
  return overlay ? &overlay->menu : nullptr;
}

MagicBoard* BoardOf(GraphicsDevice* graphics) {
  if (!graphics || !graphics->overlay) return nullptr;
  auto* overlay = dynamic_cast<HudOverlay*>(graphics->overlay);
  return overlay ? &overlay->board : nullptr;
}

MapSelectScreen* MapOf(GraphicsDevice* graphics) {
  if (!graphics || !graphics->overlay) return nullptr;
  auto* overlay = dynamic_cast<HudOverlay*>(graphics->overlay);
  return overlay ? &overlay->map : nullptr;
}

MPStatsBoard* ScoreboardOf(GraphicsDevice* graphics) {
  if (!graphics || !graphics->overlay) return nullptr;
  auto* overlay = dynamic_cast<HudOverlay*>(graphics->overlay);
  return overlay ? &overlay->scoreboard : nullptr;
}

// The installed HUD wins even without an engine. The engine is tested before its graphics device
// is asked for.
HUD* GetScriptHud() {
  if (gInstalled) return gInstalled;
  return Engine() ? HudOf(EngineGraphics()) : nullptr;
}

// Returns the HUD installed before, so a caller can put it back afterwards. Null removes the
// override and lets GetScriptHud fall back to the engine's HUD.
HUD* SetScriptHud(HUD* hud) {
  HUD* previous = gInstalled;
  gInstalled = hud;
  return previous;
}

// The seam is built on the first call and shared by all callers, who must not delete it.
InterfaceSeam* UserInterfaceSeam() {
  static UiSeam seam;
  return &seam;
}

FrameUiSeam* HudFrameUiSeam() {
  static HudFrameUi seam;
  return &seam;
}
