// The ENTITY library's transform calls from Lua beside bare C functions:
//   Transform/ours      one Lua loop over 10,000 placed entities that reads
//                       each one's position with ENTITY.GetPosition and moves
//                       it with ENTITY.SetPosition (20,000 calls)
//   Transform/baseline  the same loop over two functions registered with
//                       lua_register that read and write three floats of a
//                       plain array (goal: at most 2x; the id lookup and the
//                       entity's transform update are the difference)
// Both loops run once over fresh data first and their positions are
// checked to agree. The two sides then run in alternating batches, each
// timed, so a busy neighbour on the machine weighs on both alike; three
// repetitions in random order, the ratio from the medians.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/script/Script.h"
#include "world/World.h"
#include "world/registry/ScriptEntities.h"

namespace {

constexpr int kEntities = 10000;

// The baseline's positions: three floats per id (index 0 unused).
std::vector<float> gPositions(3 * (kEntities + 1), 0.0f);

int BareGet(lua_State* L) {
  const int i = int(lua_tointeger(L, 1));
  const float* p = &gPositions[3 * size_t(i)];
  lua_pushnumber(L, p[0]);
  lua_pushnumber(L, p[1]);
  lua_pushnumber(L, p[2]);
  return 3;
}

int BareSet(lua_State* L) {
  const int i = int(lua_tointeger(L, 1));
  float* p = &gPositions[3 * size_t(i)];
  p[0] = float(lua_tonumber(L, 2));
  p[1] = float(lua_tonumber(L, 3));
  p[2] = float(lua_tonumber(L, 4));
  return 0;
}

const char kLoops[] =
    "function Ours(n) local get, set = ENTITY.GetPosition, ENTITY.SetPosition"
    " for id = 1, n do local x, y, z = get(id) set(id, x + 1, y - 0.5, z + id) end end "
    "function Baseline(n) local get, set = BareGet, BareSet"
    " for id = 1, n do local x, y, z = get(id) set(id, x + 1, y - 0.5, z + id) end end";

struct Bench {
  Script script;
  World world;

  Bench() {
    if (!script.Init()) std::abort();
    lua_register(script.GetState(), "BareGet", BareGet);
    lua_register(script.GetState(), "BareSet", BareSet);
    if (!script.DoBuffer(kLoops, "=bench")) std::abort();
    SetScriptWorld(&world);
    for (int i = 1; i <= kEntities; ++i) {
      Entity* e = world.CreateEntity(0, "crate.dat", nullptr);
      if (!e || e->id != i) std::abort();
      e->localBox = BoundingBox(Vector(-1, -1, -1), Vector(1, 1, 1));
      world.AddEntity(e);
    }
  }
  ~Bench() { SetScriptWorld(nullptr); }

  void Run(const char* loop) {
    lua_State* L = script.GetState();
    lua_getglobal(L, loop);
    lua_pushnumber(L, kEntities);
    lua_call(L, 1, 0);
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

// One pass of each side over fresh positions must leave the same ones.
void CheckSameResults() {
  Bench& bench = TheBench();
  bench.Run("Ours");
  bench.Run("Baseline");
  for (int i = 1; i <= kEntities; ++i) {
    const Vector& p = bench.world.GetEntityByIndex(i)->GetPosition();
    const float* q = &gPositions[3 * size_t(i)];
    if (p.x != q[0] || p.y != q[1] || p.z != q[2]) {
      std::fprintf(stderr, "entity %d: ours (%g %g %g), baseline (%g %g %g)\n", i, p.x, p.y,
                   p.z, q[0], q[1], q[2]);
      std::exit(1);
    }
  }
}

// An iteration runs one loop of each side, both timed: the benchmark's time
// is ours, the counter "baseline" the baseline's over the same stretch.
void Transform(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Bench& bench = TheBench();
  Clock::duration baselineTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    bench.Run("Baseline");
    const Clock::time_point middle = Clock::now();
    bench.Run("Ours");
    const Clock::time_point end = Clock::now();
    baselineTime += middle - start;
    state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
  }
  // In the reported time's unit (nanoseconds).
  state.counters["baseline"] =
      std::chrono::duration<double, std::nano>(baselineTime).count() / double(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  CheckSameResults();
  // A warm-up of both sides before anything is measured.
  for (int i = 0; i < 20; ++i) {
    TheBench().Run("Ours");
    TheBench().Run("Baseline");
  }
  benchmark::RegisterBenchmark("Transform/ours", Transform)->UseManualTime()->Iterations(300);
  return RunBenchmarks(argc, argv,
                       {"--benchmark_repetitions=3", "--benchmark_enable_random_interleaving=true",
                        "--benchmark_report_aggregates_only=true"});
}
