#pragma once
// The user interface's Lua libraries: HUD (2D drawing, text and fonts;
// registered constant) and CONSOLE (the in-game console; not constant, so
// scripts may add to it). Both reach the running engine's HUD
// (ui/hud/HudLink.h); without one (no graphics device) their functions do
// nothing and answer nothing, except as their lines say.

#include <lua.hpp>

extern const luaL_Reg kHudLibrary[];
extern const luaL_Reg kConsoleLibrary[];
