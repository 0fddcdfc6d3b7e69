// The single-player movement on a level built in code, driven as the game
// drives it: each frame the scripts' action bits and view run one movement
// step, then the physics world steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "physics/actions/PhysicsActions.h"
#include "physics/character/CharacterEnvironment.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/engine/PhysicsTweaks.h"
#include "physics/object/PhysicsObject.h"
#include "physics/object/PhysicsObjectLinks.h"
#include "physics/object/PlayerController.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "system/ORVSystem.h"
#include "world/entities/Entity.h"

namespace {

constexpr float kFrame = 1.0f / 60;
constexpr uint32_t kForward = PhysicsObject::kActionForward;
constexpr uint32_t kJump = PhysicsObject::kActionJump;

struct Zone {
  Vector min, max;
  bool Holds(const Vector& p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z &&
           p.z <= max.z;
  }
};

class LevelEnvironment final : public CharacterEnvironment {
 public:
  const PhysicsTweaks& Tweaks() const override { return tweaks; }
  bool NearLadder(const Vector& p) const override {
    for (const Zone& zone : ladders)
      if (zone.Holds(p)) return true;
    return false;
  }
  bool OnIce(const Vector& p) const override {
    for (const Zone& zone : ice)
      if (zone.Holds(p)) return true;
    return false;
  }
  int32_t FrameCounter() const override { return frame; }
  uint32_t NowMs() const override { return 0; }
  void HitGround(Entity* entity, float impact) override { hits.push_back({entity, impact}); }

  struct Hit {
    Entity* entity;
    float impact;
  };
  PhysicsTweaks tweaks;
  int32_t frame = 0;
  std::vector<Zone> ladders, ice;
  std::vector<Hit> hits;
};

// The level (the floor's top at y 0):
//   stairs   blocks of 0.3, 0.5 and 0.8 m, near faces at z 5, lanes x 0, 10, 20
//   ramp     a 60-degree slab at x -20 rising towards +z
//   ladder   a wall at x 40 (faces z 10 .. 12, 3 m high) with its zone in front
//   ice      the lane x 60 .. 70
//   platform a keyframed block at x -40, 0.5 m high
class PlayerMovementTest : public testing::Test {
 protected:
  static constexpr float kStairLanes[3] = {0, 10, 20};
  static constexpr float kStairHeights[3] = {0.3f, 0.5f, 0.8f};

  void SetUp() override {
    previousEngine = GEngine;
    GEngine = &system;
    system.state = kStateSinglePlayer;
    system.physics = &physics;
    previousEnvironment = SetCharacterEnvironment(&environment);
    physics.Init();
    world = physics.MakePhysicsWorld(nullptr, 5.0f, 0.3f);
    world->Start(true);
    Box(Vector(0, -0.5f, 0), Vector(100, 0.5f, 100));
    for (int i = 0; i < 3; ++i)
      Box(Vector(kStairLanes[i], kStairHeights[i] * 0.5f, 6),
          Vector(2, kStairHeights[i] * 0.5f, 1));
    Box(Vector(-20, 0, 10), Vector(3, 0.2f, 6),
        KitQuat::FromAxisAngle(Vector(1, 0, 0), -60.0f * 0.017453292f));
    Box(Vector(40, 1.5f, 11), Vector(2, 1.5f, 1));
    Box(Vector(40, 2.9f, 16), Vector(2, 0.1f, 4));
    environment.ladders.push_back({Vector(38.5f, -1, 9), Vector(41.5f, 3.2f, 10.2f)});
    environment.ice.push_back({Vector(60, -1, -100), Vector(70, 1, 100)});
  }
  void TearDown() override {
    delete player;
    delete world;
    SetCharacterEnvironment(previousEnvironment);
    system.physics = nullptr;
    GEngine = previousEngine;
  }

  KitBody* Box(const Vector& centre, const Vector& half, const KitQuat& rotation = KitQuat(),
               KitMotion motion = KitMotion::Fixed) {
    PhysicsKit& kit = world->Impl().Kit();
    KitRef<KitBoxShape> shape = kit.CreateBox(half);
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = motion;
    desc.transform = KitTransform(rotation, centre);
    desc.filterWord = motion == KitMotion::Fixed ? 1 : 3;
    KitRef<KitBody> body = kit.CreateBody(desc);
    world->Impl().AddStaticMesh(*body);
    return body.Get();
  }

  void Spawn(const Vector& feet) {
    player = world->CreatePhysicsObject(feet, Quaternion(1, 0, 0, 0), PhysicsObject::kPlayerKind,
                                        &entity, 1.0f, -1, false);
    ASSERT_NE(player, nullptr);
  }

  // One frame: the step from the bits looking along the direction, then
  // the world.
  void Frame(uint32_t bits, const Vector& look = Vector(0, 0, 1)) {
    const Vector flat = Vector(look.x, 0, look.z).GetNormalized();
    const Vector side(-flat.z, 0, flat.x);
    player->actions = bits;
    if (multiPlayer)
      player->MultiPlayerAction(look, side, quiet);
    else
      player->PlayerAction(look, side);
    world->Tick(kFrame);
    ++environment.frame;
    player->UpdateEntity(0);
  }
  void Frames(int n, uint32_t bits, const Vector& look = Vector(0, 0, 1)) {
    for (int i = 0; i < n; ++i) Frame(bits, look);
  }
  Vector Feet() const { return player->GetPosition(); }
  // How far a player walking a second along +z slides on once it lets go,
  // on the ice lane or beside it.
  float SlideAfterWalking(bool ice) {
    delete player;
    Spawn(Vector(ice ? 65.0f : 50.0f, 0, -60));
    Frames(20, 0);
    Frames(60, kForward);
    const float z = Feet().z;
    Frames(60, 0);
    return Feet().z - z;
  }

  ORVSystem system;
  ORVSystem* previousEngine = nullptr;
  CharacterEnvironment* previousEnvironment = nullptr;
  LevelEnvironment environment;
  PhysicsEngine physics;
  PhysicsWorld* world = nullptr;
  Entity entity;
  PhysicsObject* player = nullptr;
  // Frames run the multiplayer step (quiet: its flag).
  bool multiPlayer = false, quiet = false;
};

TEST_F(PlayerMovementTest, WalksAtItsSpeedAndStopsWhenNothingIsHeld) {
  Spawn(Vector(-60, 0, -40));
  Frames(30, 0);
  EXPECT_NEAR(Feet().y, 0, 0.05f);
  const float speed = physics.tweaks.playerMove.playerSpeed;
  Frames(60, kForward);
  EXPECT_NEAR(player->GetVel().z, speed, 0.5f);
  EXPECT_NEAR(player->GetVel().x, 0, 0.05f);
  EXPECT_EQ(player->GetFriction(), 0.0f);
  EXPECT_EQ(player->actions, 0u);
  Frames(60, 0);
  EXPECT_NEAR(player->GetVel().Length(), 0, 0.1f);
  EXPECT_EQ(player->GetFriction(), 1.0f);
  // The view turns the walk: looking along +x.
  Frames(60, kForward, Vector(1, 0, 0));
  EXPECT_NEAR(player->GetVel().x, speed, 0.5f);
}

TEST_F(PlayerMovementTest, JumpsOncePerPressAndLands) {
  Spawn(Vector(-60, 0, 0));
  Frames(30, 0);
  int takeoffs = 0;
  bool wasRising = false;
  const auto count = [&](int n, uint32_t bits) {
    for (int i = 0; i < n; ++i) {
      Frame(bits);
      const bool rising = player->GetVel().y > 1.0f;
      if (rising && !wasRising) ++takeoffs;
      wasRising = rising;
    }
  };
  count(120, kJump);  // held for two seconds: one jump
  EXPECT_EQ(takeoffs, 1);
  EXPECT_NEAR(Feet().y, 0, 0.05f) << "landed";
  count(10, 0);
  count(90, kJump);
  EXPECT_EQ(takeoffs, 2);
}

TEST_F(PlayerMovementTest, ClimbsTheLowStairsButNotTheHighOne) {
  for (int lane = 0; lane < 3; ++lane) {
    SCOPED_TRACE(kStairHeights[lane]);
    delete player;
    Spawn(Vector(kStairLanes[lane], 0, 2));
    Frames(20, 0);
    float highest = 0;
    for (int i = 0; i < 90; ++i) {
      Frame(kForward);
      highest = std::max(highest, Feet().y);
    }
    if (lane < 2) {
      EXPECT_GT(Feet().z, 7.0f) << "over the block";
      EXPECT_GT(highest, kStairHeights[lane] - 0.05f);
    } else {
      EXPECT_LT(Feet().z, 5.0f);
      EXPECT_LT(Feet().y, 0.1f);
    }
  }
}

TEST_F(PlayerMovementTest, SlidesDownTheSteepRamp) {
  // On the ramp's middle (its surface at z 10 is at y 0 along the slab's
  // centre line, tilted 60 degrees).
  Spawn(Vector(-20, 2.6f, 11.0f));
  Frames(20, 0);
  const PlayerController& c = *player->Controller();
  int most = 0;
  const float z = Feet().z;
  for (int i = 0; i < 40; ++i) {
    Frame(kForward);
    most = std::max(most, int(c.slideCounter));
  }
  EXPECT_GT(most, 5);
  EXPECT_LE(most, 10);
  EXPECT_LT(Feet().z, z) << "walking up, it slid down";
}

TEST_F(PlayerMovementTest, ClimbsTheLadderAndStepsOffOnTop) {
  Spawn(Vector(40, 0, 9.5f));
  Frames(10, 0);
  const Vector upward = Vector(0, 0.8f, 0.6f);
  Frames(10, kForward, upward);
  EXPECT_TRUE(player->IsOnLadder());
  Frames(70, kForward, upward);
  Frames(40, 0);
  EXPECT_FALSE(player->IsOnLadder());
  EXPECT_NEAR(Feet().y, 3.0f, 0.05f);
  EXPECT_GT(Feet().z, 12.0f) << "on the platform behind the wall";
  EXPECT_LT(Feet().z, 20.0f);
}

TEST_F(PlayerMovementTest, SlidesFurtherOnIce) {
  float slide[2];
  for (int ice = 0; ice < 2; ++ice) slide[ice] = SlideAfterWalking(ice != 0);
  EXPECT_GT(slide[1], slide[0] + 1.0f);
}

TEST_F(PlayerMovementTest, RidesAMovingPlatformItAskedToRide) {
  KitBody* platform =
      Box(Vector(-40, 0.25f, 0), Vector(2, 0.25f, 2), KitQuat(), KitMotion::Keyframed);
  Spawn(Vector(-40, 0.5f, 0));
  Frames(20, 0);
  player->AttachPlayerToUnderbody();
  platform->SetLinearVelocity(Vector(2, 0, 0));
  for (int i = 0; i < 60; ++i) {
    platform->SetPosition(platform->GetPosition() + Vector(2 * kFrame, 0, 0));
    Frame(0);
  }
  EXPECT_TRUE(player->Controller()->Has(PlayerController::kRiding));
  EXPECT_NEAR(Feet().x, platform->GetPosition().x, 0.3f);
  // A jump ends the ride.
  Frame(kJump);
  EXPECT_FALSE(player->Controller()->Has(PlayerController::kRiding));
}

TEST_F(PlayerMovementTest, ALongFallReportsAHardLandingOnce) {
  Spawn(Vector(-60, 20, 20));
  Frames(150, 0);
  EXPECT_NEAR(Feet().y, 0, 0.05f);
  ASSERT_EQ(environment.hits.size(), 1u);
  EXPECT_EQ(environment.hits[0].entity, &entity);
  EXPECT_LT(environment.hits[0].impact, -20.0f);
  // A short drop does not.
  delete player;
  environment.hits.clear();
  Spawn(Vector(-60, 1, 20));
  Frames(60, 0);
  EXPECT_TRUE(environment.hits.empty());
}

TEST_F(PlayerMovementTest, SlowMotionFallsWithAQuarterOfGravityAtTwiceTheMultiplier) {
  Spawn(Vector(-60, 50, -20));
  Frames(2, 0);
  system.SetTimeMultiplier(2.0);
  Frame(0);
  const float v0 = player->GetVel().y;
  Frames(30, 0);
  const float fallen = player->GetVel().y - v0;
  const float gravity = physics.tweaks.globalData.gravity;
  EXPECT_NEAR(fallen, -gravity / 4 * 30 * kFrame, 0.6f);
  ASSERT_NE(player->Controller()->gravityCancel.Get(), nullptr);
  system.SetTimeMultiplier(1.0);
  Frame(0);
  EXPECT_EQ(player->Controller()->gravityCancel.Get(), nullptr);
}

TEST_F(PlayerMovementTest, StepCheckSeesStairsAndWallsAndNothingWithoutDirection) {
  Spawn(Vector(0, 0, 4.7f));
  Frames(20, 0);
  EXPECT_EQ(player->StepCheck(Vector(0, 1, 0), 1.0f), 0);
  EXPECT_EQ(player->StepCheck(Vector(0, 0, 1), 1.0f), 2);   // 0.3 m
  EXPECT_EQ(player->StepCheck(Vector(0, 0, -1), 1.0f), 0);  // open floor
  delete player;
  Spawn(Vector(20, 0, 4.7f));
  Frames(20, 0);
  EXPECT_EQ(player->StepCheck(Vector(0, 0, 1), 1.0f), 4);  // 0.8 m: a wall
}


TEST_F(PlayerMovementTest, APlayerThatWentThroughAWallIsPutBackOnConsecutiveFramesOnly) {
  Box(Vector(-70, 1.5f, 10), Vector(3, 1.5f, 0.02f));  // a thin wall at z 10
  for (int gap = 0; gap < 2; ++gap) {
    SCOPED_TRACE(gap ? "after a gap" : "consecutive");
    delete player;
    Spawn(Vector(-70, 0, 8));
    Frames(20, 0);
    const Vector before = Feet();
    // Far too fast for the kit to see the wall in one step.
    player->SetVel(Vector(0, 0, 400));
    player->Controller()->storedPosition = before;
    world->Impl().StepKit(kFrame);
    environment.frame += gap ? 2 : 1;
    player->UpdateEntity(0);
    if (gap) {
      EXPECT_GT(Feet().z, 10.0f) << "not checked";
    } else {
      EXPECT_NEAR(Feet().z, before.z, 1e-3f);
      EXPECT_EQ(player->GetVel(), Vector(0, 0, 0));
    }
  }
}

// The swimming step, in the air far above the floor with gravity off: one
// impulse towards the swimming speed along the picked look and side
// vectors, a slow-down without bits, nothing for the jump bit alone or for
// a view that is not finite; the bits are cleared.
TEST_F(PlayerMovementTest, SwimmingStepsTowardsTheSwimmingSpeedOrSlowsDown) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    uint32_t bits;
    bool normalise;
    Vector look, start, velocity;
  };
  const Vector up(0, 1, 0), none(0, 0, 0);
  // The side vector is (1, 0, 0); the swimming speed 10, one fifth of the
  // way a step.
  const Case cases[] = {
      {"forward, looking up", kForward, false, up, none, Vector(0, 2, 0)},
      {"forward and right", kForward | PhysicsObject::kActionStrafeRight, false, up, none,
       Vector(2, 2, 0)},
      {"forward and right, normalised", kForward | PhysicsObject::kActionStrafeRight, true, up,
       none, Vector(std::sqrt(2.0f), std::sqrt(2.0f), 0)},
      {"back, from a drift", PhysicsObject::kActionBackward, false, up, Vector(5, 0, 0),
       Vector(4, -2, 0)},
      {"no bits: slowing down", 0, false, up, Vector(5, 0, 0), Vector(4, 0, 0)},
      {"bit 0x01 alone: slowing down", 1, false, up, Vector(5, 0, 0), Vector(4, 0, 0)},
      {"the jump bit alone: nothing", kJump, false, up, Vector(5, 0, 0), Vector(5, 0, 0)},
      {"a view that is not finite: nothing", kForward, false, Vector(inf, 0, 0), Vector(5, 0, 0),
       Vector(5, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    delete player;
    Spawn(Vector(-80, 40, -80));
    player->EnableGravity(false);
    physics.tweaks.playerMove.normalizeMovementVectorUnderwater = c.normalise;
    player->SetVel(c.start);
    player->actions = c.bits;
    player->PlayerActionUnderwater(c.look, Vector(1, 0, 0));
    const Vector v = player->GetVel();
    EXPECT_NEAR(v.x, c.velocity.x, 1e-3f);
    EXPECT_NEAR(v.y, c.velocity.y, 1e-3f);
    EXPECT_NEAR(v.z, c.velocity.z, 1e-3f);
    EXPECT_EQ(player->actions, 0u);
  }
}

// One multiplayer step on the open floor from a set velocity, read before
// the world moves: a fifth of the way to the target speed times the
// walking factor, per 1/60 s of the gathered time, and a walk crossing its
// target by less than 3 lands on it.
TEST_F(PlayerMovementTest, MultiPlayerWalkingFollowsItsFactorsAndTheStepTime) {
  multiPlayer = true;
  struct Case {
    const char* what;
    uint32_t bits;
    float acceleration, deceleration, start;
    int extraTicks;
    float speed;
    float playerSpeed = 9;  // Tweak.MultiPlayerMove's (Tweak.PlayerMove's stays 9)
  };
  const Case cases[] = {
      {"from rest, acceleration 1", kForward, 1, 1, 0, 0, 1.8f},
      {"from rest, acceleration 0.5", kForward, 0.5f, 1, 0, 0, 0.9f},
      {"from rest over two frames' time", kForward, 0.5f, 1, 0, 1, 1.8f},
      {"stopping, deceleration 0.5", 0, 1, 0.5f, 5, 0, 4.5f},
      {"stopping, deceleration 0 keeps going", 0, 1, 0, 5, 0, 5},
      {"crossing the target by 0.6 lands on it", kForward, 8, 1, 8, 0, 9},
      {"crossing it by 5.4 does not", kForward, 8, 1, 0, 0, 14.4f},
      {"falling short of it from above lands on it", kForward, 8, 1, 11, 0, 9},
      {"towards the multiplayer walking speed", kForward, 1, 1, 0, 0, 2.4f, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    delete player;
    Spawn(Vector(-60, 0, -40));
    physics.tweaks.multiPlayerMove.accelerationWhenWalking = 1;
    physics.tweaks.multiPlayerMove.decelerationWhenWalking = 1;
    physics.tweaks.multiPlayerMove.playerSpeed = 9;
    Frames(30, 0);
    physics.tweaks.multiPlayerMove.playerSpeed = c.playerSpeed;
    physics.tweaks.multiPlayerMove.accelerationWhenWalking = c.acceleration;
    physics.tweaks.multiPlayerMove.decelerationWhenWalking = c.deceleration;
    for (int i = 0; i < c.extraTicks; ++i) world->Tick(kFrame);
    player->SetVel(Vector(0, 0, c.start));
    player->actions = c.bits;
    player->MultiPlayerAction(Vector(0, 0, 1), Vector(-1, 0, 0), false);  // facing +z
    EXPECT_NEAR(player->GetVel().z, c.speed, 2e-3f);
    EXPECT_NEAR(player->GetVel().x, 0, 1e-4f);
    EXPECT_EQ(player->actions, 0u);
  }
}

// A bunny hop taken as the player lands, the jump key pressed again just
// before the floor: its gain is (40 - s)^1.4 x 0.1 from the landing speed s,
// scaled down by how long the key was held before the landing, and only
// when the last hop is long enough ago (the timer then starts again).
TEST_F(PlayerMovementTest, MultiPlayerBunnyHopWaitsItsIntervalAndScalesWithDifficulty) {
  multiPlayer = true;
  struct Landing {
    float before;  // the flat speed the landing step began with
    float speed;   // the controller's speed after it
    float held;    // the jump key's time then
    float timer;   // the bunny-hop timer then
  };
  const auto hop = [&](float interval, float difficulty) {
    delete player;
    Spawn(Vector(-50, 0, 30));
    TweakMultiPlayerMove& move = physics.tweaks.multiPlayerMove;
    move.minimalTimeBetweenBunnyHops = interval;
    move.bunnyHopDifficulty = difficulty;
    Frames(30, 0);
    Frames(40, kForward);
    Frames(3, kForward | kJump);
    const PlayerController& c = *player->Controller();
    for (int i = 0; i < 200; ++i) {
      // Falling, about a tenth of a second above the floor the rays find.
      const bool near = player->GetVel().y < 0 && Feet().y < 0.8f;
      const Vector v = player->GetVel();
      Frame(near ? kForward | kJump : kForward);
      if (near && !c.Has(PlayerController::kInAir))
        return Landing{std::sqrt(v.x * v.x + v.z * v.z), c.speed, c.jumpKeyTimer,
                       c.bunnyHopTimer};
    }
    ADD_FAILURE() << "never landed";
    return Landing{};
  };
  // The walking speed (9) is the least the controller keeps on the ground.
  const auto gain = [](float s, float factor) {
    return std::max(std::min(s + std::pow(40 - s, 1.4f) * 0.1f * factor, 40.0f), 9.0f);
  };
  const Landing open = hop(0.3f, 0);
  ASSERT_GT(open.held, 0.0f);
  ASSERT_LT(open.held, 0.2f);
  EXPECT_NEAR(open.speed, gain(open.before, 1), 1e-3f);
  EXPECT_GT(open.speed, open.before + 5) << "a real gain";
  EXPECT_EQ(open.timer, 0.0f) << "starts again";

  struct Case {
    const char* what;
    float interval, difficulty, factor;
    bool hopped;
  };
  const Case cases[] = {
      {"held for half the difficulty's reach", 0.3f, 0.5f / open.held, 0.5f, true},
      {"held past its reach", 0.3f, 2.0f / open.held, 0, true},
      {"a negative difficulty scales nothing", 0.3f, -3, 1, true},
      {"the last hop too recent", 1000, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Landing l = hop(c.interval, c.difficulty);
    EXPECT_FLOAT_EQ(l.held, open.held) << "the same run up to the landing";
    EXPECT_NEAR(l.speed, gain(l.before, c.factor), 1e-3f);
    if (c.hopped)
      EXPECT_EQ(l.timer, 0.0f);
    else
      EXPECT_GT(l.timer, 1.0f) << "still running";
  }
}

TEST_F(PlayerMovementTest, MultiPlayerStepKnowsNoIce) {
  multiPlayer = true;
  EXPECT_NEAR(SlideAfterWalking(true), SlideAfterWalking(false), 0.05f);
}

TEST_F(PlayerMovementTest, MultiPlayerStepReportsHardLandingsUnlessQuiet) {
  multiPlayer = true;
  for (const bool q : {false, true}) {
    SCOPED_TRACE(q ? "quiet" : "reporting");
    quiet = q;
    delete player;
    environment.hits.clear();
    Spawn(Vector(-60, 20, 20));
    Frames(150, 0);
    EXPECT_NEAR(Feet().y, 0, 0.05f);
    EXPECT_EQ(environment.hits.size(), q ? 0u : 1u);
  }
}

// The player's own rays pass through the ragdoll of its model: the link
// hides it around the random floor ray and the anti-tunnelling ray, and
// puts back only what it hid.
class RagdollLink final : public ObjectLinkOfPhysicsObjects {
 public:
  bool HideRagdollFromRays(Entity* entity) override {
    if (!ragdoll) return false;
    owner = entity;
    ++hidden;
    return true;
  }
  void RestoreRagdollForRays(Entity* entity) override {
    if (entity == owner) ++restored;
  }
  bool ragdoll = true;
  Entity* owner = nullptr;
  int hidden = 0, restored = 0;
};

TEST_F(PlayerMovementTest, ThePlayersOwnRaysHideItsRagdollAndPutItBack) {
  RagdollLink link;
  PhysicsObjectLink* previous = SetPhysicsObjectLink(&link);
  // Falling with nothing below: the floor ray misses, so the random one is
  // cast, and the fall between frames is checked for tunnelling.
  Spawn(Vector(-80, 40, -80));
  Frames(3, 0);
  EXPECT_EQ(link.owner, &entity);
  EXPECT_GE(link.hidden, 4);
  EXPECT_EQ(link.restored, link.hidden);
  link.ragdoll = false;
  const int restored = link.restored;
  Frames(3, 0);
  EXPECT_EQ(link.restored, restored) << "nothing hidden, nothing put back";
  SetPhysicsObjectLink(previous);
}

}  // namespace
