// The walk-map tool (tools/walkmaptool): its waypoints lie outside the
// level's solids; a level whose grid would pass the limit is refused,
// naming the room, before any work, and a refused run leaves no files; a
// pack that cannot be read is said to be so. (Its layout of the sample
// level: tests/pathfinding/floors/SampleLevelTest.cpp; its growth:
// bench/bench_walkmap.cpp.)
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "tests/support/TempFolder.h"
#include "tools/leveltool/LevelDescription.h"
#include "tools/walkmaptool/WalkMapLayout.h"
#include "world/World.h"

namespace {

// The names in the folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The map pack of the description, written into the folder.
std::string WritePack(const TempFolder& folder, const std::string& name,
                      const std::string& description) {
  const std::string text = folder.Write(name + ".txt", description);
  const std::string pack = folder / (name + ".mpk");
  std::string message;
  EXPECT_TRUE(leveltool::WriteLevel(text.c_str(), pack.c_str(), message)) << message;
  return pack;
}

// A room of 20 x 20 units (400 grid points at a step of 1) and a box in it:
// no waypoint of either pathfinder lies inside the box. A pillar from the
// floor to the ceiling had 16 inside it (farther than the clearance from
// its faces, and no mesh within the head room above them), a set of their
// own; so had one a little narrower and one standing a little above the
// floor. A lower box keeps the waypoints on its top. Under a cabin on
// stilts (a room whose floor is seen from below) a point is outside any
// solid: it sees the floor it stands on from the front.
TEST(WalkMapTool, NoWaypointLiesInsideTheLevelsSolids) {
  struct Case {
    const char* box;
    Vector min, max;  // the solid's inside
    int waypoints, sets;
  };
  const Case cases[] = {
      {"", Vector(0, 0, 0), Vector(0, 0, 0), 400, 1},
      {"box p 8 0 8 12 4 12", Vector(8, 0, 8), Vector(12, 4, 12), 384, 1},
      {"box p 8.2 0 8.2 11.8 4 11.8", Vector(8.2f, 0, 8.2f), Vector(11.8f, 4, 11.8f), 384, 1},
      {"box p 8 0.2 8 12 3 12", Vector(8, 0.2f, 8), Vector(12, 3, 12), 384, 1},
      {"box p 8 0 8 12 2 12", Vector(8, 0, 8), Vector(12, 2, 12), 400, 2},
      {"room cabin 8 1.5 8 12 3.5 12", Vector(0, 0, 0), Vector(0, 0, 0), 416, 2},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    const std::string pack =
        WritePack(folder, "room", std::string("room a 0 0 0 20 4 20\n") + c.box + "\n");
    World world;
    ASSERT_EQ(world.LoadMeshPak(pack.c_str()), 1);
    world.Init(1.0f);
    std::string message;
    ASSERT_TRUE(
        walkmaptool::WriteWalkMaps(world, folder / "room", walkmaptool::LayoutOptions(), message))
        << message;
    const auto inside = [&c](const Vector& p) {
      return p.x > c.min.x && p.x < c.max.x && p.y > c.min.y && p.y < c.max.y && p.z > c.min.z &&
             p.z < c.max.z;
    };
    const Pathfinder2& second = *world.pathfinder2;
    EXPECT_EQ(second.GetWaypointCount(), c.waypoints);
    EXPECT_EQ(second.GetSetCount(), c.sets);
    for (int i = 0; i < second.GetWaypointCount(); ++i)
      EXPECT_FALSE(inside(second[i].pos)) << "waypoint " << i;
    const Pathfinder& first = *world.pathfinder;
    int firstCount = 0;
    for (int z = 0; z < first.ZoneSetCount(); ++z) {
      const WaypointSet& set = *first.GetWaypointsInZone(z);
      firstCount += set.NumberOfWaypoints();
      for (int i = 0; i < set.NumberOfWaypoints(); ++i)
        EXPECT_FALSE(inside(set[i])) << "zone " << z << " waypoint " << i;
    }
    EXPECT_EQ(firstCount, c.waypoints);
  }
}

// A room of 8 x 8 units takes 64 grid points at a step of 1: a limit of 64
// lays it out, one of 63 refuses it with a line naming the room and the
// limit, and writes nothing. The tool's own limit refuses a room of 100 km
// a side (whose grid took 821 MB and died) at once.
TEST(WalkMapTool, ALevelWhoseGridWouldPassTheLimitIsRefusedNamingTheRoom) {
  TempFolder folder;
  const std::string description = folder.Write("room.txt", "room hall 0 0 0 8 4 8\n");
  const std::string pack = folder / "room.mpk";
  std::string message;
  ASSERT_TRUE(leveltool::WriteLevel(description.c_str(), pack.c_str(), message)) << message;
  struct Case {
    double limit;
    bool laidOut;
  };
  for (const Case& c : {Case{64, true}, Case{63, false}}) {
    SCOPED_TRACE(c.limit);
    World world;
    ASSERT_EQ(world.LoadMeshPak(pack.c_str()), 1);
    world.Init(1.0f);
    walkmaptool::LayoutOptions options;
    options.maxGridPoints = c.limit;
    const std::string base = folder / (c.laidOut ? "laid" : "refused");
    EXPECT_EQ(walkmaptool::WriteWalkMaps(world, base, options, message), c.laidOut) << message;
    EXPECT_EQ(TempFolder::Exists(base + ".wpm"), c.laidOut);
    EXPECT_EQ(TempFolder::Exists(base + ".wps"), c.laidOut);
    if (!c.laidOut) {
      EXPECT_NE(message.find("the room \"hall\""), std::string::npos) << message;
      EXPECT_NE(message.find("would take 64 grid points"), std::string::npos) << message;
      EXPECT_NE(message.find("the limit of 63"), std::string::npos) << message;
    }
  }

  const std::string big = folder.Write("big.txt", "room plain 0 0 0 1e5 4 1e5\n");
  const std::string bigPack = folder / "big.mpk";
  ASSERT_TRUE(leveltool::WriteLevel(big.c_str(), bigPack.c_str(), message)) << message;
  EXPECT_FALSE(walkmaptool::WriteWalkMapsOfPack(bigPack.c_str(), message));
  EXPECT_NE(message.find("the room \"plain\""), std::string::npos) << message;
  EXPECT_NE(message.find("the limit of 1000000"), std::string::npos) << message;
  EXPECT_FALSE(TempFolder::Exists(folder / "big.wps"));
}

// The limit is the level's, not a zone's: three rooms of 64 points each
// (three zones) pass a limit of 191 together. Each zone passed it alone,
// and the first pathfinder's files were written before the level's count
// refused the run. A refused run leaves no file (nor one half made), the
// next run on the same world lays the level out, and a refused run after it
// leaves the walk maps it wrote as they were.
TEST(WalkMapTool, TheLimitIsTheLevelsAndARefusedRunLeavesNoFiles) {
  TempFolder folder;
  const std::string pack = WritePack(folder, "three",
                                     "room a 0 0 0 8 4 8\nroom b 20 0 0 28 4 8\n"
                                     "room c 40 0 0 48 4 8\n");
  World world;
  ASSERT_EQ(world.LoadMeshPak(pack.c_str()), 1);
  world.Init(1.0f);
  ASSERT_EQ(world.NormalZoneCount(), 3);
  const std::string base = folder / "three";
  const std::vector<std::string> before = {"three.mpk", "three.txt"};
  walkmaptool::LayoutOptions options;
  options.maxGridPoints = 191;
  std::string message;
  EXPECT_FALSE(walkmaptool::WriteWalkMaps(world, base, options, message));
  EXPECT_EQ(message,
            "the level's floors would take 192 grid points at a step of 1, over the limit of "
            "191 a level: the room \"c\" (its floor x 40 .. 48, z 0 .. 8) would take 64 of them");
  EXPECT_EQ(FilesIn(folder.Path()), before);

  options.maxGridPoints = 192;
  ASSERT_TRUE(walkmaptool::WriteWalkMaps(world, base, options, message)) << message;
  EXPECT_EQ(world.pathfinder2->GetWaypointCount(), 192);
  const std::vector<std::string> written = {"three.flm", "three.fls", "three.mpk",
                                            "three.txt", "three.wpm", "three.wps"};
  ASSERT_EQ(FilesIn(folder.Path()), written);
  const std::string wpm = TempFolder::Read(base + ".wpm"), wps = TempFolder::Read(base + ".wps");

  options.maxGridPoints = 100;
  EXPECT_FALSE(walkmaptool::WriteWalkMaps(world, base, options, message));
  EXPECT_EQ(FilesIn(folder.Path()), written);
  EXPECT_EQ(TempFolder::Read(base + ".wpm"), wpm);
  EXPECT_EQ(TempFolder::Read(base + ".wps"), wps);
}

// A path written with backslashes (as a Windows-made script or command
// line gives it) names the folder the pathfinders' writers write into: the
// four files are put in place there. Each was written beside its place
// under the folder's slash and looked for under the backslash; every
// rename failed as missing, which was taken for the floors file a level
// may lack, and the run said it wrote the walk maps while none was there.
TEST(WalkMapTool, APathWithBackslashesGetsItsFourFiles) {
  TempFolder folder;
  const std::string pack = WritePack(folder, "room", "room a 0 0 0 8 4 8\n");
  World world;
  ASSERT_EQ(world.LoadMeshPak(pack.c_str()), 1);
  world.Init(1.0f);
  ASSERT_EQ(mkdir((folder / "maps").c_str(), 0755), 0);
  std::string message;
  ASSERT_TRUE(walkmaptool::WriteWalkMaps(world, folder.Path() + "/maps\\room",
                                         walkmaptool::LayoutOptions(), message))
      << message;
  EXPECT_EQ(FilesIn(folder / "maps"),
            (std::vector<std::string>{"room.flm", "room.fls", "room.wpm", "room.wps"}));
  EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"maps", "room.mpk", "room.txt"}));
}

// A pack that is missing or damaged is said to be so, and nothing is laid
// out (the tool went on with an empty level and said it had no floor large
// enough for waypoints). A pack of no meshes is read: it has no floor.
TEST(WalkMapTool, APackThatCannotBeReadIsSaidToBe) {
  TempFolder folder;
  const std::string good = WritePack(folder, "good", "room a 0 0 0 8 4 8\n");
  const std::string bytes = TempFolder::Read(good);
  struct Case {
    const char* name;
    std::string bytes;  // none: no file
    bool exists;
  };
  const Case cases[] = {
      {"missing.mpk", "", false},
      {"empty.mpk", "", true},
      {"text.mpk", "room a 0 0 0 8 4 8\n", true},
      {"cut.mpk", bytes.substr(0, bytes.size() / 2), true},
      {"tail.mpk", bytes.substr(bytes.size() / 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pack = c.exists ? folder.Write(c.name, c.bytes) : folder / c.name;
    std::string message;
    EXPECT_FALSE(walkmaptool::WriteWalkMapsOfPack(pack.c_str(), message));
    EXPECT_EQ(message, "cannot read the map pack " + pack + ": nothing laid out");
  }
  DynamicArray<WorldMesh*> none;
  const std::string empty = folder / "nomeshes.mpk";
  ASSERT_EQ(World::SaveMeshPakArray(empty.c_str(), none), 1);
  std::string message;
  EXPECT_FALSE(walkmaptool::WriteWalkMapsOfPack(empty.c_str(), message));
  EXPECT_EQ(message, "no floor large enough for waypoints");
  for (const std::string& name : FilesIn(folder.Path()))
    EXPECT_EQ(name.find(".w"), std::string::npos) << name;
}

}  // namespace
