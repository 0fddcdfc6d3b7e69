// Arbitrary bytes as the first pathfinder's files, read into a level of
// three zones in a row joined by two doors (tests/pathfinding/
// FirstPathfinderFixtures.h): a first byte with bit 0 clear for a ".wpm"
// walk map (bit 1: without portal nodes), set for a ".flm" floor file.
// Whatever the bytes, a refused file must leave the pathfinder as it was,
// and a taken one must pass the structure check, answer a route across the
// level, walk it, save and load again. The seeds (tests/fuzz/corpus/
// fuzz_wpm/) are written by our own writer (tests/fuzz/seeds/
// MakeFuzzSeeds.cpp).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/route/WaypointGPath.h"
#include "tests/pathfinding/FirstPathfinderFixtures.h"

namespace {

// Names the invariant that broke before stopping.
#define Require(holds)                                  \
  do {                                                  \
    if (!(holds)) {                                     \
      std::fprintf(stderr, "broken: %s\n", #holds);    \
      std::abort();                                     \
    }                                                   \
  } while (0)

std::vector<unsigned char> Saved(Pathfinder& pathfinder) {
  std::vector<unsigned char> bytes;
  Require(pathfinder.SaveBytes(bytes, 1));
  return bytes;
}

void Exercise(Pathfinder& pathfinder) {
  Require(pathfinder.TestStructuresCorectness() == 1);
  for (int z = 0; z < pathfinder.ZoneSetCount(); ++z)
    Require(pathfinder.GetWaypointsInZone(z)->CheckStructure(pathfinder.HowMany()) == nullptr);
  WaypointGPath follower;
  follower.Init(&pathfinder, GAStarDistanceHeuristic, 0);
  for (int allMonsters : {0, 1}) {
    pathfinder.GetShortestPath(Vector(1, 0, 4), Vector(23, 0, 4), GAStarDistanceHeuristic,
                               follower, allMonsters);
    Vector direction;
    for (int k = 0; k < 1000 && !follower.Finished(); ++k) follower.Next(direction);
  }
  // What we save loads again, and from then on saves the same bytes (a
  // first save may differ: it has a node for every portal of the level).
  const std::vector<unsigned char> bytes = Saved(pathfinder);
  Pathfinder again, third;
  again.Init(pathfinder.GetWorld());
  third.Init(pathfinder.GetWorld());
  Require(again.LoadBytes(bytes.data(), bytes.size(), 1, false));
  const std::vector<unsigned char> settled = Saved(again);
  Require(third.LoadBytes(settled.data(), settled.size(), 1, false));
  Require(Saved(third) == settled);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ZonedLevel* level = [] {
    auto* made = new ZonedLevel;
    BuildCorridor(*made, 3);
    return made;
  }();
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  Pathfinder pathfinder;
  pathfinder.Init(&level->world);
  std::vector<unsigned char> before = Saved(level->pathfinder);
  Require(pathfinder.LoadBytes(before.data(), before.size(), 1, false));
  if (mode & 1) {
    const bool taken = pathfinder.LoadFloorBytes(data + 1, size - 1, 1);
    if (!taken) Require(Saved(pathfinder) == before);
    std::vector<unsigned char> floors;
    if (taken && pathfinder.SaveFloorBytes(floors, 1)) {
      Pathfinder again;
      again.Init(&level->world);
      Require(again.LoadFloorBytes(floors.data(), floors.size(), 1));
    }
  } else if (!pathfinder.LoadBytes(data + 1, size - 1, 1, (mode & 2) != 0)) {
    Require(Saved(pathfinder) == before);
  } else {
    Exercise(pathfinder);
  }
  return 0;
}
