/*
 * Checks that Pathfinder2 keeps waypoints and connections consistent while they are added,
 * removed, sorted, moved, scaled and copied. A waypoint's connections are a run of entries in
 * target and length arrays shared by the whole graph, found through its first and count, so a
 * change to one row shifts the rows behind it, and a change to the waypoint list renumbers
 * targets. Rows are read back in storage order, because that order is part of the expected result.
 * The sorting tests compare the graph with a plain selection written out here.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "pathfinding/graph/Pathfinder2.h"
#include "tests/pathfinding/PathfindingFixtures.h"

namespace {

// Lets a call to the bulk methods spell its indices in braces. Order and duplicates are kept, and
// the tests of pair order and repeated pairs need both.
DynamicArray<int> List(std::initializer_list<int> values) {
  DynamicArray<int> out;
  for (const int v : values) out.Add(v);
  return out;
}

TEST(WaypointGraph, RemovingTheLastConnectedWaypointFreesTheArrays) {
  Pathfinder2 graph;
  const int a = AddAt(graph, 0, 0, 0), b = AddAt(graph, 1, 0, 0);
  // The third waypoint has no connections. It is there so that two waypoints remain after the
  // removal and their row fields can both be checked.
  AddAt(graph, 2, 0, 0);
  Link(graph, a, b);
  graph.RemoveWaypoint(b);
  EXPECT_EQ(graph.GetWaypointCount(), 2);
  EXPECT_EQ(graph.GetConnectionCount(), 0);
  // With no connection left the arrays must be gone, not just empty, so callers may meet null
  // pointers here whenever the connection count is 0.
  EXPECT_EQ(graph.GetConnectionTargets(), nullptr);
  EXPECT_EQ(graph.GetConnectionLengths(), nullptr);
  // With the arrays gone, a first other than 0 would point at nothing, so every remaining row has
  // to be reset, including the one that never had an entry.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(graph[i].first, 0);
    EXPECT_EQ(graph[i].count, 0);
  }
}

TEST(WaypointGraph, RemovingAWaypointDropsItsConnectionsAndRenumbersTargets) {
  Pathfinder2 graph;
  for (int i = 0; i < 4; ++i) AddAt(graph, float(i), 0, 0);
  graph.AddConnection(0, 3);
  graph.AddConnection(0, 1);
  graph.AddConnection(1, 2);
  graph.AddConnection(3, 2);
  graph.AddConnection(3, 1);
  // Added after the connections, so the list grows while rows exist. It has no connections and
  // moves from index 4 to 3 in the removal.
  graph.AddWaypoint(Waypoint2(Vector(9, 9, 9)));
  // Of the five connections, 0->1, 1->2 and 3->1 touch waypoint 1 and go. The other two are
  // renumbered because every index above 1 drops by one: 0->3 becomes 0->2, and 3->2 becomes 2->1.
  graph.RemoveWaypoint(1);
  EXPECT_EQ(TargetsOf(graph, 0), std::vector<int>{2});
  EXPECT_EQ(TargetsOf(graph, 1), std::vector<int>{});
  EXPECT_EQ(TargetsOf(graph, 2), std::vector<int>{1});
  EXPECT_EQ(graph[2].pos, Vector(3, 0, 0));
  EXPECT_EQ(graph.GetConnectionCount(), 2);
  EXPECT_TRUE(graph.CheckStructure());
}

TEST(WaypointGraph, ConnectionsAreAddedOnceAndRemovedOnlyWhenPresent) {
  Pathfinder2 graph;
  for (int i = 0; i < 3; ++i) AddAt(graph, float(i), 0, 0);
  // Row 1 gets its entry before row 0 does, so the later insertion into row 0 has to push row 1
  // along: its first goes from 0 to 1.
  graph.AddConnection(1, 2);
  graph.AddConnection(0, 2);
  graph.AddConnection(0, 2);
  graph.AddConnection(0, 3);   // past the list
  graph.AddConnection(-1, 0);  // before it
  EXPECT_EQ(graph.GetConnectionCount(), 2);
  EXPECT_EQ(graph[1].first, 1);
  EXPECT_TRUE(graph.Connected(0, 2));
  // Connections are directed: 0->2 says nothing about 2->0.
  EXPECT_FALSE(graph.Connected(2, 0));

  // Only the opposite direction exists, so this must leave the table as it is.
  graph.RemoveConnection(2, 0);
  EXPECT_EQ(graph.GetConnectionCount(), 2);
  graph.RemoveConnection(0, 2);
  EXPECT_EQ(graph.GetConnectionCount(), 1);
  // Row 0 is empty again, so row 1 moves back to the start of the arrays.
  EXPECT_EQ(graph[1].first, 0);
  graph.RemoveConnection(1, 2);
  EXPECT_EQ(graph.GetConnectionTargets(), nullptr);
  // A lookup has to work after the last removal too, when there are no arrays to search.
  EXPECT_FALSE(graph.Connected(1, 2));
  EXPECT_TRUE(graph.CheckStructure());
}

TEST(WaypointGraph, ConnectionIteratorWalksStorageOrder) {
  Pathfinder2 graph;
  for (int i = 0; i < 3; ++i) AddAt(graph, float(i), 0, 0);
  graph.AddConnection(0, 2);
  graph.AddConnection(0, 1);
  // n is the cursor: it must start at 0, and each call moves it on by one and fills target and
  // length. A null return ends the walk.
  int n = 0, target = -1;
  float length = 0;
  std::vector<int> seen;
  while (Waypoint2* next = graph.GetNextAvailableFrom(0, n, target, length)) {
    EXPECT_EQ(next, &graph[target]);
    // Exact equality is meant: the stored length has to be the very value that Dist gives for the
    // same pair.
    EXPECT_EQ(length, graph.Dist(0, target));
    seen.push_back(target);
  }
  // Targets come in the order they were added, 2 before 1, not by index.
  EXPECT_EQ(seen, (std::vector<int>{2, 1}));
  // The cursor stops at the number of connections; the call that returned null did not advance it.
  EXPECT_EQ(n, 2);
}

// The two arrays are parallel: entry k of each forms one pair. A repeated pair gives one
// connection, and pairs of one source keep the order in which they were listed.
TEST(WaypointGraph, MassAddTakesPairsInSourceOrderWithoutDoubles) {
  struct Case {
    std::vector<int> sources, targets;
    std::vector<std::vector<int>> want;  // targets of waypoints 0..5
  };
  // In the third case the pairs are 0->1, 0->2 and 4->0, so row 0 reads 1, 2 and row 4 reads 0.
  // The second case lists its higher source first, so the pairs need not arrive grouped or
  // ascending.
  const Case cases[] = {
      {{2, 2}, {5, 5}, {{}, {}, {5}, {}, {}, {}}},
      {{3, 2}, {1, 1}, {{}, {}, {}, {1}, {}, {}}},
      {{0, 0, 4}, {1, 2, 0}, {{1, 2}, {}, {}, {}, {0}, {}}},
      {{1, 1}, {0, 9}, {{}, {0}, {}, {}, {}, {}}},  // a target past the list is skipped
  };
  for (const Case& c : cases) {
    Pathfinder2 graph;
    // Six waypoints make 0 to 5 the valid indices, which puts the target 9 of the last case
    // outside the list.
    for (int i = 0; i < 6; ++i) AddAt(graph, float(i), 0, 0);
    DynamicArray<int> from, to;
    for (size_t k = 0; k < c.sources.size(); ++k) {
      from.Add(c.sources[k]);
      to.Add(c.targets[k]);
    }
    graph.MassAddConnection(from, to);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(TargetsOf(graph, i), c.want[size_t(i)]) << i;
    EXPECT_TRUE(graph.CheckStructure());
  }
}

TEST(WaypointGraph, MassRemoveTakesOutListedConnections) {
  Pathfinder2 graph;
  MakeGrid(graph, 2);  // every waypoint joined to the three others
  // The pairs are 0->3, 0->1, 2->1 and 3->2. That takes 4 of the 12 connections, leaves row 1
  // whole, and keeps the order of what remains in the other rows.
  graph.MassRemoveConnection(List({0, 0, 2, 3}), List({3, 1, 1, 2}));
  EXPECT_EQ(TargetsOf(graph, 0), std::vector<int>{2});
  EXPECT_EQ(TargetsOf(graph, 1).size(), 3u);
  EXPECT_EQ(TargetsOf(graph, 2), (std::vector<int>{0, 3}));
  EXPECT_EQ(TargetsOf(graph, 3), (std::vector<int>{0, 1}));
  EXPECT_TRUE(graph.CheckStructure());

  // These are exactly the 8 connections left, so the table empties in one bulk call and the arrays
  // must be freed as they are after single removals.
  graph.MassRemoveConnection(List({0, 1, 1, 1, 2, 2, 3, 3}), List({2, 0, 2, 3, 0, 3, 0, 1}));
  EXPECT_EQ(graph.GetConnectionCount(), 0);
  EXPECT_EQ(graph.GetConnectionTargets(), nullptr);
  EXPECT_TRUE(graph.CheckStructure());
}

// Border flags sit on the waypoints but depend on the connections, so once they are valid each
// change to the connections has to bring them up to date.
TEST(WaypointGraph, BulkChangesRecomputeBorderFlags) {
  Pathfinder2 graph;
  AddAt(graph, 0, 0, 0, 0);
  AddAt(graph, 1, 0, 0, 1);
  graph.CalculateBorders();
  // The flags must be valid before the bulk calls; otherwise the checks below would not show that
  // those calls keep them current.
  ASSERT_TRUE(graph.BordersValid());
  graph.MassAddConnection(List({0}), List({1}));
  // The connection runs from 0 to 1, and only its source is marked.
  EXPECT_TRUE(graph[0].Has(kWaypointBorder));
  EXPECT_FALSE(graph[1].Has(kWaypointBorder));
  graph.MassRemoveConnection(List({0}), List({1}));
  EXPECT_FALSE(graph[0].Has(kWaypointBorder));
  // A single added connection updates the flags as well. Now 1 is the source, so 1 is marked.
  graph.AddConnection(1, 0);
  EXPECT_TRUE(graph[1].Has(kWaypointBorder));
}

TEST(WaypointGraph, TwoWayPathsAddReversesInTheirSortedOrder) {
  // The reverses wanted are listed as (2, 0), (2, 1), (1, 3); the selection
  // sort swaps (1, 3) to the front and (2, 0) behind (2, 1).
  Pathfinder2 graph;
  for (int i = 0; i < 4; ++i) AddAt(graph, float(i), 0, float(i * i));
  graph.AddConnection(0, 2);
  graph.AddConnection(1, 2);
  graph.AddConnection(3, 1);
  graph.AssertTwoWayPaths();
  // Both reverses start at waypoint 2, and 1 comes before 0. So the sort looks at the source alone
  // and leaves such ties as its swaps put them.
  EXPECT_EQ(TargetsOf(graph, 2), (std::vector<int>{1, 0}));
  // Waypoint 1 keeps its own connection to 2 in front; the added reverse of 3->1 goes behind it.
  EXPECT_EQ(TargetsOf(graph, 1), (std::vector<int>{2, 3}));
  // Three connections were given and none had its reverse, so three are added.
  EXPECT_EQ(graph.GetConnectionCount(), 6);
  for (int i = 0; i < 4; ++i)
    for (const int t : TargetsOf(graph, i)) EXPECT_TRUE(graph.Connected(t, i));
}

TEST(WaypointGraph, TwoWayPathsAddOnlyTheMissingReverses) {
  // In the second case only 3->0 lacks its reverse, so 0->3 goes to the end of row 0. In the
  // third, 1->2 and 3->1 are missing: row 1 grows from 0, 3 to 0, 3, 2, and row 3 gets its first
  // entry.
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> connections;
    std::vector<std::vector<int>> expected;  // targets of 0..3 in storage order
  } kCases[] = {
      {"every reverse there: nothing moves",
       {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2}, {3, 1}, {1, 3}},
       {{1, 2}, {0, 2, 3}, {1, 0}, {1}}},
      {"one missing", {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {3, 0}}, {{1, 3}, {0, 2}, {1}, {0}}},
      // As many connections lead into 1 as leave it, but not the same ones.
      {"a reverse from another waypoint", {{0, 1}, {2, 1}, {1, 0}, {1, 3}},
       {{1}, {0, 3, 2}, {1}, {1}}},
  };
  for (const auto& c : kCases) {
    Pathfinder2 graph;
    for (int i = 0; i < 4; ++i) AddAt(graph, float(i), 0, float(i % 2));
    for (const auto& [from, to] : c.connections) graph.AddConnection(from, to);
    graph.AssertTwoWayPaths();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(TargetsOf(graph, i), c.expected[size_t(i)]) << c.what << ", waypoint " << i;
      // Inserting into one row shifts the rows behind it, and a length that did not move along
      // with its target would show up here. Path numbers count from 0.
      for (int n = 0; n < graph.GetWaypointPaths(i); ++n) {
        int target;
        float length;
        graph.GetWaypointPath(i, n, target, length);
        EXPECT_FLOAT_EQ(length, graph.Dist(i, target)) << c.what;
      }
    }
    EXPECT_TRUE(graph.CheckStructure()) << c.what;
  }
}

TEST(WaypointGraph, SortOrdersByXInSelectionOrderAndRenumbersTargets) {
  Pathfinder2 graph;
  AddAt(graph, 1, 0, 0);
  AddAt(graph, 5, 1, 0);
  AddAt(graph, 5, 2, 0, 0, kWaypointSelected | kWaypointDisabled);
  AddAt(graph, 0, 0, 0);
  // The order expected below puts old 3, 0, 2, 1 at places 0 to 3. So 1->2 must turn into 3->2,
  // and 3->0 into 0->1.
  graph.AddConnection(1, 2);
  graph.AddConnection(3, 0);
  graph.SortWaypoints();
  ASSERT_TRUE(graph.IsSorted());
  // The selection takes x 0 (the last entry), then x 1; the entry for y 2
  // then sits before y 1 in the list of those left.
  const Vector want[] = {{0, 0, 0}, {1, 0, 0}, {5, 2, 0}, {5, 1, 0}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(graph[i].pos, want[i]) << i;
  // The flags belong to the waypoint with y 2, so the whole entry has to travel, not just its
  // position.
  EXPECT_EQ(graph[2].flags, kWaypointSelected | kWaypointDisabled);
  EXPECT_EQ(TargetsOf(graph, 0), std::vector<int>{1});
  EXPECT_EQ(TargetsOf(graph, 3), std::vector<int>{2});
  EXPECT_TRUE(graph.CheckStructure());
}

// The order the sort must give: the plain selection over the list of
// indices not yet placed, each pick (the first smallest x, x that is not a
// number as the largest) replaced by the list's last entry.
std::vector<int> SelectionOrder(const std::vector<float>& xs) {
  // A comparison with NaN is false, so a raw NaN could neither be beaten nor win. Mapping it to
  // infinity gives it a defined place, tied with real infinities.
  const auto key = [](float x) { return std::isnan(x) ? INFINITY : x; };
  std::vector<int> list(xs.size()), order;
  for (size_t i = 0; i < xs.size(); ++i) list[i] = int(i);
  while (!list.empty()) {
    size_t best = 0;
    // The strict comparison keeps the first of equal keys. With <= the last would win and the
    // expected order would change.
    for (size_t p = 1; p < list.size(); ++p)
      if (key(xs[size_t(list[p])]) < key(xs[size_t(list[best])])) best = p;
    order.push_back(list[best]);
    // The last entry fills the gap, which is what makes the order of ties unusual. For x values 1,
    // 2, 2 index 0 is picked first and the list 1, 2 left over is held as 2, 1, so the order is 0,
    // 2, 1 and not 0, 1, 2. If the pick is itself the last entry, it is simply popped.
    list[best] = list.back();
    list.pop_back();
  }
  return order;
}

TEST(WaypointGraph, SortKeepsTheSelectionOrderOfEqualKeys) {
  // Pools of x drawn at random: long runs of equal keys, signed zeros,
  // infinities and NaN (tied with the infinity), each in several shuffles;
  // and lists taken as they are, in order already or nearly.
  const float nan = std::nanf("");
  const struct {
    const char* what;
    std::vector<float> pool;
    int count;  // 0: the pool is the list
  } kCases[] = {
      {"two keys", {1, 2}, 40},
      {"one key", {3}, 25},
      {"signed zeros", {0.0f, -0.0f, 1}, 60},
      {"not a number and infinities", {nan, INFINITY, -INFINITY, 5}, 60},
      {"many keys, few ties", {-2, -1, 0, 0.5f, 1, 7, 8, 9, 1e30f, -1e30f}, 200},
      {"in order", {-1, 0, 2, 3, 8}, 0},
      {"in order but for a tie", {-1, 0, 2, 2, 2, 3, 8}, 0},
      {"in order but for signed zeros", {-1, -0.0f, 0.0f, 3}, 0},
      {"in order up to an infinity and not a number", {-1, 2, INFINITY, nan}, 0},
      {"in order but for the last", {0, 1, 2, 3, -1}, 0},
  };
  for (const auto& c : kCases)
    for (unsigned seed = 1; seed <= 8; ++seed) {
      // Unsigned arithmetic wraps, so each seed gives the same sequence on every run and a failure
      // can be repeated from the seed in its message.
      unsigned state = seed * 2654435761u;
      std::vector<float> xs;
      Pathfinder2 graph;
      const int count = c.count ? c.count : int(c.pool.size());
      for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        // The upper bits choose the entry because the low bits of such a generator repeat after
        // short periods.
        xs.push_back(c.count ? c.pool[(state >> 16) % c.pool.size()] : c.pool[size_t(i)]);
        // y tells the waypoints apart after the sort.
        AddAt(graph, xs.back(), float(i), 0);
      }
      // A chain of connections follows the waypoints to their new places.
      for (int i = 0; i + 1 < count; ++i) graph.AddConnection(i, i + 1);
      graph.SortWaypoints();
      const std::vector<int> order = SelectionOrder(xs);
      // Inverts order: order maps a place to the old index, placeOf an old index to its place. For
      // order 3, 0, 2, 1 it holds 1, 3, 2, 0.
      std::vector<int> placeOf(order.size());
      for (size_t p = 0; p < order.size(); ++p) placeOf[size_t(order[p])] = int(p);
      for (size_t p = 0; p < order.size(); ++p) {
        // y still holds the index at which the waypoint was added, so it names the waypoint even
        // where x values are equal or NaN.
        ASSERT_EQ(graph[int(p)].pos.y, float(order[p])) << c.what << " seed " << seed << " at " << p;
        const int was = order[p];
        // Old waypoint i led to i + 1, so the target now is the place of i + 1; the last of the
        // chain leads nowhere. With order 3, 0, 2, 1, place 1 holds old 0, whose successor sits at
        // place 3.
        const std::vector<int> expected =
            was + 1 < count ? std::vector<int>{placeOf[size_t(was + 1)]} : std::vector<int>{};
        EXPECT_EQ(TargetsOf(graph, int(p)), expected) << c.what << " seed " << seed;
      }
      EXPECT_TRUE(graph.CheckStructure()) << c.what;
    }
}

// Ordering has to hold for large coordinates too: 250000, 100000, -3 must come out fully reversed.
TEST(WaypointGraph, SortPlacesWaypointsFarAlongX) {
  Pathfinder2 graph;
  AddAt(graph, 250000, 0, 0);
  AddAt(graph, 100000, 0, 0);
  AddAt(graph, -3, 0, 0);
  graph.SortWaypoints();
  EXPECT_EQ(graph[0].pos.x, -3);
  EXPECT_EQ(graph[1].pos.x, 100000);
  EXPECT_EQ(graph[2].pos.x, 250000);
}

TEST(WaypointGraph, ClosestWaypointWalksOutwardFromTheQuery) {
  Pathfinder2 graph;
  AddAt(graph, 2, 0, 0);
  // Nearest along x but not in space: its distance is the root of 4.25, about 2.06, against 2 for
  // the tied pair. Stopping at the nearest x would give the wrong waypoint.
  AddAt(graph, -0.5f, 0, 2);
  AddAt(graph, -2, 0, 0);
  for (int i = 0; i < 20; ++i) AddAt(graph, 10.0f + float(i), 0, 0);
  const Vector origin(0, 0, 0);
  // (-2, 0, 0) and (2, 0, 0) tie; the walk steps down before it steps up.
  const int found = graph.GetIndexOfWaypointClosestTo(origin, 100);
  ASSERT_GE(found, 0);
  EXPECT_EQ(graph[found].pos, Vector(-2, 0, 0));
  // Unlike GetClosestWaypoint, this query sorts the graph, so indices taken before the call may no
  // longer fit.
  EXPECT_TRUE(graph.IsSorted());
  EXPECT_EQ(graph.GetIndexOfWaypointClosestTo(origin, 2), -1);  // 2 is not below 2
  EXPECT_EQ(graph.GetIndexOfWaypointClosestTo(origin, 0), -1);
  // Queries beyond either end of the sorted list must still find the end waypoints: 29 is 11 away
  // from 40, and -2 is 38 away from -40.
  EXPECT_EQ(graph[graph.GetIndexOfWaypointClosestTo(Vector(40, 0, 0), 100)].pos.x, 29);
  EXPECT_EQ(graph[graph.GetIndexOfWaypointClosestTo(Vector(-40, 0, 0), 100)].pos.x, -2);
  // Both 14 and 15 lie within 1 of the query, at 0.4 and 0.6; the nearer wins.
  EXPECT_EQ(graph[graph.GetIndexOfWaypointClosestTo(Vector(14.4f, 0, 0), 1)].pos.x, 14);
}

TEST(WaypointGraph, ClosestToAWaypointsOwnPositionSurvivesTheSort) {
  Pathfinder2 graph;
  for (int i = 0; i < 40; ++i) AddAt(graph, float(40 - i), 0, 0);
  // The sort moves the list the query points into.
  const int found = graph.GetIndexOfWaypointClosestTo(graph[0].pos, 1);
  ASSERT_GE(found, 0);
  EXPECT_EQ(graph[found].pos.x, 40);
}

TEST(WaypointGraph, ClosestWaypointOnAnEmptyGraph) {
  Pathfinder2 graph;
  int index = 7;
  float dist = 3.5f;
  graph.GetClosestWaypoint(Vector(1, 1, 1), index, dist);
  // With no waypoint to report, the index becomes -1 and the distance keeps the caller's value, so
  // the index is what tells a caller that nothing was found.
  EXPECT_EQ(index, -1);
  EXPECT_EQ(dist, 3.5f);
  EXPECT_EQ(graph.GetIndexOfWaypointClosestTo(Vector(1, 1, 1), FLT_MAX), -1);

  AddAt(graph, 4, 5, 1);
  AddAt(graph, 1, 1, 4);
  graph.GetClosestWaypoint(Vector(1, 1, 1), index, dist);
  // The distances are 5 for the first waypoint (3 along x, 4 along y) and 3 for the second.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(dist, 3.0f);
  EXPECT_FALSE(graph.IsSorted());  // a query without side effects
}

TEST(WaypointGraph, MovingAWaypointRecomputesItsLengthsOnRequest) {
  Pathfinder2 graph;
  const int a = AddAt(graph, 0, 0, 0), b = AddAt(graph, 3, 0, 0), c = AddAt(graph, 0, 4, 0);
  Link(graph, a, b);
  graph.AddConnection(c, b);
  const auto lengthOf = [&graph](int from, int n) {
    int target;
    float length;
    graph.GetWaypointPath(from, n, target, length);
    return length;
  };
  // With false the stored lengths stay stale: a to b still reads 3 although b is now 6 away.
  graph.MoveWaypoint(b, Vector(6, 0, 0), false);
  EXPECT_EQ(lengthOf(a, 0), 3.0f);
  // The overload that takes the waypoint itself, with lengths recomputed. Connections into b need
  // it as well as those out of it: from c at (0, 4, 0) to (3, 0, 0) is 5.
  graph.MoveWaypoint(graph[b], Vector(3, 0, 0), true);
  EXPECT_EQ(lengthOf(a, 0), 3.0f);
  EXPECT_EQ(lengthOf(b, 0), 3.0f);
  EXPECT_EQ(lengthOf(c, 0), 5.0f);
  EXPECT_FALSE(graph.IsSorted());
}

TEST(WaypointGraph, EnablingInABoxIncludesItsBounds) {
  Pathfinder2 graph;
  AddAt(graph, 0, 0, 0);
  AddAt(graph, 1, 1, 1);
  AddAt(graph, 1.01f, 0, 0);
  // Everything starts disabled, so an enabled waypoint below can only come from the box. The first
  // two sit exactly on its corners, the third just past its x bound.
  graph.EnableAllWaypoints(false);
  graph.EnableInBox(BoundingBox(Vector(0, 0, 0), Vector(1, 1, 1)), true);
  EXPECT_TRUE(graph.WaypointEnabled(0));
  EXPECT_TRUE(graph.WaypointEnabled(1));
  EXPECT_FALSE(graph.WaypointEnabled(2));
}

TEST(WaypointGraph, ScalingAndMirroring) {
  Pathfinder2 graph;
  MakeGrid(graph, 3);
  // Splits the grid by z into sets 0 and 1, so that there is a boundary at which a portal can be
  // generated.
  for (int i = 0; i < graph.GetWaypointCount(); ++i) graph[i].set = graph[i].pos.z > 1.5f;
  graph.GenerateAutomaticStructures();
  ASSERT_TRUE(graph.AutomaticPresent());
  ASSERT_GT(graph.GetPortals().Size(), 0);
  const Vector centre = graph.GetPortals()[0].centre;

  // Mirroring keeps the automatic structures and has to mirror them too, here the portal's centre.
  graph.FlipZ();
  EXPECT_TRUE(graph.AutomaticPresent());
  EXPECT_EQ(graph.GetPortals()[0].centre, Vector(centre.x, centre.y, -centre.z));
  int target;
  float length;
  graph.GetWaypointPath(0, 0, target, length);
  EXPECT_EQ(length, graph.Dist(0, target));

  // Scaling discards the automatic structures and recomputes the lengths. A positive factor keeps
  // the order along x; a negative one reverses it, as 1, 2 become -1, -2, so the sorted state must
  // be dropped.
  graph.ScaleContents(2);
  EXPECT_FALSE(graph.AutomaticPresent());
  EXPECT_TRUE(graph.IsSorted());
  graph.GetWaypointPath(0, 0, target, length);
  EXPECT_EQ(length, graph.Dist(0, target));
  graph.ScaleContents(-1);
  EXPECT_FALSE(graph.IsSorted());
}

TEST(WaypointGraph, CopiesOwnTheirArrays) {
  Pathfinder2 graph;
  MakeGrid(graph, 2);
  graph.GenerateAutomaticStructures();
  Pathfinder2 copy(graph);
  // Changing the copy would disturb the original if the two shared an array. The original must
  // keep its 4 waypoints, 12 connections and automatic structures.
  copy.RemoveWaypoint(0);
  EXPECT_EQ(graph.GetWaypointCount(), 4);
  EXPECT_EQ(graph.GetConnectionCount(), 12);
  EXPECT_TRUE(graph.AutomaticPresent());
  EXPECT_TRUE(graph.CheckStructure());
  EXPECT_TRUE(copy.CheckStructure());
  // Assigns over a graph that already holds arrays, with a different number of waypoints, so the
  // old contents have to be replaced completely.
  copy = graph;
  EXPECT_EQ(copy.GetConnectionCount(), 12);
  EXPECT_EQ(copy.GetSets().Size(), graph.GetSets().Size());
}

TEST(WaypointGraph, TheViewDistanceStepsWithinItsLimits) {
  // From 50: up by 1.1 until it stops at 1500, down by 0.9 until it stops
  // at 10.
  Pathfinder2 graph;
  EXPECT_FLOAT_EQ(graph.GetViewLimits(), 50.0f);
  graph.ChangeViewLimits(true);
  EXPECT_FLOAT_EQ(graph.GetViewLimits(), 55.0f);
  // From 55 the limit is reached at the 35th step (about 1405 after 34), so 40 steps also show
  // that it holds there. Going down, 1500 takes 48 steps to reach 10, and 60 are made.
  for (int i = 0; i < 40; ++i) graph.ChangeViewLimits(true);
  EXPECT_FLOAT_EQ(graph.GetViewLimits(), 1500.0f);
  for (int i = 0; i < 60; ++i) graph.ChangeViewLimits(false);
  EXPECT_FLOAT_EQ(graph.GetViewLimits(), 10.0f);
}

}  // namespace
