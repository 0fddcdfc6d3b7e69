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
// handle[key] is a ScriptField: the path from the handle to a field, walked
// on the stack when a getter or the conversion to a ScriptObject takes the
// value, so a chain of reads (handle["Cfg"]["PlayerName"].GetInt()) holds
// nothing in between. A field is used within the expression that made it
// (its members take an rvalue only); to keep a value, store it in a
// ScriptObject, which then holds it. A text read straight from a field lives
// as long as a table of the state holds it (and anything read in one
// expression does until the scripts run again).
//
// Field reads leave the stack as they found it, use at most two slots above
// its top, and allocate nothing once the key is a string the state already
// knows (every key a table holds is). The typed getters do not check the type: GetFloat/GetInt on a
// number, GetString on a string, GetLightUD on a light user value, GetCount and operator[] on a
// table, GetMetatable on a table or full user value. On any other type they return 0, null, an
// empty text or a nil handle.

#include <cstdint>
#include <lua.hpp>
#include <utility>

class ScriptField;

class ScriptObject {
 public:
  ScriptObject() = default;
  // Copies the value in the stack slot of L; nil for a null state.
  ScriptObject(lua_State* L, int slot);
  ScriptObject(const ScriptObject& other);
  ScriptObject& operator=(const ScriptObject& other);
  ~ScriptObject();

  // Raw lookups in the held table: a nil value when absent, a value of type
  // LUA_TNONE when the handle holds no table (or the key is null).
  ScriptField operator[](const char* key) const;
  ScriptField operator[](int n) const;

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
  friend class ScriptField;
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

// A field of a ScriptObject's table, or of a field's (see above). Each
// member walks the path from the handle on the stack, reads, and pops what it
// pushed; only the conversion to ScriptObject holds the value it finds.
class ScriptField {
 public:
  ScriptField(const ScriptField&) = delete;
  ScriptField& operator=(const ScriptField&) = delete;

  ScriptField operator[](const char* key) && { return ScriptField(*this, Key{key, 0, true}); }
  ScriptField operator[](int n) && { return ScriptField(*this, Key{nullptr, n, false}); }
  operator ScriptObject() &&;

  float GetFloat() &&;
  int GetInt() &&;
  const char* GetString() &&;
  bool GetBool() &&;
  void* GetLightUD() &&;
  int GetType() &&;
  bool IsNumber() && { return std::move(*this).GetType() == LUA_TNUMBER; }
  bool IsString() && { return std::move(*this).GetType() == LUA_TSTRING; }
  bool IsBool() && { return std::move(*this).GetType() == LUA_TBOOLEAN; }
  bool IsFunction() && { return std::move(*this).GetType() == LUA_TFUNCTION; }
  bool IsLightUD() && { return std::move(*this).GetType() == LUA_TLIGHTUSERDATA; }
  bool IsTable() && { return std::move(*this).GetType() == LUA_TTABLE; }
  bool IsNil() && {
    const int type = std::move(*this).GetType();
    return type == LUA_TNIL || type == LUA_TNONE;
  }
  int GetCount() &&;
  ScriptObject GetMetatable() &&;
  void PushValue() &&;
  lua_State* GetState() && { return state; }

 private:
  friend class ScriptObject;
  struct Key {
    const char* text;  // null with isText: a null key, which finds nothing
    int n;
    bool isText;
  };
  ScriptField(const ScriptObject& root, Key key)
      : root(&root), state(root.state), serial(root.serial), key(key) {}
  ScriptField(const ScriptField& parent, Key key)
      : parent(&parent), state(parent.state), serial(parent.serial), key(key) {}
  // Pushes the table holding the field and the field's value and returns
  // the value's type; pushes nothing and returns LUA_TNONE when the path
  // meets no table (or a null key, or a closed state).
  int Push() const;
  // Push, then `read(type)` of the value on the top, then the pop; `otherwise`
  // when the path meets no table.
  template <class T, class Read>
  T ReadValue(T otherwise, Read read) const;

  // The handle of the first step, or the field before this one; both live
  // to the end of the expression.
  const ScriptObject* root = nullptr;
  const ScriptField* parent = nullptr;
  lua_State* state;
  uint32_t serial;
  Key key;
};

inline ScriptField ScriptObject::operator[](const char* key) const {
  return ScriptField(*this, ScriptField::Key{key, 0, true});
}
inline ScriptField ScriptObject::operator[](int n) const {
  return ScriptField(*this, ScriptField::Key{nullptr, n, false});
}

// A setting's switch: a boolean as it is, a number on when it is not 0;
// anything else (nil among them) gives `otherwise`.
inline bool ScriptSwitch(const ScriptObject& value, bool otherwise) {
  if (value.IsBool()) return value.GetBool();
  if (value.IsNumber()) return value.GetFloat() != 0.0f;
  return otherwise;
}
