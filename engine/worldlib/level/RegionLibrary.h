#pragma once
// REGION: the scripts shape their world regions. docs/lua-reference.md
// describes the function.

#include <lua.hpp>

extern const luaL_Reg kRegionLibrary[];
