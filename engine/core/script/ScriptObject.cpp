/*
 * Copies Lua values into engine-side handles and reads table fields by walking a path on the Lua
 * stack. SetTObject keeps plain values in the payload and holds collectable ones under a registry
 * key; Drop releases that key, and CopyFrom takes a new one for each copy. ScriptField::Push walks
 * from the root handle to the field and leaves the last table and the value on the stack, which
 * the field's readers then pop. Before a held value is fetched from the registry, the serial is
 * checked, as the state may have closed.
 */
#include "core/script/ScriptObject.h"

#include "core/script/ScriptHeap.h"
#include "core/script/ScriptNumbers.h"

namespace {

// Relies on the order of Lua's type constants: nil, boolean, light user data and number lie below
// LUA_TSTRING, while tables, functions, full user data and threads lie above it.
bool IsCollectable(int type) { return type >= LUA_TSTRING; }

}  // namespace

ScriptObject::ScriptObject(lua_State* L, int slot) { SetTObject(L, slot); }

ScriptObject::ScriptObject(const ScriptObject& other) { CopyFrom(other); }

ScriptObject& ScriptObject::operator=(const ScriptObject& other) {
  // On self-assignment, Drop would release the very key that CopyFrom has to read.
  if (this != &other) {
    Drop();
    CopyFrom(other);
  }
  return *this;
}

ScriptObject::~ScriptObject() { Drop(); }

void ScriptObject::Drop() {
  // When the state has closed, the key is just forgotten. Drop leaves state and serial in place,
  // so that a later SetString still knows where to make its string.
  if (ref != LUA_NOREF && state && ScriptStateIsOpen(serial)) ScriptReleaseValue(state, ref);
  ref = LUA_NOREF;
  type = LUA_TNIL;
  payload.number = 0;
}

void ScriptObject::CopyFrom(const ScriptObject& other) {
  state = other.state;
  type = other.type;
  payload = other.payload;
  serial = other.serial;
  // The key is not shared: each handle releases its own, so dropping one copy cannot take the
  // value from another. If no new key can be taken, the copy becomes nil.
  ref = LUA_NOREF;
  if (!IsCollectable(type)) return;
  if (other.ref == LUA_NOREF || !state || !ScriptStateIsOpen(serial)) {
    type = LUA_TNIL;
    return;
  }
  ScriptPushHeldValue(state, other.ref);
  ref = ScriptHoldValue(state, -1);
  lua_pop(state, 1);
}

void ScriptObject::SetTObject(lua_State* L, int slot) {
  // Must come before state and serial change, because the old key belongs to the old state.
  Drop();
  // A coroutine may be collected while the handle lives on; the main thread
  // of a state opened here lives as long as the state.
  const ScriptStateData* data = ScriptStateDataOf(L);
  state = data ? data->mainThread : L;
  serial = data ? data->serial : 0;
  if (!L) return;
  // The value is read from L, not from state: for a coroutine the slot lies on its own stack, not
  // the main thread's.
  type = lua_type(L, slot);
  switch (type) {
    case LUA_TNONE:
      type = LUA_TNIL;
      break;
    case LUA_TNIL:
      break;
    case LUA_TBOOLEAN:
      payload.boolean = lua_toboolean(L, slot);
      break;
    case LUA_TNUMBER:
      payload.number = lua_tonumber(L, slot);
      break;
    case LUA_TLIGHTUSERDATA:
      payload.pointer = lua_touserdata(L, slot);
      break;
    case LUA_TSTRING:
      // Only the address of the characters is kept. It stays valid because the string is held
      // below and Lua does not move strings.
      payload.object = lua_tostring(L, slot);
      break;
    default:
      payload.object = lua_topointer(L, slot);
      break;
  }
  // The registry is shared by all threads of a state, so a key taken through a coroutine can be
  // read later through the main thread.
  if (IsCollectable(type)) ref = ScriptHoldValue(L, slot);
}

void ScriptObject::PushValue() const {
  if (!state || !ScriptStateIsOpen(serial)) return;
  switch (type) {
    case LUA_TBOOLEAN:
      lua_pushboolean(state, payload.boolean);
      return;
    case LUA_TNUMBER:
      lua_pushnumber(state, payload.number);
      return;
    case LUA_TLIGHTUSERDATA:
      lua_pushlightuserdata(state, payload.pointer);
      return;
    // Nil ends up here too, and so does a collectable type without a key; both push nil.
    default:
      if (IsCollectable(type) && ref != LUA_NOREF && ScriptStateIsOpen(serial)) {
        ScriptPushHeldValue(state, ref);
        return;
      }
      lua_pushnil(state);
  }
}

float ScriptObject::GetFloat() const { return type == LUA_TNUMBER ? float(payload.number) : 0.0f; }

int ScriptObject::GetInt() const {
  return type == LUA_TNUMBER ? ScriptNumberToInt(payload.number) : 0;
}

// The text lives in its state: once the state is closed it is gone.
const char* ScriptObject::GetString() const {
  if (type != LUA_TSTRING || !ScriptStateIsOpen(serial)) return "";
  return static_cast<const char*>(payload.object);
}

// Follows Lua's rule for truth, so the number 0 and an empty string count as true.
bool ScriptObject::GetBool() const {
  if (IsNil()) return false;
  if (type == LUA_TBOOLEAN) return payload.boolean != 0;
  return true;
}

void* ScriptObject::GetLightUD() const {
  return type == LUA_TLIGHTUSERDATA ? payload.pointer : nullptr;
}

int ScriptObject::GetCount() const {
  if (type != LUA_TTABLE || ref == LUA_NOREF || !ScriptStateIsOpen(serial)) return 0;
  ScriptPushHeldValue(state, ref);
  // Tested again because a script can reach the registry and replace what the key holds.
  const int count = lua_istable(state, -1) ? int(lua_objlen(state, -1)) : 0;
  lua_pop(state, 1);
  return count;
}

ScriptObject ScriptObject::GetMetatable() const {
  ScriptObject result;
  // Even a nil result carries the state, so SetString works on it.
  result.state = state;
  result.serial = serial;
  if ((type != LUA_TTABLE && type != LUA_TUSERDATA) || ref == LUA_NOREF ||
      !ScriptStateIsOpen(serial))
    return result;
  ScriptPushHeldValue(state, ref);
  // lua_getmetatable pushes nothing when there is no metatable, so the inner pop belongs to this
  // branch alone.
  if (lua_getmetatable(state, -1)) {
    result.SetTObject(state, -1);
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
  return result;
}

void ScriptObject::SetNil() { Drop(); }

void ScriptObject::SetBool(bool value) {
  Drop();
  type = LUA_TBOOLEAN;
  payload.boolean = value ? 1 : 0;
}

void ScriptObject::SetInteger(int value) { SetFloat(value); }

void ScriptObject::SetFloat(double value) {
  Drop();
  type = LUA_TNUMBER;
  payload.number = value;
}

void ScriptObject::SetString(const char* text) {
  Drop();
  // A handle that was never given a state has nowhere to make the string and stays nil.
  if (!text || !state || !ScriptStateIsOpen(serial)) return;
  lua_pushstring(state, text);
  // SetTObject takes a key of its own for the string, so the stack copy can be popped afterwards.
  SetTObject(state, -1);
  lua_pop(state, 1);
}

// For root["Cfg"]["PlayerName"] the parent step leaves root's table and Cfg; Cfg then replaces the
// table below it, and the lookup adds the value. The stack therefore grows by two however long the
// path is. Each failing branch pops what is left, since LUA_TNONE tells callers that there is
// nothing to pop.
int ScriptField::Push() const {
  if (key.isText && !key.text) return LUA_TNONE;
  if (parent) {
    const int type = parent->Push();
    if (type == LUA_TNONE) return LUA_TNONE;
    lua_replace(state, -2);  // the parent's table goes, its value stays
    if (type != LUA_TTABLE) {
      lua_pop(state, 1);
      return LUA_TNONE;
    }
  } else {
    if (root->type != LUA_TTABLE || root->ref == LUA_NOREF || !ScriptStateIsOpen(serial))
      return LUA_TNONE;
    // The scripts reach the registry (getregistry) and may have put anything
    // under the handle's key.
    ScriptPushHeldValue(state, root->ref);
    if (!lua_istable(state, -1)) {
      lua_pop(state, 1);
      return LUA_TNONE;
    }
  }
  if (key.isText) {
    lua_pushstring(state, key.text);
    // A raw read runs no metamethod, so no script code is started by a field read. An absent key
    // gives nil with both entries pushed, unlike LUA_TNONE.
    lua_rawget(state, -2);
  } else {
    lua_rawgeti(state, -1, key.n);
  }
  return lua_type(state, -1);
}

ScriptField::operator ScriptObject() && {
  ScriptObject result;
  result.state = state;
  result.serial = serial;
  if (Push() != LUA_TNONE) {
    // The value has to be held before the pop takes it off the stack.
    result.SetTObject(state, -1);
    lua_pop(state, 2);
  }
  return result;
}

template <class T, class Read>
T ScriptField::ReadValue(T otherwise, Read read) const {
  const int type = Push();
  if (type == LUA_TNONE) return otherwise;
  // `read` runs while the value is still on top and must leave the stack balanced, since exactly
  // two entries are popped after it.
  const T value = read(type);
  lua_pop(state, 2);
  return value;
}

float ScriptField::GetFloat() && {
  return ReadValue(0.0f, [this](int type) {
    return type == LUA_TNUMBER ? float(lua_tonumber(state, -1)) : 0.0f;
  });
}

int ScriptField::GetInt() && {
  return ReadValue(0, [this](int type) {
    return type == LUA_TNUMBER ? ScriptNumberToInt(lua_tonumber(state, -1)) : 0;
  });
}

const char* ScriptField::GetString() && {
  return ReadValue<const char*>(
      "", [this](int type) { return type == LUA_TSTRING ? lua_tostring(state, -1) : ""; });
}

// A path that meets no table gives false, just as a nil field does.
bool ScriptField::GetBool() && {
  return ReadValue(false, [this](int type) {
    return type != LUA_TNIL && (type != LUA_TBOOLEAN || lua_toboolean(state, -1));
  });
}

void* ScriptField::GetLightUD() && {
  return ReadValue<void*>(nullptr, [this](int type) {
    return type == LUA_TLIGHTUSERDATA ? lua_touserdata(state, -1) : nullptr;
  });
}

int ScriptField::GetType() && {
  return ReadValue(int(LUA_TNONE), [](int type) { return type; });
}

int ScriptField::GetCount() && {
  return ReadValue(
      0, [this](int type) { return type == LUA_TTABLE ? int(lua_objlen(state, -1)) : 0; });
}

ScriptObject ScriptField::GetMetatable() && {
  // The temporary handle holds the value while its metatable is read, and releases it on return.
  return ScriptObject(std::move(*this)).GetMetatable();
}

void ScriptField::PushValue() && {
  if (!state || !ScriptStateIsOpen(serial)) return;
  // Leaves one value on either branch: nil for a broken path, else the field's value moved down
  // over its table.
  if (Push() == LUA_TNONE)
    lua_pushnil(state);
  else
    lua_replace(state, -2);
}
