// The menu screen's factories of the controls (ui/menu/controls/): each
// makes its item, sets name, text and description, applies its further
// arguments and appends the item to the page.
#include "ui/menu/MenuScreen.h"
#include "ui/menu/controls/MenuBorder.h"
#include "ui/menu/controls/MenuList.h"
#include "ui/menu/controls/MenuScroller.h"

namespace {

template <class Item>
Item* Named(Item* item, const String& name, const String& text, const String& desc) {
  item->SetName(name);
  item->SetText(text);
  item->SetDesc(desc);
  return item;
}

}  // namespace

MenuItemList* MenuScreen::AddList(const String& name, bool header) {
  auto* item = Named(new MenuItemList(header), name, "", "");
  AddItem(item);
  return item;
}

MenuItemWeaponList* MenuScreen::AddWeaponList(const String& name, bool header) {
  auto* item = Named(new MenuItemWeaponList(header), name, "", "");
  AddItem(item);
  return item;
}

MenuItemBorder* MenuScreen::AddBorder(const String& name) {
  auto* item = Named(new MenuItemBorder, name, "", "");
  AddItem(item);
  return item;
}

MenuItemTabGroup* MenuScreen::AddTabGroup(const String& name) {
  auto* item = Named(new MenuItemTabGroup, name, "", "");
  AddItem(item);
  return item;
}

MenuItemScroller* MenuScreen::AddScroller(const String& name, const String& text,
                                          const String& desc, int min, int max, int value,
                                          int height) {
  auto* item = Named(new MenuItemScroller, name, text, desc);
  scroller = item;
  item->SetMinMax(min, max);
  item->SetValue(value);
  item->SetScrollerHeight(height);
  AddItem(item);
  return item;
}
