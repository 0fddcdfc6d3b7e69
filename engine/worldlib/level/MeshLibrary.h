#pragma once
// MESH: the scripts' handle on the look of the level meshes (their maps,
// specular highlights, base material, lighting and activity group). Every
// function that takes an id looks the mesh up through the shared lookup
// (ScriptEntities.h) and checks it is a level mesh; docs/lua-reference.md
// describes each function.

#include <lua.hpp>

extern const luaL_Reg kMeshLibrary[];
