#pragma once
// BILLBOARD: the scripts' set-up of billboards and coronas. Its function
// takes the billboard's id first (ScriptEntities.h: an id that names
// nothing, or an entity that is not a billboard, changes nothing).
// docs/lua-reference.md describes it.

#include <lua.hpp>

extern const luaL_Reg kBillboardLibrary[];
