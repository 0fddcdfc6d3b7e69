// The first pathfinder's routes: the portal search, routes inside a zone
// and across zones with legs searched on arrival, and the path follower.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/route/WaypointGPath.h"
#include "tests/pathfinding/FirstPathfinderFixtures.h"

namespace {

// Collects the current point and then the result of each Next until the follower finishes, so
// directions gets one entry fewer than the points returned. The follower is used up by the walk; a
// second walk needs a new search or a copy made beforehand. The limit of 500 points ends the loop
// if a follower never finishes.
std::vector<Vector> Walk(WaypointGPath& follower, std::vector<Vector>* directions = nullptr) {
  std::vector<Vector> walked{follower.GetNextPoint()};
  Vector direction;
  while (!follower.Finished() && walked.size() < 500) {
    walked.push_back(follower.Next(direction));
    if (directions) directions->push_back(direction);
  }
  return walked;
}

TEST(FirstPathfinderRouteTest, InsideOneZone) {
  ZonedLevel level;
  BuildCorridor(level, 1);
  WaypointGPath follower;
  follower.Init(&level.pathfinder, GAStarDistanceHeuristic, 0);
  const float cost = level.pathfinder.GetShortestPath(Vector(0.2f, 0, 4), Vector(7.9f, 0, 4),
                                                      GAStarDistanceHeuristic, follower, 0);
  // The cost runs between the nearest waypoints, x = 0 and x = 8, not between the given positions,
  // which are only 7.7 apart.
  EXPECT_FLOAT_EQ(cost, 8.0f);
  EXPECT_TRUE(follower.GetPortalPath().empty());
  // Reading the point does not step: the walk below still begins here. A start 0.2 past the
  // waypoint keeps that waypoint as its first point.
  EXPECT_EQ(follower.GetNextPoint(), Vector(0, 0, 4));
  std::vector<Vector> directions;
  EXPECT_EQ(Walk(follower, &directions),
            std::vector<Vector>({Vector(0, 0, 4), Vector(2, 0, 4), Vector(4, 0, 4), Vector(6, 0, 4),
                                 Vector(8, 0, 4)}));
  for (const Vector& d : directions) EXPECT_EQ(d, Vector(1, 0, 0));
  // Stepping takes each segment off the cost; what is left is the length
  // not yet walked between peeked places.
  EXPECT_FLOAT_EQ(follower.GetCost(), 2.0f);
  // Filled with a value no step would give, so the zero below shows that Next writes the direction
  // even at the end, where it keeps returning the last point.
  Vector direction(5, 5, 5);
  EXPECT_EQ(follower.Next(direction), Vector(8, 0, 4));
  EXPECT_EQ(direction, Vector(0, 0, 0));
}

TEST(FirstPathfinderRouteTest, TwoWaypointsFinishAfterOneNext) {
  ZonedLevel level;
  level.AddZone("room", Vector(0, 0, 0), Vector(8, 4, 8));
  level.pathfinder.CreateZoneSets();
  AddLine(*level.pathfinder.GetWaypointsInZone(0), {Vector(1, 0, 1), Vector(5, 0, 1)});
  WaypointGPath follower;
  follower.Init(&level.pathfinder, GAStarDistanceHeuristic, 0);
  EXPECT_FLOAT_EQ(level.pathfinder.GetShortestPath(Vector(1, 0, 1), Vector(5, 0, 1),
                                                   GAStarDistanceHeuristic, follower, 0),
                  4.0f);
  EXPECT_EQ(follower.GetNextPoint(), Vector(1, 0, 1));
  Vector position;
  // Place 0 is the waypoint after the current one, not the current one itself.
  ASSERT_TRUE(follower.PeekPos(0, position));
  EXPECT_EQ(position, Vector(5, 0, 1));
  EXPECT_FALSE(follower.Finished());
  Vector direction;
  // Reaching the last waypoint finishes the route; no further call is needed to notice the end.
  follower.Next(direction);
  EXPECT_TRUE(follower.Finished());
}

TEST(FirstPathfinderRouteTest, AcrossZonesLegsAreSearchedOnArrival) {
  ZonedLevel level;
  BuildCorridor(level, 4);
  WaypointGPath follower;
  follower.Init(&level.pathfinder, GAStarDistanceHeuristic, 0);
  const float cost = level.pathfinder.GetShortestPath(Vector(1, 0, 4), Vector(29, 0, 4),
                                                      GAStarDistanceHeuristic, follower, 0);
  // Both positions lie midway between two waypoints and the first of each pair is taken: x = 0 for
  // 1 and x = 28 for 29.
  EXPECT_FLOAT_EQ(cost, 28.0f);
  // The portal path runs from the goal's portal back to the first crossed;
  // only the start zone's leg exists yet.
  EXPECT_EQ(follower.GetPortalPath(), std::vector<int>({2, 1, 0}));
  EXPECT_EQ(follower.GetCurrentZone(), 0);
  ASSERT_TRUE(follower.HasLeg());
  EXPECT_LE(follower.GetLeg()->Size(), 4);

  // The start (1, 0, 4) lies on the line from the nearest waypoint (0, 0,
  // 4) to the next: the follower has stepped on already.
  EXPECT_EQ(follower.GetNextPoint(), Vector(2, 0, 4));
  const std::vector<Vector> walked = Walk(follower);
  // The points are x = 2, 4, up to 28. A doorway is listed once, although one leg ends and the
  // next begins there.
  ASSERT_EQ(walked.size(), 14u);
  for (size_t k = 0; k < walked.size(); ++k)
    EXPECT_EQ(walked[k], Vector(2.0f * float(k + 1), 0, 4)) << k;
  // The portal path is used up as the doors are crossed, so it is empty once the goal's zone is
  // reached.
  EXPECT_EQ(follower.GetCurrentZone(), 3);
  EXPECT_TRUE(follower.GetPortalPath().empty());

  // Without Init no further legs are searched: the walk ends at the first
  // portal.
  WaypointGPath unbound;
  // The search itself still succeeds and fills the first leg; only the later legs need the
  // pathfinder given to Init.
  level.pathfinder.GetShortestPath(Vector(1, 0, 4), Vector(29, 0, 4), GAStarDistanceHeuristic,
                                   unbound, 0);
  EXPECT_EQ(Walk(unbound).back(), Vector(8, 0, 4));
}

TEST(FirstPathfinderRouteTest, NeighbouringZonesThroughOneSharedPortal) {
  ZonedLevel level;
  BuildCorridor(level, 2);
  WaypointGPath follower;
  follower.Init(&level.pathfinder, GAStarDistanceHeuristic, 0);
  const float cost = level.pathfinder.GetShortestPath(Vector(3, 0, 4), Vector(13, 0, 4),
                                                      GAStarDistanceHeuristic, follower, 0);
  // The two legs: from (2, 0, 4), the first of the two nearest, to the
  // door (6) and from the door to (12, 0, 4) (4).
  EXPECT_FLOAT_EQ(cost, 10.0f);
  EXPECT_EQ(follower.GetPortalPath(), std::vector<int>({0}));
  // The walk ends at the waypoint chosen for the goal, not at the goal position x = 13.
  EXPECT_EQ(Walk(follower).back(), Vector(12, 0, 4));
}

TEST(FirstPathfinderRouteTest, NoRouteCases) {
  ZonedLevel level;
  BuildCorridor(level, 2);
  WaypointGPath follower;
  follower.Init(&level.pathfinder, GAStarDistanceHeuristic, 0);
  // Outside every zone: the default set has no waypoints.
  EXPECT_EQ(level.pathfinder.GetShortestPath(Vector(-5, 0, 4), Vector(12, 0, 4),
                                             GAStarDistanceHeuristic, follower, 0),
            0.0f);
  EXPECT_FALSE(follower.HasLeg());
  // The target is stored even when the search fails.
  EXPECT_EQ(follower.GetTarget(), Vector(12, 0, 4));

  // A start zone whose only portal node has no waypoints.
  ZonedLevel bare;
  bare.AddZone("a", Vector(0, 0, 0), Vector(8, 4, 8));
  bare.AddZone("b", Vector(8, 0, 0), Vector(16, 4, 8));
  bare.AddDoor("door", 8, 3, 5, 0, 1);
  bare.pathfinder.CreateZoneSets();
  // The waypoints stop at x = 4 here and start at x = 12 in the other zone, so none lies at the
  // door at x = 8 and the portal's node stays empty.
  AddLine(*bare.pathfinder.GetWaypointsInZone(0), {Vector(2, 0, 2), Vector(4, 0, 2)});
  AddLine(*bare.pathfinder.GetWaypointsInZone(1), {Vector(12, 0, 2), Vector(14, 0, 2)});
  bare.pathfinder.PreparePortalNodes(1);
  ASSERT_EQ(bare.pathfinder.GetNodeForPortal(0)->n, 0);
  // A failed search can thus answer FLT_MAX as well as 0, so a caller has to rule out both, or ask
  // HasLeg.
  EXPECT_EQ(bare.pathfinder.GetShortestPath(Vector(2, 0, 2), Vector(14, 0, 2),
                                            GAStarDistanceHeuristic, follower, 0),
            FLT_MAX);
  EXPECT_FALSE(follower.HasLeg());
}

TEST(FirstPathfinderRouteTest, TheSameZoneLeftAndEnteredAgain) {
  // The hall's two halves are joined only through the yard.
  ZonedLevel level;
  const int hall = level.AddZone("hall", Vector(0, 0, 0), Vector(8, 4, 8));
  const int yard = level.AddZone("yard", Vector(8, 0, 0), Vector(16, 4, 8));
  level.AddDoor("south door", 8, 1, 3, hall, yard);
  level.AddDoor("north door", 8, 5, 7, hall, yard);
  level.pathfinder.CreateZoneSets();
  // The two lines are added separately and never linked, so start and goal share a zone but no
  // route inside it.
  AddLine(*level.pathfinder.GetWaypointsInZone(hall), {Vector(2, 0, 2), Vector(8, 0, 2)});
  AddLine(*level.pathfinder.GetWaypointsInZone(hall), {Vector(8, 0, 6), Vector(2, 0, 6)});
  AddLine(*level.pathfinder.GetWaypointsInZone(yard),
          {Vector(8, 0, 2), Vector(12, 0, 4), Vector(8, 0, 6)});
  level.pathfinder.PreparePortalNodes(1);
  WaypointGPath follower;
  follower.Init(&level.pathfinder, GAStarDistanceHeuristic, 0);
  const float cost = level.pathfinder.GetShortestPath(Vector(2, 0, 2), Vector(2, 0, 6),
                                                      GAStarDistanceHeuristic, follower, 0);
  // The two hall legs alone make 12, and the way through the yard adds about 8.9. A search that
  // gave up because both ends are in one zone would return 0 or FLT_MAX.
  EXPECT_GT(cost, 12.0f);
  EXPECT_LT(cost, FLT_MAX);
  const std::vector<Vector> walked = Walk(follower);
  EXPECT_EQ(walked.back(), Vector(2, 0, 6));
  // This waypoint exists only in the yard, so finding it proves that the hall was left and entered
  // again.
  EXPECT_NE(std::find(walked.begin(), walked.end(), Vector(12, 0, 4)), walked.end());
}

TEST(FirstPathfinderRouteTest, AllMonstersOnlyAvoidsPortalPairsNotPassable) {
  // West to east through a hub whose only way between its doors is for
  // small monsters.
  ZonedLevel level;
  const int west = level.AddZone("west", Vector(-8, 0, 0), Vector(0, 4, 8));
  const int hub = level.AddZone("hub", Vector(0, 0, 0), Vector(8, 4, 8));
  const int east = level.AddZone("east", Vector(8, 0, 0), Vector(16, 4, 8));
  level.AddDoor("west door", 0, 3, 5, west, hub);
  level.AddDoor("east door", 8, 3, 5, hub, east);
  level.pathfinder.CreateZoneSets();
  WaypointSet& h = *level.pathfinder.GetWaypointsInZone(hub);
  AddLine(h, {Vector(0, 0, 4), Vector(4, 0, 7), Vector(8, 0, 4)});
  // Waypoint 1 of the hub is the middle one, (4, 0, 7), which the only way between the doors has
  // to pass.
  h.SetAllMonsters(1, false);
  AddLine(*level.pathfinder.GetWaypointsInZone(west), {Vector(-4, 0, 4), Vector(0, 0, 4)});
  AddLine(*level.pathfinder.GetWaypointsInZone(east), {Vector(8, 0, 4), Vector(12, 0, 4)});
  level.pathfinder.PreparePortalNodes(1);

  WaypointGPath follower;
  follower.Init(&level.pathfinder, GAStarDistanceHeuristic, 0);
  // 4 in the west, 5 + 5 over the hub's middle waypoint and 4 in the east.
  EXPECT_FLOAT_EQ(level.pathfinder.GetShortestPath(Vector(-4, 0, 4), Vector(12, 0, 4),
                                                   GAStarDistanceHeuristic, follower, 0),
                  18.0f);
  // The last argument, 1, admits only waypoints open to all monsters. That closes the hub, and the
  // result is 0 with no leg.
  EXPECT_EQ(level.pathfinder.GetShortestPath(Vector(-4, 0, 4), Vector(12, 0, 4),
                                             GAStarDistanceHeuristic, follower, 1),
            0.0f);
  EXPECT_FALSE(follower.HasLeg());

  std::vector<int> out;
  // Start and goal portal are the same: the cost is 0 but the portal is listed. A cost of 0 alone
  // therefore does not mean failure; the list tells the two cases apart.
  EXPECT_EQ(level.pathfinder.GetShortestPortalPath(1, 1, out, hub, 0), 0.0f);
  EXPECT_EQ(out, std::vector<int>({1}));
  out.clear();
  // Only the stretch between the two doors counts, 5 + 5; the legs in the west and east zones are
  // not part of it. The list runs from the goal back to the start.
  EXPECT_FLOAT_EQ(level.pathfinder.GetShortestPortalPath(0, 1, out, west, 0), 10.0f);
  EXPECT_EQ(out, std::vector<int>({1, 0}));
  out.clear();
  // The same cost as for equal portals, but with an empty list: no way was found.
  EXPECT_EQ(level.pathfinder.GetShortestPortalPath(0, 1, out, west, 1), 0.0f);
  EXPECT_TRUE(out.empty());
}

TEST(FirstPathfinderRouteTest, ADisabledWaypointAheadSearchesTheRouteAgain) {
  ZonedLevel level;
  level.AddZone("room", Vector(0, 0, 0), Vector(10, 4, 10));
  level.pathfinder.CreateZoneSets();
  WaypointSet& set = *level.pathfinder.GetWaypointsInZone(0);
  // A straight way and a detour round it.
  AddLine(set, {Vector(0, 0, 5), Vector(2, 0, 5), Vector(4, 0, 5), Vector(6, 0, 5), Vector(8, 0, 5)});
  const int detour = AddLine(set, {Vector(4, 0, 7)});
  // The detour from waypoint 1 to 3 is about 5.7 long against 4 straight on, so it is taken only
  // while waypoint 2 is disabled.
  Link(set, 1, detour);
  Link(set, detour, 3);
  WaypointGPath follower;
  follower.Init(&level.pathfinder, GAStarDistanceHeuristic, 0);
  level.pathfinder.GetShortestPath(Vector(0, 0, 5), Vector(8, 0, 5), GAStarDistanceHeuristic,
                                   follower, 0);
  Vector position;
  // The current point is waypoint 0, so places 0, 1 and 2 are waypoints 1, 2 and 3.
  ASSERT_TRUE(follower.PeekPos(2, position));
  EXPECT_EQ(position, Vector(6, 0, 5));
  // Disabling place 1's waypoint (4, 0, 5) and recalculating searches from
  // place 0 round it.
  EXPECT_EQ(follower.DisableWaypoint(1), 0);
  // The mark is kept in the zone's waypoint set, not in the follower, so it lasts until it is
  // cleared there.
  EXPECT_TRUE(set.IsDisabled(2));
  follower.RecalculatePath();
  const std::vector<Vector> walked = Walk(follower);
  // The new route begins at place 0, (2, 0, 5); the former current point (0, 0, 5) is no longer
  // part of it.
  EXPECT_EQ(walked, std::vector<Vector>({Vector(2, 0, 5), Vector(4, 0, 7), Vector(6, 0, 5),
                                         Vector(8, 0, 5)}));
  // Without this the search below would still go round waypoint 2.
  follower.EnableAllWaypointsInZone(0);
  EXPECT_FALSE(set.IsDisabled(2));
  // A disabled waypoint at place 0 only changes nothing.
  level.pathfinder.GetShortestPath(Vector(0, 0, 5), Vector(8, 0, 5), GAStarDistanceHeuristic,
                                   follower, 0);
  follower.DisableWaypoint(0);
  follower.RecalculatePath();
  // Five points are the whole straight way, still through the disabled waypoint (2, 0, 5).
  EXPECT_EQ(Walk(follower).size(), 5u);
}

TEST(FirstPathfinderRouteTest, CopiesOwnTheirLeg) {
  ZonedLevel level;
  BuildCorridor(level, 3);
  WaypointGPath follower;
  follower.Init(&level.pathfinder, GAStarDistanceHeuristic, 0);
  level.pathfinder.GetShortestPath(Vector(1, 0, 4), Vector(21, 0, 4), GAStarDistanceHeuristic,
                                   follower, 0);
  // Copied before any step is taken, with two doors still ahead, so the copy also has to carry
  // what it needs to search its later legs.
  WaypointGPath copy = follower;
  const std::vector<Vector> first = Walk(follower);
  // The original has already walked to its end. If the two shared a leg or a position in it, the
  // copy could not give the same points again.
  EXPECT_EQ(Walk(copy), first);
  EXPECT_EQ(first.back(), Vector(20, 0, 4));
}

}  // namespace
