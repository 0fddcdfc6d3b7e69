// The sample game's two-room level: its floors are built from its meshes,
// a walk map is laid out on them, and a follower walks from the hall
// through the doorway into the store.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/route/WaypointGPath2.h"
#include "tests/support/TempFolder.h"
#include "tools/leveltool/LevelDescription.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace {

// The level's walls, as the description gives them: the rooms span x 0 .. 8
// (hall) and 8 .. 16 (store), z 0 .. 8; the doorway is z 3 .. 5 at x = 8;
// the pillar stands on x, z 3.5 .. 4.5 and the barrier across the doorway
// is left out (the scripts take it away).
bool InPillar(const Vector& p) { return p.x >= 3.5f && p.x <= 4.5f && p.z >= 3.5f && p.z <= 4.5f; }

// Whether a straight step from a to b keeps to the rooms: it may cross the
// wall between them only inside the doorway.
bool StepAllowed(const Vector& a, const Vector& b) {
  if ((a.x - 8) * (b.x - 8) >= 0 && a.x != 8 && b.x != 8) return true;
  if (a.x == b.x) return a.z >= 3 && a.z <= 5 && b.z >= 3 && b.z <= 5;
  const float t = (8 - a.x) / (b.x - a.x);
  const float z = a.z + t * (b.z - a.z);
  return z >= 3 && z <= 5;
}

class SampleLevel : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string pack = folder / "tworooms.mpk";
    std::string message;
    ASSERT_TRUE(leveltool::WriteLevel(VEX_SOURCE_DIR "/data/maps/tworooms.txt", pack.c_str(),
                                      message))
        << message;
    ASSERT_EQ(world.LoadMeshPak(pack.c_str()), 1);
    world.Init(1.0f);
  }

  TempFolder folder;
  World world;
};

TEST_F(SampleLevel, FloorsAreBuiltFromItsMeshes) {
  Pathfinder2& pathfinder = world.pathfinder2;
  ASSERT_TRUE(pathfinder.PrepareFloors(world));
  const Pathfinder2FloorSet& floors = pathfinder.GetFloors();
  ASSERT_GT(floors.Count(), 0);

  // The two rooms' floors share the edge under the wall between them: one
  // floor of 128 square units with one outer contour. Ceilings and the
  // undersides of boxes are not floors; the tops of the pillar, the crates
  // and the barrier are.
  int ground = -1;
  for (int f = 0; f < floors.Count(); ++f) {
    const Pathfinder2Floor& floor = floors.floors[size_t(f)];
    for (const Vector& v : floor.vertices) EXPECT_LT(v.y, 4.01f);
    if (floor.vertices[0].y == 0) {
      EXPECT_EQ(ground, -1) << "two floors on the ground";
      ground = f;
    }
  }
  ASSERT_GE(ground, 0);
  const Pathfinder2Floor& floor = floors.floors[size_t(ground)];
  EXPECT_FLOAT_EQ(floor.GetArea(), 128.0f);
  ASSERT_EQ(floor.contours.size(), 1u);
  EXPECT_TRUE(floor.contours[0].orientation);
  EXPECT_TRUE(floor.ContainsPoint(Vector(2, 0, 2)));
  EXPECT_TRUE(floor.ContainsPoint(Vector(12, 0, 6)));
  EXPECT_FALSE(floor.ContainsPoint(Vector(17, 0, 6)));
  Vector onTop(4, 10, 4);
  bool pillarTop = false;
  for (const Pathfinder2Floor& f : floors.floors)
    if (f.vertices[0].y == 4 && f.PlaceOnTriangles(onTop)) pillarTop = true;
  EXPECT_TRUE(pillarTop);

  // The floors survive their file.
  const std::string path = folder / "tworooms.fls";
  ASSERT_TRUE(pathfinder.SaveFloors(path.c_str(), 1));
  Pathfinder2 again;
  ASSERT_TRUE(again.LoadFloors(path.c_str(), 1));
  EXPECT_EQ(again.GetFloors().Count(), floors.Count());
}

TEST_F(SampleLevel, AFollowerWalksFromTheHallIntoTheStore) {
  Pathfinder2& pathfinder = world.pathfinder2;
  ASSERT_TRUE(pathfinder.PrepareFloors(world));

  // Waypoints on a grid of step 1 over the ground floor, inside the rooms
  // and off the pillar; the hall is set 0, the store (from the doorway on)
  // set 1. The grid's column at x = 8 lies under the floor contour's
  // vertices at (8, 8) and (8, 0), where the parity test counts two edges,
  // so the floor leaves it out: the doorway's waypoint is placed by hand,
  // as a level's designer would.
  Pathfinder2FloorSet& floors = pathfinder.GetFloors();
  for (int f = 0; f < floors.Count(); ++f)
    if (floors.floors[size_t(f)].vertices[0].y == 0) floors.SetSelected(f, true);
  std::vector<Vector> grid;
  floors.AddGridOnSelected(1, grid);
  for (const Vector& p : grid) {
    if (p.x <= 0 || p.x >= 16 || p.z <= 0 || p.z >= 8 || InPillar(p)) continue;
    if (p.x == 8 && !(p.z > 3 && p.z < 5)) continue;
    pathfinder.AddWaypoint(Waypoint2(p, p.x < 8 ? 0 : 1, kWaypointAllMonsters));
  }
  Vector doorway(8, 5, 4);
  ASSERT_TRUE(floors.floors[size_t(floors.selection[0])].PlaceOnTriangles(doorway));
  EXPECT_EQ(doorway.y, 0.0f);
  pathfinder.AddWaypoint(Waypoint2(doorway, 1, kWaypointAllMonsters));
  ASSERT_GT(pathfinder.GetWaypointCount(), 80);
  DynamicArray<int> from, to;
  for (int a = 0; a < pathfinder.GetWaypointCount(); ++a)
    for (int b = 0; b < pathfinder.GetWaypointCount(); ++b) {
      const Vector& pa = pathfinder[a].pos;
      const Vector& pb = pathfinder[b].pos;
      if (a != b && std::fabs(pa.x - pb.x) <= 1 && std::fabs(pa.z - pb.z) <= 1 &&
          StepAllowed(pa, pb)) {
        from.Add(a);
        to.Add(b);
      }
    }
  pathfinder.MassAddConnection(from, to);

  const int handle = pathfinder.CreatePath();
  WaypointGPath2& follower = *pathfinder.GetPath(handle);
  const Vector start(1.2f, 0, 1.1f), goal(14.9f, 0, 6.8f);
  const float cost = pathfinder.GetShortestPath(start, goal, follower);
  ASSERT_GT(cost, 0.0f);
  ASSERT_EQ(follower.GetPortalRoute().Size(), 1);

  std::vector<Vector> walked{follower.GetStartPosition()};
  Vector heading;
  while (!follower.Finished() && walked.size() < 200) walked.push_back(follower.Next(heading));
  EXPECT_EQ(walked.front(), Vector(1, 0, 1));
  EXPECT_EQ(walked.back(), Vector(15, 0, 7));
  bool throughTheDoorway = false;
  for (size_t k = 1; k < walked.size(); ++k) {
    const Vector& a = walked[k - 1];
    const Vector& b = walked[k];
    // Each leg at most one grid step (two where a portal's crossing point
    // is passed), never through a wall or the pillar.
    EXPECT_LE((b - a).Length(), 2 * std::sqrt(2.0f) + 1e-4f) << k;
    EXPECT_TRUE(StepAllowed(a, b)) << a.x << "," << a.z << " -> " << b.x << "," << b.z;
    EXPECT_FALSE(InPillar(b));
    if ((a.x - 8) * (b.x - 8) <= 0 && a.x != b.x) throughTheDoorway = true;
  }
  EXPECT_TRUE(throughTheDoorway);
}

}  // namespace
