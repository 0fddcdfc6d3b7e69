// The script host's per-frame paths beside the bare Lua C API:
//   Call0 and Call3     Script::Call of an empty Lua function with 0 and 3
//                       arguments (a number, a number, a text) against the
//                       protected call under a message handler that it
//                       makes: the handler fetched from the registry, the
//                       global pushed by name, the same arguments pushed and
//                       lua_pcall (goal: at most 1.05x, so that the call's
//                       own work beyond the protected call is a few per
//                       cent); .../bare-floor, printed as a ratio to the
//                       same baseline, is lua_getglobal + lua_call alone,
//                       unprotected
//   FieldRead           a ScriptObject read of Cfg.PlayerName from the
//                       globals against two lua_getfield calls, and from a
//                       held Cfg handle against one (goal: at most 1.5x)
// Each benchmark reports "allocs", the state's allocations per call.
//
// Fairness: a warm-up takes the process's start (page faults, caches, the
// clock rising) on itself before anything is measured. Every benchmark then
// runs its code in batches alternating with batches of its baseline, times
// both by the thread's CPU time, and reports its own time with the
// baseline's beside it (counter "baseline"): the ratio is taken within one
// run, so a busy neighbour on the machine weighs on both sides alike. Each runs three times in random
// order, and the ratios come from the medians.
#include <chrono>
#include <cstring>

#include "bench/BenchRatio.h"
#include "core/script/Script.h"
#include "core/script/ScriptHeap.h"
#include "core/script/ScriptObject.h"
#include "system/wiring/EngineWiring.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Call0", 1.05);
VEX_BENCH_GOAL("Call3", 1.05);
VEX_BENCH_GOAL("FieldRead", 1.5);
VEX_BENCH_GOAL("FieldReadHeld", 1.5);
// A floor stays under what it is the floor of.
VEX_BENCH_GOAL("Call0 bare-floor", 1);
VEX_BENCH_GOAL("Call3 bare-floor", 1);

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

lua_State* State() { return BenchScript().GetState(); }

int gHandlerRef = LUA_NOREF;

void Call0Ours() { BenchScript().Call("Empty", 0, ""); }

// The protected call under a message handler kept in the registry.
void Call0Baseline() {
  lua_State* L = State();
  lua_rawgeti(L, LUA_REGISTRYINDEX, gHandlerRef);
  lua_getglobal(L, "Empty");
  lua_pcall(L, 0, 0, -2);
  lua_pop(L, 1);
}

void Call0BareFloor() {
  lua_State* L = State();
  lua_getglobal(L, "Empty");
  lua_call(L, 0, 0);
}

void Call3Ours() { BenchScript().Call("Three", 0, "%d,%f,%s", 1, 2.5, "Player"); }

void Call3Baseline() {
  lua_State* L = State();
  lua_rawgeti(L, LUA_REGISTRYINDEX, gHandlerRef);
  lua_getglobal(L, "Three");
  lua_pushnumber(L, 1);
  lua_pushnumber(L, 2.5);
  lua_pushstring(L, "Player");
  lua_pcall(L, 3, 0, -5);
  lua_pop(L, 1);
}

void Call3BareFloor() {
  lua_State* L = State();
  lua_getglobal(L, "Three");
  lua_pushnumber(L, 1);
  lua_pushnumber(L, 2.5);
  lua_pushstring(L, "Player");
  lua_call(L, 3, 0);
}

ScriptObject& Globals() {
  static ScriptObject globals = BenchScript().Globals();
  return globals;
}

ScriptObject& HeldCfg() {
  static ScriptObject cfg = BenchScript().Globals()["Cfg"];
  return cfg;
}

void FieldReadOurs() { benchmark::DoNotOptimize(Globals()["Cfg"]["PlayerName"].GetString()); }

void FieldReadBaseline() {
  lua_State* L = State();
  lua_getfield(L, LUA_GLOBALSINDEX, "Cfg");
  lua_getfield(L, -1, "PlayerName");
  benchmark::DoNotOptimize(lua_tostring(L, -1));
  lua_pop(L, 2);
}

void FieldReadHeldOurs() { benchmark::DoNotOptimize(HeldCfg()["PlayerName"].GetString()); }

// The baseline's Cfg lies on the stack for the whole run, in this slot.
int gCfgSlot = 0;

void FieldReadHeldBaseline() {
  lua_State* L = State();
  lua_getfield(L, gCfgSlot, "PlayerName");
  benchmark::DoNotOptimize(lua_tostring(L, -1));
  lua_pop(L, 1);
}

using Op = void (*)();
// An iteration is one batch of each side; its time is set per call, so the
// number of batches is fixed (about a fifth of a second a run). A batch is
// long beside the clock's read (a system call, charged to both sides).
constexpr int kBatch = 1024;
constexpr int kBatches = 2500;

// Runs `measured` and `baseline` in alternating batches, timing both by the
// CPU time of the benchmark's thread (the time slices a busy machine gives
// other programs count on neither side): the benchmark's time is the
// measured code's per call, and the counter "baseline" the baseline's over
// the same stretch. The sides take turns at going first, so neither always
// runs on what the other left in the caches; the state's allocations are
// counted outside the timed stretch.
void Alternate(benchmark::State& state, Op measured, Op baseline) {
  using Clock = ThreadCpuClock;
  lua_State* L = State();
  Clock::duration baselineTime{};
  uint64_t allocations = 0;
  const auto batch = [](Op op) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kBatch; ++i) op();
    return Clock::now() - start;
  };
  bool measuredFirst = false;
  for (auto _ : state) {
    measuredFirst = !measuredFirst;
    if (!measuredFirst) baselineTime += batch(baseline);
    const uint64_t before = ScriptHeapAllocations(L);
    const Clock::duration taken = batch(measured);
    allocations += ScriptHeapAllocations(L) - before;
    if (measuredFirst) baselineTime += batch(baseline);
    state.SetIterationTime(std::chrono::duration<double>(taken).count() / kBatch);
  }
  const double calls = double(state.iterations()) * kBatch;
  state.counters["baseline"] =
      std::chrono::duration<double, std::nano>(baselineTime).count() / calls;
  state.counters["allocs"] = double(allocations) / calls;
}

void Pair(const char* name, Op measured, Op baseline) {
  benchmark::RegisterBenchmark(
      name, [measured, baseline](benchmark::State& state) { Alternate(state, measured, baseline); })
      ->UseManualTime()
      ->Iterations(kBatches);
}

// A second of every path measured here, before the first measurement.
void WarmUp() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < 1000; ++i) {
      Call3Ours();
      Call0Baseline();
      FieldReadOurs();
      FieldReadBaseline();
    }
  }
}

}  // namespace

// Three repetitions of every benchmark in random order, each ratio from the
// medians.
int main(int argc, char** argv) {
  WireEngine();
  lua_State* L = State();
  lua_pushcfunction(L, [](lua_State*) { return 1; });
  gHandlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_getfield(L, LUA_GLOBALSINDEX, "Cfg");
  gCfgSlot = lua_gettop(L);

  Pair("Call0/ours", Call0Ours, Call0Baseline);
  Pair("Call0/bare-floor", Call0BareFloor, Call0Baseline);
  Pair("Call3/ours", Call3Ours, Call3Baseline);
  Pair("Call3/bare-floor", Call3BareFloor, Call3Baseline);
  Pair("FieldRead/ours", FieldReadOurs, FieldReadBaseline);
  Pair("FieldReadHeld/ours", FieldReadHeldOurs, FieldReadHeldBaseline);

  WarmUp();
  return RunBenchmarks(argc, argv,
                       {"--benchmark_repetitions=3", "--benchmark_enable_random_interleaving=true",
                        "--benchmark_report_aggregates_only=true"});
}
