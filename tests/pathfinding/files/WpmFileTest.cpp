// The first pathfinder's ".wpm" walk maps (both layouts) and ".flm" floor
// files: round trips, matching by name, and damaged files refused whole.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "pathfinding/files/ByteCursor.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/route/WaypointGPath.h"
#include "tests/pathfinding/FirstPathfinderFixtures.h"
#include "tests/support/TempFolder.h"

namespace {

void ExpectSameSet(const WaypointSet& a, const WaypointSet& b, const std::string& what) {
  EXPECT_EQ(a.waypoints, b.waypoints) << what;
  EXPECT_EQ(a.Form(), b.Form()) << what;
  EXPECT_EQ(a.lengths, b.lengths) << what;
  EXPECT_EQ(a.targets, b.targets) << what;
  EXPECT_EQ(a.rowStart, b.rowStart) << what;
  EXPECT_EQ(a.rowCount, b.rowCount) << what;
  EXPECT_EQ(a.allMonsters.words, b.allMonsters.words) << what;
  EXPECT_EQ(a.portals, b.portals) << what;
  EXPECT_EQ(a.portalMatrix, b.portalMatrix) << what;
  EXPECT_EQ(a.passability.words, b.passability.words) << what;
}

void ExpectSame(const Pathfinder& a, const Pathfinder& b) {
  ASSERT_EQ(a.ZoneSetCount(), b.ZoneSetCount());
  for (int z = 0; z < a.ZoneSetCount(); ++z)
    ExpectSameSet(*a.GetWaypointsInZone(z), *b.GetWaypointsInZone(z), "zone " + std::to_string(z));
  ASSERT_EQ(a.HowMany(), b.HowMany());
  for (int i = 0; i < a.HowMany(); ++i) {
    EXPECT_EQ(a.GetNodeForPortal(i)->n, b.GetNodeForPortal(i)->n) << i;
    EXPECT_EQ(a.GetNodeForPortal(i)->table, b.GetNodeForPortal(i)->table) << i;
    EXPECT_EQ(a.GetNodeForPortal(i)->wide, b.GetNodeForPortal(i)->wide) << i;
  }
}

// Three zones in a row with portal nodes prepared, and a branch of the
// first zone's line for small monsters only.
struct ThreeZones : ZonedLevel {
  ThreeZones() {
    BuildCorridor(*this, 3);
    WaypointSet& first = *pathfinder.GetWaypointsInZone(0);
    const int side = AddLine(first, {Vector(4, 0, 6), Vector(4, 0, 7.5f)}, false);
    Link(first, 2, side);
    pathfinder.CreateZoneSets();
    pathfinder.PreparePortalNodes(1.0f);
  }
};

class WpmFile : public ::testing::Test {
 protected:
  std::string Path(const std::string& name = "map.wpm") const { return folder / name; }
  TempFolder folder;
};

TEST_F(WpmFile, RoundTripsInBothLayoutsAndWithScale) {
  ThreeZones level;
  Pathfinder& saved = level.pathfinder;
  ASSERT_EQ(saved.HowMany(), 2);
  ASSERT_GT(saved.GetWaypointsInZone(0)->HowManyPortals(), 0);
  ASSERT_EQ(saved.SaveContents(Path().c_str(), 1), 1);
  EXPECT_FALSE(TempFolder::Exists(Path("map.wpm.tmp")));

  Pathfinder loaded;
  loaded.Init(&level.world);
  ASSERT_EQ(loaded.LoadContents(Path().c_str(), 1, false), 1);
  ExpectSame(saved, loaded);

  Pathfinder older;
  older.Init(&level.world);
  const std::vector<unsigned char> bytes = OlderLayout(saved);
  ASSERT_TRUE(older.LoadBytes(bytes.data(), bytes.size(), 1, false));
  ExpectSame(saved, older);

  // Positions, lengths and portal costs are scaled on the way out and in;
  // "no route" stays itself.
  ASSERT_EQ(saved.SaveContents(Path("big.wpm").c_str(), 4), 1);
  Pathfinder scaled;
  scaled.Init(&level.world);
  ASSERT_EQ(scaled.LoadContents(Path("big.wpm").c_str(), 0.25f, false), 1);
  ExpectSame(saved, scaled);
  Pathfinder big;
  big.Init(&level.world);
  ASSERT_EQ(big.LoadContents(Path("big.wpm").c_str(), 1, false), 1);
  EXPECT_EQ(big.GetWaypointPosition(1, 1), saved.GetWaypointPosition(1, 1) * 4);
  const std::vector<float>& matrix = big.GetWaypointsInZone(1)->PortalMatrix();
  ASSERT_EQ(matrix.size(), 4u);
  EXPECT_EQ(matrix[0], FLT_MAX);
  EXPECT_FLOAT_EQ(matrix[1], saved.GetWaypointsInZone(1)->PortalMatrix()[1] * 4);
}

TEST_F(WpmFile, ZonesAndPortalsAreMatchedByName) {
  ThreeZones source;
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(source.pathfinder.SaveBytes(bytes, 1));

  // Two of the zones in the other order and a third the file does not
  // know; of the doors only "door2", joining the same zones.
  ZonedLevel other;
  const int z2 = other.AddZone("zone2", Vector(16, 0, 0), Vector(24, 4, 8));
  const int z1 = other.AddZone("zone1", Vector(8, 0, 0), Vector(16, 4, 8));
  const int cellar = other.AddZone("cellar", Vector(0, -8, 0), Vector(8, 0, 8));
  other.AddDoor("door2", 16, 3, 5, z1, z2);
  ASSERT_TRUE(other.pathfinder.LoadBytes(bytes.data(), bytes.size(), 1, false));
  ASSERT_EQ(other.pathfinder.ZoneSetCount(), 3);
  EXPECT_EQ(other.pathfinder.GetWaypointsInZone(z1)->waypoints,
            source.pathfinder.GetWaypointsInZone(1)->waypoints);
  EXPECT_EQ(other.pathfinder.GetWaypointsInZone(z2)->waypoints,
            source.pathfinder.GetWaypointsInZone(2)->waypoints);
  EXPECT_EQ(other.pathfinder.GetWaypointsInZone(cellar)->NumberOfWaypoints(), 0);
  // Node i belongs to world portal i; "door1"'s record is read and
  // dropped, and so are the references to it, with their rows and columns.
  ASSERT_EQ(other.pathfinder.HowMany(), 1);
  EXPECT_EQ(other.pathfinder.GetNodeForPortal(0)->table,
            source.pathfinder.GetNodeForPortal(1)->table);
  const WaypointSet& middle = *other.pathfinder.GetWaypointsInZone(z1);
  EXPECT_EQ(middle.PortalNodes(), std::vector<int32_t>({0}));
  EXPECT_EQ(middle.PortalMatrix(), std::vector<float>({FLT_MAX}));
  EXPECT_EQ(other.pathfinder.GetWaypointsInZone(z2)->PortalNodes(), std::vector<int32_t>({0}));
  EXPECT_EQ(other.pathfinder.TestStructuresCorectness(), 1);
}

TEST_F(WpmFile, ThreePortalsOneUnmatchedLeaveATwoByTwoMatrixInOrder) {
  // A hub zone with three doors; the loading level lacks the middle one.
  const auto build = [](ZonedLevel& level, bool all) {
    const int hub = level.AddZone("hub", Vector(0, 0, 0), Vector(8, 4, 24));
    const int a = level.AddZone("a", Vector(8, 0, 0), Vector(16, 4, 8));
    const int b = level.AddZone("b", Vector(8, 0, 8), Vector(16, 4, 16));
    const int c = level.AddZone("c", Vector(8, 0, 16), Vector(16, 4, 24));
    level.AddDoor("to a", 8, 3, 5, hub, a);
    level.AddDoor(all ? "to b" : "walled up", 8, 11, 13, hub, b);
    level.AddDoor("to c", 8, 19, 21, hub, c);
  };
  ZonedLevel source, loading;
  build(source, true);
  build(loading, false);
  source.pathfinder.CreateZoneSets();
  WaypointSet& hub = *source.pathfinder.GetWaypointsInZone(0);
  AddLine(hub, {Vector(8, 0, 4), Vector(4, 0, 8), Vector(8, 0, 12), Vector(4, 0, 16),
                Vector(8, 0, 20)});
  for (int z = 1; z <= 3; ++z)
    AddLine(*source.pathfinder.GetWaypointsInZone(z),
            {Vector(8, 0, 8.0f * z - 4), Vector(12, 0, 8.0f * z - 4)});
  source.pathfinder.PreparePortalNodes(1);
  ASSERT_EQ(hub.HowManyPortals(), 3);
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(source.pathfinder.SaveBytes(bytes, 1));

  ASSERT_TRUE(loading.pathfinder.LoadBytes(bytes.data(), bytes.size(), 1, false));
  const WaypointSet& loaded = *loading.pathfinder.GetWaypointsInZone(0);
  EXPECT_EQ(loaded.PortalNodes(), std::vector<int32_t>({0, 2}));
  const std::vector<float>& m = hub.PortalMatrix();
  EXPECT_EQ(loaded.PortalMatrix(), std::vector<float>({m[0], m[2], m[6], m[8]}));
  EXPECT_EQ(loaded.Passability().Test(1), hub.Passability().Test(2));
  EXPECT_EQ(loaded.Passability().Test(2), hub.Passability().Test(6));
}

TEST_F(WpmFile, WithoutPortalNodesAndWithoutZones) {
  ThreeZones level;
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(level.pathfinder.SaveBytes(bytes, 1));
  Pathfinder plain;
  plain.Init(&level.world);
  ASSERT_TRUE(plain.LoadBytes(bytes.data(), bytes.size(), 1, true));
  EXPECT_EQ(plain.HowMany(), 0);
  for (int z = 0; z < 3; ++z) {
    EXPECT_EQ(plain.GetWaypointsInZone(z)->HowManyPortals(), 0);
    EXPECT_TRUE(plain.GetWaypointsInZone(z)->PortalMatrix().empty());
    EXPECT_GT(plain.GetWaypointsInZone(z)->NumberOfWaypoints(), 0);
  }

  // A level without zones stores the header, the portal names and the node
  // records only: the default set is not written.
  ZonedLevel bare;
  AddLine(*bare.pathfinder.GetWaypointsInZone(-1), {Vector(0, 0, 0), Vector(1, 0, 0)});
  std::vector<unsigned char> empty;
  ASSERT_TRUE(bare.pathfinder.SaveBytes(empty, 1));
  const int32_t header[4] = {-1, -1, 0, 0};
  ASSERT_EQ(empty.size(), sizeof(header));
  EXPECT_EQ(std::memcmp(empty.data(), header, sizeof(header)), 0);
}

TEST_F(WpmFile, ASetWithoutAllMonsterWordsStoresNoPassabilityWords) {
  ZonedLevel level;
  level.AddZone("only", Vector(0, 0, 0), Vector(8, 4, 8));
  // Older layout, one set: N = 0, W = 0, no table, the matrix flag, P = 2
  // (references 0 and 1), the 2 x 2 matrix and W2 = 7 with no words after.
  std::vector<unsigned char> bytes;
  ByteWriter out(bytes);
  for (int32_t v : {1, 0, 0, 0}) out.I32(v);
  out.U8(0);
  out.U8(1);
  for (int32_t v : {2, 0, 1}) out.I32(v);
  for (float v : {FLT_MAX, 1.0f, 2.0f, FLT_MAX}) out.F32(v);
  out.I32(7);
  const char* error = nullptr;
  ASSERT_TRUE(level.pathfinder.LoadBytes(bytes.data(), bytes.size(), 1, true, &error)) << error;
  EXPECT_EQ(level.pathfinder.GetWaypointsInZone(0)->HowManyPortals(), 0);
  // With portal nodes, references to nodes the file does not hold refuse it.
  EXPECT_FALSE(level.pathfinder.LoadBytes(bytes.data(), bytes.size(), 1, false, &error));
  EXPECT_STREQ(error, "a portal reference outside the nodes");
}

// Every way a file can lie, each refused with the pathfinder as it was.
TEST_F(WpmFile, DamagedFilesAreRefusedWhole) {
  ThreeZones level;
  std::vector<unsigned char> good;
  ASSERT_TRUE(level.pathfinder.SaveBytes(good, 1));
  Pathfinder target;
  target.Init(&level.world);
  ASSERT_TRUE(target.LoadBytes(good.data(), good.size(), 1, false));

  const auto older = [&](const std::function<void(Pathfinder&)>& damage) {
    ThreeZones copy;
    damage(copy.pathfinder);
    return OlderLayout(copy.pathfinder);
  };
  const auto withNode = [&](int entry) {
    return older([entry](Pathfinder& p) { p.GetNodeForPortal(0)->table[0] = entry; });
  };
  const auto withSet = [&](const std::function<void(WaypointSet&)>& damage) {
    return older([&damage](Pathfinder& p) { damage(*p.GetWaypointsInZone(1)); });
  };
  const auto patched = [&](size_t at, int32_t value) {
    std::vector<unsigned char> bytes = good;
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  const std::vector<unsigned char> bigN = patched(16 + 10 + 10 + 10 + 10 + 10, 0x7fffffff);
  const std::vector<unsigned char> negativeZ = patched(8, -5);
  // An older-layout file of three nodes (the third empty) for two portals.
  std::vector<unsigned char> extraNode = OlderLayout(level.pathfinder);
  const int32_t three = 3;
  std::memcpy(extraNode.data() + 4, &three, 4);
  extraNode.insert(extraNode.end(), {0, 0, 0, 0, 0});
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    float scale;
  } cases[] = {
      {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 16), 1},
      {"a zone count past the bytes", patched(8, 1000000), 1},
      {"a negative zone count", negativeZ, 1},
      {"a name longer than the file", patched(16, 1 << 30), 1},
      {"a waypoint count past the bytes", bigN, 1},
      {"a node entry past its set", withNode(99), 1},
      {"a negative node entry", withNode(-1), 1},
      {"a target outside the set", withSet([](WaypointSet& s) { s.targets[0] = 40; }), 1},
      {"a negative target", withSet([](WaypointSet& s) { s.targets[1] = -3; }), 1},
      {"rows out of order", withSet([](WaypointSet& s) { s.rowStart[1] += 1; }), 1},
      {"a row past the connections", withSet([](WaypointSet& s) { s.rowCount.back() += 5; }), 1},
      {"targets not ascending", withSet([](WaypointSet& s) { std::swap(s.targets[1], s.targets[2]); }), 1},
      {"a portal reference past the nodes", withSet([](WaypointSet& s) { s.portals[0] = 7; }), 1},
      {"a position not a number", withSet([](WaypointSet& s) { s.waypoints[0].x = NAN; }), 1},
      {"an infinite position", withSet([](WaypointSet& s) { s.waypoints[0].y = INFINITY; }), 1},
      {"a negative portal cost", withSet([](WaypointSet& s) { s.portalMatrix[1] = -1; }), 1},
      {"a portal cost not a number", withSet([](WaypointSet& s) { s.portalMatrix[1] = NAN; }), 1},
      {"more nodes than the level's portals", extraNode, 1},
      {"a scale of 0", good, 0},
      {"a negative scale", good, -1},
      {"a scale not a number", good, NAN},
  };

  for (const Case& c : cases) {
    const char* error = nullptr;
    EXPECT_FALSE(target.LoadBytes(c.bytes.data(), c.bytes.size(), c.scale, false, &error))
        << c.what;
    EXPECT_NE(error, nullptr) << c.what;
    ExpectSame(level.pathfinder, target);
  }
  // Every file cut short is refused, whatever the cut.
  for (size_t size = 0; size < good.size(); ++size)
    EXPECT_FALSE(target.LoadBytes(good.data(), size, 1, false)) << size;
  ExpectSame(level.pathfinder, target);
}

// A walk map may list, in a zone's set, a portal node whose portal does
// not lead into that zone (the loader checks only that the node exists).
// A route to that zone through such a node found its first table entry
// outside the goal zone's set and exchanged the node's two sides in place,
// putting each side's waypoints in the other zone's set: the walk map then
// saved bytes its own loader refused ("a portal node names a waypoint
// outside its zone's set"). Routes in both directions and with and without
// the all-monsters restriction leave it as it was.
TEST_F(WpmFile, RoutesOverAPortalListedInAZoneItDoesNotJoinLeaveTheMapLoadable) {
  ZonedLevel level;
  for (int z = 0; z < 3; ++z) {
    const std::string name = "zone" + std::to_string(z);
    level.AddZone(name.c_str(), Vector(8.0f * z, 0, 0), Vector(8.0f * z + 8, 4, 8));
  }
  level.AddDoor("door1", 8, 3, 5, 0, 1);
  level.AddDoor("door2", 16, 3, 5, 1, 2);
  level.pathfinder.CreateZoneSets();
  // Five waypoints in the first zone, three in the others: door1's
  // waypoint is the first zone's fifth and the second zone's first.
  AddLine(*level.pathfinder.GetWaypointsInZone(0),
          {Vector(0, 0, 4), Vector(2, 0, 4), Vector(4, 0, 4), Vector(6, 0, 4), Vector(8, 0, 4)});
  AddLine(*level.pathfinder.GetWaypointsInZone(1),
          {Vector(8, 0, 4), Vector(12, 0, 4), Vector(16, 0, 4)});
  AddLine(*level.pathfinder.GetWaypointsInZone(2),
          {Vector(16, 0, 4), Vector(20, 0, 4), Vector(24, 0, 4)});
  level.pathfinder.PreparePortalNodes(1.0f);
  ASSERT_EQ(level.pathfinder.GetNodeForPortal(0)->table, (std::vector<int32_t>{4, 0}));
  // The third zone's set lists door1's node too, nearest the start.
  WaypointSet& third = *level.pathfinder.GetWaypointsInZone(2);
  ASSERT_EQ(third.portals, (std::vector<int32_t>{1}));
  third.portals.push_back(0);
  third.portalMatrix = {FLT_MAX, 8, 8, FLT_MAX};
  third.passability.Resize(4);
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(level.pathfinder.SaveBytes(bytes, 1));

  for (const bool allMonsters : {false, true})
    for (const bool outward : {true, false}) {
      SCOPED_TRACE(testing::Message() << (outward ? "outward" : "back")
                                      << (allMonsters ? ", all monsters" : ""));
      Pathfinder loaded;
      loaded.Init(&level.world);
      ASSERT_TRUE(loaded.LoadBytes(bytes.data(), bytes.size(), 1, false));
      WaypointGPath follower;
      follower.Init(&loaded, GAStarDistanceHeuristic, 0);
      const Vector west(1, 0, 4), east(23, 0, 4);
      loaded.GetShortestPath(outward ? west : east, outward ? east : west,
                             GAStarDistanceHeuristic, follower, allMonsters);
      Vector direction;
      for (int k = 0; k < 100 && !follower.Finished(); ++k) follower.Next(direction);
      EXPECT_EQ(loaded.TestStructuresCorectness(), 1);
      EXPECT_EQ(loaded.GetNodeForPortal(0)->table, (std::vector<int32_t>{4, 0}));
      std::vector<unsigned char> again;
      ASSERT_TRUE(loaded.SaveBytes(again, 1));
      Pathfinder reloaded;
      reloaded.Init(&level.world);
      const char* error = nullptr;
      EXPECT_TRUE(reloaded.LoadBytes(again.data(), again.size(), 1, false, &error))
          << (error ? error : "");
    }
}

TEST_F(WpmFile, SavesReplaceTheFileWholeOrNotAtAll) {
  ThreeZones level;
  // A name this long leaves no room for the temporary file's beside it:
  // the save fails after the bytes were made.
  const std::string longName = std::string(250, 'm') + ".wpm";
  folder.Write(longName, "old bytes");
  EXPECT_EQ(level.pathfinder.SaveContents(Path(longName).c_str(), 1), 0);
  EXPECT_EQ(TempFolder::Read(Path(longName)), "old bytes");
  EXPECT_EQ(level.pathfinder.SaveContents("", 1), 0);
  EXPECT_EQ(level.pathfinder.SaveContents(Path("no/such/folder.wpm").c_str(), 1), 0);
  EXPECT_EQ(level.pathfinder.LoadContents(Path("missing.wpm").c_str(), 1, false), 0);
  EXPECT_EQ(level.pathfinder.LoadContents("", 1, false), 0);
}

// ---- ".flm"

Pathfinder2FloorSet Square(float at, float y) {
  Pathfinder2FloorSet set;
  Pathfinder2Floor floor;
  floor.vertices = {Vector(at, y, 0), Vector(at + 1, y, 0), Vector(at, y, 1)};
  FloorContour contour;
  contour.points = floor.vertices;
  floor.contours.push_back(contour);
  set.floors.push_back(floor);
  return set;
}

void GiveFloors(Pathfinder& pathfinder) {
  pathfinder.CreateZoneSets();
  for (int z = 0; z < pathfinder.ZoneSetCount(); ++z)
    pathfinder.GetWaypointsInZone(z)->floors =
        std::make_unique<Pathfinder2FloorSet>(Square(8.0f * z, float(z)));
}

float FloorHeight(const Pathfinder& pathfinder, int zone) {
  const Pathfinder2FloorSet* floors = pathfinder.GetWaypointsInZone(zone)->GetFloorSet();
  return floors && floors->Count() > 0 ? floors->floors[0].vertices[0].y : -1;
}

TEST_F(WpmFile, FloorFilesRoundTripAndMatchZonesByName) {
  ZonedLevel source;
  for (const char* name : {"hall", "store", "yard"})
    source.AddZone(name, Vector(0, 0, 0), Vector(1, 1, 1));
  GiveFloors(source.pathfinder);
  ASSERT_EQ(source.pathfinder.SaveFloors(Path("map.flm").c_str(), 2), 1);

  ZonedLevel other;
  other.AddZone("yard", Vector(0, 0, 0), Vector(1, 1, 1));
  other.AddZone("hall", Vector(0, 0, 0), Vector(1, 1, 1));
  other.AddZone("cellar", Vector(0, 0, 0), Vector(1, 1, 1));
  ASSERT_EQ(other.pathfinder.LoadFloors(Path("map.flm").c_str(), 0.5f), 1);
  EXPECT_EQ(FloorHeight(other.pathfinder, 0), 2.0f);
  EXPECT_EQ(FloorHeight(other.pathfinder, 1), 0.0f);
  EXPECT_FALSE(other.pathfinder.GetWaypointsInZone(2)->HasFloors());

  // The older layout: the count, then records by position up to the zone
  // set count.
  std::vector<unsigned char> bytes;
  ByteWriter out(bytes);
  out.I32(5);
  for (int z = 0; z < 5; ++z) {
    const std::vector<unsigned char> record = Square(0, 10.0f + z).Save(1);
    out.Raw(record.data(), record.size());
  }
  ASSERT_TRUE(other.pathfinder.LoadFloorBytes(bytes.data(), bytes.size(), 1));
  for (int z = 0; z < 3; ++z) EXPECT_EQ(FloorHeight(other.pathfinder, z), 10.0f + z);
}

TEST_F(WpmFile, FloorFilesRefusedOrNotWritten) {
  ZonedLevel level;
  level.AddZone("hall", Vector(0, 0, 0), Vector(1, 1, 1));
  level.AddZone("store", Vector(0, 0, 0), Vector(1, 1, 1));
  // No zone sets, or a first set without floors: nothing written, success.
  EXPECT_EQ(level.pathfinder.SaveFloors(Path("map.flm").c_str(), 1), 1);
  EXPECT_FALSE(TempFolder::Exists(Path("map.flm")));
  GiveFloors(level.pathfinder);
  level.pathfinder.GetWaypointsInZone(1)->ClearFloors();
  folder.Write("map.flm", "old bytes");
  EXPECT_EQ(level.pathfinder.SaveFloors(Path("map.flm").c_str(), 1), 0);
  EXPECT_EQ(TempFolder::Read(Path("map.flm")), "old bytes");
  GiveFloors(level.pathfinder);
  std::vector<unsigned char> good;
  ASSERT_TRUE(level.pathfinder.SaveFloorBytes(good, 1));

  const auto withName = [](int32_t length) {
    std::vector<unsigned char> bytes;
    ByteWriter out(bytes);
    out.I32(-1);
    out.I32(1);
    out.I32(length);
    out.Raw(std::string(size_t(length), 'a').data(), size_t(length));
    out.I32(0);
    return bytes;
  };
  std::vector<unsigned char> cut(good.begin(), good.end() - 1);
  std::vector<unsigned char> nan = good;
  const float notANumber = NAN;
  std::memcpy(nan.data() + nan.size() - 13, &notANumber, 4);
  const std::vector<unsigned char> negative = {0xfe, 0xff, 0xff, 0xff};
  for (const auto& bytes : {withName(1025), cut, nan, negative, std::vector<unsigned char>{}}) {
    EXPECT_FALSE(level.pathfinder.LoadFloorBytes(bytes.data(), bytes.size(), 1));
    EXPECT_EQ(FloorHeight(level.pathfinder, 1), 1.0f);
  }
  const std::vector<unsigned char> longest = withName(1024);
  EXPECT_TRUE(level.pathfinder.LoadFloorBytes(longest.data(), longest.size(), 1));
  EXPECT_EQ(level.pathfinder.LoadFloors(Path("missing.flm").c_str(), 1), 0);
}

}  // namespace
