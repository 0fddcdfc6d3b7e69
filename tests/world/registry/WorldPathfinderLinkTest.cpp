// The world's pathfinders through the pathfinding layer's link: none
// without the layer, and with a link, made with the world, emptied with
// its level, asked for its walk maps, save section, viewport and walk-map
// pass, and freed with the world through the link that made them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/device/RenderDevice.h"
#include "render/lines/LineRender.h"
#include "world/World.h"
#include "world/registry/WorldPathfinderLink.h"

namespace {

// Stand-ins the world only hands back to the link.
Pathfinder* First() {
  static char storage;
  return reinterpret_cast<Pathfinder*>(&storage);
}
Pathfinder2* Second() {
  static char storage;
  return reinterpret_cast<Pathfinder2*>(&storage);
}
GFile* File() {
  static char storage;
  return reinterpret_cast<GFile*>(&storage);
}

// Notes each call with the pathfinder it was given (1 the first, 2 the
// second) and answers success.
struct RecordingLink : WorldPathfinderLink {
  std::vector<std::string> calls;
  World* madeFor = nullptr;

  std::string Of(const Pathfinder* p) const { return p == First() ? " 1" : " ?"; }
  std::string Of(const Pathfinder2* p) const { return p == Second() ? " 2" : " ?"; }
  Pathfinder* CreatePathfinder(World& world) override {
    madeFor = &world;
    calls.push_back("create 1");
    return First();
  }
  Pathfinder2* CreatePathfinder2(World&) override {
    calls.push_back("create 2");
    return Second();
  }
  void DestroyPathfinder(Pathfinder* p) override { calls.push_back("destroy" + Of(p)); }
  void DestroyPathfinder2(Pathfinder2* p) override { calls.push_back("destroy" + Of(p)); }
  void ReleasePathfinder(Pathfinder& p) override { calls.push_back("release" + Of(&p)); }
  int LoadWaypoints(Pathfinder& p, const char* file, float scale, bool bare) override {
    calls.push_back("load wpm" + Of(&p) + " " + file + " " + std::to_string(int(scale)) +
                    (bare ? " bare" : ""));
    return 1;
  }
  int SaveWaypoints(Pathfinder& p, const char* file, float) override {
    calls.push_back("save wpm" + Of(&p) + " " + file);
    return 1;
  }
  int LoadFloors(Pathfinder& p, const char* file, float) override {
    calls.push_back("load flm" + Of(&p) + " " + file);
    return 1;
  }
  int SaveFloors(Pathfinder& p, const char* file, float) override {
    calls.push_back("save flm" + Of(&p) + " " + file);
    return 1;
  }
  bool SavePathfinding(Pathfinder2& p, GFile* file) override {
    calls.push_back("save section" + Of(&p) + (file == File() ? " file" : " ?"));
    return true;
  }
  bool LoadPathfinding(Pathfinder2& p, GFile* file, RecordPass) override {
    calls.push_back("load section" + Of(&p) + (file == File() ? " file" : " ?"));
    return true;
  }
  void SetViewport(Pathfinder& p, const Viewport* viewport) override {
    calls.push_back("viewport" + Of(&p) + (viewport ? " set" : " none"));
  }
  void RenderPathfinder(Pathfinder& p, LineRender&, int waypoints, int floors) override {
    calls.push_back("render" + Of(&p) + " " + std::to_string(waypoints) + std::to_string(floors));
  }
  void RenderPathfinder2(Pathfinder2& p, LineRender&, int waypoints, int floors) override {
    calls.push_back("render" + Of(&p) + " " + std::to_string(waypoints) + std::to_string(floors));
  }
};

// Asks the world everything it asks of its pathfinders' link, ending with
// a Release; the answers, in order (1 for true).
std::vector<int> AskEverything(World& world) {
  std::vector<int> answers = {
      world.LoadWaypoints("a.wpm", 2, true), world.SaveWaypoints("b.wpm", 1),
      world.LoadFloors("a.flm", 1),          world.SaveFloors("b.flm", 1),
      world.SavePathfinding(File()),         world.LoadPathfinding(File())};
  Viewport viewport;
  world.SetPathfinderViewport(&viewport);
  world.SetPathfinderViewport(nullptr);
  LineRender lines;
  world.RenderPathfinder(lines, false, 1, 0);
  world.RenderPathfinder(lines, true, 0, 1);
  world.Release();
  return answers;
}

// Installs a link for the test's length.
class WorldPathfinderLinkTest : public ::testing::Test {
 protected:
  void Install(WorldPathfinderLink* link) { previous = SetWorldPathfinderLink(link); }
  void TearDown() override { SetWorldPathfinderLink(previous); }

  WorldPathfinderLink* previous = nullptr;
};

TEST_F(WorldPathfinderLinkTest, WithoutThePathfindingLayerAWorldHasNoPathfinders) {
  Install(nullptr);
  World world;
  EXPECT_EQ(world.pathfinder, nullptr);
  EXPECT_EQ(world.pathfinder2, nullptr);
  // Everything asked of them fails or does nothing.
  EXPECT_EQ(AskEverything(world), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

TEST_F(WorldPathfinderLinkTest, TheWorldAsksTheLinkThatMadeItsPathfinders) {
  RecordingLink link;
  Install(&link);
  RecordingLink later;
  {
    World world;
    EXPECT_EQ(world.pathfinder, First());
    EXPECT_EQ(world.pathfinder2, Second());
    EXPECT_EQ(link.madeFor, &world);
    // A link installed afterwards is not the one this world asks.
    SetWorldPathfinderLink(&later);

    EXPECT_EQ(AskEverything(world), (std::vector<int>{1, 1, 1, 1, 1, 1}));
  }
  EXPECT_EQ(link.calls, (std::vector<std::string>{
                            "create 1", "create 2", "load wpm 1 a.wpm 2 bare", "save wpm 1 b.wpm",
                            "load flm 1 a.flm", "save flm 1 b.flm", "save section 2 file",
                            "load section 2 file", "viewport 1 set", "viewport 1 none",
                            "render 1 10", "render 2 01", "release 1",
                            // the destructor's Release, then the pathfinders
                            "release 1", "destroy 2", "destroy 1"}));
  EXPECT_TRUE(later.calls.empty());
}

}  // namespace
