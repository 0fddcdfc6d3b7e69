#include "ui/menu/MenuFrame.h"

#include "ui/hud/HudLink.h"
#include "ui/menu/VexMenu.h"

FrameScreen MenuFrameUi::ActiveScreen(GraphicsDevice& graphics) {
  VexMenu* menu = MenuOf(&graphics);
  return menu && menu->Active() ? FrameScreen::Menu : FrameScreen::None;
}

void MenuFrameUi::UpdateMenu(GraphicsDevice& graphics) {
  if (VexMenu* menu = MenuOf(&graphics)) menu->UpdateMovie();
}

void MenuFrameUi::DrawScreen(GraphicsDevice& graphics, FrameScreen screen) {
  if (screen != FrameScreen::Menu) return;
  if (VexMenu* menu = MenuOf(&graphics)) menu->Render();
}
