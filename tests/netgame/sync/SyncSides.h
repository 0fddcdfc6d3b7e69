#pragma once
// Two sides of a game in one process for the synchroniser and frame tests
// (SyncSide.h): a server's and a client's world, Lua, the mesh maker and
// the physics engine.

#include <gtest/gtest.h>

#include <memory>

#include "tests/net/NetTestSupport.h"
#include "tests/netgame/sync/SyncSide.h"
#include "tests/support/ScriptMessages.h"

namespace synctest {

// Lua, the mesh maker and the physics engine for a pair of sides.
class SyncTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GScript.Init());
    ASSERT_TRUE(GScript.DoBuffer(nettest::kScripts, "=nettest"));
    RecordScriptMessages();
    previousIds = SetScriptEntityIdFn(ScriptEntityId);
    previousMaker = World::SetEntityMaker(kEntityMesh, MakeTestMesh);
    physics.Init();
    server = std::make_unique<Side>(physics, clock);
    client = std::make_unique<Side>(physics, clock);
  }
  void TearDown() override {
    client.reset();
    server.reset();
    World::SetEntityMaker(kEntityMesh, previousMaker);
    SetScriptEntityIdFn(previousIds);
    GScript.Release();
  }

  FakeClock clock;
  PhysicsEngine physics;
  std::unique_ptr<Side> server, client;
  EntityMaker previousMaker = nullptr;
  ScriptEntityIdFn previousIds = nullptr;
};

}  // namespace synctest
