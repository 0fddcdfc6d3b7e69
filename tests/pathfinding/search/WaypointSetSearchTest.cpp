// The first pathfinder's search inside a waypoint set, the portal matrices
// and passability bits built with it, and portal nodes by distance.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "pathfinding/graph/Pathfinder.h"
#include "tests/pathfinding/FirstPathfinderFixtures.h"

namespace {

// Waypoints 0..n-1 at x = 0..n-1, linked in a line.
WaypointSet Line(int n) {
  WaypointSet set;
  std::vector<Vector> points;
  for (int i = 0; i < n; ++i) points.push_back(Vector(float(i), 0, 0));
  AddLine(set, points);
  return set;
}

float Search(const WaypointSet& set, int start, std::vector<int> targets, WaypointPath& path,
             int allMonstersOnly = 0, float maxCost = FLT_MAX) {
  return set.GetShortestPath(start, targets.data(), int(targets.size()), GAStarDistanceHeuristic,
                             path, allMonstersOnly, nullptr, maxCost);
}

TEST(WaypointSetSearchTest, RoutesRunFromTheTargetBackToTheStart) {
  WaypointSet set = Line(5);
  WaypointPath path;
  path.AddAtEnd(42);
  // The estimate aims at the first target; the first target reached ends
  // the search, and the route is appended to what the path held.
  EXPECT_FLOAT_EQ(Search(set, 1, {4, 0}, path), 3.0f);
  EXPECT_EQ(path.indices, std::vector<int32_t>({42, 4, 3, 2, 1}));
  path.Clear();
  EXPECT_EQ(Search(set, 3, {3}, path), 0.0f);
  EXPECT_EQ(path.indices, std::vector<int32_t>({3}));

  // Stored lengths are not used: steps cost the distance.
  set.lengths.assign(set.lengths.size(), 100.0f);
  path.Clear();
  EXPECT_FLOAT_EQ(Search(set, 0, {4}, path), 4.0f);
  EXPECT_EQ(path.PeekNextIndex(), 0);
  EXPECT_EQ(path.PeekIndex(4), 4);

  // Nothing to search, or indices outside the set: no route.
  for (auto [start, target] : {std::pair{-1, 2}, {9, 2}, {0, 9}, {0, -4}}) {
    path.Clear();
    EXPECT_EQ(Search(set, start, {target}, path), FLT_MAX) << start << " " << target;
    EXPECT_TRUE(path.Empty());
  }
  EXPECT_EQ(Search(set, 0, {}, path), FLT_MAX);
  EXPECT_EQ(Search(WaypointSet(), 0, {0}, path), FLT_MAX);
}

TEST(WaypointSetSearchTest, DisabledAndSmallMonsterWaypointsAreNotEntered) {
  WaypointSet set = Line(4);
  WaypointPath path;
  set.DisableWaypoint(2);
  EXPECT_EQ(Search(set, 0, {3}, path), FLT_MAX);
  EXPECT_TRUE(path.Empty());
  set.EnableWaypoint(2);
  EXPECT_FLOAT_EQ(Search(set, 0, {3}, path), 3.0f);

  // Adding any waypoint clears every disabled flag, and the new waypoint is
  // for small monsters only.
  set.DisableWaypoint(1);
  const int fresh = set.AddWaypoint(Vector(1, 0, 1));
  Link(set, 0, fresh);
  Link(set, fresh, 2);
  set.RemoveConnection(1, 2);
  set.RemoveConnection(0, 1);
  path.Clear();
  EXPECT_GT(Search(set, 0, {3}, path), 3.0f);
  path.Clear();
  EXPECT_EQ(Search(set, 0, {3}, path, 1), FLT_MAX);
}

TEST(WaypointSetSearchTest, TheCostBoundStopsPastOnePointTwoTimesIt) {
  WaypointSet set = Line(21);
  WaypointPath path;
  EXPECT_EQ(Search(set, 0, {20}, path, 0, 10), FLT_MAX);
  EXPECT_EQ(Search(set, 0, {12}, path, 0, 10), 12.0f);
  path.Clear();
  EXPECT_EQ(Search(set, 0, {20}, path, 0, 20), 20.0f);
}

// A hub zone with doors at z = 4 ("west", x = 0) and z = 4 ("east", x =
// 8), the way between them through one waypoint at (4, 0, 4+detour).
struct Hub : ZonedLevel {
  explicit Hub(bool smallOnly) {
    const int west = AddZone("west", Vector(-8, 0, 0), Vector(0, 4, 8));
    hub = AddZone("hub", Vector(0, 0, 0), Vector(8, 4, 8));
    const int east = AddZone("east", Vector(8, 0, 0), Vector(16, 4, 8));
    AddDoor("west door", 0, 3, 5, west, hub);
    AddDoor("east door", 8, 3, 5, hub, east);
    pathfinder.CreateZoneSets();
    WaypointSet& h = *pathfinder.GetWaypointsInZone(hub);
    AddLine(h, {Vector(0, 0, 4), Vector(4, 0, 7), Vector(8, 0, 4)});
    h.SetAllMonsters(1, !smallOnly);
    AddLine(*pathfinder.GetWaypointsInZone(west), {Vector(-4, 0, 4), Vector(0, 0, 4)});
    AddLine(*pathfinder.GetWaypointsInZone(east), {Vector(8, 0, 4), Vector(12, 0, 4)});
    pathfinder.PreparePortalNodes(1);
  }
  int hub;
};

TEST(WaypointSetSearchTest, PortalMatricesAndPassability) {
  for (bool smallOnly : {false, true}) {
    Hub level(smallOnly);
    const WaypointSet& hub = *level.pathfinder.GetWaypointsInZone(level.hub);
    ASSERT_EQ(hub.PortalNodes(), std::vector<int32_t>({0, 1}));
    EXPECT_EQ(hub.PortalMatrix()[0], FLT_MAX);
    EXPECT_EQ(hub.PortalMatrix()[3], FLT_MAX);
    EXPECT_FLOAT_EQ(hub.PortalMatrix()[1], 10.0f);
    EXPECT_FLOAT_EQ(hub.PortalMatrix()[2], 10.0f);
    EXPECT_EQ(hub.Passability().Test(1), !smallOnly);
    EXPECT_EQ(hub.Passability().Test(2), !smallOnly);
    EXPECT_FALSE(hub.Passability().Test(0));

    float cost;
    EXPECT_EQ(hub.GetConnectionFromPortal(0, 1, cost, 0), 1);
    EXPECT_FLOAT_EQ(cost, 10.0f);
    EXPECT_EQ(hub.GetConnectionFromPortal(0, 1, cost, 1), 1);
    EXPECT_EQ(cost, smallOnly ? FLT_MAX : 10.0f);
    // A node not in the list, or a place past it: nothing.
    EXPECT_EQ(hub.GetConnectionFromPortal(5, 1, cost, 0), -1);
    EXPECT_EQ(cost, FLT_MAX);
    EXPECT_EQ(hub.GetConnectionFromPortal(0, 2, cost, 0), -1);
  }
  // A portal without waypoints near it gets "no route" both ways.
  Hub level(false);
  level.pathfinder.GetWaypointsInZone(level.hub)->RemoveWaypoint(2);
  level.pathfinder.GetWaypointsInZone(2)->RemoveWaypoint(0);
  level.pathfinder.PreparePortalNodes(1);
  EXPECT_EQ(level.pathfinder.GetNodeForPortal(1)->n, 0);
  EXPECT_EQ(level.pathfinder.GetWaypointsInZone(level.hub)->PortalMatrix()[1], FLT_MAX);
}

TEST(WaypointSetSearchTest, PortalNodesByDistanceTheZonesOwnFirst) {
  // A hall with four doors: two into "north", one into "south" and one
  // into "east", all with waypoints but the last.
  ZonedLevel level;
  const int hall = level.AddZone("hall", Vector(0, 0, 0), Vector(8, 4, 8));
  const int north = level.AddZone("north", Vector(0, 0, 8), Vector(8, 4, 16));
  const int south = level.AddZone("south", Vector(0, 0, -8), Vector(8, 4, 0));
  const int east = level.AddZone("east", Vector(8, 0, 0), Vector(16, 4, 8));
  const auto flat = [](float x0, float x1, float z) {
    return std::vector<Vector>{Vector(x0, 0, z), Vector(x1, 0, z), Vector(x1, 2, z), Vector(x0, 2, z)};
  };
  level.AddPortal("north 1", flat(1, 2, 8), {hall, north});
  level.AddPortal("south", flat(3, 4, 0), {hall, south});
  level.AddPortal("north 2", flat(6, 7, 8), {hall, north});
  level.AddDoor("east", 8, 3, 5, hall, east);
  level.pathfinder.CreateZoneSets();
  AddLine(*level.pathfinder.GetWaypointsInZone(hall),
          {Vector(1.5f, 0, 8), Vector(3.5f, 0, 0), Vector(6.5f, 0, 8)});
  level.pathfinder.PreparePortalNodes(0.5f);
  const WaypointSet& set = *level.pathfinder.GetWaypointsInZone(hall);
  ASSERT_EQ(set.HowManyPortals(), 4);

  std::vector<int> out = {9};
  set.GetPortalNodesOrderedByDistanceFromPoint(level.pathfinder, Vector(7, 0, 1), out, -1);
  EXPECT_EQ(out, std::vector<int>({9, 1, 2, 0}));
  out.clear();
  set.GetPortalNodesOrderedByDistanceFromPoint(level.pathfinder, Vector(7, 0, 1), out, north);
  EXPECT_EQ(out, std::vector<int>({2, 0, 1}));
}

}  // namespace
