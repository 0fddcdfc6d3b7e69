// The sample game's two-room level: its floors are built from its meshes,
// a walk map is laid out on them, and a follower walks from the hall
// through the doorway into the store; the walk-map tool's files of the
// level load into both of the world's pathfinders, which find routes
// across its two zones, and its waypoints keep clear of the level's boxes
// and walls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/route/WaypointGPath.h"
#include "render/device/RenderDevice.h"
#include "pathfinding/route/WaypointGPath2.h"
#include "tests/support/TempFolder.h"
#include "tools/leveltool/LevelDescription.h"
#include "tools/walkmaptool/WalkMapLayout.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace {

// The level's walls, as the description gives them: the rooms span x 0 .. 8
// (hall) and 8.2 .. 16 (store), z 0 .. 8, with the wall between them (its
// middle at x = 8.1); the doorway through it is z 3 .. 5; the pillar stands
// on x, z 3.5 .. 4.5 and the barrier across the doorway is left out (the
// scripts take it away).
constexpr float kWall0 = 8.0f, kWall1 = 8.2f, kWallMiddle = 8.1f;
bool InPillar(const Vector& p) { return p.x >= 3.5f && p.x <= 4.5f && p.z >= 3.5f && p.z <= 4.5f; }

// Whether a straight step from a to b keeps to the rooms: where it meets
// either face of the wall between them, it is inside the doorway.
bool StepAllowed(const Vector& a, const Vector& b) {
  for (const float wall : {kWall0, kWall1}) {
    if ((a.x - wall) * (b.x - wall) > 0) continue;
    if (a.x == b.x) {
      if (!(a.z >= 3 && a.z <= 5 && b.z >= 3 && b.z <= 5)) return false;
      continue;
    }
    const float t = (wall - a.x) / (b.x - a.x);
    const float z = a.z + t * (b.z - a.z);
    if (!(z >= 3 && z <= 5)) return false;
  }
  return true;
}

class SampleLevel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string message;
    ASSERT_TRUE(leveltool::WriteLevel(VEX_SOURCE_DIR "/data/maps/tworooms.txt", pack.c_str(),
                                      message))
        << message;
    ASSERT_EQ(world.LoadMeshPak(pack.c_str()), 1);
    world.Init(1.0f);
  }

  TempFolder folder;
  const std::string pack = folder / "tworooms.mpk";
  World world;
};

TEST_F(SampleLevel, FloorsAreBuiltFromItsMeshes) {
  Pathfinder2& pathfinder = *world.pathfinder2;
  ASSERT_TRUE(pathfinder.PrepareFloors(world));
  const Pathfinder2FloorSet& floors = pathfinder.GetFloors();
  ASSERT_GT(floors.Count(), 0);

  // The two rooms' floors and the doorway's between them share their edges:
  // one floor of 126.8 square units (8 x 8, 0.2 x 2 and 7.8 x 8) with one
  // outer contour. Ceilings and the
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
  EXPECT_NEAR(floor.GetArea(), 126.8f, 1e-3f);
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
  Pathfinder2& pathfinder = *world.pathfinder2;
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
    if ((a.x - kWallMiddle) * (b.x - kWallMiddle) <= 0 && a.x != b.x) throughTheDoorway = true;
  }
  EXPECT_TRUE(throughTheDoorway);
}

// Each leg of a walk keeps to the rooms and (unless told otherwise) off
// the pillar; true when one of them passes the doorway.
bool CheckWalk(const std::vector<Vector>& walked, bool offThePillar = true) {
  bool throughTheDoorway = false;
  for (size_t k = 1; k < walked.size(); ++k) {
    const Vector& a = walked[k - 1];
    const Vector& b = walked[k];
    EXPECT_LE((b - a).Length(), 2 * std::sqrt(2.0f) + 1e-4f) << k;
    EXPECT_TRUE(StepAllowed(a, b)) << a.x << "," << a.z << " -> " << b.x << "," << b.z;
    if (offThePillar) {
      EXPECT_FALSE(InPillar(b));
    }
    if ((a.x - kWallMiddle) * (b.x - kWallMiddle) <= 0 && a.x != b.x) throughTheDoorway = true;
  }
  return throughTheDoorway;
}

TEST_F(SampleLevel, BothPathfindersLoadItsWalkMapsAndFindRoutesAcrossItsZones) {
  // The tool writes the walk maps beside the pack, as the build does.
  std::string message;
  ASSERT_TRUE(walkmaptool::WriteWalkMapsOfPack(pack.c_str(), message)) << message;
  const std::string base = folder / "tworooms";

  ASSERT_EQ(world.LoadWaypoints((base + ".wpm").c_str(), 1, false), 1);
  ASSERT_EQ(world.LoadFloors((base + ".flm").c_str(), 1), 1);
  Pathfinder& first = *world.pathfinder;
  ASSERT_EQ(first.ZoneSetCount(), 2);
  ASSERT_EQ(first.HowMany(), 1);
  EXPECT_EQ(first.TestStructuresCorectness(), 1);
  EXPECT_GT(first.GetNodeForPortal(0)->n, 0);
  for (int z = 0; z < 2; ++z) EXPECT_TRUE(first.GetWaypointsInZone(z)->HasFloors());

  const Vector start(1.2f, 0.5f, 1.1f), goal(14.9f, 0.5f, 6.8f);
  int zone = -1, index = -1;
  float distance = 0;
  first.GetClosestWaypoint(start, zone, index, distance);
  EXPECT_EQ(zone, world.FindZone(start));
  EXPECT_LT(distance, 1.0f);
  WaypointGPath follower;
  follower.Init(&first, GAStarDistanceHeuristic, 1);
  const float cost = first.GetShortestPath(start, goal, GAStarDistanceHeuristic, follower, 1);
  ASSERT_GT(cost, 0.0f);
  ASSERT_LT(cost, Pathfinder::kNoRoute);
  ASSERT_EQ(follower.GetPortalPath().size(), 1u);
  std::vector<Vector> walked{follower.GetNextPoint()};
  Vector heading;
  while (!follower.Finished() && walked.size() < 200) walked.push_back(follower.Next(heading));
  EXPECT_EQ(walked.front(), Vector(1.5f, 0.5f, 1.5f));
  EXPECT_EQ(walked.back(), Vector(14.5f, 0.5f, 6.5f));
  EXPECT_TRUE(CheckWalk(walked));

  Pathfinder2& second = *world.pathfinder2;
  ASSERT_TRUE(second.LoadContents((base + ".wps").c_str(), 1, false));
  ASSERT_TRUE(second.LoadFloors((base + ".fls").c_str(), 1));
  EXPECT_GT(second.GetFloors().Count(), 0);
  EXPECT_TRUE(second.AutomaticPresent());
  WaypointGPath2& follower2 = *second.GetPath(second.CreatePath());
  ASSERT_GT(second.GetShortestPath(start, goal, follower2), 0.0f);
  ASSERT_EQ(follower2.GetPortalRoute().Size(), 1);
  walked = {follower2.GetStartPosition()};
  while (!follower2.Finished() && walked.size() < 200) walked.push_back(follower2.Next(heading));
  EXPECT_EQ(walked.front(), Vector(1.5f, 0.5f, 1.5f));
  EXPECT_EQ(walked.back(), Vector(14.5f, 0.5f, 6.5f));
  EXPECT_TRUE(CheckWalk(walked));

  // The first pathfinder goes with the level.
  world.Release();
  EXPECT_EQ(first.ZoneSetCount(), 0);
  EXPECT_EQ(first.HowMany(), 0);
  EXPECT_EQ(first.GetWorld(), &world);
}

// Routes of the second pathfinder across the doorway, from points all over
// the hall to points all over the store and back: each keeps to the rooms
// and passes the doorway (a stretch's first waypoint beyond the portal is
// walked to, not taken as reached).
TEST_F(SampleLevel, SecondPathfinderRoutesAcrossTheDoorwayKeepToTheRooms) {
  std::string message;
  ASSERT_TRUE(walkmaptool::WriteWalkMapsOfPack(pack.c_str(), message)) << message;
  const std::string base = folder / "tworooms";
  Pathfinder2& second = *world.pathfinder2;
  ASSERT_TRUE(second.LoadContents((base + ".wps").c_str(), 1, false));
  ASSERT_TRUE(second.LoadFloors((base + ".fls").c_str(), 1));
  const float hallXs[] = {0.6f, 2.3f, 5.2f, 6.6f};
  const float storeXs[] = {8.9f, 10.7f, 13.1f, 15.4f};
  const float zs[] = {0.7f, 3.3f, 4.6f, 7.3f};
  for (const float hx : hallXs)
    for (const float sx : storeXs)
      for (const float z0 : zs)
        for (const float z1 : zs)
          for (const bool back : {false, true}) {
            Vector start(hx, 0.5f, z0), goal(sx, 0.5f, z1);
            if (back) std::swap(start, goal);
            SCOPED_TRACE(testing::Message() << start.x << "," << start.z << " -> " << goal.x
                                            << "," << goal.z);
            WaypointGPath2& follower = *second.GetPath(second.CreatePath());
            ASSERT_GT(second.GetShortestPath(start, goal, follower), 0.0f);
            std::vector<Vector> walked{follower.GetStartPosition()};
            Vector heading;
            while (!follower.Finished() && walked.size() < 200)
              walked.push_back(follower.Next(heading));
            // The route ends at the waypoint nearest the goal (the basin's
            // rim at (10.7, 0.7) has none within a unit: the walk map keeps
            // clear of the basin).
            const int nearest = second.GetIndexOfWaypointClosestTo(goal, FLT_MAX);
            ASSERT_GE(nearest, 0);
            EXPECT_EQ(walked.back(), second[nearest].pos);
            EXPECT_LT((walked.back() - goal).Length(), 2.0f);
            EXPECT_TRUE(CheckWalk(walked));
          }
}

// The crates (x 13 .. 15, z 1 .. 2, a unit high) stand on the store's
// floor: no waypoint of either pathfinder stands inside them (one did, a
// set of its own), and routes from every point around them reach the hall.
TEST_F(SampleLevel, NoWaypointStandsInsideTheCratesAndRoutesFromBesideThemArrive) {
  std::string message;
  ASSERT_TRUE(walkmaptool::WriteWalkMapsOfPack(pack.c_str(), message)) << message;
  const std::string base = folder / "tworooms";
  const auto inCrates = [](const Vector& p) {
    return p.x > 13 && p.x < 15 && p.y < 1 && p.z > 1 && p.z < 2;
  };
  ASSERT_EQ(world.LoadWaypoints((base + ".wpm").c_str(), 1, false), 1);
  Pathfinder& first = *world.pathfinder;
  for (int z = 0; z < first.ZoneSetCount(); ++z) {
    const WaypointSet& set = *first.GetWaypointsInZone(z);
    for (int i = 0; i < set.NumberOfWaypoints(); ++i)
      EXPECT_FALSE(inCrates(set[i])) << "zone " << z << " waypoint " << i;
  }
  Pathfinder2& second = *world.pathfinder2;
  ASSERT_TRUE(second.LoadContents((base + ".wps").c_str(), 1, false));
  ASSERT_TRUE(second.LoadFloors((base + ".fls").c_str(), 1));
  for (int i = 0; i < second.GetWaypointCount(); ++i)
    EXPECT_FALSE(inCrates(second[i].pos)) << "waypoint " << i;
  EXPECT_EQ(second.GetSetCount(), 2) << "one set for each room";

  const Vector hall(2.2f, 0.5f, 6.1f);
  for (const Vector& near : {Vector(13.5f, 0.5f, 1.5f), Vector(14.5f, 0.5f, 1.6f),
                             Vector(12.7f, 0.5f, 1.5f), Vector(15.4f, 0.5f, 1.4f),
                             Vector(14.0f, 0.5f, 0.6f), Vector(14.0f, 0.5f, 2.4f)}) {
    SCOPED_TRACE(testing::Message() << near.x << "," << near.z);
    WaypointGPath2& follower = *second.GetPath(second.CreatePath());
    ASSERT_GT(second.GetShortestPath(near, hall, follower), 0.0f);
    std::vector<Vector> walked{follower.GetStartPosition()};
    Vector heading;
    while (!follower.Finished() && walked.size() < 200) walked.push_back(follower.Next(heading));
    EXPECT_LT((walked.back() - hall).Length(), 1.0f);

    WaypointGPath route;
    route.Init(&first, GAStarDistanceHeuristic, 1);
    const float cost = first.GetShortestPath(near, hall, GAStarDistanceHeuristic, route, 1);
    EXPECT_GT(cost, 0.0f);
    EXPECT_LT(cost, Pathfinder::kNoRoute);
  }
}

// The distance from p to the box min .. max (0 inside it).
float DistanceToBox(const Vector& p, const Vector& min, const Vector& max) {
  const float dx = std::max({min.x - p.x, 0.0f, p.x - max.x});
  const float dy = std::max({min.y - p.y, 0.0f, p.y - max.y});
  const float dz = std::max({min.z - p.z, 0.0f, p.z - max.z});
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The level's solid boxes (data/maps/tworooms.txt) and its rooms' walls: no
// waypoint of either of the tool's walk maps comes within the clearance of
// one. The pillar's corners lie at half units, on the grid's points:
// waypoints stood on them, and routes crossed the pillar from there.
TEST_F(SampleLevel, TheWalkMapsWaypointsKeepClearOfItsBoxesAndWalls) {
  std::string message;
  ASSERT_TRUE(walkmaptool::WriteWalkMapsOfPack(pack.c_str(), message)) << message;
  const std::string base = folder / "tworooms";
  std::vector<Vector> points;
  ASSERT_EQ(world.LoadWaypoints((base + ".wpm").c_str(), 1, false), 1);
  const Pathfinder& first = *world.pathfinder;
  for (int z = 0; z < first.ZoneSetCount(); ++z) {
    const WaypointSet& set = *first.GetWaypointsInZone(z);
    for (int i = 0; i < set.NumberOfWaypoints(); ++i) points.push_back(set[i]);
  }
  Pathfinder2& second = *world.pathfinder2;
  ASSERT_TRUE(second.LoadContents((base + ".wps").c_str(), 1, false));
  for (int i = 0; i < second.GetWaypointCount(); ++i) points.push_back(second[i].pos);
  ASSERT_GT(points.size(), 150u);

  const float clearance = walkmaptool::LayoutOptions().clearance;
  ASSERT_GT(clearance, 0.0f);
  struct Box {
    const char* name;
    Vector min, max;
  };
  const Box boxes[] = {
      {"pillar", {3.5f, 0, 3.5f}, {4.5f, 4, 4.5f}},
      {"crates", {13, 0, 1}, {15, 1, 2}},
      {"breaking crate", {12, 0, 5.7f}, {12.5f, 0.45f, 6.2f}},
      {"basin's north rim", {9.6f, 0, 0.6f}, {11.9f, 0.4f, 0.75f}},
      {"basin's south rim", {9.6f, 0, 2.55f}, {11.9f, 0.4f, 2.7f}},
      {"basin's west rim", {9.6f, 0, 0.75f}, {9.75f, 0.4f, 2.55f}},
      {"basin's east rim", {11.75f, 0, 0.75f}, {11.9f, 0.4f, 2.55f}},
      {"wall between the rooms, south of the doorway", {kWall0, 0, 0}, {kWall1, 4, 3}},
      {"wall between the rooms, north of the doorway", {kWall0, 0, 5}, {kWall1, 4, 8}},
  };
  for (const Vector& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.y << ", " << p.z);
    for (const Box& box : boxes)
      EXPECT_GE(DistanceToBox(p, box.min, box.max), clearance) << box.name;
    // The outer walls, the floor and the ceiling (x 0 .. 16, y 0 .. 4, z 0 .. 8).
    EXPECT_GE(std::min({p.x, 16 - p.x, p.y, 4 - p.y, p.z, 8 - p.z}), clearance);
  }
}

TEST_F(SampleLevel, TheEditorDropsConnectionsThroughTheLevelsGeometry) {
  Pathfinder& pathfinder = *world.pathfinder;
  ASSERT_TRUE(pathfinder.PrepareFloors());
  Viewport camera;
  camera.eye = Vector(2, 1.5f, 2);
  pathfinder.SetViewport(&camera);
  const int hall = world.FindZone(camera.eye);
  ASSERT_GE(hall, 0);
  WaypointSet* set = pathfinder.GetCurrentWaypointSet();
  ASSERT_EQ(set, pathfinder.GetWaypointsInZone(hall));
  ASSERT_TRUE(set->HasFloors());
  // Either side of the pillar, and two in the open; a pair through the
  // wall to the store.
  for (const Vector& p : {Vector(3, 1, 4), Vector(5, 1, 4), Vector(1, 1, 1), Vector(2, 1, 1),
                          Vector(7, 1, 1), Vector(9, 1, 1)})
    pathfinder.AddWaypoint(p);
  pathfinder.WaypointSelectedSetClearAll(1);
  pathfinder.ConnectSelected();
  ASSERT_TRUE(set->Connected(0, 1));
  pathfinder.RemoveConnectionsCollidingWithGeometryInSelected();
  EXPECT_FALSE(set->Connected(0, 1));
  EXPECT_FALSE(set->Connected(1, 0));
  EXPECT_TRUE(set->Connected(2, 3));
  EXPECT_TRUE(set->Connected(0, 2));
  EXPECT_FALSE(set->Connected(4, 5));
  // Only the selection is looked at.
  pathfinder.WaypointSelectedSetClearAll(0);
  set->AddConnection(0, 1);
  pathfinder.RemoveConnectionsCollidingWithGeometryInSelected();
  EXPECT_TRUE(set->Connected(0, 1));
}

}  // namespace
