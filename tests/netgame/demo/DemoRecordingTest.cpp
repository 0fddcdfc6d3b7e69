// The demo recorder on a world, a camera and a clock of the test's own,
// driven through the console's Lua demo functions where the scripts would
// drive it. Recordings go to a temporary folder's "Recordings/".
#include <algorithm>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "netgame/demo/DemoLinks.h"
#include "netgame/demo/DemoRecording2.h"
#include "render/camera/Camera.h"
#include "system/links/EngineLinks.h"
#include "tests/support/EffectGraphics.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/decals/Decal.h"
#include "world/entities/Entity.h"
#include "world/entities/EntityRecords.h"
#include "world/level/WorldMesh.h"

namespace {

uint32_t gNow = 5000;
uint32_t TestClock() { return gNow; }

// The two ways a demo is played: read whole into memory, or streamed from
// the disk as demos over the in-memory limit are (the limit lowered).
const struct PlaybackPath {
  const char* what;
  int32_t limit;
  bool inMemory;
} kPaths[] = {{"in memory", DemoRecording2::kMaxInMemory, true}, {"streamed", 0, false}};

// A sound link that writes one marker byte per block and checks it back,
// logging each call.
class MarkerSound : public DemoSoundLink {
 public:
  std::vector<std::string> calls;
  bool BeginRecording(GFile* file) override {
    calls.push_back("begin-record");
    return file->Write("S", 1) > 0;
  }
  bool BeginPlaying(GFile* file, bool silent) override {
    calls.push_back(silent ? "begin-play silent" : "begin-play");
    char c = 0;
    return file->Read(&c, 1) == 1 && c == 'S';
  }
  bool WriteFrame(GFile* file) override {
    calls.push_back("write");
    return file->Write("f", 1) > 0;
  }
  bool ReadFrame(GFile* file, bool silent) override {
    calls.push_back(silent ? "skip" : "replay");
    char c = 0;
    return file->Read(&c, 1) == 1 && c == 'f';
  }
  void End() override { calls.push_back("end"); }
};

constexpr const char* kScripts = R"(
ZJ_VERSION = "1.00"
ZJ_NETVERSION = "n7"
Messages = {}
CONSOLE.AddMessage = function(text) Messages[#Messages + 1] = text end
MapName = ""
Loaded = {}
function Game_DemoGetMapName() return MapName end
function Game_DemoLoadLevel(name) Loaded[#Loaded + 1] = name end
Game = {}
function Game:RecordPlayers() CONSOLE.DemoRecordPlayer(1, 2, 3, 4) end
function Game:NewLevel() end
function GlobalAIDisable() end
Hud = {}
Cfg = {AmbientVolume = 50, MusicVolume = 50}
)";

class DemoRecordingTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bin.entered);
    ASSERT_TRUE(GScript.Init());
    ASSERT_TRUE(GScript.DoBuffer(kScripts, "=demotest"));
    previousSound = SetDemoSoundLink(&sound);
    ASSERT_TRUE(GetEngineLinks().network->DemoRecorder(true));
    gDemoRec->sources = {&world, &camera, TestClock};
    GEngineLog.SetCapture(&logLines);
    GEngineLog.SetTerminal(false);
    gNow = 5000;
  }
  void TearDown() override {
    gDemoRec->Stop();
    GetEngineLinks().network->DestroyDemoRecorder();
    SetDemoSoundLink(previousSound);
    GEngineLog.SetCapture(nullptr);
    GEngineLog.SetTerminal(true);
    world.Release();
    GScript.Release();
  }

  void Lua(const std::string& chunk) { ASSERT_TRUE(GScript.DoBuffer(chunk.c_str(), "=test")); }
  std::string LuaText(const std::string& expression) {
    lua_State* L = GScript.GetState();
    const int top = lua_gettop(L);
    std::string out = "error";
    if (GScript.DoBuffer(("return tostring(" + expression + ")").c_str(), "=test"))
      out = lua_tostring(L, -1);
    lua_settop(L, top);
    return out;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    const int n = std::stoi(LuaText("#Messages"));
    for (int i = 1; i <= n; ++i) out.push_back(LuaText("Messages[" + std::to_string(i) + "]"));
    Lua("Messages = {}");
    return out;
  }

  // One engine frame ms after the last.
  void Frame(uint32_t ms) {
    gNow += ms;
    GetEngineLinks().network->UpdateDemoRecorder();
  }
  Entity* Billboard(const char* name, const Vector& at) {
    Entity* e = world.CreateEntity(kEntityBillboard, "flare", name, 1.0f, false);
    world.AddEntity(e);
    e->SetPosition(at);
    return e;
  }
  std::string DemoBytes(const char* name) {
    return TempFolder::Read(temp / (std::string("Recordings/") + name + ".zjd"));
  }
  void WriteDemo(const char* name, const std::string& bytes) {
    temp.Write(std::string("Recordings/") + name + ".zjd", bytes);
  }
  // Plays the demo to its end, one engine frame of ms each; the frames it
  // took (capped).
  int PlayToEnd(uint32_t ms = 40) {
    int frames = 0;
    while (gDemoRec->IsPlaying() && frames < 100000) {
      Frame(ms);
      ++frames;
    }
    return frames;
  }

  TempFolder temp;
  std::string binPath = temp.MakeFolders("Bin");
  ScopedDirectory bin{binPath};
  World world;
  Camera camera;
  MarkerSound sound;
  DemoSoundLink* previousSound = nullptr;
  std::vector<std::string> logLines;
};

TEST_F(DemoRecordingTest, FramesAreTakenFortyMillisecondsApart) {
  const struct {
    uint32_t step;
    int updates;
    float frames;
  } cases[] = {{39, 2, 1}, {40, 2, 2}, {10, 8, 2}, {20, 8, 4}, {1000, 3, 3}};
  for (const auto& c : cases) {
    Lua("CONSOLE.DemoRecord('pace')");
    ASSERT_TRUE(gDemoRec->IsRecording());
    Frame(0);  // the time base
    for (int i = 0; i < c.updates; ++i) Frame(c.step);
    Lua("CONSOLE.DemoStop()");
    Lua("CONSOLE.DemoPlay('pace', true)");
    ASSERT_TRUE(gDemoRec->IsPlaying());
    PlayToEnd(0);
    // No time passed: the figure is the frame count times 1000.
    EXPECT_FLOAT_EQ(gDemoRec->GetFPS(), c.frames * 1000.0f) << c.step << " x " << c.updates;
    const std::vector<std::string> messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(),
              "TimeDemo FPS: " + std::to_string(int(c.frames * 1000)) + ".00");
  }
}

// No frame is taken while the main menu is up, and the recording's clock
// starts at the first engine frame without it: a frame that falls due under
// the menu waits for the menu to close.
TEST_F(DemoRecordingTest, NoFrameIsTakenWhileTheMainMenuIsUp) {
  struct MenuUi : InterfaceLink {
    bool menu = false;
    bool IsScreenActive(GraphicsDevice*, GameScreen screen) override {
      return menu && screen == GameScreen::Menu;
    }
  } ui;
  EffectGraphics graphics;  // the menu is asked of the engine's graphics device
  ASSERT_TRUE(graphics.Ready());
  EngineLinks links = GetEngineLinks();
  links.ui = &ui;
  const EngineLinks before = SetEngineLinks(links);
  const struct {
    bool menu;
    uint32_t ms;
    int frames;
  } steps[] = {
      {true, 0, 0},    {true, 40, 0},   {true, 40, 0},  // up from the start
      {false, 10, 0},                                   // the clock starts
      {false, 40, 1},                                   // stamped 40
      {true, 40, 1},   {true, 40, 1},                   // due under the menu
      {false, 10, 2},                                   // stamped 130
      {false, 39, 2},  {false, 1, 3},                   // stamped 170
  };
  Lua("CONSOLE.DemoRecord('menu')");
  for (size_t i = 0; i < std::size(steps); ++i) {
    ui.menu = steps[i].menu;
    Frame(steps[i].ms);
    EXPECT_EQ(gDemoRec->FrameCount(), steps[i].frames) << "step " << i;
  }
  Lua("CONSOLE.DemoStop()");
  SetEngineLinks(before);
  // The header (the texts "1.00" and "n7", the sound's mark) takes 19
  // bytes, each frame of this empty world 54; a frame's stamp follows its
  // first byte.
  const std::string bytes = DemoBytes("menu");
  ASSERT_EQ(bytes.size(), 19u + 3 * 54u);
  const uint32_t stamps[] = {40, 130, 170};
  for (size_t k = 0; k < std::size(stamps); ++k) {
    uint32_t stamp = 0;
    std::memcpy(&stamp, bytes.data() + 19 + 54 * k + 1, 4);
    EXPECT_EQ(stamp, stamps[k]) << "frame " << k;
  }
}

// What the recording saw, frame by frame, comes back in the player's world:
// entities made, moved, hidden and deleted, and the camera.
TEST_F(DemoRecordingTest, PlaybackRecreatesEveryRecordedFrame) {
  struct Seen {
    Vector camera;
    float fov;
    std::vector<std::pair<int, Vector>> shown;  // id, position
  };
  std::vector<Seen> recorded;
  Lua("CONSOLE.DemoRecord('run')");
  Frame(0);
  Entity* a = Billboard("a", Vector(1, 2, 3));
  Entity* b = nullptr;
  for (int i = 0; i < 12; ++i) {
    a->SetPosition(Vector(1.0f + float(i), 2, 3.0f - 0.5f * float(i)));
    if (i == 3) b = Billboard("b", Vector(-4, 0, 0));
    if (b) b->SetPosition(Vector(-4, float(i), 0));
    if (i == 6) b->EnableDraw(false);
    if (i == 8) b->EnableDraw(true);
    if (i == 10) {
      world.DeleteEntity(b);
      b = nullptr;
    }
    camera.SetPosition(Vector(float(i), 10, 0));
    camera.SetRotation(Vector(float(i * 10), 5, 0));
    camera.SetFOV(70.0f + float(i));
    Frame(40);
    Seen seen{camera.GetPosition(), camera.GetFOV(), {}};
    for (int id = 1; id < world.IdTableSize(); ++id)
      if (Entity* e = world.GetEntityByIndex(id); e && !(e->flags & kEntityHidden))
        seen.shown.push_back({id, e->GetPosition()});
    recorded.push_back(seen);
  }
  Lua("CONSOLE.DemoStop()");
  ASSERT_EQ(Messages(), std::vector<std::string>{});

  for (const PlaybackPath& path : kPaths) {
    SCOPED_TRACE(path.what);
    world.Release();
    camera = Camera();
    gDemoRec->inMemoryLimit = path.limit;
    Lua("CONSOLE.DemoPlay('run')");
    ASSERT_TRUE(gDemoRec->IsPlaying());
    EXPECT_EQ(gDemoRec->PlayingFromMemory(), path.inMemory);
    EXPECT_EQ(sound.calls.back(), "begin-play");
    Frame(0);
    for (size_t f = 0; f < recorded.size(); ++f) {
      // Each frame is due 40 ms after the one before.
      while (gDemoRec->IsPlaying() && camera.GetFOV() != recorded[f].fov) Frame(10);
      ASSERT_TRUE(gDemoRec->IsPlaying()) << "frame " << f;
      EXPECT_EQ(camera.GetRawPosition(), recorded[f].camera) << "frame " << f;
      std::vector<std::pair<int, Vector>> shown;
      for (int id = 1; id < world.IdTableSize(); ++id)
        if (Entity* e = world.GetEntityByIndex(id); e && !(e->flags & kEntityHidden))
          shown.push_back({id, e->GetPosition()});
      ASSERT_EQ(shown.size(), recorded[f].shown.size()) << "frame " << f;
      for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].first, recorded[f].shown[i].first) << "frame " << f;
        EXPECT_EQ(shown[i].second, recorded[f].shown[i].second) << "frame " << f;
      }
    }
    PlayToEnd();
    EXPECT_FALSE(gDemoRec->StoppedOnDamage());
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(sound.calls.back(), "end");
  }
}

// A demo many times longer than the piece the player reads at a time comes
// into memory whole, its last piece a part one: every frame plays back as
// recorded, from memory as streamed.
TEST_F(DemoRecordingTest, ALongDemoPlaysBackWholeFromMemoryAndStreamed) {
  Lua("CONSOLE.DemoRecord('long')");
  Frame(0);
  std::vector<Entity*> boards;
  std::vector<int> ids;
  for (int i = 0; i < 48; ++i) {
    boards.push_back(Billboard(("b" + std::to_string(i)).c_str(), Vector(float(i), 0, 0)));
    ids.push_back(boards.back()->id);
  }
  std::vector<std::vector<Vector>> recorded;
  for (int f = 0; f < 30; ++f) {
    std::vector<Vector> at;
    for (size_t i = 0; i < boards.size(); ++i) {
      boards[i]->SetPosition(Vector(float(i), float(f) * 0.25f, -0.5f * float(i) + float(f)));
      at.push_back(boards[i]->GetPosition());
    }
    Frame(40);
    recorded.push_back(at);
  }
  Lua("CONSOLE.DemoStop()");
  const size_t size = DemoBytes("long").size();
  ASSERT_GT(size, 80000u);
  ASSERT_NE(size % 4096, 0u);
  for (const PlaybackPath& path : kPaths) {
    SCOPED_TRACE(path.what);
    world.Release();
    gDemoRec->inMemoryLimit = path.limit;
    Lua("CONSOLE.DemoPlay('long', true)");
    ASSERT_TRUE(gDemoRec->IsPlaying());
    EXPECT_EQ(gDemoRec->PlayingFromMemory(), path.inMemory);
    for (size_t f = 0; f < recorded.size(); ++f) {
      Frame(0);
      ASSERT_TRUE(gDemoRec->IsPlaying()) << "frame " << f;
      for (size_t i = 0; i < ids.size(); ++i) {
        Entity* e = world.GetEntityByIndex(ids[i]);
        ASSERT_NE(e, nullptr) << "frame " << f << ", board " << i;
        EXPECT_EQ(e->GetPosition(), recorded[f][i]) << "frame " << f << ", board " << i;
      }
    }
    PlayToEnd(0);
    EXPECT_FALSE(gDemoRec->StoppedOnDamage());
    const std::vector<std::string> messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "TimeDemo FPS: 30000.00");
  }
}

// The recorder forgets what it recorded when a recording ends: the next
// recording of the same world creates every entity again (else its playback
// in a fresh world would have nothing to move), and an entity deleted
// during the first is not listed in the second.
TEST_F(DemoRecordingTest, ASecondRecordingOfTheSameWorldCreatesItsEntitiesAgain) {
  Entity* a = Billboard("a", Vector(1, 2, 3));
  Entity* b = Billboard("b", Vector(4, 5, 6));
  Lua("CONSOLE.DemoRecord('first')");
  Frame(0);
  Frame(40);
  world.DeleteEntity(b);
  Frame(40);
  Lua("CONSOLE.DemoStop()");
  Lua("CONSOLE.DemoRecord('second')");
  Frame(0);
  a->SetPosition(Vector(7, 8, 9));
  Frame(40);
  Frame(40);
  Lua("CONSOLE.DemoStop()");

  const int aId = a->id;
  world.Release();
  Lua("CONSOLE.DemoPlay('second', true)");
  Frame(0);
  Entity* played = world.GetEntityByIndex(aId);
  ASSERT_NE(played, nullptr);
  EXPECT_EQ(played->name, String("a"));
  EXPECT_EQ(played->GetPosition(), Vector(7, 8, 9));
  int entities = 0;
  for (int id = 1; id < world.IdTableSize(); ++id) entities += world.GetEntityByIndex(id) ? 1 : 0;
  EXPECT_EQ(entities, 1);
  PlayToEnd(0);
  EXPECT_FALSE(gDemoRec->StoppedOnDamage());
}

// A recording plays into the world as it is: what the scripts made at the
// ids the recording gives its entities (a region here, which no record
// replaces) moves to new ids out of their way and lives on.
TEST_F(DemoRecordingTest, WhatHoldsARecordedIdMovesOutOfItsWay) {
  Entity* a = Billboard("a", Vector(1, 2, 3));
  Lua("CONSOLE.DemoRecord('taken')");
  Frame(0);
  Frame(40);
  Lua("CONSOLE.DemoStop()");
  const int aId = a->id;
  world.Release();
  Entity* held = nullptr;
  while (world.IdTableSize() <= aId || !world.GetEntityByIndex(aId)) {
    held = world.CreateEntity(kEntityRegion, "", "the scripts' own", 1.0f, false);
    ASSERT_NE(held, nullptr);
    world.AddEntity(held);
  }
  ASSERT_EQ(held->id, aId);
  Lua("CONSOLE.DemoPlay('taken', true)");
  Frame(0);
  Entity* played = world.GetEntityByIndex(aId);
  ASSERT_NE(played, nullptr);
  EXPECT_EQ(played->name, String("a"));
  EXPECT_NE(held->id, aId);
  EXPECT_EQ(world.GetEntityByIndex(held->id), held);
  PlayToEnd(0);
  EXPECT_FALSE(gDemoRec->StoppedOnDamage());
}

TEST_F(DemoRecordingTest, OnlyTheVersionDecidesWhetherARecordingPlays) {
  Lua("CONSOLE.DemoRecord('v')");
  Frame(0);
  Frame(40);
  Lua("CONSOLE.DemoStop()");
  Lua("ZJ_NETVERSION = 'other'");
  String error;
  EXPECT_TRUE(gDemoRec->StartPlaying("v", &error, false, false));
  gDemoRec->Stop();
  EXPECT_EQ(error.Len(), 0);
  Messages();
  Lua("ZJ_VERSION = '1.01'");
  EXPECT_FALSE(gDemoRec->StartPlaying("v", &error, false, false));
  EXPECT_TRUE(gDemoRec->IsIdle());
  EXPECT_EQ(error, String("Vexador can't play this recording. This Vexador version differs from "
                          "the one that it was recorded in.\n"));
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Vexador can't play this recording. This Vexador version differs from "
                            "the one that it was recorded in."});
}

// A map name goes into the file only when it changes, and comes back to the
// scripts as a call's argument, whatever it holds.
TEST_F(DemoRecordingTest, MapNamesReachTheScriptsAsArguments) {
  const char* names[] = {"", "level1", "a'); Loaded = nil; ('", "two\nlines"};
  for (const char* name : names) {
    lua_State* L = GScript.GetState();
    lua_pushstring(L, name);
    lua_setglobal(L, "MapName");
    Lua("Loaded = {}");
    Lua("CONSOLE.DemoRecord('map')");
    Frame(0);
    for (int i = 0; i < 3; ++i) Frame(40);
    Lua("CONSOLE.DemoStop()");
    Lua("CONSOLE.DemoPlay('map', true)");
    PlayToEnd();
    EXPECT_EQ(LuaText("#Loaded"), *name ? "1" : "0") << name;
    if (*name) {
      EXPECT_EQ(LuaText("Loaded[1]"), name);
    }
  }
}

TEST_F(DemoRecordingTest, SpeedStaysWithinItsRangeAndScalesTheWait) {
  const struct {
    float value;
    float after;
  } cases[] = {{0.4f, 1.0f}, {4.5f, 1.0f}, {4.0f, 4.0f}, {0.5f, 0.5f}, {2.0f, 2.0f}};
  for (const auto& c : cases) {
    gDemoRec->SetSpeed(1.0f);
    gDemoRec->SetSpeed(c.value);
    EXPECT_EQ(gDemoRec->GetSpeed(), c.after) << c.value;
  }
  // A frame stamped 1000 ms plays 500 ms after the time base at speed 2.
  Lua("CONSOLE.DemoRecord('speed')");
  Frame(0);
  camera.SetFOV(45.0f);
  Frame(1000);
  camera.SetFOV(33.0f);
  Frame(1000);
  Lua("CONSOLE.DemoStop()");
  camera.SetFOV(90.0f);
  Lua("CONSOLE.DemoPlay('speed')");
  GetEngineLinks().network->SetDemoPlaySpeed(2.0f);
  EXPECT_EQ(GetEngineLinks().network->GetDemoPlaySpeed(), 2.0f);
  Frame(0);
  Frame(499);
  EXPECT_EQ(camera.GetFOV(), 90.0f);
  Frame(1);
  EXPECT_EQ(camera.GetFOV(), 45.0f);
  // The second frame (2000 ms) is 500 ms of play later.
  Frame(499);
  EXPECT_EQ(camera.GetFOV(), 45.0f);
  Frame(1);
  EXPECT_EQ(camera.GetFOV(), 33.0f);
}

// A write that fails stops the recording and says so on the console and in
// the log; the recorder is idle and can start again.
TEST_F(DemoRecordingTest, AFailedWriteStopsTheRecordingWithAMessage) {
  // A disk that takes 64 KiB and no more: files stop growing there.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Lua("CONSOLE.DemoRecord('full')");
  Frame(0);
  for (int i = 0; i < 200; ++i) Billboard("many", Vector(float(i), 0, 0));
  int frames = 0;
  while (gDemoRec->IsRecording() && frames < 1000) {
    Frame(40);
    ++frames;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_TRUE(gDemoRec->IsIdle());
  EXPECT_LT(frames, 1000);
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Couldn't write the recording file! Recording stopped."});
  ASSERT_EQ(logLines.size(), 1u);
  EXPECT_NE(logLines[0].find("writing the recording failed"), std::string::npos);
  // Names that are no plain file name open nothing.
  for (const char* name : {"../escape", "a/b", "", ".."}) {
    gDemoRec->StartRecording(name);
    EXPECT_TRUE(gDemoRec->IsIdle()) << name;
  }
  EXPECT_EQ(Messages().size(), 4u);
}

// The visibility pass's counter, as the scene answers it.
class FixedScene : public DemoSceneLink {
 public:
  int32_t counter = 5;
  int32_t VisCounter() override { return counter; }
};

// Which entities a frame lists and with what: "player_box" models never,
// other models and billboards with their creation record first, then with
// an update while the visibility pass sees them and drawing is on; playback
// hides one the frame lists without an update.
TEST_F(DemoRecordingTest, FramesListTheFilteredEntitiesAndUpdateOnlyWhatIsSeen) {
  FixedScene scene;
  DemoSceneLink* previous = SetDemoSceneLink(&scene);
  Entity* box = world.CreateEntity(kEntityModel, "player_box", "me", 1.0f, false);
  Entity* figure = world.CreateEntity(kEntityModel, "figure", "walker", 1.0f, false);
  world.AddEntity(box);
  world.AddEntity(figure);
  Entity* seen = Billboard("seen", Vector(1, 0, 0));
  Entity* unseen = Billboard("unseen", Vector(2, 0, 0));
  Entity* dark = Billboard("dark", Vector(3, 0, 0));
  dark->EnableDraw(false);
  for (Entity* e : {box, figure, seen, unseen, dark}) e->visibleStamp = 5;
  unseen->visibleStamp = 4;
  Lua("CONSOLE.DemoRecord('filter')");
  Frame(0);
  Frame(40);
  const auto Ids = [] {
    std::vector<int> ids;
    for (int i = 0; i < gDemoRec->FrameUpdateIds().Size(); ++i)
      ids.push_back(gDemoRec->FrameUpdateIds()[i]);
    return ids;
  };
  // The first frame creates every listed entity, seen or not.
  EXPECT_EQ(Ids(), (std::vector<int>{figure->id, seen->id, unseen->id, dark->id}));
  seen->SetPosition(Vector(1, 1, 1));
  unseen->SetPosition(Vector(2, 2, 2));
  Frame(40);
  EXPECT_EQ(Ids(), (std::vector<int>{figure->id, seen->id}));
  Lua("CONSOLE.DemoStop()");
  SetDemoSceneLink(previous);

  world.Release();
  Lua("CONSOLE.DemoPlay('filter', true)");
  Frame(0);
  Frame(0);
  Entity* played[5] = {};
  for (int id = 1; id < 6; ++id) played[id - 1] = world.GetEntityByIndex(id);
  EXPECT_EQ(played[0], nullptr) << "player_box";
  ASSERT_NE(played[1], nullptr);
  EXPECT_EQ(played[1]->fileName, String("figure"));
  ASSERT_NE(played[3], nullptr);
  EXPECT_EQ(played[3]->name, String("unseen"));
  EXPECT_EQ(played[2]->GetPosition(), Vector(1, 1, 1));
  EXPECT_EQ(played[3]->GetPosition(), Vector(2, 0, 0));
  EXPECT_TRUE(played[3]->flags & kEntityHidden);
  EXPECT_TRUE(played[4]->flags & kEntityHidden);
  EXPECT_FALSE(played[2]->flags & kEntityHidden);
  PlayToEnd(0);
  EXPECT_FALSE(gDemoRec->StoppedOnDamage());
}

// A level's floor (y = 0, x and z from 0 to 10): a mesh of the level, which
// recordings leave out.
WorldMesh* Floor(World& world) {
  WorldMesh* floor = levelmesh::Make("floor", {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}},
                                     {0, 2, 1, 0, 3, 2});
  floor->packIndex = 0;
  world.AddEntity(floor);
  return floor;
}

// A decal goes into the frame that spawns it, whole, and into no later one;
// playback makes it at its id on the level's mesh with the same mark (its
// own size factor, the triangles its spawn clipped, its box and texture).
// A model's "shadow" decal is never recorded.
TEST_F(DemoRecordingTest, DecalsPlayBackAsTheyWereSpawnedAndShadowsAreLeftOut) {
  EffectGraphics graphics;
  ASSERT_TRUE(graphics.Ready());
  WorldMesh* floor = Floor(world);
  Lua("CONSOLE.DemoRecord('marks')");
  Frame(0);
  Frame(40);
  const auto Spawned = [&](const char* file, const char* name, float size, const Vector& at) {
    Decal* decal = world.CreateEntity(kEntityDecal, file, name, 1.0f, false)->AsDecal();
    world.AddEntity(decal);
    decal->SetScale(size);
    decal->SetTexture("burn");
    decal->SetAlpha(0x80FFFFFF);
    EXPECT_TRUE(decal->Spawn(floor, at, Vector(0, -1, 0), Vector(1, 0, 0), Vector(0, 0, 1)));
    return decal;
  };
  Decal* scorch = Spawned("scorch", "mark", 2.5f, Vector(3, 0, 4));
  Decal* shadow = Spawned("shadow", "under", 1.0f, Vector(6, 0, 6));
  ASSERT_GT(scorch->VertexCount(), 0);
  ASSERT_GT(shadow->VertexCount(), 0);
  const auto Ids = [] {
    std::vector<int> ids;
    for (int i = 0; i < gDemoRec->FrameUpdateIds().Size(); ++i)
      ids.push_back(gDemoRec->FrameUpdateIds()[i]);
    return ids;
  };
  Frame(40);
  EXPECT_EQ(Ids(), std::vector<int>{scorch->id});
  Frame(40);
  EXPECT_EQ(Ids(), std::vector<int>{});
  Lua("CONSOLE.DemoStop()");
  ASSERT_EQ(Messages(), std::vector<std::string>{});
  const int id = scorch->id;
  std::vector<Vector> recorded;
  for (int i = 0; i < scorch->VertexCount(); ++i) recorded.push_back(scorch->VertexAt(i).position);
  const Matrix spawnMatrix = scorch->GetSpawnMatrix();
  const Matrix worldMatrix = scorch->worldMatrix;
  const BoundingBox box = scorch->worldBox;

  world.Release();
  floor = Floor(world);
  Lua("CONSOLE.DemoPlay('marks', true)");
  ASSERT_TRUE(gDemoRec->IsPlaying());
  for (int i = 0; i < 3; ++i) Frame(0);
  EXPECT_FALSE(gDemoRec->StoppedOnDamage());
  Entity* played = world.GetEntityByIndex(id);
  ASSERT_NE(played, nullptr);
  Decal* decal = played->AsDecal();
  ASSERT_NE(decal, nullptr);
  EXPECT_EQ(decal->name, String("mark"));
  EXPECT_EQ(decal->fileName, String("scorch"));
  EXPECT_EQ(decal->decalScale, 2.5f);
  EXPECT_EQ(decal->ownTextureName, String("burn"));
  EXPECT_EQ(decal->alpha, 0x80FFFFFFu);
  EXPECT_EQ(decal->GetParent(), floor);
  EXPECT_EQ(std::memcmp(&decal->GetSpawnMatrix(), &spawnMatrix, sizeof(Matrix)), 0);
  EXPECT_EQ(std::memcmp(&decal->worldMatrix, &worldMatrix, sizeof(Matrix)), 0);
  EXPECT_EQ(decal->worldBox.Min(), box.min);
  EXPECT_EQ(decal->worldBox.Max(), box.max);
  ASSERT_EQ(decal->VertexCount(), int(recorded.size()));
  for (int i = 0; i < decal->VertexCount(); ++i)
    EXPECT_EQ(decal->VertexAt(i).position, recorded[size_t(i)]) << i;
  int decals = 0;
  for (int i = 1; i < world.IdTableSize(); ++i)
    if (Entity* e = world.GetEntityByIndex(i); e && e->kind == kEntityDecal) ++decals;
  EXPECT_EQ(decals, 1) << "the shadow stays out";
  PlayToEnd(0);
  EXPECT_FALSE(gDemoRec->StoppedOnDamage());
}

// Hand-made demo bytes.
struct Wire {
  std::string s;
  template <class T>
  Wire& Put(T value) {
    s.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  Wire& Raw(const std::string& text) {
    s += text;
    return *this;
  }
};

std::string Header() {
  return Wire().Put<uint32_t>(4).Raw("1.00").Put<uint32_t>(2).Raw("n7").Put<int32_t>(0).Raw("S").s;
}

// A frame's head and its free-camera view record.
std::string FrameHead(uint32_t time) {
  Wire b;
  b.Put<uint8_t>(0).Put<uint32_t>(time).Put<uint8_t>(0).Put<int32_t>(-1);
  for (int i = 0; i < 7; ++i) b.Put<float>(1.0f);
  return b.Put<uint8_t>(0).Put<uint8_t>(0).Put<uint8_t>(0).Put<float>(0.0f).s;
}

// A base update record of the right size, as the entity writes it.
std::string UpdateRecord(int32_t count = 50) {
  Wire b;
  b.Put<int32_t>(count).Put<uint32_t>(0);
  for (int i = 0; i < 8; ++i) b.Put<float>(0.0f);
  b.Put<uint8_t>(0).Put<float>(-1.0f).Put<float>(0.5f).Put<int32_t>(1).Put<uint8_t>(0);
  return b.s;
}

std::string Entry(uint32_t id, uint8_t kind, uint8_t isNew, uint8_t update) {
  return Wire().Put(id).Put(kind).Put(isNew).Put(update).s;
}

std::string Creation(uint8_t nameLength, const std::string& name) {
  return Wire()
      .Put<uint8_t>(5)
      .Raw("flare")
      .Put(nameLength)
      .Raw(name)
      .Put<float>(1.0f)
      .Put<uint32_t>(0)
      .Put<float>(-1.0f)
      .Put<float>(0.5f)
      .Put<int32_t>(1)
      .s;
}

std::string Count(int32_t n) { return Wire().Put(n).s; }
const std::string kNoEntities = Count(0);
const std::string kNoDeletions = Count(0);
const std::string kSound = "f";

// A file from outside is never trusted: every damaged one stops the
// playback with a message, and the game goes on.
TEST_F(DemoRecordingTest, HostileFilesStopPlaybackWithAMessage) {
  const std::string good = FrameHead(0) + kNoEntities + kNoDeletions + kSound;
  const struct {
    const char* what;
    std::string bytes;
  } damaged[] = {
      {"frame mark 7", Header() + good + Wire().Put<uint8_t>(7).s},
      {"map count -1", Header() + Wire().Put<uint8_t>(1).Put<int32_t>(-1).s},
      {"map count 0", Header() + Wire().Put<uint8_t>(1).Put<int32_t>(0).s},
      {"map count over the limit",
       Header() + Wire().Put<uint8_t>(1).Put<int32_t>(5000).Raw(std::string(5000, 'm')).s},
      {"map count past the end", Header() + Wire().Put<uint8_t>(1).Put<int32_t>(100).Raw("ab").s},
      {"board block without a board", Header() + Wire().Put<uint8_t>(0).Put<uint32_t>(0).Put<uint8_t>(1).s},
      {"board flag 9", Header() + Wire().Put<uint8_t>(0).Put<uint32_t>(0).Put<uint8_t>(9).s},
      {"view cut", Header() + FrameHead(0).substr(0, 20)},
      {"older view cut", Header() + Wire().Put<uint8_t>(0).Put<uint32_t>(0).Put<uint8_t>(0).Put<int32_t>(3).Put<uint16_t>(1).s},
      {"entity count -1", Header() + FrameHead(0) + Count(-1)},
      {"entity count inflated", Header() + FrameHead(0) + Count(0x7fffffff) + Entry(1, 8, 0, 0)},
      {"update count -5", Header() + FrameHead(0) + Count(1) + Entry(3, 8, 0, 1) + Count(-5)},
      {"update count below the record", Header() + FrameHead(0) + Count(1) + Entry(3, 8, 0, 1) + UpdateRecord(10)},
      {"update count past the end", Header() + FrameHead(0) + Count(1) + Entry(3, 8, 0, 1) + Count(1000000) + "xx"},
      {"new id past the cap", Header() + FrameHead(0) + Count(1) + Entry(0x7fffffff, 8, 1, 1) + Creation(1, "a") + UpdateRecord()},
      {"new id 0", Header() + FrameHead(0) + Count(1) + Entry(0, 8, 1, 1) + Creation(1, "a") + UpdateRecord()},
      {"new kind 200", Header() + FrameHead(0) + Count(1) + Entry(2, 200, 1, 1) + Creation(1, "a") + UpdateRecord()},
      {"new kind never recorded", Header() + FrameHead(0) + Count(1) + Entry(2, kEntitySound, 1, 1) + Creation(1, "a") + UpdateRecord()},
      {"name past the end", Header() + FrameHead(0) + Count(1) + Entry(2, 8, 1, 1) + Creation(255, "abc")},
      {"deleted count -1", Header() + FrameHead(0) + kNoEntities + Count(-1)},
      {"deleted count inflated", Header() + FrameHead(0) + kNoEntities + Count(0x40000000) + Count(1)},
      {"sound block damaged", Header() + FrameHead(0) + kNoEntities + kNoDeletions + "x"},
  };
  for (const PlaybackPath& path : kPaths) {
    SCOPED_TRACE(path.what);
    gDemoRec->inMemoryLimit = path.limit;
    for (const auto& c : damaged) {
      WriteDemo("bad", c.bytes);
      world.Release();
      Lua("CONSOLE.DemoPlay('bad', true)");
      ASSERT_TRUE(gDemoRec->IsPlaying()) << c.what;
      EXPECT_EQ(gDemoRec->PlayingFromMemory(), path.inMemory);
      PlayToEnd(0);
      EXPECT_TRUE(gDemoRec->StoppedOnDamage()) << c.what;
      const std::vector<std::string> messages = Messages();
      ASSERT_EQ(messages.size(), 2u) << c.what;
      EXPECT_EQ(messages[0], "The recording is damaged. Playback stopped.") << c.what;
      EXPECT_EQ(messages[1].rfind("TimeDemo FPS: ", 0), 0u) << c.what;
    }
  }
  gDemoRec->inMemoryLimit = DemoRecording2::kMaxInMemory;

  // Headers over their limits or cut never start.
  const std::string headers[] = {
      Wire().Put<uint32_t>(0xffffffff).Raw("1.00").s,
      Wire().Put<uint32_t>(1400).Raw(std::string(1400, 'v')).Put<uint32_t>(0).Put<int32_t>(0).s,
      Header().substr(0, 11),
      "",
  };
  for (const std::string& bytes : headers) {
    WriteDemo("header", bytes);
    Lua("CONSOLE.DemoPlay('header')");
    EXPECT_TRUE(gDemoRec->IsIdle());
    EXPECT_EQ(Messages(), std::vector<std::string>{"The recording is damaged. Not playing."});
  }

  // Entries naming no entity are skipped by their counts; the frame plays.
  const std::string skipped[] = {
      Count(1) + Entry(999, 8, 0, 1) + UpdateRecord() + Count(1) + Count(-1),
      Count(1) + Entry(0xffffffff, 8, 0, 1) + UpdateRecord() + kNoDeletions,
      Count(1) + Entry(5000000, 8, 0, 0) + Count(2) + Count(777) + Count(0x7fffffff),
  };
  for (const std::string& entities : skipped) {
    WriteDemo("skip", Header() + FrameHead(0) + entities + kSound);
    world.Release();
    Lua("CONSOLE.DemoPlay('skip', true)");
    PlayToEnd(0);
    EXPECT_FALSE(gDemoRec->StoppedOnDamage());
    EXPECT_FLOAT_EQ(gDemoRec->GetFPS(), 1000.0f);
    EXPECT_EQ(world.IdTableSize(), 1);
    Messages();
  }
}

// Playing mutes the ambient and music streams and every stop gives them
// Cfg's volumes back; without a Cfg table a stop leaves them as they are.
// A whole recording that shows what this game cannot make (a model this
// world has no maker for) stops with why, not as a damaged file.
TEST_F(DemoRecordingTest, ARecordingOfWhatThisGameCannotMakeSaysSo) {
  const EntityMaker previous =
      World::SetEntityMaker(kEntityModel, [](World&, EntityCreateArgs&) -> Entity* { return nullptr; });
  WriteDemo("strange", Header() + FrameHead(0) + Count(1) + Entry(5, kEntityModel, 1, 0) +
                           Creation(5, "thing") + UpdateRecord() + kNoDeletions + kSound);
  Messages();
  Lua("CONSOLE.DemoPlay('strange', true)");
  PlayToEnd(0);
  World::SetEntityMaker(kEntityModel, previous);
  EXPECT_FALSE(gDemoRec->StoppedOnDamage());
  const std::vector<std::string> said = Messages();
  ASSERT_FALSE(said.empty());
  for (const std::string& line : said) EXPECT_EQ(line.find("damaged"), std::string::npos) << line;
  EXPECT_NE(std::find(said.begin(), said.end(),
                      "The recording cannot be played here: it shows a model \"flare\" (thing) "
                      "that this game cannot make"),
            said.end());
}

TEST_F(DemoRecordingTest, PlayingMutesTheStreamsAndAStopGivesThemCfgsVolumes) {
  Lua("Volumes = {} SOUND = SOUND or {} "
      "SOUND.StreamSetVolume = function(stream, volume) "
      "Volumes[#Volumes + 1] = stream .. '=' .. tostring(volume) end");
  Lua("CONSOLE.DemoRecord('volumes')");
  Frame(0);
  Frame(40);
  Lua("CONSOLE.DemoStop()");
  EXPECT_EQ(LuaText("table.concat(Volumes, ' ')"), "0=50 1=50");
  Lua("Volumes = {} CONSOLE.DemoPlay('volumes', true)");
  EXPECT_EQ(LuaText("table.concat(Volumes, ' ')"), "0=0 1=0");
  PlayToEnd(0);
  EXPECT_EQ(LuaText("table.concat(Volumes, ' ')"), "0=0 1=0 0=50 1=50");
  Lua("Volumes = {} Cfg = nil CONSOLE.DemoRecord('volumes') CONSOLE.DemoStop()");
  EXPECT_EQ(LuaText("table.concat(Volumes, ' ')"), "");
  Messages();
}

// An update record is checked against its count before anything of it is
// applied, whichever way the demo is read: a parent byte asking for more
// fields than the count holds stops the playback with the entity where the
// last frame put it; bytes after the fields are passed over.
TEST_F(DemoRecordingTest, AnUpdateIsCheckedAgainstItsCountBeforeItMovesTheEntity) {
  const auto record = [](int32_t count, float x, uint8_t parent) {
    Wire b;
    b.Put<int32_t>(count).Put<uint32_t>(0).Put(x).Put(0.0f).Put(0.0f);
    b.Put(0.0f).Put(0.0f).Put(0.0f).Put(1.0f).Put(1.0f);  // rotation, scale
    b.Put<uint8_t>(0).Put<float>(-1.0f).Put<float>(0.5f).Put<int32_t>(1).Put(parent);
    return b.s + std::string(size_t(count - kEntityDemoCount), '\0');
  };
  const struct {
    int32_t count;
    uint8_t parent;
    bool damaged;
    float x;
  } cases[] = {
      {50, 1, true, 3},    // the parent part missing
      {55, 1, true, 3},    // cut inside it
      {56, 1, false, 7},   // whole (parent 0: none to follow)
      {60, 0, false, 7},   // ten bytes more, passed over
  };
  // The first frame as the recorder writes it: the billboard made at x 3.
  Lua("CONSOLE.DemoRecord('counted')");
  Frame(0);
  const uint32_t id = uint32_t(Billboard("a", Vector(3, 0, 0))->id);
  Frame(40);
  Lua("CONSOLE.DemoStop()");
  const std::string first = DemoBytes("counted");
  ASSERT_GT(first.size(), Header().size());
  for (const PlaybackPath& path : kPaths) {
    SCOPED_TRACE(path.what);
    gDemoRec->inMemoryLimit = path.limit;
    for (const auto& c : cases) {
      const std::string second = FrameHead(0) + Count(1) + Entry(id, kEntityBillboard, 0, 1) +
                                 record(c.count, 7, c.parent) + kNoDeletions + kSound;
      WriteDemo("counted", first + second);
      world.Release();
      Lua("CONSOLE.DemoPlay('counted', true)");
      PlayToEnd(0);
      EXPECT_EQ(gDemoRec->StoppedOnDamage(), c.damaged) << c.count;
      Entity* e = world.GetEntityByIndex(int(id));
      ASSERT_NE(e, nullptr) << c.count;
      EXPECT_EQ(e->GetPosition(), Vector(c.x, 0, 0)) << c.count;
      EXPECT_EQ(e->GetParent(), nullptr) << c.count;
      Messages();
    }
  }
  gDemoRec->inMemoryLimit = DemoRecording2::kMaxInMemory;
}

// The older player form of the view record: the yaw in radians turned into
// the camera's degrees (1000 keeps the camera's), the pitch code into
// degrees clamped to 80, and the player's health and armour given to the
// scripts.
TEST_F(DemoRecordingTest, TheOlderPlayerViewFormStillDrivesTheCamera) {
  const struct {
    uint16_t pitchCode;
    float yaw;
    float wantYaw;
    float wantPitch;
  } cases[] = {
      {32767, 0.0f, 180.0f, 0.0f},
      {65535, 3.14159265f, 0.0f, 80.0f},        // 90 degrees, clamped
      {0, -1.57079633f, 270.0f, -80.0f},        // -90 degrees, clamped
      {32767 + 16384, 4.71238898f, 270.0f, 45.0f},  // 180 - 270, brought up by 360
      {32767, 1000.0f, 33.0f, 0.0f},            // the camera's yaw stays
  };
  for (const auto& c : cases) {
    camera.SetRotation(Vector(33.0f, 0, 0));
    Wire frame;
    frame.Put<uint8_t>(0).Put<uint32_t>(0).Put<uint8_t>(0).Put<int32_t>(0);
    frame.Put(c.pitchCode).Put(c.yaw).Put(4.0f).Put(5.0f).Put(6.0f);
    frame.Put<int32_t>(77).Put<int32_t>(12).Put<int32_t>(0);
    WriteDemo("old", Header() + frame.s + kNoEntities + kNoDeletions + kSound);
    Lua("Player = {}");
    Lua("CONSOLE.DemoPlay('old', true)");
    Frame(0);
    EXPECT_NEAR(camera.GetRawRotation().x, c.wantYaw, 1e-3f) << c.yaw;
    EXPECT_NEAR(camera.GetRawRotation().y, c.wantPitch, 1e-2f) << c.pitchCode;
    EXPECT_EQ(camera.GetRawPosition(), Vector(4, 5, 6));
    EXPECT_EQ(LuaText("Player.Health .. ' ' .. Player.Armor"), "77 12");
    PlayToEnd(0);
    Messages();
  }
}

// A recording cut anywhere ends its playback: at a frame's end quietly,
// inside one with the damage message.
TEST_F(DemoRecordingTest, ARecordingCutAnywhereEndsItsPlayback) {
  Lua("CONSOLE.DemoRecord('whole')");
  Frame(0);
  Entity* e = Billboard("a", Vector(0, 0, 0));
  for (int i = 0; i < 3; ++i) {
    e->SetPosition(Vector(float(i), 0, 0));
    Frame(40);
  }
  Lua("CONSOLE.DemoStop()");
  const std::string whole = DemoBytes("whole");
  ASSERT_GT(whole.size(), 100u);
  for (const PlaybackPath& path : kPaths) {
    SCOPED_TRACE(path.what);
    gDemoRec->inMemoryLimit = path.limit;
    int quiet = 0;
    for (size_t length = 0; length < whole.size(); ++length) {
      WriteDemo("cut", whole.substr(0, length));
      world.Release();
      Lua("CONSOLE.DemoPlay('cut', true)");
      PlayToEnd(0);
      EXPECT_TRUE(gDemoRec->IsIdle()) << length;
      if (!gDemoRec->StoppedOnDamage()) ++quiet;
      Messages();
    }
    // The header's end and the two inner frames' ends.
    EXPECT_EQ(quiet, 3);
  }
}

}  // namespace
