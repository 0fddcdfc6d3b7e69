#include "core/script/ScriptSource.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kBinarySignature = LUA_SIGNATURE[0];

// The chunk's name as the message shows it: without the language's '=' or
// '@' mark, and left out when it is the chunk itself (loadstring and
// DoString name a chunk by its text, here a run of binary bytes).
int RefuseBinary(lua_State* L, const char* chunkName) {
  const char* name = chunkName ? chunkName : "";
  if (*name == '=' || *name == '@') ++name;
  std::string text;
  if (static_cast<unsigned char>(*name) >= ' ' && *name != kBinarySignature) {
    text.assign(name, strnlen(name, LUA_IDSIZE));
    text += ": ";
  }
  text += "attempt to load a binary chunk (only source text is accepted)";
  lua_pushlstring(L, text.data(), text.size());
  return LUA_ERRSYNTAX;
}

struct CheckedReader {
  lua_Reader inner;
  void* data;
  const char* chunkName;
  bool decided;
};

// The language looks at the first byte it is given to choose between source
// and binary; an empty piece gives it none, so the first non-empty piece
// decides. Raising here is safe: the language calls its reader inside its own
// protected parse, and lua_load returns the error.
const char* ReadChecked(lua_State* L, void* data, size_t* size) {
  auto* reader = static_cast<CheckedReader*>(data);
  const char* piece = reader->inner(L, reader->data, size);
  if (!reader->decided && piece && *size > 0) {
    reader->decided = true;
    if (piece[0] == kBinarySignature) {
      RefuseBinary(L, reader->chunkName);
      lua_error(L);
    }
  }
  return piece;
}

struct FileReader {
  FILE* file;
  bool extraLine;
  char buffer[LUAL_BUFFERSIZE];
};

const char* ReadFile(lua_State*, void* data, size_t* size) {
  auto* reader = static_cast<FileReader*>(data);
  if (reader->extraLine) {
    // The "#" line that was skipped still counts, so line numbers hold.
    reader->extraLine = false;
    *size = 1;
    return "\n";
  }
  if (std::feof(reader->file)) return nullptr;
  *size = std::fread(reader->buffer, 1, sizeof(reader->buffer), reader->file);
  return *size > 0 ? reader->buffer : nullptr;
}

// "cannot <what> <file>: <reason>"; the name slot is removed.
int FileError(lua_State* L, const char* what, int nameSlot) {
  const char* reason = std::strerror(errno);
  const char* name = lua_tostring(L, nameSlot) + 1;
  lua_pushfstring(L, "cannot %s %s: %s", what, name, reason);
  lua_remove(L, nameSlot);
  return LUA_ERRFILE;
}

int LoadResult(lua_State* L, int status) {
  if (status == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int LuaLoadString(lua_State* L) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  const char* chunkName = luaL_optstring(L, 2, text);
  return LoadResult(L, ScriptLoadBuffer(L, text, length, chunkName));
}

int LuaLoadFile(lua_State* L) {
  return LoadResult(L, ScriptLoadFile(L, luaL_optstring(L, 1, nullptr)));
}

// load(f [, name]): f is called for the pieces; each piece is kept in this
// slot while the parser reads it.
constexpr int kPieceSlot = 3;

const char* ReadFromFunction(lua_State* L, void*, size_t* size) {
  luaL_checkstack(L, 2, "too many nested functions");
  lua_pushvalue(L, 1);
  lua_call(L, 0, 1);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    *size = 0;
    return nullptr;
  }
  if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
  lua_replace(L, kPieceSlot);
  return lua_tolstring(L, kPieceSlot, size);
}

int LuaLoad(lua_State* L) {
  const char* chunkName = luaL_optstring(L, 2, "=(load)");
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_settop(L, kPieceSlot);
  return LoadResult(L, ScriptLoad(L, ReadFromFunction, nullptr, chunkName));
}

int LuaDoFile(lua_State* L) {
  const char* fileName = luaL_optstring(L, 1, nullptr);
  const int top = lua_gettop(L);
  if (ScriptLoadFile(L, fileName) != 0) lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - top;
}

}  // namespace

int ScriptLoadBuffer(lua_State* L, const char* text, size_t length, const char* chunkName) {
  if (length > 0 && text[0] == kBinarySignature) return RefuseBinary(L, chunkName);
  return luaL_loadbuffer(L, text, length, chunkName);
}

int ScriptLoad(lua_State* L, lua_Reader reader, void* data, const char* chunkName) {
  CheckedReader checked{reader, data, chunkName, false};
  return lua_load(L, ReadChecked, &checked, chunkName);
}

int ScriptLoadFile(lua_State* L, const char* fileName) {
  const int nameSlot = lua_gettop(L) + 1;
  FileReader reader{};
  if (fileName) {
    lua_pushfstring(L, "@%s", fileName);
    reader.file = std::fopen(fileName, "r");
    if (!reader.file) return FileError(L, "open", nameSlot);
  } else {
    lua_pushliteral(L, "=stdin");
    reader.file = stdin;
  }
  int c = std::getc(reader.file);
  if (c == '#') {
    // A first line "#!..." of a file made executable is skipped.
    reader.extraLine = true;
    while ((c = std::getc(reader.file)) != EOF && c != '\n') {
    }
    if (c == '\n') c = std::getc(reader.file);
  }
  int status;
  if (c == kBinarySignature) {
    // The language would reopen such a file as binary, "#" line or not.
    status = RefuseBinary(L, lua_tostring(L, nameSlot));
  } else {
    std::ungetc(c, reader.file);
    status = ScriptLoad(L, ReadFile, &reader, lua_tostring(L, nameSlot));
  }
  const bool readError = std::ferror(reader.file) != 0;
  if (fileName) std::fclose(reader.file);
  if (readError) {
    lua_settop(L, nameSlot);
    return FileError(L, "read", nameSlot);
  }
  lua_remove(L, nameSlot);
  return status;
}

void ScriptOpenSourceOnly(lua_State* L) {
  lua_register(L, "load", LuaLoad);
  lua_register(L, "loadstring", LuaLoadString);
  lua_register(L, "loadfile", LuaLoadFile);
  lua_register(L, "dofile", LuaDoFile);
}
