#pragma once
// ScriptHeap: the Lua state's private allocator and the bookkeeping the
// script host keeps beside each state it opens.
//
// The state's memory comes from the runtime heap through its own allocation
// function, apart from the engine's container allocator, and every block the
// state takes is counted, so tests and benchmarks can show that a path
// allocates nothing. Each state opened here gets a serial number that is
// never reused; a value handle remembers it, so a handle that outlives its
// state knows not to touch it.
//
// The state has a memory limit of its own: while Lua runs (a protected run
// or an engine call is in progress), a block that would take the state past
// it is refused, and the language raises its "not enough memory" error in
// the script that asked, instead of a runaway script taking the machine. The
// engine's own pushes between runs are never refused, so a state a script
// has filled cannot end the process. The limit starts at the environment variable
// VEX_SCRIPT_MEMORY_MB when it holds a whole number of megabytes (0: no limit), else at
// kDefaultScriptMemoryLimit; the engine may change it at any time. Lua 5.1
// does not collect and retry when a block is refused, so garbage counts
// toward the limit until the collector has run; the script host collects
// after a run that failed for memory.
//
// Engine memory the scripts own (VARRAY point lists, the buffers of files
// FS writes into an archive being built, the handles they hold them by)
// counts against the same limit: the library that makes it charges it
// first (ScriptHeapCharge), and the call that would pass the limit fails
// with the language's own "not enough memory" (ScriptMemoryError).

#include <cstddef>
#include <cstdint>
#include <lua.hpp>

#include "core/base/DynamicArray.h"
#include "core/script/ScriptHandles.h"

// 1 GiB: far beyond what the game's scripts use, far below the machine.
constexpr size_t kDefaultScriptMemoryLimit = size_t(1) << 30;

struct ScriptStateData {
  uint32_t serial = 0;
  // The state's main thread, the only one ScriptStateDataOf remembers.
  lua_State* mainThread = nullptr;
  // Protected runs and outermost calls in progress on this state.
  int runDepth = 0;
  // Registry reference of the message handler that builds error traces.
  int traceHandlerRef = LUA_NOREF;
  // Threshold set by the engine, in kilobytes; -1 while none was set.
  int gcThreshold = -1;
  // Blocks allocated or grown since the state was opened.
  uint64_t allocations = 0;
  size_t bytesInUse = 0;
  // Engine memory the scripts own, charged by the libraries that make it.
  size_t engineBytes = 0;
  // Blocks that would take bytesInUse past this are refused.
  size_t memoryLimit = kDefaultScriptMemoryLimit;
  // Registry keys of values held by handles (ScriptHoldValue) that are
  // free, the next to use last.
  DynamicArray<int> freeHeldKeys;
  // The objects the scripts hold as light user values; what it owns is
  // freed after the state closes.
  ScriptHandles handles;
  // Names of the globals the engine calls (Script::Call), each interned
  // once as a Lua string held under a registry key, so a call neither
  // hashes nor compares its name again. Found by the address of the
  // caller's text and checked against the held string's own text, so a
  // buffer that holds another name by now is never taken for the old one.
  struct CalledName {
    const char* name = nullptr;
    const char* text = nullptr;
    int key = 0;
  };
  static constexpr int kCalledNames = 32;
  CalledName calledNames[kCalledNames];
};

// A new state on the private allocator; null when memory is exhausted.
lua_State* ScriptHeapNewState();
// Closes a state made by ScriptHeapNewState and forgets its serial.
void ScriptHeapCloseState(lua_State* L);
// The bookkeeping of a state made here; null for any other state. The last
// main thread asked about is remembered, since the engine asks about its one
// state on every call into Lua. A coroutine is looked up every time: once it
// is collected, its memory may come back as a thread of another state.
ScriptStateData* ScriptStateDataLookup(lua_State* L);
extern lua_State* gScriptLastState;
extern ScriptStateData* gScriptLastData;
inline ScriptStateData* ScriptStateDataOf(lua_State* L) {
  return L && L == gScriptLastState ? gScriptLastData : ScriptStateDataLookup(L);
}
// The serial of a state made here, 0 for any other.
uint32_t ScriptStateSerial(lua_State* L);
// True while the state with this serial is open. Serial 0 (a state not made
// here) is taken to be open: its owner answers for it. Every handle asks on
// every read, so the state asked about last answers without a search.
bool ScriptStateIsOpenLookup(uint32_t serial);
inline bool ScriptStateIsOpen(uint32_t serial) {
  return serial == 0 || (gScriptLastData && gScriptLastData->serial == serial) ||
         ScriptStateIsOpenLookup(serial);
}
// Blocks the state has allocated or grown so far (0 for a foreign state).
uint64_t ScriptHeapAllocations(lua_State* L);
uint64_t ScriptHeapBytesInUse(lua_State* L);
// The memory limit in bytes; 0 is none. Ignored for a foreign state, whose
// limit reads as 0.
void ScriptHeapSetLimit(lua_State* L, size_t bytes);
size_t ScriptHeapLimit(lua_State* L);

// Counts bytes of engine memory a script is about to own. False, with
// nothing counted, when they would take the state past its limit while Lua
// runs (between runs, as for the state's own blocks, nothing is refused).
// Always true for a foreign state.
bool ScriptHeapCharge(lua_State* L, size_t bytes);
// Gives back what a charge counted, once that memory is freed.
void ScriptHeapRefund(lua_State* L, size_t bytes);
uint64_t ScriptHeapEngineBytes(lua_State* L);
// Raises the language's memory error, "not enough memory", from a library
// function; does not return.
int ScriptMemoryError(lua_State* L);

// Values held by handles. On a state opened here they lie in the registry
// under positive integer keys of their own: keys 1..kReservedHeldKeys are
// filled (with false) when the state is made, so they sit in the registry's
// array part and a hold, a release or a push costs one indexed store or load
// (no hashing); past those, keys are taken from luaL_ref and kept for good.
// A freed key is reused and stays non-nil (false), so the registry never
// shrinks its array part under the handles, and luaL_ref never hands one of
// our keys out. Holding and letting go allocate nothing once the handles
// have grown. On any other state values go through luaL_ref. The key
// returned is never LUA_NOREF or LUA_REFNIL; the slot holds a collectable.
constexpr int kReservedHeldKeys = 64;
int ScriptHoldValue(lua_State* L, int slot);
void ScriptReleaseValue(lua_State* L, int key);
inline void ScriptPushHeldValue(lua_State* L, int key) { lua_rawgeti(L, LUA_REGISTRYINDEX, key); }
