#pragma once
// WORLD: the scripts' handle on the level and the engine's frame: loading,
// preparing, saving and dropping a level, pausing, the world's speed and
// the frame rates. Every function works on the engine's one world and its
// subsystems through Engine(); a function that needs a subsystem the engine
// does not have (no world outside a game state, no sound on a dedicated
// server) skips that part. The table keeps the documented order; the
// functions of the sky, the look of the level, portals and zones, traces,
// explosions and mesh groups join it in their places as they land.
// docs/lua-reference.md describes each function.

#include <lua.hpp>

extern const luaL_Reg kWorldLibrary[];
