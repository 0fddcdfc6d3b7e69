#pragma once
// ScriptObject: a handle on one Lua value, for engine code that reads the
// scripts' configuration tables (Cfg, Tweak, TXT, MPCfg ...) by field, e.g.
//   GScript.Globals()["Cfg"]["PlayerName"].GetString()
//
// A handle holds a copy of the value taken when it was made: it does not
// follow later changes of the table it was read from, and its setters change
// only the handle's own copy, never a table of the state. Strings, tables,
// functions, user values and threads are held through a registry reference,
// so the object stays alive as long as a handle holds it; a handle that
// outlives its state is harmless (it lets go of nothing).
//
// Field reads leave the stack as they found it and allocate nothing once
// the key is a string the state already knows (every key a table holds is).
// The typed getters do not check the type: GetFloat/GetInt on a number,
// GetString on a string, GetLightUD on a light user value, GetCount and
// operator[] on a table, GetMetatable on a table or full user value. On any
// other type they return 0, null, an empty text or a nil handle.

#include <cstdint>
#include <lua.hpp>

class ScriptObject {
 public:
  ScriptObject() = default;
  // Copies the value in the stack slot of L; nil for a null state.
  ScriptObject(lua_State* L, int slot);
  ScriptObject(const ScriptObject& other);
  ScriptObject& operator=(const ScriptObject& other);
  ~ScriptObject();

  // Raw lookups in the held table; a nil handle when absent.
  ScriptObject operator[](const char* key) const;
  ScriptObject operator[](int n) const;

  float GetFloat() const;
  int GetInt() const;             // truncated toward zero, saturating
  const char* GetString() const;  // owned by the state, zero-terminated
  bool GetBool() const;           // false only for nil and false
  void* GetLightUD() const;
  int GetType() const { return type; }

  // Exact type tests: a number is not a string here.
  bool IsNumber() const { return type == LUA_TNUMBER; }
  bool IsString() const { return type == LUA_TSTRING; }
  bool IsBool() const { return type == LUA_TBOOLEAN; }
  bool IsFunction() const { return type == LUA_TFUNCTION; }
  bool IsLightUD() const { return type == LUA_TLIGHTUSERDATA; }
  bool IsTable() const { return type == LUA_TTABLE; }
  bool IsNil() const { return type == LUA_TNIL || type == LUA_TNONE; }

  // The table's element count by the language's size rule.
  int GetCount() const;
  ScriptObject GetMetatable() const;

  void SetNil();
  void SetBool(bool value);
  void SetInteger(int value);
  void SetFloat(double value);
  // Makes the text a string of the handle's state; null makes the handle nil.
  void SetString(const char* text);
  // Copies the value in the stack slot of L into the handle.
  void SetTObject(lua_State* L, int slot);

  // Pushes the held value onto the stack of GetState() (nil for an empty
  // handle).
  void PushValue() const;
  // For a state opened by the engine, its main thread, also when the handle
  // was made on a coroutine (which may be collected while the handle lives).
  lua_State* GetState() const { return state; }

 private:
  void Drop();
  void CopyFrom(const ScriptObject& other);

  lua_State* state = nullptr;
  int32_t type = LUA_TNONE;
  union {
    double number;
    int boolean;
    void* pointer;       // light user value
    const void* object;  // a collectable: its address, or a string's characters
  } payload{};
  int ref = LUA_NOREF;  // registry reference of a collectable
  uint32_t serial = 0;  // of the state the reference lives in
};
