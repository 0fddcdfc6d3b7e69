// The script host's per-frame paths beside the bare Lua C API:
//   Call/0 and Call/3   Script::Call of an empty Lua function against
//                       lua_getglobal + lua_call (goal: within 1.2x);
//                       Call0/pcall-floor and Call0/handler-floor show what
//                       the protected call, and its message handler, cost
//                       by themselves
//   FieldRead           a ScriptObject read of Cfg.PlayerName from the
//                       globals (and from a held Cfg handle) against two
//                       lua_getfield calls
// Each benchmark reports "allocs", the state's allocations per iteration.
#include <cstring>

#include "bench/BenchRatio.h"
#include "core/script/Script.h"
#include "core/script/ScriptHeap.h"
#include "core/script/ScriptObject.h"

namespace {

Script& BenchScript() {
  static Script script;
  if (!script.Initialized()) {
    script.Init();
    script.DoString(
        "function Empty() end function Three(a, b, c) end "
        "Cfg = { PlayerName = 'Player', MaxFpsMP = 125 }");
  }
  return script;
}

void CountAllocations(benchmark::State& state, lua_State* L, uint64_t before) {
  state.counters["allocs"] = double(ScriptHeapAllocations(L) - before) / double(state.iterations());
}

void Call0_ours(benchmark::State& state) {
  Script& script = BenchScript();
  const uint64_t before = ScriptHeapAllocations(script.GetState());
  for (auto _ : state) script.Call("Empty", 0, "");
  CountAllocations(state, script.GetState(), before);
}

void Call0_baseline(benchmark::State& state) {
  Script& script = BenchScript();
  lua_State* L = script.GetState();
  const uint64_t before = ScriptHeapAllocations(L);
  for (auto _ : state) {
    lua_getglobal(L, "Empty");
    lua_call(L, 0, 0);
  }
  CountAllocations(state, L, before);
}

// The floor of any protected call: lua_pcall of the same function.
void Call0Protected(benchmark::State& state) {
  Script& script = BenchScript();
  lua_State* L = script.GetState();
  for (auto _ : state) {
    lua_getglobal(L, "Empty");
    lua_pcall(L, 0, 0, 0);
  }
}

// The floor of a protected call under a message handler kept in the
// registry, as every outermost call of the engine runs.
void Call0HandlerFloor(benchmark::State& state) {
  Script& script = BenchScript();
  lua_State* L = script.GetState();
  lua_pushcfunction(L, [](lua_State*) { return 1; });
  const int handler = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
    lua_getglobal(L, "Empty");
    lua_pcall(L, 0, 0, -2);
    lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, handler);
}

void Call3_ours(benchmark::State& state) {
  Script& script = BenchScript();
  const uint64_t before = ScriptHeapAllocations(script.GetState());
  for (auto _ : state) script.Call("Three", 0, "%d,%f,%s", 1, 2.5, "Player");
  CountAllocations(state, script.GetState(), before);
}

void Call3_baseline(benchmark::State& state) {
  Script& script = BenchScript();
  lua_State* L = script.GetState();
  const uint64_t before = ScriptHeapAllocations(L);
  for (auto _ : state) {
    lua_getglobal(L, "Three");
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2.5);
    lua_pushstring(L, "Player");
    lua_call(L, 3, 0);
  }
  CountAllocations(state, L, before);
}

void FieldRead_ours(benchmark::State& state) {
  Script& script = BenchScript();
  ScriptObject globals = script.Globals();
  const uint64_t before = ScriptHeapAllocations(script.GetState());
  for (auto _ : state) benchmark::DoNotOptimize(globals["Cfg"]["PlayerName"].GetString());
  CountAllocations(state, script.GetState(), before);
}

void FieldRead_baseline(benchmark::State& state) {
  Script& script = BenchScript();
  lua_State* L = script.GetState();
  const uint64_t before = ScriptHeapAllocations(L);
  for (auto _ : state) {
    lua_getfield(L, LUA_GLOBALSINDEX, "Cfg");
    lua_getfield(L, -1, "PlayerName");
    benchmark::DoNotOptimize(lua_tostring(L, -1));
    lua_pop(L, 2);
  }
  CountAllocations(state, L, before);
}

void FieldReadHeld_ours(benchmark::State& state) {
  Script& script = BenchScript();
  ScriptObject cfg = script.Globals()["Cfg"];
  const uint64_t before = ScriptHeapAllocations(script.GetState());
  for (auto _ : state) benchmark::DoNotOptimize(cfg["PlayerName"].GetString());
  CountAllocations(state, script.GetState(), before);
}

void FieldReadHeld_baseline(benchmark::State& state) {
  Script& script = BenchScript();
  lua_State* L = script.GetState();
  lua_getfield(L, LUA_GLOBALSINDEX, "Cfg");
  const int cfg = lua_gettop(L);
  const uint64_t before = ScriptHeapAllocations(L);
  for (auto _ : state) {
    lua_getfield(L, cfg, "PlayerName");
    benchmark::DoNotOptimize(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  CountAllocations(state, L, before);
  lua_settop(L, cfg - 1);
}

}  // namespace

BENCHMARK(Call0_baseline)->Name("Call0/baseline");
BENCHMARK(Call0_ours)->Name("Call0/ours");
BENCHMARK(Call0Protected)->Name("Call0/pcall-floor");
BENCHMARK(Call0HandlerFloor)->Name("Call0/handler-floor");
BENCHMARK(Call3_baseline)->Name("Call3/baseline");
BENCHMARK(Call3_ours)->Name("Call3/ours");
BENCHMARK(FieldRead_baseline)->Name("FieldRead/baseline");
BENCHMARK(FieldRead_ours)->Name("FieldRead/ours");
BENCHMARK(FieldReadHeld_baseline)->Name("FieldReadHeld/baseline");
BENCHMARK(FieldReadHeld_ours)->Name("FieldReadHeld/ours");

VEX_BENCH_MAIN();
