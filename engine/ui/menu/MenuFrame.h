#pragma once
// The main menu, the card board and the level map in the view's frame: the
// frame's UI link answers that the menu (else the board, else the map) is
// up while it is open, and draws it (VexMenu::Render, MagicBoard::Render,
// MapSelectScreen::Render) between the frame's
// BeginFrame and EndFrame. A UI link that draws more of the user
// interface derives from MenuFrameUi and keeps these three operations:
// the HUD's frame link (ui/hud/HudLink.h), every view's default, does.

#include "scene/view/FrameLinks.h"

class MenuFrameUi : public FrameUiLink {
 public:
  FrameScreen ActiveScreen(GraphicsDevice& graphics) override;
  void UpdateMenu(GraphicsDevice& graphics) override;
  void DrawScreen(GraphicsDevice& graphics, FrameScreen screen) override;
};
