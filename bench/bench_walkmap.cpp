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
//   WalkMapBoxes/growth/<n>
//                        the same rooms with a box of 1 x 2 x 1 units
//                        every 10 units along both axes (100, 400 and
//                        1,600 boxes: the level's meshes grow with its
//                        floor), printed the same way. Each grid point and
//                        each pair of neighbours was tested against every
//                        mesh, so the time per waypoint grew with the
//                        meshes: 0.43, 3.25 and 43.2 s for the three
//                        levels (about 6x per waypoint); the level's
//                        triangles are now looked up in columns around the
//                        point. Goal: within 1.5x.
#include <cmath>
#include <string>

#include "bench/BenchRatio.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "tests/support/TempFolder.h"
#include "tools/leveltool/LevelDescription.h"
#include "tools/walkmaptool/WalkMapLayout.h"
#include "world/World.h"

VEX_BENCH_GOAL("WalkMap growth", 1.5);
VEX_BENCH_GOAL("WalkMapBoxes growth", 1.5);

namespace {

// A square room of the side, with a box of 1 x 2 x 1 units every
// `boxesEvery` units along both axes (none at 0); `boxes` is their count.
std::string Room(int side, int boxesEvery, int& boxes) {
  boxes = 0;
  std::string text =
      "room hall 0 0 0 " + std::to_string(side) + " 4 " + std::to_string(side) + "\n";
  for (int x = 5; boxesEvery > 0 && x < side; x += boxesEvery)
    for (int z = 5; z < side; z += boxesEvery, ++boxes)
      text += "box b" + std::to_string(x) + "_" + std::to_string(z) + " " + std::to_string(x) +
              " 0 " + std::to_string(z) + " " + std::to_string(x + 1) + " 2 " +
              std::to_string(z + 1) + "\n";
  return text;
}

// The room of n grid points laid out and written; each box takes the one
// grid point inside it.
void LayOutRoom(benchmark::State& state, int boxesEvery) {
  const int points = int(state.range(0));
  const int side = int(std::lround(std::sqrt(double(points))));
  TempFolder folder;
  int boxes = 0;
  const std::string description = folder.Write("room.txt", Room(side, boxesEvery, boxes));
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
  if (world.pathfinder2->GetWaypointCount() != points - boxes)
    return FailBenchmark(state, "the walk map lacks a waypoint at a grid point outside the boxes");
  state.SetItemsProcessed(int64_t(state.iterations()) * points);
}

void LayOut(benchmark::State& state) { LayOutRoom(state, 0); }
void LayOutAmongBoxes(benchmark::State& state) { LayOutRoom(state, 10); }

}  // namespace

BENCHMARK(LayOut)
    ->Name("WalkMap/growth")
    ->Arg(10000)->Arg(40000)->Arg(160000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LayOutAmongBoxes)
    ->Name("WalkMapBoxes/growth")
    ->Arg(10000)->Arg(40000)->Arg(160000)
    ->Unit(benchmark::kMillisecond);

VEX_BENCH_MAIN()
