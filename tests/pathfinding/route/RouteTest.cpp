// The route search between positions and the path followers it fills: a
// route inside one set, across three sets through two portals, the portal
// search, the steering point at a portal, and the followers' points,
// headings and remaining length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/route/WaypointGPath2.h"
#include "tests/pathfinding/PathfindingFixtures.h"
#include "tests/support/TempFolder.h"

namespace {

// A corridor two waypoints wide (z = 0 and z = 1) along x = 0 .. 11, one
// unit apart, joined to their eight neighbours; set = x / 4, so three sets
// meet at two borders (x 3|4 and 7|8).
void MakeCorridor(Pathfinder2& graph) {
  for (int x = 0; x < 12; ++x)
    for (int z = 0; z < 2; ++z) AddAt(graph, float(x), 0, float(z), x / 4);
  DynamicArray<int> from, to;
  for (int a = 0; a < graph.GetWaypointCount(); ++a)
    for (int b = 0; b < graph.GetWaypointCount(); ++b) {
      const Vector d = graph[a].pos - graph[b].pos;
      if (a != b && std::fabs(d.x) <= 1 && std::fabs(d.z) <= 1) {
        from.Add(a);
        to.Add(b);
      }
    }
  graph.MassAddConnection(from, to);
}

// Every point the follower hands out, in order.
std::vector<Vector> Follow(WaypointGPath2& follower, int cap = 100) {
  std::vector<Vector> points;
  while (!follower.Finished() && cap-- > 0) {
    Vector heading;
    points.push_back(follower.Next(heading));
  }
  return points;
}

// The length a follower walks from its start position through every point
// it hands out.
float Walked(WaypointGPath2& follower) {
  float walked = 0;
  Vector at = follower.GetStartPosition();
  for (const Vector& point : Follow(follower, 10000)) {
    walked += (point - at).Length();
    at = point;
  }
  return walked;
}

TEST(RouteSearch, PositionsTooCloseGiveNoRoute) {
  Pathfinder2 graph;
  MakeCorridor(graph);
  WaypointGPath2 follower;
  follower.Init(&graph);
  const Vector to(2, 0, 0.5f);
  EXPECT_EQ(graph.GetShortestPath(Vector(2.00005f, 0, 0.5f), to, follower), 0.0f);
  EXPECT_EQ(follower.GetCurrentPath(), nullptr);
  EXPECT_EQ(follower.GetDestination(), to);
  EXPECT_EQ(follower.GetStartPosition(), to);
  EXPECT_EQ(follower.Finished(), 1);
}

TEST(RouteSearch, AnEmptyGraphGivesNoRoute) {
  Pathfinder2 graph;
  WaypointGPath2 follower;
  follower.Init(&graph);
  EXPECT_EQ(graph.GetShortestPath(Vector(0, 0, 0), Vector(5, 0, 0), follower), 0.0f);
  EXPECT_EQ(follower.Finished(), 1);
  Vector heading;
  // Without a route Next gives the start position (the destination).
  EXPECT_EQ(follower.Next(heading), Vector(5, 0, 0));
}

TEST(RouteSearch, InsideOneSetStartsAtTheWaypointNearestTheStart) {
  Pathfinder2 graph;
  MakeCorridor(graph);
  WaypointGPath2 follower;
  follower.Init(&graph);
  const float cost = graph.GetShortestPath(Vector(0.1f, 0, 0.1f), Vector(3, 0, 0.9f), follower);
  // (0,0) -> (1,0) -> (2,0) -> (3,1) or the like: two straight steps and a
  // diagonal.
  EXPECT_NEAR(cost, 2 + std::sqrt(2.0f), 1e-5f);
  EXPECT_EQ(follower.GetStartPosition(), Vector(0, 0, 0));
  EXPECT_EQ(follower.GetRemainingLength(), cost);
  EXPECT_EQ(follower.GetPortalRoute().Size(), 0);
  const std::vector<Vector> points = Follow(follower);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points.back(), Vector(3, 0, 1));
}

// A route that turns at its first point, where it leaves its set: (0, 0)
// to (2, 0), then through the border to (2, 2) and (2, 3) of another set.
// A start on the line of that first leg, behind the start waypoint or short
// of the first point, has not passed the first point: it is handed out
// (stepping past it sent the walker straight for (2, 2), across the inside
// of the turn, where the wall beside a doorway stands).
TEST(RouteSearch, AStartOnTheFirstLegShortOfItsEndStillWalksToIt) {
  Pathfinder2 graph;
  const int s = AddAt(graph, 0, 0, 0, 0), turn = AddAt(graph, 2, 0, 0, 0);
  const int across = AddAt(graph, 2, 0, 2, 1), end = AddAt(graph, 2, 0, 3, 1);
  Link(graph, s, turn);
  Link(graph, turn, across);
  Link(graph, across, end);
  struct Case {
    const char* what;
    Vector from;
  };
  const Case cases[] = {
      {"behind the start waypoint, on the line", Vector(-0.5f, 0, 0.05f)},
      {"on the start waypoint", Vector(0, 0, 0)},
      {"between it and the first point, on the line", Vector(0.8f, 0, 0.03f)},
      {"just off the line", Vector(0.3f, 0, 0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaypointGPath2 follower;
    follower.Init(&graph);
    ASSERT_GT(graph.GetShortestPath(c.from, Vector(2, 0, 3.2f), follower), 0.0f);
    EXPECT_EQ(follower.GetStartPosition(), Vector(0, 0, 0));
    EXPECT_EQ(follower.GetPortalRoute().Size(), 1);
    const std::vector<Vector> points = Follow(follower);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front(), Vector(2, 0, 0));
    EXPECT_EQ(points.back(), Vector(2, 0, 3));
  }
}

TEST(RouteSearch, ThroughAThirdSetTheRouteHoldsTwoPortalsGoalSideFirst) {
  Pathfinder2 graph;
  MakeCorridor(graph);
  WaypointGPath2 follower;
  follower.Init(&graph);
  const float cost = graph.GetShortestPath(Vector(0, 0, 0.4f), Vector(11, 0, 0.4f), follower);
  // At least the 11 units walked; the portals' steps join at the waypoints
  // nearest their centres, which here lie a diagonal off the straight line.
  EXPECT_GE(cost, 11.0f);
  EXPECT_LE(cost, 13.0f);
  ASSERT_EQ(follower.GetPortalRoute().Size(), 2);
  const Pathfinder2Portal& goalSide = graph.GetPortals()[follower.GetPortalRoute()[0]];
  const Pathfinder2Portal& startSide = graph.GetPortals()[follower.GetPortalRoute()[1]];
  EXPECT_EQ(goalSide.setA, 1);
  EXPECT_EQ(goalSide.setB, 2);
  EXPECT_EQ(startSide.setA, 0);
  EXPECT_EQ(startSide.setB, 1);
  EXPECT_EQ(follower.GetCurrentSet(), 0);

  // The follower walks every set in turn and ends at the waypoint nearest
  // the destination, never stepping back.
  const std::vector<Vector> points = Follow(follower);
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points.back(), Vector(11, 0, 0));
  for (size_t k = 1; k < points.size(); ++k) EXPECT_GE(points[k].x, points[k - 1].x) << k;
  EXPECT_EQ(follower.GetCurrentSet(), 2);
  EXPECT_EQ(follower.GetPortalRoute().Size(), 0);
}

TEST(RouteSearch, NoRouteBetweenUnjoinedSets) {
  Pathfinder2 graph;
  Link(graph, AddAt(graph, 0, 0, 0, 0), AddAt(graph, 1, 0, 0, 0));
  Link(graph, AddAt(graph, 10, 0, 0, 1), AddAt(graph, 11, 0, 0, 1));
  WaypointGPath2 follower;
  follower.Init(&graph);
  EXPECT_EQ(graph.GetShortestPath(Vector(0, 0, 0), Vector(11, 0, 0), follower), 0.0f);
  EXPECT_EQ(follower.GetCurrentPath(), nullptr);
  EXPECT_EQ(follower.GetRemainingLength(), FLT_MAX);
  EXPECT_EQ(follower.Finished(), 1);
}

TEST(RouteSearch, PortalSearchToAnUnreachablePortalLeavesTheRoute) {
  Pathfinder2 graph;
  MakeCorridor(graph);
  // A separate pair of sets far away with a portal of their own.
  const int a = AddAt(graph, 100, 0, 0, 3), b = AddAt(graph, 101, 0, 0, 4);
  Link(graph, a, b);
  graph.GenerateAutomaticStructures();
  ASSERT_EQ(graph.GetPortals().Size(), 3);
  int far = -1;
  for (int p = 0; p < graph.GetPortals().Size(); ++p)
    if (graph.GetPortals()[p].centre.x > 50) far = p;
  ASSERT_GE(far, 0);
  DynamicArray<int> route;
  route.Add(77);
  const int near = far == 0 ? 1 : 0;
  EXPECT_EQ(graph.GetShortestPortalPath(near, far, route, graph.GetPortals()[near].setA, FLT_MAX),
            0.0f);
  ASSERT_EQ(route.Size(), 1);
  EXPECT_EQ(route[0], 77);
}

TEST(RouteSearch, CenterCalculationSteersBetweenThePortalsEnds) {
  Pathfinder2 graph;
  AddAt(graph, -1, 0, 5);
  AddAt(graph, 1, 0, 5);
  Pathfinder2Portal portal;
  portal.end1 = 0;
  portal.end2 = 1;
  const Vector from(0, 0, 0);
  EXPECT_EQ(graph.CenterCalculation(portal, from, Vector(-10, 0, 10)), Vector(-1, 0, 5));
  EXPECT_EQ(graph.CenterCalculation(portal, from, Vector(0, 0, 10)), Vector(0, 0, 10));
  EXPECT_EQ(graph.CenterCalculation(portal, from, Vector(10, 0, 10)), Vector(1, 0, 5));
}

TEST(RouteSearch, ClosestInPortalKeepsToTheSet) {
  Pathfinder2 graph;
  AddAt(graph, 0, 0, 0, 0);
  AddAt(graph, 5, 0, 0, 1);
  Pathfinder2Portal portal;
  portal.waypoints.Add(0);
  portal.waypoints.Add(1);
  EXPECT_EQ(graph.GetClosestInPortal(portal, Vector(4, 0, 0), -1), 1);
  EXPECT_EQ(graph.GetClosestInPortal(portal, Vector(4, 0, 0), 0), 0);
  EXPECT_EQ(graph.GetClosestInPortal(portal, Vector(4, 0, 0), 2), -1);
}

// A chain of waypoints joined in order, all in set 0.
void MakeChain(Pathfinder2& graph, const std::vector<Vector>& points) {
  int previous = -1;
  for (const Vector& p : points) {
    const int w = AddAt(graph, p.x, p.y, p.z);
    if (previous >= 0) Link(graph, previous, w);
    previous = w;
  }
}

TEST(PathFollower, WaypointsSharingAPositionGiveItOnce) {
  Pathfinder2 graph;
  MakeChain(graph, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  WaypointGPath2 follower;
  follower.Init(&graph);
  // The link between the two waypoints at one position is 0 long.
  follower.SetMoveConstraints(-1, 1000);
  ASSERT_GT(graph.GetShortestPath(Vector(0, 0, 0), Vector(2.1f, 0, 0), follower), 0.0f);
  const std::vector<Vector> points = Follow(follower);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0], Vector(1, 0, 0));
  EXPECT_EQ(points[1], Vector(2, 0, 0));
}

TEST(PathFollower, AGraphEmptiedUnderItEndsTheRoute) {
  Pathfinder2 graph;
  MakeChain(graph, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  WaypointGPath2 follower;
  follower.Init(&graph);
  ASSERT_GT(graph.GetShortestPath(Vector(0, 0, 0), Vector(3, 0, 0), follower), 0.0f);
  Vector p;
  ASSERT_EQ(follower.PeekPos(0, p), 1);
  graph.ClearContents();
  // The point already peeked is still handed out; nothing past it is read
  // from the list that went.
  EXPECT_EQ(follower.PeekPos(0, p), 1);
  EXPECT_EQ(follower.PeekPos(1, p), 0);
  Vector heading;
  follower.Next(heading);
  EXPECT_EQ(follower.Finished(), 1);
}

TEST(PathFollower, HeadingsSpanFromThePointBeforeToThePointAfter) {
  Pathfinder2 graph;
  const Vector s(0, 0, 0), a(1, 0, 0), b(2, 0, 1), c(3, 0, 3);
  MakeChain(graph, {s, a, b, c});
  WaypointGPath2 follower;
  follower.Init(&graph);
  ASSERT_GT(graph.GetShortestPath(s, c, follower), 0.0f);
  Vector heading, p;
  follower.PeekDir(0, heading);
  EXPECT_EQ(heading, (b - s).GetNormalized());
  follower.PeekDir(1, heading);
  EXPECT_EQ(heading, (c - a).GetNormalized());
  follower.PeekDir(2, heading);
  EXPECT_EQ(heading, (c - b).GetNormalized());
  // Peek gives the point with its heading; Next passes it.
  EXPECT_EQ(follower.Peek(1, p, heading), 1);
  EXPECT_EQ(p, b);
  EXPECT_EQ(follower.Next(heading), a);
  EXPECT_EQ(heading, (b - s).GetNormalized());
  EXPECT_EQ(follower.Next(heading), b);
  EXPECT_EQ(follower.Next(heading), c);
  EXPECT_EQ(follower.Finished(), 1);
  // Past the end nothing is peeked: the start position stands in.
  EXPECT_EQ(follower.PeekPos(0, p), 0);
  EXPECT_EQ(p, s);
}

TEST(PathFollower, StepLowersTheRemainingLengthByTheNextLeg) {
  Pathfinder2 graph;
  MakeChain(graph, {{-1, 0, 0}, {0, 0, 0}, {3, 4, 0}, {3, 5, 0}});
  WaypointGPath2 follower;
  follower.Init(&graph);
  const float cost = graph.GetShortestPath(Vector(-1, 0, 0), Vector(3, 5, 0), follower);
  ASSERT_FLOAT_EQ(cost, 1 + 5 + 1);
  Vector p;
  ASSERT_EQ(follower.PeekPos(0, p), 1);
  EXPECT_EQ(p, Vector(0, 0, 0));
  follower.Step();
  EXPECT_FLOAT_EQ(follower.GetRemainingLength(), cost - 5);
  // The start position stays where the route began.
  EXPECT_EQ(follower.GetStartPosition(), Vector(-1, 0, 0));
}

TEST(PathFollower, AssignmentKeepsTheTargetsLengthWindow) {
  Pathfinder2 graph;
  MakeChain(graph, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  WaypointGPath2 source;
  source.Init(&graph);
  source.SetMoveConstraints(0.5f, 50);
  graph.GetShortestPath(Vector(0, 0, 0), Vector(2, 0, 0), source);
  WaypointGPath2 target;
  target.SetMoveConstraints(0.25f, 20);
  target = source;
  EXPECT_EQ(target.GetMinLength(), 0.25f);
  EXPECT_EQ(target.GetMaxLength(), 20.0f);
  EXPECT_EQ(target.GetDestination(), source.GetDestination());
  ASSERT_NE(target.GetCurrentPath(), nullptr);
  EXPECT_NE(target.GetCurrentPath(), source.GetCurrentPath());
  // A copy takes the window along, and both walk the same points.
  WaypointGPath2 copy(source);
  EXPECT_EQ(copy.GetMinLength(), 0.5f);
  EXPECT_EQ(Follow(copy), Follow(source));
}

TEST(PathFollower, TheLengthWindowLimitsTheStretches) {
  Pathfinder2 graph;
  // A direct link of 10 and a detour of short steps.
  const int a = AddAt(graph, 0, 0, 0), b = AddAt(graph, 10, 0, 0);
  Link(graph, a, b);
  int previous = a;
  for (int k = 1; k <= 10; ++k) {
    const int w = AddAt(graph, float(k), 0, 2);
    Link(graph, previous, w);
    previous = w;
  }
  Link(graph, previous, b);
  WaypointGPath2 follower;
  follower.Init(&graph);
  EXPECT_FLOAT_EQ(graph.GetShortestPath(Vector(0, 0, 0), Vector(10, 0, 0), follower), 10.0f);
  follower.SetMoveConstraints(0, 5);
  EXPECT_GT(graph.GetShortestPath(Vector(0, 0, 0), Vector(10, 0, 0), follower), 10.0f);
}

TEST(PathFollower, RecalculatesWhenAWaypointAheadIsDisabled) {
  Pathfinder2 graph;
  // Two ways round a block: over z = 2 and over z = -2.
  const int s = AddAt(graph, 0, 0, 0), g = AddAt(graph, 4, 0, 0);
  const int up1 = AddAt(graph, 1, 0, 1.9f), up2 = AddAt(graph, 3, 0, 1.9f);
  const int down1 = AddAt(graph, 1, 0, -2), down2 = AddAt(graph, 3, 0, -2);
  Link(graph, s, up1);
  Link(graph, up1, up2);
  Link(graph, up2, g);
  Link(graph, s, down1);
  Link(graph, down1, down2);
  Link(graph, down2, g);
  WaypointGPath2 follower;
  follower.Init(&graph);
  ASSERT_GT(graph.GetShortestPath(Vector(0, 0, 0), Vector(4, 0, 0), follower), 0.0f);
  Vector p;
  ASSERT_EQ(follower.PeekPos(2, p), 1);
  EXPECT_EQ(p, Vector(4, 0, 0));
  ASSERT_EQ(follower.PeekPos(0, p), 1);
  const bool overTheTop = p.z > 0;
  const int ahead = graph.GetWaypointByPosition(overTheTop ? Vector(3, 0, 1.9f) : Vector(3, 0, -2));
  graph.EnableWaypoint(ahead, false);
  follower.RecalculatePath();
  // Searched again from the first point ahead: the other way round.
  std::vector<Vector> points = Follow(follower);
  ASSERT_FALSE(points.empty());
  for (const Vector& q : points) EXPECT_FALSE(q == graph[ahead].pos);
  EXPECT_EQ(points.back(), Vector(4, 0, 0));
}

}  // namespace

namespace {

// The shortest walk between two waypoints over the stored lengths, sets
// ignored (Dijkstra).
float ShortestWalk(const Pathfinder2& graph, int from, int to) {
  std::vector<float> best(size_t(graph.GetWaypointCount()), FLT_MAX);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  best[size_t(from)] = 0;
  open.emplace(0.0f, from);
  while (!open.empty()) {
    const auto [cost, w] = open.top();
    open.pop();
    if (w == to) return cost;
    if (cost > best[size_t(w)]) continue;
    for (int c = graph[w].first; c < graph[w].first + graph[w].count; ++c) {
      const int t = graph.GetConnectionTargets()[c];
      const float next = cost + graph.GetConnectionLengths()[c];
      if (next < best[size_t(t)]) {
        best[size_t(t)] = next;
        open.emplace(next, t);
      }
    }
  }
  return FLT_MAX;
}

}  // namespace

namespace {

// A side x side grid, every waypoint moved by up to 0.2 on x and z and
// joined to its eight neighbours, split into sets of blocks of block
// waypoints a side; with walls, every fourth column but one in five of its
// waypoints is left out (a wall with gaps), so routes wind through them.
void MakeSplitGrid(Pathfinder2& graph, int side, int block, bool walls) {
  unsigned state = 12345;
  const auto jitter = [&state] {
    state = state * 1103515245u + 12345u;
    return (float((state >> 8) & 0xFFFF) / 65535.0f - 0.5f) * 0.4f;
  };
  const int blocks = (side + block - 1) / block;
  for (int row = 0; row < side; ++row)
    for (int column = 0; column < side; ++column) {
      const float z = float(row) + jitter();
      const float x = float(column) + jitter();
      if (walls && column % 4 == 3 && row % 5 != (column / 4) % 5) continue;
      AddAt(graph, x, 0, z, (row / block) * blocks + column / block);
    }
  DynamicArray<int> from, to;
  for (int a = 0; a < graph.GetWaypointCount(); ++a)
    for (int b = 0; b < graph.GetWaypointCount(); ++b) {
      const Vector d = graph[a].pos - graph[b].pos;
      if (a != b && std::fabs(d.x) < 1.5f && std::fabs(d.z) < 1.5f) {
        from.Add(a);
        to.Add(b);
      }
    }
  graph.MassAddConnection(from, to);
  graph.GenerateAutomaticStructures();
}

}  // namespace

// A 20 x 20 grid split into sets of blocks of 1, 2, 3 and 5 waypoints a
// side: every route between random positions is found, is chosen on an
// estimate of about what its shortest walk costs, and costs what its
// follower walks. (Legs ended anywhere in a portal while the next began at
// its centre, for free: routes cost a twentieth of their walk on the
// finest split, and one whose two legs met in a portal cost 0, which reads
// as no route.)
TEST(RouteSearch, RoutesOverASplitGridAreFoundAndCostWhatTheyWalk) {
  constexpr int kSide = 20;
  for (const int block : {1, 2, 3, 5}) {
    SCOPED_TRACE(testing::Message() << "blocks of " << block);
    Pathfinder2 graph;
    MakeSplitGrid(graph, kSide, block, false);
    unsigned seed = 99;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24) * float(kSide - 1);
    };
    for (int k = 0; k < 100; ++k) {
      const Vector a(next(), 0, next()), b(next(), 0, next());
      const int wa = graph.GetIndexOfWaypointClosestTo(a, FLT_MAX);
      const int wb = graph.GetIndexOfWaypointClosestTo(b, FLT_MAX);
      if (wa == wb) continue;
      SCOPED_TRACE(testing::Message() << "route " << k);
      WaypointGPath2 follower;
      follower.Init(&graph);
      float estimate = -1;
      const float cost = graph.GetShortestPath(a, b, follower, &estimate);
      const float walk = ShortestWalk(graph, wa, wb);
      ASSERT_LT(walk, FLT_MAX);
      if (graph[wa].set == graph[wb].set) {
        EXPECT_GT(cost, 0.95f * walk);
        EXPECT_LT(cost, 1.25f * walk);
      } else {
        EXPECT_GT(estimate, 0.95f * walk);
        EXPECT_LT(estimate, 1.25f * walk);
        EXPECT_NEAR(cost, Walked(follower), 0.001f * cost);
      }
    }
  }
}

namespace {

// The cheapest route over portals priced pair by pair: for every portal of
// the start's set that does not lead into the goal's set and every portal
// of the goal's set, the portal search between them, the walk from the
// start to the first and the walk from the last to the goal (each on to
// its portal's waypoint nearest the centre). FLT_MAX when no pair joins.
float CheapestPortalPair(Pathfinder2& graph, int start, int goal) {
  const int startSet = graph[start].set, goalSet = graph[goal].set;
  const auto walk = [&graph](int from, const Pathfinder2Portal& portal, int set) {
    int end = -1;
    return graph.AlongThePortal(
        portal, end,
        graph.GetShortestPath(from, portal.waypoints.Elements(), portal.waypoints.Size(), nullptr,
                              false, &portal.centre, FLT_MAX, set, &end));
  };
  float best = FLT_MAX;
  const DynamicArray<int32_t>& firsts = graph.GetSets()[startSet].portals;
  const DynamicArray<int32_t>& lasts = graph.GetSets()[goalSet].portals;
  for (int j = 0; j < firsts.Size(); ++j) {
    const int first = firsts[j];
    const Pathfinder2Portal& a = graph.GetPortals()[first];
    if (a.setA == goalSet || a.setB == goalSet) continue;
    for (int k = 0; k < lasts.Size(); ++k) {
      const int last = lasts[k];
      DynamicArray<int> route;
      const float over = graph.GetShortestPortalPath(first, last, route, startSet, FLT_MAX);
      if (route.Size() == 0) continue;
      const float toFirst = walk(start, a, startSet);
      const float fromLast = walk(goal, graph.GetPortals()[last], goalSet);
      if (toFirst == FLT_MAX || fromLast == FLT_MAX) continue;
      best = std::min(best, toFirst + over + fromLast);
    }
  }
  return best;
}

}  // namespace

// Routes between sets that do not touch are searched from every start-side
// portal at once. On split grids, open and walled, such a route is found
// exactly when a pair of portals joins the two sets, costs no more than the
// cheapest pair searched one by one by more than the search's weighting
// (its estimate weighs 1.1, as the waypoint search's; often less than the
// pair, whose searches are weighted too) and not less than the walk, and is a chain of portals into the goal's set, each sharing a set
// with the next, which the follower walks to the waypoint nearest the
// goal.
TEST(RouteSearch, ARouteOverPortalsCostsWhatTheCheapestPairOfPortalsDoes) {
  struct Case {
    int side, block;
    bool walls;
  };
  for (const Case& c : {Case{20, 2, false}, Case{20, 3, true}, Case{24, 4, true},
                        Case{30, 5, true}, Case{30, 2, true}}) {
    SCOPED_TRACE(testing::Message() << c.side << " a side, blocks of " << c.block
                                    << (c.walls ? ", walls" : ""));
    Pathfinder2 graph;
    MakeSplitGrid(graph, c.side, c.block, c.walls);
    unsigned seed = 4242;
    const auto next = [&seed, &c] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24) * float(c.side - 1);
    };
    int routes = 0;
    for (int k = 0; k < 60; ++k) {
      const Vector a(next(), 0, next()), b(next(), 0, next());
      const int wa = graph.GetIndexOfWaypointClosestTo(a, FLT_MAX);
      const int wb = graph.GetIndexOfWaypointClosestTo(b, FLT_MAX);
      const int startSet = graph[wa].set, goalSet = graph[wb].set;
      bool touching = startSet == goalSet;
      const DynamicArray<int32_t>& own = graph.GetSets()[startSet].portals;
      for (int n = 0; n < own.Size(); ++n)
        touching = touching || graph.GetPortals()[own[n]].setA == goalSet ||
                   graph.GetPortals()[own[n]].setB == goalSet;
      if (touching) continue;
      SCOPED_TRACE(testing::Message() << "route " << k);
      const float pair = CheapestPortalPair(graph, wa, wb);
      WaypointGPath2 follower;
      follower.Init(&graph);
      float estimate = -1;
      const float cost = graph.GetShortestPath(a, b, follower, &estimate);
      if (pair == FLT_MAX) {
        EXPECT_EQ(cost, 0.0f);
        continue;
      }
      ++routes;
      EXPECT_LE(estimate, 1.1f * pair);
      EXPECT_GT(cost, 0.95f * ShortestWalk(graph, wa, wb));
      EXPECT_EQ(follower.GetRemainingLength(), cost);

      // (A start already on its way may have stepped into the next set.)
      const DynamicArray<int32_t>& route = follower.GetPortalRoute();
      ASSERT_GE(route.Size(), 1);
      const auto joins = [&graph](int portal, int set) {
        return graph.GetPortals()[portal].setA == set || graph.GetPortals()[portal].setB == set;
      };
      EXPECT_TRUE(joins(route[route.Size() - 1], follower.GetCurrentSet()));
      EXPECT_TRUE(joins(route[0], goalSet));
      for (int n = 1; n < route.Size(); ++n) {
        const Pathfinder2Portal& p = graph.GetPortals()[route[n]];
        EXPECT_TRUE(joins(route[n - 1], p.setA) || joins(route[n - 1], p.setB)) << n;
      }
      WaypointGPath2 walker(follower);
      const std::vector<Vector> points = Follow(follower, 1000);
      ASSERT_FALSE(points.empty());
      EXPECT_EQ(points.back(), graph[wb].pos);
      // It costs what it walks.
      EXPECT_NEAR(cost, Walked(walker), 0.001f * cost);
    }
    EXPECT_GT(routes, 10);
  }
}

// Routes on a grid split into large sets, whose portals are many waypoints
// wide, cost what their followers walk, from the start's waypoint to the
// goal's. (Every crossing was priced by way of the portal's waypoint
// nearest its centre: the first route here, along the edge of two sets of
// 25 x 25, cost 27.0 for a walk of 10.7, 2.4 times its shortest walk.)
TEST(RouteSearch, RoutesOverLargeSetsCostWhatTheirFollowersWalk) {
  constexpr int kSide = 50;
  struct Case {
    int block;
    bool walls;
  };
  for (const Case& c : {Case{10, false}, Case{25, false}, Case{10, true}, Case{25, true}}) {
    SCOPED_TRACE(testing::Message() << "blocks of " << c.block << (c.walls ? ", walls" : ""));
    Pathfinder2 graph;
    MakeSplitGrid(graph, kSide, c.block, c.walls);
    unsigned seed = 2024;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24) * float(kSide - 1);
    };
    std::vector<std::pair<Vector, Vector>> routes = {{Vector(24.5f, 0, 43.4f), Vector(22, 0, 33)}};
    for (int k = 0; k < 60; ++k) {
      const Vector a(next(), 0, next());
      routes.push_back({a, Vector(next(), 0, next())});
    }
    int overPortals = 0;
    for (size_t k = 0; k < routes.size(); ++k) {
      const auto& [a, b] = routes[k];
      const int wa = graph.GetIndexOfWaypointClosestTo(a, FLT_MAX);
      const int wb = graph.GetIndexOfWaypointClosestTo(b, FLT_MAX);
      if (wa == wb || graph[wa].set == graph[wb].set) continue;
      SCOPED_TRACE(testing::Message() << "route " << k);
      ++overPortals;
      WaypointGPath2 follower;
      follower.Init(&graph);
      const float cost = graph.GetShortestPath(a, b, follower);
      ASSERT_GT(cost, 0.0f);
      WaypointGPath2 walker(follower);
      const float walked = Walked(walker);
      EXPECT_NEAR(cost, walked, 0.001f * walked);
      if (k == 0) {
        EXPECT_LT(cost, 1.1f * ShortestWalk(graph, wa, wb));
      }
      EXPECT_EQ(Follow(follower, 10000).back(), graph[wb].pos);
    }
    EXPECT_GT(overPortals, 20);
  }
}

// A graph loaded with the structures it was saved with routes as the one
// it was saved from: the same costs, estimates and portals, on split grids
// open and walled. (The portals' waypoints where their matrices' steps
// join are found again on loading; without them the route search's
// estimate was 0 and every leg ended in its portal without the step to
// that waypoint.)
TEST(RouteSearch, ALoadedGraphRoutesAsTheOneItWasSavedFrom) {
  TempFolder folder;
  for (const bool walls : {false, true}) {
    SCOPED_TRACE(walls ? "walls" : "open");
    Pathfinder2 made;
    MakeSplitGrid(made, 24, 3, walls);
    const std::string path = folder / "split.wps";
    ASSERT_TRUE(made.SaveContents(path.c_str(), 1, false));
    Pathfinder2 loaded;
    ASSERT_TRUE(loaded.LoadContents(path.c_str(), 1, false));
    ASSERT_TRUE(loaded.AutomaticPresent());
    unsigned seed = 31337;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24) * 23.0f;
    };
    int overPortals = 0;
    for (int k = 0; k < 40; ++k) {
      const Vector a(next(), 0, next()), b(next(), 0, next());
      SCOPED_TRACE(testing::Message() << "route " << k);
      WaypointGPath2 first, second;
      first.Init(&made);
      second.Init(&loaded);
      float firstEstimate = -1, secondEstimate = -1;
      const float cost = made.GetShortestPath(a, b, first, &firstEstimate);
      EXPECT_EQ(loaded.GetShortestPath(a, b, second, &secondEstimate), cost);
      EXPECT_EQ(secondEstimate, firstEstimate);
      const DynamicArray<int32_t>& route = first.GetPortalRoute();
      ASSERT_EQ(second.GetPortalRoute().Size(), route.Size());
      for (int n = 0; n < route.Size(); ++n) EXPECT_EQ(second.GetPortalRoute()[n], route[n]);
      overPortals += route.Size() > 1;
    }
    EXPECT_GT(overPortals, 5);
  }
}

// A graph mirrored in z keeps its structures, and routes between mirrored
// positions as before: the same costs, estimates and portals (the places
// the route search's estimates aim from are mirrored with the portals).
TEST(RouteSearch, AMirroredGraphRoutesAsBefore) {
  for (const bool walls : {false, true}) {
    SCOPED_TRACE(walls ? "walls" : "open");
    Pathfinder2 graph;
    MakeSplitGrid(graph, 24, 3, walls);
    unsigned seed = 777;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24) * 23.0f;
    };
    struct Routed {
      Vector a, b;
      float cost, estimate;
      std::vector<int32_t> portals;
    };
    const auto route = [&graph](const Vector& a, const Vector& b) {
      WaypointGPath2 follower;
      follower.Init(&graph);
      Routed r{a, b, 0, -1, {}};
      r.cost = graph.GetShortestPath(a, b, follower, &r.estimate);
      const DynamicArray<int32_t>& list = follower.GetPortalRoute();
      r.portals.assign(list.Elements(), list.Elements() + list.Size());
      return r;
    };
    std::vector<Routed> before;
    for (int k = 0; k < 40; ++k) {
      const Vector a(next(), 0, next()), b(next(), 0, next());
      before.push_back(route(a, b));
    }
    graph.FlipZ();
    ASSERT_TRUE(graph.AutomaticPresent());
    int overPortals = 0;
    for (size_t k = 0; k < before.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "route " << k);
      const Routed& r = before[k];
      const Routed mirrored =
          route(Vector(r.a.x, r.a.y, -r.a.z), Vector(r.b.x, r.b.y, -r.b.z));
      EXPECT_EQ(mirrored.cost, r.cost);
      EXPECT_EQ(mirrored.estimate, r.estimate);
      EXPECT_EQ(mirrored.portals, r.portals);
      overPortals += r.portals.size() > 1;
    }
    EXPECT_GT(overPortals, 5);
  }
}
