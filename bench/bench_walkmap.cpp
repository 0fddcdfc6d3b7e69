// The walk-map tool's layout of a level (tools/walkmaptool: both
// pathfinders' walk maps laid out and written) as its waypoints grow.
//   WalkMap/growth/<n>   one square room of n grid points at a step of 1
//                        (n = 10,000, 40,000 and 160,000: sides of 100,
//                        200 and 400 units), laid out and its four files
//                        written; printed as the time per waypoint at
//                        160,000 over that at 10,000 (1.00x: linear; the
//                        tool's neighbour search and the first
//                        pathfinder's clean-up compared every pair of
//                        waypoints, which read about 16x here). Goal:
//                        within 1.5x.
#include <cmath>
#include <string>

#include "bench/BenchRatio.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "tests/support/TempFolder.h"
#include "tools/leveltool/LevelDescription.h"
#include "tools/walkmaptool/WalkMapLayout.h"
#include "world/World.h"

VEX_BENCH_GOAL("WalkMap growth", 1.5);

namespace {

void LayOut(benchmark::State& state) {
  const int points = int(state.range(0));
  const int side = int(std::lround(std::sqrt(double(points))));
  TempFolder folder;
  const std::string description =
      folder.Write("room.txt", "room hall 0 0 0 " + std::to_string(side) + " 4 " +
                                   std::to_string(side) + "\n");
  const std::string pack = folder / "room.mpk";
  std::string message;
  if (!leveltool::WriteLevel(description.c_str(), pack.c_str(), message))
    return FailBenchmark(state, message);
  World world;
  if (world.LoadMeshPak(pack.c_str()) != 1) return FailBenchmark(state, "the room does not load");
  world.Init(1.0f);
  const std::string base = folder / "room";
  bool laidOut = true;
  for (auto _ : state)
    laidOut = walkmaptool::WriteWalkMaps(world, base, walkmaptool::LayoutOptions(), message) &&
              laidOut;
  if (!laidOut) return FailBenchmark(state, message);
  if (world.pathfinder2->GetWaypointCount() != points)
    return FailBenchmark(state, "the walk map does not hold a waypoint at every grid point");
  state.SetItemsProcessed(int64_t(state.iterations()) * points);
}

}  // namespace

BENCHMARK(LayOut)
    ->Name("WalkMap/growth")
    ->Arg(10000)->Arg(40000)->Arg(160000)
    ->Unit(benchmark::kMillisecond);

VEX_BENCH_MAIN()
