#pragma once
// Which of the game's contents are installed, found by counting data files
// through GFileMan, so files inside registered packs count as well as loose
// files. Nothing is remembered: every call searches again.
//
//   IsZJInstalled    true unless Cfg.Language (of GScript's state) is
//                    exactly "polish"; then only when more than three map
//                    packs match each of "../Data/Maps/1x0*.mpk", "2x0*" and
//                    "3x0*"
//   IsGrixInstalled  at least four map packs match "../Data/Maps/C6L*.mpk"
//   IsOnyxEdition    "../Data/Textures/HUD/Menu_onyx.dds" exists
//
// The host calls these directly; the scripts reach them through the globals
// of the same names, which push the answer as a boolean.

#include <lua.hpp>

bool IsZJInstalled();
bool IsGrixInstalled();
bool IsOnyxEdition();

namespace luaglobal {

// The globals ask about the state that calls them.
int IsZJInstalled(lua_State* L);
int IsGrixInstalled(lua_State* L);
int IsOnyxEdition(lua_State* L);

}  // namespace luaglobal
