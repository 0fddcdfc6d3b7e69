#pragma once
// VMENU's entries that work on the items of the main menu's page (item
// creation, item settings, lists and item values), shared by the files that
// define them and the library's table (MenuLibrary.cpp).
//
// Every entry finds its item through FindMenuItem, which also checks the
// item's kind: an entry named for an item of another kind does what it does
// for a missing item (nothing; getters answer their neutral value), so it
// never treats one kind of item as another.

#include <initializer_list>

#include <lua.hpp>

#include "core/base/String.h"
#include "ui/menu/MenuItem.h"

class MenuItemList;
class Script;
class VexMenu;

namespace vmenu {

// The page's first item of that name when it is of one of the kinds (any
// kind for an empty list); null without a main menu, without such an item
// and for an item of another kind.
MenuItem* FindMenuItem(const String& name, std::initializer_list<MenuItemType> kinds = {});

template <class Item>
Item* FindMenuItemOf(const String& name, std::initializer_list<MenuItemType> kinds) {
  return dynamic_cast<Item*>(FindMenuItem(name, kinds));
}

// The kinds that share an entry's operations.
inline constexpr std::initializer_list<MenuItemType> kListKinds = {kItemList, kItemWeaponList,
                                                                   kItemLoadSave, kItemKeyList};
// The lists whose greatest height the scripts set: the lists above, the
// server list and the map table.
inline constexpr std::initializer_list<MenuItemType> kSizedListKinds = {
    kItemList, kItemWeaponList, kItemLoadSave, kItemKeyList, kItemServerList, kItemMapTable};
inline constexpr std::initializer_list<MenuItemType> kSliderKinds = {kItemSlider,
                                                                     kItemSliderImage};
inline constexpr std::initializer_list<MenuItemType> kTextFieldKinds = {kItemTextEdit,
                                                                        kItemPassword, kItemNumEdit};
inline constexpr std::initializer_list<MenuItemType> kBorderKinds = {kItemBorder, kItemTabGroup};

// Item creation (MenuItemEntries.cpp).
int AddTextButton(lua_State* L);
int AddCheckbox(lua_State* L);
int AddTextButtonEx(lua_State* L);
int AddSlider(lua_State* L);
int AddKeyControl(lua_State* L);
int AddSimpleKeyConf(lua_State* L);
int AddScroller(lua_State* L);
int AddTextEdit(lua_State* L);
int AddSliderImage(lua_State* L);
int AddPassword(lua_State* L);
int AddNumEdit(lua_State* L);
int AddList(lua_State* L);
int AddWeaponList(lua_State* L);
int AddNumRange(lua_State* L);
int AddLoadSave(lua_State* L);
int AddStaticText(lua_State* L);
int AddImageButton(lua_State* L);
int AddKeyList(lua_State* L);
int AddBorder(lua_State* L);
int AddTabGroup(lua_State* L);
int AddPlayerModel(lua_State* L);
int AddColorPicker(lua_State* L);
int AddCharPicker(lua_State* L);
int AddImageButtonEx(lua_State* L);
int AddServerList(lua_State* L);
int AddMapTable(lua_State* L);

// Item settings (MenuItemEntries.cpp).
int SetItemText(lua_State* L);
int SetItemDesc(lua_State* L);
int SetItemPosition(lua_State* L);
int SetItemAction(lua_State* L);
int SetItemFonts(lua_State* L);
int SetItemFontsTex(lua_State* L);
int SetItemColors(lua_State* L);
int SetItemExitMovie(lua_State* L);
int SetItemAlign(lua_State* L);
int SetItemWidth(lua_State* L);
int SetItemVisibility(lua_State* L);
int SetItemApplyRequired(lua_State* L);
int SetItemWarning(lua_State* L);
int SetItemSounds(lua_State* L);
int EnableItemBG(lua_State* L);
int DisableItem(lua_State* L);
int EnableItem(lua_State* L);
int SetScrollerHeight(lua_State* L);
int SetButtonGlowAnim(lua_State* L);
int SetBorderSize(lua_State* L);
int SetBorderColCount(lua_State* L);
int SetBorderColumn(lua_State* L);
int SetBorderHeader(lua_State* L);
int SetBorderScroller(lua_State* L);
int SetScrollerForBorder(lua_State* L);
int SetKeyItemIndex(lua_State* L);
int SetSliderFullWidth(lua_State* L);
int SetStaticTextRect(lua_State* L);
int AddImageToSlider(lua_State* L);
int AddImageToButtonEx(lua_State* L);
int ChangeTextButtonExValue(lua_State* L);
int SetCheckboxValue(lua_State* L);

// Lists and item values (MenuValueEntries.cpp).
// A new table on the stack holding the texts of the list's rows 1 on
// (row 0 left out) under keys 1, 2 ...
void PushRowTexts(Script& script, const MenuItemList& list);
int SetListMaxHeight(lua_State* L);
int SetListBorderWidth(lua_State* L);
int SetListSeparatorPos(lua_State* L);
int GetListSeparatorPos(lua_State* L);
int AddItemToList(lua_State* L);
int AddSaveGameToList(lua_State* L);
int ClearList(lua_State* L);
int MoveListItemUp(lua_State* L);
int MoveListItemDown(lua_State* L);
int GetListItems(lua_State* L);
int GetSelectedSGSlot(lua_State* L);
int SetAllowSave(lua_State* L);
int IsItemChecked(lua_State* L);
int IsSliderFloat(lua_State* L);
int GetNumRangeValue(lua_State* L);
int GetSliderValue(lua_State* L);
int GetImageButtonExValue(lua_State* L);
int GetTextEditValue(lua_State* L);
int GetPrimaryKey(lua_State* L);
int GetAlternateKey(lua_State* L);
int GetSimpleKey(lua_State* L);

// The level-selection map (MapEntries.cpp).
int ActivateMap(lua_State* L);
int MapReset(lua_State* L);
int MapNextLevel(lua_State* L);
int MapGetCurrLevelCardIndex(lua_State* L);
int MapGetCurrLevel(lua_State* L);
int MapGetCurrChapter(lua_State* L);
int MapSetCurrLevel(lua_State* L);
int AddLevelToMap(lua_State* L);
int MapGetLevelCardCondition(lua_State* L);
int MapGetCurrLevelCardCondition(lua_State* L);
int MapGetCurrLevelName(lua_State* L);

// The multiplayer pages (MultiplayerEntries.cpp).
int AddServerToList(lua_State* L);
int GetSelectedServerIP(lua_State* L);
int GetSelectedServerPort(lua_State* L);
int RefreshServerList(lua_State* L);
int StopServerList(lua_State* L);
int FillMapTable(lua_State* L);
int UpdateMapTable(lua_State* L);
int RemoveMapFromTable(lua_State* L);
int RemoveAllMapsFromServer(lua_State* L);
int AddMapToServer(lua_State* L);
int GetSelectedMap(lua_State* L);
int GetMapsOnServer(lua_State* L);
int StartServer(lua_State* L);
int JoinServer(lua_State* L);

}  // namespace vmenu
