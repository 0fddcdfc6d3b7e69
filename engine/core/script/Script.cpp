#include "core/script/Script.h"
#include "core/script/ScriptReportedCall.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/FatalExit.h"
#include "core/base/MessageSink.h"
#include "core/base/String.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/script/ScriptExtensions.h"
#include "core/script/ScriptHeap.h"
#include "core/script/ScriptNumbers.h"
#include "core/script/ScriptObject.h"
#include "core/script/ScriptSource.h"
#include "core/script/lib/ScriptInterface.h"
#include "core/system/diagnostics/EngineLog.h"

Script GScript;

namespace {

ScriptEntityIdFn gEntityIdFn = nullptr;
unsigned gErrorsReported = 0;

// The error message of the run that is ending the process, kept for the
// exit reason: the trace handed to _ALERT does not carry it.
std::string gFatalMessage;

// Reads a whole script file through GFileMan, so packs and folders are
// searched alike; the bytes are copied out before the file goes back (a
// pack's entry may live in a buffer the next entry reuses).
bool ReadScriptFile(const char* name, std::vector<char>& text) {
  GFile* file = GFileMan.CreateFileReader(name, "rb");
  if (!file) return false;
  const int32_t size = file->GetSize();
  text.resize(size > 0 ? size_t(size) + 1 : 4096);
  size_t total = 0;
  for (;;) {
    const size_t room = std::min<size_t>(text.size() - total, INT_MAX);
    const int got = file->Read(text.data() + total, int(room));
    if (got <= 0) break;
    total += size_t(got);
    if (total == text.size()) text.resize(text.size() * 2);
  }
  GFileMan.Close(file);
  text.resize(total);
  return true;
}

// The protected half of ScriptPushValueText: the value's __tostring answer.
int CallToString(lua_State* L) {
  if (!luaL_callmeta(L, 1, "__tostring")) return 0;
  return lua_isstring(L, -1) ? 1 : 0;
}

// Where an error was raised: "<source>:<line>" of the innermost script line
// running from stack level `first` on, as the language's own messages name
// it; "" when no script line runs.
std::string PlaceOf(lua_State* L, int first) {
  lua_Debug ar;
  for (int level = first; lua_getstack(L, level, &ar) && lua_getinfo(L, "Sl", &ar); ++level) {
    if (ar.currentline <= 0) continue;
    const char* source = ar.source ? ar.source : "";
    const bool marked = source[0] == '@' || source[0] == '=';
    return std::string(marked ? source + 1 : ar.short_src) + ":" + std::to_string(ar.currentline);
  }
  return "";
}

// Replaces an error value that is no text (error({}), error(), error(true))
// by its text as the language shows it, after the place it was raised at
// (from stack level `first` on), as a text message carries it; an empty
// text gets its place too. A text stays as it is.
void MakeErrorText(lua_State* L, int slot, int first) {
  slot = slot < 0 ? lua_gettop(L) + slot + 1 : slot;
  if (lua_isstring(L, slot) && lua_objlen(L, slot) > 0) return;
  const std::string place = PlaceOf(L, first);
  const bool empty = lua_isstring(L, slot);
  if (!place.empty()) lua_pushfstring(L, "%s: ", place.c_str());
  if (empty)
    lua_pushliteral(L, "(an empty error message)");
  else
    ScriptPushValueText(L, slot);
  if (!place.empty()) lua_concat(L, 2);
  lua_replace(L, slot);
}

// The error value in the slot as text (replaced by it). Its stack has
// unwound: no place is added.
const char* MessageOf(lua_State* L, int slot) {
  slot = slot < 0 ? lua_gettop(L) + slot + 1 : slot;
  if (!lua_isstring(L, slot)) {
    ScriptPushValueText(L, slot);
    lua_replace(L, slot);
  }
  return lua_tostring(L, slot);
}

// The language's own calls of _ALERT: the message as its single argument,
// or the engine's log when the scripts have no _ALERT. When _ALERT fails
// itself, both its message and the one it was given go to the log.
void Alert(lua_State* L, int slot) {
  ++gErrorsReported;
  // _ALERT is handed a text whatever the error was.
  if (!lua_isstring(L, slot)) MessageOf(L, slot);
  lua_getfield(L, LUA_GLOBALSINDEX, "_ALERT");
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, slot);
    ScriptStateData* data = ScriptStateDataOf(L);
    if (data) ++data->runDepth;
    const int status = lua_pcall(L, 1, 0, 0);
    if (data) --data->runDepth;
    if (status) {
      GEngineLog.Write(MessageOf(L, slot));
      GEngineLog.Write(std::string("_ALERT failed: ") + MessageOf(L, -1));
      lua_pop(L, 1);
    }
    return;
  }
  lua_pop(L, 1);
  GEngineLog.Write(MessageOf(L, slot));
}

// Message handler of the outermost calls: runs at the moment of the error,
// before the stack unwinds, and turns the message into the trace
//   "<source>:<line>:<function>\n" per level,
// from the function that raised the error outwards. The source is a file's
// or a named chunk's name without its mark ('@', '='), or, for a chunk
// named by its text (DoFile's and DoString's), the language's own short
// form `[string "..."]`, as its error messages give it. False when no
// function was active (the call itself failed, e.g. of a global that is
// not one).
//
// A deep stack (a runaway recursion stops at the language's limit of about
// 16,000 levels) is named by its first and last levels with the count of
// those left out between, as the language's own traceback does: the trace
// stays a few lines for _ALERT, its box and its log.
constexpr int kTraceFirstLevels = 10;
constexpr int kTraceLastLevels = 11;

// The deepest stack level that exists, found by doubling and halving:
// lua_getstack walks the call list from the top for each level it is
// asked for, so a walk level by level would cost the square of the depth.
int DeepestLevel(lua_State* L) {
  lua_Debug ar;
  int exists = 0, missing = 1;
  while (lua_getstack(L, missing, &ar)) {
    exists = missing;
    if (missing > INT_MAX / 2) return exists;
    missing *= 2;
  }
  while (missing - exists > 1) {
    const int middle = exists + (missing - exists) / 2;
    if (lua_getstack(L, middle, &ar))
      exists = middle;
    else
      missing = middle;
  }
  return lua_getstack(L, exists, &ar) ? exists : -1;
}

// Pushes that trace from stack level `first` outwards ("" when there is no
// such level).
void PushTrace(lua_State* L, int first) {
  luaL_Buffer trace;
  luaL_buffinit(L, &trace);
  const int deepest = DeepestLevel(L);
  const int levels = deepest - first + 1;
  const bool cut = levels > kTraceFirstLevels + kTraceLastLevels + 1;
  lua_Debug ar;
  for (int level = first; level <= deepest; ++level) {
    if (cut && level == first + kTraceFirstLevels) {
      const int skipped = levels - kTraceFirstLevels - kTraceLastLevels;
      lua_pushfstring(L, "...(%d levels left out)\n", skipped);
      luaL_addvalue(&trace);
      level = deepest - kTraceLastLevels;
      continue;
    }
    if (!lua_getstack(L, level, &ar) || !lua_getinfo(L, "Sln", &ar)) break;
    const char* source = ar.source ? ar.source : "";
    const bool marked = source[0] == '@' || source[0] == '=';
    lua_pushfstring(L, "%s:%d:%s\n", marked ? source + 1 : ar.short_src, ar.currentline,
                    ar.name ? ar.name : "?");
    luaL_addvalue(&trace);
  }
  luaL_pushresult(&trace);
}

int TraceHandler(lua_State* L) {
  // Level 1 raised the error.
  MakeErrorText(L, 1, 1);
  gFatalMessage = lua_tostring(L, 1);
  lua_Debug ar;
  // Level 0 is this handler.
  if (!lua_getstack(L, 1, &ar) || !lua_getinfo(L, "Sln", &ar)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  PushTrace(L, 1);
  return 1;
}

// The text of the engine's own run (DoString) in progress, innermost; null
// while none runs.
const char* gEngineText = nullptr;

// The protected half of MissingHook: (path) → the value the path names, read
// as the language reads "a.b.c" (metamethods included).
int ReadPath(lua_State* L) {
  const char* path = lua_tostring(L, 1);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  for (const char* at = path; *at;) {
    const char* end = at + std::strcspn(at, ".:");
    if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushlstring(L, at, size_t(end - at));
    lua_gettable(L, -2);
    lua_remove(L, -2);
    at = *end ? end + 1 : end;
  }
  return 1;
}

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// What a call by the engine of a name that is no function says: the name,
// and what the name is instead (nil: the scripts do not define it).
std::string EngineCalledNoFunction(lua_State* L, const std::string& name, int type) {
  if (type == LUA_TNIL) return "the engine called " + name + ", which the scripts do not define";
  return "the engine called " + name + ", which is a " + lua_typename(L, type) + ", not a function";
}

// For a text the engine runs: the first function it calls by name
// ("Game:Init", "SaveGame:AfterLoadEntities", "Cfg:Load" of
// "Cfg:Load();Tweak:Load()") that the scripts do not define as one, said
// as a call of the engine's is ("the engine called X, which the scripts do
// not define"); "" when each is a function. Statements are read up to the
// text's first quote: what follows is no call of the engine's.
std::string MissingHook(lua_State* L, const char* text) {
  const char* end = text + std::strcspn(text, "'\"[");
  for (const char* at = text; at < end;) {
    while (at < end && (*at == ' ' || *at == '\t' || *at == ';')) ++at;
    const char* name = at;
    while (at < end && IsNameStart(*at)) {
      while (at < end && IsNameChar(*at)) ++at;
      if (at + 1 < end && (*at == '.' || *at == ':') && IsNameStart(at[1]))
        ++at;
      else
        break;
    }
    const std::string path(name, at);
    while (at < end && *at == ' ') ++at;
    if (!path.empty() && at < end && *at == '(') {
      lua_pushcfunction(L, ReadPath);
      lua_pushlstring(L, path.data(), path.size());
      if (lua_pcall(L, 1, 1, 0) != 0) {
        lua_pop(L, 1);
        return "";
      }
      const int type = lua_type(L, -1);
      lua_pop(L, 1);
      if (type != LUA_TFUNCTION) return EngineCalledNoFunction(L, path, type);
    }
    at += std::strcspn(at, ";");
  }
  return "";
}

// Message handler of the protected runs (DoString, DoBuffer, DoFile): the
// message, then "stack traceback:" and the trace as above, in one text for
// _ALERT, as an outermost call's error gives it. An error value that is no
// text is said as the language shows it, with its place. An error raised by
// the text of an engine's run itself, calling a function the scripts lack,
// names it: "stack traceback (the engine called X, which ...):".
int RunTraceHandler(lua_State* L) {
  MakeErrorText(L, 1, 1);
  std::string missing;
  lua_Debug ar;
  if (gEngineText && lua_getstack(L, 1, &ar) && lua_getinfo(L, "S", &ar) && ar.source &&
      std::strcmp(ar.what, "main") == 0 && std::strcmp(ar.source, gEngineText) == 0)
    missing = MissingHook(L, gEngineText);
  if (missing.empty())
    lua_pushliteral(L, "\nstack traceback:\n");
  else
    lua_pushfstring(L, "\nstack traceback (%s):\n", missing.c_str());
  PushTrace(L, 1);
  lua_concat(L, 3);
  return 1;
}

// What a call of a global that is no function says: the name, and what
// the global is instead.
std::string NotAFunction(lua_State* L, const char* function) {
  lua_pushstring(L, function);
  lua_rawget(L, LUA_GLOBALSINDEX);
  const int type = lua_type(L, -1);
  lua_pop(L, 1);
  return EngineCalledNoFunction(L, function, type);
}

// An outermost call failed: the message with the trace goes to _ALERT (the
// script error box, its log and the terminal), a failed call of the
// function itself to the box "Unknown error", then the process ends.
[[noreturn]] void EndAfterCallError(lua_State* L, int status, const char* function) {
  if (status == LUA_ERRRUN && lua_type(L, -1) == LUA_TSTRING) {
    std::string text = gFatalMessage + "\n";
    text += function ? std::string("stack traceback (the engine called ") + function + "):\n"
                     : std::string("stack traceback:\n");
    text += lua_tostring(L, -1);
    lua_pushlstring(L, text.data(), text.size());
    Alert(L, lua_gettop(L));
  } else {
    if (status != LUA_ERRRUN) gFatalMessage = MessageOf(L, -1);
    std::string text = "Unknown error\n";
    if (status == LUA_ERRRUN && function)
      text += NotAFunction(L, function) + " (" + gFatalMessage + ")";
    else
      text += gFatalMessage;
    ShowMessageBox(text.c_str(), "LUA CRITICAL ERROR", kMsgTopMost);
  }
  FatalExit(ExitFailure, gFatalMessage.c_str());
}

// An error with no run active at all: the language has already unwound its
// stack, so there is no call to trace.
int AtPanic(lua_State* L) {
  gFatalMessage = MessageOf(L, -1);
  ShowMessageBox(("Unknown error\n" + gFatalMessage).c_str(), "LUA CRITICAL ERROR", kMsgTopMost);
  FatalExit(ExitFailure, gFatalMessage.c_str());
}

// Slot 1 of the main thread holds the trace handler from Init to Release,
// so an outermost call made at the bottom of the main thread (the engine's
// usual case) names it by position instead of fetching it from the
// registry. What keeps it there:
//   - Init puts it there before anything else is pushed; nothing of the
//     engine sets the top of the main thread below a top it read earlier,
//     and every call, run and read leaves the stack as it found it (or with
//     results above it), errors included;
//   - a slot is numbered from the bottom of the current frame, so inside a C
//     function called from Lua, or on a coroutine, slot 1 is something else.
//     A call therefore checks that slot 1 holds the handler itself (no
//     script can reach that C function, so nothing else can hold it), and
//     otherwise pushes the handler from the registry for the one call, as it
//     does when a host has cleared the whole stack. Either way the call runs
//     under the same handler.
constexpr int kHandlerSlot = 1;

// The outermost call on a state opened here runs protected under the trace
// handler; a call made inside a run (or on a state not opened here) is a
// plain call whose error travels to the run in progress. The caller has
// made room for one value.
[[gnu::always_inline]] inline ScriptCallStart Protect(lua_State* L, ScriptStateData* data) {
  if (!data || data->runDepth > 0) return {nullptr, 0, false, true, nullptr};
  if (lua_tocfunction(L, kHandlerSlot) == TraceHandler)
    return {data, kHandlerSlot, false, true, nullptr};
  lua_rawgeti(L, LUA_REGISTRYINDEX, data->traceHandlerRef);
  return {data, lua_gettop(L), true, true, nullptr};
}

// Calls the function below the top `arguments` values, under protection
// when it is set; an error then ends the process after the trace reached
// _ALERT. A handler the call pushed is taken off again: the stack keeps the
// results only.
[[gnu::always_inline]] inline void Invoke(lua_State* L, const ScriptCallStart& protection,
                                          int arguments, int results) {
  ScriptStateData* data = protection.data;
  if (!data) {
    lua_call(L, arguments, results);
    return;
  }
  ++data->runDepth;
  const int status = lua_pcall(L, arguments, results, protection.handler);
  --data->runDepth;
  if (status) EndAfterCallError(L, status, protection.function);
  if (protection.pushed) lua_remove(L, protection.handler);
}

// Room for `values` more on the stack. A stack at the language's limit is an
// error that goes where every error of the moment goes.
[[gnu::noinline]] void MakeRoom(lua_State* L, int values, const char* caller) {
  if (!lua_checkstack(L, values)) luaL_error(L, "stack overflow (%s)", caller);
}

// The language keeps LUA_MINSTACK slots above the bottom of the current
// frame for C code (at the bottom of a thread, and on every entry into a C
// function), and a frame's room never shrinks while it lasts: only a stack
// filled past that needs asking.
[[gnu::always_inline]] inline void EnsureRoom(lua_State* L, int used, const char* caller) {
  if (used > LUA_MINSTACK) MakeRoom(L, used - lua_gettop(L), caller);
}

// Pushes the global `name`, read through the globals table with metamethods
// as the language's own global lookup does. A name the engine called before
// is pushed from the registry already interned (ScriptStateData::CalledName).
[[gnu::always_inline]] inline void PushGlobal(lua_State* L, ScriptStateData* data,
                                              const char* name) {
  if (!data) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    return;
  }
  const uintptr_t address = reinterpret_cast<uintptr_t>(name);
  ScriptStateData::CalledName& entry =
      data->calledNames[(address ^ address >> 7) % ScriptStateData::kCalledNames];
  if (entry.name == name && std::strcmp(entry.text, name) == 0) {
    ScriptPushHeldValue(L, entry.key);
  } else {
    lua_pushstring(L, name);
    if (entry.key) ScriptReleaseValue(L, entry.key);
    entry.key = ScriptHoldValue(L, -1);
    entry.name = name;
    entry.text = lua_tostring(L, -1);
  }
  lua_gettable(L, LUA_GLOBALSINDEX);
}

// The start every call shares: room for the handler, the function and
// `values` more, the handler when the call runs protected, the function.
[[gnu::always_inline]] inline ScriptCallStart Start(lua_State* L, const char* function, int values,
                                                    const char* caller) {
  ScriptStateData* data = ScriptStateDataOf(L);
  EnsureRoom(L, lua_gettop(L) + 2 + values, caller);
  ScriptCallStart start = Protect(L, data);
  start.function = function;
  PushGlobal(L, data, function);
  return start;
}

// Pushes the arguments of a format, reading it once; `used` is the stack's
// use so far. A token of another kind is skipped and takes no argument; a
// token past the last value pushes nil.
[[gnu::always_inline]] inline int PushArguments(lua_State* L, const char* format,
                                                const ScriptArgument* values, int count,
                                                int used) {
  int pushed = 0;
  for (const char* token = format; *token;) {
    char kind;
    token = ScriptReadToken(token, kind);
    if (!IsScriptArgumentToken(kind)) continue;
    EnsureRoom(L, used + pushed + 1, "Script::Call");
    if (pushed >= count) {
      lua_pushnil(L);
      ++pushed;
      continue;
    }
    ScriptPushArgument(L, kind, values[pushed++]);
  }
  return pushed;
}

// " (asked for at <source>:<line>)": the innermost script line running, as
// the traces name it; "" when no script runs (the engine asked).
std::string AskingPlace(lua_State* L) {
  const std::string place = PlaceOf(L, 0);
  return place.empty() ? place : " (asked for at " + place + ")";
}

// Compiles and runs a text under protection; an error goes to _ALERT and
// leaves nothing on the stack. The chunk's results stay.
// A run error carries the trace from where it was raised (RunTraceHandler);
// a compile error, raised before the text runs, the trace of what asked for
// the run (a script's DoFile), or a line saying the engine did.
bool RunText(lua_State* L, const char* text, size_t length, const char* chunkName,
             bool engineText = false) {
  ScriptStateData* data = ScriptStateDataOf(L);
  lua_pushcfunction(L, RunTraceHandler);
  const int handler = lua_gettop(L);
  if (data) ++data->runDepth;
  int status = ScriptLoadBuffer(L, text, length, chunkName);
  const bool compiled = status == 0;
  const char* outerText = gEngineText;
  if (engineText) gEngineText = chunkName;
  if (compiled) status = lua_pcall(L, 0, LUA_MULTRET, handler);
  gEngineText = outerText;
  if (data) --data->runDepth;
  if (status == 0) {
    lua_remove(L, handler);
    return true;
  }
  lua_remove(L, handler);
  // What the failed run let go of is garbage the language will not collect
  // by itself before _ALERT needs room.
  if (status == LUA_ERRMEM) lua_gc(L, LUA_GCCOLLECT, 0);
  if (!compiled && status != LUA_ERRMEM && lua_isstring(L, -1)) {
    lua_pushliteral(L, "\nstack traceback:\n");
    PushTrace(L, 0);
    if (lua_objlen(L, -1) == 0) {
      lua_pop(L, 1);
      lua_pushliteral(L, "(the engine ran it)\n");
    }
    lua_concat(L, 3);
  }
  Alert(L, lua_gettop(L));
  lua_pop(L, 1);
  return false;
}

// The protected half of ScriptSetField: (table name, field name, value).
int SetFieldOfGlobal(lua_State* L) {
  const char* table = lua_tostring(L, 1);
  lua_getfield(L, LUA_GLOBALSINDEX, table);
  if (lua_isnil(L, -1)) return luaL_error(L, "attempt to index global '%s' (a nil value)", table);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_settable(L, -3);
  return 0;
}

// GetCallStackInfo(level = 0): "source:line - function" of that level (0 is
// this function), or "" when the level does not exist or has no line.
int GetCallStackInfo(lua_State* L) {
  Script script(L);
  const int level = script.GetInt(1, 0);
  lua_Debug ar;
  if (level >= 0 && lua_getstack(L, level, &ar) && lua_getinfo(L, "Sln", &ar) &&
      ar.currentline > 0) {
    lua_pushfstring(L, "%s:%d - %s", ar.short_src, ar.currentline, ar.name ? ar.name : "?");
  } else {
    lua_pushstring(L, "");
  }
  return 1;
}

// print as the language's own (each value through the global tostring,
// separated by tabs, on stdout), the line also going to the engine's log
// file, so the log keeps what the scripts said among its own lines.
int Print(lua_State* L) {
  const int count = lua_gettop(L);
  luaL_checkstack(L, 2 * count + 3, "too many values to print");
  lua_getfield(L, LUA_GLOBALSINDEX, "tostring");
  const int tostring = lua_gettop(L);
  for (int i = 1; i <= count; ++i) {
    if (i > 1) lua_pushliteral(L, "\t");
    lua_pushvalue(L, tostring);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (!lua_isstring(L, -1)) return luaL_error(L, "'tostring' must return a string to 'print'");
  }
  lua_pushliteral(L, "\n");
  lua_concat(L, lua_gettop(L) - tostring);
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  // No Lua error can come from here on.
  std::fwrite(text, 1, length, stdout);
  GEngineLog.WriteBesideTerminal(std::string(text, length));
  return 0;
}

int OpenLibraries(lua_State* L) {
  static const luaL_Reg kLibraries[] = {{"", luaopen_base},
                                        {LUA_TABLIBNAME, luaopen_table},
                                        {LUA_IOLIBNAME, luaopen_io},
                                        {LUA_OSLIBNAME, luaopen_os},
                                        {LUA_STRLIBNAME, luaopen_string},
                                        {LUA_MATHLIBNAME, luaopen_math}};
  for (const luaL_Reg& library : kLibraries) {
    lua_pushcfunction(L, library.func);
    lua_pushstring(L, library.name);
    lua_call(L, 1, 0);
  }
  ScriptOpenSourceOnly(L);
  ScriptOpenConstants(L);
  ScriptOpenRandom(L);
  lua_register(L, "GetCallStackInfo", GetCallStackInfo);
  lua_register(L, "print", Print);
  lua_pushcfunction(L, TraceHandler);
  ScriptStateDataOf(L)->traceHandlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
  ScriptRegisterInterface(L);
  return 0;
}

}  // namespace

namespace {

// An argument error inside a guarded entry, carrying its whole message up
// to the entry's guard; the entry's C++ frames unwind on the way.
struct EntryArgumentError {
  std::string message;
};

// Every registered entry runs under this guard (its C function is the
// closure's upvalue). Lua 5.1 raises errors by long jump, which would skip
// the destructors of what the entry built before reading a bad argument;
// the argument readers throw instead where this guard is the running
// function, and the error is raised here, with nothing left to unwind.
int GuardedEntry(lua_State* L) {
  const auto entry = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
  try {
    return entry(L);
  } catch (const EntryArgumentError& error) {
    lua_pushlstring(L, error.message.data(), error.message.size());
  }
  return lua_error(L);
}

// Whether the running function (the one whose argument is bad) is a
// guarded entry called straight from Lua: only then are the C frames
// between here and its guard all the entry's own.
bool RunningGuardedEntry(lua_State* L) {
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar) || !lua_getinfo(L, "f", &ar)) return false;
  const bool guarded = lua_tocfunction(L, -1) == GuardedEntry;
  lua_pop(L, 1);
  return guarded;
}

// luaL_error's message (the caller's place, then the text), raised by
// throwing to the guard when one runs, else by Lua's long jump.
int RaiseArgumentError(lua_State* L, const char* format, ...) {
  va_list args;
  va_start(args, format);
  luaL_where(L, 1);
  lua_pushvfstring(L, format, args);
  va_end(args);
  lua_concat(L, 2);
  if (RunningGuardedEntry(L)) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    EntryArgumentError error{std::string(text ? text : "", length)};
    lua_pop(L, 1);
    throw error;
  }
  return lua_error(L);
}

}  // namespace

void ScriptPushEntry(lua_State* L, lua_CFunction function) {
  lua_pushlightuserdata(L, reinterpret_cast<void*>(function));
  lua_pushcclosure(L, GuardedEntry, 1);
}

lua_CFunction ScriptEntryFunction(lua_State* L, int slot) {
  const lua_CFunction function = lua_tocfunction(L, slot);
  if (function != GuardedEntry || !lua_getupvalue(L, slot, 1)) return function;
  const auto entry = reinterpret_cast<lua_CFunction>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return entry;
}

int ScriptArgError(lua_State* L, int slot, const char* detail) {
  lua_Debug ar;
  const char* name = "?";
  if (lua_getstack(L, 0, &ar)) {
    lua_getinfo(L, "n", &ar);
    if (ar.namewhat && std::strcmp(ar.namewhat, "method") == 0) {
      --slot;
      if (slot == 0)
        return RaiseArgumentError(L, "calling `%s' on bad self (%s)", ar.name ? ar.name : "?",
                                  detail);
    }
    if (ar.name) name = ar.name;
  }
  return RaiseArgumentError(L, "bad argument #%d to `%s' (%s)", slot, name, detail);
}

int ScriptTypeError(lua_State* L, int slot, const char* expected) {
  const char* detail = lua_pushfstring(L, "%s expected, got %s", expected, luaL_typename(L, slot));
  return ScriptArgError(L, slot, detail);
}

bool ScriptSetField(lua_State* L, const char* table, const char* field) {
  if (!L) return false;
  const int value = lua_gettop(L);
  if (!table || !field || value == 0 || !lua_checkstack(L, 4)) {
    if (value > 0) lua_pop(L, 1);
    return false;
  }
  lua_pushcfunction(L, SetFieldOfGlobal);
  lua_pushstring(L, table);
  lua_pushstring(L, field);
  lua_pushvalue(L, value);
  ScriptStateData* data = ScriptStateDataOf(L);
  if (data) ++data->runDepth;
  const int status = lua_pcall(L, 3, 0, 0);
  if (data) --data->runDepth;
  if (status) Alert(L, lua_gettop(L));
  lua_settop(L, value - 1);
  return status == 0;
}

int ScriptProtectedCall(lua_State* L, int arguments, int results) {
  const int handler = lua_gettop(L) - arguments;
  lua_pushcfunction(L, RunTraceHandler);
  lua_insert(L, handler);
  const int status = lua_pcall(L, arguments, results, handler);
  lua_remove(L, handler);
  return status;
}

const char* ScriptPushValueText(lua_State* L, int slot) {
  slot = slot < 0 && slot > LUA_REGISTRYINDEX ? lua_gettop(L) + slot + 1 : slot;
  switch (lua_type(L, slot)) {
    case LUA_TNONE:
    case LUA_TNIL:
      lua_pushliteral(L, "nil");
      break;
    case LUA_TBOOLEAN:
      lua_pushstring(L, lua_toboolean(L, slot) ? "true" : "false");
      break;
    case LUA_TSTRING:
    case LUA_TNUMBER:
      lua_pushvalue(L, slot);
      break;
    default:
      // Its own __tostring, as tostring asks it; one that fails or gives no
      // text leaves the plain form.
      lua_pushcfunction(L, CallToString);
      lua_pushvalue(L, slot);
      if (lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1)) break;
      lua_pop(L, 1);
      lua_pushfstring(L, "%s: %p", luaL_typename(L, slot), lua_topointer(L, slot));
      break;
  }
  return lua_tostring(L, -1);
}

unsigned ScriptErrorsReported() { return gErrorsReported; }

ScriptEntityIdFn SetScriptEntityIdFn(ScriptEntityIdFn fn) {
  ScriptEntityIdFn previous = gEntityIdFn;
  gEntityIdFn = fn;
  return previous;
}

Script& Script::operator=(const Script& other) {
  if (this != &other) {
    Release();
    state = other.state;
    owner = false;
    index = other.index;
  }
  return *this;
}

bool Script::Init() {
  if (state) return true;
  // Lua reads and writes numbers through the C library: a decimal comma
  // would break every script.
  std::setlocale(LC_NUMERIC, "C");
  lua_State* L = ScriptHeapNewState();
  if (!L) return false;
  lua_atpanic(L, AtPanic);
  if (lua_cpcall(L, OpenLibraries, nullptr) != 0) {
    ScriptHeapCloseState(L);
    return false;
  }
  // Into kHandlerSlot for the state's life.
  lua_rawgeti(L, LUA_REGISTRYINDEX, ScriptStateDataOf(L)->traceHandlerRef);
  state = L;
  owner = true;
  index = 0;
  return true;
}

void Script::Release() {
  if (owner && state) ScriptHeapCloseState(state);
  if (owner) {
    state = nullptr;
    owner = false;
  }
}

bool Script::DoFile(const char* name, bool report) {
  if (!state || !name) return false;
  std::vector<char> text;
  if (!ReadScriptFile(name, text)) {
    if (report)
      ShowMessageBox(("File not found: " + std::string(name) + AskingPlace(state)).c_str(),
                     "Script::DoFile", kMsgTopMost);
    return false;
  }
  const int top = lua_gettop(state);
  RunText(state, text.empty() ? "" : text.data(), text.size(), name);
  lua_settop(state, top);
  return true;
}

void Script::DoString(const char* format, ...) {
  if (!state || !format) return;
  char small[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(small, sizeof(small), format, copy);
  va_end(copy);
  String large;
  const char* text = small;
  if (length >= int(sizeof(small))) {
    large = String::VSprintf(format, args);
    text = large.AsChar();
  }
  va_end(args);
  if (length < 0) return;
  const int top = lua_gettop(state);
  RunText(state, text, size_t(length), text, true);
  lua_settop(state, top);
}

bool Script::DoBuffer(const char* text, const char* chunkName) {
  if (!state || !text) return false;
  return RunText(state, text, std::strlen(text), chunkName ? chunkName : text);
}

// With results == 0 the stack top is where it was: a call leaves exactly its
// results, and a pushed handler is taken off again.
void Script::CallWith(const char* name, int results, const char* format,
                      const ScriptArgument* values, int count) {
  if (!state || !name) return;
  lua_State* L = state;
  // The handler and the function.
  const int used = lua_gettop(L) + 2;
  const ScriptCallStart start = Start(L, name, 0, "Script::Call");
  const int arguments = format ? PushArguments(L, format, values, count, used) : 0;
  Invoke(L, start, arguments, results);
}

// script calls Game_GetMsg(message, ...), required: For every message below, at once, with the
//   message's values after it: the first place a game hears of collisions, explosions and the like.
void Script::QueueMessageWith(const char* message, const char* format,
                              const ScriptArgument* values, int count) {
  if (!state) return;
  lua_State* L = state;
  // The handler, Game_GetMsg and the message.
  const int used = lua_gettop(L) + 3;
  const ScriptCallStart start = Start(L, "Game_GetMsg", 1, "Script::QueueMessage");
  lua_pushstring(L, message);
  const int arguments = format ? PushArguments(L, format, values, count, used) : 0;
  Invoke(L, start, 1 + arguments, 0);
}

ScriptCallStart Script::StartCall(const char* name, int arguments) {
  if (!state || !name) return {};
  return Start(state, name, arguments, "Script::Call");
}

ScriptCallStart Script::StartMessage(const char* message, int arguments) {
  if (!state) return {};
  const ScriptCallStart start = Start(state, "Game_GetMsg", 1 + arguments, "Script::QueueMessage");
  lua_pushstring(state, message);
  return start;
}

void Script::FinishCall(ScriptCallStart start, int arguments, int results) {
  Invoke(state, start, arguments, results);
}

void ScriptPushEntityId(lua_State* L, const void* entity) {
  lua_pushnumber(L, entity && gEntityIdFn ? gEntityIdFn(static_cast<const Entity*>(entity)) : 0);
}

bool CallScriptReported(Script& script, int arguments, int results) {
  lua_State* L = script.GetState();
  if (!L) return false;
  const int function = lua_gettop(L) - arguments;
  ScriptStateData* data = ScriptStateDataOf(L);
  if (data) ++data->runDepth;
  const int status = lua_pcall(L, arguments, results, 0);
  if (data) --data->runDepth;
  if (status == 0) return true;
  // Reported as a run of text reports it: the message as Lua gave it.
  if (status == LUA_ERRMEM) lua_gc(L, LUA_GCCOLLECT, 0);
  Alert(L, lua_gettop(L));
  lua_settop(L, function - 1);
  return false;
}

void Script::Call(int arguments, int results) {
  if (!state) return;
  lua_State* L = state;
  const int function = lua_gettop(L) - arguments;
  MakeRoom(L, 1, "Script::Call");
  ScriptCallStart protection = Protect(L, ScriptStateDataOf(L));
  if (protection.pushed) {
    // The handler goes below the function.
    lua_insert(L, function);
    protection.handler = function;
  }
  Invoke(L, protection, arguments, results);
}

void Script::RegisterFunction(const char* name, lua_CFunction function) {
  if (!state || !name) return;
  ScriptPushEntry(state, function);
  lua_setfield(state, LUA_GLOBALSINDEX, name);
}

void Script::RegisterLibrary(const char* name, const luaL_Reg* functions, bool constant) {
  if (!state || !name) return;
  lua_State* L = state;
  const int top = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, name);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
  }
  for (const luaL_Reg* entry = functions; entry && entry->name; ++entry) {
    ScriptPushEntry(L, entry->func);
    lua_setfield(L, -2, entry->name);
  }
  if (constant) ScriptMarkConstant(L, -1);
  lua_settop(L, top);
}

const char* Script::GetString(int slot, const char* def) {
  switch (lua_type(state, slot)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return def;
    case LUA_TSTRING:
    case LUA_TNUMBER:
      return lua_tostring(state, slot);
    default:
      ScriptTypeError(state, slot, "string");
      return def;
  }
}

// A 0, none, nil, a string or another value (Script::ReadNumber has read
// every other number).
double Script::ReadZeroOrOther(int slot, double def) {
  const int type = lua_type(state, slot);
  if (type == LUA_TNUMBER) return lua_tonumber(state, slot);
  if (type == LUA_TNONE || type == LUA_TNIL) return def;
  if (!lua_isnumber(state, slot)) ScriptTypeError(state, slot, "number");
  return lua_tonumber(state, slot);
}

bool Script::GetBool(int slot, bool def) {
  if (lua_isnoneornil(state, slot)) return def;
  return lua_toboolean(state, slot) != 0;
}

void* Script::GetLightUD(int slot, void* def) {
  switch (lua_type(state, slot)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return def;
    case LUA_TLIGHTUSERDATA:
    case LUA_TUSERDATA:
      return lua_touserdata(state, slot);
    default:
      return nullptr;
  }
}

int Script::GetType(int slot) { return lua_type(state, slot); }

bool Script::IsNil(int slot) { return lua_isnoneornil(state, slot); }

bool Script::IsString() { return index != 0 && lua_isstring(state, index); }

bool Script::IsNumber() { return index != 0 && lua_isnumber(state, index); }

bool Script::IsFunction() { return index != 0 && lua_isfunction(state, index); }

bool Script::IsTable() { return index != 0 && lua_istable(state, index); }

int Script::GetTop() { return lua_gettop(state); }

void Script::SetTop(int top) { lua_settop(state, top); }

int Script::GetCount(int slot) {
  return lua_istable(state, slot) ? int(lua_objlen(state, slot)) : 0;
}

int Script::GetMetatable(int slot) { return lua_getmetatable(state, slot); }

ScriptObject Script::Globals() {
  if (!state) return ScriptObject();
  return ScriptObject(state, LUA_GLOBALSINDEX);
}

int Script::AbsoluteSlot(int slot) {
  if (slot < 0 && slot > LUA_REGISTRYINDEX) return lua_gettop(state) + slot + 1;
  return slot;
}

Script Script::operator[](const char* key) {
  const int table = AbsoluteSlot(index);
  if (table != 0 && lua_istable(state, table)) {
    lua_pushstring(state, key);
    lua_rawget(state, table);
  } else {
    lua_pushnil(state);
  }
  return Script(state, lua_gettop(state));
}

Script Script::operator[](int n) {
  const int table = AbsoluteSlot(index);
  if (table != 0 && lua_istable(state, table))
    lua_rawgeti(state, table, n);
  else
    lua_pushnil(state);
  return Script(state, lua_gettop(state));
}

Script Script::GetTable(int) { return Script(state, lua_gettop(state)); }

void Script::PushString(const char* text) {
  if (text)
    lua_pushstring(state, text);
  else
    lua_pushnil(state);
}

void Script::PushInt(int value) { lua_pushnumber(state, value); }

void Script::PushFloat(double value) { lua_pushnumber(state, value); }

void Script::PushBool(bool value) { lua_pushboolean(state, value ? 1 : 0); }

void Script::PushNil() { lua_pushnil(state); }

void Script::PushLightUD(void* pointer) { lua_pushlightuserdata(state, pointer); }

int Script::NewTable() {
  lua_newtable(state);
  return lua_gettop(state);
}

void Script::SetTable(int slot) {
  const int table = AbsoluteSlot(slot);
  if (lua_istable(state, table))
    lua_settable(state, table);
  else
    lua_pop(state, 2);
}

int Script::GetGCCount() { return lua_gc(state, LUA_GCCOUNT, 0); }

int Script::GetGCThreshold() {
  ScriptStateData* data = ScriptStateDataOf(state);
  if (data && data->gcThreshold >= 0) return data->gcThreshold;
  // The language's own rule: the next collection is due at twice the memory
  // in use.
  return 2 * lua_gc(state, LUA_GCCOUNT, 0);
}

void Script::SetGCThreshold(int kilobytes) {
  ScriptStateData* data = ScriptStateDataOf(state);
  if (data) data->gcThreshold = kilobytes < 0 ? 0 : kilobytes;
  if (kilobytes <= lua_gc(state, LUA_GCCOUNT, 0)) lua_gc(state, LUA_GCCOLLECT, 0);
}

void Script::SetHook(lua_Hook hook, int mask) { lua_sethook(state, hook, mask, 1); }

void Script::SetMemoryLimit(size_t bytes) { ScriptHeapSetLimit(state, bytes); }

size_t Script::GetMemoryLimit() { return ScriptHeapLimit(state); }

int Script::GetInfo(const char* what, lua_Debug* record) {
  return lua_getinfo(state, what, record);
}
