#pragma once
// ENVIRONMENT: the scripts set up the placed lighting environments. Every
// function takes the environment's id first (ScriptEntities.h: an id that
// names nothing, or an entity that is not an environment, changes nothing)
// and returns nothing. docs/lua-reference.md describes each function.
//
// The water arguments of ENVIRONMENT.SetWater and WORLD.SetupWater are
// read by one reader (ReadWaterArguments). A colour channel c (0 to 255)
// is kept quantised as b / 255 with b = the whole part of c / 255 * 255 in
// single precision, modulo 256 (300 keeps 44, -1 keeps 255); a channel that
// is not a number in the int range keeps 0.

#include <cstdint>
#include <lua.hpp>

class Script;
struct WaterSettings;

extern const luaL_Reg kEnvironmentLibrary[];

// The byte b of a colour channel as described above.
uint8_t QuantisedChannel(float channel);
// b / 255 in single precision.
float ChannelUnits(uint8_t b);

// The water words from the arguments starting at slot first. The world's
// form (WORLD.SetupWater, 21 values) leaves words 17 to 22 and 25, 26, 29,
// 30 alone; the environment's (31 values) sets them too.
void ReadWaterArguments(Script& script, int first, WaterSettings& water, bool environmentForm);
