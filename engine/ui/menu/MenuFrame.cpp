/*
 * Picks the one screen that is open and forwards drawing to it. An open menu wins over the board,
 * and the board over the map. DrawScreen trusts the value it is given and does not ask Active
 * again, but it looks the object up anew and draws nothing if it is gone.
 */
#include "ui/menu/MenuFrame.h"

#include "ui/board/MagicBoard.h"
#include "ui/hud/HudLink.h"
#include "ui/map/MapSelectScreen.h"
#include "ui/menu/VexMenu.h"

FrameScreen MenuFrameUi::ActiveScreen(GraphicsDevice& graphics) {
  VexMenu* menu = MenuOf(&graphics);
  if (menu && menu->Active()) return FrameScreen::Menu;
  MagicBoard* board = BoardOf(&graphics);
  if (board && board->Active()) return FrameScreen::MagicBoard;
  MapSelectScreen* map = MapOf(&graphics);
  if (map && map->Active()) return FrameScreen::MapSelect;
  return FrameScreen::None;
}

void MenuFrameUi::UpdateMenu(GraphicsDevice& graphics) {
  if (VexMenu* menu = MenuOf(&graphics)) menu->UpdateMovie();
}

void MenuFrameUi::DrawScreen(GraphicsDevice& graphics, FrameScreen screen) {
  if (screen == FrameScreen::Menu) {
    if (VexMenu* menu = MenuOf(&graphics)) menu->Render();
  } else if (screen == FrameScreen::MagicBoard) {
    if (MagicBoard* board = BoardOf(&graphics)) board->Render();
  } else if (screen == FrameScreen::MapSelect) {
    if (MapSelectScreen* map = MapOf(&graphics)) map->Render();
  }
}
