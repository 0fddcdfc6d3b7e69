// Another player's copy on a client, between the world frames that place
// it: it stays on the level's side of the walls its owner walks along.
#include <gtest/gtest.h>

#include <algorithm>

#include "netgame/sync/MovementState.h"
#include "physics/character/CharacterEnvironment.h"
#include "physics/character/MPPlayerController.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/engine/PhysicsTweaks.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "system/ORVSystem.h"
#include "system/links/EngineLinks.h"
#include "system/links/GameWorldLink.h"
#include "tests/support/SampleGameTree.h"
#include "world/World.h"

namespace {

// The clock the characters read, the test's own.
class TestEnvironment final : public CharacterEnvironment {
 public:
  const PhysicsTweaks& Tweaks() const override { return tweaks; }
  bool NearLadder(const Vector&) const override { return false; }
  uint32_t NowMs() const override { return now; }
  void HitGround(Entity*, float) override {}

  PhysicsTweaks tweaks;
  uint32_t now = 1000;
};

// One peer's sample level with one player in it.
struct Peer {
  World world;
  PhysicsWorld* physics = nullptr;
  PhysicsObject* player = nullptr;

  explicit Peer(const Vector& at) {
    GameWorldLink()->LoadLevel(&world, "../Data/maps/tworooms.mpk");
    physics = world.GetPhysicsWorld();
    if (!physics) return;
    Entity* e = world.CreateEntity(kEntityBase, nullptr, "player");
    world.AddEntity(e);
    player = physics->CreatePhysicsObject(at, Quaternion(1, 0, 0, 0), PhysicsObject::kPlayerKind, e,
                                          1.0f, -1, false);
    e->SetPhysicsObject(player);
  }
  Vector Body() const { return player->GetHavokBody()->GetPosition(); }
};

// The server's player walks into the east wall of the store (its inside
// face at x 15.55) at a slant and along it, to and fro; a client gets its
// state in a world frame every 50 ms, answering actions 80 ms old, and
// draws the copy every 16 ms between them. The copy never stands further
// east than the server's player did, nor sinks into the floor, with the
// display's smoothing on and off.
TEST(OtherPlayerCopyTest, ACopyWalkingAlongAWallStaysOnTheLevelsSideOfIt) {
  SampleGameTree tree;
  ASSERT_TRUE(tree.ready) << "the build writes the sample level";
  ORVSystem system;
  ORVSystem* previous = GEngine;
  GEngine = &system;
  system.state = kStateClient;
  TestEnvironment clock;
  CharacterEnvironment* previousEnvironment = SetCharacterEnvironment(&clock);
  PhysicsEngine engine;
  engine.Init();

  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smoothed" : "not smoothed");
    const Vector start(14.0f, 1.2f, 3.0f);
    Peer server(start), client(start);
    ASSERT_NE(server.player, nullptr);
    ASSERT_NE(client.player, nullptr);
    ASSERT_NE(server.player->CharacterController(), nullptr);
    engine.tweaks.netcodeEnemyPredictionInterpolation = smooth;
    float eastmost = start.x, lowest = start.y, copyEast = start.x, copyLow = start.y;
    // Slanting towards +x: along +z, then back along -z.
    const int16_t legs[] = {3000, 32767 - 3000, 3000, 32767 - 3000};
    int tick = 0;
    for (const int16_t yaw : legs) {
      for (int i = 0; i < 150; ++i, ++tick) {
        clock.now += 16;
        PlayerInput command;
        command.msec = 16;
        command.buttons = PlayerInput::kForward;
        command.yaw = yaw;
        server.player->MultiPlayerActionNonPhysic(&command, false, false);
        const Vector at = server.player->CharacterController()->state.position.Xyz();
        eastmost = std::max(eastmost, at.x);
        lowest = std::min(lowest, at.y);
        if (tick % 3 == 0) {
          MovementState::Capture(*server.player).ApplyOtherPlayer(*client.player);
          client.player->MultiPlayerActionSetupPredictionTime(clock.now - 80);
        }
        // A client's frame steps the kit, runs the scripts' tick and the
        // world's (which see the bodies as the step left them), and only
        // then places the entities and draws the copies.
        client.physics->Tick(0.016f);
        for (int seen = 0; seen < 2; ++seen) {
          const Vector copy = client.Body();
          copyEast = std::max(copyEast, copy.x);
          copyLow = std::min(copyLow, copy.y);
          if (seen == 0) client.physics->UpdateEntities(16);
        }
      }
    }
    EXPECT_GT(eastmost, 15.0f) << "the server's player reached the wall";
    EXPECT_LT(eastmost, 15.55f) << "and stayed inside it";
    EXPECT_LE(copyEast, eastmost + 0.01f) << "the copy went beyond the wall";
    EXPECT_GE(copyLow, lowest - 0.01f) << "the copy sank into the floor";
  }
  SetCharacterEnvironment(previousEnvironment);
  GEngine = previous;
}

}  // namespace
