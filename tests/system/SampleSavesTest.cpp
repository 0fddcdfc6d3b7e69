// Saves of the sample game after play changed its level in ways a save
// must still carry: level meshes deleted by the scripts, and hierarchies of
// any depth. Each save is loaded as the game's quick load does it (into
// its level loaded afresh, the game's own things made again), and a load
// that is refused shows its box and unloads the level.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/math/WorldLimits.h"
#include "core/system/diagnostics/EngineLog.h"
#include "system/links/MilesSoundLink.h"
#include "tests/support/TempFolder.h"
#include "tests/system/SampleGame.h"
#include "tools/leveltool/LevelDescription.h"
#include "world/World.h"

namespace enginetest {
namespace {

constexpr float kSavesTick = 1.0f / 30;

// A chain of entities each the child of the one before, dying with it.
constexpr int kChainLength = 50000;
constexpr const char* kMakeChain = R"(
  local kind, length = ...
  chain = {}
  local prev = 0
  for i = 1, length do
    local e = ENTITY.Create(kind, nil, 'link')
    if prev ~= 0 then ENTITY.RegisterChild(prev, e, true) end
    chain[i], prev = e, e
  end)";
// The links below the root, counted down the chain by name.
constexpr const char* kChainBelow = R"(
  local n, e = 0, ENTITY.GetChildByName(chain[1], 'link')
  while e ~= 0 do n, e = n + 1, ENTITY.GetChildByName(e, 'link') end
  return n)";

class SampleSaves : public SampleGameTest {
 protected:
  void TickUntil(int gameTick) {
    for (int guard = 0; guard < 1000 && LuaText("Game.Ticks") != std::to_string(gameTick); ++guard)
      GameTick(kSavesTick);
  }
  // Game:Save, a tick, Game:Load: true when the load went through.
  bool SaveAndLoad(const std::string& path) {
    if (!Run("Cfg.SaveFile = '" + path + "'") || !Run("Game:Save()")) return false;
    GameTick(kSavesTick);
    return Load(path);
  }
  // Game:Load: true when the load went through (no box, the level
  // standing, the game saying so).
  bool Load(const std::string& path) {
    if (!Run("Cfg.SaveFile = '" + path + "'")) return false;
    std::vector<std::string> logged;
    GEngineLog.SetCapture(&logged);
    testing::internal::CaptureStdout();
    const bool ran = Run("Game:Load()");
    const std::string out = testing::internal::GetCapturedStdout();
    GEngineLog.SetCapture(nullptr);
    bool ok = ran && out.find("Sample game: loaded " + path) != std::string::npos;
    for (const RecordingMessageSink::Entry& box : boxes.shown) {
      ADD_FAILURE() << "box: " << box.text;
      ok = false;
    }
    for (const std::string& line : logged)
      if (line.find("save game") != std::string::npos) ADD_FAILURE() << line;
    boxes.shown.clear();
    return ok && engine->world && LuaText("WORLD.GetFileName()") != "nil";
  }
  // Makes a chain of entities of the kind (Lua's chain[1] is its root).
  bool MakeChain(int kind);
  // The links below the root.
  int ChainBelow() {
    return std::stoi(LuaText("(function() " + std::string(kChainBelow) + " end)()"));
  }
};

// A level mesh a script deleted stays deleted through a save and a load,
// and so through every later save: the fixed body it left behind is part
// of the physics section, which once refused a save that named it.
TEST_F(SampleSaves, ALevelMeshDeletedInPlayStaysGoneThroughEverySave) {
  const SaveFile file("sample_saves_test.sav");
  const std::string path = "../Data/sample_saves_test.sav";
  for (const char* mesh : {"basin_n", "crates_actgrp1", "crate_actgrp2_statdest_crateShape"}) {
    SCOPED_TRACE(mesh);
    DeleteEngine();
    EngineSrand(1);
    ASSERT_NO_FATAL_FAILURE(StartSampleGame());
    TickUntil(10);
    const std::string find = std::string("WORLD.FindEntityByName('") + mesh + "')";
    ASSERT_NE(LuaText(find), "0");
    ASSERT_TRUE(Run("ENTITY.Release(" + find + ")"));
    GameTick(kSavesTick);
    engine->world->DeleteDelayedEntities();
    ASSERT_EQ(LuaText(find), "0");
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(SaveAndLoad(path));
      EXPECT_EQ(LuaText(find), "0") << "deleted before the save";
      TickUntil(60 + 30 * round);
    }
    EXPECT_EQ(LuaText("ENTITY.GetName(Figure.Id)"), "figure");
  }
}

bool SampleSaves::MakeChain(int kind) {
  lua_State* L = GScript.GetState();
  if (luaL_loadbuffer(L, kMakeChain, std::strlen(kMakeChain), "=chain") != 0) return false;
  lua_pushnumber(L, kind);
  lua_pushnumber(L, kChainLength);
  if (lua_pcall(L, 2, 0, 0) == 0) return ChainBelow() == kChainLength - 1;
  ADD_FAILURE() << lua_tostring(L, -1);
  lua_pop(L, 1);
  return false;
}

// Deleting a deep hierarchy deletes it link by link, without a call per
// generation on the stack: the root moved (which carries the chain along)
// and released takes every link with it.
TEST_F(SampleSaves, ADeepChainGoesWithItsRoot) {
  ASSERT_TRUE(MakeChain(0));
  ASSERT_TRUE(Run("ENTITY.SetPosition(chain[1], 3, 1, 3) ENTITY.Release(chain[1])"));
  GameTick(kSavesTick);
  engine->world->DeleteDelayedEntities();
  EXPECT_EQ(LuaText("ENTITY.Exist(chain[1])"), "false");
  EXPECT_EQ(LuaText("ENTITY.Exist(chain[" + std::to_string(kChainLength) + "])"), "false");
}

// A save holding a deep chain (of billboards, which saves hold) loads over
// the level still holding the chain, whose links the records replace id by
// id, and into the level loaded afresh, which releases it first: either
// way the chain comes back whole.
TEST_F(SampleSaves, ADeepChainLoadsOverItselfAndIntoAFreshLevel) {
  const SaveFile file("sample_saves_test.sav");
  const std::string path = "../Data/sample_saves_test.sav";
  ASSERT_TRUE(MakeChain(8));
  ASSERT_TRUE(Run("ENTITY.SetPosition(chain[1], 3, 1, 3)"));
  ASSERT_TRUE(Run("Cfg.SaveFile = '" + path + "' Game:Save()"));
  ASSERT_TRUE(Run("WORLD.LoadGame(Cfg.SaveFile)"));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(ChainBelow(), kChainLength - 1);
  ASSERT_TRUE(SaveAndLoad(path));
  EXPECT_EQ(ChainBelow(), kChainLength - 1);
  const Point root = Numbers("ENTITY.GetPosition(chain[1])");
  EXPECT_NEAR(root.x, 3, 1e-3);
}

// A save made without sound output loads into a game with sound (where its
// empty sound state resets the sounds), and one made with sound into a game
// without (which skips the sound state): the game's sound entities are made
// either way, so its things keep the ids its saves name them by.
TEST_F(SampleSaves, ASaveLoadsWithAndWithoutSoundOutputAlike) {
  // OpenAL's null device: a sound output that plays into nothing.
  setenv("ALSOFT_DRIVERS", "null", 1);
  const SaveFile file("sample_saves_test.sav");
  const std::string path = "../Data/sample_saves_test.sav";
  struct Case {
    bool savedWithSound, loadedWithSound;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.savedWithSound ? "saved with" : "saved without") +
                 (c.loadedWithSound ? " sound, loaded with sound" : " sound, loaded without"));
    DeleteEngine();
    EngineSrand(1);
    gameSound = c.savedWithSound ? MilesSoundLink() : nullptr;
    ASSERT_NO_FATAL_FAILURE(StartSampleGame());
    ASSERT_EQ(engine->sound != nullptr, c.savedWithSound);
    const std::string hum = LuaText("Game.Hum");
    TickUntil(20);
    ASSERT_TRUE(Run("Cfg.SaveFile = '" + path + "' Game:Save()"));
    DeleteEngine();
    EngineSrand(1);
    gameSound = c.loadedWithSound ? MilesSoundLink() : nullptr;
    ASSERT_NO_FATAL_FAILURE(StartSampleGame());
    ASSERT_EQ(engine->sound != nullptr, c.loadedWithSound);
    EXPECT_EQ(LuaText("Game.Hum"), hum) << "the same ids";
    EXPECT_TRUE(Load(path));
    EXPECT_EQ(LuaText("ENTITY.Exist(Game.Hum)"), "true");
    TickUntil(40);
  }
  DeleteEngine();
  gameSound = nullptr;
}

// A finite but absurd gravity is held to a million either way: the level
// played again under it (its physics world made with it), the figure
// thrown limp and the boxes dropped stay numbers inside the world's range,
// and the save made of it loads. Under the gravity as given the ragdoll's
// joints became numbers that are not finite, which the save wrote and its
// load refused.
TEST_F(SampleSaves, ALevelPlayedUnderAnAbsurdGravitySavesAndLoads) {
  const SaveFile file("sample_saves_test.sav");
  const std::string path = "../Data/sample_saves_test.sav";
  for (const char* gravity : {"-1e38", "1e30"}) {
    SCOPED_TRACE(gravity);
    DeleteEngine();
    EngineSrand(1);
    ASSERT_NO_FATAL_FAILURE(StartSampleGame());
    ASSERT_TRUE(Run(std::string("PHYSICS.SetGravity(") + gravity + ")"));
    ASSERT_TRUE(Run("Game:PlayLevel(Game.LevelPath) if Game.Refill then Game.Refill() end"));
    ASSERT_TRUE(Run("MDL.EnableRagdoll(Figure.Id, true)"));
    for (int tick = 0; tick < 30; ++tick) GameTick(kSavesTick);
    World& world = *engine->world;
    for (int id = 1; id < world.IdTableSize(); ++id) {
      const Entity* entity = world.GetEntityByIndex(id);
      if (!entity) continue;
      const Vector p = entity->GetPosition();
      for (const float c : {p.x, p.y, p.z})
        EXPECT_TRUE(std::isfinite(c) && std::fabs(c) <= kWorldCoordinateLimit)
            << "entity " << id << " (" << (entity->name.AsChar() ? entity->name.AsChar() : "")
            << ") at " << p.x << " " << p.y << " " << p.z;
    }
    ASSERT_TRUE(SaveAndLoad(path));
  }
}

// The sample's quick save and load say what the engine answered: a save
// of the level unloaded (by WORLD.Release) is not made, and the good save
// stays; a load the engine refuses says so.
TEST_F(SampleSaves, TheQuickSaveAndLoadSayWhatTheEngineAnswered) {
  const SaveFile file("sample_saves_test.sav");
  const std::string path = "../Data/sample_saves_test.sav";
  ASSERT_TRUE(Run("Cfg.SaveFile = '" + path + "'"));
  const auto said = [this](const char* call) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Run(call));
    const std::string out = testing::internal::GetCapturedStdout();
    boxes.shown.clear();
    return out;
  };
  EXPECT_NE(said("Game:Save()").find("Sample game: saved " + path), std::string::npos);
  const std::string good = TempFolder::Read(file.path);
  ASSERT_FALSE(good.empty());
  ASSERT_TRUE(Run("WORLD.Release()"));
  EXPECT_NE(said("Game:Save()").find("Sample game: " + path + " was not saved"),
            std::string::npos);
  EXPECT_EQ(TempFolder::Read(file.path), good);
  // A save cut short: the level starts again, and the game says the save
  // did not load.
  std::ofstream(file.path, std::ios::binary) << good.substr(0, good.size() / 2);
  const std::string out = said("Game:Load()");
  EXPECT_NE(out.find("Sample game: " + path + " was not loaded"), std::string::npos) << out;
  EXPECT_EQ(out.find("Sample game: loaded"), std::string::npos) << out;
  ASSERT_NE(engine->world, nullptr);
  EXPECT_EQ(LuaText("WORLD.GetFileName()"), "tworooms.mpk");
}

// The sample level with a pinned crate (mesh group 3) in the hall: a
// movable mesh waiting behind a fixed body until it is set off. Written
// beside the sample level for the test's life.
struct PinnedLevel {
  PinnedLevel() {
    const std::string sample = TempFolder::Read(VEX_SOURCE_DIR "/data/maps/tworooms.txt");
    const std::string description =
        folder.Write("pinned.txt", sample + "\ntexture items/crate\n"
                                            "box crate_actgrp3_phys_pinned   2 0 6   2.6 0.6 6.6\n");
    written = leveltool::WriteLevel(description.c_str(), pack.c_str(), message);
  }
  ~PinnedLevel() { std::remove(pack.c_str()); }
  TempFolder folder;
  const std::string pack = VEX_BIN_DIR "/../Data/maps/sample_saves_pinned.mpk";
  std::string message;
  bool written = false;
};

// A pinned mesh swapped for a damaged one (ENTITY.DamageItem), before or
// after it was set off, or released: the saves after it load, the mesh
// stays gone and the damaged one stays.
TEST_F(SampleSaves, APinnedMeshDamagedOrReleasedInPlayStaysGoneThroughEverySave) {
  const PinnedLevel level;
  ASSERT_TRUE(level.written) << level.message;
  const SaveFile file("sample_saves_test.sav");
  const std::string path = "../Data/sample_saves_test.sav";
  const std::string pinned = "WORLD.FindEntityByName('crate_actgrp3_phys_pinned')";
  struct Case {
    const char* what;
    const char* lua;
    bool damaged;
  };
  const Case cases[] = {
      {"damaged before it was set off",
       "damaged = ENTITY.DamageItem(pin, '../Data/items/boxes.dat', 'box')", true},
      {"damaged once set off",
       "PHYSICS.ActiveMeshGroupActivate(3) "
       "damaged = ENTITY.DamageItem(pin, '../Data/items/boxes.dat', 'box')",
       true},
      {"released", "ENTITY.Release(pin)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteEngine();
    EngineSrand(1);
    ASSERT_NO_FATAL_FAILURE(StartSampleGame());
    ASSERT_TRUE(Run("Game:PlayLevel('../Data/maps/sample_saves_pinned.mpk') Game.Refill()"));
    ASSERT_EQ(LuaText("WORLD.GetFileName()"), "sample_saves_pinned.mpk");
    ASSERT_TRUE(Run("pin = " + pinned));
    ASSERT_NE(LuaText("pin"), "0");
    ASSERT_TRUE(Run(c.lua));
    if (c.damaged) {
      ASSERT_NE(LuaText("damaged"), "0");
    }
    GameTick(kSavesTick);
    engine->world->DeleteDelayedEntities();
    // The group set off (again) with the mesh gone.
    ASSERT_TRUE(Run("PHYSICS.ActiveMeshGroupActivate(3)"));
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(SaveAndLoad(path));
      EXPECT_EQ(LuaText(pinned), "0") << "gone before the save";
      if (c.damaged) {
        EXPECT_EQ(LuaText("ENTITY.GetName(damaged)"), "box") << "the damaged mesh stays";
      }
      ASSERT_TRUE(Run("PHYSICS.ActiveMeshGroupActivate(3) WORLD.Explosion2(2.3, 0.3, 6.3, 5, 10)"));
      GameTick(kSavesTick);
    }
  }
}

}  // namespace
}  // namespace enginetest
