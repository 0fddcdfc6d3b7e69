// PLAYER and the player globals through Lua against the headless engine
// with a real physics engine and a level with a floor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "physics/character/MPPlayerController.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/object/PlayerController.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "tests/system/EngineFixture.h"
#include "world/World.h"
#include "world/entities/Entity.h"

namespace enginetest {
namespace {

// Drives player functions from Lua on pawns in a level with a fixed floor and compares the results
// as text. SetUp starts the physics world and adds the floor; Pawn then places an entity and gives
// it a physics object through the script. Time passes only when a test calls Step, so a check
// without one sees just the immediate effect of the calls. The engine state set before Pawn
// decides whether the object gets a network character.
class PlayerLibraryTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->state = kStateSinglePlayer;
    physics.Init();
    engine->physics = &physics;
    engine->world = new World;
    PhysicsWorld* world = physics.MakePhysicsWorld(engine->world, 5.0f, 0.3f);
    engine->world->SetPhysicsWorld(world);
    world->Start(true);
    PhysicsKit& kit = world->Impl().Kit();
    KitRef<KitBoxShape> shape = kit.CreateBox(Vector(50, 0.5f, 50));
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = KitMotion::Fixed;
    // The box is centred half a unit below the origin, so a pawn placed at y = 0 starts over it.
    desc.transform.translation = Vector(0, -0.5f, 0);
    desc.filterWord = 1;
    floor = kit.CreateBody(desc);
    world->Impl().AddStaticMesh(*floor);
  }
  void TearDown() override {
    if (engine) {
      delete engine->world;
      engine->world = nullptr;
      engine->physics = nullptr;
    }
    EngineTest::TearDown();
  }
  bool Run(const std::string& lua) { return GScript.DoBuffer(lua.c_str(), "=test"); }
  // Turns all results of one Lua expression into a single comma-separated text. The call is pasted
  // in as an argument list, so it must be an expression, not a statement. Counting with select
  // keeps trailing nils, which the length operator could lose. Numbers go through %g, so 10000000
  // reads "1e+07"; a call with no results reads "nothing" and a failed script "error".
  std::string Results(const std::string& call) {
    const std::string lua =
        "local function pack(...) return {n = select('#', ...), ...} end "
        "local v = pack(" +
        call +
        ") local t = {} "
        "for i = 1, v.n do local x = v[i] "
        "t[i] = type(x) == 'number' and string.format('%g', x) or tostring(x) end "
        "Shown = v.n == 0 and 'nothing' or table.concat(t, ',', 1, v.n)";
    if (!Run(lua)) return "error";
    return LuaText("Shown");
  }
  // A pawn of the level standing at the point with a player's object.
  Entity* Pawn(const char* name, const Vector& at) {
    World* world = engine->world;
    Entity* entity = world->CreateEntity(0, nullptr, name);
    entity->SetPosition(at);
    world->AddEntity(entity);
    entity->UpdateTransform(true);
    // EXPECT is used because ASSERT needs a function returning void; on failure the test goes on
    // with the returned pawn.
    EXPECT_TRUE(Run("ENTITY.PO_Create(" + Id(entity) + ", 100, 1)"));
    return entity;
  }
  // Each frame is a sixtieth of a second, so 60 frames are one second of simulation.
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) engine->world->GetPhysicsWorld()->Tick(1.0f / 60);
  }
  static std::string Id(const Entity* e) { return std::to_string(e->id); }

  PhysicsEngine physics;
  // Held past TearDown, so this reference outlives the world. Members are destroyed in reverse
  // order, which releases it before physics.
  KitRef<KitBody> floor;
};

TEST_F(PlayerLibraryTest, ExecActionTurnsAndMovesAndKeepsTheScriptsBits) {
  Entity* pawn = Pawn("pawn", Vector(0, 0, 0));
  const std::string id = Id(pawn);
  PhysicsObject* object = pawn->GetPhysicsObject();
  ASSERT_NE(object, nullptr);
  Step(20);
  // Looking along +x: forward walks +x.
  ASSERT_TRUE(Run("ENTITY.PO_SetAction(" + id + ", 2)"));
  for (int i = 0; i < 60; ++i) {
    // The first three numbers after the 0 are the look direction: (1, 0, 0) gives the heading of
    // pi/2 checked below. The last three are the move relative to it, so (0, 0, 1) walks along +x
    // and leaves z near 0.
    ASSERT_TRUE(Run("PLAYER.ExecAction(" + id + ", 0, 1, 0, 0, 0, 0, 1)"));
    Step(1);
  }
  EXPECT_EQ(Results("ENTITY.PO_GetAction(" + id + ")"), "2");
  EXPECT_NEAR(object->GetOrientation(), float(M_PI / 2), 1e-4f);
  EXPECT_GT(object->GetPosition().x, 3.0f);
  EXPECT_NEAR(object->GetPosition().z, 0, 0.05f);
  EXPECT_EQ(Results("PLAYER.FloorCheck(" + id + ")"), "true");

  // Values that are not finite turn and move nothing; ExecMultiPlayerAction
  // only turns.
  const Vector at = object->GetPosition();
  // The first call has a bad look direction and the second a bad move. The heading must stay at
  // pi/2 even though the second call's look direction, (0, 0, 1), is finite and would turn the
  // pawn to 0.
  ASSERT_TRUE(Run("PLAYER.ExecAction(" + id + ", 0, 0/0, 0, 1, 1, 0, 0) PLAYER.ExecAction(" +
                  id + ", 0, 0, 0, 1, math.huge, 0, 0)"));
  EXPECT_NEAR(object->GetOrientation(), float(M_PI / 2), 1e-4f);
  ASSERT_TRUE(Run("PLAYER.ExecMultiPlayerAction(" + id + ", 0, 0, 0, 1, 1, 0, 0)"));
  EXPECT_NEAR(object->GetOrientation(), 0, 1e-4f);
  // No tick has run since the position was copied, so it can be compared exactly.
  EXPECT_EQ(object->GetPosition(), at);
}

TEST_F(PlayerLibraryTest, EntriesAnswerNeutrallyForInvalidIdsAndSinglePlayers) {
  Entity* pawn = Pawn("pawn", Vector(0, 0, 0));
  Entity* bare = engine->world->CreateEntity(0, nullptr, "bare");
  engine->world->AddEntity(bare);
  const std::string id = Id(pawn);
  // The first three ids stand for no entity; bare is in the world but was never given a physics
  // object.
  for (const std::string& bad : {std::string("0"), std::string("-1"), std::string("999"),
                                 Id(bare)}) {
    EXPECT_EQ(Results("PLAYER.GetDistanceFromPoint(" + bad + ", 1, 2, 3)"), "1e+07") << bad;
    EXPECT_EQ(Results("PLAYER.FloorCheck(" + bad + ")"), "false") << bad;
    EXPECT_EQ(Results("PLAYER.GetPitch(" + bad + ")"), "0") << bad;
    EXPECT_EQ(Results("PLAYER.ExecAction(" + bad + ", 0, 1, 0, 0, 0, 0, 1)"), "nothing") << bad;
  }
  // A single player has no character: the multiplayer values are neutral.
  EXPECT_EQ(Results("PLAYER.FloorCheckMP(" + id + ")"), "false");
  EXPECT_EQ(Results("PLAYER.GetMPByte(" + id + ")"), "0");
  EXPECT_EQ(Results("PLAYER.GetCameraFix(" + id + ")"), "0");
  ASSERT_TRUE(Run("PLAYER.RecordMovement(" + id + ") PLAYER.TestMovement(" + id + ")"));
  // Rides: a request and its end.
  ASSERT_TRUE(Run("PLAYER.AttachToUnderBody(" + id + ")"));
  EXPECT_TRUE(pawn->GetPhysicsObject()->Controller()->Has(PlayerController::kAttachRequested));
  ASSERT_TRUE(Run("PLAYER.DetachFromUnderBody(" + id + ")"));
  EXPECT_FALSE(pawn->GetPhysicsObject()->Controller()->Has(PlayerController::kAttachRequested));
  // The distance of a point from the player.
  const Vector p = pawn->GetPhysicsObject()->GetPosition();
  // The point is 3 units off along x alone. to_string keeps six decimals, and %g rounds the small
  // error away.
  EXPECT_EQ(Results("PLAYER.GetDistanceFromPoint(" + id + ", " + std::to_string(p.x + 3) + ", " +
                    std::to_string(p.y) + ", " + std::to_string(p.z) + ")"),
            "3");
}

TEST_F(PlayerLibraryTest, NetworkCharactersCarryTheirByteAndPitch) {
  // The state has to be set before Pawn, since the character is made along with the physics
  // object.
  engine->state = kStateServer;
  Entity* pawn = Pawn("pawn", Vector(0, 0, 0));
  const std::string id = Id(pawn);
  MPPlayerController* character = pawn->GetPhysicsObject()->CharacterController();
  ASSERT_NE(character, nullptr);
  // Only the low eight bits are kept: 300 - 256 = 44.
  ASSERT_TRUE(Run("PLAYER.SetMPByte(" + id + ", 300)"));
  EXPECT_EQ(Results("PLAYER.GetMPByte(" + id + ")"), "44");
  character->lastInput.pitch = -1234;
  EXPECT_EQ(Results("PLAYER.GetPitch(" + id + ")"), "-1234");
  character->displayCameraFix = 0.25f;
  EXPECT_EQ(Results("PLAYER.GetCameraFix(" + id + ")"), "0.25");
  character->onGround = 1;
  EXPECT_EQ(Results("PLAYER.FloorCheck(" + id + ")"), "true");
  engine->state = kStateSinglePlayer;
}

TEST_F(PlayerLibraryTest, PlayerSpeedGlobalsAndAPlayerWhoseModelHasNoMesh) {
  EXPECT_EQ(Results("GetPlayerSpeed()"), "9,1.1");
  physics.playerSpeedResetPending = true;
  // With the second argument left out, the jump strength stays at 1.1.
  ASSERT_TRUE(Run("SetPlayerSpeed(12)"));
  EXPECT_EQ(Results("GetPlayerSpeed()"), "12,1.1");
  EXPECT_FALSE(physics.playerSpeedResetPending);
  // One value that is not finite rejects the whole call: the last one has a usable speed of 5, yet
  // 10 and 2 both remain.
  ASSERT_TRUE(Run("SetPlayerSpeed(10, 2) SetPlayerSpeed(0/0) SetPlayerSpeed(5, math.huge)"));
  EXPECT_EQ(Results("GetPlayerSpeed()"), "10,2");
  // Speeds and jumps are held to what a player can move with: 0 .. 50 m/s,
  // a jump strength of 0 .. 10.
  for (const auto& [call, kept] :
       {std::pair{"SetPlayerSpeed(-9, -1)", "0,0"}, std::pair{"SetPlayerSpeed(1e30, 1e30)", "50,10"},
        std::pair{"SetPlayerSpeed(50, 10)", "50,10"}, std::pair{"SetPlayerSpeed(9, 1.1)", "9,1.1"}}) {
    // The row with 50 and 10 shows that the limits themselves are allowed, and the last row puts
    // the starting values back.
    ASSERT_TRUE(Run(call));
    EXPECT_EQ(Results("GetPlayerSpeed()"), kept) << call;
  }
  // A model whose mesh is missing is made empty, so the player is still
  // made, without a message box.
  EXPECT_NE(Results("CreatePlayer()"), "nil");
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace enginetest
