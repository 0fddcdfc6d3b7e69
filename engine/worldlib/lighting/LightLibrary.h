#pragma once
// LIGHT: the scripts set up their lights. Every function takes the light's
// id first (ScriptEntities.h: an id that names nothing, or an entity that
// is not a light, changes nothing) and returns nothing.
// docs/lua-reference.md describes each function.

#include <lua.hpp>

extern const luaL_Reg kLightLibrary[];
