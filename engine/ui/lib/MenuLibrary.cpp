// The VMENU library's entries for the main menu as a whole: opening and
// closing, page settings, menu sounds, the switches between the game and
// the full-screen screens, movies and credits, colour codes, web links and
// the bonus flags.
#include <cstdio>
#include <cstring>

#include "core/script/Script.h"
#include "platform/shell/WebBrowser.h"
#include "render/view/FrameSeams.h"
#include "system/EngineGame.h"
#include "system/ORVSystem.h"
#include "ui/hud/HUD.h"
#include "ui/lib/InterfaceLibraries.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"

namespace {

WebAddressOpener gOpener = platformshell::OpenWebAddress;

VexMenu* Menu() { return GetMainMenu(); }
EngineGame* Game() { return GEngine ? GEngine->game : nullptr; }

int Activate(lua_State* L) {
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
  if (EngineGame* game = Game()) game->ShowMenu();
  return 0;
}

int ReturnToGame(lua_State*) {
  if (EngineGame* game = Game()) game->HideMenu();
  return 0;
}

int SwitchToMenu(lua_State*) {
  if (EngineGame* game = Game()) game->SwitchMenu(true);
  return 0;
}

int SwitchToBoard(lua_State*) {
  if (EngineGame* game = Game()) game->SwitchMagicBoard(true);
  return 0;
}

int PlayMovie(lua_State* L) {
  Script script(L);
  const String file = script.GetString(1, "");
  const int n = script.GetInt(2, -1);
  GetFrameSeams().effects->PlayMovieModal(file, n);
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
  if (!GEngine) return nullptr;
  RegistryManager& registry = GEngine->registry;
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

}  // namespace

WebAddressOpener SetWebAddressOpener(WebAddressOpener opener) {
  WebAddressOpener previous = gOpener;
  gOpener = opener ? opener : platformshell::OpenWebAddress;
  return previous;
}

// lua library: The main menu and its page, built by the menu scripts. Items
//   are found by name on the page; without a graphics device (no main menu)
//   the functions do nothing and the questions answer false.
const luaL_Reg kMenuLibrary[] = {
    // lua (open = false) -> nothing: Opens or closes the main menu.
    {"Activate", Activate},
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
    //   background texture; other types change nothing.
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
    //   menu sound; a looping one is remembered for StopSound.
    {"PlaySound", PlaySound},
    // lua () -> nothing: The saved room becomes none.
    {"ResetRoomType", ResetRoomType},
    // lua () -> nothing: Opens the main menu over the game.
    {"ShowMenu", ShowMenu},
    // lua () -> nothing: Closes the main menu back into the game.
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
    {nullptr, nullptr}};
