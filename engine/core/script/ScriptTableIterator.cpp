/*
 * Walks a table by handing the last key back to lua_next. The key is the whole position, so a nil
 * key makes the next step start at the first pair.
 */
#include "core/script/ScriptTableIterator.h"

ScriptTableIterator::ScriptTableIterator(const ScriptObject& table, bool start) : table(table) {
  if (start && !Step()) finished = true;
}

bool ScriptTableIterator::Step() {
  lua_State* L = table.GetState();
  if (!L || !table.IsTable()) {
    key.SetNil();
    value.SetNil();
    return false;
  }
  table.PushValue();
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  if (key.IsNil())
    lua_pushnil(L);
  else
    key.PushValue();
  if (!lua_next(L, -2)) {
    // Key and value keep the last pair, so a further step ends again.
    lua_pop(L, 1);
    return false;
  }
  value.SetTObject(L, -1);
  key.SetTObject(L, -2);
  // lua_next put a key and a value in the old key's place, so with the table three slots go.
  lua_pop(L, 3);
  return true;
}

bool ScriptTableIterator::Next() {
  if (Step()) return true;
  finished = true;
  return false;
}

void ScriptTableIterator::Reset() {
  key.SetNil();
  if (!Step()) finished = true;
}

void ScriptTableIterator::Invalidate() {
  key.SetNil();
  value.SetNil();
}
