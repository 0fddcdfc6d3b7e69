#include "net/device/GameHooks.h"

#include "core/base/String.h"
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"

namespace gamehooks {

namespace {

void Push(lua_State* L, const HookArgument& a) {
  switch (a.kind) {
    case HookArgument::kText:
      if (a.text)
        lua_pushstring(L, a.text);
      else
        lua_pushnil(L);
      break;
    case HookArgument::kInteger:
      lua_pushnumber(L, lua_Number(a.integer));
      break;
    case HookArgument::kBoolean:
      lua_pushboolean(L, a.integer != 0);
      break;
  }
}

// The error object on top goes to _ALERT (the engine's log without one, or
// when _ALERT fails itself); popped.
void Alert(lua_State* L) {
  const char* text = lua_tostring(L, -1);
  if (!text) text = "(error object is not a string)";
  lua_getglobal(L, "_ALERT");
  if (lua_isfunction(L, -1)) {
    lua_pushstring(L, text);
    if (lua_pcall(L, 1, 0, 0) != 0) {
      GEngineLog.Write(text);
      lua_pop(L, 1);
    }
  } else {
    lua_pop(L, 1);
    GEngineLog.Write(text);
  }
  lua_pop(L, 1);
}

// The function below `count` arguments and `self` (when given) is called.
bool CallHook(lua_State* L, int count, int results) {
  if (ScriptProtectedCall(L, count, results) == 0) return true;
  Alert(L);
  return false;
}

// The global function pushed with its arguments; false, with the stack as
// it was at `top`, when the scripts define none.
bool PushGlobal(lua_State* L, int top, const char* function,
                std::initializer_list<HookArgument> arguments) {
  lua_getglobal(L, function);
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, top);
    return false;
  }
  for (const HookArgument& a : arguments) Push(L, a);
  return true;
}

}  // namespace

HookArgument::HookArgument(const String& s) : kind(kText), text(s.AsChar() ? s.AsChar() : "") {}

bool CallGame(const char* method, std::initializer_list<HookArgument> arguments) {
  lua_State* L = GScript.GetState();
  if (!L) return false;
  const int top = lua_gettop(L);
  lua_getglobal(L, "Game");
  if (!lua_istable(L, -1)) {
    lua_settop(L, top);
    return false;
  }
  lua_getfield(L, -1, method);
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, top);
    return false;
  }
  lua_pushvalue(L, -2);  // self
  for (const HookArgument& a : arguments) Push(L, a);
  const bool ran = CallHook(L, int(arguments.size()) + 1, 0);
  lua_settop(L, top);
  return ran;
}

int64_t CallForInteger(const char* function, std::initializer_list<HookArgument> arguments,
                       int64_t otherwise) {
  lua_State* L = GScript.GetState();
  if (!L) return otherwise;
  const int top = lua_gettop(L);
  if (!PushGlobal(L, top, function, arguments)) return otherwise;
  int64_t result = otherwise;
  if (CallHook(L, int(arguments.size()), 1) && lua_type(L, -1) == LUA_TNUMBER) {
    const lua_Number n = lua_tonumber(L, -1);
    if (n >= -2147483648.0 && n <= 2147483647.0) result = int64_t(n);
  }
  lua_settop(L, top);
  return result;
}

bool CallGlobal(const char* function, std::initializer_list<HookArgument> arguments) {
  lua_State* L = GScript.GetState();
  if (!L) return false;
  const int top = lua_gettop(L);
  if (!PushGlobal(L, top, function, arguments)) return false;
  const bool ran = CallHook(L, int(arguments.size()), 0);
  lua_settop(L, top);
  return ran;
}

int32_t LevelMapSize(const String& level) {
  // script calls Game_GetLevelMapSize(level): When a client checks that it has the server's level:
  //   the size the game measures for it (0 without the function).
  return int32_t(CallForInteger("Game_GetLevelMapSize", {level}, 0));
}

void InterpretVariable(const String& name, const String& value) {
  // script calls Game_InterpretVariable(name, value): On a client, for each server variable the
  //   server sends, where the game defines it.
  CallGlobal("Game_InterpretVariable", {name, value});
}

}  // namespace gamehooks
