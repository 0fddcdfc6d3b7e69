#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/search/WaypointPath2.h"
#include "tests/pathfinding/PathfindingFixtures.h"
#include "tests/support/TempFolder.h"

namespace {

// The route as waypoint indices, start first.
std::vector<int> Route(const Pathfinder2& graph, const WaypointPath2& path) {
  std::vector<int> out;
  for (int k = path.Count() - 1; k >= 0; --k)
    out.push_back(graph.FastGetWaypointIndex(path.waypoints[k]));
  return out;
}

float Search(Pathfinder2& graph, int start, int target, WaypointPath2* path = nullptr,
             float limit = FLT_MAX, int onlySet = -1, bool allMonstersOnly = false) {
  return graph.GetShortestPath(start, &target, 1, path, allMonstersOnly, nullptr, limit, onlySet);
}

// The search written out plainly, as a reader of its rules would: records,
// open and closed marks, a heap that swaps entries on the way up and down
// and finds an entry to remove by scanning from the front. The engine's
// search keeps slots instead of scanning and moves entries into a hole
// instead of swapping; on graphs full of equal keys the two must still pop
// the same records in the same order. Returns the cost and fills the route
// (start first); no limit and no length window.
float PlainSearch(const Pathfinder2& graph, int start, const std::vector<int>& goals,
                  const Vector& aim, bool allMonstersOnly, int onlySet, std::vector<int>& route) {
  struct Record {
    int parent;
    float cost, estimate;
  };
  const int n = graph.GetWaypointCount();
  std::vector<Record> records(static_cast<size_t>(n));
  std::vector<bool> open(static_cast<size_t>(n)), closed(static_cast<size_t>(n));
  std::vector<int> heap;
  const auto key = [&](int id) { return records[size_t(id)].cost + records[size_t(id)].estimate; };
  const auto push = [&](int id) {
    heap.push_back(id);
    for (size_t i = heap.size() - 1; i > 0;) {
      const size_t parent = (i - 1) / 2;
      if (!(key(heap[parent]) > key(heap[i]))) break;
      std::swap(heap[parent], heap[i]);
      i = parent;
    }
  };
  const auto pop = [&](size_t i) {
    const int id = heap[i];
    heap[i] = heap.back();
    heap.pop_back();
    for (;;) {
      const size_t left = 2 * i + 1;
      if (left >= heap.size()) break;
      size_t child = left;
      if (left + 1 < heap.size() && key(heap[left + 1]) < key(heap[left])) child = left + 1;
      if (!(key(heap[child]) < key(heap[i]))) break;
      std::swap(heap[child], heap[i]);
      i = child;
    }
    return id;
  };
  const int32_t* targets = graph.GetConnectionTargets();
  const float* lengths = graph.GetConnectionLengths();
  records[size_t(start)] = {-1, 0.0f, 1.1f * (aim - graph[start].pos).Length()};
  push(start);
  open[size_t(start)] = true;
  while (!heap.empty()) {
    const int w = pop(0);
    open[size_t(w)] = false;
    closed[size_t(w)] = true;
    if (std::find(goals.begin(), goals.end(), w) != goals.end()) {
      route.clear();
      for (int at = w; at != -1; at = records[size_t(at)].parent) route.insert(route.begin(), at);
      return records[size_t(w)].cost;
    }
    for (int c = graph[w].first; c < graph[w].first + graph[w].count; ++c) {
      const int t = targets[c];
      const Waypoint2& next = graph[t];
      if (next.Has(kWaypointDisabled) || (allMonstersOnly && !next.Has(kWaypointAllMonsters)) ||
          (onlySet != -1 && next.set != onlySet))
        continue;
      const float cost = records[size_t(w)].cost + lengths[c];
      Record& record = records[size_t(t)];
      if (open[size_t(t)] || closed[size_t(t)]) {
        if (!(cost < record.cost)) continue;
        if (open[size_t(t)])
          for (size_t i = 0; i < heap.size(); ++i)
            if (heap[i] == t) {
              pop(i);
              break;
            }
        record.parent = w;
        record.cost = cost;
        closed[size_t(t)] = false;
        open[size_t(t)] = true;
        push(t);
      } else {
        record = {w, cost, 1.1f * (aim - next.pos).Length()};
        open[size_t(t)] = true;
        push(t);
      }
    }
  }
  return FLT_MAX;
}

TEST(WaypointSearch, WeightingPrefersTheRouteNearerTheGoal) {
  // Plain A* would take S-E-G (11.0499); the 1.1 weighting pops B first.
  Pathfinder2 graph;
  const int s = AddAt(graph, 0, 0, 0), e = AddAt(graph, 0, 0, 1), b = AddAt(graph, 5, 0, 2.5f),
            g = AddAt(graph, 10, 0, 0);
  Link(graph, s, e);
  Link(graph, e, g);
  Link(graph, s, b);
  Link(graph, b, g);
  WaypointPath2 path;
  EXPECT_NEAR(Search(graph, s, g, &path), 11.18034f, 1e-5f);
  EXPECT_EQ(Route(graph, path), (std::vector<int>{s, b, g}));
  EXPECT_EQ(path.owner, &graph);
  EXPECT_EQ(path.NextIndex(), s);
  EXPECT_EQ(path.TakeNext(), Vector(0, 0, 0));
  EXPECT_EQ(path.NextIndex(), b);
}

TEST(WaypointSearch, GridCornerToCornerGoesDiagonally) {
  Pathfinder2 graph;
  MakeGrid(graph, 3);
  WaypointPath2 path;
  EXPECT_NEAR(Search(graph, 0, 8, &path), 2.8284271f, 1e-6f);
  EXPECT_EQ(Route(graph, path), (std::vector<int>{0, 4, 8}));
}

TEST(WaypointSearch, StartThatIsATargetCostsNothing) {
  Pathfinder2 graph;
  MakeGrid(graph, 2);
  WaypointPath2 path;
  EXPECT_EQ(Search(graph, 3, 3, &path), 0.0f);
  EXPECT_EQ(Route(graph, path), std::vector<int>{3});
}

TEST(WaypointSearch, NoRouteLeavesThePathAlone) {
  Pathfinder2 graph;
  const int a = AddAt(graph, 0, 0, 0), b = AddAt(graph, 1, 0, 0), c = AddAt(graph, 2, 0, 0);
  WaypointPath2 path;
  EXPECT_EQ(Search(graph, a, b, &path), Pathfinder2::kNoRoute);  // no connections at all
  graph.AddConnection(a, b);
  EXPECT_EQ(Search(graph, a, c, &path), Pathfinder2::kNoRoute);
  EXPECT_EQ(graph.GetShortestPath(a, &b, 0, &path, false, nullptr, FLT_MAX, -1),
            Pathfinder2::kNoRoute);
  EXPECT_EQ(path.Count(), 0);
  EXPECT_EQ(path.NextIndex(), 0);
  EXPECT_EQ(path.TakeNext(), Vector(0, 0, 0));
  EXPECT_EQ(Pathfinder2().GetShortestPath(0, &a, 1, nullptr, false, nullptr, FLT_MAX, -1),
            Pathfinder2::kNoRoute);
}

TEST(WaypointSearch, FiltersApplyToEveryWaypointButTheStart) {
  // start - middle - target in a row, and a detour start - side - target.
  struct Case {
    const char* what;
    uint8_t startFlags, middleFlags, sideFlags;
    int middleSet;
    bool allMonstersOnly;
    int onlySet;
    std::vector<int> want;  // route, empty for none
  };
  const uint8_t all = kWaypointAllMonsters, off = kWaypointDisabled | kWaypointAllMonsters;
  const Case cases[] = {
      {"open row", all, all, all, 0, false, -1, {0, 1, 3}},
      {"disabled middle", all, off, all, 0, false, -1, {0, 2, 3}},
      {"both ways disabled", all, off, off, 0, false, -1, {}},
      {"disabled start", off, all, all, 0, false, -1, {0, 1, 3}},
      {"small-monster middle", all, 0, all, 0, true, -1, {0, 2, 3}},
      {"small-monster start", 0, all, all, 0, true, -1, {0, 1, 3}},
      {"middle in another set", all, all, all, 2, false, 0, {0, 2, 3}},
  };
  for (const Case& c : cases) {
    Pathfinder2 graph;
    AddAt(graph, 0, 0, 0, 0, c.startFlags);
    AddAt(graph, 1, 0, 0, c.middleSet, c.middleFlags);
    AddAt(graph, 1, 0, 1, 0, c.sideFlags);
    AddAt(graph, 2, 0, 0, 0, all);
    Link(graph, 0, 1);
    Link(graph, 1, 3);
    Link(graph, 0, 2);
    Link(graph, 2, 3);
    WaypointPath2 path;
    const float cost = Search(graph, 0, 3, &path, FLT_MAX, c.onlySet, c.allMonstersOnly);
    EXPECT_EQ(Route(graph, path), c.want) << c.what;
    EXPECT_EQ(cost == Pathfinder2::kNoRoute, c.want.empty()) << c.what;
  }
}

TEST(WaypointSearch, RouteThatMustLeaveTheSetIsNotFound) {
  Pathfinder2 graph;
  const int a = AddAt(graph, 0, 0, 0, 2), out = AddAt(graph, 1, 0, 0, 1),
            b = AddAt(graph, 2, 0, 0, 2);
  Link(graph, a, out);
  Link(graph, out, b);
  EXPECT_EQ(Search(graph, a, b, nullptr, FLT_MAX, 2), Pathfinder2::kNoRoute);
  EXPECT_NEAR(Search(graph, a, b, nullptr, FLT_MAX, -1), 2.0f, 1e-6f);
}

TEST(WaypointSearch, LengthWindowExcludesItsBounds) {
  TempFolder folder;
  for (const float length : {0.0f, 1000.0f, 999.0f}) {
    WpsSpec spec;
    spec.records = {{0, 0, 0, 0, 1, 0, 1}, {1, 0, 0, 0, 1, 1, 0}};
    spec.lengths = {length};
    spec.targets = {1};
    Pathfinder2 graph;
    ASSERT_TRUE(graph.LoadContents(folder.Write("w.wps", spec.Bytes()).c_str(), 1, false));
    WaypointPath2 path;
    const bool inside = length > 0 && length < 1000;
    EXPECT_EQ(Search(graph, 0, 1, &path) != Pathfinder2::kNoRoute, inside) << length;
    EXPECT_EQ(Search(graph, 0, 1), length) << length;  // without a path there is no window
  }
}

TEST(WaypointSearch, LimitStopsAtNonTargetsAboveOnePointTwoTimes) {
  struct Case {
    float first, second;
    bool direct;  // start joined straight to the target by `first`
    float want;
  };
  const Case cases[] = {
      {11, 1, false, 12},       // A popped at 11: not above 12
      {13, 1, false, FLT_MAX},  // A popped at 13: given up
      {13, 0, true, 13},        // a target above 12 is still returned
  };
  TempFolder folder;
  for (const Case& c : cases) {
    // Lengths are the file's, not distances, so the costs are exact.
    WpsSpec spec;
    if (c.direct) {
      spec.records = {{0, 0, 0, 0, 1, 0, 1}, {1, 0, 0, 0, 1, 1, 0}};
      spec.lengths = {c.first};
      spec.targets = {1};
    } else {
      spec.records = {{0, 0, 0, 0, 1, 0, 1}, {1, 0, 0, 0, 1, 1, 1}, {2, 0, 0, 0, 1, 2, 0}};
      spec.lengths = {c.first, c.second};
      spec.targets = {1, 2};
    }
    Pathfinder2 graph;
    ASSERT_TRUE(graph.LoadContents(folder.Write("l.wps", spec.Bytes()).c_str(), 1, false));
    EXPECT_EQ(Search(graph, 0, c.direct ? 1 : 2, nullptr, 10), c.want) << c.first;
  }
}

TEST(WaypointSearch, CheaperWayReopensAClosedWaypoint) {
  // S -1- A -1- C and S -5- C, then C -30- G: C is closed at cost 5 before A
  // (whose estimate is large) is popped; A's way reopens C at cost 2.
  WpsSpec spec;
  spec.records = {{0, 0, 0, 0, 1, 0, 2},
                  {-10, 0, 0, 0, 1, 2, 1},
                  {10, 0, 0, 0, 1, 3, 1},
                  {20, 0, 0, 0, 1, 4, 0}};
  spec.lengths = {1, 5, 1, 30};
  spec.targets = {1, 2, 2, 3};
  TempFolder folder;
  Pathfinder2 graph;
  ASSERT_TRUE(graph.LoadContents(folder.Write("r.wps", spec.Bytes()).c_str(), 1, false));
  WaypointPath2 path;
  EXPECT_EQ(Search(graph, 0, 3, &path), 32.0f);
  EXPECT_EQ(Route(graph, path), (std::vector<int>{0, 1, 2, 3}));
}

TEST(WaypointSearch, OfTargetsAtEqualCostTheFirstPoppedWins) {
  // Both targets one unit from the start, the goal on the start: equal keys,
  // so the one pushed first stays on top.
  for (const bool leftFirst : {true, false}) {
    Pathfinder2 graph;
    const int s = AddAt(graph, 0, 0, 0), left = AddAt(graph, -1, 0, 0),
              right = AddAt(graph, 1, 0, 0);
    graph.AddConnection(s, leftFirst ? left : right);
    graph.AddConnection(s, leftFirst ? right : left);
    const int candidates[] = {right, left};
    const Vector goal(0, 0, 0);
    WaypointPath2 path;
    EXPECT_EQ(graph.GetShortestPath(s, candidates, 2, &path, false, &goal, FLT_MAX, -1), 1.0f);
    EXPECT_EQ(graph.FastGetWaypointIndex(path.waypoints[0]), leftFirst ? left : right);
  }
}

TEST(WaypointSearch, NegativeLengthsLeadNowhere) {
  WpsSpec spec;
  spec.records = {{0, 0, 0, 0, 1, 0, 1}, {1, 0, 0, 0, 1, 1, 2}, {2, 0, 0, 0, 1, 3, 0}};
  spec.lengths = {1, -5, 1};
  spec.targets = {1, 0, 2};
  TempFolder folder;
  Pathfinder2 graph;
  ASSERT_TRUE(graph.LoadContents(folder.Write("n.wps", spec.Bytes()).c_str(), 1, false));
  EXPECT_EQ(Search(graph, 0, 2), 2.0f);
}

// Unit grids give many routes of one cost and many equal keys; waypoints
// switched off, small-monster waypoints, two sets and aims away from the
// targets (so closed waypoints open again) vary the cases.
TEST(WaypointSearch, SameRoutesAsThePlainFormOnGridsFullOfTies) {
  unsigned state = 2024;
  const auto next = [&state](unsigned range) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % range;
  };
  constexpr int kSide = 12;
  int found = 0;
  for (int round = 0; round < 200; ++round) {
    Pathfinder2 graph;
    MakeGrid(graph, kSide);
    for (int i = 0; i < graph.GetWaypointCount(); ++i) {
      if (next(100) < 15) graph.EnableWaypoint(i, false);
      if (next(100) < 20) graph[i].SetFlag(kWaypointAllMonsters, false);
      graph[i].set = i % kSide < kSide / 2 ? 0 : 1;
    }
    const int start = int(next(kSide * kSide));
    std::vector<int> goals(1 + next(3));
    for (int& goal : goals) goal = int(next(kSide * kSide));
    // An aim far above the grid gives every waypoint the same estimate (the
    // differences fall below the float's step), so keys tie everywhere.
    const Vector aim = round % 3 == 0   ? graph[goals[0]].pos
                       : round % 3 == 1 ? Vector(float(next(kSide)), 0, float(next(kSide)))
                                        : Vector(float(next(kSide)), 1e6f, float(next(kSide)));
    const bool allMonstersOnly = round % 4 == 0;
    const int onlySet = round % 5 == 0 ? graph[start].set : -1;

    std::vector<int> expected;
    const float plain = PlainSearch(graph, start, goals, aim, allMonstersOnly, onlySet, expected);
    WaypointPath2 path;
    path.maxLength = FLT_MAX;
    const float cost = graph.GetShortestPath(start, goals.data(), int(goals.size()), &path,
                                             allMonstersOnly, &aim, FLT_MAX, onlySet);
    ASSERT_EQ(cost, plain) << "round " << round;
    if (plain == FLT_MAX) continue;
    ++found;
    EXPECT_EQ(Route(graph, path), expected) << "round " << round;
  }
  EXPECT_GT(found, 100) << "most rounds find a route";
}

}  // namespace
