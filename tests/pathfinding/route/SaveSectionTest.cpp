// The path table and the save game's pathfinding section: handles reused
// last-in first-out, the section written and read back with every follower
// searched again, and damaged sections refused without touching the table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/files/GFile.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/route/WaypointGPath2.h"
#include "tests/pathfinding/PathfindingFixtures.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A line of waypoints along x = 0 .. 9 in set 0, joined in order.
void MakeLine(Pathfinder2& graph) {
  for (int x = 0; x < 10; ++x) AddAt(graph, float(x), 0, 0);
  for (int x = 0; x + 1 < 10; ++x) Link(graph, x, x + 1);
}

Bytes Saved(Pathfinder2& graph) {
  GMemFile out;
  EXPECT_TRUE(out.OpenGrowable("section", "", nullptr));
  EXPECT_TRUE(graph.SavePathfinding(&out));
  return Bytes(out.GetPtr(), out.GetPtr() + out.Tell());
}

bool Load(Pathfinder2& graph, Bytes bytes) {
  GMemFile in;
  if (!in.Open(bytes.data(), long(bytes.size()), false)) return false;
  return graph.LoadPathfinding(&in);
}

template <class T>
void Append(Bytes& bytes, T value) {
  const auto* raw = reinterpret_cast<const unsigned char*>(&value);
  bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

TEST(PathTable, ReleasedHandlesAreReusedLastInFirstOut) {
  Pathfinder2 graph;
  EXPECT_EQ(graph.CreatePath(), 0);
  EXPECT_EQ(graph.CreatePath(), 1);
  EXPECT_EQ(graph.CreatePath(), 2);
  EXPECT_EQ(graph.CreatePath(), 3);
  graph.ReleasePath(1);
  graph.ReleasePath(3);
  EXPECT_EQ(graph.GetPath(3), nullptr);
  // Releasing twice, or a handle never given, changes nothing.
  graph.ReleasePath(3);
  graph.ReleasePath(99);
  graph.ReleasePath(-1);
  EXPECT_EQ(graph.GetFreePathHandles().size(), 2u);
  EXPECT_EQ(graph.CreatePath(), 3);
  EXPECT_EQ(graph.CreatePath(), 1);
  EXPECT_EQ(graph.CreatePath(), 4);
  ASSERT_NE(graph.GetPath(1), nullptr);
  EXPECT_EQ(graph.GetPath(1)->GetPathfinder(), &graph);
  EXPECT_TRUE(graph.GetPath(1)->IsInitialised());
}

TEST(SaveSection, RoundTripRebuildsTheFollowersAndKeepsTheHandles) {
  Pathfinder2 graph;
  MakeLine(graph);
  const int walking = graph.CreatePath();
  const int empty = graph.CreatePath();
  const int idle = graph.CreatePath();
  graph.ReleasePath(empty);
  WaypointGPath2& follower = *graph.GetPath(walking);
  ASSERT_GT(graph.GetShortestPath(Vector(0, 0, 0), Vector(9, 0, 0), follower), 0.0f);
  Vector heading;
  follower.Next(heading);
  follower.Next(heading);  // now heading for (3, 0, 0)

  const Bytes bytes = Saved(graph);
  // count, then 1 + record, 0, 1 + record.
  EXPECT_EQ(bytes.size(), 4u + 1 + WaypointGPath2::kRecordBytes + 1 + 1 +
                              WaypointGPath2::kRecordBytes);

  Pathfinder2 loaded;
  MakeLine(loaded);
  loaded.CreatePath();  // replaced by the section's table
  ASSERT_TRUE(Load(loaded, bytes));
  ASSERT_EQ(loaded.GetPathTableSize(), 3);
  EXPECT_EQ(loaded.GetPath(empty), nullptr);
  ASSERT_EQ(loaded.GetFreePathHandles().size(), 1u);
  EXPECT_EQ(loaded.GetFreePathHandles()[0], empty);

  WaypointGPath2& rebuilt = *loaded.GetPath(walking);
  EXPECT_EQ(rebuilt.GetDestination(), Vector(9, 0, 0));
  // It restarts from the point it was heading for.
  EXPECT_EQ(rebuilt.GetStartPosition(), Vector(3, 0, 0));
  Vector p;
  ASSERT_EQ(rebuilt.PeekPos(0, p), 1);
  EXPECT_EQ(p, Vector(4, 0, 0));
  int left = 0;
  while (!rebuilt.Finished()) {
    rebuilt.Next(heading);
    ++left;
  }
  EXPECT_EQ(left, 6);
  // A follower that had no route saved its start position as its next
  // point and still has none.
  ASSERT_NE(loaded.GetPath(idle), nullptr);
  EXPECT_EQ(loaded.GetPath(idle)->Finished(), 1);
  // The handle freed before saving is handed out first again.
  EXPECT_EQ(loaded.CreatePath(), empty);
}

TEST(SaveSection, AnEmptyOrNegativeCountEmptiesTheTable) {
  for (const int32_t count : {0, -5}) {
    Pathfinder2 graph;
    graph.CreatePath();
    Bytes bytes;
    Append(bytes, count);
    EXPECT_TRUE(Load(graph, bytes)) << count;
    EXPECT_EQ(graph.GetPathTableSize(), 0) << count;
  }
}

TEST(SaveSection, DamagedSectionsAreRefusedWithTheTableAsItWas) {
  Pathfinder2 source;
  MakeLine(source);
  for (int k = 0; k < 3; ++k) source.CreatePath();
  source.ReleasePath(1);
  source.GetShortestPath(Vector(0, 0, 0), Vector(9, 0, 0), *source.GetPath(0));
  const Bytes good = Saved(source);

  std::vector<std::pair<const char*, Bytes>> cases;
  for (size_t n = 0; n < good.size(); ++n)
    cases.emplace_back("cut short", Bytes(good.begin(), good.begin() + long(n)));
  Bytes badToken = good;
  badToken[5] ^= 0xFF;  // the first record's token
  cases.emplace_back("wrong token", badToken);
  Bytes huge;
  Append(huge, int32_t(0x7FFFFFFF));
  Append(huge, uint8_t(0));
  cases.emplace_back("count past the bytes", huge);
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
    Bytes notANumber = good;
    std::memcpy(&notANumber[4 + 1 + 2], &bad, 4);
    cases.emplace_back("position not a number", notANumber);
  }

  for (const auto& [what, bytes] : cases) {
    Pathfinder2 graph;
    MakeLine(graph);
    const int kept = graph.CreatePath();
    graph.GetShortestPath(Vector(9, 0, 0), Vector(0, 0, 0), *graph.GetPath(kept));
    EXPECT_FALSE(Load(graph, bytes)) << what << " " << bytes.size();
    ASSERT_EQ(graph.GetPathTableSize(), 1) << what;
    ASSERT_NE(graph.GetPath(kept), nullptr) << what;
    EXPECT_EQ(graph.GetPath(kept)->GetDestination(), Vector(0, 0, 0)) << what;
  }
}

// The section refuses points that are not finite, so nothing a script can
// ask for may put one into a follower: a route to or from such a point, or
// a waypoint moved to one, leaves a save that loads.
TEST(SaveSection, PointsTheSectionRefusesNeverReachAFollower) {
  const float inf = std::numeric_limits<float>::infinity();
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf,
                          std::numeric_limits<float>::max()}) {
    SCOPED_TRACE(bad);
    Pathfinder2 graph;
    MakeLine(graph);
    const int to = graph.CreatePath(), from = graph.CreatePath(), through = graph.CreatePath();
    ASSERT_GT(graph.GetShortestPath(Vector(0, 0, 0), Vector(9, 0, 0), *graph.GetPath(to)), 0.0f);
    graph.GetShortestPath(Vector(0, 0, 0), Vector(bad, 0, 0), *graph.GetPath(to));
    graph.GetShortestPath(Vector(0, bad, 0), Vector(9, 0, 0), *graph.GetPath(from));
    graph.MoveWaypoint(1, Vector(0, 0, bad), false);
    graph.GetShortestPath(Vector(0, 0, 0), Vector(9, 0, 0), *graph.GetPath(through));
    EXPECT_TRUE(Load(graph, Saved(graph)));
    if (std::isfinite(bad)) continue;
    EXPECT_EQ(graph[1].pos, Vector(1, 0, 0)) << "the waypoint stayed";
    EXPECT_EQ(graph.GetPath(to)->GetDestination(), Vector(9, 0, 0)) << "the destination stayed";
  }
}

TEST(SaveSection, AFollowerRecordReadAloneSearchesAgain) {
  Pathfinder2 graph;
  MakeLine(graph);
  WaypointGPath2 follower;
  follower.Init(&graph);
  graph.GetShortestPath(Vector(1, 0, 0), Vector(5, 0, 0), follower);
  GMemFile out;
  ASSERT_TRUE(out.OpenGrowable("record", "", nullptr));
  ASSERT_TRUE(follower.Save(&out));
  Bytes bytes(out.GetPtr(), out.GetPtr() + out.Tell());
  ASSERT_EQ(bytes.size(), size_t(WaypointGPath2::kRecordBytes));

  WaypointGPath2 again;
  again.Init(&graph);
  GMemFile in;
  ASSERT_TRUE(in.Open(bytes.data(), long(bytes.size()), false));
  ASSERT_TRUE(again.Load(&in));
  EXPECT_EQ(again.GetStartPosition(), Vector(2, 0, 0));
  EXPECT_EQ(again.GetDestination(), Vector(5, 0, 0));

  bytes[0] ^= 1;
  GMemFile wrong;
  ASSERT_TRUE(wrong.Open(bytes.data(), long(bytes.size()), false));
  EXPECT_FALSE(again.Load(&wrong));
  EXPECT_EQ(again.GetDestination(), Vector(5, 0, 0));
}

}  // namespace
