// VMENU's entries that put items on the main menu's page and set them up.
// Each reads all of its arguments first (so a wrong argument raises its Lua
// error before anything changes), then finds its item. A creation entry
// makes nothing when the page has an item of that name already.
#include "core/script/Script.h"
#include "core/script/ScriptNumbers.h"
#include "ui/lib/MenuEntries.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/MenuBorder.h"
#include "ui/menu/controls/MenuCheckbox.h"
#include "ui/menu/controls/MenuImageButton.h"
#include "ui/menu/controls/MenuKeyBinding.h"
#include "ui/menu/controls/MenuOptions.h"
#include "ui/menu/controls/MenuScroller.h"
#include "ui/menu/controls/MenuSlider.h"

namespace vmenu {

// The name is looked up first and the kind tested afterwards, on that one item. If the page's
// first item of the name is of another kind, the answer is null and the search does not go on to a
// later item of the same name. The settings below rely on this null: one `if` covers no menu, no
// item and a wrong kind.
MenuItem* FindMenuItem(const String& name, std::initializer_list<MenuItemType> kinds) {
  VexMenu* menu = GetMainMenu();
  MenuItem* item = menu ? menu->FindItem(name) : nullptr;
  // This test must stay ahead of the loop, which calls GetType on the item. An empty list has to
  // leave here too, since the loop would find no match in it and answer null.
  if (!item || kinds.size() == 0) return item;
  for (MenuItemType kind : kinds)
    if (item->GetType() == kind) return item;
  return nullptr;
}

namespace {

// Arguments are read as the Lua stack's own texts: a later argument's Lua
// error leaves the function without running destructors, so nothing is
// allocated until every argument has been read.
const char* ItemText(Script& script, int slot, const char* def = "") {
  // `def` stands in for an argument the script leaves out. The pointer is borrowed from the Lua
  // stack, so entries use it before they return and do not keep it.
  return script.GetString(slot, def);
}

// The page, when it has no item of that name yet.
VexMenu* FreeName(const String& name) {
  // Null means either no main menu or a name already taken, and the callers treat both alike by
  // creating nothing. Adding "ok" twice therefore keeps the first item as it is; the second call's
  // caption and values are dropped.
  VexMenu* menu = GetMainMenu();
  return menu && !menu->FindItem(name) ? menu : nullptr;
}

// Name, caption and description: the first three arguments of most entries.
struct Captioned {
  // The members are filled in the order they are declared, so slots 1, 2 and 3 are read in turn.
  // They are plain pointers with no destructor, which lets a Lua error from a later argument jump
  // past this object without leaking. Changing them to String would break that.
  explicit Captioned(Script& script)
      : name(ItemText(script, 1)), text(ItemText(script, 2)), desc(ItemText(script, 3)) {}
  const char* name;
  const char* text;
  const char* desc;
};

}  // namespace

int AddTextButton(lua_State* L) {
  Script script(L);
  const Captioned c(script);
  // The String objects the page takes are made from the raw pointers here, after the last argument
  // has been read.
  if (VexMenu* menu = FreeName(c.name)) menu->AddTextButton(c.name, c.text, c.desc);
  return 0;
}

int AddCheckbox(lua_State* L) {
  Script script(L);
  const Captioned c(script);
  const bool checked = script.GetBool(4, false);
  // SetChecked works directly on the item the factory returns, so the factory must not answer
  // null. A call for a name already in use leaves the existing checkbox's state alone;
  // SetCheckboxValue is the entry that changes it.
  if (VexMenu* menu = FreeName(c.name)) menu->AddCheckbox(c.name, c.text, c.desc)->SetChecked(checked);
  return 0;
}

int AddTextButtonEx(lua_State* L) {
  Script script(L);
  const Captioned c(script);
  // This is the starting value; ChangeTextButtonExValue replaces it later.
  const char* value = ItemText(script, 4);
  if (VexMenu* menu = FreeName(c.name)) menu->AddTextButtonEx(c.name, c.text, c.desc, value);
  return 0;
}

namespace {

// AddSlider and AddSliderImage: one reading, the factory chosen by `image`.
int AddSliderKind(lua_State* L, bool image) {
  // Range and value are read as ints even when isFloat is set, and the flag is simply passed on
  // with them. For example, ("vol", "Volume", "", 0, 100, false, 50) gives min 0, max 100 and
  // value 50, with both widths left at 0.
  Script script(L);
  const Captioned c(script);
  const int min = script.GetInt(4, 0);
  const int max = script.GetInt(5, 0);
  const bool isFloat = script.GetBool(6, false);
  const int value = script.GetInt(7, 0);
  const int sliderWidth = script.GetInt(8, 0);
  const int controlWidth = script.GetInt(9, 0);
  // The name is tested after the nine reads, so a wrong argument raises its error even when the
  // item exists already.
  VexMenu* menu = FreeName(c.name);
  if (!menu) return 0;
  if (image)
    menu->AddSliderImage(c.name, c.text, c.desc, min, max, isFloat, value, sliderWidth,
                         controlWidth);
  else
    menu->AddSlider(c.name, c.text, c.desc, min, max, isFloat, value, sliderWidth, controlWidth);
  return 0;
}

// AddTextEdit, AddPassword and AddNumEdit.
using FieldFactory = MenuItemTextEdit* (MenuScreen::*)(const String&, const String&,
                                                         const String&, int, const String&);
// The three factories must match FieldFactory exactly, return type included, because a pointer to
// a member returning a derived class would not convert.
int AddField(lua_State* L, FieldFactory factory) {
  Script script(L);
  const Captioned c(script);
  const int maxLength = script.GetInt(4, 0);
  const char* editText = ItemText(script, 5);
  // The brackets around `menu->*factory` are required, since a call binds more tightly than `->*`.
  if (VexMenu* menu = FreeName(c.name)) (menu->*factory)(c.name, c.text, c.desc, maxLength, editText);
  return 0;
}

// The lists: the name and whether row 0 is a header.
template <class Item>
int AddListKind(lua_State* L, Item* (MenuScreen::*factory)(const String&, bool), bool header) {
  // Item is deduced from the factory's return type, which lets lists of different classes share
  // this body. `header` is merely the default for slot 2, so an explicit flag from the script
  // wins.
  Script script(L);
  const char* name = ItemText(script, 1);
  const bool withHeader = script.GetBool(2, header);
  if (VexMenu* menu = FreeName(name)) (menu->*factory)(name, withHeader);
  return 0;
}

// AddBorder and AddTabGroup: the name and dark stripes.
template <class Item>
int AddPanel(lua_State* L, Item* (MenuScreen::*factory)(const String&)) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const bool dark = script.GetBool(2, false);
  // The stripes are set on the new panel at once, so Item needs a SetDark and the factory must
  // return an item. With the name taken, the existing panel keeps its stripes.
  if (VexMenu* menu = FreeName(name)) (menu->*factory)(name)->SetDark(dark);
  return 0;
}

}  // namespace

// Both sliders take the same nine arguments in the same order and differ in the factory called.
int AddSlider(lua_State* L) { return AddSliderKind(L, false); }
int AddSliderImage(lua_State* L) { return AddSliderKind(L, true); }

int AddKeyControl(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const char* text = ItemText(script, 2);
  const char* setting1 = ItemText(script, 3);
  const char* setting2 = ItemText(script, 4);
  const char* primary = ItemText(script, 5);
  const char* alternate = ItemText(script, 6);
  // Slots 7 and 8 fall back to the texts just read from slots 5 and 6, so those must be read
  // first. A call ending with "A", "B" in slots 5 and 6 passes "A" and "B" again as primaryEng and
  // alternateEng.
  const char* primaryEng = ItemText(script, 7, primary);
  const char* alternateEng = ItemText(script, 8, alternate);
  if (VexMenu* menu = FreeName(name))
    menu->AddKeyControl(name, text, setting1, setting2, primary, alternate, primaryEng,
                        alternateEng);
  return 0;
}

int AddSimpleKeyConf(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const char* key = ItemText(script, 2);
  // As in AddKeyControl, a missing third argument repeats the key's own text, so `key` has to be
  // read before it.
  const char* keyEng = ItemText(script, 3, key);
  const int index = script.GetInt(4, 0);
  if (VexMenu* menu = FreeName(name)) menu->AddSimpleKeyConf(name, key, keyEng, index);
  return 0;
}

// The page has one scroller: a second one is not made, whatever its name.
int AddScroller(lua_State* L) {
  Script script(L);
  const Captioned c(script);
  const int min = script.GetInt(4, 0);
  const int max = script.GetInt(5, 0);
  const int value = script.GetInt(6, 0);
  const int height = script.GetInt(7, 0);
  VexMenu* menu = GetMainMenu();
  // GetScroller takes the place of FreeName here, as the limit is one scroller for the page and
  // not one for the name.
  if (menu && !menu->GetScroller()) menu->AddScroller(c.name, c.text, c.desc, min, max, value, height);
  return 0;
}

// `&MenuScreen::` picks the page's member function; the bare name would mean the Lua entry being
// defined here.
int AddTextEdit(lua_State* L) { return AddField(L, &MenuScreen::AddTextEdit); }
int AddPassword(lua_State* L) { return AddField(L, &MenuScreen::AddPassword); }
int AddNumEdit(lua_State* L) { return AddField(L, &MenuScreen::AddNumEdit); }
// The last argument is the header default: true for AddList and AddWeaponList, false for
// AddLoadSave and AddKeyList. AddKeyList("keys") has no header row, while AddKeyList("keys", true)
// asks for one.
int AddList(lua_State* L) { return AddListKind(L, &MenuScreen::AddList, true); }
int AddWeaponList(lua_State* L) { return AddListKind(L, &MenuScreen::AddWeaponList, true); }
int AddLoadSave(lua_State* L) { return AddListKind(L, &MenuScreen::AddLoadSave, false); }
int AddKeyList(lua_State* L) { return AddListKind(L, &MenuScreen::AddKeyList, false); }

int AddNumRange(lua_State* L) {
  Script script(L);
  const Captioned c(script);
  const int min = script.GetInt(4, 0);
  const int max = script.GetInt(5, 0);
  // There is no isFloat flag here, so the value sits in slot 6, where the sliders have it in slot
  // 7.
  const int value = script.GetInt(6, 0);
  if (VexMenu* menu = FreeName(c.name)) menu->AddNumRange(c.name, c.text, c.desc, min, max, value);
  return 0;
}

int AddStaticText(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  // A static text has no description, so slot 2 is the last one read.
  const char* text = ItemText(script, 2);
  if (VexMenu* menu = FreeName(name)) menu->AddStaticText(name, text);
  return 0;
}

int AddImageButton(lua_State* L) {
  Script script(L);
  const Captioned c(script);
  const char* normal = ItemText(script, 4);
  const char* highlighted = ItemText(script, 5);
  const char* pressed = ItemText(script, 6);
  if (VexMenu* menu = FreeName(c.name))
    menu->AddImageButton(c.name, c.text, c.desc, normal, highlighted, pressed);
  return 0;
}

int AddBorder(lua_State* L) { return AddPanel(L, &MenuScreen::AddBorder); }
int AddTabGroup(lua_State* L) { return AddPanel(L, &MenuScreen::AddTabGroup); }

int AddServerList(lua_State* L) {
  Script script(L);
  const Captioned c(script);
  const bool lan = script.GetBool(4, false);
  const bool favourites = script.GetBool(5, false);
  if (VexMenu* menu = FreeName(c.name)) menu->AddServerList(c.name, c.text, c.desc, lan, favourites);
  return 0;
}

int AddMapTable(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  if (VexMenu* menu = FreeName(name)) menu->AddMapTable(name);
  return 0;
}

int AddPlayerModel(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  if (VexMenu* menu = FreeName(name)) menu->AddPlayerModel(name);
  return 0;
}

int AddColorPicker(lua_State* L) {
  Script script(L);
  const Captioned c(script);
  if (VexMenu* menu = FreeName(c.name)) menu->AddColorPicker(c.name, c.text, c.desc);
  return 0;
}

int AddCharPicker(lua_State* L) {
  Script script(L);
  const Captioned c(script);
  if (VexMenu* menu = FreeName(c.name)) menu->AddCharPicker(c.name, c.text, c.desc);
  return 0;
}

int AddImageButtonEx(lua_State* L) {
  Script script(L);
  const Captioned c(script);
  // The index is given before the button has pictures from AddImageToButtonEx, which needs the
  // button to exist and so must be called after this entry.
  const int index = script.GetInt(4, 0);
  if (VexMenu* menu = FreeName(c.name)) menu->AddImageButtonEx(c.name, c.text, c.desc, index);
  return 0;
}

// ---- Settings of any item ----

int SetItemText(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  // A missing text is read as "", so naming the item alone passes an empty caption and does not
  // keep the old one.
  const char* text = ItemText(script, 2);
  if (MenuItem* item = FindMenuItem(name)) item->SetText(text);
  return 0;
}

int SetItemDesc(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const char* desc = ItemText(script, 2);
  if (MenuItem* item = FindMenuItem(name)) item->SetDesc(desc);
  return 0;
}

int SetItemPosition(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  // Both coordinates are set together. Leaving out y sends 0 and does not keep the item's present
  // y.
  const int x = script.GetInt(2, 0);
  const int y = script.GetInt(3, 0);
  if (MenuItem* item = FindMenuItem(name)) item->SetPosition(x, y);
  return 0;
}

int SetItemAction(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const char* action = ItemText(script, 2);
  if (MenuItem* item = FindMenuItem(name)) item->SetAction(action);
  return 0;
}

int SetItemFonts(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const char* bigFont = ItemText(script, 2);
  const int bigSize = script.GetInt(3, 0);
  const char* smallFont = ItemText(script, 4);
  const int smallSize = script.GetInt(5, 0);
  // Big and small fonts are set as a pair. A script that wants to change one must repeat the
  // other, because missing arguments are passed on as an empty name and size 0.
  if (MenuItem* item = FindMenuItem(name)) {
    item->SetBigFont(bigFont, bigSize);
    item->SetSmallFont(smallFont, smallSize);
  }
  return 0;
}

int SetItemFontsTex(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const char* bigTex = ItemText(script, 2);
  const char* smallTex = ItemText(script, 3);
  if (MenuItem* item = FindMenuItem(name)) {
    item->SetBigFontTex(bigTex);
    item->SetSmallFontTex(smallTex);
  }
  return 0;
}

// Colours are 32-bit ARGB words: -2^31 .. 2^32 - 1 gives its bit pattern
// (-1 and 4294967295 are both opaque white).
int SetItemColors(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  unsigned long colours[4];
  // Slots 2 to 5 fill colours 0 to 3. They are read as numbers and not ints because opaque colours
  // exceed the int range: opaque black is 4278190080, or -16777216 as a signed word, and both give
  // 0xFF000000. The cast keeps 32 bits where unsigned long is wider. A missing colour is 0, which
  // has zero alpha.
  for (int i = 0; i < 4; ++i) colours[i] = uint32_t(ScriptNumberToFlags(script.GetNumber(2 + i, 0)));
  if (MenuItem* item = FindMenuItem(name))
    item->SetColors(colours[0], colours[1], colours[2], colours[3]);
  return 0;
}

int SetItemExitMovie(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const int start = script.GetInt(2, 0);
  const int end = script.GetInt(3, 0);
  if (MenuItem* item = FindMenuItem(name)) item->PlayExitMovie(start, end);
  return 0;
}

int SetItemAlign(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const int align = script.GetInt(2, 0);
  // The script passes the enumerator's numeric value, and leaving it out selects the one equal to
  // 0.
  if (MenuItem* item = FindMenuItem(name)) item->SetAlign(MenuAlign(align));
  return 0;
}

int SetItemWidth(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const int width = script.GetInt(2, 0);
  if (MenuItem* item = FindMenuItem(name)) item->SetWidth(width);
  return 0;
}

int SetItemVisibility(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  // The default is false, so a call with just the name hides the item.
  const bool visible = script.GetBool(2, false);
  MenuItem* item = FindMenuItem(name);
  if (!item) return 0;
  item->SetVisibility(visible);
  // The key page's scroll range follows its visible rows.
  if (item->GetType() == kItemKeyControl) GetMainMenu()->UpdateKeyConfig();
  return 0;
}

namespace {

// The entries that set one flag of any item.
int SetFlag(lua_State* L, void (MenuItem::*set)(bool)) {
  // A missing flag counts as false, so naming the item alone switches the setting off. The setter
  // is called through a MenuItem pointer, so a virtual one still runs the item's own override.
  Script script(L);
  const char* name = ItemText(script, 1);
  const bool on = script.GetBool(2, false);
  if (MenuItem* item = FindMenuItem(name)) (item->*set)(on);
  return 0;
}

// The entries that only name the item.
int OnItem(lua_State* L, void (MenuItem::*operation)()) {
  Script script(L);
  const char* name = ItemText(script, 1);
  if (MenuItem* item = FindMenuItem(name)) (item->*operation)();
  return 0;
}

}  // namespace

int SetItemApplyRequired(lua_State* L) {
  // The cast spells out the ApplyRequired overload that takes a bool.
  return SetFlag(L, static_cast<void (MenuItem::*)(bool)>(&MenuItem::ApplyRequired));
}
int SetItemWarning(lua_State* L) { return SetFlag(L, &MenuItem::SetWarning); }

int SetItemSounds(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const char* accept = ItemText(script, 2);
  const char* lightOn = ItemText(script, 3);
  if (MenuItem* item = FindMenuItem(name)) {
    item->SetAcceptSound(accept);
    item->SetLightOnSound(lightOn);
  }
  return 0;
}

int EnableItemBG(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const char* plate = ItemText(script, 2);
  if (MenuItem* item = FindMenuItem(name)) item->SetBackground(plate);
  return 0;
}

int DisableItem(lua_State* L) { return OnItem(L, &MenuItem::Disable); }
int EnableItem(lua_State* L) { return OnItem(L, &MenuItem::Enable); }

// ---- Settings of particular kinds ----

int SetScrollerHeight(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const int height = script.GetInt(2, 0);
  // The braces hold the one accepted kind. The pointer is null for a missing item, another kind or
  // a failed cast, and the call then does nothing.
  if (auto* scroller = FindMenuItemOf<MenuItemScroller>(name, {kItemScroller}))
    scroller->SetScrollerHeight(height);
  return 0;
}

int SetButtonGlowAnim(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const char* glow = ItemText(script, 2);
  if (auto* button = FindMenuItemOf<MenuItemImageButton>(name, {kItemImageButton}))
    button->SetGlow(glow);
  return 0;
}

int SetBorderSize(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const int width = script.GetInt(2, 0);
  const int height = script.GetInt(3, 0);
  // kBorderKinds admits tab groups as well. They are handled as MenuItemBorder, so the
  // dynamic_cast reaches them on condition that their class derives from it.
  if (auto* border = FindMenuItemOf<MenuItemBorder>(name, kBorderKinds))
    border->SetSize(width, height);
  return 0;
}

int SetBorderColCount(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const int count = script.GetInt(2, 0);
  if (auto* border = FindMenuItemOf<MenuItemBorder>(name, kBorderKinds))
    border->SetColumnsCount(count);
  return 0;
}

int SetBorderColumn(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  // The index goes to SetColumnWidth unchanged, with no shift from Lua's counting from 1, and a
  // missing one means 0.
  const int index = script.GetInt(2, 0);
  const int width = script.GetInt(3, 0);
  if (auto* border = FindMenuItemOf<MenuItemBorder>(name, kBorderKinds))
    border->SetColumnWidth(index, width);
  return 0;
}

int SetBorderHeader(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const int height = script.GetInt(2, 0);
  if (auto* border = FindMenuItemOf<MenuItemBorder>(name, kBorderKinds)) border->SetHeader(height);
  return 0;
}

namespace {

// Attaches the scroller to the border when both exist; answers the name in
// slot `answer` either way.
int AttachScroller(lua_State* L, int answer) {
  // Both entries take the border first and the scroller second. Both items must exist already, as
  // nothing is remembered for one created later.
  Script script(L);
  const char* borderName = ItemText(script, 1);
  const char* scrollerName = ItemText(script, 2);
  auto* border = FindMenuItemOf<MenuItemBorder>(borderName, kBorderKinds);
  auto* scroller = FindMenuItemOf<MenuItemScroller>(scrollerName, {kItemScroller});
  if (border && scroller) border->AddScroller(scroller);
  // SetBorderScroller("b", "s") answers "b" and SetScrollerForBorder("b", "s") answers "s". The
  // name comes back even when nothing was attached, so scripts cannot use it as a sign of success.
  script.PushString(answer == 1 ? borderName : scrollerName);
  return 1;
}

}  // namespace

int SetBorderScroller(lua_State* L) { return AttachScroller(L, 1); }
int SetScrollerForBorder(lua_State* L) { return AttachScroller(L, 2); }

int SetKeyItemIndex(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const int index = script.GetInt(2, 0);
  if (auto* row = FindMenuItemOf<MenuItemKeyControl>(name, {kItemKeyControl}))
    row->SetKeyItemIndex(index);
  return 0;
}

int SetSliderFullWidth(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const bool on = script.GetBool(2, false);
  // Plain and image sliders are both accepted here, whereas AddImageToSlider takes image sliders
  // alone.
  if (auto* slider = FindMenuItemOf<MenuItemSlider>(name, kSliderKinds)) slider->SetFullWidth(on);
  return 0;
}

int SetStaticTextRect(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  // The four numbers are edges, not a size: 10, 20, 110, 50 describes an area 100 wide and 30
  // high. The structure is a local, so the pointer given to SetRect is valid just for that call.
  RECT rect;
  rect.left = script.GetInt(2, 0);
  rect.top = script.GetInt(3, 0);
  rect.right = script.GetInt(4, 0);
  rect.bottom = script.GetInt(5, 0);
  if (auto* text = FindMenuItemOf<MenuItemStaticText>(name, {kItemStaticText})) text->SetRect(&rect);
  return 0;
}

int AddImageToSlider(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const char* image = ItemText(script, 2);
  // One call hands over one picture, so a script calls this once for each picture of the slider.
  if (auto* slider = FindMenuItemOf<MenuItemSliderImage>(name, {kItemSliderImage}))
    slider->AddImage(image);
  return 0;
}

int AddImageToButtonEx(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const char* image = ItemText(script, 2);
  if (auto* button = FindMenuItemOf<MenuItemImageButtonEx>(name, {kItemImageButtonEx}))
    button->AddImage(image);
  return 0;
}

int ChangeTextButtonExValue(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  const char* value = ItemText(script, 2);
  // Number ranges are accepted too and are reached as MenuItemTextButtonEx. The new value is
  // passed as text for both kinds.
  if (auto* button =
          FindMenuItemOf<MenuItemTextButtonEx>(name, {kItemTextButtonEx, kItemNumRange}))
    button->ChangeValue(value);
  return 0;
}

// The flag is read only once the checkbox is found.
int SetCheckboxValue(lua_State* L) {
  Script script(L);
  const char* name = ItemText(script, 1);
  // The String made for the lookup is destroyed before the body runs, so a Lua error from the late
  // GetBool has none to leak. With no such checkbox, a wrong second argument goes unnoticed.
  if (auto* checkbox = FindMenuItemOf<MenuItemCheckbox>(name, {kItemCheckbox}))
    checkbox->SetChecked(script.GetBool(2, false));
  return 0;
}

}  // namespace vmenu
