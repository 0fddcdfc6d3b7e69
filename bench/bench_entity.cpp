// The ENTITY library's transform calls from Lua beside bare C functions:
//   Transform/ours      one Lua loop over 10,000 placed entities that reads
//                       each one's position with ENTITY.GetPosition and moves
//                       it with ENTITY.SetPosition (20,000 calls)
//   Transform/baseline  the same loop over two functions registered with
//                       lua_register over plain records, each allocated on
//                       its own and found by id in a table of pointers (the
//                       id checked against the table, the record against
//                       null), whose set does the entity's transform update:
//                       nothing for an unchanged position, else the world
//                       matrix from rotation, scale and position and the
//                       world box from the local one, with the engine's own
//                       math (goal: at most 1.3x). It leaves out the zone
//                       placement (this world has no zones), the physics
//                       object's test and the library's argument readers.
// Both loops run once over fresh data first and their positions and world
// boxes are checked to agree. The two sides then run in alternating batches, each
// timed by the CPU time of the benchmark's thread, so a busy neighbour on the
// machine weighs on both alike and its time slices on neither; three
// repetitions in random order, the ratio from the medians.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/math/BoundingBox.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/script/Script.h"
#include "system/wiring/EngineWiring.h"
#include "world/World.h"
#include "world/registry/ScriptEntities.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Transform", 1.3);

namespace {

constexpr int kEntities = 10000;

// The baseline's entity: the transform fields an entity keeps.
struct PlainEntity {
  Vector position{0, 0, 0};
  Quaternion rotation{1, 0, 0, 0};
  float scale = 1.0f;
  BoundingBox localBox{Vector(-1, -1, -1), Vector(1, 1, 1)};
  BoundingBox worldBox;
  Matrix worldMatrix;

  void UpdateTransform() {
    const Matrix turn = rotation.ToMatrix();
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) worldMatrix.m[r][c] = turn.m[r][c] * scale;
      worldMatrix.m[r][3] = 0.0f;
    }
    worldMatrix.SetRow(3, position, 1.0f);
    worldBox = localBox.Transform(worldMatrix);
  }
};

// The baseline's records by id (index 0 unused).
std::vector<PlainEntity*> gPlain;

PlainEntity* PlainById(lua_State* L) {
  const lua_Integer id = lua_tointeger(L, 1);
  return id > 0 && id < lua_Integer(gPlain.size()) ? gPlain[size_t(id)] : nullptr;
}

int BareGet(lua_State* L) {
  const PlainEntity* e = PlainById(L);
  const Vector p = e ? e->position : Vector(0, 0, 0);
  lua_pushnumber(L, p.x);
  lua_pushnumber(L, p.y);
  lua_pushnumber(L, p.z);
  return 3;
}

int BareSet(lua_State* L) {
  PlainEntity* e = PlainById(L);
  if (!e) return 0;
  const Vector at(float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3)), float(lua_tonumber(L, 4)));
  if (at.x == e->position.x && at.y == e->position.y && at.z == e->position.z) return 0;
  e->position = at;
  e->UpdateTransform();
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
    SetEngineWorld(&world);
    gPlain.assign(1, nullptr);
    for (int i = 1; i <= kEntities; ++i) {
      gPlain.push_back(new PlainEntity);
      gPlain.back()->UpdateTransform();
      Entity* e = world.CreateEntity(0, "crate.dat", nullptr);
      if (!e || e->id != i) std::abort();
      e->localBox = BoundingBox(Vector(-1, -1, -1), Vector(1, 1, 1));
      world.AddEntity(e);
    }
  }
  ~Bench() { SetEngineWorld(nullptr); }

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

// One pass of each side over fresh positions must leave the same positions
// and world boxes.
void CheckSameResults() {
  Bench& bench = TheBench();
  bench.Run("Ours");
  bench.Run("Baseline");
  for (int i = 1; i <= kEntities; ++i) {
    const Entity& e = *bench.world.GetEntityByIndex(i);
    const Vector& p = e.GetPosition();
    const PlainEntity& q = *gPlain[size_t(i)];
    if (!(p == q.position) || !(e.worldBox.Min() == q.worldBox.min) ||
        !(e.worldBox.Max() == q.worldBox.max)) {
      std::fprintf(stderr, "entity %d: ours (%g %g %g), baseline (%g %g %g)\n", i, p.x, p.y,
                   p.z, q.position.x, q.position.y, q.position.z);
      std::exit(1);
    }
  }
}

// An iteration runs one loop of each side, both timed by the thread's CPU
// time: the benchmark's time is ours, the counter "baseline" the baseline's
// over the same stretch.
void Transform(benchmark::State& state) {
  Bench& bench = TheBench();
  TimeInAlternatingBatches<ThreadCpuClock>(
      state, [&] { bench.Run("Baseline"); }, [&] { bench.Run("Ours"); });
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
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
