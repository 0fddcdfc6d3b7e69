// The editor frame's commands on the running sample game (headless, null
// renderer): play from the editor and back, the view's mode bits, and the
// walk-map and waypoint commands on the world's two pathfinders with the
// sample level's walk maps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundClock.h"
#include "core/base/MessageSink.h"
#include "platform/sound/FakeSoundLibrary.h"
#include "editor/frame/FrameCommandIds.h"
#include "editor/frame/FrameCommands.h"
#include "editor/game/HostLuaFunctions.h"
#include "editor/game/PlayFromEditor.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/graph/RaySegment.h"
#include "render/graphics/DeviceView.h"
#include "tests/support/TempFolder.h"
#include "tests/system/SampleGame.h"
#include "world/World.h"

using namespace frame_cmd;

namespace enginetest {
namespace {

// File dialogs answered from a queue (empty: cancelled); other prompts
// take the values queued.
class QueuedWindows : public HeadlessFrameWindows {
 public:
  std::string AskWalkMapFile(bool save, bool second) override {
    asked.push_back(std::string(save ? "save " : "open ") + (second ? "wps" : "wpm"));
    if (files.empty()) return {};
    std::string file = files.front();
    files.erase(files.begin());
    return file;
  }
  bool AskValue(ValuePrompt& prompt) override {
    asked.push_back(prompt.caption);
    if (values.empty()) return false;
    prompt.value = values.front();
    values.erase(values.begin());
    return true;
  }
  void Output(const std::string& text) override { output += text; }
  std::vector<std::string> files;
  std::vector<float> values;
  std::vector<std::string> asked;
  std::string output;
};

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

class FrameOnTheGame : public SampleGameTest {
 protected:
  void SetUp() override {
    SampleGameTest::SetUp();
    RegisterHostLuaFunctions(GScript);
    SetActiveFrameCommands(&commands);
  }
  void TearDown() override {
    SetActiveFrameCommands(nullptr);
    SampleGameTest::TearDown();
  }
  std::string Lua(const std::string& expression) {
    lua_State* L = GScript.GetState();
    const int top = lua_gettop(L);
    std::string text = "<error>";
    if (GScript.DoBuffer(("return tostring(" + expression + ")").c_str(), "=test"))
      text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "<nil>";
    lua_settop(L, top);
    return text;
  }
  Pathfinder2& Second() { return *engine->world->pathfinder2; }
  int SelectedInSecond() {
    int n = 0;
    for (int i = 0; i < Second().GetWaypointCount(); ++i)
      n += Second()[i].Has(kWaypointSelected) ? 1 : 0;
    return n;
  }

  EngineFrameScripts scripts;
  QueuedWindows windows;
  CMainFrameCommands commands{scripts, windows};
};

// The level map's message plays the named level in single player through
// the frame's commands; Pause Level brings the editor back to a stopped
// level, and the next start passes no argument.
TEST_F(FrameOnTheGame, PlayFromTheEditorReachesSinglePlayerAndComesBack) {
  GScript.RegisterFunction("WorldHiddenNow", [](lua_State* L) {
    const DeviceView* view = GEngine->graphics->GetActiveView();
    lua_pushboolean(L, view && (view->flags & kViewWorldHidden) != 0);
    return 1;
  });
  ASSERT_TRUE(Run("started = {} local play = Game.OnPlay "
                  "function Game:OnPlay(fresh) table.insert(started, tostring(fresh)) "
                  "if play then play(self, fresh) end end "
                  "local switch = Game.SwitchPlayerToPhysics "
                  "function Game:SwitchPlayerToPhysics(on) hiddenAtSwitch = WorldHiddenNow() "
                  "switch(self, on) end "
                  "Lev._Name = 'cellar'"));
  HandleMainWindowMessage(kEditorPlayMessage, 1, 0);
  EXPECT_EQ(engine->GetGameState(), kStateSinglePlayer);
  EXPECT_EQ(Lua("WORLD.GetFileName()"), "cellar.mpk");
  EXPECT_EQ(Lua("Player:Exists()"), "true");
  EXPECT_EQ(Lua("started[1]"), "true");
  EXPECT_FALSE(commands.levelStopped);
  EXPECT_FALSE(commands.State(kStartLevel).enabled);
  ASSERT_NE(engine->graphics->GetActiveView(), nullptr);
  EXPECT_EQ(Lua("hiddenAtSwitch"), "true") << "the frame hid the world as the play began";
  EXPECT_FALSE(engine->graphics->GetActiveView()->flags & kViewWorldHidden)
      << "and the sample game shows it once its player stands";
  for (int i = 0; i < 10; ++i) GameTick(1.0f / 60);

  commands.Execute(kPauseLevel);
  EXPECT_EQ(Lua("Game.Active"), "false");
  EXPECT_TRUE(commands.levelStopped);
  EXPECT_TRUE(commands.State(kStartLevel).enabled);
  commands.Execute(kStartLevel);
  EXPECT_EQ(Lua("started[2]"), "nil") << "a second start passes nothing";
  EXPECT_EQ(Lua("table.getn(started)"), "2");
  EXPECT_EQ(windows.output, "");
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
}

// The view-mode items show the active view's bits and flip one each.
TEST_F(FrameOnTheGame, ViewModesShowAndFlipTheViewsBits) {
  DeviceView* view = engine->graphics->GetActiveView();
  ASSERT_NE(view, nullptr);
  for (int id : {kModeVisibility, kModeZones, kModeBoxes, kModeTextures, kModeLightmaps,
                 kModeWireframe, kModeModels, kModeHavokPrimitives, kModeVolumetrics}) {
    SCOPED_TRACE(id);
    const uint32_t bit = 1u << ViewModeBit(id);
    const bool was = (view->flags & bit) != 0;
    EXPECT_EQ(commands.State(id).checked, was);
    commands.Execute(id);
    EXPECT_EQ((view->flags & bit) != 0, !was);
    EXPECT_EQ(commands.State(id).checked, !was);
  }
  for (int id : {kModeMonsterSight, kModePhysicalModel}) {
    const uint32_t before = view->flags;
    commands.Execute(id);
    EXPECT_EQ(view->flags, before);
    EXPECT_FALSE(commands.State(id).checked);
  }
  commands.Execute(kUsePathfinder2);
  EXPECT_TRUE(view->flags & kViewSecondWalkMap);
  EXPECT_TRUE(engine->world->pathfinder2InUse);
  commands.Execute(kUsePathfinder2);
  EXPECT_FALSE(view->flags & kViewSecondWalkMap);
  EXPECT_FALSE(engine->world->pathfinder2InUse);
}

// Load Map and Save Map write the contents and the floors side by side,
// for the first pathfinder (.wpm, .flm) and the second (.wps, .fls); the
// files saved load again.
TEST_F(FrameOnTheGame, LoadAndSaveMapWriteBothFilesOfEitherPathfinder) {
  TempFolder out;
  struct Case {
    bool second;
    const char* source;
    const char* saved;
    const char* floors;
  } const cases[] = {{false, "../Data/maps/tworooms.wpm", "/test.wpm", "/test.flm"},
                     {true, "../Data/maps/tworooms.wps", "/test.wps", "/test.fls"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    if (commands.usePathfinder2 != c.second) commands.Execute(kUsePathfinder2);
    windows.files = {c.source};
    commands.Execute(kLoadMap);
    EXPECT_EQ(windows.output, "");
    if (c.second) {
      EXPECT_GT(Second().GetWaypointCount(), 0);
    }
    boxes.answer = kAnswerYes;
    windows.files = {out.Path() + c.saved};
    commands.Execute(kSaveMap);
    EXPECT_EQ(windows.output, "");
    EXPECT_TRUE(Exists(out.Path() + c.saved));
    EXPECT_TRUE(Exists(out.Path() + c.floors));
    windows.files = {out.Path() + c.saved};
    commands.Execute(kLoadMap);
    EXPECT_EQ(windows.output, "") << "what was saved loads again";
  }
  ASSERT_EQ(boxes.shown.size(), 1u) << "only the second pathfinder asks";
  EXPECT_EQ(boxes.shown[0].text, "Save as Final Build (generate set/portal structures)?");
  EXPECT_TRUE(Second().AutomaticPresent()) << "saved as a final build";

  // Cancelled dialogs do nothing; a file that is not there is named.
  commands.Execute(kLoadMap);
  commands.Execute(kSaveMap);
  EXPECT_EQ(windows.output, "");
  windows.files = {out.Path() + "/missing.wps"};
  commands.Execute(kLoadMap);
  EXPECT_NE(windows.output.find("missing.wps could not be loaded"), std::string::npos)
      << windows.output;
}

// Waypoint commands act only with waypoint editing on; selecting, connecting,
// disconnecting and deleting on the second pathfinder.
TEST_F(FrameOnTheGame, WaypointCommandsSelectConnectAndDeleteOnlyWhileEditing) {
  commands.Execute(kUsePathfinder2);
  windows.files = {"../Data/maps/tworooms.wps"};
  commands.Execute(kLoadMap);
  const int count = Second().GetWaypointCount();
  ASSERT_GT(count, 3);

  // Neither waypoint nor floor editing: nothing happens.
  for (int id : {kSelectAll, kDeleteSelected, kConnectSelected, kCopySelected})
    commands.Execute(id);
  EXPECT_EQ(SelectedInSecond(), 0);
  EXPECT_EQ(Second().GetWaypointCount(), count);

  commands.Execute(kShowWaypoints);
  ASSERT_TRUE(commands.waypointEdit);
  EXPECT_TRUE(engine->graphics->GetActiveView()->flags & kViewPathOption1);
  EXPECT_EQ(Lua("Editor.Modes.OnEnableWaypointsEdit"), "1") << "the scripts are told";
  commands.Execute(kSelectAll);
  EXPECT_EQ(SelectedInSecond(), count);
  commands.Execute(kUnselectAll);
  EXPECT_EQ(SelectedInSecond(), 0);
  commands.Execute(kInvertSelection);
  EXPECT_EQ(SelectedInSecond(), count);
  commands.Execute(kUnselectAll);

  // Three waypoints picked (as the mouse picks them), disconnected from
  // each other, then connected: every ordered pair.
  for (int i = 0; i < 3; ++i) Second().Select(i, true);
  commands.Execute(kDisconnectSelected);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) EXPECT_FALSE(Second().Connected(a, b)) << a << b;
  commands.Execute(kConnectSelected);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      if (a != b) {
        EXPECT_TRUE(Second().Connected(a, b)) << a << b;
      }

  commands.Execute(kCopySelected);
  EXPECT_EQ(Second().GetWaypointCount(), count + 3);
  EXPECT_EQ(SelectedInSecond(), 3) << "the copies are the selection";
  commands.Execute(kDeleteSelected);
  EXPECT_EQ(Second().GetWaypointCount(), count);
  EXPECT_TRUE(Second().CheckStructure());
  EXPECT_EQ(windows.output, "");
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
}

// Clicks in the engine's view pick the waypoint under the pixel while
// waypoint editing is on: a plain click selects it alone, Shift or Ctrl
// adds to the selection, a click on no waypoint clears it; the picked
// pair then connects from the tool bar. Off, a click changes nothing.
TEST_F(FrameOnTheGame, ClicksInTheViewPickWaypointsWhileEditing) {
  commands.Execute(kUsePathfinder2);
  windows.files = {"../Data/maps/tworooms.wps"};
  commands.Execute(kLoadMap);
  // A frame drawn: the view's camera and projection stand.
  for (int i = 0; i < 3; ++i) GameTick(0.05f);
  const Viewport& viewport = engine->graphics->GetActiveView()->viewport;
  ASSERT_GT(viewport.deviceWidth, 0);
  // Two waypoints seen on screen, away from each other and unconnected,
  // and their pixels.
  struct Seen {
    int index, x, y;
  };
  std::vector<Seen> seen;
  for (int i = 0; i < Second().GetWaypointCount(); ++i) {
    int x, y;
    if (raysegment::PointPixel(viewport, Second()[i].pos, x, y) && x > 20 && y > 20 &&
        x < viewport.deviceWidth - 20 && y < viewport.deviceHeight - 20)
      seen.push_back({i, x, y});
  }
  ASSERT_GE(seen.size(), 2u) << "the sample's camera sees its walk map";
  const Seen a = seen.front();
  Seen b = seen.back();
  for (const Seen& s : seen)
    if (!Second().Connected(a.index, s.index) && std::abs(s.x - a.x) + std::abs(s.y - a.y) > 40) b = s;
  ASSERT_NE(a.index, b.index);
  Second().Select(b.index, true);
  EXPECT_EQ(commands.PickWaypointAt(a.x, a.y, false), -1) << "waypoint editing is off";
  EXPECT_EQ(SelectedInSecond(), 1);

  commands.Execute(kShowWaypoints);
  const int first = commands.PickWaypointAt(a.x, a.y, false);
  ASSERT_GE(first, 0);
  EXPECT_TRUE(Second()[first].Has(kWaypointSelected));
  EXPECT_EQ(SelectedInSecond(), 1) << "a plain click selects the one picked alone";
  int x, y;
  ASSERT_TRUE(raysegment::PointPixel(viewport, Second()[first].pos, x, y));
  EXPECT_LE(std::abs(x - a.x) + std::abs(y - a.y), 2) << "the waypoint under the pixel";

  const int second = commands.PickWaypointAt(b.x, b.y, true);
  ASSERT_GE(second, 0);
  ASSERT_NE(second, first);
  EXPECT_EQ(SelectedInSecond(), 2) << "Shift or Ctrl adds to the selection";
  commands.Execute(kConnectSelected);
  EXPECT_TRUE(Second().Connected(first, second)) << "the tool bar's Connect/Disconnect";
  EXPECT_TRUE(Second().Connected(second, first));

  // A click on the ceiling, far above the floor's waypoints: the selection
  // is cleared.
  EXPECT_EQ(commands.PickWaypointAt(viewport.deviceWidth / 2, 0, false), -1);
  EXPECT_EQ(SelectedInSecond(), 0);

  // The first pathfinder picks in the camera's set the same way.
  commands.Execute(kUsePathfinder2);
  windows.files = {"../Data/maps/tworooms.wpm"};
  commands.Execute(kLoadMap);
  WaypointSet* set = engine->world->pathfinder->GetCurrentWaypointSet();
  ASSERT_NE(set, nullptr);
  int shown = -1, x1 = 0, y1 = 0;
  for (int i = 0; i < set->NumberOfWaypoints() && shown < 0; ++i)
    if (raysegment::PointPixel(viewport, (*set)[i], x1, y1) && x1 > 20 && y1 > 20 &&
        x1 < viewport.deviceWidth - 20 && y1 < viewport.deviceHeight - 20)
      shown = i;
  ASSERT_GE(shown, 0);
  const int picked = commands.PickWaypointAt(x1, y1, false);
  ASSERT_GE(picked, 0);
  EXPECT_TRUE(set->IsSelected(picked));
  EXPECT_EQ(windows.output, "");
}

// With the first pathfinder in use the set commands, Merge Map and Merge
// Close Waypoints do nothing; Select Outside of Current Zone on the second
// asks and then does nothing.
TEST_F(FrameOnTheGame, SecondPathfinderCommandsDoNothingOnTheFirst) {
  commands.Execute(kUsePathfinder2);
  windows.files = {"../Data/maps/tworooms.wps"};
  commands.Execute(kLoadMap);
  commands.Execute(kUsePathfinder2);
  ASSERT_FALSE(commands.usePathfinder2);
  commands.Execute(kShowWaypoints);
  for (int i = 0; i < Second().GetWaypointCount(); ++i) Second().Select(i, true);
  const Pathfinder2 before = Second();
  windows.asked.clear();
  windows.values = {5.0f};
  for (int id : {kGenerateAutomatic, kSetFromSelected, kNewSetFromSelected, kExpandSet,
                 kContractSet, kValidateSets, kMergeSets, kMoveToCurrentSet, kSelectAllInSet,
                 kUnselectAllInSet, kViewMore, kViewLess, kUndoDisplacement, kDrawDisabledSets,
                 kEnableAllSets, kDisableAllSets, kMergeClose, kRandomizeSets, kMergeMap}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(commands.Execute(id));
  }
  EXPECT_EQ(Second().GetWaypointCount(), before.GetWaypointCount());
  EXPECT_EQ(Second().GetSetCount(), before.GetSetCount());
  EXPECT_EQ(Second().GetViewLimits(), before.GetViewLimits());
  EXPECT_EQ(SelectedInSecond(), before.GetWaypointCount());
  EXPECT_TRUE(windows.asked.empty()) << "no prompt, no file dialog";

  commands.Execute(kUsePathfinder2);
  windows.values = {3.0f};
  commands.Execute(kSelectOutsideZone);
  EXPECT_EQ(windows.asked, std::vector<std::string>{"Select Waypoints Outside of Current Zone"});
  EXPECT_EQ(SelectedInSecond(), before.GetWaypointCount());
  EXPECT_EQ(commands.outsideZone.value, 3.0f);
}

// Disable Audio mutes the sound engine; enabling it again gives full
// volume, whatever the volume was before.
TEST_F(FrameOnTheGame, DisableAudioMutesThenGivesFullVolume) {
  FakeSoundLibrary library;
  ManualSoundClock soundClock;
  MilesEngine sound(library, soundClock);
  sound.SetMasterVolumeLevel(0.4f);
  engine->sound = &sound;
  commands.Execute(kDisableAudio);
  // Asked for 0, the sound engine keeps its least level (the effects
  // volume keeps its ratio to the master level through it).
  EXPECT_NEAR(sound.GetMasterVolumeLevel(), 0.0f, 1e-3f);
  EXPECT_TRUE(commands.State(kDisableAudio).checked);
  commands.Execute(kDisableAudio);
  EXPECT_FLOAT_EQ(sound.GetMasterVolumeLevel(), 1.0f);
  EXPECT_FALSE(commands.State(kDisableAudio).checked);
  engine->sound = nullptr;
}

}  // namespace
}  // namespace enginetest
