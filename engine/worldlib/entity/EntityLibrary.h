#pragma once
// ENTITY: the scripts' handle on the world's entities. Every function takes
// entities by id (world/registry/ScriptEntities.h says how an id is found and
// what a missing one does) and reads its other arguments by position, each
// with its default. The table keeps the documented order; the functions of
// physics objects, collisions, ragdolls, decals, trails and breaking items
// join it in their places as their subsystems land. docs/lua-reference.md
// describes each function.

#include <lua.hpp>

extern const luaL_Reg kEntityLibrary[];
