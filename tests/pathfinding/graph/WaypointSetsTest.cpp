/*
 * Checks how a Pathfinder2 graph divides its waypoints into numbered sets and where it puts
 * portals between them. Small graphs are built with AddAt and Link, or loaded from bytes written
 * to a temporary folder. Then either set validation runs alone, or GenerateAutomaticStructures
 * sorts the waypoints, makes connections two-way, renumbers the sets and builds portals and
 * matrices. Results are read back by waypoint index, so expected lists follow the order after any
 * sorting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "pathfinding/graph/Pathfinder2.h"
#include "tests/pathfinding/PathfindingFixtures.h"
#include "tests/support/TempFolder.h"

namespace {

// The position in the result is the waypoint's index, so after a sort the list follows the new
// order, not the order of adding.
std::vector<int> ListedSets(const Pathfinder2& graph) {
  std::vector<int> out;
  for (int i = 0; i < graph.GetWaypointCount(); ++i) out.push_back(graph[i].set);
  return out;
}

// Copies the elements out, so that a list can be compared with a literal vector or sorted without
// touching the graph's own array.
std::vector<int> Members(const DynamicArray<int32_t>& list) {
  return std::vector<int>(list.Elements(), list.Elements() + list.Size());
}

TEST(WaypointSets, UnconnectedGroupsBecomeSetsInTheOrderTheyAreFound) {
  Pathfinder2 graph;
  for (int i = 0; i < 6; ++i) AddAt(graph, float(i), 0, 0, 0);
  Link(graph, 0, 4);
  Link(graph, 4, 1);
  // The borders are worked out before the split so that BordersValid below shows the split
  // discarding them.
  graph.CalculateBorders();
  // Set 0 holds {0, 4, 1}, {2}, {3} and {5}. After the part of 0 is taken,
  // the list left is [5, 3, 2] (each taken entry replaced by the last), so
  // 5 is numbered before 2 and 3.
  ASSERT_TRUE(graph.ValidateSet(0));
  EXPECT_EQ(ListedSets(graph), (std::vector<int>{0, 0, 2, 3, 0, 1}));
  EXPECT_EQ(graph.GetSetCount(), 4);
  EXPECT_EQ(graph.GetSetEnableFlags().Size(), 4);
  EXPECT_FALSE(graph.BordersValid());
  EXPECT_TRUE(graph.CheckStructure());
}

TEST(WaypointSets, RenumberingMovesTheHighestSetIntoTheLowestGap) {
  // ListedSets 0, 1 and 4 in use, 2 and 3 empty; set 4 disabled and current.
  WpsSpec spec;
  spec.records = {
      {0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 4, 1, 0, 1}, {2, 0, 0, 1, 1, 1, 0}, {3, 0, 0, 4, 1, 1, 1}};
  spec.lengths = {2, 2};
  // Targets 3 and 1 join waypoints 1 and 3 both ways, so set 4 is one connected group.
  spec.targets = {3, 1};
  TempFolder folder;
  Pathfinder2 graph;
  ASSERT_TRUE(graph.LoadContents(folder.Write("s.wps", spec.Bytes()).c_str(), 1, false));
  ASSERT_EQ(graph.GetSetCount(), 5);
  graph.EnableSet(4, false);
  graph.SetCurrentSet(4);

  ASSERT_TRUE(graph.ValidateSets());
  // Waypoints 1 and 3 move from set 4 to 2, the lowest empty number, and the count falls from 5 to
  // 3. The enable flag and the current set have to move along, or the disabled state would be lost
  // with the old number.
  EXPECT_EQ(ListedSets(graph), (std::vector<int>{0, 2, 1, 2}));
  EXPECT_EQ(graph.GetSetCount(), 3);
  ASSERT_EQ(graph.GetSetEnableFlags().Size(), 3);
  EXPECT_TRUE(graph.SetEnabled(0));
  EXPECT_TRUE(graph.SetEnabled(1));
  EXPECT_FALSE(graph.SetEnabled(2));
  EXPECT_EQ(graph.GetCurrentSet(), 2);
  EXPECT_TRUE(graph.CheckStructure());
}

TEST(WaypointSets, ValidatingAnEmptyGraphLeavesNoSets) {
  Pathfinder2 graph;
  EXPECT_TRUE(graph.ValidateSets());
  EXPECT_EQ(graph.GetSetCount(), 0);
  EXPECT_TRUE(graph.CheckStructure());
}

TEST(WaypointSets, SplittingStopsWhenSetNumbersRunOut) {
  Pathfinder2 graph;
  // No waypoint is linked, so each would need a set of its own, one more than there are numbers.
  for (int i = 0; i < Pathfinder2::kMaxSets + 1; ++i) AddAt(graph, float(i), 0, 0, 0);
  EXPECT_FALSE(graph.ValidateSet(0));
  EXPECT_EQ(graph.GetSetCount(), Pathfinder2::kMaxSets);
  const std::vector<int> sets = ListedSets(graph);
  // The waypoint left without a number stays in set 0 beside the one that kept it, hence two.
  EXPECT_EQ(std::count(sets.begin(), sets.end(), 0), 2);
  EXPECT_TRUE(graph.CheckStructure());
}

TEST(WaypointSets, OneBorderGroupMakesOnePortal) {
  // Two columns of five, set 0 at x = 0 and set 1 at x = 1, every pair of
  // neighbours joined: one group of border connections, many pairs.
  Pathfinder2 graph;
  for (int row = 0; row < 5; ++row) {
    AddAt(graph, 0, 0, float(row), 0);
    AddAt(graph, 1, 0, float(row), 1);
  }
  // Side neighbours are 1 apart and diagonal ones about 1.41, so the limit of 1.5 takes in both
  // but no pair 2 apart.
  for (int i = 0; i < 10; ++i)
    for (int j = i + 1; j < 10; ++j)
      if (graph.Dist(i, j) < 1.5f) Link(graph, i, j);
  graph.GenerateAutomaticStructures();
  ASSERT_TRUE(graph.CheckStructure());
  ASSERT_EQ(graph.GetPortals().Size(), 1);
  const Pathfinder2Portal& portal = graph.GetPortals()[0];
  EXPECT_EQ(portal.setA, 0);
  EXPECT_EQ(portal.setB, 1);
  // Duplicates are dropped first, so the count is of distinct waypoints: all ten lie on the
  // border.
  std::vector<int> members = Members(portal.waypoints);
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  EXPECT_EQ(members.size(), 10u);
  // The width is the longest span across the border, from (0, 0, 0) to (1, 0, 4): the root of 1 +
  // 16.
  EXPECT_NEAR(portal.width, std::sqrt(17.0f), 1e-5f);
  // One portal gives a 1 by 1 matrix, whose diagonal holds FLT_MAX rather than a distance of 0.
  EXPECT_EQ(graph.GetSets()[0].matrix.Size(), 1);
  EXPECT_EQ(graph.GetSets()[0].matrix[0], FLT_MAX);
}

TEST(WaypointSets, SeparateBorderGroupsMakeSeparatePortals) {
  // Set 0 along x = 0, set 1 along x = 1, touching only at rows 0 and 4.
  Pathfinder2 graph;
  for (int row = 0; row < 5; ++row) AddAt(graph, 0, 0, float(row), 0);
  for (int row = 0; row < 5; ++row) AddAt(graph, 1, 0, float(row), 1);
  for (int row = 0; row < 4; ++row) {
    Link(graph, row, row + 1);
    Link(graph, 5 + row, 6 + row);
  }
  // Waypoint 5 + row is the set 1 partner of waypoint row, so these two links are the only ones
  // between the sets.
  Link(graph, 0, 5);
  Link(graph, 4, 9);
  graph.GenerateAutomaticStructures();
  ASSERT_TRUE(graph.CheckStructure());
  ASSERT_EQ(graph.GetPortals().Size(), 2);
  for (int p = 0; p < 2; ++p) {
    const Pathfinder2Portal& portal = graph.GetPortals()[p];
    EXPECT_EQ(portal.waypoints.Size(), 2);
    EXPECT_EQ(portal.width, 1.0f);
  }
  // Set 0 crosses from one portal to the other along its four connections
  // (from the waypoint nearest the row's centre, which lies on the border).
  const Pathfinder2Set& set = graph.GetSets()[0];
  // With two portals the matrix is 2 by 2: entries 0 and 3 are the diagonal, 1 and 2 the two
  // directions of the same crossing.
  ASSERT_EQ(set.matrix.Size(), 4);
  EXPECT_EQ(set.matrix[0], FLT_MAX);
  EXPECT_EQ(set.matrix[3], FLT_MAX);
  EXPECT_NEAR(set.matrix[1], 4.0f, 1e-5f);
  EXPECT_NEAR(set.matrix[2], 4.0f, 1e-5f);
}

TEST(WaypointSets, PortalCentreAndWidthComeFromItsEnds) {
  Pathfinder2 graph;
  const int w1 = AddAt(graph, 0, 0, 0, 0), w2 = AddAt(graph, 4, 0, 0, 1);
  Link(graph, w1, w2);
  graph.GenerateAutomaticStructures();
  ASSERT_EQ(graph.GetPortals().Size(), 1);
  const Pathfinder2Portal& portal = graph.GetPortals()[0];
  // Halfway between the ends at x = 0 and x = 4; the width is the distance between them.
  EXPECT_EQ(portal.centre, Vector(2, 0, 0));
  EXPECT_EQ(portal.width, 4.0f);
  EXPECT_EQ(portal.end1, w1);
  EXPECT_EQ(portal.end2, w2);
  EXPECT_EQ(Members(graph.GetSets()[0].portals), std::vector<int>{0});
  EXPECT_EQ(Members(graph.GetSets()[1].portals), std::vector<int>{0});
}

TEST(WaypointSets, GeneratingMakesTheGraphTwoWaySortedAndNumbered) {
  Pathfinder2 graph;
  // Added in falling x, with gaps in the set numbers and one-way connections, so that sorting,
  // renumbering and mirroring all have work to do.
  AddAt(graph, 3, 0, 0, 7);
  AddAt(graph, 2, 0, 0, 7);
  AddAt(graph, 1, 0, 0, 2);
  graph.AddConnection(0, 1);
  graph.AddConnection(1, 2);
  graph.GenerateAutomaticStructures();
  EXPECT_TRUE(graph.AutomaticPresent());
  EXPECT_TRUE(graph.IsSorted());
  EXPECT_EQ(graph.GetSetCount(), 2);
  // Set 7 takes the lowest gap (0) first, then set 2 the next (1).
  EXPECT_EQ(ListedSets(graph), (std::vector<int>{1, 0, 0}));
  // The two one-way connections have each gained their reverse.
  EXPECT_EQ(graph.GetConnectionCount(), 4);
  EXPECT_EQ(graph.GetSets().Size(), 2);
  // These are indices after sorting: the waypoint at x = 1 now comes first, and the two of old set
  // 7 follow it.
  EXPECT_EQ(Members(graph.GetSets()[0].waypoints), (std::vector<int>{1, 2}));
  EXPECT_TRUE(graph.CheckStructure());

  // Present structures are kept; a change discards them.
  graph.GenerateAutomaticStructures();
  EXPECT_TRUE(graph.AutomaticPresent());
  graph.AddWaypoint(Waypoint2(Vector(5, 5, 5)));
  EXPECT_FALSE(graph.AutomaticPresent());
  EXPECT_EQ(graph.GetPortals().Size(), 0);
}

TEST(WaypointSets, PortalOfAOneWayConnectionEnds) {
  Pathfinder2 graph;
  const int a = AddAt(graph, 0, 0, 0, 0), b = AddAt(graph, 1, 0, 0, 1);
  graph.AddConnection(a, b);
  DynamicArray<int> out;
  // Called directly, without the step that makes connections two-way. Nothing leads back from b,
  // and the search must still end, with only a collected.
  graph.GeneratePortal(a, b, out);
  EXPECT_EQ(Members(out), std::vector<int>{a});
}

}  // namespace
