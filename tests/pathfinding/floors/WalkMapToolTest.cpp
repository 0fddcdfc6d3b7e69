// The walk-map tool's limit (tools/walkmaptool): a level whose grids would
// take more points than the limit is refused, naming the room, before any
// is made. (Its layout of the sample level: floors/SampleLevelTest.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempFolder.h"
#include "tools/leveltool/LevelDescription.h"
#include "tools/walkmaptool/WalkMapLayout.h"
#include "world/World.h"

namespace {

// A room of 8 x 8 units takes 64 grid points at a step of 1: a limit of 64
// lays it out, one of 63 refuses it with a line naming the room and the
// limit, and writes nothing. The tool's own limit refuses a room of 100 km
// a side (whose grid took 821 MB before it died) at once.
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

}  // namespace
