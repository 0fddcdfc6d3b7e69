// Arbitrary bytes as a ".wps" walk map: loaded with and without its
// automatic structures and merged into a graph. Whatever the bytes, loading
// must not crash, hang or allocate past what the file describes, and the
// graph left behind must pass the structure checks. A graph that loads is
// searched, saved and loaded again, and (when small) given fresh automatic
// structures. The seeds (tests/fuzz/corpus/fuzz_wps/) are written by our own
// writer (tests/fuzz/seeds/MakeFuzzSeeds.cpp).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/search/WaypointPath2.h"
#include "tests/fuzz/FuzzPackFile.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

// Saves go through a temporary file and a rename, so they need a real
// folder: the process's scratch folder (in shared memory where there is
// one, which keeps the syncs cheap).
const std::string& SavePath() {
  static const std::string path = fuzzscratch::Path("walkmap.wps");
  return path;
}

// Four waypoints in two sets, each joined to the next.
void MakeSmallGraph(Pathfinder2& graph) {
  for (int i = 0; i < 4; ++i)
    graph.AddWaypoint(
        Waypoint2(Vector(float(i % 2), 0, float(i / 2)), i % 2, kWaypointAllMonsters));
  for (int i = 0; i + 1 < 4; ++i) {
    graph.AddConnection(i, i + 1);
    graph.AddConnection(i + 1, i);
  }
}

void Exercise(Pathfinder2& graph) {
  const int n = graph.GetWaypointCount();
  if (n > 0) {
    WaypointPath2 path;
    const int last = n - 1;
    graph.GetShortestPath(0, &last, 1, &path, false, nullptr, 1000, -1);
    while (path.Count() > 0) path.TakeNext();
    graph.GetIndexOfWaypointClosestTo(graph[last].pos, 10);
  }

  Require(graph.SaveContents(SavePath().c_str(), 1, false));
  Pathfinder2 again;
  Require(again.LoadContents(SavePath().c_str(), 1, false));
  Require(again.CheckStructure() && again.GetWaypointCount() == n &&
          again.GetConnectionCount() == graph.GetConnectionCount() &&
          again.AutomaticPresent() == graph.AutomaticPresent());

  if (n <= 200 && graph.GetConnectionCount() <= 2000) {
    graph.ClearAutomaticStructures();
    graph.GenerateAutomaticStructures();
    Require(graph.CheckStructure());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string path = fuzzpack::AsFile(bytes, size);
  for (const bool skipAutomatic : {false, true}) {
    Pathfinder2 graph;
    const bool loaded = graph.LoadContents(path.c_str(), 1, skipAutomatic);
    Require(graph.CheckStructure());
    if (loaded) Exercise(graph);
  }
  Pathfinder2 merged;
  MakeSmallGraph(merged);
  merged.ValidateSets();
  merged.MergeContents(path.c_str(), 2);
  Require(merged.CheckStructure());
  return 0;
}
