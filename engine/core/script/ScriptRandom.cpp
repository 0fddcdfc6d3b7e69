#include <cmath>

#include "core/base/EngineRand.h"
#include "core/script/MersenneTwister.h"
#include "core/script/Script.h"
#include "core/script/ScriptExtensions.h"
#include "core/script/ScriptNumbers.h"

namespace {

int ReadInt(lua_State* L, int slot) {
  if (!lua_isnumber(L, slot)) ScriptTypeError(L, slot, "number");
  return ScriptNumberToInt(lua_tonumber(L, slot));
}

int MathRandom(lua_State* L) {
  // The draw comes first, so a call that fails still consumes its word.
  const double u = double(GMersenneTwister.RangeInt(0, 32766)) / 32767.0;
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, u);
      return 1;
    case 1: {
      const int m = ReadInt(L, 1);
      if (m < 1) ScriptArgError(L, 1, "interval is empty");
      lua_pushnumber(L, std::floor(u * m) + 1.0);
      return 1;
    }
    case 2: {
      const int low = ReadInt(L, 1);
      const int high = ReadInt(L, 2);
      if (low > high) ScriptArgError(L, 2, "interval is empty");
      lua_pushnumber(L, std::floor(u * (double(high) - double(low) + 1.0)) + low);
      return 1;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
}

// Seeds the engine's 15-bit generator (random directions and other effects),
// the one the C library's rand() stands for; math.random is not affected.
int MathRandomSeed(lua_State* L) {
  EngineSrand(static_cast<unsigned>(ReadInt(L, 1)));
  return 0;
}

}  // namespace

void ScriptOpenRandom(lua_State* L) {
  lua_getfield(L, LUA_GLOBALSINDEX, "math");
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, MathRandom);
    lua_setfield(L, -2, "random");
    lua_pushcfunction(L, MathRandomSeed);
    lua_setfield(L, -2, "randomseed");
  }
  lua_pop(L, 1);
}
