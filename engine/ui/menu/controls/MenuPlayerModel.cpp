// The player-model item: the scripts draw the model.
#include "ui/menu/controls/MenuPlayerModel.h"

#include "ui/menu/controls/ControlSupport.h"

MenuItemPlayerModel::~MenuItemPlayerModel() {
  menucontrols::CallMenuMethod("ReleasePlayerModel", name);
}

void MenuItemPlayerModel::Render() { menucontrols::CallMenuMethod("RenderPlayerModel", name); }
