#pragma once
// GameControl: what the floors below the system object ask of the game
// controller (engine/system/EngineGame.h, which implements it): whether the
// game is paused and its scripts are running, and the full-screen screens
// the scripts and the network game open and close. Reached through
// Engine()->Game(); null before a state with a game begins. Main thread
// only.

class GameControl {
 public:
  GameControl() = default;
  virtual ~GameControl() = default;
  GameControl(const GameControl&) = default;
  GameControl& operator=(const GameControl&) = default;

  // The main menu: opening it hides the game picture and pauses the game.
  virtual void ShowMenu() = 0;
  virtual void HideMenu() = 0;
  // Toggle the main menu, the card board and the level map (EngineGame.h
  // says when).
  virtual void SwitchMenu(bool force) = 0;
  virtual void SwitchMagicBoard(bool force) = 0;
  virtual void SwitchMapSelect(bool force) = 0;

  // True while a full-screen screen is up, or the scripts set it: the
  // single-player game logic stops.
  bool paused = false;
  // True once the game's scripts have run "Game:Init()".
  bool scriptsActive = false;
};
