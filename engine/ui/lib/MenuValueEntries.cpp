// VMENU's entries that fill, order and read the lists of the main menu's
// page and read back the values the player set in its other items. A getter
// of an item that is missing (or of another kind) answers nothing at all,
// except where its line in the library's table says otherwise.
#include "core/script/Script.h"
#include "ui/lib/MenuEntries.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/controls/MenuCheckbox.h"
#include "ui/menu/controls/MenuKeyBinding.h"
#include "ui/menu/controls/MenuList.h"
#include "ui/menu/controls/MenuLoadSave.h"
#include "ui/menu/controls/MenuOptions.h"
#include "ui/menu/controls/MenuSlider.h"
#include "ui/menu/controls/MenuTextEdit.h"

namespace vmenu {

namespace {

// Arguments are read as the Lua stack's own texts: a later argument's Lua
// error leaves the function without running destructors, so nothing is
// allocated until every argument has been read.
const char* ValueText(Script& script, int slot, const char* def = "") {
  return script.GetString(slot, def);
}

MenuItemList* FindList(const String& name) { return FindMenuItemOf<MenuItemList>(name, kListKinds); }

}  // namespace

void PushRowTexts(Script& script, const MenuItemList& list) {
  const int table = script.NewTable();
  for (int i = 1; i < list.GetNumItems(); ++i) {
    script.PushInt(i);
    script.PushString(MenuText(list.GetItem(i)->text));
    script.SetTable(table);
  }
}

int SetListMaxHeight(lua_State* L) {
  Script script(L);
  const char* name = ValueText(script, 1);
  const int height = script.GetInt(2, 0);
  if (auto* list = FindMenuItemOf<MenuItemList>(name, kSizedListKinds)) list->SetMaxHeight(height);
  return 0;
}

int SetListBorderWidth(lua_State* L) {
  Script script(L);
  const char* name = ValueText(script, 1);
  const int width = script.GetInt(2, 300);
  if (MenuItemList* list = FindList(name)) list->SetBorderWidth(width);
  return 0;
}

int SetListSeparatorPos(lua_State* L) {
  Script script(L);
  const char* name = ValueText(script, 1);
  const int position = script.GetInt(2, 0);
  if (auto* list = FindMenuItemOf<MenuItemWeaponList>(name, {kItemWeaponList}))
    list->SetSeparatorPos(position);
  return 0;
}

int GetListSeparatorPos(lua_State* L) {
  Script script(L);
  const char* name = ValueText(script, 1);
  auto* list = FindMenuItemOf<MenuItemWeaponList>(name, {kItemWeaponList});
  if (!list) return 0;
  script.PushInt(list->GetSeparatorPos());
  return 1;
}

int AddItemToList(lua_State* L) {
  Script script(L);
  const char* name = ValueText(script, 1);
  const char* text = ValueText(script, 2);
  if (MenuItemList* list = FindList(name)) list->AddItem(text, nullptr);
  return 0;
}

// The save list keeps the columns itself (a refused row keeps nothing).
int AddSaveGameToList(lua_State* L) {
  Script script(L);
  const char* name = ValueText(script, 1);
  const char* text = ValueText(script, 2);
  const char* columns[4];
  for (int i = 0; i < 4; ++i) columns[i] = ValueText(script, 3 + i);
  if (auto* list = FindMenuItemOf<MenuItemLoadSave>(name, {kItemLoadSave}))
    list->AddSlot(text, columns[0], columns[1], columns[2], columns[3]);
  return 0;
}

int ClearList(lua_State* L) {
  Script script(L);
  const char* name = ValueText(script, 1, "SaveList");
  if (MenuItemList* list = FindList(name)) list->RemoveAll();
  return 0;
}

int MoveListItemUp(lua_State* L) {
  Script script(L);
  const char* name = ValueText(script, 1);
  if (MenuItemList* list = FindList(name)) list->MoveItemUp(list->GetSelectedIndex());
  return 0;
}

int MoveListItemDown(lua_State* L) {
  Script script(L);
  const char* name = ValueText(script, 1);
  if (MenuItemList* list = FindList(name)) list->MoveItemDown(list->GetSelectedIndex());
  return 0;
}

// The rows' texts from row 1 on (row 0, the header or the first row, is
// left out), under keys 1, 2 ...
int GetListItems(lua_State* L) {
  Script script(L);
  const char* name = ValueText(script, 1);
  MenuItemList* list = FindList(name);
  if (!list) return 0;
  PushRowTexts(script, *list);
  return 1;
}

// The selected row's text; nil for a free slot ("empty", exactly), for no
// selection and for a missing list.
int GetSelectedSGSlot(lua_State* L) {
  Script script(L);
  const char* name = ValueText(script, 1, "SaveList");
  auto* list = FindMenuItemOf<MenuItemLoadSave>(name, {kItemLoadSave});
  const MenuItemList::MenuListItem* row = list ? list->GetSelected() : nullptr;
  if (row && row->text != String("empty"))
    script.PushString(MenuText(row->text));
  else
    script.PushNil();
  return 1;
}

// Always the list named "SaveList"; the flag is read only once it is found.
int SetAllowSave(lua_State* L) {
  Script script(L);
  if (auto* list = FindMenuItemOf<MenuItemLoadSave>("SaveList", {kItemLoadSave}))
    list->SetAllowSave(script.GetBool(1, true));
  return 0;
}

int IsItemChecked(lua_State* L) {
  Script script(L);
  auto* checkbox = FindMenuItemOf<MenuItemCheckbox>(ValueText(script, 1), {kItemCheckbox});
  if (!checkbox) return 0;
  script.PushBool(checkbox->IsChecked());
  return 1;
}

int IsSliderFloat(lua_State* L) {
  Script script(L);
  auto* slider = FindMenuItemOf<MenuItemSlider>(ValueText(script, 1), kSliderKinds);
  if (!slider) return 0;
  script.PushBool(slider->IsFloat());
  return 1;
}

int GetNumRangeValue(lua_State* L) {
  Script script(L);
  auto* range = FindMenuItemOf<MenuItemNumRange>(ValueText(script, 1), {kItemNumRange});
  if (!range) return 0;
  script.PushInt(range->GetValue());
  return 1;
}

int GetSliderValue(lua_State* L) {
  Script script(L);
  auto* slider = FindMenuItemOf<MenuItemSlider>(ValueText(script, 1), kSliderKinds);
  if (!slider) return 0;
  script.PushInt(slider->GetValue());
  return 1;
}

int GetImageButtonExValue(lua_State* L) {
  Script script(L);
  auto* button = FindMenuItemOf<MenuItemImageButtonEx>(ValueText(script, 1), {kItemImageButtonEx});
  if (!button) return 0;
  script.PushInt(button->GetCurrent());
  return 1;
}

int GetTextEditValue(lua_State* L) {
  Script script(L);
  auto* field = FindMenuItemOf<MenuItemTextEdit>(ValueText(script, 1), kTextFieldKinds);
  script.PushString(field ? MenuText(field->GetEditText()) : "");
  return 1;
}

namespace {

// A key row's English key name: the primary or the alternate one.
int KeyOfRow(lua_State* L, bool primary) {
  Script script(L);
  auto* row = FindMenuItemOf<MenuItemKeyControl>(ValueText(script, 1), {kItemKeyControl});
  if (!row) return 0;
  script.PushString(MenuText(primary ? row->GetPrimaryKeyEng() : row->GetAlternateKeyEng()));
  return 1;
}

}  // namespace

int GetPrimaryKey(lua_State* L) { return KeyOfRow(L, true); }
int GetAlternateKey(lua_State* L) { return KeyOfRow(L, false); }

int GetSimpleKey(lua_State* L) {
  Script script(L);
  auto* setting = FindMenuItemOf<MenuItemSimpleKeyConf>(ValueText(script, 1), {kItemSimpleKeyConf});
  if (!setting) return 0;
  script.PushString(MenuText(setting->GetKeyNameEng()));
  return 1;
}

}  // namespace vmenu
