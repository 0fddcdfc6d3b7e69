#pragma once
// EngineGame: the game controller. It runs one game tick in the order the
// engine state asks for, switches between the full-screen screens (main
// menu, card board, level-selection map) and the game, and opens the
// console and the scoreboard.
//
// The engine never makes one of its own: the host derives its game class
// from it (supplying HandleInput, its per-frame key handling) and hands the
// engine a factory through the hook OurGame (ORVSystem.h). SwitchToState
// makes the game with the world and calls Initialize; TickEngine calls Tick
// once per game tick; the shut-down state calls Close and deletes it.
//
// Tick, by state (numbers: the order within a column; "-": not run):
//
//   step                                  2 (0,1)  3   4                5
//   input tick, then HandleInput          always   -   unless inactive  unless inactive
//   -- the rest runs only when:           !paused  always  always      always
//   "Game_Tick"                           1        1   1                1
//   stop here when there is no network    -        -   2                -
//   the local player's multiplayer action -        -   3                2 (with a network)
//   physics (update entities)             2 (no)*  2 (no) 4 (no)        3 (yes)
//   sound                                 3        -   5                4
//   materials                             4        -   9 unless inact.  5 unless inactive
//   "Game_Tick2"                          5        3   6                6
//   world                                 6        4   7                7
//   the physics world updates entities    -        -   -                8
//   "Game_Tick3"                          -        -   8                9
//   the active view renders               always   -   10 unless inact. 10 unless inactive
//   the console ticks                     last     -   last             last
//
// (*) skipped while a demo plays back. The "Game_Tick" functions are called
// with the step in seconds, and only once Initialize has run "Game:Init()"
// (scriptsActive). Subsystems that do not exist are skipped.
//
// The screen operations do nothing while the scripts' Game.Paused is true.
// The world, the views and the screens are reached through the engine's
// links (EngineLinks.h). Main thread only.

#include "core/math/Vector.h"
#include "core/system/engine/GameControl.h"

class EngineGame : public GameControl {
 public:
  EngineGame() = default;
  ~EngineGame() override = default;
  EngineGame(const EngineGame&) = default;
  EngineGame& operator=(const EngineGame&) = default;

  // The host's key handling, once per tick after the input system's tick.
  virtual void HandleInput() = 0;

  // When a graphics device exists: the host's view (OurView; the engine's
  // own View when the host sets no hook), prepared,
  // shown the world, added to the device and made active, and the world's
  // pathfinder set to its viewport. When a sound engine exists: the 3D
  // provider Cfg.SoundProvider3D names (or the most suitable one when that
  // fails); without a provider the sound engine is freed and the game runs
  // without sound. Then "Game:Init()", after which the per-frame functions
  // are called.
  void Initialize();
  // Drops everything the world loaded.
  void Close();
  void Tick(bool inactive, float seconds);

  // The main menu: opening it hides the game picture and pauses the game
  // (unless no menu came up).
  void ShowMenu() override;
  void HideMenu() override;
  // Each toggles its screen, closing another one that is up only when
  // forced; a screen cannot be left unforced while no level is loaded
  // (Lev._Name is "NoName").
  void SwitchMenu(bool force) override;
  void SwitchMagicBoard(bool force) override;
  void SwitchMapSelect(bool force) override;
  void SwitchConsole();
  void ShowMPStats();
  void HideMPStats();

  // The camera position of the previous demo view update.
  Vector lastViewPosition = Vector(0, 0, 0);
  // (paused and scriptsActive: GameControl.h. Initialize sets
  // scriptsActive once it has run "Game:Init()".)

 private:
  void CallScript(const char* function, float seconds);
  void MultiplayerAction(float seconds);
  void SwitchScreen(int screen, bool force);
};

// The local player's view angles (radians) from the camera's Euler angles
// (degrees): pitch from the second angle, yaw from the first, folded into
// (-pi, pi].
void MultiplayerViewAngles(const Vector& cameraDegrees, float& yaw, float& pitch);
