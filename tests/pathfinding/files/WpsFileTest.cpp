/*
 * Checks how a Pathfinder2 graph is written to, read from and merged out of a WPS file, down to
 * exact byte counts. Files come either from SaveContents or from a WpsSpec, whose fields a test
 * can bend before turning them into bytes and writing them to the fixture's temporary folder. The
 * result is then loaded or merged and the graph inspected, usually ending in CheckStructure.
 * Failure has three outcomes that must stay distinct: a load with nothing usable to read keeps the
 * old graph, a load refused for its contents empties it, and a refused merge keeps it.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <string>

#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "tests/pathfinding/PathfindingFixtures.h"
#include "tests/support/PakBytes.h"
#include "tests/support/TempFolder.h"

namespace {

// GoogleTest builds a new fixture for each test, so tests share no folder. Within one test the
// default name is reused, and a second Write replaces the first file.
class WpsFile : public ::testing::Test {
 protected:
  std::string Path(const std::string& name = "map.wps") const { return folder / name; }
  std::string Write(const std::string& bytes, const std::string& name = "map.wps") const {
    return folder.Write(name, bytes);
  }

  TempFolder folder;
};

// A graph with something in every part, to show what a refused load clears.
void FillSomething(Pathfinder2& graph) {
  // The helper must return void because ASSERT_TRUE below returns from the function it stands in.
  MakeGrid(graph, 2);
  // Moving one of the four waypoints to set 2 raises the set count above the single set of an
  // empty graph, so a load that forgets to reset the sets is noticed.
  graph[3].set = 2;
  ASSERT_TRUE(graph.ValidateSets());
}

// An emptied graph is not without sets: set 0 remains, with its one enable flag, so the count and
// the flag array must both be 1.
void ExpectEmptyConsistentGraph(const Pathfinder2& graph) {
  EXPECT_EQ(graph.GetWaypointCount(), 0);
  EXPECT_EQ(graph.GetConnectionCount(), 0);
  EXPECT_EQ(graph.GetConnectionTargets(), nullptr);
  EXPECT_EQ(graph.GetSetCount(), 1);
  EXPECT_EQ(graph.GetSetEnableFlags().Size(), 1);
  EXPECT_FALSE(graph.AutomaticPresent());
  EXPECT_TRUE(graph.CheckStructure());
}

TEST_F(WpsFile, OneWaypointIsThirtyTwoBytesAndLoadsBack) {
  Pathfinder2 graph;
  AddAt(graph, 1, 2, 3, 5, kWaypointAllMonsters);
  ASSERT_TRUE(graph.SaveContents(Path().c_str(), 1, false));

  WpsSpec spec;
  spec.records = {{1, 2, 3, 5, 1, 0, 0}};
  const std::string bytes = TempFolder::Read(Path());
  // Four bytes of waypoint count, one 23-byte record, four bytes of connection count and one byte
  // for the structures flag make 32.
  EXPECT_EQ(bytes.size(), 32u);
  EXPECT_EQ(bytes, spec.Bytes());

  Pathfinder2 loaded;
  ASSERT_TRUE(loaded.LoadContents(Path().c_str(), 1, false));
  ASSERT_EQ(loaded.GetWaypointCount(), 1);
  EXPECT_EQ(loaded[0].pos, Vector(1, 2, 3));
  EXPECT_EQ(loaded[0].set, 5);
  EXPECT_EQ(loaded[0].flags, kWaypointAllMonsters);
  EXPECT_EQ(loaded.GetConnectionCount(), 0);
  // Sets are counted from 0 up to the highest in use, so a lone waypoint in set 5 gives six sets.
  EXPECT_EQ(loaded.GetSetCount(), 6);
  EXPECT_TRUE(loaded.CheckStructure());
}

TEST_F(WpsFile, RecordKeepsTwelveSetBitsAndOnlyTheLowFlagBit) {
  struct Case {
    uint16_t set;
    uint8_t flag;
    int wantSet;
    uint8_t wantFlags;
  };
  // The set is masked to its low twelve bits: 0x1005 & 0x0FFF is 5. Of the flag byte only bit 0
  // counts, so 2 gives no flags and 0xFF gives just the one.
  const Case cases[] = {
      {0x1005, 1, 5, kWaypointAllMonsters},
      {3, 2, 3, 0},  // selected on disk: never taken from a file
      {3, 0xFF, 3, kWaypointAllMonsters},
  };
  for (const Case& c : cases) {
    WpsSpec spec;
    spec.records = {{0, 0, 0, c.set, c.flag, 0, 0}};
    Pathfinder2 graph;
    // The string returned by Write lives until the end of the full expression, so its c_str()
    // stays valid during the load.
    ASSERT_TRUE(graph.LoadContents(Write(spec.Bytes()).c_str(), 1, false));
    EXPECT_EQ(graph[0].set, c.wantSet) << c.set;
    EXPECT_EQ(graph[0].flags, c.wantFlags) << int(c.flag);
  }
}

TEST_F(WpsFile, SetCountFollowsTheHighestSetAndEveryFlagIsOn) {
  WpsSpec spec;
  spec.records = {{0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 3, 1, 0, 0}};
  Pathfinder2 graph;
  graph.EnableSet(0, false);
  // Set 7 lies beyond the four sets the file brings. The load replaces the enable flags, turning
  // set 0 back on, but leaves the current set alone.
  graph.SetCurrentSet(7);
  ASSERT_TRUE(graph.LoadContents(Write(spec.Bytes()).c_str(), 1, false));
  EXPECT_EQ(graph.GetSetCount(), 4);
  ASSERT_EQ(graph.GetSetEnableFlags().Size(), 4);
  for (int s = 0; s < 4; ++s) EXPECT_TRUE(graph.SetEnabled(s));
  EXPECT_EQ(graph.GetCurrentSet(), 7);
}

TEST_F(WpsFile, AutomaticStructuresSurviveSaveAndLoad) {
  Pathfinder2 graph;
  MakeGrid(graph, 3);
  // The comparison yields 0 or 1, which splits the grid into two sets; a portal needs two sets to
  // join.
  for (int i = 0; i < graph.GetWaypointCount(); ++i) graph[i].set = graph[i].pos.x > 0.5f;
  // Passing true makes the save build the structures in this graph as well as write them, which is
  // why graph can be compared with loaded below.
  ASSERT_TRUE(graph.SaveContents(Path().c_str(), 1, true));
  ASSERT_TRUE(graph.AutomaticPresent());

  Pathfinder2 loaded;
  ASSERT_TRUE(loaded.LoadContents(Path().c_str(), 1, false));
  EXPECT_TRUE(loaded.AutomaticPresent());
  EXPECT_TRUE(loaded.IsSorted());
  EXPECT_TRUE(loaded.CheckStructure());
  ASSERT_EQ(loaded.GetSets().Size(), graph.GetSets().Size());
  for (int s = 0; s < graph.GetSets().Size(); ++s) {
    const Pathfinder2Set& a = graph.GetSets()[s];
    const Pathfinder2Set& b = loaded.GetSets()[s];
    ASSERT_EQ(a.waypoints.Size(), b.waypoints.Size());
    ASSERT_EQ(a.matrix.Size(), b.matrix.Size());
    for (int k = 0; k < a.waypoints.Size(); ++k) EXPECT_EQ(a.waypoints[k], b.waypoints[k]);
    for (int k = 0; k < a.matrix.Size(); ++k) EXPECT_EQ(a.matrix[k], b.matrix[k]);
  }
  ASSERT_EQ(loaded.GetPortals().Size(), graph.GetPortals().Size());
  // Guards the [0] accesses below, and keeps the test from passing on two equally empty portal
  // lists.
  ASSERT_GT(loaded.GetPortals().Size(), 0);
  const Pathfinder2Portal& a = graph.GetPortals()[0];
  const Pathfinder2Portal& b = loaded.GetPortals()[0];
  EXPECT_EQ(a.waypoints.Size(), b.waypoints.Size());
  EXPECT_EQ(a.centre, b.centre);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.end1, b.end1);
  EXPECT_EQ(a.end2, b.end2);

  // The same file a second time is the same bytes.
  ASSERT_TRUE(loaded.SaveContents(Path("again.wps").c_str(), 1, false));
  // Passing false to the save does not drop structures already present; it only builds none, so
  // both files carry them.
  EXPECT_EQ(TempFolder::Read(Path("again.wps")), TempFolder::Read(Path()));
}

TEST_F(WpsFile, LoadingAFileWithoutStructuresDropsTheOldOnes) {
  Pathfinder2 graph;
  ASSERT_TRUE(graph.LoadContents(Write(TwoSetSpec().Bytes()).c_str(), 1, false));
  ASSERT_TRUE(graph.AutomaticPresent());
  WpsSpec plain;
  plain.records = {{0, 0, 0, 0, 1, 0, 0}};
  ASSERT_TRUE(graph.LoadContents(Write(plain.Bytes(), "plain.wps").c_str(), 1, false));
  EXPECT_FALSE(graph.AutomaticPresent());
  EXPECT_EQ(graph.GetPortals().Size(), 0);
  EXPECT_TRUE(graph.CheckStructure());
  // Clearing after the structures were dropped must also leave a consistent graph.
  graph.ClearContents();
  EXPECT_TRUE(graph.CheckStructure());
}

TEST_F(WpsFile, SkippingStructuresLoadsTheGraphUnsorted) {
  Pathfinder2 loaded;
  // With true as the last argument the structures in the file are ignored, and the graph does not
  // count as sorted even though the file holds them.
  ASSERT_TRUE(loaded.LoadContents(Write(TwoSetSpec().Bytes()).c_str(), 1, true));
  EXPECT_EQ(loaded.GetWaypointCount(), 2);
  EXPECT_FALSE(loaded.AutomaticPresent());
  EXPECT_FALSE(loaded.IsSorted());
  EXPECT_EQ(loaded.GetSets().Size(), 0);
}

TEST_F(WpsFile, ScaleAppliesToPositionsAndLengthsOnly) {
  Pathfinder2 graph;
  ASSERT_TRUE(graph.LoadContents(Write(TwoSetSpec().Bytes()).c_str(), 1, false));
  // The scale multiplies on the way out here, and on the way in for the halved load below, so 2
  // followed by 0.5 gives back the original values.
  ASSERT_TRUE(graph.SaveContents(Path("double.wps").c_str(), 2, false));

  Pathfinder2 doubled;
  ASSERT_TRUE(doubled.LoadContents(Path("double.wps").c_str(), 1, false));
  EXPECT_EQ(doubled[1].pos, Vector(2, 0, 0));
  float length;
  int target;
  doubled.GetWaypointPath(0, 0, target, length);
  EXPECT_EQ(length, 2.0f);
  ASSERT_TRUE(doubled.AutomaticPresent());
  EXPECT_EQ(doubled.GetPortals()[0].centre, Vector(0.5f, 0, 0));
  EXPECT_EQ(doubled.GetPortals()[0].width, 1.0f);
  // FLT_MAX in a matrix is a marker and not a length, so it must pass through unscaled; doubling
  // it would give infinity and the comparison would fail.
  EXPECT_EQ(doubled.GetSets()[0].matrix[0], FLT_MAX);

  Pathfinder2 halved;
  ASSERT_TRUE(halved.LoadContents(Path("double.wps").c_str(), 0.5f, false));
  EXPECT_EQ(halved[1].pos, Vector(1, 0, 0));
  halved.GetWaypointPath(0, 0, target, length);
  EXPECT_EQ(length, 1.0f);
}

TEST_F(WpsFile, LoadsFromAPack) {
  Pathfinder2 source;
  MakeGrid(source, 2);
  ASSERT_TRUE(source.SaveContents(Path("source.wps").c_str(), 1, false));
  const std::string pak = folder.Write(
      "maps.pak", PakBytes(false, {{"level.wps", TempFolder::Read(Path("source.wps"))}}));
  // The pack is mounted under maps/ in the temporary folder, where no level.wps exists on disk, so
  // the load below can only be served from the pack.
  GPack* pack = GFileMan.RegisterPack(new GPack, pak.c_str(), (folder / "maps/").c_str(), false);
  ASSERT_NE(pack, nullptr);

  Pathfinder2 loaded;
  // EXPECT and not ASSERT: a fatal failure would return before UnregisterPack and leave the pack
  // in the global file manager for later tests.
  EXPECT_TRUE(loaded.LoadContents(Path("maps/level.wps").c_str(), 1, false));
  GFileMan.UnregisterPack(pack);
  EXPECT_EQ(loaded.GetWaypointCount(), 4);
  // In a grid of two by two each waypoint links to the other three, giving 4 * 3 = 12.
  EXPECT_EQ(loaded.GetConnectionCount(), 12);
  EXPECT_TRUE(loaded.CheckStructure());
}

TEST_F(WpsFile, NothingToReadChangesNothing) {
  Pathfinder2 graph;
  FillSomething(graph);
  const int waypoints = graph.GetWaypointCount(), sets = graph.GetSetCount();
  EXPECT_FALSE(graph.LoadContents("", 1, false));
  EXPECT_FALSE(graph.LoadContents(nullptr, 1, false));
  EXPECT_FALSE(graph.LoadContents(Path("missing.wps").c_str(), 1, false));
  // This file is shorter than the four-byte waypoint count, so it counts as nothing to read. A
  // file cut later, inside the records, empties the graph instead.
  EXPECT_FALSE(graph.LoadContents(Write("\x01\x00", "short.wps").c_str(), 1, false));
  EXPECT_EQ(graph.GetWaypointCount(), waypoints);
  EXPECT_EQ(graph.GetSetCount(), sets);
}

// Every index a file holds is checked before the graph changes; a refused
// file leaves an empty graph whose enable flags match its sets.
TEST_F(WpsFile, FilesWithIndicesOutOfRangeAreRefused) {
  struct Case {
    const char* what;
    std::function<void(WpsSpec&)> spoil;
  };
  // Each entry spoils one field of a spec that otherwise loads, so a refusal can be put down to
  // that field. Indices are zero-based: with two waypoints, two connections and one portal, a
  // target of 2 or a portal of 1 is the first value past the end.
  const Case cases[] = {
      {"target past the waypoints", [](WpsSpec& s) { s.targets[1] = 2; }},
      {"negative target", [](WpsSpec& s) { s.targets[0] = -1; }},
      {"range past the connections", [](WpsSpec& s) { s.records[1].count = 2; }},
      {"negative first", [](WpsSpec& s) { s.records[0].first = -1; }},
      {"negative count", [](WpsSpec& s) { s.records[0].count = -1; }},
      {"overlapping ranges",
       [](WpsSpec& s) {
         // Waypoint 1 now claims connections 0 and 1, the whole list, so waypoint 0's connection
         // has two owners. Both ranges are within bounds, so a bounds check alone would not catch
         // this.
         s.records[1].first = 0;
         s.records[1].count = 2;
       }},
      {"negative waypoint count", [](WpsSpec& s) { s.waypointCount = -1; }},
      {"more waypoints than bytes", [](WpsSpec& s) { s.waypointCount = 1000; }},
      {"negative connection count", [](WpsSpec& s) { s.connectionCount = -5; }},
      {"more connections than bytes", [](WpsSpec& s) { s.connectionCount = 1 << 28; }},
      {"set waypoint past the list", [](WpsSpec& s) { s.sets[1].waypoints[0] = 7; }},
      {"set portal past the portals", [](WpsSpec& s) { s.sets[0].portals[0] = 1; }},
      {"negative portal count", [](WpsSpec& s) { s.portalCount = -1; }},
      {"portal waypoint past the list", [](WpsSpec& s) { s.portals[0].waypoints[1] = 2; }},
      {"portal set past the sets", [](WpsSpec& s) { s.portals[0].setB = 2; }},
      {"portal end past the list", [](WpsSpec& s) { s.portals[0].end2 = 9; }},
      {"portal end negative", [](WpsSpec& s) { s.portals[0].end1 = -1; }},
  };
  for (const Case& c : cases) {
    WpsSpec spec = TwoSetSpec();
    c.spoil(spec);
    Pathfinder2 graph;
    // Starting from a filled graph shows that the refusal clears old contents; an empty one would
    // pass without any clearing.
    FillSomething(graph);
    EXPECT_FALSE(graph.LoadContents(Write(spec.Bytes()).c_str(), 1, false)) << c.what;
    ExpectEmptyConsistentGraph(graph);
  }
}

TEST_F(WpsFile, FilesCutShortAreRefusedUnlessInsideTheStructures) {
  const std::string whole = TwoSetSpec().Bytes();
  // Two 23-byte records and two connections of eight bytes, a length and a target each, with a
  // count before each group: 4 + 46 + 4 + 16 puts the flag byte at 70.
  const size_t flagAt = 4 + 2 * 23 + 4 + 2 * 8;
  const size_t firstMatrixAt = flagAt + 1 + 4 + 4 + 4 + 4 + 4;
  // Counted back from the end: the portal count, then the one portal with 36 fixed bytes and two
  // four-byte waypoint indices.
  const size_t portalCountAt = whole.size() - 4 - 36 - 8;
  struct Case {
    size_t keep;
    bool loads;
    bool structures;
  };
  // Up to and including the flag byte the graph itself is incomplete, so the load fails. After it
  // the structures are optional and a cut merely drops them, except inside a matrix, where the
  // whole file is refused.
  const Case cases[] = {
      {10, false, false},                 // inside the records
      {flagAt - 3, false, false},         // inside the targets
      {flagAt, false, false},             // no flag byte
      {flagAt + 1, true, false},          // no set record count
      {flagAt + 1 + 4 + 6, true, false},  // inside a set's waypoints
      {firstMatrixAt + 2, false, false},  // inside a matrix
      {portalCountAt, true, false},       // no portal count
      {whole.size() - 3, true, false},    // inside a portal
      {whole.size(), true, true},
  };
  for (const Case& c : cases) {
    Pathfinder2 graph;
    FillSomething(graph);
    EXPECT_EQ(graph.LoadContents(Write(whole.substr(0, c.keep)).c_str(), 1, false), c.loads)
        << c.keep;
    EXPECT_EQ(graph.AutomaticPresent(), c.structures) << c.keep;
    // The old grid had four waypoints, so neither 2 nor 0 can be left over from it.
    EXPECT_EQ(graph.GetWaypointCount(), c.loads ? 2 : 0) << c.keep;
    EXPECT_TRUE(graph.CheckStructure()) << c.keep;
  }
}

TEST_F(WpsFile, RangesOutOfWaypointOrderAreRepacked) {
  WpsSpec spec;
  // Waypoint 0 owns connection 1 and waypoint 1 owns connection 0, the reverse of the order the
  // graph keeps. Waypoint 2 has no connections, so its first index of 77 is accepted though it is
  // past the list.
  spec.records = {{0, 0, 0, 0, 1, 1, 1}, {1, 0, 0, 0, 1, 0, 1}, {2, 0, 0, 0, 1, 77, 0}};
  spec.lengths = {10, 20};
  spec.targets = {0, 1};  // connection 0 is waypoint 1's, connection 1 waypoint 0's
  Pathfinder2 graph;
  ASSERT_TRUE(graph.LoadContents(Write(spec.Bytes()).c_str(), 1, false));
  EXPECT_TRUE(graph.CheckStructure());
  EXPECT_EQ(TargetsOf(graph, 0), std::vector<int>{1});
  EXPECT_EQ(TargetsOf(graph, 1), std::vector<int>{0});
  int target;
  float length;
  graph.GetWaypointPath(0, 0, target, length);
  // Lengths must move with their targets: waypoint 0 owned connection 1, whose length is 20.
  // Repacking targets alone would give 10.
  EXPECT_EQ(length, 20.0f);
}

TEST_F(WpsFile, MergeAppendsSelectedSetsAfterTheHighest) {
  Pathfinder2 graph;
  const int a = AddAt(graph, 0, 0, 0, 0), b = AddAt(graph, 1, 0, 0, 2);
  AddAt(graph, 2, 0, 0, 1);
  Link(graph, a, b);
  ASSERT_TRUE(graph.ValidateSets());
  // A disabled set before the merge shows that merging turns all sets on again, old ones included.
  graph.EnableSet(1, false);

  WpsSpec file;
  // The highest set in use is 2, so file sets 0 and 1 become 3 and 4. Targets shift by the three
  // waypoints already there: 1 becomes 4 and 0 becomes 3.
  file.records = {{5, 0, 0, 0, 1, 0, 1}, {6, 0, 0, 1, 0, 1, 1}};
  file.lengths = {1, 1};
  file.targets = {1, 0};
  ASSERT_TRUE(graph.MergeContents(Write(file.Bytes(), "more.wps").c_str(), 1));

  ASSERT_EQ(graph.GetWaypointCount(), 5);
  EXPECT_EQ(graph[3].set, 3);
  EXPECT_EQ(graph[4].set, 4);
  EXPECT_TRUE(graph[3].Has(kWaypointSelected));
  EXPECT_TRUE(graph[4].Has(kWaypointSelected));
  EXPECT_FALSE(graph[4].Has(kWaypointAllMonsters));
  EXPECT_EQ(TargetsOf(graph, 3), std::vector<int>{4});
  EXPECT_EQ(TargetsOf(graph, 4), std::vector<int>{3});
  EXPECT_EQ(TargetsOf(graph, 0), std::vector<int>{1});
  EXPECT_EQ(graph.GetSetCount(), 5);
  for (int s = 0; s < 5; ++s) EXPECT_TRUE(graph.SetEnabled(s)) << s;
  EXPECT_TRUE(graph.CheckStructure());
}

TEST_F(WpsFile, MergeOfAnEmptyFileKeepsTheSetsInUse) {
  Pathfinder2 graph;
  AddAt(graph, 0, 0, 0, 0);
  AddAt(graph, 1, 0, 0, 2);
  WpsSpec empty;
  // A file with no waypoints is still a valid merge and returns true. The count then comes from
  // the graph's own highest set, 2, giving three.
  ASSERT_TRUE(graph.MergeContents(Write(empty.Bytes(), "empty.wps").c_str(), 1));
  EXPECT_EQ(graph.GetSetCount(), 3);
  EXPECT_TRUE(graph.CheckStructure());
}

TEST_F(WpsFile, RefusedMergeChangesNothing) {
  struct Case {
    const char* what;
    int existingSet;
    std::function<void(WpsSpec&)> spoil;
  };
  // Merged sets start at the highest existing set plus one and must fit in twelve bits. With 4095
  // in use, file set 0 would become 4096. With 4000 in use, 200 would become 4201, which cut to
  // twelve bits is 105, silently joining a lower set.
  const Case cases[] = {
      {"sets would pass 4,096", 4095, [](WpsSpec&) {}},
      {"sets would wrap", 4000, [](WpsSpec& s) { s.records[0].set = 200; }},
      {"target past the file's waypoints", 0, [](WpsSpec& s) { s.targets[0] = 2; }},
      {"cut short", 0, [](WpsSpec& s) { s.connectionCount = 3; }},
  };
  for (const Case& c : cases) {
    Pathfinder2 graph;
    AddAt(graph, 0, 0, 0, c.existingSet);
    // Link joins both ways, which is why two connections are expected after the refusal.
    Link(graph, 0, AddAt(graph, 1, 0, 0, 0));
    const int sets = graph.GetSetCount();
    WpsSpec spec = TwoSetSpec();
    spec.flag = 0;
    c.spoil(spec);
    EXPECT_FALSE(graph.MergeContents(Write(spec.Bytes(), "more.wps").c_str(), 1)) << c.what;
    EXPECT_EQ(graph.GetWaypointCount(), 2) << c.what;
    EXPECT_EQ(graph.GetConnectionCount(), 2) << c.what;
    EXPECT_EQ(graph.GetSetCount(), sets) << c.what;
    EXPECT_EQ(graph.GetSetEnableFlags().Size(), sets) << c.what;
  }
}

TEST_F(WpsFile, SaveReplacesTheFileWhole) {
  Pathfinder2 graph;
  MakeGrid(graph, 2);
  Write("old bytes");
  ASSERT_TRUE(graph.SaveContents(Path().c_str(), 1, false));
  // The 197 bytes are the count, four records, the connection count, twelve connections and the
  // flag byte, with nothing left of the old text.
  EXPECT_EQ(TempFolder::Read(Path()).size(), size_t(4 + 4 * 23 + 4 + 12 * 8 + 1));
  // The save goes through a temporary file beside the target, named with .tmp added, and must not
  // leave it behind.
  EXPECT_FALSE(TempFolder::Exists(Path("map.wps.tmp")));
}

TEST_F(WpsFile, FailedSaveLeavesTheOldFile) {
  Pathfinder2 graph;
  MakeGrid(graph, 2);
  // The temporary file cannot be made beside a name this long (its own
  // would pass the longest name a folder holds).
  const std::string longName = std::string(250, 'm') + ".wps";
  folder.Write(longName, "old bytes");
  // The name has 254 characters, so it can be created itself, but adding .tmp makes 258, past the
  // usual limit of 255. The save must fail there, before the old file is touched.
  EXPECT_FALSE(graph.SaveContents(Path(longName).c_str(), 1, false));
  EXPECT_EQ(TempFolder::Read(Path(longName)), "old bytes");

  // Missing parent folders are not created, and an empty path is refused as well.
  EXPECT_FALSE(graph.SaveContents(Path("no/such/folder.wps").c_str(), 1, false));
  EXPECT_FALSE(graph.SaveContents("", 1, false));
}

}  // namespace
