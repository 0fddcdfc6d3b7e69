#include "core/script/lib/ScriptText.h"

#include "core/script/Script.h"

void ScriptRunText(lua_State* L, const char* text) {
  if (!L || !text) return;
  const int top = lua_gettop(L);
  // The copy lives on the stack, so an error raised later leaks nothing.
  const char* plain = luaL_gsub(L, text, "%%", "%");
  Script(L).DoBuffer(plain, plain);
  lua_settop(L, top);
}
