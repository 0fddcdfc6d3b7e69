#pragma once
// MenuItemPlayerModel: the place of the player's 3D preview on a menu
// page. It draws nothing itself: every Render calls the scripts'
// VexMenu:RenderPlayerModel(name), and its destruction
// VexMenu:ReleasePlayerModel(name) so that they free the model; the name
// reaches them as an argument.

#include "ui/menu/MenuItem.h"

class MenuItemPlayerModel : public MenuItem {
 public:
  MenuItemPlayerModel() { type = kItemPlayerModel; }
  ~MenuItemPlayerModel() override;
  void Render() override;
};
