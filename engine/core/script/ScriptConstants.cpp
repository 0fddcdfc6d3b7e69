/*
 * Keeps a table in the Lua registry whose keys are the constant objects, so testing for constancy
 * is one raw lookup. Marking starts from one value and drains a work list held in a second,
 * temporary Lua table, entering each object in the set before looking inside it, which ends
 * cycles. The set must be opened before marking has an effect; until then marking does nothing and
 * the test answers false.
 */
#include "core/script/Script.h"
#include "core/script/ScriptExtensions.h"

namespace {

// Its address is the registry key of the constant set.
const char kConstantSetKey = 0;

const char* const kReservedWords[] = {
    "and",   "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "if",   "in",
    "local", "nil",   "not", "or",   "repeat", "return", "then",  "true", "until",    "while"};

void PushConstantSet(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kConstantSetKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
}

// The set's slot must be absolute, because the pushed copy shifts negative ones.
bool InSet(lua_State* L, int set, int slot) {
  lua_pushvalue(L, slot);
  lua_rawget(L, set);
  const bool found = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return found;
}

void AddToSet(lua_State* L, int set, int slot) {
  lua_pushvalue(L, slot);
  lua_pushboolean(L, 1);
  lua_rawset(L, set);
}

// The walk keeps its own work list instead of recursing, so a deeply nested
// table cannot exhaust the C stack.
struct Marker {
  lua_State* L;
  int set;
  int work;
  int pending = 0;

  // Strings refer to nothing, so they are entered at once; tables and functions wait in the list.
  // An object already in the set is not walked again, so marking a constant table anew misses
  // values added since.
  void Visit(int slot) {
    switch (lua_type(L, slot)) {
      case LUA_TSTRING:
        AddToSet(L, set, slot);
        break;
      case LUA_TTABLE:
      case LUA_TFUNCTION:
        if (InSet(L, set, slot)) break;
        lua_pushvalue(L, slot);
        lua_rawseti(L, work, ++pending);
        break;
      default:
        break;
    }
  }

  void VisitTop() {
    Visit(lua_gettop(L));
    lua_pop(L, 1);
  }

  void LookInside(int v) {
    if (lua_istable(L, v)) {
      if (lua_getmetatable(L, v)) VisitTop();
      lua_pushnil(L);
      while (lua_next(L, v)) {
        Visit(lua_gettop(L));
        Visit(lua_gettop(L) - 1);
        lua_pop(L, 1);
      }
      return;
    }
    int upvalues = 0;
    const bool cFunction = lua_iscfunction(L, v);
    while (lua_getupvalue(L, v, upvalues + 1)) {
      ++upvalues;
      // A function held as an upvalue is not followed, only a table is.
      if (lua_istable(L, -1)) Visit(lua_gettop(L));
      lua_pop(L, 1);
    }
    // A Lua function's prototype (its constants and names) is kept by the
    // function itself; only its environment is a table worth marking.
    if (!cFunction && upvalues > 0) {
      lua_getfenv(L, v);
      VisitTop();
    }
  }

  void Run(int slot) {
    Visit(slot);
    while (pending > 0) {
      // The entry is cleared before the walk, since LookInside refills the list from this index;
      // the copy on the stack keeps the object alive.
      lua_rawgeti(L, work, pending);
      lua_pushnil(L);
      lua_rawseti(L, work, pending--);
      const int v = lua_gettop(L);
      // An object reached twice before its turn is queued twice; the second copy stops here.
      if (!InSet(L, set, v)) {
        AddToSet(L, set, v);
        LookInside(v);
      }
      lua_pop(L, 1);
    }
  }
};

int TableSetConstant(lua_State* L) {
  const int last = lua_gettop(L);
  if (last == 0 || !lua_istable(L, last)) ScriptTypeError(L, last > 0 ? last : 1, "table");
  ScriptMarkConstant(L, last);
  return 0;
}

int TableIsConstant(lua_State* L) {
  const int last = lua_gettop(L);
  if (last == 0) ScriptArgError(L, 1, "value expected");
  lua_pushboolean(L, ScriptIsConstant(L, last));
  return 1;
}

}  // namespace

void ScriptOpenConstants(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kConstantSetKey));
  lua_newtable(L);
  for (const char* word : kReservedWords) {
    lua_pushstring(L, word);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
  }
  lua_rawset(L, LUA_REGISTRYINDEX);

  lua_getfield(L, LUA_GLOBALSINDEX, "table");
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, TableSetConstant);
    lua_setfield(L, -2, "setconstant");
    lua_pushcfunction(L, TableIsConstant);
    lua_setfield(L, -2, "isconstant");
  }
  lua_pop(L, 1);
}

void ScriptMarkConstant(lua_State* L, int slot) {
  const int top = lua_gettop(L);
  // With five values on the stack, -1 becomes 5; pseudo-indices stay as they are.
  if (slot < 0 && slot > LUA_REGISTRYINDEX) slot = top + slot + 1;
  lua_checkstack(L, 10);
  PushConstantSet(L);
  if (lua_istable(L, -1)) {
    lua_newtable(L);
    Marker marker{L, top + 1, top + 2};
    marker.Run(slot);
  }
  lua_settop(L, top);
}

bool ScriptIsConstant(lua_State* L, int slot) {
  // Type codes below LUA_TSTRING are none, nil, boolean, light user data and number.
  if (lua_type(L, slot) < LUA_TSTRING) return false;
  const int top = lua_gettop(L);
  if (slot < 0 && slot > LUA_REGISTRYINDEX) slot = top + slot + 1;
  PushConstantSet(L);
  const bool found = lua_istable(L, -1) && InSet(L, top + 1, slot);
  lua_settop(L, top);
  return found;
}
