// The physics world's traces, monsters' sight tests and explosions, on a
// small level built in code: two box zones joined by a portal, a wall, a
// barrier hidden from traces, a glass pane and a few objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "physicskit/CollisionGroups.h"
#include "physics/collide/RayCollectors.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/ModelJoints.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "system/ORVSystem.h"
#include "tests/support/ScriptMessages.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace {

int QueriedEntityId(const Entity* e) { return e->id; }

class WorldQueriesTest : public testing::Test {
 protected:
  void SetUp() override {
    previousEngine = GEngine;
    GEngine = &system;
    system.state = kStateSinglePlayer;
    previousIds = SetScriptEntityIdFn(QueriedEntityId);
    ASSERT_TRUE(GScript.Init());
    RecordScriptMessages();
    physics.Init();
    world = physics.MakePhysicsWorld(&level, 5.0f, 0.3f);
    world->Start(true);
  }
  void TearDown() override {
    for (Entity* e : entities) {
      e->SetPhysicsObject(nullptr);
      delete e;
    }
    delete world;
    GScript.Release();
    SetScriptEntityIdFn(previousIds);
    GEngine = previousEngine;
  }

  // A physics object (a sphere 1.1 across at size 1 for kind 1) with an
  // entity of its own. Objects are hidden from ordinary traces.
  PhysicsObject* Make(const Vector& at, float size = 1.0f, int id = 0, uint32_t kind = 1) {
    Entity* entity = new Entity();
    entity->id = id ? id : int(entities.size()) + 1;
    entities.push_back(entity);
    PhysicsObject* object =
        world->CreatePhysicsObject(at, Quaternion(1, 0, 0, 0), kind, entity, size, -1, false);
    entity->SetPhysicsObject(object);
    return object;
  }

  // A fixed box of the level, with its properties.
  KitBody* Wall(const Vector& centre, const Vector& half, bool noTrace = false,
                bool glass = false) {
    PhysicsKit& kit = world->Impl().Kit();
    KitRef<KitBoxShape> shape = kit.CreateBox(half);
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = KitMotion::Fixed;
    desc.transform.translation = centre;
    desc.filterWord = 1;
    KitRef<KitBody> body = kit.CreateBody(desc);
    if (noTrace) SetBodyProperty(*body, BodyPropertyKey::NoLineTrace, 1);
    if (glass) SetBodyProperty(*body, BodyPropertyKey::Glass, 0x1234);
    world->Impl().AddStaticMesh(*body);
    return body.Get();
  }

  // Zone "a" holds z < 0, zone "b" z > 0; the portal joining them is the
  // square |x| <= 1, -1 <= y <= 3 in the plane z = 0.
  void TwoRooms() {
    for (const auto& [name, lo, hi] : {std::tuple{"a", Vector(-10, -5, -10), Vector(10, 5, 0)},
                                       std::tuple{"b", Vector(-10, -5, 0), Vector(10, 5, 10)}}) {
      Zone* zone = new Zone;
      zone->name = name;
      zone->SetBox(BoundingBox(lo, hi));
      zone->index = level.AddNormalZone(zone);
    }
    Portal* portal = new Portal;
    portal->name = "door";
    for (const Vector& p : {Vector(-1, -1, 0), Vector(1, -1, 0), Vector(1, 3, 0), Vector(-1, 3, 0)})
      portal->polygon += p;
    portal->BuildBox();
    portal->BuildOtherPoly();
    level.portals.Add(portal);
    level.BuildZones();
  }

  std::vector<std::string> Messages() { return TakeScriptMessages(); }

  ORVSystem system;
  ORVSystem* previousEngine = nullptr;
  int (*previousIds)(const Entity*) = nullptr;
  PhysicsEngine physics;
  World level;
  PhysicsWorld* world = nullptr;
  std::vector<Entity*> entities;
};

// --- Traces --------------------------------------------------------------------------

TEST_F(WorldQueriesTest, EachTraceStopsAtWhatItsFilterAdmits) {
  // Along +z from the origin: a barrier hidden from traces at z = 2, a
  // glass pane at 4, a player (hidden, as objects are) at 6, a crate shown
  // to traces at 8 and the wall at 10.
  Wall(Vector(0, 0, 2), Vector(2, 2, 0.1f), true);
  KitBody* glass = Wall(Vector(0, 0, 4), Vector(2, 2, 0.1f), false, true);
  PhysicsObject* player = Make(Vector(0, 0, 6), 1.0f, 50, PhysicsObject::kPlayerKind);
  PhysicsObject* crate = Make(Vector(0, 0, 8), 1.0f, 51);
  KitBody* wall = Wall(Vector(0, 0, 10), Vector(2, 2, 0.1f));
  ASSERT_NE(player, nullptr);
  ASSERT_NE(crate, nullptr);
  ASSERT_FALSE(player->CanLineTraceCollision());
  crate->EnableLineTraceCollision(true);

  const Vector from(0, 0, 0), to(0, 0, 20);
  HitData hit;
  ASSERT_TRUE(world->LineTrace(from, to, hit));
  EXPECT_EQ(hit.body, glass) << "the barrier is no obstacle to a trace";
  EXPECT_NEAR(hit.distance, 3.9f, 1e-3f);
  EXPECT_NEAR(hit.point.z, 3.9f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
  EXPECT_EQ(hit.entity, nullptr);

  // Past the glass: the player's hidden body stops the player trace only.
  ASSERT_TRUE(world->LineTraceHitPlayer(Vector(0, 0, 5), to, hit));
  EXPECT_EQ(hit.body, player->GetHavokBody());
  EXPECT_EQ(hit.entity, entities[0]);
  ASSERT_TRUE(world->LineTrace(Vector(0, 0, 5), to, hit));
  EXPECT_EQ(hit.body, crate->GetHavokBody());
  EXPECT_EQ(hit.entity, entities[1]);
  EXPECT_NEAR(hit.point.z, 8 - 1.1f, 1e-3f);

  // The first-hit trace passes glass, barrier and hidden bodies alike.
  EXPECT_TRUE(world->LineTraceFirstHit(from, to, hit));
  EXPECT_FALSE(world->LineTraceFirstHit(from, Vector(0, 0, 6.5f), hit));
  // The fixed-geometry trace sees only fixed bodies: past the glass, the
  // wall.
  ASSERT_TRUE(world->LineTraceFixedGeom(Vector(0, 0, 5), to, hit));
  EXPECT_EQ(hit.body, wall);

  // Nothing in the way, or no length: false, and the hit is left alone.
  HitData kept;
  kept.distance = 42;
  EXPECT_FALSE(world->LineTrace(Vector(5, 0, 0), Vector(5, 0, 20), kept));
  EXPECT_FALSE(world->LineTrace(Vector(0, 0, 9.95f), Vector(0, 0, 9.95f), kept));
  EXPECT_EQ(kept.distance, 42.0f);
}

// --- Sight ------------------------------------------------------------------------------

TEST_F(WorldQueriesTest, APawnSeesWithinSixtyDegreesOfItsFacing) {
  PhysicsObject* pawn = Make(Vector(0, 0, -5));
  ASSERT_NE(pawn, nullptr);
  pawn->SetMonsterVisionProperties(50, 1, 1.5707964f, 3.1415927f);
  const Vector head = pawn->GetPawnHeadPos();
  const float rad = 3.14159265f / 180;
  for (const auto& [degrees, seen] : {std::pair{0, true}, std::pair{45, true}, std::pair{59, true},
                                      std::pair{75, false}, std::pair{180, false}}) {
    const Vector point = head + Vector(std::sin(degrees * rad), 0, std::cos(degrees * rad)) * 4;
    EXPECT_EQ(world->CalculatePawnToPointVisibility(*pawn, point), seen) << degrees;
  }
  // Beyond the view distance.
  pawn->SetMonsterVisionProperties(3, 1, 1.5707964f, 3.1415927f);
  EXPECT_FALSE(world->CalculatePawnToPointVisibility(*pawn, head + Vector(0, 0, 4)));
}

TEST_F(WorldQueriesTest, SightCrossesZonesOnlyThroughTheirPortalAndStopsAtWalls) {
  TwoRooms();
  PhysicsObject* pawn = Make(Vector(0, 0, -5));
  ASSERT_NE(pawn, nullptr);
  pawn->SetMonsterVisionProperties(50, 1, 1.5707964f, 3.1415927f);
  const Vector head = pawn->GetPawnHeadPos();
  // Through the door, and past the door's edge (the line crosses z = 0 at
  // x = 3: outside the portal).
  EXPECT_TRUE(world->CalculatePawnToPointVisibility(*pawn, Vector(0, 1, 5)));
  EXPECT_FALSE(world->CalculatePawnToPointVisibility(*pawn, Vector(6, head.y, 5)));
  // A wall across the door.
  Wall(Vector(0, 1, 2), Vector(3, 3, 0.1f));
  EXPECT_FALSE(world->CalculatePawnToPointVisibility(*pawn, Vector(0, 1, 5)));
  // A point nearer than 0.44 x size needs no line: seen behind a wall.
  Wall(Vector(0, head.y, -4.85f), Vector(3, 3, 0.05f));
  EXPECT_TRUE(world->CalculatePawnToPointVisibility(*pawn, head + Vector(0, 0, 0.3f)));

  // Pawn to pawn: the other's head, by the same portal walk and line.
  PhysicsObject* other = Make(Vector(0, 0, -2));
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(world->CalculatePawnToEntityVisibility(*pawn, *other)) << "behind the near wall";
  PhysicsObject* aside = Make(Vector(8, 0, -8));
  ASSERT_NE(aside, nullptr);
  pawn->SetMonsterVisionProperties(50, 1, 0.5f, 3.1415927f);
  EXPECT_FALSE(world->CalculatePawnToEntityVisibility(*pawn, *aside)) << "outside a narrow cone";
  pawn->SetMonsterVisionProperties(50, 20, 0.5f, 3.1415927f);
  EXPECT_TRUE(world->CalculatePawnToEntityVisibility(*pawn, *aside)) << "within the near distance";
  pawn->SetMonsterVisionProperties(50, 20, 0.5f, 0.01f);
  PhysicsObject* above = Make(Vector(8, 6, -8));
  ASSERT_NE(above, nullptr);
  EXPECT_FALSE(world->CalculatePawnToEntityVisibility(*pawn, *above)) << "above the vertical limit";
}

// --- Explosions ---------------------------------------------------------------------------

TEST_F(WorldQueriesTest, AnExplosionPushesByDistanceAndTellsTheScripts) {
  world->Impl().GetKitWorld().SetGravity(Vector(0, 0, 0));
  PhysicsObject* centre = Make(Vector(0, 0, 0), 1.0f, 11);
  PhysicsObject* half = Make(Vector(5, 0, 0), 1.0f, 12);
  PhysicsObject* edge = Make(Vector(0, 0, 10), 1.0f, 13);
  PhysicsObject* deaf = Make(Vector(-5, 0, 0), 1.0f, 14);
  deaf->IsMovedByExplosions(false);
  for (PhysicsObject* o : {centre, half, edge, deaf}) ASSERT_NE(o, nullptr);
  const Vector c0 = centre->GetHavokBody()->GetCentreOfMassInWorld();
  const Vector c1 = half->GetHavokBody()->GetCentreOfMassInWorld();
  const float strength = 4.0f * centre->GetMass();
  const float radius = (c1 - c0).Length() * 2;
  world->Explosion(c0, strength, radius, 3, 4, 10.0f);
  for (PhysicsObject* o : {centre, half, edge, deaf}) o->EffectForces();

  // At half the radius: away at half strength; at the centre itself (no
  // direction), at the radius and for the deaf one: no push.
  const float speed = strength / centre->GetMass();
  EXPECT_EQ(centre->GetVel().Length(), 0.0f);
  EXPECT_NEAR(half->GetVel().x, speed / 2, 1e-3f);
  EXPECT_NEAR(half->GetVel().y, 0, 1e-3f);
  EXPECT_EQ(edge->GetVel().Length(), 0.0f);
  EXPECT_EQ(deaf->GetVel().Length(), 0.0f);

  // Every entity within the radius hears it, the deaf one too.
  const std::vector<std::string> got = Messages();
  ASSERT_EQ(got.size(), 3u);
  // EXPLOSION id, centre, serial, a, b, value x sin(share x pi/2).
  EXPECT_EQ(got[0].substr(0, 12), "EXPLOSION 11");
  EXPECT_NE(got[0].find(" 3 4 10"), std::string::npos) << got[0];
  EXPECT_EQ(got[1].substr(0, 12), "EXPLOSION 12");
  EXPECT_NE(got[1].find(" 3 4 7.07"), std::string::npos) << got[1];
  EXPECT_EQ(got[2].substr(0, 12), "EXPLOSION 14");

  // A radius of 0 or one that is not a number pushes nothing.
  half->ZeroVelocity();
  world->Explosion(c0, strength, 0, 0, 0, 1);
  world->Explosion(c0, strength, std::nanf(""), 0, 0, 1);
  half->EffectForces();
  EXPECT_EQ(half->GetVel().Length(), 0.0f);
  EXPECT_TRUE(Messages().empty());
}

// A message's words: "EXPLOSION", entity, centre x y z, number, a, b, value.
std::vector<std::string> Words(const std::string& message) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < message.size()) {
    const size_t end = std::min(message.find(' ', at), message.size());
    words.push_back(message.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

TEST_F(WorldQueriesTest, AMultiplayerExplosionFallsOffToTheMinimalImpulseAndLiftsByTheUpwardFactor) {
  world->Impl().GetKitWorld().SetGravity(Vector(0, 0, 0));
  physics.tweaks.multiPlayerMove.minimalExplosionImpulse = 0.5f;
  const float radius = 10;
  PhysicsObject* edge = Make(Vector(0.999f * radius, 0, 0), 1.0f, 21);
  PhysicsObject* above = Make(Vector(0, radius / 2, 0), 1.0f, 22);
  PhysicsObject* below = Make(Vector(0, -radius / 2, 0), 1.0f, 23);
  for (PhysicsObject* o : {edge, above, below}) ASSERT_NE(o, nullptr);
  // The objects' centres of mass sit where they were made, up to the
  // sphere's pivot: measure from each body.
  const Vector centre = edge->GetHavokBody()->GetCentreOfMassInWorld() - Vector(0.999f * radius, 0, 0);
  const float strength = 4.0f * edge->GetMass();
  const float speed = strength / edge->GetMass();

  // A single-player blast leaves the edge nearly unmoved.
  world->Explosion(centre, strength, radius, 1, 2, 10.0f);
  for (PhysicsObject* o : {edge, above, below}) o->EffectForces();
  EXPECT_LT(edge->GetVel().x, 0.01f * speed);
  EXPECT_EQ(Messages().size(), 3u);
  for (PhysicsObject* o : {edge, above, below}) o->ZeroVelocity();

  world->MultiplayerExplosion(centre, strength, radius, 1, 2, 10.0f, 2.0f);
  for (PhysicsObject* o : {edge, above, below}) o->EffectForces();
  // At 0.999 of the radius: 1 - 0.5 x 0.999 of the strength, not nothing.
  const float edgeShare = 1 - 0.5f * 0.999f;
  EXPECT_NEAR(edge->GetVel().x, edgeShare * speed, 1e-2f);
  // Half the radius: 0.75; up doubled, down as it is.
  const Vector a = above->GetHavokBody()->GetCentreOfMassInWorld() - centre;
  const Vector b = below->GetHavokBody()->GetCentreOfMassInWorld() - centre;
  const float aShare = 1 - 0.5f * a.Length() / radius, bShare = 1 - 0.5f * b.Length() / radius;
  EXPECT_NEAR(above->GetVel().y, 2 * aShare * speed * a.y / a.Length(), 1e-2f);
  EXPECT_NEAR(below->GetVel().y, bShare * speed * b.y / b.Length(), 1e-2f);

  // Every object in reach is told, with the linear share of the value and
  // the multiplayer blasts' own numbers.
  const std::vector<std::string> got = Messages();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(Words(got[0])[1], "21");
  for (const std::string& m : got) {
    const std::vector<std::string> w = Words(m);
    ASSERT_EQ(w.size(), 9u) << m;
    EXPECT_EQ(w[5], "1") << "the first multiplayer explosion";
    EXPECT_EQ(w[6] + " " + w[7], "1 2");
  }
  EXPECT_NEAR(std::stof(Words(got[0])[8]), 10 * edgeShare, 1e-3f);
  world->MultiplayerExplosion(centre, strength, radius, 1, 2, 10.0f, 2.0f);
  EXPECT_EQ(Words(Messages()[0])[5], "2");

  // An upward factor that is not a number pushes nothing.
  world->MultiplayerExplosion(centre, strength, radius, 1, 2, 10.0f, std::nanf(""));
  EXPECT_TRUE(Messages().empty());
}

// A model whose joints a test places, recording how its ragdoll is hidden.
struct PlacedJoints final : ModelJoints {
  bool IsModel(const Entity& e) override { return &e == model; }
  bool JointPosition(const Entity&, const char* joint, Vector& position) override {
    for (const auto& [name, at] : joints)
      if (name == joint) {
        position = at;
        return true;
      }
    return false;
  }
  bool EnableRagdollLineTraces(Entity&, bool on) override {
    ragdoll.push_back(on);
    return true;
  }
  const Entity* model = nullptr;
  std::vector<std::pair<std::string, Vector>> joints;
  std::vector<bool> ragdoll;
};

TEST_F(WorldQueriesTest, AMultiplayerExplosionPassesOverPlayersWhoseJointsAreInCover) {
  world->Impl().GetKitWorld().SetGravity(Vector(0, 0, 0));
  PhysicsObject* player = Make(Vector(6, 0, 0), 1.0f, 31, PhysicsObject::kPlayerKind);
  PhysicsObject* crate = Make(Vector(6, 0, 3), 1.0f, 32);
  ASSERT_NE(player, nullptr);
  ASSERT_NE(crate, nullptr);
  player->EnableLineTraceCollision(true);
  PlacedJoints joints;
  joints.model = player->GetEntity();
  ModelJoints* previous = SetModelJoints(&joints);
  // The blast at the body's height; a wall half way from a little below
  // that height up: the player's head and hips are behind it, its knees
  // are seen under it.
  const Vector body = player->GetHavokBody()->GetCentreOfMassInWorld();
  const Vector blast(0, body.y, 0);
  Wall(Vector(3, body.y - 0.3f + 5, 0), Vector(0.2f, 5, 8));

  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Vector>> joints;
    bool reached;
  };
  const Case cases[] = {
      {"every joint behind the wall",
       {{"k_head", body + Vector(0, 0.8f, 0)},
        {"K_ogo", body},
        {"n_p_kol", body - Vector(0, 0.5f, 0)}},
       false},
      // Inside the player's own body: its body does not hide it.
      {"a knee under the wall",
       {{"k_head", body + Vector(0, 0.8f, 0)}, {"n_l_kol", body - Vector(0, 0.9f, 0)}},
       true},
      {"no joint of the six", {{"hand", body - Vector(0, 0.9f, 0)}}, false},
      {"a joint at the centre", {{"r_p_lok", blast}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    joints.joints = c.joints;
    joints.ragdoll.clear();
    world->MultiplayerExplosion(blast, 10, 20, 0, 0, 1, 1);
    const std::vector<std::string> got = Messages();
    bool playerTold = false, crateTold = false;
    for (const std::string& m : got) {
      playerTold = playerTold || Words(m)[1] == "31";
      crateTold = crateTold || Words(m)[1] == "32";
    }
    EXPECT_EQ(playerTold, c.reached);
    EXPECT_TRUE(crateTold) << "objects that are no player are never in cover";
    // The player's body and ragdoll are traceable again afterwards.
    EXPECT_TRUE(player->CanLineTraceCollision());
    EXPECT_EQ(joints.ragdoll, (std::vector<bool>{false, true}));
  }
  SetModelJoints(previous);
  // A player whose entity is no model is never in cover.
  world->MultiplayerExplosion(blast, 10, 20, 0, 0, 1, 1);
  EXPECT_EQ(Messages().size(), 2u);
}

TEST_F(WorldQueriesTest, ThrowingExplosionsLiftRestingObjectsOnly) {
  world->Impl().GetKitWorld().SetGravity(Vector(0, -19.62f, 0));
  PhysicsObject* resting = Make(Vector(0, 0, 0));
  PhysicsObject* moving = Make(Vector(1, 0, 0));
  PhysicsObject* far = Make(Vector(30, 0, 0));
  for (PhysicsObject* o : {resting, moving, far}) ASSERT_NE(o, nullptr);
  moving->SetVel(Vector(0, -3, 0));
  const Vector c = resting->GetHavokBody()->GetCentreOfMassInWorld();

  // Capped at the maximum: 5 x (1 + r1) with r1 within the spread.
  world->ExplosionUp(c, 100, 10, 5, 0.1f);
  EXPECT_GE(resting->GetVel().y, 5 * 0.9f - 1e-3f);
  EXPECT_LE(resting->GetVel().y, 5 * 1.1f + 1e-3f);
  EXPECT_NEAR(moving->GetVel().y, -3, 1e-4f);
  EXPECT_EQ(far->GetVel().Length(), 0.0f);

  // A target 10 above, in one second: 10 + 9.81 up before the random
  // factor of at most 1.15; sideways offsets covered 1.25 times.
  resting->ZeroVelocity();
  world->ExplosionParabolic(c, 1, 10, c + Vector(2, 10, 0));
  EXPECT_GE(resting->GetVel().y, 19.81f - 1e-3f);
  EXPECT_LE(resting->GetVel().y, 19.81f * 1.15f + 1e-3f);
  EXPECT_NEAR(resting->GetVel().x, 2.5f, 1e-3f);
}

TEST_F(WorldQueriesTest, CollisionSwitchesTakeMassesByChanceAndMeshesByName) {
  PhysicsObject* a = Make(Vector(0, 0, 0));
  PhysicsObject* b = Make(Vector(3, 0, 0));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  entities[0]->name = "twin";
  entities[1]->name = "twin";
  // Minimum 0, maximum 100, chance 100: the threshold is at least 100.
  EXPECT_EQ(world->SetCollisionToAll(true, 0.5f, 1, 0, 100, 100, -1), 2);
  EXPECT_TRUE(a->GetCollisionCallbacks());
  EXPECT_TRUE(b->GetCollisionCallbacks());
  EXPECT_EQ(world->SetCollisionToAll(false, 0.5f, 1, 1000, 2000, 100, -1), 0);
  EXPECT_TRUE(a->GetCollisionCallbacks());
  world->SetCollisionToAll(false, 0.5f, 1, 0, 100, 100, -1);
  // Two objects of one name: only the first is switched.
  EXPECT_TRUE(world->EnableCollisionToMesh(true, "twin", 0.5f, 5));
  EXPECT_TRUE(a->GetCollisionCallbacks());
  EXPECT_FALSE(b->GetCollisionCallbacks());
  EXPECT_FALSE(world->EnableCollisionToMesh(true, "Twin", 0.5f, 5));
}

}  // namespace
