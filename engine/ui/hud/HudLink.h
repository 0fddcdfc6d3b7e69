#pragma once
// Where the HUD lives and how the rest of the engine reaches it.
//
// The graphics device holds the one HUD as its overlay (GraphicsOverlay in
// render/graphics/GraphicsDevice.h): made with the device, Init-ed after
// the device's Init (a HUD that cannot start says so in the engine log and
// draws nothing), cleaned up before the device's resources go.
//
// The HUD and CONSOLE libraries and the engine's interface seam reach the
// running engine's HUD through GetScriptHud; tests install their own HUD
// with SetScriptHud. Main thread only.

class FrameUiSeam;
class GraphicsDevice;
class HUD;
class InterfaceSeam;
class MagicBoard;
class MapSelectScreen;
class MPStatsBoard;
class VexMenu;

// The HUD of a graphics device; null without a device or before its Init
// succeeded.
HUD* HudOf(GraphicsDevice* graphics);
// The main menu of a graphics device (made with it, whether or not its HUD
// started); null without a device. It takes the input system's main-menu
// slot while it exists.
VexMenu* MenuOf(GraphicsDevice* graphics);
// The card board of a graphics device, made with it like the menu; null
// without a device. It takes the input system's card-board slot while it
// exists.
MagicBoard* BoardOf(GraphicsDevice* graphics);
// The level-selection map of a graphics device, made with it like the
// board; null without a device. It takes the input system's level-select
// slot while it exists.
MapSelectScreen* MapOf(GraphicsDevice* graphics);
// The multiplayer scoreboard of a graphics device, made with it like the
// board; null without a device.
MPStatsBoard* ScoreboardOf(GraphicsDevice* graphics);
// The installed HUD, else the running engine's; null when there is none.
HUD* GetScriptHud();
// Installs a HUD (not owned; null brings the engine's back) and returns the
// one installed before.
HUD* SetScriptHud(HUD* hud);

// The user interface's seam for the engine's spine: the console's
// opening, ticking and the HUD's transparency; the main menu's and the card
// board's opening, the menu's sounds and start-up logo; the loading
// screen's progress; the scoreboard's showing.
InterfaceSeam* UserInterfaceSeam();

// The user interface's frame seam (scene/view/FrameSeams.h): the frame's
// texts through the HUD, the console drawn last and whether the scoreboard
// shows; the default of every
// view's frame.
FrameUiSeam* HudFrameUiSeam();

class GraphicsOverlay;

// The graphics device's overlay: the HUD, the console and the menus drawn over each frame
// (SetGraphicsOverlayFactory). The engine's wiring installs it (system/wiring/EngineWiring.cpp).
GraphicsOverlay* MakeHudOverlay(GraphicsDevice& device);
