// Reshaping a whole walk map: merging waypoints closer than a distance, the
// ray-triangle test, removing connections through level geometry, and the
// import of the first pathfinder's sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/graph/RaySegment.h"
#include "tests/pathfinding/PathfindingFixtures.h"
#include "tests/support/LevelMeshes.h"
#include "world/World.h"
#include "world/zones/Zone.h"

namespace {

TEST(Pathfinder2Merge, AChainBelowTheDistanceBecomesOneSelectedWaypointAtItsCentroid) {
  Pathfinder2 graph;
  AddAt(graph, 1.0f, 0, 0);
  AddAt(graph, 0.0f, 0, 0);
  AddAt(graph, 0.5f, 0, 0);
  AddAt(graph, 5.0f, 0, 0);
  graph.MergeWaypointsBelowDistance(0.6f);
  ASSERT_EQ(graph.GetWaypointCount(), 2);
  EXPECT_EQ(graph[0].pos, Vector(0.5f, 0, 0));
  EXPECT_TRUE(graph[0].Has(kWaypointSelected));
  EXPECT_TRUE(graph[0].Has(kWaypointAllMonsters));
  EXPECT_EQ(graph[1].pos, Vector(5, 0, 0));
  EXPECT_FALSE(graph[1].Has(kWaypointSelected));
  EXPECT_TRUE(graph.IsSorted());
  EXPECT_TRUE(graph.CheckStructure());

  // Nothing to merge (or no distance): the graph stays.
  for (const float d : {0.1f, 0.0f, -1.0f}) {
    graph.MergeWaypointsBelowDistance(d);
    EXPECT_EQ(graph.GetWaypointCount(), 2) << d;
  }
  Pathfinder2 empty;
  empty.MergeWaypointsBelowDistance(1.0f);
  EXPECT_EQ(empty.GetWaypointCount(), 0);
}

TEST(Pathfinder2Merge, AGroupTakesTheSetMostOfItsMembersShare) {
  const struct {
    std::vector<int> sets;  // by x order of the members
    int expected;
  } kCases[] = {
      {{2, 3, 3}, 3},
      {{3, 3, 2}, 3},
      // One each: the set met first from the highest index down.
      {{3, 2}, 2},
      {{2, 3}, 3},
  };
  for (const auto& c : kCases) {
    // A far marker waypoint of each set 0..3 that every member is joined
    // to, so the sets survive the renumbering that follows a merge: the
    // merged waypoint ends in the same set as its majority's marker.
    Pathfinder2 graph;
    for (int s = 1; s < 4; ++s) {
      graph.SetCurrentSet(graph.GetSetCount());
      graph.GetValidCurrentSet();
    }
    for (int s = 0; s < 4; ++s) AddAt(graph, 100.0f + 10.0f * float(s), 0, 0, s);
    for (size_t k = 0; k < c.sets.size(); ++k) {
      const int member = AddAt(graph, 0.01f * float(k), 0, 0, c.sets[k]);
      for (int marker = 0; marker < 4; ++marker) Link(graph, member, marker);
    }
    graph.MergeWaypointsBelowDistance(0.1f);
    ASSERT_EQ(graph.GetWaypointCount(), 5);
    // Sorted by x: the merged waypoint first, then the markers of 0..3.
    EXPECT_EQ(graph[0].set, graph[1 + c.expected].set);
    for (int other = 0; other < 4; ++other) {
      if (other == c.expected) continue;
      EXPECT_NE(graph[0].set, graph[1 + other].set);
    }
  }
}

TEST(Pathfinder2Merge, ConnectionsIntoAGroupLeadToTheMergedWaypoint) {
  Pathfinder2 graph;
  const int a = AddAt(graph, 0, 0, 0);
  const int b = AddAt(graph, 0.05f, 0, 0);
  const int c = AddAt(graph, 0.02f, 0, 0.02f);
  const int far1 = AddAt(graph, 5, 0, 0);
  const int far2 = AddAt(graph, 0, 0, 5);
  // The outsider leads to two members; each member leads to its own third
  // waypoint.
  graph.AddConnection(far1, a);
  graph.AddConnection(far1, b);
  graph.AddConnection(b, far2);
  graph.AddConnection(c, far1);
  graph.AddConnection(a, b);
  graph.MergeWaypointsBelowDistance(0.1f);
  ASSERT_EQ(graph.GetWaypointCount(), 3);
  // By x: the merged waypoint (x about 0.0233) after far2 (x 0).
  const int merged = graph.GetIndexOfWaypointClosestTo(Vector(0.0233f, 0, 0.0067f), 0.01f);
  const int out1 = graph.GetWaypointByPosition(Vector(5, 0, 0));
  const int out2 = graph.GetWaypointByPosition(Vector(0, 0, 5));
  ASSERT_GE(merged, 0);
  std::vector<int> fromOut1 = TargetsOf(graph, out1);
  EXPECT_EQ(std::count(fromOut1.begin(), fromOut1.end(), merged), 2);
  // The merged waypoint carries the union of the members' connections to
  // third waypoints, each once, and one back to the outsider.
  std::vector<int> fromMerged = TargetsOf(graph, merged);
  std::sort(fromMerged.begin(), fromMerged.end());
  std::vector<int> expected{out1, out2};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(fromMerged, expected);
  EXPECT_TRUE(graph.CheckStructure());
}

TEST(Pathfinder2Merge, WithASelectionOnlySelectedWaypointsMerge) {
  Pathfinder2 graph;
  AddAt(graph, 0, 0, 0);
  AddAt(graph, 0.01f, 0, 0);
  AddAt(graph, 0.02f, 0, 0);
  graph.Select(1, true);
  graph.MergeWaypointsBelowDistance(0.1f);
  ASSERT_EQ(graph.GetWaypointCount(), 3);
  EXPECT_EQ(graph[0].pos, Vector(0, 0, 0));
  EXPECT_EQ(graph[1].pos, Vector(0.01f, 0, 0));
  EXPECT_EQ(graph[2].pos, Vector(0.02f, 0, 0));
  graph.Select(0, true);
  graph.Select(1, true);
  graph.MergeWaypointsBelowDistance(0.1f);
  ASSERT_EQ(graph.GetWaypointCount(), 2);
  EXPECT_EQ(graph[1].pos, Vector(0.02f, 0, 0));
}

// The merged positions by the plain rule, over waypoints already sorted by
// x: each taking part meets every later one of its x window closer than d,
// and they all take the lowest group value among them; each group becomes
// its centroid, summed from its highest member down.
std::vector<Vector> PlainMergedPositions(const std::vector<Vector>& p,
                                         const std::vector<bool>& takesPart, float d) {
  const int n = int(p.size());
  std::vector<int> group(size_t(n), -1);
  for (int i = 0, e = 0; i < n; ++i) {
    while (e < n && p[size_t(e)].x - p[size_t(i)].x < d) ++e;
    if (!takesPart[size_t(i)]) continue;
    std::vector<int> near;
    for (int j = i + 1; j < e; ++j)
      if (takesPart[size_t(j)] && (p[size_t(i)] - p[size_t(j)]).LengthSq() < d * d) near.push_back(j);
    if (near.empty()) continue;
    int root = group[size_t(i)] >= 0 ? group[size_t(i)] : i;
    for (const int j : near)
      if (group[size_t(j)] >= 0) root = std::min(root, group[size_t(j)]);
    for (const int j : near) group[size_t(j)] = root;
    group[size_t(i)] = root;
  }
  std::vector<Vector> out;
  for (int g = 0; g < n; ++g) {
    if (group[size_t(g)] < 0) out.push_back(p[size_t(g)]);
    if (group[size_t(g)] != g) continue;
    Vector sum(0, 0, 0);
    int count = 0;
    for (int k = n - 1; k >= g; --k)
      if (group[size_t(k)] == g) {
        sum = count++ ? sum + p[size_t(k)] : p[size_t(k)];
      }
    out.push_back(sum * (1.0f / float(count)));
  }
  return out;
}

// In the order of their bytes: positions that are not numbers sort too.
std::vector<Vector> ByBytes(std::vector<Vector> v) {
  std::sort(v.begin(), v.end(),
            [](const Vector& a, const Vector& b) { return std::memcmp(&a, &b, sizeof(Vector)) < 0; });
  return v;
}

TEST(Pathfinder2Merge, EveryPairCloserThanTheDistanceIsFoundWhereverItLies) {
  // Clouds whose pairs lie near the distance in every direction: on a
  // lattice a little finer or coarser than it, far from the origin, on
  // both sides of zero, with equal x, and with a selection.
  const float d = 0.5f;
  const struct {
    const char* what;
    Vector origin;
    float step, jitter;
    int side;
    bool halfSelected, merges;
  } kCases[] = {
      {"a lattice just finer than the distance", Vector(0, 0, 0), 0.499f, 0.0f, 12, false, true},
      {"a lattice just coarser than the distance", Vector(0, 0, 0), 0.501f, 0.0f, 12, false, false},
      {"a jittered lattice across zero", Vector(-3, 0, -3), 0.45f, 0.1f, 14, false, true},
      {"far from the origin", Vector(100000, 5, -250000), 0.45f, 0.1f, 10, false, true},
      {"columns of equal x", Vector(0, 0, 0), 0.3f, 0.0f, 10, false, true},
      {"half of it selected", Vector(-1, 0, 2), 0.4f, 0.15f, 12, true, true},
  };
  for (const auto& c : kCases) {
    Pathfinder2 graph;
    unsigned state = 99;
    const auto jitter = [&] {
      state = state * 1103515245u + 12345u;
      return (float((state >> 8) & 0xFFFF) / 65535.0f - 0.5f) * 2.0f * c.jitter;
    };
    for (int r = 0; r < c.side; ++r)
      for (int k = 0; k < c.side; ++k) {
        const Vector at = c.origin + Vector(float(k) * c.step + jitter(), jitter(), float(r) * c.step + jitter());
        const int i = AddAt(graph, at.x, at.y, at.z);
        if (c.halfSelected && (r + k) % 2 == 0) graph.Select(i, true);
      }
    // Waypoints at no finite distance from anything merge with nothing.
    for (const Vector& odd : {Vector(NAN, 0, 0), Vector(0, INFINITY, 0), Vector(INFINITY, 0, 1),
                              Vector(-INFINITY, 0, 0), Vector(1, 0, NAN)})
      AddAt(graph, odd.x, odd.y, odd.z);
    graph.SortWaypoints();
    std::vector<Vector> sorted;
    std::vector<bool> takesPart;
    for (int i = 0; i < graph.GetWaypointCount(); ++i) {
      sorted.push_back(graph[i].pos);
      takesPart.push_back(!c.halfSelected || graph[i].Has(kWaypointSelected));
    }
    const std::vector<Vector> expected = ByBytes(PlainMergedPositions(sorted, takesPart, d));
    graph.MergeWaypointsBelowDistance(d);
    std::vector<Vector> merged;
    for (int i = 0; i < graph.GetWaypointCount(); ++i) merged.push_back(graph[i].pos);
    merged = ByBytes(merged);
    ASSERT_EQ(merged.size(), expected.size()) << c.what;
    EXPECT_EQ(merged.size() < sorted.size(), c.merges) << c.what;
    for (size_t k = 0; k < merged.size(); ++k) {
      // Bit for bit, not-a-number included.
      EXPECT_EQ(std::memcmp(&merged[k], &expected[k], sizeof(Vector)), 0) << c.what << " at " << k;
    }
  }
}

TEST(RaySegmentTriangle, TwoSidedWithTheDistanceSigned) {
  const Vector c0(0, 0, 5), c1(1, 0, 5), c2(0, 1, 5);
  const struct {
    const char* what;
    Vector origin, direction;
    bool hit;
    float t;
  } kCases[] = {
      {"in front", Vector(0.2f, 0.2f, 0), Vector(0, 0, 1), true, 5},
      {"from the back face", Vector(0.2f, 0.2f, 10), Vector(0, 0, -1), true, 5},
      {"behind the origin", Vector(0.2f, 0.2f, 10), Vector(0, 0, 1), true, -5},
      {"beside it", Vector(0.8f, 0.8f, 0), Vector(0, 0, 1), false, 0},
      {"parallel to it", Vector(0, 0, 0), Vector(1, 0, 0), false, 0},
      {"a long direction", Vector(0.2f, 0.2f, 0), Vector(0, 0, 2), true, 2.5f},
  };
  for (const auto& c : kCases) {
    float t = 99;
    Vector point;
    EXPECT_EQ(raysegment::IntersectTriangle(c.origin, c.direction, c0, c1, c2, &t, &point), c.hit)
        << c.what;
    if (!c.hit) continue;
    EXPECT_FLOAT_EQ(t, c.t) << c.what;
    EXPECT_NEAR(point.x, 0.2f, 1e-5f) << c.what;
    EXPECT_NEAR(point.y, 0.2f, 1e-5f) << c.what;
    EXPECT_NEAR(point.z, 5.0f, 1e-5f) << c.what;
  }
}

TEST(RaySegmentBox, TheSegmentMeetsTheBoxOnlyWithinItsLength) {
  const float inf = INFINITY;
  const BoundingBox unit(Vector(0, 0, 0), Vector(1, 1, 1));
  const struct {
    const char* what;
    Vector origin, direction;
    float length;
    BoundingBox box;
    bool meets;
  } kCases[] = {
      {"starting inside", Vector(0.5f, 0.5f, 0.5f), Vector(1, 0, 0), 0.1f, unit, true},
      {"passing through", Vector(-1, 0.5f, 0.5f), Vector(1, 0, 0), 5, unit, true},
      {"stopping short", Vector(-1, 0.5f, 0.5f), Vector(1, 0, 0), 0.9f, unit, false},
      {"pointing away", Vector(-1, 0.5f, 0.5f), Vector(-1, 0, 0), 5, unit, false},
      {"slanted through a corner", Vector(-0.5f, -0.5f, 0.5f), Vector(0.6f, 0.8f, 0), 2, unit, true},
      {"slanted past a corner", Vector(-0.5f, 0.8f, 0.5f), Vector(0.6f, 0.8f, 0), 2, unit, false},
      {"along a face's plane, inside its slab", Vector(-1, 1, 0.5f), Vector(1, 0, 0), 5, unit, true},
      {"along an axis, outside its slab", Vector(-1, 1.5f, 0.5f), Vector(1, 0, 0), 5, unit, false},
      {"an endless box", Vector(3, 3, 3), Vector(0, 0, 1), 1,
       BoundingBox(Vector(-inf, -inf, -inf), Vector(inf, inf, inf)), true},
      // Infinity less infinity: the axis whose quotient is not a number is
      // passed over and the others decide.
      {"a quotient that is not a number, the others inside", Vector(inf, 0, 0), Vector(1, 0, 0), 1,
       BoundingBox(Vector(0, -1, -1), Vector(inf, 1, 1)), true},
      {"a quotient that is not a number, another outside", Vector(inf, 0, 0), Vector(0.6f, 0.8f, 0),
       1, BoundingBox(Vector(0, 5, -1), Vector(inf, 6, 1)), false},
      {"a lower quotient that is not a number", Vector(-inf, 0, 0), Vector(1, 0, 0), 1,
       BoundingBox(Vector(-inf, -1, -1), Vector(0, 1, 1)), true},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(raysegment::SegmentMeetsBox(c.origin, c.direction, c.length, c.box), c.meets) << c.what;
}

// A world with a wall across x = 5 (a thin box, y 0..3) covering z 0..10
// except the corridor z 4.6..5.4 left open.
struct WalledWorld : ::testing::Test {
  void AddWall(const char* name, const Vector& lo, const Vector& hi) {
    WorldMesh* mesh = levelmesh::Box(name, lo, hi, false);
    world.AddToKindTable(mesh);
    world.AddEntity(mesh);
  }
  World world;
};

TEST_F(WalledWorld, ConnectionsWhoseCorridorMeetsAWallAreRemoved) {
  Pathfinder2& graph = *world.pathfinder2;
  ASSERT_EQ(graph.GetWorld(), &world);
  AddWall("wall_low", Vector(4.9f, 0, 0), Vector(5.1f, 3, 4.6f));
  AddWall("wall_high", Vector(4.9f, 0, 5.4f), Vector(5.1f, 3, 10));
  EXPECT_EQ(graph.ConnectionCollidingWithGeometry(Vector(0, 1, 2), Vector(10, 1, 2)), 1);
  EXPECT_EQ(graph.ConnectionCollidingWithGeometry(Vector(0, 1, 5), Vector(10, 1, 5)), 0);
  // Stopping short of the wall.
  EXPECT_EQ(graph.ConnectionCollidingWithGeometry(Vector(0, 1, 2), Vector(4.8f, 1, 2)), 0);

  const int w0 = AddAt(graph, 0, 1, 5);   // through the gap: open unless wide
  const int w1 = AddAt(graph, 10, 1, 5);
  const int w2 = AddAt(graph, 0, 1, 2);   // through the wall
  const int w3 = AddAt(graph, 10, 1, 2);
  const int w4 = AddAt(graph, 0, 1, 8);   // unselected end
  Link(graph, w0, w1);
  Link(graph, w2, w3);
  graph.AddConnection(w3, w4);
  graph.AddConnection(w4, w1);
  graph.Select_All(true);
  graph.Select(w4, false);
  // A corridor of half width 0.3 stays inside the 0.8 gap.
  graph.Selected_RemoveConnectionsCollidingWithGeometry(0.3f);
  EXPECT_EQ(TargetsOf(graph, w0), (std::vector<int>{w1}));
  EXPECT_EQ(TargetsOf(graph, w1), (std::vector<int>{w0}));
  EXPECT_TRUE(TargetsOf(graph, w2).empty());
  EXPECT_EQ(TargetsOf(graph, w3), (std::vector<int>{w4}));
  EXPECT_EQ(TargetsOf(graph, w4), (std::vector<int>{w1}));
  // Half width 0.5: only the lines moved along z meet the wall.
  graph.Selected_RemoveConnectionsCollidingWithGeometry(0.5f);
  EXPECT_TRUE(TargetsOf(graph, w0).empty());
  EXPECT_TRUE(TargetsOf(graph, w1).empty());
  EXPECT_TRUE(graph.CheckStructure());

  // Without a world nothing collides.
  Pathfinder2 unbound;
  EXPECT_EQ(unbound.ConnectionCollidingWithGeometry(Vector(0, 1, 2), Vector(10, 1, 2)), 0);
}

TEST_F(WalledWorld, TheCorridorCheckRemovesWhatTestingEveryLineOfEveryPairRemoves) {
  // Walls scattered over a grid of connected waypoints, some grazing the
  // corridors' lines, near the origin and far from it; and meshes whose
  // boxes say little of where they are: one stale and inside out, one
  // holding a coordinate that is not a number. The check must remove
  // exactly the connections whose five lines, each tested against every
  // mesh on its own, meet a wall.
  const struct {
    const char* what;
    Vector origin;
    float offset;
    bool oddBoxes;
  } kCases[] = {
      {"near the origin", Vector(0, 0, 0), 0.2f, false},
      {"a wide corridor", Vector(-3, 0, -2), 0.45f, false},
      {"far from the origin", Vector(100000, 0, -250000), 0.2f, false},
      {"boxes inside out and not a number", Vector(0, 0, 0), 0.3f, true},
  };
  for (const auto& c : kCases) {
    World level;
    Pathfinder2& graph = *level.pathfinder2;
    const int side = 9;
    unsigned state = 4242;
    const auto random = [&] {
      state = state * 1103515245u + 12345u;
      return float((state >> 8) & 0xFFFF) / 65535.0f;
    };
    for (int r = 0; r < side; ++r)
      for (int k = 0; k < side; ++k)
        AddAt(graph, c.origin.x + float(k) + 0.2f * random(), 1,
              c.origin.z + float(r) + 0.2f * random());
    for (int r = 0; r < side; ++r)
      for (int k = 0; k < side; ++k) {
        const int i = r * side + k;
        if (k + 1 < side) Link(graph, i, i + 1);
        if (r + 1 < side) Link(graph, i, i + side);
        if (k + 1 < side && r + 1 < side) Link(graph, i, i + side + 1);
      }
    for (int w = 0; w < 12; ++w) {
      // Thin walls along z or x; every third one ends where a corridor line
      // of a waypoint's row runs.
      const bool alongZ = w % 2 == 0;
      const float at = float(1 + w % (side - 2)) + 0.5f;
      const float from = float(w % 4) + 0.3f * random();
      const float to = w % 3 == 0 ? from + 2.0f + c.offset : from + 1.0f + 3.0f * random();
      const Vector lo = alongZ ? Vector(at, 0, from) : Vector(from, 0, at);
      const Vector hi = alongZ ? Vector(at + 0.05f, 3, to) : Vector(to, 3, at + 0.05f);
      WorldMesh* mesh = levelmesh::Box("wall", c.origin + lo, c.origin + hi, false);
      if (c.oddBoxes && w == 4) mesh->worldBox = BoundingBox(mesh->worldBox.Max(), mesh->worldBox.Min());
      if (c.oddBoxes && w == 7)
        mesh->worldBox = BoundingBox(Vector(NAN, mesh->worldBox.Min().y, mesh->worldBox.Min().z),
                                     mesh->worldBox.Max());
      level.AddToKindTable(mesh);
      level.AddEntity(mesh);
    }
    graph.Select_All(true);
    const Vector shifts[5] = {Vector(0, 0, 0), Vector(c.offset, 0, 0), Vector(-c.offset, 0, 0),
                              Vector(0, 0, c.offset), Vector(0, 0, -c.offset)};
    std::vector<std::vector<int>> expected;
    int removed = 0;
    for (int i = 0; i < graph.GetWaypointCount(); ++i) {
      expected.emplace_back();
      for (const int t : TargetsOf(graph, i)) {
        bool hit = false;
        // Each pair is tested from its lower index to its higher.
        const Vector& a = graph[std::min(i, t)].pos;
        const Vector& b = graph[std::max(i, t)].pos;
        for (const Vector& s : shifts)
          hit = hit || graph.ConnectionCollidingWithGeometry(a + s, b + s) == 1;
        if (hit)
          ++removed;
        else
          expected.back().push_back(t);
      }
    }
    EXPECT_GT(removed, 0) << c.what;
    graph.Selected_RemoveConnectionsCollidingWithGeometry(c.offset);
    for (int i = 0; i < graph.GetWaypointCount(); ++i)
      EXPECT_EQ(TargetsOf(graph, i), expected[size_t(i)]) << c.what << " at " << i;
  }
}

// The first pathfinder's sets of a world with zones, imported.
struct ImportWorld : ::testing::Test {
  int AddZone(const Vector& lo, const Vector& hi) {
    Zone* zone = new Zone;
    zone->name = ("zone" + std::to_string(world.NormalZoneCount())).c_str();
    zone->SetBox(BoundingBox(lo, hi));
    zone->index = world.AddNormalZone(zone);
    return zone->index;
  }
  World world;
};

TEST_F(ImportWorld, TheDefaultSetAndTheZoneSetsBecomeSets) {
  Pathfinder& old = *world.pathfinder;
  AddZone(Vector(0, 0, 0), Vector(8, 4, 8));
  AddZone(Vector(8, 0, 0), Vector(16, 4, 8));
  old.CreateZoneSets();
  WaypointSet& base = *old.GetWaypointsInZone(-1);
  WaypointSet& left = *old.GetWaypointsInZone(0);
  WaypointSet& right = *old.GetWaypointsInZone(1);
  base.AddWaypoint(Vector(8, 0, 4));  // shared with both zone sets
  left.AddWaypoint(Vector(2, 0, 4));
  left.AddWaypoint(Vector(8, 0, 4));
  left.SetAllMonsters(1, true);
  left.ConnectSelected();  // gives the set a table
  left.AddConnection(0, 1);
  left.AddConnection(1, 0);
  right.AddWaypoint(Vector(8, 0, 4));
  right.AddWaypoint(Vector(14, 0, 4));
  right.DisableWaypoint(1);
  right.ConnectSelected();
  right.AddConnection(0, 1);

  Pathfinder2& graph = *world.pathfinder2;
  AddAt(graph, 99, 99, 99);  // replaced
  graph.ImportFromOldPathfinder();
  ASSERT_EQ(graph.GetWaypointCount(), 3);
  const int door = graph.GetWaypointByPosition(Vector(8, 0, 4));
  const int west = graph.GetWaypointByPosition(Vector(2, 0, 4));
  const int east = graph.GetWaypointByPosition(Vector(14, 0, 4));
  ASSERT_TRUE(door >= 0 && west >= 0 && east >= 0);
  // The shared position is one waypoint, in the default set's set, with
  // the default set's flags.
  EXPECT_NE(graph[door].set, graph[west].set);
  EXPECT_FALSE(graph[door].Has(kWaypointAllMonsters));
  EXPECT_TRUE(graph[east].Has(kWaypointDisabled));
  // Connections both ways after the import.
  EXPECT_TRUE(graph.Connected(west, door) && graph.Connected(door, west));
  EXPECT_TRUE(graph.Connected(door, east) && graph.Connected(east, door));
  EXPECT_TRUE(graph.CheckStructure());
}

TEST_F(ImportWorld, SetNumbersPastTheTwelveBitFieldAreRefused) {
  // As many zones as the world takes: each becomes a set.
  Pathfinder& old = *world.pathfinder;
  for (int z = 0;; ++z) {
    Zone* zone = new Zone;
    zone->name = ("zone" + std::to_string(z)).c_str();
    zone->SetBox(BoundingBox(Vector(float(z), 0, 0), Vector(float(z) + 1, 1, 1)));
    zone->index = world.AddNormalZone(zone);
    if (zone->index < 0) {
      delete zone;
      break;
    }
  }
  old.CreateZoneSets();
  const int zones = old.ZoneSetCount();
  ASSERT_GT(zones, 1);
  for (int z = 0; z < zones; ++z) old.GetWaypointsInZone(z)->AddWaypoint(Vector(float(z), 0.5f, 0.5f));
  Pathfinder2& graph = *world.pathfinder2;
  graph.ImportFromOldPathfinder();
  EXPECT_EQ(graph.GetWaypointCount(), zones);
  EXPECT_EQ(graph.GetSetCount(), zones);
  EXPECT_TRUE(graph.CheckStructure());

  // One set numbered past the field (it would wrap to set 0) or below it is
  // refused, the graph as it was.
  for (const int set : {Pathfinder2::kMaxSets, Pathfinder2::kMaxSets + 1, -1}) {
    EXPECT_FALSE(graph.ImportFromOldPathfinderFromWpSet(old.GetWaypointsInZone(0), set)) << set;
    EXPECT_EQ(graph.GetWaypointCount(), zones) << set;
  }
  Pathfinder2 fresh;
  EXPECT_TRUE(fresh.ImportFromOldPathfinderFromWpSet(old.GetWaypointsInZone(0),
                                                     Pathfinder2::kMaxSets - 1));
  ASSERT_EQ(fresh.GetWaypointCount(), 1);
  EXPECT_EQ(fresh[0].set, Pathfinder2::kMaxSets - 1);
}

}  // namespace
