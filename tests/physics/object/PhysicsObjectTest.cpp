/*
 * Checks physics objects and the physics world that makes them: creation by kind, mass and
 * freedom, gravity, forces, stepping, missiles, the passes of multiplayer prediction, regions and
 * save records. The fixture starts an engine and a world for each test; Make creates objects that
 * the fixture deletes, and Step ticks them, advances the kit world once and lets the entities
 * follow. Many tests also reach below the object to its kit body or to the world's own lists,
 * since the state to be checked shows only there. The save tests write a record to memory and load
 * it back whole, cut short or altered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/files/GFile.h"
#include "physicskit/CollisionGroups.h"
#include "physics/actions/HavokBody.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/MPMissileController.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "system/ORVSystem.h"
#include "tests/physics/ragdoll/RagdollTestSupport.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"

namespace {

void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

class PhysicsObjectTest : public testing::Test {
 protected:
  // The global engine pointer is switched before the physics starts and put back last in TearDown,
  // so that the world and its objects are made and destroyed under the test's own system.
  void SetUp() override {
    previousEngine = GEngine;
    GEngine = &system;
    system.state = kStateSinglePlayer;
    physics.Init();
    world = physics.MakePhysicsWorld(nullptr, 5.0f, 0.3f);
    world->Start(true);
  }
  // Objects go before the world, since their bodies live in it. An object that a test deletes
  // itself must be taken out of the list first, or it would be deleted again here.
  void TearDown() override {
    for (PhysicsObject* object : made) delete object;
    delete world;
    GEngine = previousEngine;
  }

  // A refused creation returns null and is not kept. A group of -1 leaves the kind's own group in
  // place, and keepOut makes the object without putting it into the world.
  PhysicsObject* Make(uint32_t kind, Entity* entity, float size, const Vector& at,
                      bool keepOut = false, int group = -1) {
    PhysicsObject* object =
        world->CreatePhysicsObject(at, Quaternion(1, 0, 0, 0), kind, entity, size, group, keepOut);
    if (object) made.push_back(object);
    return object;
  }

  // A fixed box whose top is at y = top, 40 wide.
  KitBody* Floor(float top, const Vector& half = Vector(20, 0.5f, 20), float x = 0) {
    PhysicsKit& kit = world->Impl().Kit();
    KitRef<KitBoxShape> shape = kit.CreateBox(half);
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = KitMotion::Fixed;
    desc.transform.translation = Vector(x, top - half.y, 0);
    desc.filterWord = 1;
    KitRef<KitBody> body = kit.CreateBody(desc);
    world->Impl().AddStaticMesh(*body);
    return body.Get();
  }

  // The order matters: Tick sets velocities and forces that the kit step then uses, and
  // UpdateEntity hands on the places that the step produced. Each pass goes over all objects
  // before the next one starts, as one world step moves them all.
  void Step(float seconds = 1.0f / 60) {
    for (PhysicsObject* object : made) object->Tick(seconds);
    world->Impl().StepKit(seconds);
    for (PhysicsObject* object : made) object->UpdateEntity(0);
  }

  ORVSystem system;
  ORVSystem* previousEngine = nullptr;
  PhysicsEngine physics;
  PhysicsWorld* world = nullptr;
  std::vector<PhysicsObject*> made;
};

// --- Creation ------------------------------------------------------------------

TEST_F(PhysicsObjectTest, APawnWithoutASizeTakesItFromItsBoxAndStandsOnTheBoxBottom) {
  WorldMesh pawn;  // any entity that is not a plain one
  // The box's centre is (0, 1.1, 0.4), and the pivot expected below is its negative: the way from
  // the body's centre back to the entity's origin. With the origin at (3, 1, 2) the body's centre
  // comes to (3, 2.1, 2.4).
  pawn.localBox = BoundingBox(Vector(-0.5f, 0, 0.2f), Vector(0.5f, 2.2f, 0.6f));
  PhysicsObject* object = Make(PhysicsObject::kPlayerKind, &pawn, 0, Vector(3, 1, 2));
  ASSERT_NE(object, nullptr);
  EXPECT_NEAR(object->GetSize(), 1.0f, 1e-5f);
  ExpectNear(object->GetPivotOffsetLocal(), Vector(0, -1.1f, -0.4f), 1e-5f);
  EXPECT_EQ(object->Flags(), PhysicsObject::kPlayer | PhysicsObject::kSizeFromEntity);
  EXPECT_TRUE(object->IsPlayer());
  ExpectNear(object->GetPosition(), Vector(3, 1, 2));
  // The body's centre is the box's centre; its floor the box's bottom.
  ExpectNear(object->GetHavokBody()->GetPosition(), Vector(3, 2.1f, 2.4f));
  // The floor position takes x and z from the body's centre and y from the bottom of the box, so
  // it differs from the entity's origin in z: 2.4 and not 2.
  ExpectNear(object->GetPawnFloorPos(), Vector(3, 1, 2.4f));
  EXPECT_EQ(object->GetCollisionGroup(), 23);
  EXPECT_EQ(object->GetEntity(), &pawn);
  EXPECT_EQ(object->GetFreedomOfRotation(), 1);
}

// Mass grows with the cube of the size, 80 x 2 x 2 x 2 = 640 for size 2, while the pivot grows in
// step with it, from -1.1 to -2.2. Kind 1 alone has its origin at the body's centre.
TEST_F(PhysicsObjectTest, EachKindGetsItsShapeMassGroupAndMaterial) {
  struct Case {
    uint32_t kind;
    float size;
    float mass;
    int group;
    float friction;
    Vector pivot;
  };
  Entity plain;
  for (const Case& c : {Case{1, 1, 80, 4, 0.1f, Vector(0, 0, 0)},
                        Case{2, 2, 640, 4, 0.1f, Vector(0, -2.2f, 0)},
                        Case{0, 1, 80, 4, 0.1f, Vector(0, -1.1f, 0)},
                        Case{100, 1, 80, 23, 1.0f, Vector(0, -1.1f, 0)},
                        // A mesh kind for an entity that is no mesh: by kind.
                        Case{7, 1, 80, 4, 0.1f, Vector(0, -1.1f, 0)}}) {
    SCOPED_TRACE(c.kind);
    PhysicsObject* object = Make(c.kind, &plain, c.size, Vector(0, 10, 0));
    ASSERT_NE(object, nullptr);
    EXPECT_NEAR(object->GetMass(), c.mass, c.mass * 1e-4f);
    EXPECT_EQ(object->GetCollisionGroup(), c.group);
    EXPECT_NEAR(object->GetFriction(), c.friction, 1e-6f);
    ExpectNear(object->GetPivotOffsetLocal(), c.pivot);
    ExpectNear(object->GetPosition(), Vector(0, 10, 0));
    EXPECT_TRUE(object->IsEnabled());
    EXPECT_EQ(object->Flags() & PhysicsObject::kSizeFromEntity, 0u);
  }
  // A size of zero for a plain entity is the kind's body of no size: none.
  EXPECT_EQ(Make(1, &plain, 0, Vector(0, 0, 0)), nullptr);
  EXPECT_EQ(Make(15, &plain, 1, Vector(0, 0, 0)), nullptr) << "ragdoll bodies";
  // A size that is no number and a place that is not finite are refused at creation, so no body
  // with such values gets into the world.
  EXPECT_EQ(Make(1, &plain, std::nanf(""), Vector(0, 0, 0)), nullptr);
  EXPECT_EQ(Make(1, &plain, 1, Vector(INFINITY, 0, 0)), nullptr);
  // An explicit group replaces the kind's; kept out stays out.
  PhysicsObject* out = Make(1, &plain, 1, Vector(0, 0, 0), true, 9);
  EXPECT_EQ(out->GetCollisionGroup(), 9);
  EXPECT_FALSE(out->IsEnabled());
  // Find gives -1 for an object that is not in the world's list. Enable has to keep the flag and
  // the list in step, in both directions.
  EXPECT_EQ(world->Impl().Objects().Find(out), -1);
  out->Enable(true);
  EXPECT_TRUE(out->IsEnabled());
  EXPECT_NE(world->Impl().Objects().Find(out), -1);
  out->Enable(false);
  EXPECT_EQ(world->Impl().Objects().Find(out), -1);
}

// The kinds whose bodies have a foot ray stand on its end: dropped upright
// (as they are made, turning only about y) from a step's height or from
// 10 m, their feet (the entity's origin, 5.5 f below the body's centre)
// come to rest on the floor, a box's top or a level mesh's triangles (met
// through the mesh's shell) alike, and not on the lowest sphere, 0.14
// higher up at size 1, nor with the ray sunk through the floor.
TEST_F(PhysicsObjectTest, BodiesWithAFootRayStandOnItsEnd) {
  // Wide enough along x for all 40 cases side by side: they start at -28 and go on by 1.4, so the
  // last is at 26.6, inside the edge at 30.
  Floor(0, Vector(30, 0.5f, 4));
  // Level meshes meet bodies through a shell of their own radius.
  ASSERT_TRUE(ragdolltest::AddMeshFloor(world->Impl(), 30, Vector(0, 0, 40)));

  struct Case {
    uint32_t kind;
    float size;
    float height;   // of the feet when dropped
    float z;        // 0: over the box, 40: over the mesh
    float surface;  // where the feet rest
  };
  std::vector<Case> cases;
  // Five kinds, two sizes, two heights and two surfaces make 40 cases. Box and mesh take turns, so
  // neighbours over the same surface are 2.8 apart and do not touch while they fall.
  for (uint32_t kind : {2u, 10u, 0u, 3u, 100u})
    for (float size : {1.0f, 2.0f})
      for (float height : {1.0f, 10.0f}) {
        cases.push_back({kind, size, height, 0, 0});
        // Over the mesh the feet rest 0.05 higher than over the box, because they are held by the
        // shell around the triangles and not by the triangles themselves.
        cases.push_back({kind, size, height, 40, 0.05f});
      }
  Entity plain;
  std::vector<PhysicsObject*> dropped;
  float x = -28;
  for (const Case& c : cases) {
    dropped.push_back(Make(c.kind, &plain, c.size, Vector(x, c.height, c.z)));
    ASSERT_NE(dropped.back(), nullptr);
    x += 1.4f;
  }
  // Four seconds at 45 steps a second, enough for the fall from 10 m and for coming to rest.
  for (int i = 0; i < 45 * 4; ++i) Step(1.0f / 45);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.size << " from "
                                    << c.height << (c.z == 0 ? " onto the box" : " onto the mesh"));
    // A body resting on its lowest sphere would be off by 0.14 and fail this. The speed is checked
    // as well, so that a body only passing this height does not count as standing.
    EXPECT_NEAR(dropped[i]->GetPosition().y, c.surface, 0.01f);
    EXPECT_LT(dropped[i]->GetVel().Length(), 0.01f);
  }
}

TEST_F(PhysicsObjectTest, AMeshKindForAWorldMeshBuildsTheMeshBodyAndReplacesItsObject) {
  WorldMesh mesh;
  // A unit cube around (0, 0.5, 0).
  const float corners[8][3] = {{-.5f, 0, -.5f}, {.5f, 0, -.5f}, {.5f, 1, -.5f}, {-.5f, 1, -.5f},
                               {-.5f, 0, .5f},  {.5f, 0, .5f},  {.5f, 1, .5f},  {-.5f, 1, .5f}};
  for (const auto& c : corners) {
    MeshVertex v{};
    // Copies three floats over the start of the vertex, so the position has to be the vertex's
    // first member; the rest stays zero.
    std::memcpy(&v, c, sizeof c);
    mesh.vertices.Add(v);
  }
  // Twelve triangles, two to each side of the cube. The surface is closed, so that it encloses a
  // volume.
  const uint16_t faces[] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                            3, 2, 6, 3, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2};
  for (uint16_t i : faces) mesh.indices.Add(i);
  mesh.localBox = BoundingBox(Vector(-.5f, 0, -.5f), Vector(.5f, 1, .5f));

  // Not made through Make: the next creation for the same mesh does away with this object, and the
  // fixture would then delete it a second time.
  PhysicsObject* first = world->CreatePhysicsObject(Vector(0, 5, 0), Quaternion(1, 0, 0, 0), 7,
                                                    &mesh, 3, -1, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(mesh.GetPhysicsObject(), first);
  ExpectNear(first->GetPivotOffsetLocal(), Vector(0, 0, 0));
  // The size of 3 that was passed in does not count for a mesh body; its shape comes from the
  // vertices and its size reads as 1.
  EXPECT_EQ(first->GetSize(), 1.0f);
  EXPECT_NEAR(first->GetFriction(), 0.5f, 1e-6f);
  EXPECT_EQ(first->Flags() & PhysicsObject::kHardDeactivated, PhysicsObject::kHardDeactivated);
  // Kind 4 centres the body on the box; the mesh's old object goes.
  PhysicsObject* second = world->CreatePhysicsObject(Vector(0, 5, 0), Quaternion(1, 0, 0, 0), 4,
                                                     &mesh, 3, -1, false);
  // Kind 7 kept the body's origin at the entity's. For kind 4 the box's centre, 0.5 up, becomes
  // the body's centre, so the pivot is -0.5 and the body sits at 5.5 while the entity stays at 5.
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(mesh.GetPhysicsObject(), second);
  ExpectNear(second->GetPivotOffsetLocal(), Vector(0, -0.5f, 0));
  ExpectNear(second->GetHavokBody()->GetPosition(), Vector(0, 5.5f, 0));
  // One object after two creations: the first has left the world's list and did not stay behind
  // beside the second.
  EXPECT_EQ(world->Impl().Objects().Size(), 1);
  mesh.SetPhysicsObject(nullptr);
}

// --- Mass, inertia, freedom ------------------------------------------------------

TEST_F(PhysicsObjectTest, MassChangesKeepTheFirstMassAndIgnoreWhatIsNoMass) {
  PhysicsObject* object = Make(1, nullptr, 1, Vector(0, 10, 0));
  ASSERT_NE(object, nullptr);
  // The largest float and a denormal have no normal inverse: they would
  // read back as infinite or as no mass at all.
  for (float bad : {0.0f, -1.0f, std::nanf(""), INFINITY, FLT_MAX, 1e-40f}) {
    object->SetMass(bad);
    EXPECT_NEAR(object->GetMass(), 80, 1e-3f) << bad;
  }
  // Two changes in a row, to tell the first mass from the one before: the volume mass must still
  // be 80 and not 40.
  object->SetMass(40);
  object->SetMass(20);
  EXPECT_NEAR(object->GetMass(), 20, 1e-4f);
  EXPECT_NEAR(object->GetVolumeMass(), 80, 1e-3f);
  object->ScaleMass(1);
  object->ScaleInertiaTensor(2);  // only in modes 2 and 3
  EXPECT_EQ(object->GetInertiaScale(), 1.0f);

  // Asking for mode 2 reads back as mode 3, one of the two modes in which the inertia can be
  // scaled.
  object->SetFreedomOfRotation(2, 1);
  EXPECT_EQ(object->GetFreedomOfRotation(), 3);
  const float inertia = object->GetHavokBody()->GetMassProperties().inertia[0][0];
  object->SetMass(40);  // twice the mass: twice the inertia
  EXPECT_NEAR(object->GetHavokBody()->GetMassProperties().inertia[0][0], 2 * inertia, 1e-3f);
  EXPECT_NEAR(object->GetInertiaScale(), 2, 1e-5f);
  // The factor applies to the inertia as it is now, so 0.5 undoes the doubling that came with the
  // mass. The mass itself stays at 40.
  object->ScaleInertiaTensor(0.5f);
  EXPECT_NEAR(object->GetHavokBody()->GetMassProperties().inertia[0][0], inertia, 1e-3f);
  EXPECT_NEAR(object->GetMass(), 40, 1e-4f);
  object->SetFreedomOfRotation(4, 1);
  EXPECT_EQ(object->GetInertiaScale(), 1.0f);
}

TEST_F(PhysicsObjectTest, FreedomModesLetTheBodyTurnOnlyAboutTheirAxes) {
  struct Case {
    int mode;
    Vector turns;  // 1 where an impulse about that axis spins the body
  };
  for (const Case& c : {Case{0, Vector(0, 0, 0)}, Case{1, Vector(0, 1, 0)},
                        Case{4, Vector(1, 1, 1)}, Case{5, Vector(1, 0, 0)},
                        Case{6, Vector(0, 0, 1)}}) {
    SCOPED_TRACE(c.mode);
    // All these bodies are made in the same place. That does no harm, as the world is never
    // stepped here and the impulse acts on the velocities at once.
    PhysicsObject* object = Make(1, nullptr, 1, Vector(0, 50, 0));
    object->SetFreedomOfRotation(c.mode, 1);
    // One impulse about all three axes at once. Each comparison below works both ways: a free axis
    // has to turn and a locked one must not.
    object->Rotate(Vector(1, 1, 1));
    const Vector w = object->GetAngularVel();
    EXPECT_EQ(std::fabs(w.x) > 1e-3f, c.turns.x > 0);
    EXPECT_EQ(std::fabs(w.y) > 1e-3f, c.turns.y > 0);
    EXPECT_EQ(std::fabs(w.z) > 1e-3f, c.turns.z > 0);
  }
}

// --- Gravity --------------------------------------------------------------------

TEST_F(PhysicsObjectTest, GravityActionsCorrectTheWorldsGravity) {
  // A body carries a gravity action only while its gravity differs from the world's by more than
  // 0.001. Going back to the world's value has to remove the action, and not leave one that
  // corrects nothing.
  PhysicsObject* object = Make(1, nullptr, 1, Vector(0, 50, 0));
  const Vector g = world->GetGravity();
  object->SetGravity(g + Vector(0, 0.0005f, 0));
  EXPECT_EQ(object->Handle().FindAction(ActionKind::Gravity), nullptr) << "within 0.001";
  // Switching gravity off is not a flag on the body but an action that cancels the world's pull,
  // which is why one must be found here and why the gravity reads as zero.
  object->EnableGravity(false);
  ASSERT_NE(object->Handle().FindAction(ActionKind::Gravity), nullptr);
  ExpectNear(object->GetGravity(), Vector(0, 0, 0));
  Step();
  Step();
  EXPECT_NEAR(object->GetVel().y, 0, 1e-4f) << "floats";
  object->SetGravity(Vector(0, -1, 0));
  ExpectNear(object->GetGravity(), Vector(0, -1, 0));
  object->SetGravity(g);
  EXPECT_EQ(object->Handle().FindAction(ActionKind::Gravity), nullptr);
}

// --- Forces and hits ---------------------------------------------------------------

TEST_F(PhysicsObjectTest, LargeImpulsesAreSpreadOverStepsUpToTenTimesTheLimit) {
  PhysicsObject* object = Make(1, nullptr, 1, Vector(0, 50, 0));
  object->EnableGravity(false);
  // The limit is 500 up to a mass of 80 and grows in proportion above it, so a mass of 160 gives
  // 1000 at the end of this test.
  ASSERT_EQ(object->ForceLimit(), 500.0f);  // 80 does not exceed 80
  // Exactly the limit still goes in whole: 500 / 80 = 6.25 units per second at once, and nothing
  // is queued.
  object->EffectForce(Vector(500, 0, 0), nullptr);
  EXPECT_EQ(object->QueuedForces(), 0);
  EXPECT_NEAR(object->GetVel().x, 500.0f / 80, 1e-3f);

  object->ZeroVelocity();
  // 25 times the limit is asked for and 10 times is given: one part of 500 at once and nine more,
  // one for each EffectForces. The end speed is 10 x 6.25 = 62.5, and the other 15 parts are lost.
  object->EffectForce(Vector(25 * 500, 0, 0), nullptr);
  EXPECT_NEAR(object->GetVel().x, 500.0f / 80, 1e-3f);
  for (int step = 1; step <= 9; ++step) {
    EXPECT_EQ(object->QueuedForces(), 1) << step;
    object->EffectForces();
  }
  EXPECT_EQ(object->QueuedForces(), 0);
  EXPECT_NEAR(object->GetVel().x, 10 * 500.0f / 80, 1e-2f);

  // A pinned body takes none and drops what was queued.
  object->EffectForce(Vector(5000, 0, 0), nullptr);
  // 5000 is ten parts, so nine are waiting when the body is pinned. They have to be dropped, or
  // the body would jump when it is released.
  object->SetPinned(true);
  object->EffectForces();
  EXPECT_EQ(object->QueuedForces(), 0);
  // An impulse that is no number must not enter the queue either, from where it would reach the
  // velocity in a later step.
  object->EffectForce(Vector(NAN, 0, 0), nullptr);
  EXPECT_EQ(object->QueuedForces(), 0);
  // A heavy body's limit grows with its mass.
  object->SetPinned(false);
  object->SetMass(160);
  EXPECT_EQ(object->ForceLimit(), 1000.0f);
}

TEST_F(PhysicsObjectTest, AHitTurnsItsSpinChangeRoundAndCapsItAtThirty) {
  PhysicsObject* object = Make(1, nullptr, 1, Vector(0, 50, 0));
  object->SetFreedomOfRotation(4, 1);
  object->SetAngularVel(Vector(0, 2, 0));
  const Vector before = object->GetAngularVel();
  // An off-centre push about y: the spin it gives is reversed.
  object->Hit(Vector(0, 50, 1), Vector(10, 0, 0));
  const Vector after = object->GetAngularVel();
  EXPECT_LT(after.y, before.y) << "a push at +z along +x spins about +y: turned round";
  // A push this strong so far off the centre would spin the body much faster; the length of the
  // whole spin is held to 30, not each axis by itself.
  object->Hit(Vector(0, 50, 1), Vector(450, 0, 0));
  EXPECT_LE(object->GetAngularVel().Length(), 30.0f + 1e-3f);
}

// --- Stepping ---------------------------------------------------------------------

TEST_F(PhysicsObjectTest, AMonsterOnTheFloorFollowsItsMoveVector) {
  Floor(0);
  Entity entity;
  // Kind 1 has its origin at the body's centre, and a body of size 1 reaches 1.1 down, so this
  // puts it right on the floor.
  PhysicsObject* monster = Make(1, &entity, 1, Vector(0, 1.1f, 0));
  monster->SetMonster(true);
  monster->SetMonsterMovementConst(0.5f, false);
  // Half a second to settle, so that the floor check that follows meets a body at rest.
  for (int i = 0; i < 30; ++i) Step();
  monster->SetMoveVector(Vector(2, 0, 0));
  // Only Tick is called, without a world step: it finds the floor and sets the velocity to the
  // move vector itself. The second Tick shows that the vector is set and not added, since the
  // speed stays at 2.
  monster->Tick(1.0f / 60);
  ASSERT_TRUE(monster->IsOnFloor()) << monster->GetPosition().y;
  EXPECT_NEAR(monster->GetVel().x, 2, 1e-3f);
  monster->Tick(1.0f / 60);
  EXPECT_NEAR(monster->GetVel().x, 2, 1e-3f);
  ExpectNear(monster->FloorNormal(), Vector(0, 1, 0));

  // Falling without a floor loses the move vector; a flying monster is
  // not steered.
  monster->SetPosition(Vector(0, 200, 0));
  // Moving down with no floor below is what counts as falling. The move vector is then cleared, so
  // the monster does not set off again by itself when it lands.
  monster->SetVel(Vector(0, -5, 0));
  monster->Tick(1.0f / 60);
  EXPECT_FALSE(monster->IsOnFloor());
  ExpectNear(monster->GetMoveVector(), Vector(0, 0, 0));
  monster->SetFlying(true);
  monster->SetMoveVector(Vector(3, 0, 0));
  monster->SetVel(Vector(0, 1, 0));
  monster->Tick(1.0f / 60);
  // The move vector of 3 along x has no effect on a flying monster: the velocity is exactly the
  // one that was set.
  ExpectNear(monster->GetVel(), Vector(0, 1, 0));
}

TEST_F(PhysicsObjectTest, TheEntityFollowsItsBodyAndABodyFarOutIsRetiredOnce) {
  Entity entity;
  PhysicsObject* object = Make(1, &entity, 1, Vector(0, 10, 0));
  Step();
  EXPECT_LT(entity.GetPosition().y, 10.0f);
  EXPECT_NEAR(entity.GetPosition().y, object->GetPosition().y, 1e-5f);

  entity.deathZoneTest = true;
  // One unit beyond the limit. The update is called twice because a body that stays out there is
  // seen again in each frame; it must be listed once only, and the entity's flag is down
  // afterwards.
  object->SetPosition(Vector(PhysicsObject::kDeathZoneDistance + 1, 0, 0));
  object->UpdateEntity(0);
  object->UpdateEntity(0);
  EXPECT_FALSE(entity.deathZoneTest);
  EXPECT_EQ(world->Impl().OutOfWorldBodies().size(), 1u);

  // An entity-steered body follows its entity instead.
  object->SetPosition(Vector(0, 10, 0));
  // From here on the direction is turned round: the update takes the entity's place to the body
  // and no longer the body's to the entity.
  object->SetEntitySteered(true);
  entity.SetPosition(Vector(4, 5, 6));
  object->UpdateEntity(0);
  ExpectNear(object->GetPosition(), Vector(4, 5, 6));
}

TEST_F(PhysicsObjectTest, AGrenadeThroughAThinWallBouncesBackOffIt) {
  Floor(10, Vector(0.05f, 10, 10), 1.0f);  // a wall at x = 1 (0.95 .. 1.05), y 0 .. 20
  Entity grenade;
  PhysicsObject* object = Make(1, &grenade, 0.1f, Vector(0, 5, 0));
  object->SetGrenade(true);
  object->EnableGravity(false);
  // The friction goes into the rebound: the speed is turned round and multiplied by 1.6 less the
  // friction, so 10 becomes -12.
  object->SetFriction(0.4f);
  // The entity still holds the place before the step and the object the one after it. The line
  // between the two crosses the wall, which is how a passage is found that no contact has
  // reported.
  grenade.SetPosition(Vector(0, 5, 0));
  // Where the last step put it: past the wall, flying at +x.
  object->SetPosition(Vector(2, 5, 0));
  object->SetVel(Vector(10, 0, 0));
  object->FixGrenadeFlight(&grenade);
  // The grenade has to be back on the side it came from, before the near face at 0.95, and not
  // merely out of the wall.
  EXPECT_LT(object->GetPosition().x, 0.95f);
  EXPECT_NEAR(object->GetVel().x, -10 * (1.6f - 0.4f), 1e-3f);
}

// --- Missiles and prediction passes -------------------------------------------------

TEST_F(PhysicsObjectTest, AMissileGivenAControllerTwiceOwnsOne) {
  KitBody* floor = Floor(0);
  // The floor's reference count tells how many phantoms reach it, so a first controller left alive
  // by the second call would show as a count that is too high.
  const int refs = floor->GetReferenceCount();
  PhysicsObject* rocket = Make(1, nullptr, 0.2f, Vector(0, 0.15f, 0));
  ASSERT_NE(rocket, nullptr);
  rocket->SetMPMissileController(2);
  ASSERT_NE(rocket->Flight(), nullptr);
  ASSERT_NE(rocket->Flight()->Controller(), nullptr);
  const int withOne = floor->GetReferenceCount();
  EXPECT_GT(withOne, refs) << "the phantom reaches the floor";
  // Replaces the controller of kind 2. The bounciness of 1.5 belongs to kind 4 and proves that the
  // new one is in use.
  rocket->SetMPMissileController(4);
  MPMissileController* controller = rocket->Flight()->Controller();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->bounciness, 1.5f);
  EXPECT_EQ(floor->GetReferenceCount(), withOne) << "the first phantom is gone";
  EXPECT_TRUE(rocket->IsPinned());
  // The object's velocity and place are the flight's.
  rocket->SetVel(Vector(3, 0, 0));
  // The tolerance is 0.01 because the flight keeps its velocity in 16 bits, so 3 does not come
  // back exactly.
  EXPECT_NEAR(rocket->GetVel().x, 3, 0.01f);
  EXPECT_NEAR(controller->GetVelocity().x, 3, 0.01f);
  // A player gets none.
  PhysicsObject* pawn = Make(100, nullptr, 1, Vector(5, 2, 0));
  pawn->SetMPMissileController(2);
  EXPECT_EQ(pawn->Flight(), nullptr);
  // Deleting the object has to take its controller and phantom along, which brings the floor's
  // count back to the start. The pointer is then taken out of the fixture's list, so that it is
  // not deleted twice.
  delete rocket;
  made.erase(std::find(made.begin(), made.end(), rocket));
  EXPECT_EQ(floor->GetReferenceCount(), refs);
}

// The batch takes the awake bodies but ragdoll bodies out of the kit world;
// sleeping and fixed bodies stay too.
TEST_F(PhysicsObjectTest, APredictionBatchTakesOutAwakeBodiesButRagdollsAndPutsThemBack) {
  PhysicsWorldImpl& impl = world->Impl();
  KitWorld& kitWorld = impl.GetKitWorld();
  KitBody* floor = Floor(0);
  PhysicsObject* crate = Make(1, nullptr, 0.5f, Vector(0, 5, 0));
  PhysicsObject* floating = Make(1, nullptr, 0.5f, Vector(3, 5, 0));
  // Gives this body a gravity action, so that the test can follow what happens to the actions of a
  // body taken out of the world.
  floating->EnableGravity(false);
  PhysicsAction* gravity = floating->Handle().FindAction(ActionKind::Gravity);
  ASSERT_NE(gravity, nullptr);
  PhysicsObject* bone = Make(1, nullptr, 0.5f, Vector(6, 5, 0));
  // This property alone makes the body count as part of a ragdoll; otherwise it is made like the
  // crate.
  SetBodyProperty(*bone->GetHavokBody(), BodyPropertyKey::RagdollMember, 1);
  PhysicsObject* asleep = Make(1, nullptr, 0.5f, Vector(9, 5, 0));
  asleep->GetHavokBody()->Deactivate();
  // A body that only the kit world holds.
  KitBody* loose = nullptr;
  {
    // The local reference ends with this block, so the kit world's is the only one left. When the
    // batch takes the body out, the batch has to hold a reference of its own or the body would be
    // destroyed.
    KitRef<KitBoxShape> shape = impl.Kit().CreateBox(Vector(0.2f, 0.2f, 0.2f));
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.mass = KitBoxMass(Vector(0.2f, 0.2f, 0.2f), 1.0f);
    desc.transform.translation = Vector(12, 5, 0);
    KitRef<KitBody> body = impl.Kit().CreateBody(desc);
    kitWorld.AddBody(*body);
    loose = body.Get();
  }

  world->MPPredRemoveAllFromWorld();
  // A reference and not a copy, so the later checks see the batch as it changes.
  const std::vector<KitRef<KitBody>>& batch = impl.PredictionBatch();
  // Three of the six bodies. The floor is fixed, one body belongs to a ragdoll and one is asleep;
  // the others come in the order in which they were added.
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[0].Get(), crate->GetHavokBody());
  EXPECT_EQ(batch[1].Get(), floating->GetHavokBody());
  EXPECT_EQ(batch[2].Get(), loose);
  for (const KitRef<KitBody>& body : batch) EXPECT_EQ(body->GetWorld(), nullptr);
  for (KitBody* stays : {floor, bone->GetHavokBody(), asleep->GetHavokBody()})
    EXPECT_EQ(stays->GetWorld(), &kitWorld);
  EXPECT_EQ(gravity->GetWorld(), nullptr) << "its actions left with the body";

  // One put back alone, with its actions; one dropped stays out.
  floating->MPPredRemoveFromBatch(true);
  EXPECT_EQ(floating->GetHavokBody()->GetWorld(), &kitWorld);
  EXPECT_EQ(gravity->GetWorld(), &kitWorld);
  // With false the body leaves the batch and is not put back, so the later put-back of the rest
  // passes it by and it stays out of the world.
  crate->MPPredRemoveFromBatch(false);
  EXPECT_EQ(crate->GetHavokBody()->GetWorld(), nullptr);
  ASSERT_EQ(batch.size(), 1u);
  // A body not in the batch changes nothing.
  asleep->MPPredRemoveFromBatch(true);
  // Neither of these two bodies was taken out. Asking to drop the ragdoll body must not remove it
  // from the world.
  bone->MPPredRemoveFromBatch(false);
  EXPECT_EQ(batch.size(), 1u);
  EXPECT_EQ(bone->GetHavokBody()->GetWorld(), &kitWorld);

  world->MPPredAddRestToWorld();
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(loose->GetWorld(), &kitWorld) << "kept alive while out";
  EXPECT_EQ(crate->GetHavokBody()->GetWorld(), nullptr) << "dropped without put-back";
  // A second put-back finds an empty batch.
  kitWorld.RemoveBody(*floating->GetHavokBody());
  // The body was taken out of the world by hand just before. Had the batch kept an old entry for
  // it, this call would bring it back.
  world->MPPredAddRestToWorld();
  EXPECT_EQ(floating->GetHavokBody()->GetWorld(), nullptr);
}

// Moving ragdoll bodies are kept (|v|^2 >= 0.0001 or |w|^2 >= 0.01) and put
// back; the others are left where the pass put them.
TEST_F(PhysicsObjectTest, RagdollSnapshotsKeepMovingBonesAndRestoreOnlyThem) {
  struct Case {
    Vector v, w;
    bool ragdoll, awake, kept;
  };
  // The limits are on squares: 0.011 squared is 0.000121 and enough, 0.009 squared is 0.000081 and
  // too little. For the spin 0.11 gives 0.0121 against 0.01, and 0.09 gives 0.0081. The last two
  // rows move fast but are no ragdoll or asleep.
  const Case cases[] = {
      {Vector(0.011f, 0, 0), Vector(0, 0, 0), true, true, true},
      {Vector(0.009f, 0, 0), Vector(0.09f, 0, 0), true, true, false},
      {Vector(0, 0, 0), Vector(0, 0.11f, 0), true, true, true},
      {Vector(0, 0, 0), Vector(0, 0, 0), true, true, false},
      {Vector(5, 0, 0), Vector(0, 0, 0), false, true, false},
      {Vector(5, 0, 0), Vector(0, 0, 0), true, false, false},
  };
  std::vector<PhysicsObject*> objects;
  std::vector<KitTransform> placed;
  for (const Case& c : cases) {
    PhysicsObject* object = Make(1, nullptr, 0.5f, Vector(3 * float(objects.size()), 5, 0));
    KitBody* body = object->GetHavokBody();
    if (c.ragdoll) SetBodyProperty(*body, BodyPropertyKey::RagdollMember, 1);
    body->SetLinearVelocity(c.v);
    body->SetAngularVelocity(c.w);
    // Comes after the velocities, so that the body is asleep when the snapshot is taken, whatever
    // setting a velocity does to its sleep.
    if (!c.awake) body->Deactivate();
    objects.push_back(object);
    placed.push_back(body->GetTransform());
  }
  world->MPPredSaveRagdolls();
  EXPECT_EQ(world->Impl().SnapshotCount(), 2);
  // The pass moves everything.
  for (PhysicsObject* object : objects) {
    KitBody* body = object->GetHavokBody();
    body->Activate();
    body->SetPosition(body->GetPosition() + Vector(0, 7, 0));
    body->SetLinearVelocity(Vector(1, 2, 3));
    body->SetAngularVelocity(Vector(0.5f, 0, 0));
  }
  // Restored twice, because one snapshot has to serve more than one pass: the first restore must
  // not use it up.
  for (int pass = 0; pass < 2; ++pass) {
    world->MPPredRestore();
    for (size_t i = 0; i < objects.size(); ++i) {
      const Case& c = cases[i];
      KitBody* body = objects[i]->GetHavokBody();
      SCOPED_TRACE(i);
      if (c.kept) {
        ExpectNear(body->GetPosition(), placed[i].translation, 1e-5f);
        ExpectNear(body->GetLinearVelocity(), c.v, 1e-6f);
        ExpectNear(body->GetAngularVelocity(), c.w, 1e-6f);
      } else {
        // What was not kept stays where the pass moved it, 7 higher and at the pass's velocity. A
        // restore that put all bodies back would fail here.
        ExpectNear(body->GetPosition(), placed[i].translation + Vector(0, 7, 0), 1e-5f);
        ExpectNear(body->GetLinearVelocity(), Vector(1, 2, 3), 1e-6f);
      }
    }
  }
}

// The store has 1000 slots: the moving ragdoll bodies beyond them are
// skipped, not written past its end.
TEST_F(PhysicsObjectTest, RagdollSnapshotsStopAtTheStoresLastSlot) {
  PhysicsWorldImpl& impl = world->Impl();
  std::vector<KitRef<KitBody>> bones;
  KitRef<KitSphereShape> shape = impl.Kit().CreateSphere(0.1f);
  // Five bodies more than there are slots, in rows of 40 set 2 apart so that none touch. Each
  // moves at 1 per second, well above the limit, so each one would be kept if there were room.
  for (int i = 0; i < PhysicsWorldImpl::kSnapshotSlots + 5; ++i) {
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.mass = KitSphereMass(0.1f, 1.0f);
    desc.transform.translation = Vector(float(i % 40) * 2 - 40, 10, float(i / 40) * 2 - 40);
    desc.linearVelocity = Vector(0, 1, 0);
    KitRef<KitBody> bone = impl.Kit().CreateBody(desc);
    SetBodyProperty(*bone, BodyPropertyKey::RagdollMember, 1);
    impl.GetKitWorld().AddBody(*bone);
    bones.push_back(bone);
  }
  world->MPPredSaveRagdolls();
  EXPECT_EQ(impl.SnapshotCount(), PhysicsWorldImpl::kSnapshotSlots);
  for (const KitRef<KitBody>& bone : bones) bone->SetLinearVelocity(Vector(0, 9, 0));
  world->MPPredRestore();
  // The slots are filled in the order in which the bodies were added: the first 1000 get their
  // speed of 1 back and the last five keep the 9.
  for (size_t i = 0; i < bones.size(); ++i)
    EXPECT_EQ(bones[i]->GetLinearVelocity().y, i < 1000 ? 1.0f : 9.0f) << i;
  // These bodies were put into the kit world directly and the fixture does not know them, so the
  // test takes them out itself.
  for (const KitRef<KitBody>& bone : bones) impl.GetKitWorld().RemoveBody(*bone);
}

// --- Regions and raw bodies ---------------------------------------------------------

TEST_F(PhysicsObjectTest, RegionsNeedAVolumeAndRawAccessorsTakeNull) {
  Entity owner;
  DynamicArray<Vector> flat;
  for (const Vector& p : {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 0, 1), Vector(1, 0, 1)})
    flat.Add(p);
  // Four points would be enough for a solid, but these all lie at y 0 and enclose nothing, so no
  // region is made. The fifth point, 1 higher, turns them into a pyramid.
  EXPECT_EQ(world->CreateRegionFromPoints(flat, &owner, 1), nullptr);
  DynamicArray<Vector> solid = flat;
  solid.Add(Vector(0.5f, 1, 0.5f));
  // The region is looked up by its owner later on, so one without an owner is refused even when
  // its shape is good.
  EXPECT_EQ(world->CreateRegionFromPoints(solid, nullptr, 1), nullptr);
  KitBody* region = world->CreateRegionFromPoints(solid, &owner, 1);
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(PhysicsWorld::IsHavokBodyPinned(region));
  EXPECT_EQ(region->GetFilterWord(), 2u);
  EXPECT_TRUE(HasBodyProperty(*region, BodyPropertyKey::NoLineTrace));
  EXPECT_NE(world->Impl().FindRegion(&owner), nullptr);
  EXPECT_TRUE(world->OwnsBody(region));
  world->SetRegionPos(region, Vector(5, 0, 0));
  ExpectNear(PhysicsWorld::GetRegionPos(region), Vector(5, 0, 0));
  world->DestroyRegion(region);
  EXPECT_EQ(world->Impl().FindRegion(&owner), nullptr);
  // The region is gone by now and only its address is passed on. OwnsBody has to look the address
  // up among the world's bodies and must not read through it.
  EXPECT_FALSE(world->OwnsBody(region));

  // Null reads as a body that is pinned, in no world, at the origin and not turned, and the
  // setters do nothing with it, so callers need not test for null first.
  EXPECT_TRUE(PhysicsWorld::IsHavokBodyPinned(nullptr));
  EXPECT_FALSE(PhysicsWorld::IsHavokBodyInWorld(nullptr));
  ExpectNear(PhysicsWorld::GetHavokBodyPosition(nullptr), Vector(0, 0, 0));
  const Quaternion none = PhysicsWorld::GetHavokBodyRotation(nullptr);
  EXPECT_EQ(none.w, 1.0f);
  PhysicsWorld::SetHavokBodyPosition(nullptr, Vector(1, 2, 3));
  PhysicsWorld::PinHavokBody(nullptr, true);

  PhysicsObject* object = Make(1, nullptr, 1, Vector(0, 10, 0));
  KitBody* body = object->GetHavokBody();
  // Removed first, so that the count taken next does not include the property. Setting it twice
  // must then add one entry and not two, and clearing it once must be enough.
  RemoveBodyProperty(*body, BodyPropertyKey::NoLineTrace);
  const size_t properties = body->GetProperties().size();
  PhysicsWorld::RemoveHavokBodyFromIS(body, true);
  PhysicsWorld::RemoveHavokBodyFromIS(body, true);
  EXPECT_EQ(body->GetProperties().size(), properties + 1);
  EXPECT_FALSE(object->CanLineTraceCollision());
  PhysicsWorld::RemoveHavokBodyFromIS(body, false);
  EXPECT_TRUE(object->CanLineTraceCollision());
  EXPECT_TRUE(world->OwnsBody(body));
  // A pointer that is no body of the world, alive or not, is not owned.
  int stranger = 0;
  // The address of an int: the check must hold for a pointer that never was a body.
  EXPECT_FALSE(world->OwnsBody(&stranger));
  // Rotations cross into the kit and back unchanged (up to sign).
  const Quaternion q = Quaternion(0.5f, 0.5f, -0.5f, 0.5f);
  PhysicsWorld::SetHavokBodyRotation(body, q);
  EXPECT_TRUE(PhysicsWorld::GetHavokBodyRotation(body).SameRotation(q) ||
              std::fabs(PhysicsWorld::GetHavokBodyRotation(body).w - q.w) < 1e-5f);
}

TEST_F(PhysicsObjectTest, OrientationAndRotationTurnAsTheEntityDoes) {
  Entity entity;
  PhysicsObject* object = Make(1, &entity, 1, Vector(0, 10, 0));
  // The angles lie within half a turn either way, so they can be compared directly after the round
  // trip, without allowing for a full turn.
  for (float yaw : {0.0f, 0.7f, -2.0f, 3.0f}) {
    object->SetOrientation(yaw);
    EXPECT_NEAR(object->GetOrientation(), yaw, 1e-5f);
    entity.SetOrientation(yaw);
    const Quaternion mine = object->GetRotQuaternion(), theirs = entity.GetRotation();
    const float dot = mine.w * theirs.w + mine.x * theirs.x + mine.y * theirs.y + mine.z * theirs.z;
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1; its
    // size is what counts.
    EXPECT_NEAR(std::fabs(dot), 1, 1e-5f) << yaw;
  }
}

// The world frames read a body's place with one reading: it must be the
// getters' own, to the bit (peers compare records with what they sent),
// for a turned body whose origin lies off its centre (the pivot turns with
// it).
TEST_F(PhysicsObjectTest, PositionAndRotationReadTogetherAreTheGettersOwn) {
  Entity entity;
  PhysicsObject* object = Make(2, &entity, 2, Vector(1, 10, -3));
  ASSERT_NE(object, nullptr);
  // With a pivot of zero, turning the body would not move its origin against its centre, and the
  // test would miss the case it is for.
  ASSERT_NE(object->GetPivotOffsetLocal().y, 0.0f);
  for (const Quaternion& q : {Quaternion(1, 0, 0, 0), Quaternion(0.5f, 0.5f, -0.5f, 0.5f),
                              Quaternion(0.8f, 0, 0.6f, 0), Quaternion(0, 0, 0, 1)}) {
    // The rotation is set before the position because the pivot turns with the body; this way the
    // origin asked for is the one that holds at the end.
    object->SetRotQuaternion(q);
    object->SetPosition(Vector(2.5f, 7, -1.25f));
    Vector p;
    Quaternion r;
    object->GetPositionAndRotation(p, r);
    const Vector position = object->GetPosition();
    const Quaternion rotation = object->GetRotQuaternion();
    EXPECT_EQ(std::memcmp(&p, &position, sizeof p), 0) << q.w << " " << q.x;
    EXPECT_EQ(std::memcmp(&r, &rotation, sizeof r), 0) << q.w << " " << q.x;
    ExpectNear(p, Vector(2.5f, 7, -1.25f));
  }
}
// --- Save records -------------------------------------------------------------------

std::vector<uint8_t> Save(PhysicsObject& object) {
  GMemFile file;
  file.OpenGrowable("record", nullptr, nullptr);
  EXPECT_TRUE(object.SavePO(&file));
  std::vector<uint8_t> out(size_t(file.GetSize()));
  file.Seek(0, 0);
  file.Read(out.data(), int(out.size()));
  return out;
}

// Gives the loader exactly length bytes starting at from, so that a read beyond a shortened record
// fails and does not run into the rest. The block is one byte larger so that an empty record still
// gets one.
bool Load(PhysicsObject& object, const std::vector<uint8_t>& bytes, size_t from, size_t length) {
  GMemFile file;
  void* block = std::malloc(length + 1);
  if (length) std::memcpy(block, bytes.data() + from, length);
  file.Open(block, long(length), true);
  return object.LoadPO(&file);
}

TEST_F(PhysicsObjectTest, ARecordComesBackWholeAndEveryShortOneChangesNothing) {
  Entity a, b;
  PhysicsObject* saved = Make(1, &a, 1, Vector(0, 10, 0));
  // From here on nearly all values are moved off their defaults, so that a field which is not
  // written or not read shows up as a difference after loading.
  saved->SetMonster(true);
  saved->SetMoveVector(Vector(1, 0, 2));
  saved->SetMonsterVisionProperties(22, 1.5f, 6, 1.5f);
  saved->SetFreedomOfRotation(4, 2);
  saved->SetMass(120);
  saved->SetFriction(0.7f);
  saved->SetLinearDamping(0.25f);
  saved->SetVel(Vector(1, 2, 3));
  saved->SetCollisionGroup(9);
  saved->EnableLineTraceCollision(true);
  saved->EnableSpeedDamping(true, 10, 5, 0.5f);
  saved->SetCollisionCallbacks(true, 0.5f, 1, 30);
  const std::vector<uint8_t> bytes = Save(*saved);
  // Kind and size lead the record; the loader reads from the tag on.
  int32_t kind;
  float size;
  std::memcpy(&kind, bytes.data(), 4);
  std::memcpy(&size, bytes.data() + 4, 4);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(size, 1.0f);

  // Kept out of the world, so that being enabled afterwards can only come from the record.
  PhysicsObject* loaded = Make(1, &b, 1, Vector(5, 10, 0), true);
  const uint32_t flagsBefore = loaded->Flags();
  // Tries each possible length, from nothing after the kind and size up to one byte short. Flags,
  // world, actions and mass must all be as before, so the loader may not apply a value before it
  // has read the whole record.
  for (size_t cut = 8; cut < bytes.size(); ++cut) {
    ASSERT_FALSE(Load(*loaded, bytes, 8, cut - 8)) << cut;
    ASSERT_EQ(loaded->Flags(), flagsBefore) << cut;
    ASSERT_FALSE(loaded->IsEnabled()) << cut;
    ASSERT_EQ(loaded->Handle().ActionCount(), 0) << cut;
    ASSERT_NEAR(loaded->GetMass(), 80, 1e-3f) << cut;
  }
  ASSERT_TRUE(Load(*loaded, bytes, 8, bytes.size() - 8));
  EXPECT_EQ(loaded->Flags(), saved->Flags());
  EXPECT_TRUE(loaded->IsEnabled());
  EXPECT_EQ(loaded->GetFreedomOfRotation(), 4);
  EXPECT_NEAR(loaded->GetMass(), 120, 1e-3f);
  EXPECT_NEAR(loaded->GetFriction(), 0.7f, 1e-6f);
  EXPECT_NEAR(loaded->GetLinearDamping(), 0.25f, 1e-6f);
  ExpectNear(loaded->GetVel(), Vector(1, 2, 3));
  EXPECT_EQ(loaded->GetCollisionGroup(), 9);
  EXPECT_TRUE(loaded->CanLineTraceCollision());
  ExpectNear(loaded->GetMoveVector(), Vector(1, 0, 2));
  // The first of the four vision values set above.
  EXPECT_EQ(loaded->SightParameters()[0], 22.0f);
  EXPECT_NE(loaded->Handle().FindAction(ActionKind::SpeedDamping), nullptr);
  EXPECT_NE(loaded->Handle().Reporter(), nullptr);
  // Saving the loaded object gives a record of the same length, so no part that depends on a flag
  // or an action was lost on the way.
  EXPECT_EQ(Save(*loaded).size(), bytes.size());
}

TEST_F(PhysicsObjectTest, BadValuesInARecordAreRefused) {
  Entity a;
  PhysicsObject* object = Make(1, &a, 0, Vector(0, 10, 0));
  EXPECT_EQ(object, nullptr) << "a plain entity needs a size";
  object = Make(1, &a, 1, Vector(0, 10, 0));
  const std::vector<uint8_t> good = Save(*object);
  // Offsets after the tag: flags 2, freedom 6, linear velocity 7, ...,
  // active 32, mass 35, inertia tensor 60.
  struct Case {
    const char* what;
    size_t at;
    uint8_t byte;
  };
  // Floats are stored with their highest byte last, hence the + 3. In the mass of 80 the top byte
  // becomes 0xC0, which makes it -5. A bool may only be 0 or 1, so 2 is refused.
  for (const Case& c : {Case{"tag", 8, 0x47}, Case{"velocity not finite", 8 + 7 + 3, 0x7F},
                        Case{"active is no bool", 8 + 32, 2},
                        Case{"negative mass", 8 + 35 + 3, 0xC0},
                        Case{"inertia not finite", 8 + 60 + 3, 0xFF}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    bad[c.at] = c.byte;
    if (c.at == 8 + 7 + 3) bad[c.at - 1] = 0x80;  // 0x7F80.... is infinity
    // With 0xFF in both upper bytes the inertia is not a number; the velocity case above is
    // infinite, so both sorts of value that are not finite are tried.
    if (c.at == 8 + 60 + 3) bad[c.at - 1] = 0xFF;
    EXPECT_FALSE(Load(*object, bad, 8, bad.size() - 8));
    EXPECT_NEAR(object->GetMass(), 80, 1e-3f);
  }
  // Both masses are finite and positive, so a check of that alone would let them in. They are
  // refused because their inverse has no normal value.
  for (float mass : {FLT_MAX, 1e-40f}) {
    SCOPED_TRACE(mass);
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + 8 + 35, &mass, 4);
    EXPECT_FALSE(Load(*object, bad, 8, bad.size() - 8)) << "a mass too large or small to invert";
  }
  // The unaltered record still loads, so the refusals came from the changed bytes, and the failed
  // loads have not spoiled the object.
  EXPECT_TRUE(Load(*object, good, 8, good.size() - 8));
}

// The record refuses numbers that are not finite; whatever a script hands
// the setters (not a number, infinite, huge), the next save still loads,
// for a plain object and for a missile in flight.
TEST_F(PhysicsObjectTest, WhatTheSettersTakeAlwaysSavesARecordThatLoads) {
  Floor(0);
  const float values[] = {std::nanf(""), INFINITY, -INFINITY, 1e30f, -1e30f, FLT_MAX};
  // The objects live to the end of the test, and so must their entities.
  Entity entities[std::size(values)][4];
  // Four entities for each value: one for the plain object, one for the missile and one for each
  // of the two objects that load their records.
  for (size_t v = 0; v < std::size(values); ++v) {
    const float bad = values[v];
    SCOPED_TRACE(bad);
    Entity* entity = entities[v];
    PhysicsObject* plain = Make(1, &entity[0], 1, Vector(0, 10, 0));
    plain->SetRestitution(bad);
    plain->SetFriction(bad);
    plain->SetLinearDamping(bad);
    plain->SetAngularDamping(bad);
    plain->SetVel(Vector(bad, bad, bad));
    plain->SetAngularVel(Vector(bad, 0, 0));
    PhysicsObject* rocket = Make(1, &entity[1], 0.2f, Vector(0, 3, 0));
    // From here on the velocity and place set on the object go to the flight, so the same values
    // take another way than they did for the plain object.
    rocket->SetMPMissileController(4);
    ASSERT_NE(rocket->Flight(), nullptr);
    rocket->SetVel(Vector(bad, bad, bad));
    rocket->SetLinearDamping(bad);
    rocket->SetRestitution(bad);
    rocket->SetPosition(Vector(bad, 3, 0), false);
    MPMissileController* controller = rocket->Flight()->Controller();
    // The controller's own setters are called as well, past the object and whatever it checks.
    controller->SetAngularVelocity(Vector(bad, 0, 0));
    controller->AddVelocity(Vector(bad, 0, 0));
    // Bad values may also arise while a huge but finite one is worked with, so the world and the
    // flight run for a while before the save.
    for (int i = 0; i < 30; ++i) {
      Step();
      rocket->Flight()->Simulate(16);
      rocket->Flight()->UpdateEntity();
    }
    for (int k = 0; k < 2; ++k) {
      const std::vector<uint8_t> bytes = Save(k == 0 ? *plain : *rocket);
      PhysicsObject* loaded = Make(1, &entity[2 + k], 1, Vector(5, 10, 0), true);
      EXPECT_TRUE(Load(*loaded, bytes, 8, bytes.size() - 8)) << (k == 0 ? "plain" : "missile");
      // The two checks together also rule out a value that is not a number, since each comparison
      // with one fails.
      EXPECT_GE(loaded->GetRestitution(), 0.0f);
      EXPECT_LE(loaded->GetRestitution(), 1.0f);
    }
  }
}

}  // namespace
