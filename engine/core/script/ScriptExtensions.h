#pragma once
// The engine's additions to the language: constant tables and math.random
// over the engine's own generator (MersenneTwister.h).
//
// Constant: a registry set (strong keys) of every object made constant,
// filled by the recursive marking below and pre-seeded with the language's
// reserved words. Marking never ends: an object once constant stays in the
// set (and so stays alive) for the life of the state. What a constant table
// refers to at the moment of marking is constant too; what is stored into it
// later is not.
//
// Lua interface:
//   table.setconstant(..., t)  marks the last argument, which must be a table
//   table.isconstant(..., v)   true when the last argument is constant; false
//                              for values that are not objects (numbers ...)
//   math.random([m [, n]])     draws from the engine's generator; one word is
//                              consumed by every call, also one that fails
//   math.randomseed(n)         seeds EngineRand, never the generator above

#include <lua.hpp>

// Creates the constant set and registers table.setconstant/isconstant; the
// table library must be open.
void ScriptOpenConstants(lua_State* L);
// Marks the value in the slot constant, with everything it refers to: a
// table's metatable, keys and values; a function's upvalue tables and, for a
// Lua function with upvalues, its environment. Strings are marked; numbers,
// booleans, light user values, full user values and threads are left alone.
// The stack is left as it was.
void ScriptMarkConstant(lua_State* L, int slot);
bool ScriptIsConstant(lua_State* L, int slot);

// Replaces math.random, and math.randomseed, which seeds the engine's 15-bit
// effects generator (EngineRand.h) instead of the runtime library's; the math
// library must be open.
void ScriptOpenRandom(lua_State* L);
