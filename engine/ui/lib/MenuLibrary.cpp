// The VMENU library's entries for the main menu as a whole: opening and
// closing, page settings, menu sounds, the switches between the game and
// the full-screen screens, movies and credits, colour codes, web links and
// the bonus flags.
#include <cstdio>
#include <cstring>

#include "core/script/Script.h"
#include "core/system/engine/EngineContext.h"
#include "core/system/engine/GameControl.h"
#include "platform/shell/WebBrowser.h"
#include "scene/view/FrameLinks.h"
#include "ui/hud/HUD.h"
#include "ui/lib/InterfaceLibraries.h"
#include "ui/lib/MenuEntries.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"

namespace {

WebAddressOpener gOpener = platformshell::OpenWebAddress;

VexMenu* Menu() { return GetMainMenu(); }
GameControl* Game() { return Engine() ? Engine()->Game() : nullptr; }

int MenuActivate(lua_State* L) {
  const bool open = Script(L).GetBool(1, false);
  if (VexMenu* menu = Menu()) menu->Activate(open);
  return 0;
}

int Active(lua_State* L) {
  VexMenu* menu = Menu();
  Script(L).PushBool(menu && menu->Active());
  return 1;
}

int Clear(lua_State*) {
  if (VexMenu* menu = Menu()) menu->Clear();
  return 0;
}

int ClearScreen(lua_State*) {
  if (VexMenu* menu = Menu()) menu->MenuScreen::Clear(false);
  return 0;
}

int SetMenuWidth(lua_State* L) {
  const int width = Script(L).GetInt(1, 0);
  if (VexMenu* menu = Menu()) menu->SetMenuWidth(width);
  return 0;
}

int SetTopPosition(lua_State* L) {
  const int y = Script(L).GetInt(1, 0);
  if (VexMenu* menu = Menu()) menu->SetTopPos(y);
  return 0;
}

int SetMovieLoop(lua_State* L) {
  Script script(L);
  const int start = script.GetInt(1, 0);
  const int end = script.GetInt(2, 0);
  if (VexMenu* menu = Menu()) menu->SetMovieLoop(start, end);
  return 0;
}

int SetItemsFadeLength(lua_State* L) {
  const int length = Script(L).GetInt(1, 0);
  if (VexMenu* menu = Menu()) menu->SetItemsFadeLength(length);
  return 0;
}

int SetItemsDrawShadow(lua_State* L) {
  const bool on = Script(L).GetBool(1, false);
  if (VexMenu* menu = Menu()) menu->SetItemsDrawShadow(on);
  return 0;
}

int SetShowItemsFrame(lua_State* L) {
  const int frame = Script(L).GetInt(1, 0);
  if (VexMenu* menu = Menu()) menu->SetShowItemsFrame(frame);
  return 0;
}

int SetBackground(lua_State* L) {
  Script script(L);
  const char* texture = script.GetString(1, "");
  const int type = script.GetInt(2, 0);
  if (VexMenu* menu = Menu()) menu->SetBackground(texture, MenuBGType(type));
  return 0;
}

int SetWaitTime(lua_State* L) {
  const float seconds = Script(L).GetFloat(1, 0.0f);
  if (VexMenu* menu = Menu()) menu->SetWaitTime(seconds);
  return 0;
}

int ShowMouse(lua_State* L) {
  const bool show = Script(L).GetBool(1, true);
  if (VexMenu* menu = Menu()) menu->ShowMouse(show);
  return 0;
}

int PauseSounds(lua_State*) {
  if (VexMenu* menu = Menu()) menu->PauseSounds();
  return 0;
}

int ResumeSounds(lua_State*) {
  if (VexMenu* menu = Menu()) menu->ResumeSounds();
  return 0;
}

int StopSound(lua_State*) {
  if (VexMenu* menu = Menu()) menu->StopSound();
  return 0;
}

int PlaySound(lua_State* L) {
  Script script(L);
  const char* sound = script.GetString(1, "");
  const bool loop = script.GetBool(2, false);
  if (VexMenu* menu = Menu()) menu->PlayMenuSound(sound, loop);
  return 0;
}

int ResetRoomType(lua_State*) {
  if (VexMenu* menu = Menu()) menu->ResetRoomType();
  return 0;
}

int ShowMenu(lua_State*) {
  if (GameControl* game = Game()) game->ShowMenu();
  return 0;
}

int ReturnToGame(lua_State*) {
  if (GameControl* game = Game()) game->HideMenu();
  return 0;
}

int SwitchToMenu(lua_State*) {
  if (GameControl* game = Game()) game->SwitchMenu(true);
  return 0;
}

int SwitchToBoard(lua_State*) {
  if (GameControl* game = Game()) game->SwitchMagicBoard(true);
  return 0;
}

int PlayMovie(lua_State* L) {
  Script script(L);
  // Read as the stack's text: a bad second argument raises its Lua error
  // past this frame, which would leak a String made before it.
  const char* file = script.GetString(1, "");
  const int n = script.GetInt(2, -1);
  GetFrameLinks().effects->PlayMovieModal(file, n);
  return 0;
}

int ShowCredits(lua_State* L) {
  const bool expansion = Script(L).GetBool(1, false);
  if (VexMenu* menu = Menu()) menu->ShowCredits(expansion);
  return 0;
}

int RunningInGame(lua_State* L) {
  // A Lev that is no table, or a name that is no text, counts as no level.
  bool noLevel = true;
  // script reads Lev: Lev._Name, the level being played (a text; none when Lev or the name is
  //   missing): the host's start of a level, the editor's save and reload, the menu's in-game test.
  lua_getglobal(L, "Lev");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "_Name");
    noLevel = lua_type(L, -1) != LUA_TSTRING || std::strcmp(lua_tostring(L, -1), "NoName") == 0;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  VexMenu* menu = Menu();
  const bool running = !(menu && menu->Active() && noLevel);
  if (menu) menu->SetInGame(running);
  Script(L).PushBool(running);
  return 1;
}

int GetTextColor(lua_State* L) {
  Script script(L);
  const char* code = script.GetString(1, "0");
  unsigned int index = 0;
  if (std::sscanf(code, "%x", &index) != 1) index = 0;
  // Codes beyond the table's 16 entries take entry 0.
  if (index >= 16) index = 0;
  const uint32_t colour = TextColorTable[index];
  script.PushInt(int((colour >> 16) & 0xFF));
  script.PushInt(int((colour >> 8) & 0xFF));
  script.PushInt(int(colour & 0xFF));
  return 3;
}

int LaunchURL(lua_State* L) {
  const char* target = Script(L).GetString(1, "");
  // Only web addresses: the opener never sees a file, a program or an option.
  if (platformshell::IsWebAddress(target)) gOpener(target);
  return 0;
}

bool* Bonus(int which) {
  if (!Engine()) return nullptr;
  RegistryManager& registry = Engine()->registry;
  return which == 1 ? &registry.multiBonus : which == 2 ? &registry.singleBonus
                                                        : &registry.multiBonus2;
}

template <int kWhich>
int SetRegistryBonus(lua_State* L) {
  const bool on = Script(L).GetBool(1, false);
  if (bool* flag = Bonus(kWhich)) *flag = on;
  return 0;
}

template <int kWhich>
int GetRegistryBonus(lua_State* L) {
  const bool* flag = Bonus(kWhich);
  Script(L).PushBool(flag && *flag);
  return 1;
}

// ---- The loading screen (the main menu's) ----

int ActivateLoadingScreen(lua_State* L) {
  Script script(L);
  const bool on = script.GetBool(1, true);
  const int mode = script.GetInt(2, 0);
  const char* picture = script.GetString(3, "");
  const char* level = script.GetString(4, "");
  if (VexMenu* menu = Menu()) menu->GetLoadingScreen().Activate(on, mode, picture, level);
  return 0;
}

int SetProgressIcon(lua_State* L) {
  Script script(L);
  const int slot = script.GetInt(1, 0);
  const int x = script.GetInt(2, 0);
  const int y = script.GetInt(3, 0);
  const char* texture = script.GetString(4, "");
  if (VexMenu* menu = Menu()) menu->GetLoadingScreen().SetIcon(slot, x, y, texture);
  return 0;
}

int SetLoadingScreenOverall(lua_State* L) {
  Script script(L);
  const int count = script.GetInt(1, 0);
  const float percent = script.GetFloat(2, 100.0f);
  if (VexMenu* menu = Menu()) menu->GetLoadingScreen().SetOverall(count, percent);
  return 0;
}

int GetLoadingScreenOverall(lua_State* L) {
  VexMenu* menu = Menu();
  Script(L).PushInt(menu ? menu->GetLoadingScreen().GetOverall() : 0);
  return 1;
}

int LoadingProgress(lua_State* L) {
  const int n = Script(L).GetInt(1, 1);
  if (VexMenu* menu = Menu()) menu->GetLoadingScreen().Progress(n);
  return 0;
}

}  // namespace

WebAddressOpener SetWebAddressOpener(WebAddressOpener opener) {
  WebAddressOpener previous = gOpener;
  gOpener = opener ? opener : platformshell::OpenWebAddress;
  return previous;
}

// lua library: The main menu and its page, built by the menu scripts. Text
//   arguments left out are "". Items are found by name on the page: adding a
//   name the page already has makes nothing, and a function naming a missing
//   item (or one of another kind than its own) does nothing and answers
//   nothing, unless its row says otherwise. Without a graphics device there
//   is no main menu and every item is missing (Active answers false,
//   RunningInGame true); GetTextColor and the bonus flags work without one.
const luaL_Reg kMenuLibrary[] = {
    // lua (open = false) -> nothing: Opens or closes the main menu.
    {"Activate", MenuActivate},
    // lua () -> open: True while the main menu is open.
    {"Active", Active},
    // lua () -> nothing: Empties the page and lets the menu's cursor go.
    {"Clear", Clear},
    // lua () -> nothing: Empties the page (items and background).
    {"ClearScreen", ClearScreen},
    // lua (width = 0) -> nothing: The width of the centred menu column, in
    //   units of a 1024 x 768 screen.
    {"SetMenuWidth", SetMenuWidth},
    // lua (y = 0) -> nothing: Where list-like items begin, in layout units.
    {"SetTopPosition", SetTopPosition},
    // lua (start = 0, end = 0) -> nothing: The background movie's loop frames.
    {"SetMovieLoop", SetMovieLoop},
    // lua (length = 0) -> nothing: Stored; nothing reads it.
    {"SetItemsFadeLength", SetItemsFadeLength},
    // lua (on = false) -> nothing: Every item's caption with or without a
    //   shadow.
    {"SetItemsDrawShadow", SetItemsDrawShadow},
    // lua (frame = 0) -> nothing: Stored until the page is cleared.
    {"SetShowItemsFrame", SetShowItemsFrame},
    // lua (texture, type = 0) -> nothing: With type 1, the page's full-screen
    //   background texture; with type 2, the movie looping behind the page
    //   ("": none); other types change nothing.
    {"SetBackground", SetBackground},
    // lua (seconds = 0) -> nothing: Input to the page is swallowed for that
    //   long from now.
    {"SetWaitTime", SetWaitTime},
    // lua (show = true) -> nothing: Shows or hides the menu's cursor.
    {"ShowMouse", ShowMouse},
    // lua () -> nothing: Pauses the game's sounds as one level and saves
    //   the room.
    {"PauseSounds", PauseSounds},
    // lua () -> nothing: Resumes the paused level and restores the room.
    {"ResumeSounds", ResumeSounds},
    // lua () -> nothing: Stops the menu's looping sound.
    {"StopSound", StopSound},
    // lua (sound, loop = false) -> nothing: Plays Sounds/<sound>.wav as a
    //   menu sound; a looping one is remembered for StopSound, and no second
    //   looping one starts while it plays. A missing file is silent (said
    //   through Game:Print when the game has one).
    {"PlaySound", PlaySound},
    // lua () -> nothing: The saved room becomes none.
    {"ResetRoomType", ResetRoomType},
    // lua () -> nothing: Opens the main menu over the game, pausing it.
    {"ShowMenu", ShowMenu},
    // lua () -> nothing: Closes the main menu back into the game (Game.Paused
    //   becomes false).
    {"ReturnToGame", ReturnToGame},
    // lua () -> nothing: Toggles the main menu, closing another full-screen
    //   screen first.
    {"SwitchToMenu", SwitchToMenu},
    // lua () -> nothing: Toggles the card board, closing another
    //   full-screen screen first.
    {"SwitchToBoard", SwitchToBoard},
    // lua (file = "", n = -1) -> nothing: Plays the movie modally, full
    //   screen; n has no effect.
    {"PlayMovie", PlayMovie},
    // lua (expansion = false) -> nothing: The credits sequence; it runs only
    //   while its movie plays.
    {"ShowCredits", ShowCredits},
    // lua () -> running: False while the menu is open with no level loaded
    //   (Lev._Name "NoName" or no Lev); true otherwise.
    {"RunningInGame", RunningInGame},
    // lua (code = "0") -> red, green, blue: The colour of a colour code
    //   (hexadecimal digit; anything else is code 0).
    {"GetTextColor", GetTextColor},
    // lua (target = "") -> nothing: Opens an http or https address in the
    //   user's browser; other targets are ignored.
    {"LaunchURL", LaunchURL},
    // lua (on = false) -> nothing: Sets bonus flag 1 ("MultiB"), kept in the
    //   settings file at shut-down.
    {"SetRegistryBonus1", SetRegistryBonus<1>},
    // lua (on = false) -> nothing: Sets bonus flag 2 ("SingleB").
    {"SetRegistryBonus2", SetRegistryBonus<2>},
    // lua (on = false) -> nothing: Sets bonus flag 3 ("MultiB2").
    {"SetRegistryBonus3", SetRegistryBonus<3>},
    // lua () -> on: Bonus flag 1 ("MultiB").
    {"GetRegistryBonus1", GetRegistryBonus<1>},
    // lua () -> on: Bonus flag 2 ("SingleB").
    {"GetRegistryBonus2", GetRegistryBonus<2>},
    // lua () -> on: Bonus flag 3 ("MultiB2").
    {"GetRegistryBonus3", GetRegistryBonus<3>},

    // Items are made on the page by name; a name the page has already makes
    // nothing (the existing item stays as it is).
    // lua (name, text, desc) -> nothing: A text button.
    {"AddTextButton", vmenu::AddTextButton},
    // lua (name, text, desc, checked = false) -> nothing: A checkbox.
    {"AddCheckbox", vmenu::AddCheckbox},
    // lua (name, text, desc, value = "") -> nothing: An option button showing
    //   "<text>: <value>".
    {"AddTextButtonEx", vmenu::AddTextButtonEx},
    // lua (name, text, desc, min = 0, max = 0, isFloat = false, value = 0, sliderWidth = 0, controlWidth = 0) -> nothing:
    //   A slider (a float slider shows value / 100).
    {"AddSlider", vmenu::AddSlider},
    // lua (name, text, setting1, setting2, primary, alternate, primaryEnglish = primary, alternateEnglish = alternate) -> nothing:
    //   A key-binding row of the key table.
    {"AddKeyControl", vmenu::AddKeyControl},
    // lua (name, key, keyEnglish = key, index = 0) -> nothing: A single-key
    //   setting (index above 0: chat message key index - 1).
    {"AddSimpleKeyConf", vmenu::AddSimpleKeyConf},
    // lua (name, text, desc, min = 0, max = 0, value = 0, height = 0) -> nothing: The page's
    //   scroller; nothing when the page has one, whatever its name.
    {"AddScroller", vmenu::AddScroller},
    // lua (name, text, desc, maxLength = 0, editText) -> nothing: A text field
    //   (maxLength 0: unlimited).
    {"AddTextEdit", vmenu::AddTextEdit},
    // lua (name, text, desc, min = 0, max = 0, isFloat = false, value = 0, sliderWidth = 0, controlWidth = 0) -> nothing:
    //   A slider showing image number value instead of its number.
    {"AddSliderImage", vmenu::AddSliderImage},
    // lua (name, text, desc, lan = false, favourites = false) -> nothing: The
    //   server browser (lan: the local network; favourites: the servers
    //   VexMenu:AddFavorites() adds).
    {"AddServerList", vmenu::AddServerList},
    // lua (name, text, desc, maxLength = 0, editText) -> nothing: A password
    //   field (shown as stars).
    {"AddPassword", vmenu::AddPassword},
    // lua (name, text, desc, maxLength = 0, editText) -> nothing: A field of
    //   digits.
    {"AddNumEdit", vmenu::AddNumEdit},
    // lua (name, header = true) -> nothing: A list (header: row 0 is its
    //   header).
    {"AddList", vmenu::AddList},
    // lua (name, header = true) -> nothing: The weapon-order list.
    {"AddWeaponList", vmenu::AddWeaponList},
    // lua (name) -> nothing: The map rotation table of a new server.
    {"AddMapTable", vmenu::AddMapTable},
    // lua (name, text, desc, min = 0, max = 0, value = 0) -> nothing: A number
    //   stepped between min and max (-1: no upper bound).
    {"AddNumRange", vmenu::AddNumRange},
    // lua (name, header = false) -> nothing: The save-game slot list.
    {"AddLoadSave", vmenu::AddLoadSave},
    // lua (name, text) -> nothing: A caption never highlighted or clicked.
    {"AddStaticText", vmenu::AddStaticText},
    // lua (name, text, desc, normal, highlighted, pressed) -> nothing: A
    //   button of three images.
    {"AddImageButton", vmenu::AddImageButton},
    // lua (name, header = false) -> nothing: The panel behind the key rows.
    {"AddKeyList", vmenu::AddKeyList},
    // lua (name, dark = false) -> nothing: A framed panel (dark stripes).
    {"AddBorder", vmenu::AddBorder},
    // lua (name, dark = false) -> nothing: A panel with two tabs.
    {"AddTabGroup", vmenu::AddTabGroup},
    // lua (name) -> nothing: The place of the player's preview (drawn by
    //   VexMenu:RenderPlayerModel).
    {"AddPlayerModel", vmenu::AddPlayerModel},
    // lua (name, text, desc) -> nothing: The row of the 16 text colours.
    {"AddColorPicker", vmenu::AddColorPicker},
    // lua (name, text, desc) -> nothing: The grid of characters for the
    //   player name.
    {"AddCharPicker", vmenu::AddCharPicker},
    // lua (name, text, desc, index = 0) -> nothing: A picture cycling through
    //   its images, showing image index.
    {"AddImageButtonEx", vmenu::AddImageButtonEx},

    // The item settings: an item that is missing, or not of the kind an
    // entry names, is left alone.
    // lua (name, text) -> nothing: The item's caption.
    {"SetItemText", vmenu::SetItemText},
    // lua (name, desc) -> nothing: The item's help line.
    {"SetItemDesc", vmenu::SetItemDesc},
    // lua (name, x = 0, y = 0) -> nothing: The item's position in layout
    //   units (x -1: placed by its align mode).
    {"SetItemPosition", vmenu::SetItemPosition},
    // lua (name, action = "") -> nothing: The Lua chunk run when the item is
    //   clicked.
    {"SetItemAction", vmenu::SetItemAction},
    // lua (name, bigFont, bigSize = 0, smallFont, smallSize = 0) -> nothing:
    //   The caption's font, then the help line's.
    {"SetItemFonts", vmenu::SetItemFonts},
    // lua (name, bigTexture, smallTexture) -> nothing: The fonts' textures.
    {"SetItemFontsTex", vmenu::SetItemFontsTex},
    // lua (name, normal = 0, disabled = 0, highlighted = 0, description = 0) -> nothing: ARGB
    //   colours (-1 or 4294967295 is opaque white).
    {"SetItemColors", vmenu::SetItemColors},
    // lua (name, start = 0, end = 0) -> nothing: The background movie's frames
    //   played when the item is clicked (-1 for either: none).
    {"SetItemExitMovie", vmenu::SetItemExitMovie},
    // lua (name, align = 0) -> nothing: 1 centred, 2 left, 3 right, 4 at x.
    {"SetItemAlign", vmenu::SetItemAlign},
    // lua (name, width = 0) -> nothing: The item's width.
    {"SetItemWidth", vmenu::SetItemWidth},
    // lua (name, visible = false) -> nothing: Shows or hides the item (a key
    //   row also narrows or widens the key page's scroll range).
    {"SetItemVisibility", vmenu::SetItemVisibility},
    // lua (name, on = false) -> nothing: A change in the item enables the
    //   page's Apply button.
    {"SetItemApplyRequired", vmenu::SetItemApplyRequired},
    // lua (name, on = false) -> nothing: The item's warning flag.
    {"SetItemWarning", vmenu::SetItemWarning},
    // lua (name, accept, lightOn) -> nothing: The click and hover sounds.
    {"SetItemSounds", vmenu::SetItemSounds},
    // lua (name, plate) -> nothing: The item's three-piece background plate.
    {"EnableItemBG", vmenu::EnableItemBG},
    // lua (name) -> nothing: Greys the item out; it takes no clicks.
    {"DisableItem", vmenu::DisableItem},
    // lua (name) -> nothing: Enables the item again.
    {"EnableItem", vmenu::EnableItem},
    // lua (name, height = 0) -> nothing: A scroller's height.
    {"SetScrollerHeight", vmenu::SetScrollerHeight},
    // lua (name, glow = "") -> nothing: An image button's pulsing glow
    //   texture ("" stops it).
    {"SetButtonGlowAnim", vmenu::SetButtonGlowAnim},
    // lua (name, width = 0, height = 0) -> nothing: A border's (or tab
    //   group's) size.
    {"SetBorderSize", vmenu::SetBorderSize},
    // lua (name, count = 0) -> nothing: A border's columns (at most 64),
    //   each of width 0.
    {"SetBorderColCount", vmenu::SetBorderColCount},
    // lua (name, index = 0, width = 0) -> nothing: One column's width.
    {"SetBorderColumn", vmenu::SetBorderColumn},
    // lua (name, height = 0) -> nothing: A border's header band.
    {"SetBorderHeader", vmenu::SetBorderHeader},
    // lua (border, scroller) -> border: Keeps the scroller at the border's
    //   right edge (when both exist).
    {"SetBorderScroller", vmenu::SetBorderScroller},
    // lua (border, scroller) -> scroller: As SetBorderScroller.
    {"SetScrollerForBorder", vmenu::SetScrollerForBorder},
    // lua (name, index = 0) -> nothing: A key row's row number.
    {"SetKeyItemIndex", vmenu::SetKeyItemIndex},
    // lua (name, on = false) -> nothing: A slider over the whole width.
    {"SetSliderFullWidth", vmenu::SetSliderFullWidth},
    // lua (name, left = 0, top = 0, right = 0, bottom = 0) -> nothing: The
    //   rectangle a static text is printed in.
    {"SetStaticTextRect", vmenu::SetStaticTextRect},
    // lua (name, image) -> nothing: One more image of an image slider.
    {"AddImageToSlider", vmenu::AddImageToSlider},
    // lua (name, image = "") -> nothing: One more image of an image option
    //   ("" adds none).
    {"AddImageToButtonEx", vmenu::AddImageToButtonEx},
    // lua (name, value = "") -> nothing: An option button's (or number
    //   range's) caption becomes "<text>: <value>".
    {"ChangeTextButtonExValue", vmenu::ChangeTextButtonExValue},
    // lua (name, checked = false) -> nothing: Ticks or clears a checkbox.
    {"SetCheckboxValue", vmenu::SetCheckboxValue},

    // Lists (plain, weapon-order, save-game and key lists) and the values
    // the player set. A getter of a missing item (or one of another kind)
    // answers nothing at all unless its line says otherwise.
    // lua (name, height = 0) -> nothing: A list's greatest height.
    {"SetListMaxHeight", vmenu::SetListMaxHeight},
    // lua (name, width = 300) -> nothing: The width of a list's border.
    {"SetListBorderWidth", vmenu::SetListBorderWidth},
    // lua (name, pos = 0) -> nothing: The weapon list's last chosen row.
    {"SetListSeparatorPos", vmenu::SetListSeparatorPos},
    // lua (name) -> pos: The weapon list's separator.
    {"GetListSeparatorPos", vmenu::GetListSeparatorPos},
    // lua (name, text) -> nothing: Appends a row (not when a row has the
    //   text).
    {"AddItemToList", vmenu::AddItemToList},
    // lua (name, text, c1, c2, c3, c4) -> nothing: Appends a save slot with
    //   its four columns to a save-game list (not when a row has the text).
    {"AddSaveGameToList", vmenu::AddSaveGameToList},
    // lua (name = "SaveList") -> nothing: Removes every row but the header.
    {"ClearList", vmenu::ClearList},
    // lua (name) -> nothing: Moves the selected row up (never above a
    //   header); in the weapon list the row just below the separator joins
    //   the chosen rows instead.
    {"MoveListItemUp", vmenu::MoveListItemUp},
    // lua (name) -> nothing: Moves the selected row down; in the weapon list
    //   the last chosen row leaves the chosen rows instead.
    {"MoveListItemDown", vmenu::MoveListItemDown},
    // lua (name) -> rows: The texts of rows 1 on (row 0 left out) under keys
    //   1, 2 ...
    {"GetListItems", vmenu::GetListItems},
    // lua (name = "SaveList") -> text: The selected save slot's text; nil for
    //   a free slot ("empty"), no selection or no list.
    {"GetSelectedSGSlot", vmenu::GetSelectedSGSlot},
    // lua (allow = true) -> nothing: Whether "SaveList" lets the player save.
    {"SetAllowSave", vmenu::SetAllowSave},
    // lua (name) -> checked: A checkbox's state.
    {"IsItemChecked", vmenu::IsItemChecked},
    // lua (name) -> isFloat: Whether a slider shows value / 100.
    {"IsSliderFloat", vmenu::IsSliderFloat},
    // lua (name) -> value: A number range's value.
    {"GetNumRangeValue", vmenu::GetNumRangeValue},
    // lua (name) -> value: A slider's value.
    {"GetSliderValue", vmenu::GetSliderValue},
    // lua (name) -> index: An image option's current image.
    {"GetImageButtonExValue", vmenu::GetImageButtonExValue},
    // lua (name) -> text: A text, password or number field's text; "" when
    //   there is none.
    {"GetTextEditValue", vmenu::GetTextEditValue},
    // lua (name) -> key: A key row's primary key (English name).
    {"GetPrimaryKey", vmenu::GetPrimaryKey},
    // lua (name) -> key: A key row's alternate key (English name).
    {"GetAlternateKey", vmenu::GetAlternateKey},
    // lua (name) -> key: A single-key setting's key (English name).
    {"GetSimpleKey", vmenu::GetSimpleKey},

    // The multiplayer pages: the server list "ServerList" (or the one named)
    // and the map table "MapSelect" (or the one named); a missing item does
    // nothing and its questions answer "", 0 or nothing.
    // lua (address, port = 0) -> nothing: Asks one server (a port outside
    //   1 .. 65535: 3455) and lists it in "ServerList" when it answers.
    {"AddServerToList", vmenu::AddServerToList},
    // lua () -> address: The chosen server's address, or the typed one's
    //   text before ':'; "" when none is chosen.
    {"GetSelectedServerIP", vmenu::GetSelectedServerIP},
    // lua () -> port: The chosen server's port, or the typed one's (3455
    //   without ':', 0 for text that is no number); 0 when none is chosen.
    {"GetSelectedServerPort", vmenu::GetSelectedServerPort},
    // lua (name) -> nothing: A new search (the list's own kind: internet,
    //   local network or favourites).
    {"RefreshServerList", vmenu::RefreshServerList},
    // lua (name) -> nothing: Ends the search.
    {"StopServerList", vmenu::StopServerList},
    // lua (unused, password, map, unused, port = 0, interface = "", public = false) -> started:
    //   Ends the level and serves the map on this machine with a local
    //   player (port 0: 3455; interface "": the command line's, else every
    //   address); false without a network device. A port outside 0 .. 65535
    //   is refused (false, logged) before the level is ended.
    {"StartServer", vmenu::StartServer},
    // lua (unused, password, unused, host, port = 0, public = false, spectator = false) -> connecting:
    //   Ends the level and connects to the server chosen in the list, else
    //   to host and port (0: 3455); false without a network device. Without
    //   a chosen server, a port outside 0 .. 65535 is refused (false, logged)
    //   before the level is ended.
    {"JoinServer", vmenu::JoinServer},
    // lua (name) -> nothing: Adds the level folders found (dm* and ctf* in
    //   ../Data/Levels) to the available maps.
    {"FillMapTable", vmenu::FillMapTable},
    // lua (name, mode = "Free For All") -> nothing: The available maps of the
    //   game mode (names beginning "DM_"; "CTF_" for "Capture The Flag",
    //   "DMORV_" for "Quillmoor"); maps of other modes leave the rotation.
    {"UpdateMapTable", vmenu::UpdateMapTable},
    // lua (name, map) -> nothing: The map leaves both lists.
    {"RemoveMapFromTable", vmenu::RemoveMapFromTable},
    // lua (name) -> nothing: Empties the rotation.
    {"RemoveAllMapsFromServer", vmenu::RemoveAllMapsFromServer},
    // lua (name) -> map: The rotation's first map ("" for none).
    {"GetSelectedMap", vmenu::GetSelectedMap},
    // lua () -> maps: The rotation of "MapSelect" under keys 1, 2 ...
    {"GetMapsOnServer", vmenu::GetMapsOnServer},
    // lua (name, map) -> nothing: Appends the map to the rotation (once).
    {"AddMapToServer", vmenu::AddMapToServer},

    // The level-selection map: without a map (no graphics device) these do
    // nothing and the getters answer 0 or "".
    // lua (showScene = true) -> nothing: Opens the map (closing the menu or
    //   the card board first) or closes it; false keeps the 3D scene hidden.
    {"ActivateMap", vmenu::ActivateMap},
    // lua (showScene = true) -> nothing: As ActivateMap.
    {"SwitchToMap", vmenu::ActivateMap},
    // lua (showScene = true) -> nothing: As ActivateMap.
    {"SwitchToLevelSel", vmenu::ActivateMap},
    // lua () -> nothing: The first level of the first chapter, the wheel at
    //   rest.
    {"MapReset", vmenu::MapReset},
    // lua () -> nothing: Turns to the next level that is not unavailable;
    //   nothing when none is.
    {"MapNextLevel", vmenu::MapNextLevel},
    // lua () -> index: The current level's card index; nothing when its slot
    //   holds no level.
    {"MapGetCurrLevelCardIndex", vmenu::MapGetCurrLevelCardIndex},
    // lua () -> level: The current level (0-based).
    {"MapGetCurrLevel", vmenu::MapGetCurrLevel},
    // lua () -> chapter: The current chapter (0-based).
    {"MapGetCurrChapter", vmenu::MapGetCurrChapter},
    // lua (level = 1, chapter = 1) -> nothing: Chooses the level (1-based;
    //   below 1 is 1), the wheel at rest; a level above 12 or a chapter
    //   above 5 is refused.
    {"MapSetCurrLevel", vmenu::MapSetCurrLevel},
    // lua (chapter = 0, name, title, picture, cardCondition, cardIndex = 1, state = 0) -> nothing:
    //   Adds a level to the chapter (0-4, at most 12 each; others are
    //   refused). States: 0 closed, 1 open, 2 finished, 3 not available.
    {"AddLevelToMap", vmenu::AddLevelToMap},
    // lua () -> text: The card condition of the level last started.
    {"MapGetLevelCardCondition", vmenu::MapGetLevelCardCondition},
    // lua () -> text: The current level's card condition.
    {"MapGetCurrLevelCardCondition", vmenu::MapGetCurrLevelCardCondition},
    // lua () -> name: The current level's name.
    {"MapGetCurrLevelName", vmenu::MapGetCurrLevelName},

    // The loading screen: without a main menu these do nothing and the
    // question answers 0.
    // lua (on = true, mode = 0, picture = "", level = "") -> nothing: Shows
    //   (and draws) or hides the loading screen with the level's picture;
    //   mode is not used.
    {"ActivateLoadingScreen", ActivateLoadingScreen},
    // lua (slot = 0, x = 0, y = 0, texture) -> nothing: Icon slot 0-29 of the
    //   loading screen.
    {"SetProgressIcon", SetProgressIcon},
    // lua (count = 0, percent = 100) -> nothing: The objects up to count are
    //   worth percent more of the bar (a count below 0 is 0).
    {"SetLoadingScreenOverall", SetLoadingScreenOverall},
    // lua () -> count: The loading screen's object total.
    {"GetLoadingScreenOverall", GetLoadingScreenOverall},
    // lua (n = 1) -> nothing: n more objects loaded: the bar moves and is
    //   drawn (at most 50 times a second); nothing while the screen is hidden
    //   or the total is 0.
    {"LoadingProgress", LoadingProgress},
    {nullptr, nullptr}};
