#pragma once
// Script: the engine's handle on the Lua state that runs the game's scripts.
//
// The exported GScript owns the one state: the host opens it with Init before
// anything else of the engine starts and closes it with Release at the very
// end. Every Lua-callable engine function wraps the state it is given in a
// temporary, non-owning Script(state) to read its arguments by position (each
// with a default) and to push its results. A copy of a Script never owns the
// state, so only the object whose Init opened it closes it.
//
// Running code, and where its errors go:
//   DoString / DoBuffer / DoFile run under protection: a compile or run error
//     goes to the Lua global _ALERT (or to the engine's log when _ALERT is
//     not a function) and the engine carries on. _ALERT gets the message,
//     the line "stack traceback:" and the trace (below): of a run error from
//     where it was raised, of a compile error from what asked for the run (a
//     script's DoFile; "(the engine ran it)" when no script did). When a
//     text the engine runs (DoString: "Game:Init()", "SaveGame:
//     AfterLoadEntities()") fails calling a function the scripts do not
//     define as one, the line says so: "stack traceback (the engine called
//     SaveGame:AfterLoadEntities, which the scripts do not define):".
//   Call / QueueMessage, made by engine code outside every protected run, call
//     under a message handler that builds the call-stack trace; on an error
//     _ALERT gets one text, the Lua message, the line "stack traceback (the
//     engine called <function>):" and the trace, a line
//     "<source>:<line>:<function>" per level, and the process ends through
//     FatalExit(1). A trace of more than 22 levels (a runaway recursion)
//     names the first 10 and the last 11 with a line "...(<n> levels left
//     out)" between. An error value that is no text (error({}), error()) is
//     said as tostring shows it, after the place it was raised at, as a
//     text's message is; so is an empty text. Made from inside a run (a script calling the engine that
//     calls back into Lua), an error travels to that run's own protection,
//     exactly as a script's error would.
//   A call of a global that is no function shows the box "Unknown error" /
//     "LUA CRITICAL ERROR" naming the global and what it is instead; an
//     error raised with no run active at all (a result read of the wrong
//     type after Call) shows that box with the Lua message. Either ends the
//     process the same way.
//   From Init to Release, slot 1 of the main thread holds that message
//     handler, so an outermost call made there names it by position. A host
//     never sets the top below a top it read; one that clears the stack
//     anyway only makes later calls fetch the handler from the registry.
//   A Call or QueueMessage whose function and arguments find no room on the
//     stack (it is at the language's limit) raises "stack overflow" instead
//     of calling with fewer arguments.
//
// Only source text runs: every loader, the engine's and the language's,
// refuses precompiled chunks (ScriptSource.h).
//
// Nothing formats into a fixed buffer: texts and formats of any length are
// safe. Call and QueueMessage format nothing and allocate nothing of their
// own. The state's memory comes from a private allocator with counters and
// a limit, 1 GiB unless set otherwise (ScriptHeap.h): a script that passes it
// fails with "not enough memory". Everything runs on the main thread.

#include <cstddef>
#include <cstdint>
#include <lua.hpp>
#include <type_traits>

#include "core/script/ScriptFormat.h"
#include "core/script/ScriptNumbers.h"

class Entity;
class ScriptObject;

struct ScriptStateData;

// How an engine call runs, as its start left it: not at all (no state, no
// function name), plain, or protected under the handler in slot `handler`,
// which the call pushed itself when `pushed` is set. `function` is the
// global the engine calls (null when the function was pushed by the
// caller), for the report of a call that fails.
struct ScriptCallStart {
  ScriptStateData* data = nullptr;
  int handler = 0;
  bool pushed = false;
  bool run = false;
  const char* function = nullptr;
};

class Script {
 public:
  Script() = default;
  // Wraps an existing state without owning it.
  explicit Script(lua_State* state, int index = 0) : state(state), index(index) {}
  Script(const Script& other) : state(other.state), index(other.index) {}
  Script& operator=(const Script& other);
  // A wrapper (the usual object in a library function) has nothing to close.
  ~Script() {
    if (owner) Release();
  }

  // Opens the state: base (with coroutine; its loaders for source text
  // only), table, io, os, string and math, the engine's additions to table
  // and math, GetCallStackInfo, the panic path and last the engine's Lua
  // interface (lib/ScriptInterface.h). False, with the object unchanged,
  // when the state cannot be made.
  bool Init();
  // Owner only: closes the state. A wrapper is left as it is.
  void Release();
  bool Initialized() const { return state != nullptr; }
  lua_State* GetState() const { return state; }

  // Runs a script file found through GFileMan (packs and folders alike).
  // False when the state is closed or the file is missing (with the box
  // "File not found: <name>", and " (asked for at <source>:<line>)" when a
  // script asked, when report is set); true once the file was run,
  // whether or not the chunk raised an error.
  bool DoFile(const char* name, bool report = true);
  // Formats with printf rules and runs the text, the text itself being the
  // chunk name; restores the stack top afterwards.
  void DoString(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Runs a text under the given chunk name; its results stay on the stack.
  // True when it compiled and ran without error.
  bool DoBuffer(const char* text, const char* chunkName);

  // Calls the global function `name` with the arguments described by the
  // format (ScriptFormat.h). With results == 0 the stack top is restored;
  // otherwise the results stay on the stack and the caller restores the top
  // it noted.
  // The arguments are typed, not a C variable argument list: the engine
  // calls the scripts several times a frame, and a literal format has each
  // argument pushed by its kind with nothing read as the call runs.
  template <class... Arguments>
  [[gnu::always_inline]] void Call(const char* name, int results,
                                   ScriptFormat<std::type_identity_t<Arguments>...> format,
                                   Arguments... arguments) {
    const ScriptCallStart start = StartCall(name, format.Pushes());
    if (!start.run) return;
    format.Push(state, arguments...);
    FinishCall(start, format.Pushes(), results);
  }
  template <class... Arguments>
  void Call(const char* name, int results, ScriptRuntimeFormat format, Arguments... arguments) {
    if constexpr (sizeof...(Arguments) == 0) {
      CallWith(name, results, format.text, nullptr, 0);
    } else {
      const ScriptArgument values[] = {ScriptArgument(arguments)...};
      CallWith(name, results, format.text, values, int(sizeof...(Arguments)));
    }
  }
  void CallWith(const char* name, int results, const char* format, const ScriptArgument* values,
                int count);
  // Delivers an event at once: Game_GetMsg(message, values of the format).
  template <class... Arguments>
  [[gnu::always_inline]] void QueueMessage(const char* message,
                                           ScriptFormat<std::type_identity_t<Arguments>...> format,
                                           Arguments... arguments) {
    const ScriptCallStart start = StartMessage(message, format.Pushes());
    if (!start.run) return;
    format.Push(state, arguments...);
    FinishCall(start, 1 + format.Pushes(), 0);
  }
  template <class... Arguments>
  void QueueMessage(const char* message, ScriptRuntimeFormat format, Arguments... arguments) {
    if constexpr (sizeof...(Arguments) == 0) {
      QueueMessageWith(message, format.text, nullptr, 0);
    } else {
      const ScriptArgument values[] = {ScriptArgument(arguments)...};
      QueueMessageWith(message, format.text, values, int(sizeof...(Arguments)));
    }
  }
  void QueueMessageWith(const char* message, const char* format, const ScriptArgument* values,
                        int count);
  // Calls the function lying below the top `arguments` values.
  void Call(int arguments, int results);

  // Sets the global `name` to the C function; the stack is left as it was.
  void RegisterFunction(const char* name, lua_CFunction function);
  // Makes (or reuses) the global table `name` and stores every function of
  // the zero-terminated list in it; a constant table is then marked constant
  // (ScriptConstants.cpp). The stack is left as it was.
  void RegisterLibrary(const char* name, const luaL_Reg* functions, bool constant = true);

  // Argument readers: slot i counts from 1 at the bottom of the frame,
  // negative slots from the top. An empty or nil slot gives the default; a
  // value of the wrong type raises "bad argument #%d to `%s' (%s)".
  const char* GetString(int slot, const char* def);
  int GetInt(int slot, int def) {  // truncated toward zero, saturating
    return ScriptNumberToInt(ReadNumber(slot, def));
  }
  float GetFloat(int slot, float def) { return float(ReadNumber(slot, def)); }
  double GetNumber(int slot, double def) { return ReadNumber(slot, def); }  // at full precision
  bool GetBool(int slot, bool def);        // false only for false; 0 is true
  void* GetLightUD(int slot, void* def);   // light user value or a block
  int GetType(int slot);                   // -1 empty, 0 nil, 1 boolean ... 8 thread
  bool IsNil(int slot);

  // Tests on this object's own slot, by the language's rules (a number also
  // counts as a string, a numeric text as a number).
  bool IsString();
  bool IsNumber();
  bool IsFunction();
  bool IsTable();

  int GetTop();
  void SetTop(int top);
  int GetCount(int slot);
  // 1 and the metatable pushed when the value has one; else 0.
  int GetMetatable(int slot);
  ScriptObject Globals();

  // Push the raw field of the table in this object's slot (nil when the slot
  // holds no table) and stand for the new top slot.
  Script operator[](const char* key);
  Script operator[](int n);
  Script GetTable(int unused);

  void PushString(const char* text);  // null pushes nil
  void PushInt(int value);
  void PushFloat(double value);
  void PushBool(bool value);
  void PushNil();
  void PushLightUD(void* pointer);
  int NewTable();  // pushes a new table, returns its slot
  // Stores key and value at the top (key below value) into the table in the
  // slot and pops both.
  void SetTable(int slot);

  // Memory in use and the collection threshold, in kilobytes. Setting a
  // threshold at or below the memory in use collects at once.
  int GetGCCount();
  int GetGCThreshold();
  void SetGCThreshold(int kilobytes);
  void SetHook(lua_Hook hook, int mask);
  // The state's memory limit in bytes (ScriptHeap.h); 0 is none. Lowering it
  // below what the state holds refuses every further block until the
  // collector has freed enough.
  void SetMemoryLimit(size_t bytes);
  size_t GetMemoryLimit();
  int GetInfo(const char* what, lua_Debug* record);

 private:
  // The two halves of a call whose `arguments` values are pushed between
  // them: room for them all, the handler when the call runs protected, the
  // function (and for a message, Game_GetMsg and the message); then the call
  // itself, after which only its results are left.
  ScriptCallStart StartCall(const char* name, int arguments);
  ScriptCallStart StartMessage(const char* message, int arguments);
  void FinishCall(ScriptCallStart start, int arguments, int results);

  int AbsoluteSlot(int slot);
  // The number in the slot: def for none or nil, a number as it is, a string
  // that reads as a number converted, any other value Lua's argument error.
  // Whatever is not a number (or a string of one) reads as 0, so a value
  // other than 0 is the argument's own: a number (the common case) costs one
  // read here, a 0 or anything else goes on to ReadZeroOrOther.
  double ReadNumber(int slot, double def) {
    const lua_Number quick = lua_tonumber(state, slot);
    return quick != 0 ? quick : ReadZeroOrOther(slot, def);
  }
  double ReadZeroOrOther(int slot, double def);

  lua_State* state = nullptr;
  bool owner = false;
  int32_t index = 0;
};

extern Script GScript;

// The one Lua argument error of the engine, in the language's 5.0 wording:
// "bad argument #%d to `%s' (%s)". Never returns. Inside an entry registered
// through RegisterLibrary or RegisterFunction it unwinds the entry's C++
// frames (destructors run) before the error is raised.
int ScriptArgError(lua_State* L, int slot, const char* detail);
// Pushes function as a registered entry: a closure guarding its argument
// errors (as RegisterLibrary does for each function of a library).
void ScriptPushEntry(lua_State* L, lua_CFunction function);
// The C function a registered entry in the slot runs (the entry's own for a
// guarded one; lua_tocfunction's answer otherwise).
lua_CFunction ScriptEntryFunction(lua_State* L, int slot);
// "%s expected, got %s" through ScriptArgError. Never returns.
int ScriptTypeError(lua_State* L, int slot, const char* expected);

// table.field = the value on the top of the stack (popped), as that
// assignment in Lua would do it (metamethods included), under protection: an
// error (the global is no table, a metamethod fails) goes to _ALERT and the
// engine carries on. Values from outside reach the scripts this way, never as
// Lua source. False after an error or without a state.
bool ScriptSetField(lua_State* L, const char* table, const char* field);

// lua_pcall of the function below the top `arguments` values, under the
// message handler of the protected runs: an error's message (left on the
// stack, as lua_pcall leaves it) carries "stack traceback:" and the trace.
int ScriptProtectedCall(lua_State* L, int arguments, int results);

// Pushes the value's text as the language's tostring gives it ("nil",
// "true", "table: 0x...", a __tostring's answer) and returns it; never
// raises an error.
const char* ScriptPushValueText(lua_State* L, int slot);
// The errors of protected runs handed to _ALERT (or to the log) so far, on
// every state: the engine tells a step that had one from one that had none.
unsigned ScriptErrorsReported();

// "%e" arguments pass the entity's id. The world installs the function that
// reads it; until then every entity passes 0.
using ScriptEntityIdFn = int (*)(const Entity* entity);
ScriptEntityIdFn SetScriptEntityIdFn(ScriptEntityIdFn fn);
