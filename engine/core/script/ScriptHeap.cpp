/*
 * Opens Lua states on a counting allocator and keeps a ScriptStateData beside each. The record is
 * the allocator's user data, so a lookup gets from any thread of a state to its record and knows
 * its own states by the allocator function. The allocator and ScriptHeapCharge test the same sum,
 * Lua's bytes plus the engine's, against the limit. The list of open serials tells value handles
 * whether their state still exists.
 */
#include "core/script/ScriptHeap.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Starts at 1 because serial 0 stands for a state not made here.
uint32_t gNextSerial = 1;
// Serials of the states open now; the engine opens one, tests a few.
constexpr int kMaxOpenStates = 64;
uint32_t gOpenSerials[kMaxOpenStates];
int gOpenCount = 0;

void* ScriptAlloc(void* ud, void* block, size_t oldSize, size_t newSize) {
  auto* data = static_cast<ScriptStateData*>(ud);
  if (newSize == 0) {
    std::free(block);
    data->bytesInUse -= block ? oldSize : 0;
    return nullptr;
  }
  const size_t held = block ? oldSize : 0;
  // Only growth can be refused (the language counts on shrinking to
  // succeed), and only while Lua runs: there a refusal is an error the run's
  // protection catches, where between runs it would end the process.
  const size_t used = data->bytesInUse + data->engineBytes;
  // Blocks taken between runs may already have passed the limit, so the subtraction is guarded
  // against wrapping. With a limit of 100 and 90 used the room is 10: growing a block from 20 to
  // 35 needs 15 and is refused during a run.
  const size_t room = data->memoryLimit > used ? data->memoryLimit - used : 0;
  if (newSize > held && newSize - held > room && data->runDepth > 0) return nullptr;
  void* result = std::realloc(block, newSize);
  if (!result) return nullptr;  // the language raises its memory error
  if (!block || newSize > oldSize) ++data->allocations;
  // A shrink relies on unsigned wraparound: going from 64 to 16 adds -48 modulo the word size,
  // which lowers the total by 48. A failed realloc returns before this, with the old block and the
  // counts unchanged.
  data->bytesInUse += newSize - held;
  return result;
}

// Fills registry keys 1..kReservedHeldKeys in order, so that they end in
// its array part, and hands them to the free list, key 1 on top.
int ReserveHeldKeys(lua_State* L) {
  ScriptStateData* data = static_cast<ScriptStateData*>(lua_touserdata(L, 1));
  for (int key = 1; key <= kReservedHeldKeys; ++key) {
    lua_pushboolean(L, 0);
    lua_rawseti(L, LUA_REGISTRYINDEX, key);
  }
  for (int key = kReservedHeldKeys; key >= 1; --key) data->freeHeldKeys.Add(key);
  return 0;
}

// VEX_SCRIPT_MEMORY_MB, read once.
size_t StartingLimit() {
  static const size_t limit = [] {
    const char* text = std::getenv("VEX_SCRIPT_MEMORY_MB");
    if (!text || !*text) return kDefaultScriptMemoryLimit;
    char* end = nullptr;
    errno = 0;
    const unsigned long long megabytes = std::strtoull(text, &end, 10);
    // strtoull accepts a minus sign and wraps the result, hence the test of the first character.
    // The last test keeps the shift below from overflowing; 512 becomes 536870912 bytes.
    if (*end || errno || text[0] == '-' || megabytes > (SIZE_MAX >> 20))
      return kDefaultScriptMemoryLimit;
    return megabytes == 0 ? SIZE_MAX : size_t(megabytes) << 20;
  }();
  return limit;
}

}  // namespace

lua_State* gScriptLastState = nullptr;
ScriptStateData* gScriptLastData = nullptr;

lua_State* ScriptHeapNewState() {
  if (gOpenCount == kMaxOpenStates) return nullptr;
  auto* data = new (std::nothrow) ScriptStateData;
  if (!data) return nullptr;
  data->memoryLimit = StartingLimit();
  lua_State* L = lua_newstate(ScriptAlloc, data);
  if (!L) {
    delete data;
    return nullptr;
  }
  // Filling the registry can run out of memory. The protected call turns that into a status, so
  // the half-made state can be closed and its record deleted.
  if (lua_cpcall(L, ReserveHeldKeys, data) != 0) {
    lua_close(L);
    delete data;
    return nullptr;
  }
  data->serial = gNextSerial++;
  data->mainThread = L;
  gOpenSerials[gOpenCount++] = data->serial;
  return L;
}

void ScriptHeapCloseState(lua_State* L) {
  ScriptStateData* data = ScriptStateDataOf(L);
  if (!data) return;
  for (int i = 0; i < gOpenCount; ++i) {
    if (gOpenSerials[i] == data->serial) {
      // The last serial fills the gap, since the search does not depend on order.
      gOpenSerials[i] = gOpenSerials[--gOpenCount];
      break;
    }
  }
  // After the close: the scripts' finalisers run inside it, and engine code
  // they call looks the state up again.
  lua_close(L);
  // Cleared only after the close, because finalisers may have looked the state up and cached it
  // again. It must happen before the delete, or the next lookup would return a freed record.
  if (gScriptLastData == data) {
    gScriptLastState = nullptr;
    gScriptLastData = nullptr;
  }
  delete data;
}

ScriptStateData* ScriptStateDataLookup(lua_State* L) {
  if (!L) return nullptr;
  void* ud = nullptr;
  // Another allocator means a foreign state, whose user data must not be read as a
  // ScriptStateData.
  if (lua_getallocf(L, &ud) != ScriptAlloc) return nullptr;
  auto* data = static_cast<ScriptStateData*>(ud);
  if (data->mainThread == L) {
    gScriptLastState = L;
    gScriptLastData = data;
  }
  return data;
}

uint32_t ScriptStateSerial(lua_State* L) {
  ScriptStateData* data = ScriptStateDataOf(L);
  return data ? data->serial : 0;
}

bool ScriptStateIsOpenLookup(uint32_t serial) {
  for (int i = 0; i < gOpenCount; ++i)
    if (gOpenSerials[i] == serial) return true;
  return false;
}

uint64_t ScriptHeapAllocations(lua_State* L) {
  ScriptStateData* data = ScriptStateDataOf(L);
  return data ? data->allocations : 0;
}

uint64_t ScriptHeapBytesInUse(lua_State* L) {
  ScriptStateData* data = ScriptStateDataOf(L);
  return data ? data->bytesInUse : 0;
}

void ScriptHeapSetLimit(lua_State* L, size_t bytes) {
  // No limit is stored as SIZE_MAX, so the room test needs no special case; ScriptHeapLimit turns
  // it back into 0.
  if (ScriptStateData* data = ScriptStateDataOf(L)) data->memoryLimit = bytes ? bytes : SIZE_MAX;
}

size_t ScriptHeapLimit(lua_State* L) {
  ScriptStateData* data = ScriptStateDataOf(L);
  return data && data->memoryLimit != SIZE_MAX ? data->memoryLimit : 0;
}

int ScriptHoldValue(lua_State* L, int slot) {
  // The copy comes first, while a relative slot such as -1 still means what the caller meant. Both
  // luaL_ref and lua_rawseti pop it, so the stack ends as it began.
  lua_pushvalue(L, slot);
  ScriptStateData* data = ScriptStateDataOf(L);
  if (!data || data->freeHeldKeys.Size() == 0) return luaL_ref(L, LUA_REGISTRYINDEX);
  const int key = data->freeHeldKeys[data->freeHeldKeys.Size() - 1];
  data->freeHeldKeys.RemoveLast();
  lua_rawseti(L, LUA_REGISTRYINDEX, key);
  return key;
}

void ScriptReleaseValue(lua_State* L, int key) {
  ScriptStateData* data = ScriptStateDataOf(L);
  if (!data) {
    luaL_unref(L, LUA_REGISTRYINDEX, key);
    return;
  }
  // Overwriting the value lets the collector have it, while the key itself stays in use in the
  // registry.
  lua_pushboolean(L, 0);
  lua_rawseti(L, LUA_REGISTRYINDEX, key);
  data->freeHeldKeys.Add(key);
}

bool ScriptHeapCharge(lua_State* L, size_t bytes) {
  ScriptStateData* data = ScriptStateDataOf(L);
  if (!data) return true;
  const size_t used = data->bytesInUse + data->engineBytes;
  const size_t room = data->memoryLimit > used ? data->memoryLimit - used : 0;
  // With a limit of 100, 60 bytes in Lua blocks and 30 in engine memory, a charge of 16 exceeds
  // the room of 10: it fails during a run and is counted between runs.
  if (bytes > room && data->runDepth > 0) return false;
  data->engineBytes += bytes;
  return true;
}

void ScriptHeapRefund(lua_State* L, size_t bytes) {
  // The refund is capped at what is charged, so the unsigned count stops at 0 instead of wrapping.
  if (ScriptStateData* data = ScriptStateDataOf(L))
    data->engineBytes -= bytes < data->engineBytes ? bytes : data->engineBytes;
}

uint64_t ScriptHeapEngineBytes(lua_State* L) {
  ScriptStateData* data = ScriptStateDataOf(L);
  return data ? data->engineBytes : 0;
}

int ScriptMemoryError(lua_State* L) {
  lua_pushliteral(L, "not enough memory");
  return lua_error(L);
}
