// Arbitrary bytes as a ".wps" walk map: loaded with and without its
// automatic structures and merged into a graph. Whatever the bytes, loading
// must not crash, hang or allocate past what the file describes, and the
// graph left behind must pass the structure checks. A graph that loads is
// searched, saved and loaded again, and (when small) given fresh automatic
// structures.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pathfinding/Pathfinder2.h"
#include "pathfinding/WaypointPath2.h"
#include "tests/fuzz/FuzzPackFile.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

// Saves go through a temporary file and a rename, so they need a real
// folder; shared memory, where there is one, keeps the syncs cheap.
// The file goes when the fuzzer exits.
struct ScratchFile {
  std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                     "/vex-fuzz-wps-" + std::to_string(getpid()) + ".wps";
  ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string& SavePath() {
  static const ScratchFile scratch;
  return scratch.path;
}

// A few waypoints in two sets, each joined to the next.
void MakeSmallGraph(Pathfinder2& graph, int side) {
  for (int i = 0; i < side * side; ++i)
    graph.AddWaypoint(
        Waypoint2(Vector(float(i % side), 0, float(i / side)), i % 2, kWaypointAllMonsters));
  for (int i = 0; i + 1 < side * side; ++i) {
    graph.AddConnection(i, i + 1);
    graph.AddConnection(i + 1, i);
  }
  if (side > 1) graph.AddConnection(0, side + 1);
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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string corpus = fuzzpack::EmptyCorpus(*argc, *argv);
  if (corpus.empty()) return 0;
  // Seeds written by the engine's own writer: an empty graph, one waypoint,
  // graphs without and with automatic structures.
  Pathfinder2 empty;
  empty.SaveContents((corpus + "/seed_empty.wps").c_str(), 1, false);
  Pathfinder2 one;
  one.AddWaypoint(Waypoint2(Vector(1, 2, 3), 5, kWaypointAllMonsters));
  one.SaveContents((corpus + "/seed_one.wps").c_str(), 1, false);
  for (const int side : {3, 5}) {
    Pathfinder2 graph;
    MakeSmallGraph(graph, side);
    const std::string stem = corpus + "/seed_" + std::to_string(side);
    graph.SaveContents((stem + "_plain.wps").c_str(), 1, false);
    graph.SaveContents((stem + "_structures.wps").c_str(), 1, true);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string path = fuzzpack::AsFile(bytes, size);
  for (const bool skipAutomatic : {false, true}) {
    Pathfinder2 graph;
    const bool loaded = graph.LoadContents(path.c_str(), 1, skipAutomatic);
    Require(graph.CheckStructure());
    if (loaded) Exercise(graph);
  }
  Pathfinder2 merged;
  MakeSmallGraph(merged, 2);
  merged.ValidateSets();
  merged.MergeContents(path.c_str(), 2);
  Require(merged.CheckStructure());
  return 0;
}
