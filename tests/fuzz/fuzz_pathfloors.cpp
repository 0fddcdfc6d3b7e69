// Arbitrary bytes as the second pathfinder's outside data: the first byte
// chooses the reader, the rest is its input.
//   0  a ".fls" floor file, read from disk with Pathfinder2::LoadFloors;
//   1  the save game's pathfinding section, read with LoadPathfinding into
//      a small graph whose followers it replaces.
// Whatever the bytes, reading must not crash, hang or allocate past what
// the input describes; a refused input leaves nothing half-read (the floors
// empty, the path table as it was). What loads is used (point tests, grids,
// removal; followers walked to their ends) and written and read back the
// same. The seeds (tests/fuzz/corpus/fuzz_pathfloors/) are written by our
// own writers (tests/fuzz/seeds/MakeFuzzSeeds.cpp).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/route/WaypointGPath2.h"
#include "tests/fuzz/FuzzPackFile.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

void Floors(const uint8_t* bytes, size_t size) {
  const std::string path = fuzzpack::AsFile(bytes, size);
  Pathfinder2 graph;
  graph.GetFloors().floors.emplace_back();
  if (!graph.LoadFloors(path.c_str(), 1)) {
    Require(graph.GetFloors().Count() == 0);
    return;
  }
  Pathfinder2FloorSet& floors = graph.GetFloors();
  for (const Pathfinder2Floor& floor : floors.floors) {
    for (const Vector& v : floor.vertices) {
      floor.ContainsPoint(v);
      Vector placed = v;
      floor.PlaceOnTriangles(placed);
    }
    floor.GetArea();
    for (const FloorContour& contour : floor.contours) {
      FloorContour copy = contour;
      copy.ComputeOrientation();
    }
  }
  // Written and read back: the same floors (orientation bytes become 0 or
  // 1, so the bytes themselves may differ).
  const std::vector<unsigned char> saved = floors.Save(1);
  Pathfinder2FloorSet again;
  Require(again.Load(saved.data(), saved.size(), 1));
  Require(again.Count() == floors.Count());
  Require(again.Save(1) == saved);

  // A coarse grid (a few thousand points at most) over every floor, then
  // the floors go by area.
  std::vector<Vector> grid;
  floors.SelectAll(true);
  for (const Pathfinder2Floor& floor : floors.floors) {
    float low = 0, high = 0;
    for (const Vector& v : floor.vertices) {
      low = std::min(low, std::min(v.x, v.z));
      high = std::max(high, std::max(v.x, v.z));
    }
    const float step = (high - low) / 32 + 1;
    floor.AddGridPoints(step, grid);
  }
  floors.SelectAll(false);
  floors.SelectByArea(true, true, 1);
  floors.RemoveSelected();
  Require(floors.selection.empty());
}

// Ten waypoints along x in two sets, joined in order.
void MakeLine(Pathfinder2& graph) {
  for (int x = 0; x < 10; ++x)
    graph.AddWaypoint(Waypoint2(Vector(float(x), 0, 0), x / 5, kWaypointAllMonsters));
  for (int x = 0; x + 1 < 10; ++x) {
    graph.AddConnection(x, x + 1);
    graph.AddConnection(x + 1, x);
  }
}

void Section(const uint8_t* bytes, size_t size) {
  Pathfinder2 graph;
  MakeLine(graph);
  const int kept = graph.CreatePath();
  graph.GetShortestPath(Vector(0, 0, 0), Vector(9, 0, 0), *graph.GetPath(kept));

  std::vector<unsigned char> copy(bytes, bytes + size);
  GMemFile in;
  if (size == 0 || !in.Open(copy.data(), long(size), false)) return;
  if (!graph.LoadPathfinding(&in)) {
    Require(graph.GetPathTableSize() == 1 && graph.GetPath(kept) != nullptr);
    return;
  }
  const int count = graph.GetPathTableSize();
  for (int handle = 0; handle < count; ++handle)
    if (WaypointGPath2* path = graph.GetPath(handle)) {
      Vector heading;
      for (int steps = 0; steps < 64 && !path->Finished(); ++steps) path->Next(heading);
    }

  GMemFile out;
  Require(out.OpenGrowable("section", "", nullptr));
  Require(graph.SavePathfinding(&out));
  std::vector<unsigned char> saved(out.GetPtr(), out.GetPtr() + out.Tell());
  GMemFile back;
  Require(back.Open(saved.data(), long(saved.size()), false));
  Pathfinder2 reloaded;
  MakeLine(reloaded);
  Require(reloaded.LoadPathfinding(&back));
  Require(reloaded.GetPathTableSize() == count);
  Require(reloaded.GetFreePathHandles().size() == graph.GetFreePathHandles().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  if (bytes[0] % 2 == 0)
    Floors(bytes + 1, size - 1);
  else
    Section(bytes + 1, size - 1);
  return 0;
}
