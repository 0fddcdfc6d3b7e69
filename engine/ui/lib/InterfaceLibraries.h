#pragma once
// The user interface's Lua libraries: HUD (2D drawing, text and fonts;
// registered constant), VMENU (the main menu; constant) and CONSOLE (the
// in-game console; not constant, so scripts may add to it). HUD and CONSOLE
// reach the running engine's HUD
// (ui/hud/HudLink.h); without one (no graphics device) their functions do
// nothing and answer nothing, except as their lines say.

#include <lua.hpp>

extern const luaL_Reg kHudLibrary[];
extern const luaL_Reg kConsoleLibrary[];
// VMENU (constant): the main menu's entries; the main menu is the graphics
// device's (ui/menu/MenuLink.h).
extern const luaL_Reg kMenuLibrary[];
// MBOARD (constant): the card board's set-up; the board is the graphics
// device's (ui/board/MagicBoard.h GetCardBoard).
extern const luaL_Reg kBoardLibrary[];
// MPSTATS (constant): the multiplayer scoreboard's data, showing and
// drawing; the board is the graphics device's (ui/scoreboard/MPStatsBoard.h
// GetScoreboard).
extern const luaL_Reg kMPStatsLibrary[];

// What VMENU.LaunchURL opens an http or https address with (by default the
// user's browser); tests install a recorder. Null restores the default.
using WebAddressOpener = bool (*)(const char* address);
WebAddressOpener SetWebAddressOpener(WebAddressOpener opener);
