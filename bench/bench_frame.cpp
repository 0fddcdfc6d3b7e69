// A steady engine pass in single player (state 2) on the null renderer,
// against the Lua calls the pass makes, made bare through Script::Call: what
// the pass itself costs around the scripts. The game's Game_Tick,
// Game_Tick2, Game_Render, Game_PostRender and Game_GC do nothing.
//
//   Pass/ours         TickEngine with the machine's subsystems as they
//                     exist (the input system over SDL's dummy driver, the
//                     sound engine on OpenAL Soft's null output, the view
//                     drawn on the null device)
//   PassSpine/ours    TickEngine with every subsystem absent: the spine alone
//   .../baseline      Script::Call of the functions the pass calls, in its
//                     order: Game_Tick and Game_Tick2 with the step, with a
//                     view Game_Render and Game_PostRender, then Game_GC.
//                     Before it is timed, each pass is checked to make
//                     exactly these calls (the benchmark fails otherwise);
//                     the baseline leaves out everything else the pass does
//
//   Limited/ours      a single-player game limited to 60 ticks a second
//                     (the frame period of "+maxfps 60") on the real clock,
//                     driven by RunLoop as the engine's own host drives it,
//                     with every subsystem absent and a Game_Tick that does
//                     some work (a Lua loop, about a tenth of a millisecond
//                     to a millisecond by machine): the main thread's CPU
//                     time per second of wall time
//   .../baseline      the ticks' own work: the same Game_Tick, Game_Tick2
//                     and Game_GC calls back to back, one second's worth
//                     (60 of each), CPU time per second of wall time
//   Limited/sleep-floor  what sleeping costs by itself on this machine: 60
//                     sleeps a second to deadlines 1/60 s apart, nothing
//                     else, CPU time per second (against the same baseline)
//                     Goal: CPU <= 2x the work + 1% of a core; the
//                     counter "goal" gives that bound for the run (and the
//                     ratio it allows), "passes" the passes a second
//
// Each reports "heap_allocs" (malloc, calloc, realloc and the aligned
// allocators called on the main thread) and "lua_allocs" (blocks the Lua
// state took) per pass: a steady pass allocates nothing. The clock is a fake
// one that moves 1 ms a pass, so every pass runs a game tick.
#include <malloc.h>
#include <pthread.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchGame.h"
#include "bench/BenchRatio.h"
#include "core/script/Script.h"
#include "core/script/ScriptHeap.h"
#include "system/ORVSystem.h"
#include "system/links/EngineLinks.h"
#include "tests/support/FakeClock.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL_FROM_COUNTER("Limited", "goal_ratio");
VEX_BENCH_COUNTER_GOAL("Pass/ours", "heap_allocs", 0);
VEX_BENCH_COUNTER_GOAL("Pass/ours", "lua_allocs", 0);
VEX_BENCH_COUNTER_GOAL("PassSpine/ours", "heap_allocs", 0);
VEX_BENCH_COUNTER_GOAL("PassSpine/ours", "lua_allocs", 0);
VEX_BENCH_GOAL("PassSpine", 1.3);
// The subsystems' own pass (input, sound, the view on the null device),
// which the baseline leaves out whole: a bound on its growth.
VEX_BENCH_GOAL("Pass", 100);
// A floor stays under what it is the floor of.
VEX_BENCH_GOAL("Limited sleep-floor", 1);

// Counting allocator: every block of the process passes through here; those
// of the main thread are counted (the sound library's mixer thread
// allocates on its own).
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
pthread_t gMainThread;
bool gCounting = false;
uint64_t gHeapAllocations = 0;

inline void Count() {
  if (gCounting && pthread_equal(pthread_self(), gMainThread)) ++gHeapAllocations;
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  Count();
  return __libc_calloc(n, size);
}
void* realloc(void* block, size_t size) {
  Count();
  return __libc_realloc(block, size);
}
void free(void* block) { __libc_free(block); }
void* memalign(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  Count();
  void* block = __libc_memalign(alignment, size);
  if (!block) return 12;  // ENOMEM
  *out = block;
  return 0;
}
}

namespace {

void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  gMainThread = pthread_self();
  PrepareBenchEngine("/tmp/vex_bench_frame_registry.ini");
  GScript.Init();
  GScript.DoBuffer(kBenchGameScript, "=bench");
  OurGame = MakeBenchGame;
  // The counter must see the process's blocks, or its zeros mean nothing.
  gCounting = true;
  void* probe = std::malloc(64);
  benchmark::DoNotOptimize(probe);
  std::free(probe);
  gCounting = false;
  if (gHeapAllocations != 1)
    std::fprintf(stderr, "bench_frame: the allocation counter does not see malloc\n");
}

void Report(benchmark::State& state, uint64_t heapBefore, uint64_t luaBefore) {
  const double passes = double(state.iterations());
  state.counters["heap_allocs"] = double(gHeapAllocations - heapBefore) / passes;
  state.counters["lua_allocs"] =
      double(ScriptHeapAllocations(GScript.GetState()) - luaBefore) / passes;
}

// The script functions a pass calls, in its order, once each: the spine's,
// and the view's drawing between the ticks and the collection.
const std::vector<std::string>& PassCalls(bool drawn) {
  static const std::vector<std::string> spine = {"Game_Tick", "Game_Tick2", "Game_GC"};
  static const std::vector<std::string> withView = {"Game_Tick", "Game_Tick2", "Game_Render",
                                                    "Game_PostRender", "Game_GC"};
  return drawn ? withView : spine;
}

// Whether kPasses passes of engine call exactly the functions of calls, in
// that order, each once a pass: the game's functions are wrapped to write
// down their names for the check, then put back.
bool MakesCalls(ORVSystem& engine, FakeClock& clock, const std::vector<std::string>& calls) {
  constexpr int kPasses = 10;
  GScript.DoString(
      "called = {} for _, name in ipairs({'Game_Tick', 'Game_Tick2', 'Game_Tick3', "
      "'Game_Render', 'Game_PostRender', 'Game_GC'}) do _G[name] = function() "
      "called[#called + 1] = name end end");
  for (int i = 0; i < kPasses; ++i) {
    clock.AdvanceMs(1);
    engine.TickEngine(false);
  }
  std::string expected, made;
  for (int i = 0; i < kPasses; ++i)
    for (const std::string& name : calls) expected += name + " ";
  GScript.DoString("calledText = table.concat(called, ' ') .. ' '");
  lua_State* L = GScript.GetState();
  lua_getfield(L, LUA_GLOBALSINDEX, "calledText");
  if (const char* text = lua_tostring(L, -1)) made = text;
  lua_pop(L, 1);
  GScript.DoBuffer(kBenchGameScript, "=bench");
  if (made == expected) return true;
  std::fprintf(stderr, "bench_frame: a pass called \"%s\", the baseline \"%s\"\n",
               made.substr(0, 200).c_str(), expected.substr(0, 200).c_str());
  return false;
}

// The subsystems' links as their absence: an engine without the machine's
// parts (no physics, sound, input, network, world, renderer or interface).
EngineLinks AbsentLinks() {
  static PhysicsLink physics;
  static SoundLink sound;
  static InputLink input;
  static NetworkLink network;
  static WorldLink world;
  static RenderLink render;
  static InterfaceLink ui;
  return {&physics, &sound, &input, &network, &world, &render, &ui};
}

// The engine in state 2, warmed up, for the length of one benchmark.
void RunPasses(benchmark::State& state, bool machineSubsystems) {
  Prepare();
  const EngineLinks previous =
      machineSubsystems
          ? SetEngineLinks({})
          : SetEngineLinks(AbsentLinks());
  FakeClock clock;
  ORVSystem* engine = new ORVSystem(&clock);
  GEngine = engine;
  engine->SwitchToState(2);
  for (int i = 0; i < 100; ++i) {
    clock.AdvanceMs(1);
    engine->TickEngine(false);
  }
  if (!MakesCalls(*engine, clock, PassCalls(machineSubsystems)))
    FailBenchmark(state, "a pass makes other script calls than its baseline");
  const uint64_t heapBefore = gHeapAllocations;
  const uint64_t luaBefore = ScriptHeapAllocations(GScript.GetState());
  gCounting = true;
  for (auto _ : state) {
    clock.AdvanceMs(1);
    engine->TickEngine(false);
  }
  gCounting = false;
  Report(state, heapBefore, luaBefore);
  if (machineSubsystems) state.SetLabel(engine->sound ? "with sound" : "no sound output");
  delete engine;
  GEngine = nullptr;
  SetEngineLinks(previous);
}

void Pass_ours(benchmark::State& state) { RunPasses(state, true); }
BENCHMARK(Pass_ours)->Name("Pass/ours");

void PassSpine_ours(benchmark::State& state) { RunPasses(state, false); }
BENCHMARK(PassSpine_ours)->Name("PassSpine/ours");

void Calls_baseline(benchmark::State& state, bool drawn) {
  Prepare();
  const double step = 0.001;
  const std::vector<std::string>& calls = PassCalls(drawn);
  const uint64_t heapBefore = gHeapAllocations;
  const uint64_t luaBefore = ScriptHeapAllocations(GScript.GetState());
  gCounting = true;
  for (auto _ : state) {
    for (const std::string& name : calls) {
      if (name == "Game_GC")
        GScript.Call(name.c_str(), 0, nullptr);
      else
        GScript.Call(name.c_str(), 0, "%f", step);
    }
  }
  gCounting = false;
  Report(state, heapBefore, luaBefore);
}
BENCHMARK_CAPTURE(Calls_baseline, drawn, true)->Name("Pass/baseline");
BENCHMARK_CAPTURE(Calls_baseline, spine, false)->Name("PassSpine/baseline");

constexpr int kTicksPerSecond = 60;
constexpr char kTickWork[] =
    "function Game_Tick(dt) local x = 0 for i = 1, 20000 do x = x + i % 7 end work = x "
    "ticks = ticks + 1 if ticks >= tickLimit then Exit() end end";

double ThreadSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double WallSeconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// CPU seconds of one second's ticks, called back to back.
double TickWork() {
  GScript.DoString("ticks = 0 tickLimit = 1e9");
  const double step = 1.0 / kTicksPerSecond;
  const double start = ThreadSeconds();
  for (int i = 0; i < kTicksPerSecond; ++i) {
    GScript.Call("Game_Tick", 0, "%f", step);
    GScript.Call("Game_Tick2", 0, "%f", step);
    GScript.Call("Game_GC", 0, nullptr);
  }
  return ThreadSeconds() - start;
}

void Limited_ours(benchmark::State& state) {
  Prepare();
  GScript.DoString("%s", kTickWork);
  const EngineLinks previous = SetEngineLinks(AbsentLinks());
  ORVSystem* engine = new ORVSystem;
  GEngine = engine;
  engine->SwitchToState(2);
  engine->framePeriod = 1.0 / kTicksPerSecond;
  double cpu = 0, wall = 0, work = 0;
  for (auto _ : state) {
    // Half a second of ticks, and the same ticks' work alone beside it.
    work += TickWork() / 2;
    GScript.DoString("ticks = 0 tickLimit = %d", kTicksPerSecond / 2);
    engine->flags = 0;
    const double cpuStart = ThreadSeconds(), wallStart = WallSeconds();
    const int32_t passesBefore = engine->framesPerSecond;
    benchmark::DoNotOptimize(passesBefore);
    engine->RunLoop();
    const double runCpu = ThreadSeconds() - cpuStart, runWall = WallSeconds() - wallStart;
    cpu += runCpu;
    wall += runWall;
    state.SetIterationTime(runCpu / runWall);
  }
  const double iterations = double(state.iterations());
  const double workPerSecond = work / (iterations * 0.5);
  // In the unit of the time (nanoseconds), as the ratio wants it.
  state.counters["baseline"] = workPerSecond * 1e9;
  state.counters["goal"] = 2 * workPerSecond + 0.01;
  state.counters["goal_ratio"] = (2 * workPerSecond + 0.01) / workPerSecond;
  state.counters["cpu_share"] = cpu / wall;
  state.counters["passes"] = engine->framesPerSecond;
  delete engine;
  GEngine = nullptr;
  SetEngineLinks(previous);
  GScript.DoBuffer(kBenchGameScript, "=bench");
}
BENCHMARK(Limited_ours)->Name("Limited/ours")->UseManualTime()->Iterations(4);

void Limited_sleepFloor(benchmark::State& state) {
  Prepare();
  GScript.DoString("%s", kTickWork);
  double work = 0;
  for (auto _ : state) {
    work += TickWork() / 2;
    const double cpuStart = ThreadSeconds(), wallStart = WallSeconds();
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    for (int i = 0; i < kTicksPerSecond / 2; ++i) {
      deadline.tv_nsec += 1000000000 / kTicksPerSecond;
      if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_nsec -= 1000000000;
        ++deadline.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    }
    state.SetIterationTime((ThreadSeconds() - cpuStart) / (WallSeconds() - wallStart));
  }
  state.counters["baseline"] = work / (double(state.iterations()) * 0.5) * 1e9;
  GScript.DoBuffer(kBenchGameScript, "=bench");
}
BENCHMARK(Limited_sleepFloor)->Name("Limited/sleep-floor")->UseManualTime()->Iterations(4);

}  // namespace

VEX_BENCH_MAIN()
