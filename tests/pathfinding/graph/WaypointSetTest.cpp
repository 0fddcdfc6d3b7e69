// The first pathfinder's waypoint sets (the three table forms, flags,
// clean-up) and its portal nodes (PreparePortalNodes, wideness, the
// structure check).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "pathfinding/graph/Pathfinder.h"
#include "tests/pathfinding/FirstPathfinderFixtures.h"

namespace {

// Lists the targets of waypoint i in the order the set gives them. The cursor must start at 0, and
// a negative result ends the listing, as 0 is a valid index. What is listed depends on the table
// form: the matrix form leaves out connections of length 0.
std::vector<int> Neighbours(const WaypointSet& set, int i) {
  std::vector<int> out;
  int cursor = 0;
  float length;
  for (int v; (v = set.GetNextAvailableFrom(i, cursor, length)) >= 0;) out.push_back(v);
  return out;
}

// The points lie one unit apart along x, so for points added to an empty set the length between i
// and j is the difference of their indices.
void AddPoints(WaypointSet& set, int n) {
  for (int i = 0; i < n; ++i) set.AddWaypoint(Vector(float(i), 0, 0));
}

TEST(WaypointSetTest, PackedRowsStayAscendingAndListCompletely) {
  WaypointSet set;
  AddPoints(set, 4);
  set.ConnectDisconnectSelected(0, 0, 0, 0);  // an empty packed table
  ASSERT_EQ(set.Form(), WaypointSet::kPackedTable);
  // Added as 0, 3, 1 and 1 again, the targets are stored as 0, 1, 3: each insertion goes to its
  // sorted place and a repeat is dropped.
  set.AddConnection(2, 0);
  set.AddConnection(2, 3);
  set.AddConnection(2, 1);
  set.AddConnection(2, 1);
  EXPECT_EQ(std::vector<int32_t>(set.targets.begin(), set.targets.end()), std::vector<int32_t>({0, 1, 3}));
  EXPECT_EQ(Neighbours(set, 2), std::vector<int>({0, 1, 3}));
  set.AddConnection(0, 3);
  // Row 0 now has one entry, row 1 none and row 2 three, so the rows start at 0, 1, 1 and 4. Empty
  // rows still have a start, equal to that of the next row.
  EXPECT_EQ(set.rowStart, std::vector<int32_t>({0, 1, 1, 4}));
  set.RemoveConnection(2, 1);
  EXPECT_EQ(Neighbours(set, 2), std::vector<int>({0, 3}));
  EXPECT_EQ(set.CheckStructure(0), nullptr);
  // Indices outside the set change and list nothing.
  set.AddConnection(2, 9);
  set.AddConnection(-1, 0);
  int cursor = 0;
  float length;
  // A row outside the set reports no neighbour and sets the length to -1, so the caller's variable
  // does not stay unset.
  EXPECT_EQ(set.GetNextAvailableFrom(7, cursor, length), -1);
  EXPECT_EQ(length, -1.0f);
  EXPECT_EQ(set.CheckStructure(0), nullptr);
}

TEST(WaypointSetTest, PackingKeepsSelfConnectionsAndUnpackingLosesNothing) {
  WaypointSet set;
  AddPoints(set, 3);
  // The argument 1 selects all waypoints.
  set.SelectedSetClearAll(1);
  set.ConnectSelected();  // every pair, each waypoint to itself too (length 0)
  EXPECT_EQ(set.ConnectionCount(), 9);
  // Kept for the comparison at the end, when the table has been through both forms and one
  // connection was taken out and put back.
  const std::vector<float> lengths = set.lengths;
  set.UnpackDistances();
  ASSERT_EQ(set.Form(), WaypointSet::kMatrixTable);
  EXPECT_EQ(set.lengths[0], 0.0f);
  // The matrix form skips entries of 0 when listing.
  EXPECT_EQ(Neighbours(set, 1), std::vector<int>({0, 2}));
  set.RemoveConnection(0, 2);
  // The matrix is stored row by row, so with 3 waypoints 0->2 is at 0 * 3 + 2. -1 marks a missing
  // connection, while 0 is a real one from a waypoint to itself; packing relies on that
  // difference.
  EXPECT_EQ(set.lengths[2], -1.0f);
  set.PackDistances();
  ASSERT_EQ(set.Form(), WaypointSet::kPackedTable);
  EXPECT_EQ(set.ConnectionCount(), 8);
  // The packed form lists a self connection.
  EXPECT_EQ(Neighbours(set, 0), std::vector<int>({0, 1}));
  EXPECT_TRUE(set.Connected(0, 0));

  // Calling ConnectSelected again changes nothing.
  set.AddConnection(0, 2);
  // All pairs are connected again at this point, so nothing may be doubled and the lengths must
  // match the first packing entry by entry.
  set.ConnectSelected();
  EXPECT_EQ(set.lengths, lengths);
}

TEST(WaypointSetTest, RemovingAWaypointRenumbersInEveryForm) {
  // Runs the removal on a packed table and on a matrix, and expects the same outcome from both.
  for (bool matrix : {false, true}) {
    WaypointSet set;
    AddPoints(set, 4);
    set.SetAllMonsters(3, true);
    set.SelectUnique(1);
    set.ConnectDisconnectSelected(0, 0, 0, 0);
    for (auto [a, b] : {std::pair{0, 1}, {1, 0}, {1, 3}, {3, 0}, {2, 3}}) set.AddConnection(a, b);
    if (matrix) set.UnpackDistances();
    // Takes 0->1, 1->0 and 3->0 along. What is left, 1->3 and 2->3, becomes 0->2 and 1->2.
    set.RemoveWaypoint(0);
    // Brings the matrix run to packed form, so that the same checks serve both runs.
    set.PackDistances();
    EXPECT_EQ(set.NumberOfWaypoints(), 3);
    EXPECT_EQ(Neighbours(set, 0), std::vector<int>({2})) << matrix;
    EXPECT_EQ(Neighbours(set, 1), std::vector<int>({2})) << matrix;
    EXPECT_TRUE(Neighbours(set, 2).empty()) << matrix;
    // Flags move down with their waypoints: the one set on 3 is now on 2, and the selection of 1
    // is on 0. Index 3 is past the end and must read as not set.
    EXPECT_TRUE(set.IsAllMonsters(2));
    EXPECT_FALSE(set.IsAllMonsters(3));
    EXPECT_TRUE(set.IsSelected(0));
    EXPECT_EQ(set.CheckStructure(0), nullptr);
  }
}

// The clearing reaches every waypoint, not just the new one, so code that wants waypoints disabled
// has to do it after the last addition.
TEST(WaypointSetTest, AddingAWaypointClearsEveryDisabledFlag) {
  WaypointSet set;
  AddPoints(set, 3);
  set.DisableWaypoint(0);
  set.DisableWaypoint(2);
  set.AddWaypoint(Vector(5, 0, 0));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(set.IsDisabled(i));
  EXPECT_FALSE(set.IsAllMonsters(3));
  EXPECT_FALSE(set.IsSelected(3));
}

TEST(WaypointSetTest, CleanUpMergesAndRemovesUnconnected) {
  WaypointSet set;
  set.AddWaypoint(Vector(0, 0, 0));
  set.AddWaypoint(Vector(0.04f, 0, 0));
  set.AddWaypoint(Vector(0, 0, 0.04f));
  set.AddWaypoint(Vector(5, 0, 0));
  set.AddWaypoint(Vector(9, 0, 0));
  set.AddWaypoint(Vector(20, 0, 0));  // unconnected
  Link(set, 1, 3);
  set.AddConnection(4, 2);
  set.AddConnection(0, 1);
  // Waypoints 1 and 2 lie 0.04 from waypoint 0 and merge into it, and 0 takes over their
  // connections: 1<->3 becomes 0<->3 and 4->2 becomes 4->0. The connection 0->1 lies within the
  // merged group and vanishes. Old 3, 4 and 5 are then 1, 2 and 3.
  set.MergeWaypointsAtSamePosition(0.1f);
  ASSERT_EQ(set.NumberOfWaypoints(), 4);
  EXPECT_EQ(Neighbours(set, 0), std::vector<int>({1}));
  EXPECT_EQ(Neighbours(set, 1), std::vector<int>({0}));
  EXPECT_EQ(Neighbours(set, 2), std::vector<int>({0}));
  set.RemoveWaypointsNotConnectedToAnything();
  EXPECT_EQ(set.NumberOfWaypoints(), 3);
  EXPECT_EQ(set.CheckStructure(0), nullptr);
}

// The clean-up and the bulk connection done one waypoint and one pair at a
// time, as the set did them before they became single passes over the
// table: the sets' results are held to these on random sets.
void MergeOneByOne(WaypointSet& set, float distance) {
  // Done first so that the result ends in the same form as that of the method under test;
  // ExpectSameSet compares the form too.
  set.PackDistances();
  for (int i = 0; i < set.NumberOfWaypoints(); ++i)
    for (int j = i + 1; j < set.NumberOfWaypoints();) {
      // The comparison is strict, so a distance of 0 merges nothing, even waypoints at equal
      // positions. The negated form also leaves a pair apart when its distance is NaN.
      if (!(set.DistanceBetween(i, j) < distance)) {
        ++j;
        continue;
      }
      // Waypoint i inherits the connections of j in both directions before j is removed, since the
      // removal drops them. Skipping i and j keeps a connection between the two from turning into
      // a self connection.
      for (int k = 0; k < set.NumberOfWaypoints(); ++k) {
        if (k == i || k == j) continue;
        if (set.Connected(k, j) && !set.Connected(k, i)) set.AddConnection(k, i);
        if (set.Connected(j, k) && !set.Connected(i, k)) set.AddConnection(i, k);
      }
      // j is not advanced here: the next waypoint slides into its index and has yet to be compared
      // with i.
      set.RemoveWaypoint(j);
    }
}

void RemoveUnconnectedOneByOne(WaypointSet& set) {
  // Without a table there are no rows to judge by, so nothing counts as unconnected and the set
  // stays whole.
  if (set.Form() == WaypointSet::kNoTable) return;
  set.PackDistances();
  for (int i = 0; i < set.NumberOfWaypoints();)
    if (set.rowCount[size_t(i)] == 0)
      set.RemoveWaypoint(i);
    else
      ++i;
}

// A set of n waypoints on a lattice of step 0.25 over a few units, some
// nudged by less than the merge distance, with random connections (self
// connections among them), flags and table form.
WaypointSet RandomSet(unsigned seed, int n, WaypointSet::TableForm form) {
  // The generator depends on the seed alone, so two calls with the same arguments build equal
  // sets. The comparisons rely on this to get a set and its twin.
  std::mt19937 random(seed);
  const auto below = [&](int k) { return int(random() % unsigned(k)); };
  WaypointSet set;
  for (int i = 0; i < n; ++i) {
    Vector p(0.25f * float(below(8)), 0.25f * float(below(2)), 0.25f * float(below(8)));
    // Moves a third of the points by 0 to 0.08, so some pairs fall under a merge distance of 0.1
    // without sharing a position.
    if (below(3) == 0) p.x += 0.01f * float(below(9));
    set.AddWaypoint(p);
    set.SetAllMonsters(i, below(2) == 0);
    if (below(4) == 0) set.SelectUnique(i);
  }
  // Needs a loop of its own after all additions, because adding a waypoint clears every disabled
  // flag.
  for (int i = 0; i < n; ++i)
    if (below(5) == 0) set.DisableWaypoint(i);
  if (form == WaypointSet::kNoTable) return set;
  set.ConnectDisconnectSelected(0, 0, 0, 0);  // an empty packed table
  // Up to 3n attempts; random pairs may repeat or join a waypoint to itself.
  for (int k = below(3 * n + 1); k > 0; --k) set.AddConnection(below(n), below(n));
  if (form == WaypointSet::kMatrixTable) set.UnpackDistances();
  return set;
}

// Compares the stored arrays rather than the listed neighbours, so a different table form, a row
// in another order or a leftover flag bit fails as well. Lengths must be equal exactly.
void ExpectSameSet(const WaypointSet& got, const WaypointSet& expected) {
  EXPECT_EQ(got.waypoints, expected.waypoints);
  EXPECT_EQ(got.Form(), expected.Form());
  EXPECT_EQ(got.targets, expected.targets);
  EXPECT_EQ(got.lengths, expected.lengths);
  EXPECT_EQ(got.rowStart, expected.rowStart);
  EXPECT_EQ(got.rowCount, expected.rowCount);
  EXPECT_EQ(got.selection.words, expected.selection.words);
  EXPECT_EQ(got.allMonsters.words, expected.allMonsters.words);
  EXPECT_EQ(got.disabled.words, expected.disabled.words);
}

TEST(WaypointSetTest, CleanUpInOnePassLeavesWhatOneWaypointAtATimeLeft) {
  const WaypointSet::TableForm forms[] = {WaypointSet::kPackedTable, WaypointSet::kMatrixTable,
                                          WaypointSet::kNoTable};
  for (unsigned seed = 1; seed <= 300; ++seed)
    for (const WaypointSet::TableForm form : forms) {
      // Sizes run from 1 to 40, so the smallest case is a single waypoint with nothing to merge
      // with.
      const int n = 1 + int(seed % 40);
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", form " << form << ", " << n);
      // Merges within a tenth, a third (lattice neighbours too) and none.
      for (const float distance : {0.1f, 0.3f, 0.0f}) {
        // Each distance starts from fresh sets, as the merge changes them in place.
        WaypointSet merged = RandomSet(seed, n, form), expected = RandomSet(seed, n, form);
        merged.MergeWaypointsAtSamePosition(distance);
        MergeOneByOne(expected, distance);
        ExpectSameSet(merged, expected);
      }
      WaypointSet cleaned = RandomSet(seed, n, form), expected = RandomSet(seed, n, form);
      cleaned.RemoveWaypointsNotConnectedToAnything();
      RemoveUnconnectedOneByOne(expected);
      ExpectSameSet(cleaned, expected);
    }
}

TEST(WaypointSetTest, ConnectionsAddedTogetherAreThoseAddedOneByOne) {
  for (unsigned seed = 1; seed <= 200; ++seed)
    for (const WaypointSet::TableForm form : {WaypointSet::kPackedTable, WaypointSet::kMatrixTable}) {
      const int n = 1 + int(seed % 30);
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", form " << form);
      WaypointSet together = RandomSet(seed, n, form), expected = RandomSet(seed, n, form);
      // Seeded differently from RandomSet, so the pairs do not simply repeat the draws that built
      // the set.
      std::mt19937 random(seed * 7 + 1);
      std::vector<std::pair<int, int>> pairs;
      // Some pairs twice, some already connected, some outside the set.
      for (int k = int(random() % unsigned(4 * n)); k > 0; --k)
        pairs.push_back({int(random() % unsigned(n + 2)) - 1, int(random() % unsigned(n + 2)) - 1});
      // The pairs go in as one batch here and in list order one at a time below. Indices run from
      // -1 to n, so both ends are overstepped, and the batch must ignore the same pairs as
      // AddConnection does.
      together.AddConnections(pairs);
      for (const auto& [r, c] : pairs) expected.AddConnection(r, c);
      ExpectSameSet(together, expected);
    }
  // A set without a table gets one.
  WaypointSet set;
  AddPoints(set, 3);
  set.AddConnections({{0, 2}, {2, 1}});
  ASSERT_EQ(set.Form(), WaypointSet::kPackedTable);
  EXPECT_EQ(Neighbours(set, 0), std::vector<int>({2}));
  EXPECT_EQ(Neighbours(set, 2), std::vector<int>({1}));
  EXPECT_EQ(set.CheckStructure(0), nullptr);
}

TEST(WaypointSetTest, CopyToIsDeepAndLeavesTheFloorsBehind) {
  WaypointSet source, target;
  AddLine(source, {Vector(0, 0, 0), Vector(1, 0, 0)});
  // Gives the target floors of its own, to show that copying removes them instead of keeping
  // floors that belong to the old waypoints.
  target.floors = std::make_unique<Pathfinder2FloorSet>();
  source.CopyTo(target);
  EXPECT_FALSE(target.HasFloors());
  EXPECT_EQ(target.waypoints, source.waypoints);
  // Changes only the target's table; if the two shared storage, the source would change as well.
  target.AddConnection(0, 0);
  EXPECT_NE(target.targets, source.targets);
}

// ---- portal nodes

TEST(PortalNodesTest, PositionsOnEitherSideArePairedAndCompleted) {
  ZonedLevel level;
  const int hall = level.AddZone("hall", Vector(0, 0, 0), Vector(8, 4, 8));
  const int store = level.AddZone("store", Vector(8, 0, 0), Vector(16, 4, 8));
  level.AddDoor("door", 8, 3, 5, hall, store);
  level.pathfinder.CreateZoneSets();
  WaypointSet& a = *level.pathfinder.GetWaypointsInZone(hall);
  WaypointSet& b = *level.pathfinder.GetWaypointsInZone(store);
  AddLine(a, {Vector(4, 0, 4), Vector(7.5f, 0, 4)});
  AddLine(b, {Vector(8.5f, 0, 4.5f), Vector(12, 0, 4)});
  // Outside the box (1 unit either side of the door): not part of the node.
  AddLine(a, {Vector(6.5f, 0, 6), Vector(6.9f, 0, 6)});

  // Within reach are (7.5, 0, 4) in the hall and (8.5, 0, 4.5) in the store. Neither has a
  // partner, so each set gets one new waypoint: index 4 in the hall, index 2 in the store.
  EXPECT_EQ(level.pathfinder.PreparePortalNodes(1.0f), 2);
  const PathfinderPortalNode& node = *level.pathfinder.GetNodeForPortal(0);
  ASSERT_EQ(node.n, 2);
  ASSERT_EQ(a.NumberOfWaypoints(), 5);
  ASSERT_EQ(b.NumberOfWaypoints(), 3);
  // The first n entries are indices in the hall, the next n those in the store, and entries n
  // apart form a pair: hall 1 with store 2, hall 4 with store 0.
  EXPECT_EQ(node.table, std::vector<int32_t>({1, 4, 2, 0}));
  EXPECT_EQ(a[4], b[0]);
  EXPECT_EQ(b[2], a[1]);
  // The added waypoints are unconnected and stay selected for the editor.
  EXPECT_TRUE(a.IsSelected(4));
  EXPECT_TRUE(b.IsSelected(2));
  EXPECT_FALSE(a.IsSelected(0));
  EXPECT_FALSE(a.IsAllMonsters(4));
  EXPECT_EQ(level.pathfinder.TestStructuresCorectness(), 1);
  EXPECT_EQ(a.PortalNodes(), std::vector<int32_t>({0}));

  // A table entry outside its side's set fails the check.
  level.pathfinder.GetNodeForPortal(0)->table[3] = 3;
  EXPECT_EQ(level.pathfinder.TestStructuresCorectness(), 0);
}

TEST(PortalNodesTest, AHorizontalOpeningReachesOnePercentOfTheDistance) {
  ZonedLevel level;
  const int below = level.AddZone("below", Vector(0, -4, 0), Vector(8, 0, 8));
  const int above = level.AddZone("above", Vector(0, 0, 0), Vector(8, 4, 8));
  // All four corners have y 0, so the opening lies flat between the zones and the reach is
  // measured along y.
  level.AddPortal("hatch", {Vector(3, 0, 3), Vector(5, 0, 3), Vector(5, 0, 5), Vector(3, 0, 5)},
                  {below, above});
  level.pathfinder.CreateZoneSets();
  WaypointSet& low = *level.pathfinder.GetWaypointsInZone(below);
  AddLine(low, {Vector(4, -0.05f, 4), Vector(4, -0.2f, 4), Vector(4, -3, 4)});
  // One percent of 10 gives the reach of 0.1.
  level.pathfinder.PreparePortalNodes(10.0f);
  // Within 0.1 of the opening only the first; the second (0.2 away) not.
  EXPECT_EQ(level.pathfinder.GetNodeForPortal(0)->n, 1);
}

TEST(PortalNodesTest, WideOnlyAlongXAndAgainstItsZones) {
  struct Case {
    float dx, dz;
    // Only the extent along x counts, measured against zones 5 units long: 4 is wide and 2 is not.
    // The same 4 along z does not make the opening wide.
    bool wide;
  } cases[] = {{4, 1, true}, {1, 4, false}, {2, 1, false}, {2, 2, false}};
  for (const Case& c : cases) {
    ZonedLevel level;
    const int a = level.AddZone("a", Vector(0, -4, 0), Vector(5, 0, 5));
    const int b = level.AddZone("b", Vector(0, 0, 0), Vector(5, 4, 5));
    level.AddPortal("gap", {Vector(0, 0, 0), Vector(c.dx, 0, 0), Vector(c.dx, 0, c.dz), Vector(0, 0, c.dz)},
                    {a, b});
    level.pathfinder.PreparePortalNodes(1);
    EXPECT_EQ(level.pathfinder.GetNodeForPortal(0)->wide, c.wide ? 1 : 0) << c.dx << " x " << c.dz;
  }
}

TEST(PathfinderQueriesTest, ClosestWaypointAndNeighboursReportNothingOutside) {
  ZonedLevel level;
  BuildCorridor(level, 2);
  int zone = 7, index = 7;
  float distance = 7;
  level.pathfinder.GetClosestWaypoint(Vector(11, 0, 5), zone, index, distance);
  EXPECT_EQ(zone, 1);
  EXPECT_EQ(index, 1);
  EXPECT_FLOAT_EQ(distance, std::sqrt(2.0f));
  // This point lies in no zone. Only the zone says so: the index keeps its value from the query
  // before, so a caller has to test the zone first.
  level.pathfinder.GetClosestWaypoint(Vector(-5, 0, 0), zone, index, distance);
  EXPECT_EQ(zone, -1);
  EXPECT_EQ(index, 1);

  EXPECT_EQ(level.pathfinder.GetWaypointPaths(1, 2), 2);
  float length;
  // Paths are numbered from 1 here, unlike in Pathfinder2: waypoint 2 has two, number 2 leads to
  // waypoint 3, and number 3 is already past the end and gives -1 for both results.
  level.pathfinder.GetWaypointPath(1, 2, 2, index, length);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(length, 2.0f);
  level.pathfinder.GetWaypointPath(1, 2, 3, index, length);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(length, -1.0f);
  EXPECT_EQ(level.pathfinder.GetWaypointPaths(5, 0), 0);
  // An index outside the set gives the origin, which cannot be told from a waypoint that really
  // lies there.
  EXPECT_EQ(level.pathfinder.GetWaypointPosition(1, 99), Vector(0, 0, 0));
  EXPECT_EQ(level.pathfinder.GetWaypointPosition(1, 4), Vector(16, 0, 4));
}

}  // namespace
