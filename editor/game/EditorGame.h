#pragma once
// EditorGame: the host's game class, made by the engine through the hook
// OurGame (CreateEditorGame). It adds no member; its HandleInput is the
// host's hot keys, read from the input system's key table once per frame
// after the input tick, for each key of the active-key list in list order:
//
//   key                      status         effect
//   pause / alternate pause  went down      toggles `paused` and runs
//                                           "Game:Pause(true|false)" unless
//                                           the menu, the map screen, the card
//                                           board or the console is open
//   H (72) with right Shift  went down      cycles the active view's overlay
//   and left Control held                   bits: on without statistics, on
//                                           with statistics, off
//   keypad + (107) / - (109) went down      while a demo plays back: steps its
//                                           speed (0.1 up to 1, 1 above it),
//                                           kept within 0.5 to 4, and tells
//                                           the console the new percentage
//   223                      went down      opens or closes the console
//   Escape (27)              went up        opens the menu and pauses its
//                                           sounds in a named level (Lev._Name
//                                           not "NoName") unless a screen is up
//   keypad + / -             held           HUD transparency +1 / -1 (0-255)
//
// The view, the screens, the HUD and the demo recorder are reached through
// the engine's seams (system/seams/EngineSeams.h); what does not exist is skipped.

#include <cstdint>

#include "system/EngineGame.h"

class EditorGame : public EngineGame {
 public:
  void HandleInput() override;
};

EngineGame* CreateEditorGame();

// Forgets the keys and buttons the engine's input system holds (when an
// engine with an input system runs), for a window of the host that gains
// or loses the focus: keys that went down or up elsewhere do not stick.
void ResetHostedInput();

// One step of the demo play-back speed: the factor after the key (107 +,
// 109 -) from `speed`, kept only within 0.5 to 4; `percent` is the kept
// factor times 100, its fraction cut off.
float StepDemoSpeed(float speed, bool faster, int& percent);
// The overlay bits after one press of the cycle key.
uint8_t NextOverlayFlags(uint8_t flags);
