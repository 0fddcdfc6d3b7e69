#pragma once
// PHYSICS: the scripts' handle on raw kit bodies, two tweak values and the
// level's mesh groups.

#include <lua.hpp>

extern const luaL_Reg kPhysicsLibrary[];
