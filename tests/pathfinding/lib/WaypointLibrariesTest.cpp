// WPT and PATH from Lua on the headless engine: loading the sample level's
// walk maps, routes and followers of both pathfinders, the editing
// functions through the active view, the sample game's walker crossing the
// level, and handles and indices the scripts forge or misuse.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/base/EngineRand.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "render/graphics/GraphicsDevice.h"
#include "tests/support/TempFolder.h"
#include "tests/system/EngineFixture.h"
#include "tools/leveltool/LevelDescription.h"
#include "tools/walkmaptool/WalkMapLayout.h"
#include "world/World.h"

namespace enginetest {
namespace {

class WaypointLibraries : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EngineLinks links = GetEngineLinks();
    links.world = nullptr;
    SetEngineLinks(links);
    engine->world = new World;
  }
  void TearDown() override {
    if (engine) {
      engine->graphics = nullptr;
      delete engine->world;
      engine->world = nullptr;
      delete engine->game;
      engine->game = nullptr;
    }
    EngineTest::TearDown();
  }

  World& TheWorld() { return *engine->world; }
  bool Run(const std::string& lua) { return GScript.DoBuffer(lua.c_str(), "=test"); }
  double Number(const std::string& expression) { return std::stod(LuaText(expression)); }

  // The sample level and its walk maps (as the build writes them) in the
  // temporary folder; base is their path without extension.
  void LoadSampleLevel() {
    std::string message;
    ASSERT_TRUE(leveltool::WriteLevel(VEX_SOURCE_DIR "/data/maps/tworooms.txt", pack.c_str(),
                                      message))
        << message;
    ASSERT_EQ(TheWorld().LoadMeshPak(pack.c_str()), 1);
    TheWorld().Init(1.0f);
    ASSERT_TRUE(walkmaptool::WriteWalkMapsOfPack(pack.c_str(), message)) << message;
  }

  // An active view (with the second walk map shown when asked) whose
  // camera stands at the eye looking along +z.
  void ShowView(bool second, const Vector& eye) {
    view = graphics.CreateView();
    ASSERT_NE(view, nullptr);
    graphics.SetViewAsActive(view);
    view->flags = second ? uint32_t(kViewSecondWalkMap) : 0u;
    Viewport& viewport = view->viewport;
    viewport.width = viewport.deviceWidth = 640;
    viewport.height = viewport.deviceHeight = 480;
    viewport.view.m[3][0] = -eye.x;
    viewport.view.m[3][1] = -eye.y;
    viewport.view.m[3][2] = -eye.z;
    viewport.eye = eye;
    viewport.SetCameraToScreen(1.0f);
    engine->graphics = &graphics;
  }

  TempFolder folder;
  const std::string pack = folder / "tworooms.mpk";
  const std::string base = folder / "tworooms";
  GraphicsDevice graphics;
  DeviceView* view = nullptr;
};

TEST_F(WaypointLibraries, LoadChoosesThePathfinderByTheFilesItFinds) {
  LoadSampleLevel();
  // ".wpm" with its ".wps" twin: the second pathfinder, with its floors.
  ASSERT_TRUE(Run("WPT.Load('" + base + ".wpm')"));
  EXPECT_TRUE(TheWorld().pathfinder2InUse);
  EXPECT_GT(TheWorld().pathfinder2->GetWaypointCount(), 0);
  EXPECT_GT(TheWorld().pathfinder2->GetFloors().Count(), 0);
  EXPECT_EQ(TheWorld().pathfinder->ZoneSetCount(), 0);
  EXPECT_TRUE(boxes.shown.empty());

  // ".wpm" whose twin cannot be read: a warning, then the first pathfinder.
  std::remove((base + ".wps").c_str());
  ASSERT_TRUE(Run("WPT.Load('" + base + ".wpm')"));
  EXPECT_FALSE(TheWorld().pathfinder2InUse);
  EXPECT_EQ(TheWorld().pathfinder2->GetWaypointCount(), 0);
  EXPECT_EQ(TheWorld().pathfinder->ZoneSetCount(), 2);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Old waypoint format don't work with savegame!!");
  EXPECT_EQ(boxes.shown[0].caption, "Warning!!");

  // Neither extension: both emptied, nothing loaded, the second in use.
  ASSERT_TRUE(Run("WPT.Load('" + base + ".txt')"));
  EXPECT_TRUE(TheWorld().pathfinder2InUse);
  EXPECT_EQ(TheWorld().pathfinder->ZoneSetCount(), 0);

  // A path past 260 characters is taken whole.
  std::string deep = folder.Path();
  for (int k = 0; k < 5; ++k) {
    deep += "/" + std::string(60, char('a' + k));
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  ASSERT_GT(deep.size(), 300u);
  std::string message;
  ASSERT_TRUE(walkmaptool::WriteWalkMapsOfPack(pack.c_str(), message)) << message;
  for (const char* extension : {".wps", ".fls"})
    ASSERT_EQ(std::rename((base + extension).c_str(), (deep + "/level" + extension).c_str()), 0);
  ASSERT_TRUE(Run("WPT.Load('" + deep + "/level.wps')"));
  EXPECT_GT(TheWorld().pathfinder2->GetWaypointCount(), 0);
  EXPECT_GT(TheWorld().pathfinder2->GetFloors().Count(), 0);
  // A name component past the file system's limit: nothing loads.
  ASSERT_TRUE(Run("WPT.Load('" + folder / std::string(300, 'd') + ".wps')"));
  EXPECT_EQ(TheWorld().pathfinder2->GetWaypointCount(), 0);
  // No name: a Lua argument error or nothing, never a crash.
  Run("WPT.Load()");
}

TEST_F(WaypointLibraries, PathsOfTheSecondPathfinderCrossTheLevel) {
  LoadSampleLevel();
  ASSERT_TRUE(Run("WPT.Load('" + base + ".wps')"));
  ASSERT_TRUE(Run("p = PATH.Create() q = PATH.Create()"));
  EXPECT_EQ(LuaText("p"), "0");
  EXPECT_EQ(LuaText("q"), "1");
  ASSERT_TRUE(Run("len = PATH.GetShortest(p, 1.2, 0.5, 1.1, 14.9, 0.5, 6.8)"));
  EXPECT_GT(Number("len"), 10.0);
  EXPECT_EQ(LuaText("PATH.IsFinished(p)"), "0");
  ASSERT_TRUE(Run("x, y, z, dx, dy, dz = PATH.GetNextPoint(p)"));
  EXPECT_GT(Number("x"), 1.0);
  ASSERT_TRUE(Run("n = 0 while PATH.IsFinished(p) == 0 and n < 500 do"
                  " x, y, z = PATH.GetNextPoint(p) n = n + 1 end"));
  EXPECT_EQ(LuaText("x .. ',' .. y .. ',' .. z"), "14.5,0.5,6.5");
  EXPECT_NEAR(Number("WPT.GetLength(1.2, 0.5, 1.1, 14.9, 0.5, 6.8)"), Number("len"), 1e-3);

  // Released handles are handed out again, last released first.
  ASSERT_TRUE(Run("PATH.Release(p)"));
  EXPECT_EQ(LuaText("PATH.GetShortest(p, 1.2, 0.5, 1.1, 14.9, 0.5, 6.8)"), "0");
  EXPECT_EQ(LuaText("PATH.IsFinished(p)"), "1");
  EXPECT_EQ(LuaText("PATH.Create()"), "0");

  // The run-time queries.
  Pathfinder2& graph = *TheWorld().pathfinder2;
  EXPECT_EQ(LuaText("(WPT.GetClosest(14.9, 0.5, 6.8))"), "0");
  ASSERT_TRUE(Run("zone, index = WPT.GetClosest(14.9, 0.5, 6.8)"));
  const int index = int(Number("index"));
  ASSERT_GE(index, 0);
  EXPECT_EQ(LuaText("WPT.GetPathsNumber(0, index)"), std::to_string(graph.GetWaypointPaths(index)));
  ASSERT_TRUE(Run("t, l = WPT.GetWaypointByPathNumber(0, index, 0)"));
  int target;
  float length;
  graph.GetWaypointPath(index, 0, target, length);
  EXPECT_EQ(int(Number("t")), target);
  ASSERT_TRUE(Run("x, y, z = WPT.GetPosition(7, index)"));
  EXPECT_EQ(Number("x"), graph[index].pos.x);
  ASSERT_TRUE(Run("PATH.Release(0) PATH.Release(1)"));
}

TEST_F(WaypointLibraries, RandomPointsStandBesideAWaypoint) {
  LoadSampleLevel();
  ASSERT_TRUE(Run("WPT.Load('" + base + ".txt')"));  // the second, empty
  EXPECT_EQ(LuaText("select('#', WPT.GetRandomPoint())"), "0");
  TheWorld().pathfinder2->AddWaypoint(Waypoint2(Vector(10, 0, 10)));
  ASSERT_TRUE(Run("x, y, z = WPT.GetRandomPoint()"));
  EXPECT_EQ(LuaText("x .. ',' .. y .. ',' .. z"), "11,0,9");
  // The point takes one draw from the seeded generator and leaves it seeded:
  // the draws after it are those of the seed, not of the clock.
  EngineSrand(7);
  EngineRand();
  const int next = EngineRand();
  ASSERT_TRUE(Run("math.randomseed(7) WPT.GetRandomPoint()"));
  EXPECT_EQ(EngineRand(), next);
}

TEST_F(WaypointLibraries, TheFirstPathfindersFollowersAreListedLightUserValues) {
  LoadSampleLevel();
  std::remove((base + ".wps").c_str());
  ASSERT_TRUE(Run("WPT.Load('" + base + ".wpm')"));
  ASSERT_FALSE(TheWorld().pathfinder2InUse);
  ASSERT_TRUE(Run("p = PATH.Create()"));
  EXPECT_EQ(LuaText("type(p)"), "userdata");
  EXPECT_GT(Number("PATH.GetShortest(p, 1.2, 0.5, 1.1, 14.9, 0.5, 6.8)"), 0.0);
  ASSERT_TRUE(Run("n = 0 while PATH.IsFinished(p) == 0 and n < 500 do"
                  " x, y, z = PATH.GetNextPoint(p) n = n + 1 end"));
  EXPECT_EQ(LuaText("x .. ',' .. y .. ',' .. z"), "14.5,0.5,6.5");
  // A pointer the library did not hand out holds no path.
  ASSERT_TRUE(Run("forged = ToLightUD(ToNumber(p) + 8)"));
  EXPECT_EQ(LuaText("PATH.GetShortest(forged, 1.2, 0.5, 1.1, 14.9, 0.5, 6.8)"), "0");
  EXPECT_EQ(LuaText("PATH.IsFinished(forged)"), "1");
  ASSERT_TRUE(Run("PATH.Release(forged) PATH.Release(p)"));
  // Released: stale.
  EXPECT_EQ(LuaText("PATH.IsFinished(p)"), "1");
  ASSERT_TRUE(Run("PATH.Release(p)"));
}

TEST_F(WaypointLibraries, BadHandlesAndIndicesAnswerNothing) {
  LoadSampleLevel();
  const struct {
    const char* expression;
    const char* second;  // with the second pathfinder
    const char* first;   // with the first
  } kCases[] = {
      {"PATH.GetShortest(99, 1, 0.5, 1, 14, 0.5, 6)", "0", "0"},
      {"PATH.GetShortest(-1, 1, 0.5, 1, 14, 0.5, 6)", "0", "0"},
      {"PATH.GetShortest(0.5, 1, 0.5, 1, 14, 0.5, 6)", "0", "0"},
      {"PATH.GetShortest('x', 1, 0.5, 1, 14, 0.5, 6)", "0", "0"},
      {"PATH.GetShortest(nil, 1, 0.5, 1, 14, 0.5, 6)", "0", "0"},
      {"PATH.IsFinished(1e9)", "1", "1"},
      {"PATH.IsFinished(ToLightUD(12345678))", "1", "1"},
      {"select('#', PATH.GetNextPoint(42))", "6", "6"},
      {"PATH.GetNextPoint(42)", "0", "0"},
      {"select('#', PATH.Release(42))", "0", "0"},
      {"WPT.GetPathsNumber(0, -1)", "0", "0"},
      {"WPT.GetPathsNumber(0, 1e6)", "0", "0"},
      {"WPT.GetPathsNumber(5, 0)", nullptr, "0"},
      {"WPT.GetWaypointByPathNumber(0, 1e6, 0)", "-1", "-1"},
      {"WPT.GetWaypointByPathNumber(0, 0, 1000)", "-1", "-1"},
      // The first pathfinder counts from 1 and reads anything below as 1.
      {"WPT.GetWaypointByPathNumber(0, 0, -1)", "-1", nullptr},
      {"WPT.GetPosition(0, -5)", "0", "0"},
      {"WPT.GetPosition(99, 0)", nullptr, "0"},
      {"select('#', WPT.GetPos(-1))", "0", "0"},
      {"select('#', WPT.GetPos(1e6))", "0", "0"},
  };
  for (const bool second : {true, false}) {
    std::remove((base + ".wps").c_str());
    std::string message;
    ASSERT_TRUE(walkmaptool::WriteWalkMapsOfPack(pack.c_str(), message)) << message;
    if (!second) std::remove((base + ".wps").c_str());
    ASSERT_TRUE(Run("WPT.Load('" + base + ".wpm')"));
    ASSERT_EQ(TheWorld().pathfinder2InUse, second);
    for (const auto& c : kCases) {
      const char* expected = second ? c.second : c.first;
      if (!expected) continue;
      EXPECT_EQ(LuaText(c.expression), expected) << c.expression << (second ? " (second)" : " (first)");
    }
    // The editing functions with the view's switch on the second pathfinder.
    ShowView(second, Vector(0, 1, -10));
    for (const char* call : {"WPT.SetPos(-1, 1, 2, 3)", "WPT.SetPos(1e7, 1, 2, 3)",
                             "WPT.MoveSelected(1, 1, 1)", "WPT.RecalculateSelected()"})
      EXPECT_TRUE(Run(call)) << call;
    EXPECT_TRUE(TheWorld().pathfinder2->CheckStructure());
  }
}

TEST_F(WaypointLibraries, EditingThroughTheActiveView) {
  ShowView(true, Vector(0, 0, -10));
  Pathfinder2& graph = *TheWorld().pathfinder2;
  ASSERT_TRUE(Run("a = WPT.Add() b = WPT.Add()"));
  EXPECT_EQ(LuaText("a"), "0");
  EXPECT_EQ(LuaText("b"), "1");
  EXPECT_EQ(LuaText("WPT.GetPos(a)"), "0.5");
  ASSERT_TRUE(Run("WPT.SetPos(a, 0, 0, 0) WPT.SetPos(b, 3, 0, 0)"));
  EXPECT_EQ(graph[1].pos, Vector(3, 0, 0));
  EXPECT_EQ(LuaText("WPT.Pick(320, 240, 0.5)"), "0");
  EXPECT_EQ(LuaText("WPT.Pick(5, 5, 0.5)"), "-1");
  // Corners in any order.
  EXPECT_EQ(LuaText("WPT.Select(640, 480, 0, 0, 0.5, 1)"), "1");
  EXPECT_TRUE(graph[0].Has(kWaypointSelected) && graph[1].Has(kWaypointSelected));
  ASSERT_TRUE(Run("WPT.MoveSelected(0, 1, 0)"));
  EXPECT_EQ(graph[0].pos, Vector(0, 1, 0));
  EXPECT_EQ(graph.GetUndoList().Size(), 2);
  ASSERT_TRUE(Run("WPT.UnselectAll()"));
  EXPECT_FALSE(graph[0].Has(kWaypointSelected));
  // A new set from picking nothing; switching the picked waypoint's set.
  ASSERT_TRUE(Run("WPT.FastPickCurrentSet(5, 5, 0.5)"));
  EXPECT_EQ(graph.GetCurrentSet(), graph.GetSetCount());
  ASSERT_TRUE(Run("WPT.EnableDisableSet(320, 220, 0.5)"));
  EXPECT_FALSE(graph.SetEnabled(0));
  ASSERT_TRUE(Run("WPT.EnableDisableSet(320, 220, 0.5)"));
  EXPECT_TRUE(graph.SetEnabled(0));
  ASSERT_TRUE(Run("WPT.Select(0, 0, 640, 480, 0.5, 1) WPT.DeleteSelected()"));
  EXPECT_EQ(graph.GetWaypointCount(), 0);

  // The view's switch off: the first pathfinder's default set is edited.
  view->flags = 0;
  ASSERT_TRUE(Run("c = WPT.Add()"));
  EXPECT_EQ(graph.GetWaypointCount(), 0);
  EXPECT_EQ(TheWorld().pathfinder->GetWaypointsInZone(-1)->NumberOfWaypoints(), 1);
}

TEST_F(WaypointLibraries, TheSampleGamesWalkerCrossesTheLevel) {
  LoadSampleLevel();
  std::ifstream file(VEX_SOURCE_DIR "/data/lscripts/walker.lua");
  std::stringstream text;
  text << file.rdbuf();
  ASSERT_TRUE(GScript.DoBuffer(text.str().c_str(), "=walker"));
  ASSERT_TRUE(Run("WPT.Load('" + base + ".wpm')"));
  ASSERT_TRUE(TheWorld().pathfinder2InUse);
  ASSERT_TRUE(Run("w = Walker.New(1.2, 0.5, 1.1, 3) cost = w:GoTo(14.9, 0.5, 6.8)"
                  " crossed, ticks, done = false, 0, false"
                  " while not done and ticks < 2000 do done = w:Tick(0.05) ticks = ticks + 1"
                  "   if w.x > 8.1 and not crossed then crossed = w.z end end"));
  EXPECT_GT(Number("cost"), 0.0);
  EXPECT_EQ(LuaText("done"), "true");
  EXPECT_EQ(LuaText("w.x .. ',' .. w.y .. ',' .. w.z"), "14.9,0.5,6.8");
  // Through the doorway (z 3 .. 5).
  EXPECT_GE(Number("crossed"), 3.0);
  EXPECT_LE(Number("crossed"), 5.0);
  ASSERT_TRUE(Run("w:Release()"));
  EXPECT_EQ(TheWorld().pathfinder2->GetFreePathHandles().size(), 1u);
}

}  // namespace
}  // namespace enginetest
