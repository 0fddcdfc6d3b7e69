/*
 * Flies the missile controller through a small kit world and checks each flight against numbers
 * worked out by hand. Launch makes a body, gives it its velocity and hands it to a controller;
 * Simulate then advances the controller's state and takes the body along, while UpdateEntity
 * places the body ahead for the display and leaves the flight as it was. Clock, frame number,
 * client role and collision reports come from a test environment whose fields are set by hand, so
 * time stands still unless a test moves it. Where peers must agree, states are compared by their
 * bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/base/EngineRand.h"
#include "physics/object/MPMissileController.h"
#include "physicskit/CollisionGroups.h"
#include "platform/physics/BulletKit.h"

namespace {

constexpr uint32_t kMissileGroup = 10;
// Half the edge of the box, not the edge: a missile that rests against a surface has its centre
// 0.1 away from it, which is where the expected positions below come from.
constexpr float kMissileSize = 0.1f;

// Answers the controller's questions from plain fields. The controller sees changes made after its
// construction, so a test can move the clock or the frame between two calls.
class TestMissileEnvironment final : public MissileEnvironment {
 public:
  uint32_t NowMs() const override { return now; }
  int32_t FrameCounter() const override { return frame; }
  bool IsClient() const override { return client; }
  // Only the addresses are compared and the entity is never read, which lets the tests pass the
  // address of a level as an entity.
  bool ReportsCollisions(Entity* entity) const override { return entity == reporting; }
  void Collision(Entity* entity, const Vector& at, const Vector& n, Entity* other, KitBody* body,
                 KitBody* otherBody) override {
    // Each report is kept in the order it came, so the size of the list is the number of messages
    // sent.
    collisions.push_back({entity, at, n, other, body, otherBody});
  }

  struct Hit {
    Entity* entity;
    Vector at, normal;
    Entity* other;
    KitBody* body;
    KitBody* otherBody;
  };
  // The controller takes this time and the frame number below as its last ones when it is made;
  // the tests that expect 1000 and 1 rely on these start values.
  uint32_t now = 1000;
  int32_t frame = 1;
  bool client = false;
  Entity* reporting = nullptr;
  std::vector<Hit> collisions;
};

// A kit world with the engine's group filter: a floor whose top is y 0
// (group 1) and a wall whose near face is x 10 (group 1).
struct MissileLevel {
  KitRef<KitWorld> world;
  KitRef<KitBody> floor, wall;
  // A second reference to each body made by AddBox, so that a body whose returned reference is
  // dropped at once still lives as long as the level.
  std::vector<KitRef<KitBody>> bodies;
  TestMissileEnvironment environment;

  MissileLevel() {
    world = GetBulletKit().CreateWorld(KitWorldDesc());
    world->SetCollisionFilter(MakeWorldGroupFilter().Get());
    // Centre -0.5 and half height 0.5 put the top at y 0. The wall works alike: centre 10.5 less
    // half width 0.5 gives the near face at x 10, and it reaches from y 0 to 10.
    floor = AddBox(Vector(0, -0.5f, 0), Vector(100, 0.5f, 100), KitMotion::Fixed, 1);
    wall = AddBox(Vector(10.5f, 5, 0), Vector(0.5f, 5, 20), KitMotion::Fixed, 1);
  }

  KitRef<KitBody> AddBox(const Vector& centre, const Vector& half, KitMotion motion, uint32_t group,
                         float friction = 0.5f, float damping = 0) {
    KitRef<KitBoxShape> shape = GetBulletKit().CreateBox(half);
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = motion;
    desc.transform.translation = centre;
    desc.filterWord = group;
    desc.friction = friction;
    desc.linearDamping = damping;
    desc.mass = KitBoxMass(half, 1.0f);
    KitRef<KitBody> body = GetBulletKit().CreateBody(desc);
    world->AddBody(*body);
    bodies.push_back(body);
    return body;
  }

  // A missile body at p flying at v and its controller of the kind.
  struct Missile {
    // Members are destroyed in reverse order, so the controller goes before the body it was built
    // on. A missile is declared after its level for the same reason: the controller uses the
    // level's world and environment.
    KitRef<KitBody> body;
    std::unique_ptr<MPMissileController> controller;
    MPMissileController* operator->() const { return controller.get(); }
    MPMissileController& operator*() const { return *controller; }
  };
  // The velocity has to be on the body before the controller is made, since the controller reads
  // its starting velocity there; the other way round the flight would start at rest. Friction and
  // damping reach the controller through the body as well.
  Missile Launch(const Vector& p, const Vector& v, uint32_t kind, float friction = 0,
                 float damping = 0, float size = kMissileSize) {
    Missile m;
    m.body =
        AddBox(p, Vector(size, size, size), KitMotion::Dynamic, kMissileGroup, friction, damping);
    m.body->SetLinearVelocity(v);
    m.controller = std::make_unique<MPMissileController>(*world, *m.body, size, kind, environment);
    return m;
  }
};

// Drops the fourth component, so comparisons made through it look at the place alone.
Vector Xyz(const Vec4& v) { return v.Xyz(); }

void ExpectMissileNear(const Vector& a, const Vector& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Field by field (the struct has padding).
bool SameBits(const MissileState& a, const MissileState& b) {
  // Comparing bytes is stricter than comparing floats: 0 and -0 are equal as numbers but not as
  // bits, and two peers that differ there have not computed the same flight.
  return a.stepMs == b.stepMs && std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
         std::memcmp(a.velocity, b.velocity, sizeof a.velocity) == 0 && a.flags == b.flags &&
         a.ageMs == b.ageMs &&
         std::memcmp(&a.lastFreePosition, &b.lastFreePosition, sizeof a.lastFreePosition) == 0;
}

// A time above 25 ms is cut into its half, rounded down, and the rest, and each part is cut again
// while it is still too long. So 51 gives 25 and 26, and the 26 gives 13 and 13. Zero and negative
// times run no piece and leave the age at 0.
TEST(MissileController, LongTimesRunInHalvesOfAtMost25Milliseconds) {
  struct Case {
    int ms;
    std::vector<int> pieces;
  };
  const Case cases[] = {
      {60, {15, 15, 15, 15}},
      {26, {13, 13}},
      {25, {25}},
      {51, {25, 13, 13}},
      {1, {1}},
      {0, {}},
      {-5, {}},
  };
  for (const Case& c : cases) {
    MissileLevel level;
    MissileLevel::Missile m = level.Launch(Vector(0, 5, 0), Vector(1, 0, 0), 6);
    std::vector<int> pieces;
    // The lambda captures nothing; the list it fills comes in through the context pointer, which
    // has to be set before Simulate runs.
    m->onSubStep = [](void* context, int ms) {
      static_cast<std::vector<int>*>(context)->push_back(ms);
    };
    m->onSubStepContext = &pieces;
    m->Simulate(c.ms);
    EXPECT_EQ(pieces, c.pieces) << c.ms << " ms";
    EXPECT_EQ(m->state.ageMs, c.ms > 0 ? c.ms : 0) << c.ms << " ms";
  }
}

// The 16-bit range spans 190 units per second, about 172.46 steps to the unit. The fraction is cut
// off, not rounded: 0.004 is 0.69 of a step and is stored as 0. Values beyond the range stop at
// its ends, and what is not a number becomes 0.
TEST(MissileController, VelocityIsQuantisedTo16Bits) {
  struct Case {
    float v;
    int16_t stored;
  };
  const Case cases[] = {
      {200.0f, 32767}, {-200.0f, -32768},
      {1.0f, 172},     {-1.0f, -172},
      {0.004f, 0},     {190.0f, 32767},
      {1e30f, 32767},  {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MPMissileController::Quantize(c.v), c.stored) << c.v;
  EXPECT_NEAR(MPMissileController::ReadBack(32767), 190.0f, 0.01f);

  MissileLevel level;
  MissileLevel::Missile m = level.Launch(Vector(0, 5, 0), Vector(200, 0, -1), 6);
  EXPECT_EQ(m->state.velocity[0], 32767);
  EXPECT_EQ(m->state.velocity[2], -172);
  EXPECT_NEAR(m->GetVelocity().x, 190.0f, 0.01f);
  // The change is added to the stored velocity, not to the one asked for at launch: 190 - 90 gives
  // 100, where 200 - 90 would have given 110.
  m->AddVelocity(Vector(-90, 0, 0));
  EXPECT_NEAR(m->GetVelocity().x, 100.0f, 0.01f);
  m->SetVelocity(Vector(0, 0, 0));
  EXPECT_EQ(m->GetVelocity(), Vector(0, 0, 0));
}

TEST(MissileController, KindsChooseFlagsAndBounciness) {
  using namespace MissileFlags;
  struct Case {
    uint32_t kind;
    uint8_t flags;
    float bounciness;
  };
  // Kinds from 7 up, the largest number included, get no flags and a bounciness of 1. Kind 6 has
  // no flags either and a bounciness of 0, which makes it the plain straight flight many tests
  // here use.
  const Case cases[] = {
      {0, kStopsOnHit, 1.0f},
      {1, kStopsOnHit | kFacesVelocity, 1.0f},
      {2, kGravity, 1.0f},
      {3, kStopsOnHit | kKind3, 1.0f},
      {4, kGravity | kHighBounce, 1.5f},
      {5, kGravity | kNoBounce, 0.0f},
      {6, 0, 0.0f},
      {7, 0, 1.0f},
      {0xFFFFFFFFu, 0, 1.0f},
  };
  for (const Case& c : cases) {
    MissileLevel level;
    MissileLevel::Missile m = level.Launch(Vector(1, 2, 3), Vector(0, 0, 0), c.kind, 0.5f, 0.25f);
    EXPECT_EQ(m->state.flags, c.flags) << c.kind;
    EXPECT_EQ(m->bounciness, c.bounciness) << c.kind;
    EXPECT_EQ(m->state.ageMs, 0);
    EXPECT_EQ(Xyz(m->state.position), Vector(1, 2, 3));
    EXPECT_EQ(Xyz(m->state.lastFreePosition), Vector(1, 2, 3));
    EXPECT_EQ(m->halfExtents, Vec4(kMissileSize, kMissileSize, kMissileSize, 0));
    // The stored value is already multiplied by 0.2: the body's friction of 0.5 gives 0.1.
    EXPECT_FLOAT_EQ(m->bounceFriction, 0.1f);
    EXPECT_FLOAT_EQ(m->linearDamping, 0.25f);
    // The body was launched as Dynamic. The controller makes it Keyframed, so that the flight
    // moves it and not the world's forces.
    EXPECT_EQ(m.body->GetMotion(), KitMotion::Keyframed) << "pinned";
    EXPECT_EQ(m->lastTimeMs, 1000u);
    EXPECT_EQ(m->lastWorldFrame, 1);
  }
}

// Only the low part of the filter word changes, from 7 to 8, and only on a client; the upper bits,
// 0x30000 here, have to come through untouched.
TEST(MissileController, AClientsRetiredGroupBecomesEight) {
  for (bool client : {false, true}) {
    MissileLevel level;
    level.environment.client = client;
    KitRef<KitBody> body =
        level.AddBox(Vector(0, 5, 0), Vector(0.1f, 0.1f, 0.1f), KitMotion::Dynamic, 0x30007);
    MPMissileController controller(*level.world, *body, kMissileSize, 2, level.environment);
    EXPECT_EQ(controller.Phantom()->FilterWord(), client ? 0x30008u : 0x30007u);
  }
}

// A missile dropping onto the floor at (4, -10, 0): the normal part of the
// velocity is taken away and thrown back by bounciness + 1.01, and what is
// left is scaled by 1 - 0.2 x friction.
TEST(MissileController, BouncesByBouncinessAndFriction) {
  // With bounciness 1 and friction 0 the fall of -10 gets 10 x 2.01 added and leaves at 10.1. With
  // friction 0.5 both parts are scaled by 0.9, to 9.09 upwards and 3.6 along x. Bounciness 0 still
  // leaves at 0.1, just enough to part from the floor.
  struct Case {
    float bounciness;
    float friction;
  };
  const Case cases[] = {{0, 0}, {1.0f, 0}, {1.5f, 0}, {1.0f, 0.5f}, {1.5f, 1.0f}};
  for (const Case& c : cases) {
    MissileLevel level;
    // The level's address stands in for an entity. The same address is put on the body as its
    // entity property below; a message is sent only if the two match.
    level.environment.reporting = reinterpret_cast<Entity*>(&level);
    MissileLevel::Missile m =
        level.Launch(Vector(0, kMissileSize + 0.1f, 0), Vector(4, -10, 0), 6, c.friction);
    SetBodyProperty(*m.body, BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(&level));
    // Kind 6 sets a bounciness of 0, so the case's value can go in only after the launch.
    m->bounciness = c.bounciness;
    // The missile's underside starts 0.1 above the floor and falls at 10 per second, so the hit
    // comes after about 10 ms, well within this one step.
    m->Simulate(25);
    const float scale = 1.0f - 0.2f * c.friction;
    const Vector v = m->GetVelocity();
    EXPECT_NEAR(v.y, 10.0f * (c.bounciness + 0.01f) * scale, 0.02f) << c.bounciness;
    EXPECT_NEAR(v.x, 4.0f * scale, 0.02f) << c.friction;
    EXPECT_GT(m->state.position.y, kMissileSize - 0.01f);
    ASSERT_EQ(level.environment.collisions.size(), 1u);
    const TestMissileEnvironment::Hit& hit = level.environment.collisions[0];
    EXPECT_EQ(hit.entity, reinterpret_cast<Entity*>(&level));
    // The floor's body carries no entity property, so the other side of the report is null while
    // its body is still named.
    EXPECT_EQ(hit.other, nullptr);
    EXPECT_EQ(hit.body, m.body.Get());
    EXPECT_EQ(hit.otherBody, level.floor.Get());
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    // The reported place is the missile's centre at the moment of the hit, one half size above the
    // floor, and not the point of contact at y 0.
    EXPECT_NEAR(hit.at.y, kMissileSize, 0.01f);
    // The body follows the flight.
    ExpectMissileNear(m.body->GetPosition(), Xyz(m->state.position));
  }
}

// The age at the start of a step decides. The ninth step starts at 200 ms, which is not yet more
// than 200, and still flies level although it ends at 225; the tenth starts at 225 and falls.
TEST(MissileController, VelocityFacingKindFallsOnlyAfter200Milliseconds) {
  MissileLevel level;
  MissileLevel::Missile m = level.Launch(Vector(-50, 20, 0), Vector(10, 0, 0), 1);
  for (int i = 0; i < 9; ++i) m->Simulate(25);
  EXPECT_EQ(m->state.ageMs, 225);
  EXPECT_EQ(m->state.velocity[1], 0) << "no gravity up to 200 ms";
  EXPECT_EQ(m->state.flags & MissileFlags::kGravity, 0);
  m->Simulate(25);
  EXPECT_EQ(m->state.flags & MissileFlags::kGravity, MissileFlags::kGravity);
  EXPECT_LT(m->GetVelocity().y, -0.5f);
  // The body's z axis points along the flight and it does not spin.
  const Vector v = m->GetVelocity();
  const Vector forward = m.body->GetRotation().Rotate(Vector(0, 0, 1));
  const Vector unit = v * (1.0f / v.Length());
  EXPECT_NEAR(forward.x, unit.x, 1e-4f);
  EXPECT_NEAR(forward.y, unit.y, 1e-4f);
  EXPECT_NEAR(forward.z, unit.z, 1e-4f);
  EXPECT_EQ(m.body->GetAngularVelocity(), Vector(0, 0, 0));
}

// A player (23) or ragdoll (6) body that comes into the missile's reach in
// its first 50 ms is passed through; one met later stops it.
TEST(MissileController, PlayersAndRagdollsMetInTheFirst50MillisecondsArePassedThrough) {
  struct Case {
    uint32_t group;
    float x;  // the body's centre; the missile starts at 0 flying +x at 20/s
    bool stops;
  };
  // At x 0.8 the near face is at 0.3, only 0.2 ahead of the missile's front, and is met after 10
  // ms. At x 3 the gap is 2.4, which takes 120 ms. Groups 1 and 12 show that other bodies stop the
  // missile however early they are met.
  const Case cases[] = {
      {23, 0.8f, false}, {6, 0.8f, false}, {23, 3.0f, true},
      {6, 3.0f, true},   {1, 0.8f, true},  {12, 0.8f, true},
  };
  for (const Case& c : cases) {
    MissileLevel level;
    KitRef<KitBody> target =
        level.AddBox(Vector(c.x, 5, 0), Vector(0.5f, 1, 0.5f), KitMotion::Keyframed, c.group);
    MissileLevel::Missile m = level.Launch(Vector(0, 5, 0), Vector(20, 0, 0), 0);
    // 16 steps of 25 ms are 0.4 s, or 8 units of free flight at 20 per second, which ends short of
    // the wall at x 10.
    for (int i = 0; i < 16; ++i) m->Simulate(25);
    const bool stopped = (m->state.flags & MissileFlags::kStopped) != 0;
    EXPECT_EQ(stopped, c.stops) << "group " << c.group << " at " << c.x;
    if (c.stops)
      EXPECT_NEAR(m->state.position.x, c.x - 0.5f - kMissileSize, 0.01f) << c.group;
    else
      EXPECT_NEAR(m->state.position.x, 0.4f * 20, 0.05f) << c.group;
  }
}

// The passing through belongs to the body met early and lasts while it stays in reach: after 100
// ms the 50 ms are long over and the player still does not stop the missile.
TEST(MissileController, APlayerCanBeHitOnlyAfterLeavingTheReachAndComingBack) {
  MissileLevel level;
  KitRef<KitBody> player =
      level.AddBox(Vector(0, 5, 0), Vector(0.5f, 1, 0.5f), KitMotion::Keyframed, 23);
  MissileLevel::Missile m = level.Launch(Vector(0, 5, 0), Vector(0, 0, 0), 0);
  for (int i = 0; i < 4; ++i) m->Simulate(25);
  EXPECT_EQ(m->state.flags & MissileFlags::kStopped, 0) << "still the one that came in unarmed";
  player->SetPosition(Vector(0, 50, 0));
  // This step lets the controller notice that the player has gone. Without it the player would be
  // back before anyone looked, and would still count as the one met early.
  m->Simulate(25);
  player->SetPosition(Vector(0, 5, 0));
  m->Simulate(25);
  EXPECT_EQ(m->state.flags & MissileFlags::kStopped, MissileFlags::kStopped);
}

TEST(MissileController, AMissileThatStopsOnHitStays) {
  MissileLevel level;
  MissileLevel::Missile m = level.Launch(Vector(8, 5, 0), Vector(30, 0, 0), 0);
  // Free flight would cover 3 units and end at x 11. The wall is met after about 63 ms, and the
  // pieces of the 100 ms still to run must leave the missile at 9.9.
  m->Simulate(100);
  ASSERT_EQ(m->state.flags & MissileFlags::kStopped, MissileFlags::kStopped);
  const Vec4 at = m->state.position;
  EXPECT_NEAR(at.x, 10.0f - kMissileSize, 0.01f);
  // A spin given from outside has to be gone after the next steps, since a stopped missile holds
  // its body still.
  m.body->SetAngularVelocity(Vector(1, 2, 3));
  for (int i = 0; i < 10; ++i) m->Simulate(25);
  EXPECT_EQ(m->state.position, at);
  ExpectMissileNear(m.body->GetPosition(), at.Xyz());
  EXPECT_EQ(m.body->GetAngularVelocity(), Vector(0, 0, 0));
}

// One step covers 0.75 units and the gap to the wall is 0.4, so the look ahead and the simulated
// step both hit it. Only the simulated one may report, or each hit would be told twice.
TEST(MissileController, CollisionMessagesOnlyWhileSimulating) {
  MissileLevel level;
  level.environment.reporting = reinterpret_cast<Entity*>(&level);
  MissileLevel::Missile m = level.Launch(Vector(9.5f, 5, 0), Vector(30, 0, 0), 2);
  SetBodyProperty(*m.body, BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(&level));
  // The display's prediction bounces off the wall without a word.
  level.environment.frame = 2;
  level.environment.now = 1025;
  m->UpdateEntity();
  EXPECT_TRUE(level.environment.collisions.empty());
  EXPECT_LT(m.body->GetPosition().x, 10.0f - kMissileSize + 0.001f);
  m->Simulate(25);
  EXPECT_EQ(level.environment.collisions.size(), 1u);
  // An entity that does not report is not told.
  level.environment.reporting = nullptr;
  MissileLevel::Missile quiet = level.Launch(Vector(9.5f, 6, 0), Vector(30, 0, 0), 2);
  SetBodyProperty(*quiet.body, BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(&level));
  quiet->Simulate(25);
  EXPECT_EQ(level.environment.collisions.size(), 1u);
}

TEST(MissileController, DisplayPredictionIsOneMillisecondWhenMoreThan500Late) {
  struct Case {
    uint32_t late;
    float ahead;  // units along x at 10/s
  };
  // Up to 500 ms the whole delay is flown ahead, so 500 ms at 10 per second are 5 units; from 501
  // on only 1 ms is, or 0.01 units.
  const Case cases[] = {{100, 1.0f}, {500, 5.0f}, {501, 0.01f}, {5000, 0.01f}};
  for (const Case& c : cases) {
    MissileLevel level;
    MissileLevel::Missile m = level.Launch(Vector(-50, 20, 0), Vector(10, 0, 0), 6);
    m->Simulate(25);
    const MissileState before = m->state;
    level.environment.now = m->lastTimeMs + c.late;
    level.environment.frame = m->lastWorldFrame + 1;
    m->UpdateEntity();
    // The tolerance grows with the distance because the speed is kept in 16 bits, and what that
    // loses adds up along the way.
    EXPECT_NEAR(m.body->GetPosition().x, before.position.x + c.ahead, 0.002f + 0.02f * c.ahead)
        << c.late;
    // The flight stays (only the last free place is checked again).
    EXPECT_EQ(Xyz(m->state.position), Xyz(before.position));
    EXPECT_EQ(std::memcmp(m->state.velocity, before.velocity, sizeof before.velocity), 0);
    EXPECT_EQ(m->state.ageMs, before.ageMs);
    EXPECT_EQ(m->state.flags, before.flags);
    // The look ahead must not move the time of the last step, or the next one would start from the
    // wrong moment.
    EXPECT_EQ(m->lastTimeMs, 1000u);
  }
  // Nothing in the frame of the last step, nor when the clock has not moved.
  MissileLevel level;
  MissileLevel::Missile m = level.Launch(Vector(-50, 20, 0), Vector(10, 0, 0), 6);
  m->Simulate(25);
  const Vector placed = m.body->GetPosition();
  // The clock has moved but the frame has not. Below it is the other way round; the display's
  // update needs both before it places the body anew.
  level.environment.now += 100;
  m->UpdateEntity();
  EXPECT_EQ(m.body->GetPosition(), placed);
  level.environment.frame += 1;
  level.environment.now = m->lastTimeMs;
  m->UpdateEntity();
  EXPECT_EQ(m.body->GetPosition(), placed);
}

TEST(MissileController, AStuckMissileGoesBackToItsLastFreePlace) {
  MissileLevel level;
  MissileLevel::Missile m = level.Launch(Vector(5, 5, 0), Vector(0, 0, 0), 6);
  // This step records (5, 5, 0) as the last free place. SetPosition moves the missile without
  // touching that record, which is why the missile can find its way back out of the wall.
  m->Simulate(25);
  EXPECT_EQ(Xyz(m->state.lastFreePosition), Vector(5, 5, 0));
  m->SetPosition(Vector(10.3f, 5, 0));  // inside the wall
  EXPECT_EQ(Xyz(m->state.position), Vector(10.3f, 5, 0));
  m->Simulate(25);
  EXPECT_EQ(Xyz(m->state.position), Vector(5, 5, 0));
  // A move within 0.001 is no move.
  m->SetPosition(Vector(5.0005f, 5, 0));
  EXPECT_EQ(Xyz(m->state.position), Vector(5, 5, 0));
  m->SetPosition(Vector(std::numeric_limits<float>::infinity(), 5, 0));
  EXPECT_EQ(Xyz(m->state.position), Vector(5, 5, 0));
}

// When the last free place is taken too, the missile tries three places at
// most 0.1 beside it on each axis and otherwise stays there. The places come
// from the flight itself: whatever the engine's generator holds (peers
// differ in what else draws from it), the same flight tries the same
// places, and a display's look ahead between steps changes nothing.
TEST(MissileController, AMissileStuckWhereItWasFreeMovesAtMost0Point1PerAxisAlikeOnEveryPeer) {
  // Counts the flights that got out. The missile's half size 0.02 and the plate's 0.01 mean that a
  // try at least 0.03 up or down is clear, so if none of the 20 places got out, no place beside
  // was tried at all.
  int escaped = 0;
  for (int place = 0; place < 20; ++place) {
    const Vector at(0.37f * float(place), 5, -0.21f * float(place));
    Vec4 first;
    // Seed 1 has to come first: its result is kept and the run with seed 9 is compared with it.
    for (unsigned seed : {1u, 9u}) {
      MissileLevel level;
      MissileLevel::Missile m = level.Launch(at, Vector(0, 0, 0), 6, 0, 0, 0.02f);
      // Makes this place the last free one. The plate is added only afterwards, so the missile
      // finds the very place it would go back to taken.
      m->Simulate(25);
      // A thin plate through the missile's place.
      level.AddBox(at, Vector(5, 0.01f, 5), KitMotion::Fixed, 1);
      EngineSrand(seed);
      if (seed != 1) {
        // A display's look ahead first.
        const MissileState before = m->state;
        level.environment.frame += 1;
        level.environment.now += 10;
        m->UpdateEntity();
        EXPECT_TRUE(SameBits(m->state, before)) << place;
      }
      m->Simulate(25);
      const Vec4 p = m->state.position;
      EXPECT_LE(std::fabs(p.x - at.x), 0.1f) << place;
      EXPECT_LE(std::fabs(p.y - at.y), 0.1f) << place;
      EXPECT_LE(std::fabs(p.z - at.z), 0.1f) << place;
      EXPECT_EQ(Xyz(m->state.lastFreePosition), at) << "a jittered place is not kept";
      if (seed == 1) {
        first = p;
        if (Xyz(p) != at) ++escaped;
      } else {
        EXPECT_EQ(std::memcmp(&p, &first, sizeof p), 0) << place;
      }
    }
  }
  EXPECT_GT(escaped, 0);
}

// (Each re-quantisation of a read-back velocity may lose one unit, 0.0058.)
TEST(MissileController, DampingSlowsTheFlight) {
  MissileLevel level;
  MissileLevel::Missile m = level.Launch(Vector(-50, 20, 0), Vector(10, 0, 0), 6, 0, 0.8f);
  m->Simulate(25);
  // One step of 25 ms at damping 0.8 takes off 25 x 0.8 x 0.001 = 0.02 of the speed: 10 becomes
  // 9.8. With the damping set to 0 the next step keeps it.
  EXPECT_NEAR(m->GetVelocity().x, 10.0f * (1 - 25 * 0.8f * 0.001f), 0.02f);
  m->SetLinearDamping(0);
  m->Simulate(25);
  EXPECT_NEAR(m->GetVelocity().x, 10.0f * (1 - 25 * 0.8f * 0.001f), 0.02f);
}

TEST(MissileController, ReleasedPhantomTakesNoPartInTheWorld) {
  MissileLevel level;
  // The phantom holds a reference to each body it overlaps, so the floor's count shows whether it
  // is still there: higher while the missile lies on the floor, back to this value after Release.
  const int before = level.floor->GetReferenceCount();
  MissileLevel::Missile m = level.Launch(Vector(0, kMissileSize, 0), Vector(0, -5, 0), 0);
  m->Simulate(25);
  EXPECT_GT(level.floor->GetReferenceCount(), before);
  const Vec4 at = m->state.position;
  m->Release();
  EXPECT_EQ(m->Phantom(), nullptr);
  EXPECT_EQ(level.floor->GetReferenceCount(), before);
  EXPECT_EQ(m.body->GetWorld(), level.world.Get()) << "the body stays the caller's";
  m->Simulate(25);
  m->UpdateEntity();
  EXPECT_EQ(m->state.position, at);
}

TEST(MissileController, AngularVelocityIsTheBodys) {
  MissileLevel level;
  MissileLevel::Missile m = level.Launch(Vector(0, 5, 0), Vector(0, 0, 0), 2);
  // Put to sleep first, so that the check below proves that setting the spin wakes the body.
  m.body->Deactivate();
  m->SetAngularVelocity(Vector(0, 3, 0));
  EXPECT_TRUE(m.body->IsActive());
  EXPECT_EQ(m->GetAngularVelocity(), Vector(0, 3, 0));
  m->SetAngularVelocity(Vector(std::numeric_limits<float>::quiet_NaN(), 0, 0));
  EXPECT_EQ(m->GetAngularVelocity(), Vector(0, 3, 0));
}

// Two worlds built apart (their bodies' ids differ) fly the same missiles
// to the same bits.
TEST(MissileController, TwoWorldsFlyTheSameMissilesToTheSameBits) {
  auto fly = [](int extraBodies) {
    MissileLevel level;
    // The extra bodies lie far from the flights and are there only to shift the ids of the bodies
    // made after them. A result that depended on ids or their order would differ between the two
    // runs.
    for (int i = 0; i < extraBodies; ++i)
      level.AddBox(Vector(-80, 50 + float(i), 80), Vector(0.2f, 0.2f, 0.2f), KitMotion::Fixed, 1);
    level.AddBox(Vector(4, 1, 3), Vector(1, 1, 1), KitMotion::Fixed, 1);
    std::vector<MissileLevel::Missile> missiles;
    for (uint32_t kind = 0; kind < 8; ++kind)
      missiles.push_back(level.Launch(Vector(float(kind) - 4, 3, -2),
                                      Vector(7.3f - float(kind), 4.1f, 3.7f + 0.3f * float(kind)),
                                      kind, 0.3f, 0.05f));
    std::vector<MissileState> states;
    for (int frame = 0; frame < 200; ++frame)
      for (MissileLevel::Missile& m : missiles) m->Simulate(16);
    for (MissileLevel::Missile& m : missiles) states.push_back(m->state);
    return states;
  };
  const std::vector<MissileState> a = fly(0), b = fly(7);
  ASSERT_EQ(a.size(), b.size());
  int bounced = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_TRUE(SameBits(a[i], b[i])) << i;
    // All missiles start at y 3 and fly upwards, so one that ends below 3 has come down again.
    // Without such a flight the comparison would cover little more than straight lines.
    if (a[i].position.y < 3) ++bounced;
  }
  EXPECT_GT(bounced, 0) << "the flights met the level";
}

}  // namespace
