// The sample level's breakable crate (data/maps/tworooms.txt: a "statdest"
// crate in the store with four "physdest" pieces, mesh group 2) in the
// sample game: the explosion at tick 45 breaks it, its pieces are thrown
// and fall, and they go 6 to 8 s later (the group's settings in game.lua).
// Every game tick is 1/30 s.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "physics/object/PhysicsObject.h"
#include "physics/world/ActiveMeshes.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "tests/system/SampleGame.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace enginetest {
namespace {

constexpr float kCrateTick = 1.0f / 30;
constexpr const char* kCrate = "crate_actgrp2_statdest_crateShape";

class SampleCrate : public SampleGameTest {
 protected:
  const ActiveMeshTable& Table() {
    return engine->world->GetPhysicsWorld()->Impl().ActiveMeshes();
  }
  // The crate's record; null once it was set off.
  const ActiveMesh* CrateRecord() {
    for (int i = 0; i < Table().Count(); ++i)
      if (std::strcmp(Table().At(i).mesh->name.AsChar(), kCrate) == 0) return &Table().At(i);
    return nullptr;
  }
  bool Alive(const ActiveMesh::Part& piece) {
    return engine->world->GetEntityByIndex(piece.entityId) == piece.mesh;
  }
  void TickUntil(int gameTick) {
    for (int guard = 0; guard < 1000 && LuaText("Game.Ticks") != std::to_string(gameTick); ++guard)
      GameTick(kCrateTick);
  }
  // The crate's four pieces by name (null where there is none).
  std::vector<WorldMesh*> Pieces() {
    std::vector<WorldMesh*> pieces;
    for (int i = 1; i <= 4; ++i) {
      Entity* piece =
          engine->world->GetEntityByName(("physdest_crate_" + std::to_string(i)).c_str());
      pieces.push_back(piece ? piece->AsMesh() : nullptr);
    }
    return pieces;
  }
  // What the game set up for the crate's group, and the pieces' masses.
  void ExpectTheGamesSetUp() {
    const ActivationSettings* group = Table().Settings(2);
    ASSERT_NE(group, nullptr) << "the crate's group has its settings";
    EXPECT_TRUE(group->callbacks);
    EXPECT_EQ(group->autoDeleteTime, 6.0f);
    EXPECT_EQ(group->autoDeleteSpread, 2.0f);
    for (WorldMesh* piece : Pieces()) {
      ASSERT_NE(piece, nullptr);
      ASSERT_NE(piece->GetPhysicsObject(), nullptr);
      EXPECT_NEAR(piece->GetPhysicsObject()->GetMass(), gameMass[piece->name.AsChar()], 1e-5f)
          << piece->name.AsChar();
    }
  }
  // The pieces' masses in the game's own start.
  std::map<std::string, float> gameMass;
};


// A network game's server sets off no blast: the engine does not carry a
// broken level mesh to the clients, so the crate broken on the server alone
// stood in the way of the clients' players as they predicted their walk
// (a client's own player climbed it and ran off the server's track by up
// to 5 m until the server's state came back).
TEST_F(SampleCrate, AServerKeepsTheCrateWhole) {
  ASSERT_TRUE(Run("Game.State = EngineState.DedicatedServer"));
  testing::internal::CaptureStdout();
  TickUntil(50);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("the crate broke"), std::string::npos) << out;
  EXPECT_NE(CrateRecord(), nullptr);
}

TEST_F(SampleCrate, TheExplosionBreaksTheCrateIntoPiecesThatAreThrownFallAndGo) {
  World* world = engine->world;
  ASSERT_NE(world, nullptr);
  // The crate stands; its pieces wait out of the level.
  const ActiveMesh* record = CrateRecord();
  ASSERT_NE(record, nullptr);
  WorldMesh* crate = record->mesh;
  EXPECT_EQ(crate->GetWorld(), world);
  EXPECT_EQ(crate->meshGroup, 2);
  const std::vector<ActiveMesh::Part> pieces = record->pieces;
  ASSERT_EQ(pieces.size(), 4u);
  std::vector<Vector> before;
  for (const ActiveMesh::Part& piece : pieces) {
    EXPECT_EQ(std::strncmp(piece.mesh->name.AsChar(), "physdest_crate_", 15), 0);
    EXPECT_EQ(piece.mesh->GetWorld(), nullptr) << piece.mesh->name.AsChar();
    ASSERT_NE(piece.mesh->GetPhysicsObject(), nullptr);
    EXPECT_FALSE(piece.mesh->GetPhysicsObject()->IsEnabled());
    before.push_back(piece.mesh->GetCenter());
  }

  TickUntil(44);
  ASSERT_NE(CrateRecord(), nullptr) << "whole until the explosion";
  testing::internal::CaptureStdout();
  TickUntil(45);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Sample game: the crate broke at tick 45"), std::string::npos) << out;
  EXPECT_EQ(CrateRecord(), nullptr);
  EXPECT_EQ(crate->GetWorld(), nullptr) << "the crate left the level";
  for (const ActiveMesh::Part& piece : pieces) {
    SCOPED_TRACE(piece.mesh->name.AsChar());
    ASSERT_TRUE(Alive(piece));
    EXPECT_EQ(piece.mesh->GetWorld(), world);
    EXPECT_TRUE(piece.mesh->GetPhysicsObject()->IsEnabled());
    EXPECT_GE(piece.mesh->timeToDie, 6.0f);
    EXPECT_LE(piece.mesh->timeToDie, 8.0f);
  }

  // A second later every piece has been thrown from its place, and the
  // upper two (above y 0.23) have come down.
  TickUntil(75);
  for (size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(pieces[i].mesh->name.AsChar());
    ASSERT_TRUE(Alive(pieces[i]));
    const Vector now = pieces[i].mesh->GetCenter();
    const Vector moved = now - before[i];
    EXPECT_GT(std::sqrt(moved.x * moved.x + moved.z * moved.z), 0.1f);
    if (before[i].y > 0.2f) {
      EXPECT_LT(now.y, before[i].y - 0.1f);
    }
  }

  TickUntil(45 + 6 * 30 - 1);
  for (const ActiveMesh::Part& piece : pieces)
    EXPECT_EQ(piece.mesh->GetWorld(), world) << piece.mesh->name.AsChar() << " still there";
  // 8 s after the break they are deleted (by the frame's delayed
  // deletions, which the engine's frame runs after the game's tick).
  TickUntil(45 + 8 * 30 + 2);
  world->DeleteDelayedEntities();
  for (const ActiveMesh::Part& piece : pieces) EXPECT_FALSE(Alive(piece));
}

// A game saved before the blast and loaded after it has the crate whole
// again, its pieces waiting out of the level; one saved after the blast
// loads back broken, its pieces in the level. Either way the load goes
// through and the game goes on from the tick it was at.
TEST_F(SampleCrate, ASavedGameLoadsTheCrateBackAsItWasWhenSaved) {
  const SaveFile file("sample_crate_test.sav");
  struct Case {
    int savedAt;
    bool whole;
  };
  for (const Case& c : {Case{30, true}, Case{50, false}}) {
    SCOPED_TRACE(c.savedAt);
    DeleteEngine();
    EngineSrand(1);
    ASSERT_NO_FATAL_FAILURE(StartSampleGame());
    ASSERT_TRUE(Run("Cfg.SaveFile = '../Data/sample_crate_test.sav'"));
    TickUntil(c.savedAt);
    ASSERT_TRUE(Run("Game:Save()"));
    TickUntil(c.savedAt + 30);
    ASSERT_EQ(CrateRecord(), nullptr) << "broken before the load";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Run("Game:Load()"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    EXPECT_NE(out.find("Sample game: loaded ../Data/sample_crate_test.sav at tick " +
                       std::to_string(c.savedAt + 30)),
              std::string::npos)
        << out;
    World* world = engine->world;
    const std::vector<WorldMesh*> pieces = Pieces();
    if (c.whole) {
      const ActiveMesh* record = CrateRecord();
      ASSERT_NE(record, nullptr) << "the crate stands again";
      EXPECT_EQ(record->mesh->GetWorld(), world);
      ASSERT_EQ(record->pieces.size(), 4u);
      for (WorldMesh* piece : pieces) {
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->GetWorld(), nullptr) << piece->name.AsChar() << " waits out of the level";
        EXPECT_FALSE(piece->GetPhysicsObject()->IsEnabled()) << piece->name.AsChar();
      }
    } else {
      EXPECT_EQ(CrateRecord(), nullptr) << "still broken";
      for (WorldMesh* piece : pieces) {
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->GetWorld(), world) << piece->name.AsChar();
        EXPECT_TRUE(piece->GetPhysicsObject()->IsEnabled()) << piece->name.AsChar();
      }
    }
    // The game goes on from where it was; no second blast.
    TickUntil(c.savedAt + 60);
    EXPECT_EQ(LuaText("Game.Ticks"), std::to_string(c.savedAt + 60));
    EXPECT_EQ(CrateRecord() != nullptr, c.whole);
    EXPECT_EQ(LuaText("ENTITY.GetName(Figure.Id)"), "figure");
    EXPECT_EQ(LuaText("Player:Exists()"), "true");
  }
}

// Every level the game plays gets its set-up (the crate group's settings,
// the movable meshes' mass at a fiftieth), however it was loaded: the
// game's own start, "+map" (loaded by the engine before the scripts
// start), a network game's level and a recording's.
TEST_F(SampleCrate, EveryLevelTheGamePlaysIsSetUpHoweverItWasLoaded) {
  for (WorldMesh* piece : Pieces()) {
    ASSERT_NE(piece, nullptr);
    gameMass[piece->name.AsChar()] = piece->GetPhysicsObject()->GetMass();
  }
  ASSERT_NO_FATAL_FAILURE(ExpectTheGamesSetUp());

  DeleteEngine();
  EngineSrand(1);
  startMap = "../Data/maps/tworooms.mpk";
  ASSERT_NO_FATAL_FAILURE(StartSampleGame());
  {
    SCOPED_TRACE("+map");
    ASSERT_NO_FATAL_FAILURE(ExpectTheGamesSetUp());
    testing::internal::CaptureStdout();
    TickUntil(45);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Sample game: the crate broke at tick 45"), std::string::npos) << out;
  }
  for (const char* load : {"Game:LoadLevel('../Data/maps/tworooms.mpk')",
                           "WORLD.Release(); Game_DemoLoadLevel('tworooms.mpk')"}) {
    SCOPED_TRACE(load);
    ASSERT_TRUE(Run(load));
    EXPECT_EQ(LuaText("WORLD.GetFileName()"), "tworooms.mpk");
    ASSERT_NO_FATAL_FAILURE(ExpectTheGamesSetUp());
  }
}

}  // namespace
}  // namespace enginetest
