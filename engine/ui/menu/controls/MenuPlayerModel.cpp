// The player-model item: the scripts draw the model.
#include "ui/menu/controls/MenuPlayerModel.h"

#include "ui/menu/controls/ControlSupport.h"

// script calls VexMenu:ReleasePlayerModel(name): When a player-model item goes.
MenuItemPlayerModel::~MenuItemPlayerModel() {
  menucontrols::CallMenuMethod("ReleasePlayerModel", name);
}

// script calls VexMenu:RenderPlayerModel(name): Each frame a player-model item is drawn: the
//   scripts draw the model.
void MenuItemPlayerModel::Render() { menucontrols::CallMenuMethod("RenderPlayerModel", name); }
