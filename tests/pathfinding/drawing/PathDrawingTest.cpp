// The pathfinders' walk maps and routes drawn through the line renderer,
// over the null renderer module from Bin/: the draws, their colours and
// the ring's vertices as the device holds them.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pathfinding/drawing/PathDrawing.h"
#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/route/WaypointGPath.h"
#include "tests/pathfinding/FirstPathfinderFixtures.h"
#include "tests/support/LineRenderFixture.h"
#include "world/World.h"

namespace {

class PathDrawingTest : public LineRenderFixture {};

TEST_F(PathDrawingTest, TheSecondPathfinderDrawsWhatLiesNearTheCameraInItsColours) {
  // Set 0 is current, set 1 switched on, set 2 switched off; waypoint 1 is
  // selected; waypoint 4 stands on the edge of the view distance (50),
  // waypoint 5 beyond it (its connection to waypoint 2 is not drawn, the
  // one from waypoint 4 to it is).
  Pathfinder2 pathfinder;
  const struct {
    Vector at;
    int set;
    uint8_t flags;
  } kWaypoints[] = {{Vector(0, 0, 0), 0, 0},  {Vector(1, 0, 0), 0, kWaypointSelected},
                    {Vector(2, 0, 0), 1, 0},  {Vector(3, 0, 0), 2, 0},
                    {Vector(50, 0, 0), 1, 0}, {Vector(50.5f, 0, 0), 1, 0},
                    {Vector(3, 1, 0), 2, 0},  {Vector(0, 1, 0), 0, 0}};
  for (const auto& w : kWaypoints) pathfinder.AddWaypoint(Waypoint2(w.at, w.set, w.flags));
  const int kConnections[][2] = {{0, 1}, {0, 2}, {2, 4}, {4, 5}, {3, 6}, {5, 2}, {1, 0}, {0, 7}};
  for (const auto& c : kConnections) pathfinder.AddConnection(c[0], c[1]);
  ASSERT_TRUE(pathfinder.ValidateSets());
  ASSERT_EQ(pathfinder.GetSetCount(), 3);
  pathfinder.EnableSet(2, false);
  pathfinder.SetCurrentSet(0);
  graphics->GetActiveView()->GetCamera().SetPosition(Vector(0, 0, 0));

  const uint32_t selected = pathfinder.GetColour(Pathfinder2::kColourSelected);
  const uint32_t current = pathfinder.GetColour(Pathfinder2::kColourChosenSet);
  const uint32_t off = pathfinder.GetColour(Pathfinder2::kColourDisabled);
  const uint32_t border = pathfinder.GetColour(Pathfinder2::kColourBorder);
  const uint32_t set1 = pathfinder.GetColour(Pathfinder2::Colour(Pathfinder2::kColourSet1 + 1));
  const struct {
    bool showOff;
    std::vector<Stroke> strokes;
  } kCases[] = {
      {true,
       {// boxes in waypoint order, waypoint 5 left out
        {kTriangleList, 12, current}, {kTriangleList, 12, selected}, {kTriangleList, 12, set1},
        {kTriangleList, 12, off}, {kTriangleList, 12, set1}, {kTriangleList, 12, off},
        {kTriangleList, 12, current},
        // between sets, inside set 1, switched off, current set, selected
        {kLineList, 1, border}, {kLineList, 2, set1}, {kLineList, 1, off},
        {kLineList, 1, current}, {kLineList, 2, selected}}},
      {false,
       {{kTriangleList, 12, current}, {kTriangleList, 12, selected}, {kTriangleList, 12, set1},
        {kTriangleList, 12, set1}, {kTriangleList, 12, current}, {kLineList, 1, border},
        {kLineList, 2, set1}, {kLineList, 1, current}, {kLineList, 2, selected}}},
  };
  for (const auto& c : kCases) {
    pathfinder.SetShowDisabled(c.showOff);
    record->ClearLog();
    record->draws.clear();
    pathfinder.Render(*lines, 1, 0);
    EXPECT_EQ(Strokes(), c.strokes) << "showing switched-off sets: " << c.showOff;
    EXPECT_TRUE(pathfinder.BordersValid());
  }
  // The first box is waypoint 0's, half size 0.1; the border line runs
  // from waypoint 0 to waypoint 2.
  pathfinder.SetShowDisabled(false);
  record->draws.clear();
  pathfinder.Render(*lines, 1, 0);
  EXPECT_NEAR(RingVertex(record->draws[0].first).Length(), std::sqrt(0.03f), 1e-6f);
  EXPECT_EQ(RingVertex(record->draws[5].first + 1), Vector(2, 0, 0));

  // Floors only: no waypoint is drawn.
  record->draws.clear();
  pathfinder.Render(*lines, 0, 1);
  EXPECT_TRUE(record->draws.empty());
}

TEST_F(PathDrawingTest, TheSecondPathfindersConnectionsGoOutInBatchesOfTheRing) {
  // 600 connections from one waypoint of the current set: 1200 vertices.
  Pathfinder2 pathfinder;
  pathfinder.AddWaypoint(Waypoint2(Vector(0, 0, 0)));
  for (int i = 1; i <= 600; ++i) {
    pathfinder.AddWaypoint(Waypoint2(Vector(0.01f * float(i), 0, 1)));
    pathfinder.AddConnection(0, i);
  }
  graphics->GetActiveView()->GetCamera().SetPosition(Vector(0, 0, 0));
  record->draws.clear();
  pathfinder.Render(*lines, 1, 0);
  const std::vector<Stroke> strokes = Strokes();
  ASSERT_EQ(strokes.size(), 603u);
  const uint32_t current = pathfinder.GetColour(Pathfinder2::kColourChosenSet);
  EXPECT_EQ(strokes[601], (Stroke{kLineList, 512, current}));
  EXPECT_EQ(strokes[602], (Stroke{kLineList, 88, current}));
  EXPECT_LE(lines->cursor, LineRender::kRingVertices);
}

TEST_F(PathDrawingTest, TheFirstPathfindersSetDrawsItsBoxesInFourPassesThenItsConnections) {
  // A level without zones: the default set is the one drawn. Waypoint 0 is
  // selected, 1 for all monsters, 2 both, 3 and 4 neither.
  World world;
  Pathfinder pathfinder;
  pathfinder.Init(&world);
  WaypointSet& set = *pathfinder.GetWaypointsInZone(-1);
  for (int i = 0; i < 5; ++i) set.AddWaypoint(Vector(2.0f * float(i), 0, 0));
  set.SelectUnique(0);
  set.SelectUnique(2);
  set.SetAllMonsters(1, true);
  set.SetAllMonsters(2, true);
  const std::vector<Stroke> boxes = {
      {kTriangleList, 12, 0x000000FFu}, {kTriangleList, 12, 0x000000FFu},  // 3, 4
      {kTriangleList, 12, 0x0000FF00u},                                    // 0
      {kTriangleList, 12, 0x00A00000u},                                    // 1
      {kTriangleList, 12, 0x00FF0000u}};                                   // 2

  // No connection table yet: the boxes alone, then the connection state.
  record->draws.clear();
  pathfinder.Render(*lines, 1, 0);
  EXPECT_EQ(Strokes(), boxes);
  EXPECT_EQ(States().testFlags, kStateDepthTest | kStateDepthWrite | kStateColorWrite);
  EXPECT_EQ(States().color, 0x00FF0000u);
  // The first box is waypoint 3's (at x = 6), half size 0.1.
  const Vector corner = RingVertex(record->draws[0].first);
  EXPECT_NEAR(std::fabs(corner.x - 6), 0.1f, 1e-5f);
  EXPECT_NEAR(std::fabs(corner.y), 0.1f, 1e-5f);

  // Two connections in the matrix form, then packed: the same segments.
  set.ConnectDisconnectSelected(0, 0, 0, 0);
  set.AddConnection(0, 1);
  set.AddConnection(4, 3);
  for (bool packed : {false, true}) {
    if (packed) set.PackDistances();
    record->draws.clear();
    pathfinder.Render(*lines, 1, 0);
    std::vector<Stroke> expected = boxes;
    expected.push_back({kLineList, 2, 0x00FF0000u});
    EXPECT_EQ(Strokes(), expected) << "packed: " << packed;
    const int first = record->draws.back().first;
    EXPECT_EQ(RingVertex(first + 1), Vector(2, 0, 0));
    EXPECT_EQ(RingVertex(first + 2), Vector(8, 0, 0));
    EXPECT_EQ(RingVertex(first + 3), Vector(6, 0, 0));
  }
}

TEST_F(PathDrawingTest, TheFirstPathfindersConnectionsAndFloorsGoOutInBatchesOfTheRing) {
  // 600 connections from waypoint 0: 1200 vertices, 512 segments and 88.
  World world;
  Pathfinder pathfinder;
  pathfinder.Init(&world);
  WaypointSet& set = *pathfinder.GetWaypointsInZone(-1);
  set.AddWaypoint(Vector(0, 0, 0));
  for (int i = 1; i <= 600; ++i) set.AddWaypoint(Vector(0.01f * float(i), 0, 1));
  set.ConnectDisconnectSelected(0, 0, 0, 0);
  for (int i = 1; i <= 600; ++i) set.AddConnection(0, i);
  record->draws.clear();
  pathfinder.Render(*lines, 1, 0);
  const std::vector<Stroke> strokes = Strokes();
  ASSERT_EQ(strokes.size(), 603u);
  EXPECT_EQ(strokes[601], (Stroke{kLineList, 512, 0x00FF0000u}));
  EXPECT_EQ(strokes[602], (Stroke{kLineList, 88, 0x00FF0000u}));

  // A floor of 682 triangles (2046 vertices): two batches of 1023, each
  // vertex 0.1 above the floor, depth tested and written, back faces culled.
  Pathfinder2Floor floor;
  for (int t = 0; t < 682; ++t) {
    const float x = float(t);
    for (const Vector& v : {Vector(x, 0, 0), Vector(x, 0, 1), Vector(x + 1, 0, 0)})
      floor.vertices.push_back(v);
  }
  record->draws.clear();
  DrawFloor(*lines, floor, 0xA0A0FFu);
  EXPECT_EQ(Strokes(), (std::vector<Stroke>{{kTriangleList, 341, 0xA0A0FFu},
                                                    {kTriangleList, 341, 0xA0A0FFu}}));
  EXPECT_EQ(States().testFlags, kStateDepthTest | kStateDepthWrite | kStateColorWrite);
  EXPECT_EQ(States().cull, kCullCounterClockwise);
  EXPECT_EQ(RingVertex(record->draws[1].first + 2), Vector(342, 0.1f, 0));
}

TEST_F(PathDrawingTest, DrawingWaypointPathsWithLegsPortalsAndStaleIndices) {
  WaypointSet set;
  set.AddWaypoint(Vector(0, 0, 0));
  set.AddWaypoint(Vector(1, 0, 0));
  set.AddWaypoint(Vector(2, 0, 0));
  const struct {
    std::vector<int32_t> indices;
    int primitives;  // 0: nothing drawn
  } kCases[] = {{{2, 1, 0}, 2}, {{1}, 0}, {{}, 0}, {{2, 3}, 0}, {{-1, 0}, 0}};
  for (const auto& c : kCases) {
    WaypointPath path;
    path.indices = c.indices;
    record->draws.clear();
    DrawWaypointPath(*lines, set, path);
    if (c.primitives == 0) {
      EXPECT_TRUE(record->draws.empty()) << c.indices.size();
      continue;
    }
    ASSERT_EQ(Strokes(), (std::vector<Stroke>{{kLineStrip, 2, 0x0000FF00u}}));
    EXPECT_EQ(RingVertex(record->draws[0].first), Vector(2, 0.5f, 0));
  }

  // A leg longer than the ring: strips that share their end vertices.
  WaypointSet line;
  WaypointPath long_path;
  for (int i = 0; i < 1500; ++i) long_path.AddAtEnd(line.AddWaypoint(Vector(float(i), 0, 0)));
  record->draws.clear();
  DrawWaypointPath(*lines, line, long_path);
  ASSERT_EQ(Strokes(), (std::vector<Stroke>{{kLineStrip, 1023, 0x0000FF00u},
                                                  {kLineStrip, 476, 0x0000FF00u}}));
  EXPECT_EQ(RingVertex(record->draws[1].first), Vector(1023, 0.5f, 0));
}

TEST_F(PathDrawingTest, AFollowersRouteDrawsItsLookaheadLegAndPortals) {
  ZonedLevel level;
  BuildCorridor(level, 4);
  WaypointGPath follower;
  // A route found for a follower that was never started is not drawn.
  level.pathfinder.GetShortestPath(Vector(1, 0, 4), Vector(29, 0, 4), GAStarDistanceHeuristic,
                                   follower, 0);
  record->draws.clear();
  DrawGlobalWaypointPath(*lines, follower);
  EXPECT_TRUE(record->draws.empty());

  follower.Init(&level.pathfinder, GAStarDistanceHeuristic, 0);
  level.pathfinder.GetShortestPath(Vector(1, 0, 4), Vector(29, 0, 4), GAStarDistanceHeuristic,
                                   follower, 0);
  Vector ahead;
  ASSERT_EQ(follower.PeekPos(1, ahead), 1);
  ASSERT_EQ(follower.GetLookahead().size(), 2u);
  ASSERT_TRUE(follower.HasLeg());
  const int legSize = follower.GetLeg()->Size();
  ASSERT_GE(legSize, 1);
  record->draws.clear();
  DrawGlobalWaypointPath(*lines, follower);
  std::vector<Stroke> expected = {{kLineStrip, 2, 0x0000FFFFu}};
  if (legSize >= 2) expected.push_back({kLineStrip, legSize - 1, 0x0000FF00u});
  expected.push_back({kLineStrip, 2, 0x0000A000u});
  ASSERT_EQ(Strokes(), expected);
  // The lookahead 0.5 up, closed by the leg's next waypoint.
  const int first = record->draws[0].first;
  EXPECT_EQ(RingVertex(first), follower.GetLookahead()[0] + Vector(0, 0.5f, 0));
  EXPECT_EQ(RingVertex(first + 1), follower.GetLookahead()[1] + Vector(0, 0.5f, 0));
  const WaypointSet& zone0 = *level.pathfinder.GetWaypointsInZone(0);
  EXPECT_EQ(RingVertex(first + 2), zone0[follower.GetLeg()->PeekNextIndex()] + Vector(0, 0.5f, 0));
  // The portals still to cross, at their boxes' centres.
  const int portals = record->draws.back().first;
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(RingVertex(portals + k),
              level.pathfinder.PortalCentre(*level.pathfinder.GetNodeForPortal(2 - k)));

  // Walked to the end: no lookahead left, no leg, no portals.
  while (!follower.Finished()) {
    Vector direction;
    follower.Next(direction);
  }
  record->draws.clear();
  DrawGlobalWaypointPath(*lines, follower);
  for (const NullDraw& draw : record->draws) EXPECT_NE(draw.state.states.color, 0x0000A000u);
}

}  // namespace
