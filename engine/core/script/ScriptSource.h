#pragma once
// Source text only: the one way the engine turns text into Lua functions.
//
// Lua 5.1 runs precompiled (binary) chunks without verifying them, and a
// crafted one corrupts memory. Nothing in the game needs them, so every
// loader refuses a chunk whose first byte is the language's binary signature
// (ESC), with the error "attempt to load a binary chunk (only source text is
// accepted)", prefixed by the chunk's name when it has a readable one:
//   - the engine's own runs (Script::DoFile, DoString, DoBuffer) load through
//     ScriptLoadBuffer;
//   - ScriptOpenSourceOnly replaces the base library's load, loadstring,
//     loadfile and dofile with forms that load through the same check and
//     otherwise behave as the language's own (results, error texts, "#" first
//     lines of files, standard input for a missing file name).
// string.dump is left alone: making binary chunks is harmless.
//
// Each function returns 0 with the compiled function pushed, or a non-zero
// status with the error message pushed, as lua_load does.

#include <cstddef>
#include <lua.hpp>

int ScriptLoadBuffer(lua_State* L, const char* text, size_t length, const char* chunkName);
// Any reader: its first non-empty piece decides.
int ScriptLoad(lua_State* L, lua_Reader reader, void* data, const char* chunkName);
// A file from disk, or standard input for null, as luaL_loadfile reads it.
int ScriptLoadFile(lua_State* L, const char* fileName);

// Replaces load, loadstring, loadfile and dofile; the base library must be
// open.
void ScriptOpenSourceOnly(lua_State* L);
