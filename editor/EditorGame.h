#pragma once
// EditorGame: the host's game class, made by the engine through the hook
// OurGame (CreateEditorGame). It adds no member; its HandleInput is the
// host's per-frame key handling, which reads the input system's key table.
//
// The host's view class (OurView) comes with the engine's View; until then
// the host sets no view factory and the engine draws no view.

#include "system/EngineGame.h"

class EditorGame : public EngineGame {
 public:
  void HandleInput() override;
};

EngineGame* CreateEditorGame();
