#pragma once
// The arguments of Script::Call and Script::QueueMessage and the format that
// says how each reaches Lua.
//
// A format is a list of comma-separated tokens without blanks, each naming
// the kind of one argument by its second character:
//   %b bool (passed as int)   %c char (passed as int)   %d int
//   %e Entity* (its id; 0 for null)   %f double   %p pointer (light user
//   value)   %s text (nil for null)
// An empty format passes nothing; an unknown token is skipped and takes no
// argument, and a token past the last argument passes nil.
//
// A format written as a literal (every call the engine makes) is read when
// the program is compiled (ScriptFormat): the call pushes each argument
// straight by its kind, with no text read and no table jump as it runs. A
// format made at run time goes through ScriptRuntimeFormat and is read as
// the call runs, by the same rules. Both push alike, through the one
// ScriptPushArgument.

#include <cstddef>
#include <cstdint>
#include <lua.hpp>
#include <type_traits>
#include <utility>

#include "core/script/ScriptNumbers.h"

// One argument as the caller passed it: an integer (bool, char, enum and
// every integer type), a number (float, double) or a pointer (texts,
// entities, anything else). The format's token says how it reaches Lua; a
// value of another kind than its token wants is converted where that makes
// sense (an integer for %f, a number for %d) and passes nil where it does
// not (a number for %s).
class ScriptArgument {
 public:
  enum Kind : uint8_t { kInteger, kNumber, kPointer };

  template <class T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
  ScriptArgument(T value) : kind(kInteger), integer(int64_t(value)) {}
  template <class T>
    requires std::is_floating_point_v<T>
  ScriptArgument(T value) : kind(kNumber), number(double(value)) {}
  ScriptArgument(const void* value) : kind(kPointer), pointer(value) {}
  ScriptArgument(std::nullptr_t) : kind(kPointer), pointer(nullptr) {}

  Kind kind;
  union {
    int64_t integer;
    double number;
    const void* pointer;
  };
};

constexpr bool IsScriptArgumentToken(char kind) {
  return kind == 'b' || kind == 'c' || kind == 'd' || kind == 'e' || kind == 'f' || kind == 'p' ||
         kind == 's';
}

// Reads the token starting at `token` (not at the format's end): its kind
// is the second character of a token of two or more ('\0' for a shorter
// one). Returns where the next token starts.
constexpr const char* ScriptReadToken(const char* token, char& kind) {
  // The usual token is two characters ("%d"), followed by a comma or the end.
  if (token[0] != ',' && token[1] && token[1] != ',' && (token[2] == ',' || !token[2])) {
    kind = token[1];
    return token + (token[2] ? 3 : 2);
  }
  const char* end = token;
  while (*end && *end != ',') ++end;
  kind = end - token >= 2 ? token[1] : '\0';
  return *end ? end + 1 : end;
}

// Pushes the id of the entity (0 for null, and until the world has
// installed its reader: Script.h, SetScriptEntityIdFn).
void ScriptPushEntityId(lua_State* L, const void* entity);

// Pushes one argument for a token of kind `kind` (an argument token). Where
// the kind and the argument's own are known when compiling, this is one push.
[[gnu::always_inline]] inline void ScriptPushArgument(lua_State* L, char kind,
                                                      const ScriptArgument& value) {
  const bool integer = value.kind == ScriptArgument::kInteger;
  const bool pointer = value.kind == ScriptArgument::kPointer;
  switch (kind) {
    case 'b':
      if (pointer)
        lua_pushboolean(L, value.pointer != nullptr);
      else
        lua_pushboolean(L, integer ? (value.integer & 0xFF) != 0 : value.number != 0);
      break;
    case 'c':
      if (pointer)
        lua_pushnil(L);
      else
        lua_pushnumber(
            L, static_cast<signed char>(integer ? value.integer : ScriptNumberToInt(value.number)));
      break;
    case 'd':
      if (integer)
        lua_pushnumber(L, int(value.integer));
      else if (pointer)
        lua_pushnil(L);
      else
        lua_pushnumber(L, ScriptNumberToInt(value.number));
      break;
    case 'e':
      ScriptPushEntityId(L, pointer ? value.pointer : nullptr);
      break;
    case 'f':
      if (pointer)
        lua_pushnil(L);
      else
        lua_pushnumber(L, integer ? double(value.integer) : value.number);
      break;
    case 'p':
      if (pointer)
        lua_pushlightuserdata(L, const_cast<void*>(value.pointer));
      else
        lua_pushnil(L);
      break;
    default:  // 's'
      if (pointer && value.pointer)
        lua_pushstring(L, static_cast<const char*>(value.pointer));
      else
        lua_pushnil(L);
      break;
  }
}

// A literal format for the argument types Arguments..., read when compiling:
// the token each argument goes with and how many values the call pushes (a
// token past the last argument adds a nil; an argument past the last token
// is not passed). A format that is not a constant does not compile here:
// such a format is passed as ScriptRuntimeFormat(text).
template <class... Arguments>
class ScriptFormat {
 public:
  consteval ScriptFormat(const char* text) {
    if (!text) return;
    for (const char* token = text; *token;) {
      char kind = '\0';
      token = ScriptReadToken(token, kind);
      if (!IsScriptArgumentToken(kind)) continue;
      if (pushes < kArguments) kinds[pushes] = kind;
      ++pushes;
    }
  }
  // No format: nothing is passed.
  consteval ScriptFormat(std::nullptr_t) {}

  // Values the call pushes, the nils for missing arguments included.
  constexpr int Pushes() const { return pushes; }

  [[gnu::always_inline]] void Push(lua_State* L, const Arguments&... arguments) const {
    PushEach(L, std::index_sequence_for<Arguments...>(), arguments...);
    for (int nil = kArguments; nil < pushes; ++nil) lua_pushnil(L);
  }

 private:
  static constexpr int kArguments = int(sizeof...(Arguments));

  template <size_t... I>
  [[gnu::always_inline]] void PushEach([[maybe_unused]] lua_State* L, std::index_sequence<I...>,
                                       const Arguments&... arguments) const {
    ((kinds[I] ? ScriptPushArgument(L, kinds[I], ScriptArgument(arguments)) : void()), ...);
  }

  // The token kind of each argument; '\0' for one past the last token.
  char kinds[kArguments + 1] = {};
  int pushes = 0;
};

// A format made at run time, read as the call runs.
struct ScriptRuntimeFormat {
  explicit ScriptRuntimeFormat(const char* text) : text(text) {}
  const char* text;
};
