#pragma once
// FOGVOL: the scripts set their fog volumes' colour and depth. Every
// function takes the volume's id first (ScriptEntities.h: an id that names
// nothing, or an entity that is not a volume, changes nothing and answers
// nothing). docs/lua-reference.md describes each function.

#include <lua.hpp>

extern const luaL_Reg kFogVolumeLibrary[];
