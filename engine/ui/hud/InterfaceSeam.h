#pragma once
// The user interface's seam: how the system object and the host open and
// ask the full-screen screens, the console, the scoreboard, the HUD and the
// loading screen that live in the graphics device (the working seam is the
// HUD's, ui/hud/HudLink.cpp).
//
// The base class is its absence, the slot below keeps it in use
// (core/system/engine/SeamSlot.h says how the wiring and a test fill it).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/system/engine/SeamSlot.h"

class GraphicsDevice;

// The full-screen screens, the console and the scoreboard, which live in
// the graphics device.
enum class GameScreen { Menu, MagicBoard, MapSelect };

class InterfaceSeam {
 public:
  virtual ~InterfaceSeam() = default;
  virtual bool IsScreenActive(GraphicsDevice*, GameScreen) { return false; }
  virtual void ActivateScreen(GraphicsDevice*, GameScreen, bool /*active*/) {}
  virtual bool IsConsoleOpen(GraphicsDevice*) { return false; }
  virtual void ActivateConsole(GraphicsDevice*, bool /*open*/, int /*mode*/) {}
  virtual void TickConsole(GraphicsDevice*) {}
  virtual void ActivateScoreboard(GraphicsDevice*, bool /*active*/) {}
  // The scoreboard's demo block (ui/scoreboard/MPStatsBoard.h has its
  // layout): whether the board shows; its block as it stands (false, and
  // nothing written, without a board); one block read from the start of
  // the bytes, giving the bytes it took, or 0 when it was refused (damaged
  // or cut: the board stays as it was) or there is no board.
  virtual bool IsScoreboardShown(GraphicsDevice*) { return false; }
  virtual bool WriteScoreboardBlock(GraphicsDevice*, std::vector<uint8_t>& /*out*/) {
    return false;
  }
  virtual size_t ReadScoreboardBlock(GraphicsDevice*, std::span<const uint8_t> /*bytes*/) {
    return 0;
  }
  // The HUD's transparency, 0 to 255; false when there is no HUD.
  virtual bool GetHudTransparency(GraphicsDevice*, int& /*value*/) { return false; }
  virtual void SetHudTransparency(GraphicsDevice*, int /*value*/) {}
  // The main menu: pauses its sounds; switches off its start-up logo screens.
  virtual void PauseMenuSounds(GraphicsDevice*) {}
  virtual void SkipStartLogo(GraphicsDevice*) {}
  // The loading screen: whether it is up, its object total grown by count
  // with the bar's new step (units a loaded object fills), and units of
  // progress (it redraws itself at most every 0.02 s).
  virtual bool IsLoadingScreenActive(GraphicsDevice*) { return false; }
  // Shows the loading screen (its first frame drawn at once, counts from
  // zero) or hides it.
  virtual void ActivateLoadingScreen(GraphicsDevice*, bool /*on*/) {}
  virtual void AddLoadingObjects(GraphicsDevice*, int /*count*/, float /*step*/) {}
  virtual void LoadingProgress(GraphicsDevice*, int /*units*/) {}
};

// The InterfaceSeam in use and its default.
SeamSlot<InterfaceSeam>& InterfaceSeamSlot();
inline InterfaceSeam& GetInterfaceSeam() { return InterfaceSeamSlot().InUse(); }
