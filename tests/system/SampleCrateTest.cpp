// The sample level's breakable crate (data/maps/tworooms.txt: a "statdest"
// crate in the store with four "physdest" pieces, mesh group 2) in the
// sample game: the explosion at tick 45 breaks it, its pieces are thrown
// and fall, and they go 6 to 8 s later (the group's settings in game.lua).
// Every game tick is 1/30 s.
#include <cmath>
#include <cstring>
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

constexpr float kTick = 1.0f / 30;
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
      GameTick(kTick);
  }
};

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

}  // namespace
}  // namespace enginetest
