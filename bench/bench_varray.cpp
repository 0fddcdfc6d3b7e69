// VARRAY's Bezier evaluation from Lua beside the same evaluation reached
// through a bare lua_CFunction, so the ratio is the binding's own cost (the
// handle check, the argument readers) and not the curve's:
//   Bezier1000/ours      a Lua loop of 1,000 VARRAY.GetBezierPoint calls
//                        along a list of `points` control points
//   Bezier1000/baseline  the same loop calling a C function that reads t
//                        with lua_tonumber and evaluates BezierPoint over the
//                        same points held in C++
// Both report "allocs", the state's allocations per iteration (0 expected).
#include <vector>

#include "bench/BenchRatio.h"
#include "core/math/Bezier.h"
#include "core/script/Script.h"
#include "core/script/ScriptHeap.h"

// Goals (BenchRatio.h).
VEX_BENCH_COUNTER_GOAL("Bezier1000/ours", "allocs", 0);
VEX_BENCH_GOAL("Bezier1000", 1.3);

namespace {

std::vector<Vector> gPoints;

int BareBezier(lua_State* L) {
  const Vector p = BezierPoint(gPoints.data(), int(gPoints.size()), float(lua_tonumber(L, 2)));
  lua_pushnumber(L, p.x);
  lua_pushnumber(L, p.y);
  lua_pushnumber(L, p.z);
  return 3;
}

// A fresh state per point count, holding the same points as a VARRAY list
// and in gPoints.
Script& BenchScript(int points) {
  static Script script;
  static int made = -1;
  if (made != points) {
    script.Release();
    script.Init();
    script.RegisterFunction("BareBezier", BareBezier);
    gPoints.clear();
    for (int i = 0; i < points; ++i) gPoints.push_back(Vector(float(i), float(i * i % 7), 2.0f));
    script.DoString(
        "list = VARRAY.Create() "
        "for i = 0, %d - 1 do VARRAY.AddPoint(list, i, i * i %% 7, 2) end "
        "local function Walk(get) "
        "  return function() for i = 0, 999 do local x, y, z = get(list, i / 1000) end end "
        "end "
        "Ours = Walk(VARRAY.GetBezierPoint) Baseline = Walk(BareBezier)",
        points);
    made = points;
  }
  return script;
}

void Run(benchmark::State& state, const char* walk) {
  Script& script = BenchScript(int(state.range(0)));
  lua_State* L = script.GetState();
  const uint64_t before = ScriptHeapAllocations(L);
  for (auto _ : state) {
    lua_getglobal(L, walk);
    lua_call(L, 0, 0);
  }
  state.counters["allocs"] = double(ScriptHeapAllocations(L) - before) / double(state.iterations());
}

void Bezier1000_ours(benchmark::State& state) { Run(state, "Ours"); }
void Bezier1000_baseline(benchmark::State& state) { Run(state, "Baseline"); }

}  // namespace

BENCHMARK(Bezier1000_baseline)->Name("Bezier1000/baseline")->ArgName("points")->Arg(4)->Arg(16);
BENCHMARK(Bezier1000_ours)->Name("Bezier1000/ours")->ArgName("points")->Arg(4)->Arg(16);

// Ratios by the thread's CPU time: steadier than wall time on a loaded
// machine.
int main(int argc, char** argv) { return RunBenchmarks(argc, argv, {}, true); }
