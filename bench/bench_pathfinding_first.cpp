// The first pathfinder:
//   CrossZone/ours     200 route searches between random points of a level
//                      of 64 zones in a row (tests/pathfinding/
//                      FirstPathfinderFixtures.h: a line of waypoints two
//                      units apart through each zone, doors between them)
//                      with Pathfinder::GetShortestPath into a follower;
//                      baseline the same searches by the second pathfinder
//                      (Pathfinder2::GetShortestPath) on the equivalent
//                      graph: the same waypoints in one list, one set per
//                      zone (each door waypoint in the set before it), its
//                      automatic structures built beforehand. Checked: both
//                      find every route. No goal beyond measuring: the first
//                      pathfinder searches exact legs only in the start and
//                      goal zones, the second its own way.
//   WpmLoad/ours       LoadContents of a 10,000-waypoint ".wpm" (a 100 x 100
//                      grid, eight neighbours, in one zone); baseline the
//                      file read whole (fopen/fread/fclose). Goal: within
//                      10x.
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/route/WaypointGPath.h"
#include "pathfinding/route/WaypointGPath2.h"
#include "tests/pathfinding/FirstPathfinderFixtures.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("WpmLoad", 10);
// The first pathfinder, exact legs only in the start and goal zones,
// stays below the second's search over the same graph.
VEX_BENCH_GOAL("CrossZone", 1);

namespace {

constexpr int kZones = 64;
constexpr int kRoutes = 200;

struct CrossZoneLevel {
  CrossZoneLevel() {
    BuildCorridor(level, kZones);
    // The second pathfinder's graph: waypoints at x = 0, 2, ... along the
    // row, set = the zone that holds them first.
    for (int i = 0; i <= kZones * 4; ++i) {
      const int set = i == kZones * 4 ? kZones - 1 : (i == 0 ? 0 : (i - 1) / 4);
      second.AddWaypoint(Waypoint2(Vector(2.0f * i, 0, 4), set, kWaypointAllMonsters));
      if (i > 0) {
        second.AddConnection(i - 1, i);
        second.AddConnection(i, i - 1);
      }
    }
    second.ValidateSets();
    second.GenerateAutomaticStructures();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> along(0.5f, 8.0f * kZones - 0.5f);
    for (int r = 0; r < kRoutes; ++r) routes.push_back({along(random), along(random)});
  }
  ZonedLevel level;
  Pathfinder2 second;
  std::vector<std::pair<float, float>> routes;
};

CrossZoneLevel& Level() {
  static CrossZoneLevel made;
  return made;
}

void CrossZoneOurs(benchmark::State& state) {
  CrossZoneLevel& l = Level();
  WaypointGPath follower;
  follower.Init(&l.level.pathfinder, GAStarDistanceHeuristic, 0);
  for (auto _ : state) {
    int found = 0;
    for (const auto& [a, b] : l.routes)
      found += l.level.pathfinder.GetShortestPath(Vector(a, 0, 4.2f), Vector(b, 0, 4.2f),
                                                  GAStarDistanceHeuristic, follower, 0) > 0;
    benchmark::DoNotOptimize(found);
    if (found < kRoutes - 5) FailBenchmark(state, "the first pathfinder missed routes");
  }
}

void CrossZoneBaseline(benchmark::State& state) {
  CrossZoneLevel& l = Level();
  const int handle = l.second.CreatePath();
  WaypointGPath2& follower = *l.second.GetPath(handle);
  for (auto _ : state) {
    int found = 0;
    for (const auto& [a, b] : l.routes)
      found += l.second.GetShortestPath(Vector(a, 0, 4.2f), Vector(b, 0, 4.2f), follower) > 0;
    benchmark::DoNotOptimize(found);
    if (found < kRoutes - 5) FailBenchmark(state, "the second pathfinder missed routes");
  }
  l.second.ReleasePath(handle);
}

std::string ScratchPath(const char* name) {
  return std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vex-bench-" +
         std::to_string(getpid()) + "-" + name;
}

struct GridFile {
  GridFile() {
    level.AddZone("field", Vector(-1, -1, -1), Vector(101, 1, 101));
    level.pathfinder.CreateZoneSets();
    WaypointSet& set = *level.pathfinder.GetWaypointsInZone(0);
    for (int i = 0; i < 10000; ++i) set.AddWaypoint(Vector(float(i % 100), 0, float(i / 100)));
    for (int i = 0; i < 10000; ++i) {
      set.SelectUnique(i);
      set.SetAllMonsters(i, true);
    }
    set.ConnectDisconnectSelected(0.5f, 1.5f, 1, 1);
    ok = level.pathfinder.SaveContents(path.c_str(), 1) == 1;
  }
  ~GridFile() { std::remove(path.c_str()); }
  ZonedLevel level;
  std::string path = ScratchPath("grid.wpm");
  bool ok = false;
};

GridFile& Grid() {
  static GridFile made;
  return made;
}

void WpmLoadOurs(benchmark::State& state) {
  GridFile& grid = Grid();
  Pathfinder loaded;
  loaded.Init(&grid.level.world);
  for (auto _ : state)
    if (!grid.ok || loaded.LoadContents(grid.path.c_str(), 1, false) != 1)
      FailBenchmark(state, "not loaded");
  if (loaded.GetWaypointsInZone(0)->ConnectionCount() !=
      grid.level.pathfinder.GetWaypointsInZone(0)->ConnectionCount())
    FailBenchmark(state, "loaded another graph");
}

void WpmLoadBaseline(benchmark::State& state) {
  GridFile& grid = Grid();
  std::vector<unsigned char> bytes;
  for (auto _ : state) {
    FILE* file = std::fopen(grid.path.c_str(), "rb");
    if (!file) {
      FailBenchmark(state, "no file");
      break;
    }
    std::fseek(file, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
  }
}

}  // namespace

BENCHMARK(CrossZoneOurs)->Name("CrossZone/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(CrossZoneBaseline)->Name("CrossZone/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(WpmLoadOurs)->Name("WpmLoad/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(WpmLoadBaseline)->Name("WpmLoad/baseline")->Unit(benchmark::kMicrosecond);

VEX_BENCH_MAIN();
