#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "tests/platform/physics/KitTestSupport.h"

namespace {

void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Same rotation (q and -q alike).
void ExpectSameRotation(const KitQuat& a, const KitQuat& b, float tolerance = 1e-4f) {
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance);
}

TEST(KitBodyProperties, KeepInsertionOrderAndAnswerByKey) {
  KitRef<KitBody> body = MakeBox(Vector(0, 0, 0));
  body->SetProperty(3, 30);
  body->SetProperty(1, 10);
  body->SetProperty(6, 60);
  body->SetProperty(1, 11);  // replaces in place
  ASSERT_EQ(body->GetProperties().size(), 3u);
  EXPECT_EQ(body->GetProperties()[0].key, 3);
  EXPECT_EQ(body->GetProperties()[1].key, 1);
  EXPECT_EQ(body->GetProperties()[1].value, 11u);
  EXPECT_EQ(body->GetProperties()[2].key, 6);
  EXPECT_EQ(body->GetProperty(1), 11u);
  EXPECT_TRUE(body->HasProperty(6));

  EXPECT_EQ(body->RemoveProperty(3), 30u);
  EXPECT_EQ(body->GetProperties()[0].key, 1);
  EXPECT_EQ(body->GetProperties()[1].key, 6);

  // Absent keys read as 0 and removing one changes nothing.
  EXPECT_EQ(body->GetProperty(2), 0u);
  EXPECT_FALSE(body->HasProperty(2));
  EXPECT_EQ(body->RemoveProperty(2), 0u);
  EXPECT_EQ(body->GetProperties().size(), 2u);

  // Values hold pointers whole.
  int entity = 0;
  body->SetProperty(1, reinterpret_cast<uintptr_t>(&entity));
  EXPECT_EQ(reinterpret_cast<int*>(body->GetProperty(1)), &entity);
}

TEST(KitBody, IdsGrowWithCreation) {
  KitRef<KitBody> a = MakeBox(Vector(0, 0, 0));
  KitRef<KitBody> b = MakeBox(Vector(0, 0, 0));
  EXPECT_LT(a->GetId(), b->GetId());
}

// The scene of the off-centre test: a box whose centre of mass lies off its
// origin and whose inertia tensor is not diagonal in the body frame.
struct OffCentre {
  Vector halfExtents{0.8f, 0.3f, 0.5f};
  Vector centreOfMass{0.35f, -0.1f, 0.2f};
  KitQuat principalAxes = KitQuat::FromAxisAngle(Vector(0.48f, 0.6f, 0.64f), 0.9f);
  Vector moments{0.4f, 0.9f, 1.3f};
  float mass = 3;
  KitTransform start{KitQuat::FromAxisAngle(Vector(0, 0.6f, 0.8f), 0.5f), Vector(1, 20, -2)};
  Vector linear{1.5f, 2, 0};
  Vector angular{0.3f, -2, 4};

  KitMassProperties Mass() const {
    // I = R diag(moments) R^T
    const Vector axes[3] = {principalAxes.Rotate(Vector(1, 0, 0)),
                            principalAxes.Rotate(Vector(0, 1, 0)),
                            principalAxes.Rotate(Vector(0, 0, 1))};
    const float d[3] = {moments.x, moments.y, moments.z};
    KitMassProperties m;
    m.mass = mass;
    m.centreOfMass = centreOfMass;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (int k = 0; k < 3; ++k) {
          const float ar[3] = {axes[k].x, axes[k].y, axes[k].z};
          sum += ar[r] * d[k] * ar[c];
        }
        m.inertia[r][c] = sum;
      }
    // Exactly symmetric, as a tensor is.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < r; ++c) m.inertia[r][c] = m.inertia[c][r];
    return m;
  }
};

TEST(KitBody, OffCentreMassMovesAsTheSameBodyBuiltInBulletWithTheShiftedFrame) {
  const OffCentre s;
  const float dt = 1.0f / 60;
  const int steps = 120;

  // Through the kit.
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitBoxShape> shape = Kit().CreateBox(s.halfExtents);
  KitBodyDesc desc;
  desc.shape = shape.Get();
  desc.mass = s.Mass();
  desc.transform = s.start;
  desc.linearVelocity = s.linear;
  desc.angularVelocity = s.angular;
  desc.angularDamping = 0;
  KitRef<KitBody> body = Kit().CreateBody(desc);
  ASSERT_TRUE(body);
  ASSERT_TRUE(world->AddBody(*body));
  for (int i = 0; i < steps; ++i) ASSERT_TRUE(world->Step(dt));

  // Directly in Bullet: the body's frame is the principal frame P, and the
  // box sits in it at P's inverse.
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld direct(&dispatcher, &broadphase, &solver, &configuration);
  direct.setGravity(btVector3(0, -9.81f, 0));
  btBoxShape box(btVector3(s.halfExtents.x, s.halfExtents.y, s.halfExtents.z));
  const btTransform principal(
      btQuaternion(s.principalAxes.x, s.principalAxes.y, s.principalAxes.z, s.principalAxes.w),
      btVector3(s.centreOfMass.x, s.centreOfMass.y, s.centreOfMass.z));
  btCompoundShape shifted(false, 1);
  shifted.addChildShape(principal.inverse(), &box);
  const btTransform start(
      btQuaternion(s.start.rotation.x, s.start.rotation.y, s.start.rotation.z, s.start.rotation.w),
      btVector3(s.start.translation.x, s.start.translation.y, s.start.translation.z));
  btRigidBody::btRigidBodyConstructionInfo info(s.mass, nullptr, &shifted,
                                                btVector3(s.moments.x, s.moments.y, s.moments.z));
  info.m_startWorldTransform = start * principal;
  info.m_angularDamping = 0;
  btRigidBody rigid(info);
  rigid.setLinearVelocity(btVector3(s.linear.x, s.linear.y, s.linear.z));
  rigid.setAngularVelocity(btVector3(s.angular.x, s.angular.y, s.angular.z));
  direct.addRigidBody(&rigid);
  for (int i = 0; i < steps; ++i) direct.stepSimulation(dt, 0, dt);
  const btTransform origin = rigid.getWorldTransform() * principal.inverse();

  const KitTransform kit = body->GetTransform();
  ExpectNear(kit.translation,
             Vector(origin.getOrigin().x(), origin.getOrigin().y(), origin.getOrigin().z()), 1e-4f);
  const btQuaternion q = origin.getRotation();
  ExpectSameRotation(kit.rotation, KitQuat(q.x(), q.y(), q.z(), q.w()), 1e-4f);
  const btVector3 w = rigid.getAngularVelocity();
  ExpectNear(body->GetAngularVelocity(), Vector(w.x(), w.y(), w.z()), 1e-4f);
  const btVector3 v = rigid.getLinearVelocity();
  ExpectNear(body->GetLinearVelocity(), Vector(v.x(), v.y(), v.z()), 1e-4f);

  // It fell and turned.
  EXPECT_LT(kit.translation.y, s.start.translation.y - 10);
  EXPECT_LT(std::fabs(kit.rotation.w * s.start.rotation.w + kit.rotation.x * s.start.rotation.x +
                      kit.rotation.y * s.start.rotation.y + kit.rotation.z * s.start.rotation.z),
            0.99f);
  direct.removeRigidBody(&rigid);
}

TEST(KitBody, PlacementIsTheBodyOriginWhereverTheMassIs) {
  const OffCentre s;
  KitRef<KitBoxShape> shape = Kit().CreateBox(s.halfExtents);
  KitBodyDesc desc;
  desc.shape = shape.Get();
  desc.mass = s.Mass();
  desc.transform = s.start;
  KitRef<KitBody> body = Kit().CreateBody(desc);
  ASSERT_TRUE(body);
  ExpectNear(body->GetPosition(), s.start.translation);
  ExpectSameRotation(body->GetRotation(), s.start.rotation);
  ExpectNear(body->GetCentreOfMassInWorld(), s.start.Apply(s.centreOfMass));

  const KitTransform moved(KitQuat::FromAxisAngle(Vector(1, 0, 0), -1.1f), Vector(-3, 4, 5));
  body->SetTransform(moved);
  ExpectNear(body->GetPosition(), moved.translation);
  ExpectSameRotation(body->GetRotation(), moved.rotation);
  ExpectNear(body->GetCentreOfMassInWorld(), moved.Apply(s.centreOfMass));
  // The box's bounds follow the origin, not the centre of mass.
  const KitAabb box = body->GetAabb();
  ExpectNear((box.min + box.max) * 0.5f, moved.translation, 1e-3f);
  // The position alone is the transform's translation to the bit, also
  // after a step turned the body about its centre of mass.
  KitRef<KitWorld> world = MakeWorld();
  body->SetAngularVelocity(s.angular);
  ASSERT_TRUE(world->AddBody(*body));
  for (int step = 0; step < 3; ++step) {
    const Vector alone = body->GetPosition(), whole = body->GetTransform().translation;
    EXPECT_EQ(std::memcmp(&alone, &whole, sizeof alone), 0) << step;
    ASSERT_TRUE(world->Step(1.0f / 60));
  }
}

TEST(KitBody, MassAnswersZeroForBodiesThatDoNotMove) {
  struct Case {
    KitMotion motion;
    float mass, inverse;
  } cases[] = {
      {KitMotion::Dynamic, 2, 0.5f}, {KitMotion::Keyframed, 0, 0}, {KitMotion::Fixed, 0, 0}};
  for (const Case& c : cases) {
    KitRef<KitBoxShape> shape = Kit().CreateBox(Vector(1, 1, 1));
    KitRef<KitBody> body =
        Kit().CreateBody(BoxDesc(shape.Get(), Vector(1, 1, 1), Vector(0, 0, 0), c.motion, 2));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->GetMotion(), c.motion);
    EXPECT_FLOAT_EQ(body->GetMass(), c.mass);
    EXPECT_FLOAT_EQ(body->GetInverseMass(), c.inverse);
    EXPECT_FLOAT_EQ(body->GetMassProperties().mass, 2);  // kept whatever the motion
  }
}

TEST(KitBody, ImpulsesMoveOnlyDynamicBodies) {
  for (KitMotion motion : {KitMotion::Dynamic, KitMotion::Keyframed, KitMotion::Fixed}) {
    KitRef<KitBoxShape> shape = Kit().CreateBox(Vector(1, 1, 1));
    KitRef<KitBody> body =
        Kit().CreateBody(BoxDesc(shape.Get(), Vector(1, 1, 1), Vector(0, 0, 0), motion, 2));
    body->ApplyLinearImpulse(Vector(4, 0, 0));
    body->ApplyImpulseAt(Vector(0, 2, 0), Vector(1, 0, 0));
    const bool dynamic = motion == KitMotion::Dynamic;
    ExpectNear(body->GetLinearVelocity(), dynamic ? Vector(2, 1, 0) : Vector(0, 0, 0));
    // An off-centre push turns the body about z.
    EXPECT_EQ(body->GetAngularVelocity().z > 0, dynamic);
  }
}

TEST(KitBody, SwitchingMotionInAWorldKeepsPlaceAndMass) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, -10, 0));
  KitRef<KitBody> body = MakeBox(Vector(0, 5, 0), Vector(0.5f, 0.5f, 0.5f), KitMotion::Fixed);
  ASSERT_TRUE(world->AddBody(*body));
  world->Step(0.1f);
  ExpectNear(body->GetPosition(), Vector(0, 5, 0));

  ASSERT_TRUE(body->SetMotion(KitMotion::Dynamic));
  EXPECT_FLOAT_EQ(body->GetMass(), 1);
  ExpectNear(body->GetPosition(), Vector(0, 5, 0));
  world->Step(0.1f);
  EXPECT_NEAR(body->GetLinearVelocity().y, -1.0f, 1e-4f);

  ASSERT_TRUE(body->SetMotion(KitMotion::Fixed));
  const Vector stopped = body->GetPosition();
  world->Step(0.1f);
  ExpectNear(body->GetPosition(), stopped);
  EXPECT_EQ(body->GetWorld(), world.Get());
}

TEST(KitBody, NewMassPropertiesTakeEffectInPlaceAndBadOnesChangeNothing) {
  ReportScope scope;
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> body = MakeBox(Vector(0, 5, 0));
  ASSERT_TRUE(world->AddBody(*body));
  body->SetLinearVelocity(Vector(1, 0, 0));

  // Twice the mass: the same impulse gives half the speed change; the
  // body stays where it was, with its velocity.
  KitMassProperties heavy = KitBoxMass(Vector(0.5f, 0.5f, 0.5f), 2);
  heavy.centreOfMass = Vector(0.2f, 0, 0);
  ASSERT_TRUE(body->SetMassProperties(heavy));
  EXPECT_FLOAT_EQ(body->GetMass(), 2);
  ExpectNear(body->GetPosition(), Vector(0, 5, 0));
  ExpectNear(body->GetCentreOfMassInWorld(), Vector(0.2f, 5, 0));
  ExpectNear(body->GetLinearVelocity(), Vector(1, 0, 0));
  body->ApplyLinearImpulse(Vector(0, 2, 0));
  ExpectNear(body->GetLinearVelocity(), Vector(1, 1, 0));

  // A sleeping body stays asleep.
  body->Deactivate();
  ASSERT_TRUE(body->SetMassProperties(KitBoxMass(Vector(0.5f, 0.5f, 0.5f), 3)));
  EXPECT_FALSE(body->IsActive());

  // A tensor locked about two axes (the largest float) turns only about y.
  KitMassProperties yawOnly = KitBoxMass(Vector(0.5f, 0.5f, 0.5f), 1);
  yawOnly.inertia[0][0] = yawOnly.inertia[2][2] = 3.4028235e38f;
  ASSERT_TRUE(body->SetMassProperties(yawOnly));
  body->Activate();
  body->SetAngularVelocity(Vector(0, 0, 0));
  body->ApplyAngularImpulse(Vector(1, 1, 1));
  const Vector spin = body->GetAngularVelocity();
  EXPECT_NEAR(spin.x, 0, 1e-6f);
  EXPECT_NEAR(spin.z, 0, 1e-6f);
  EXPECT_GT(spin.y, 0.1f);
  // Locked axes stay finite through contacts and gyroscopic terms.
  world->SetGravity(Vector(0, -10, 0));
  AddFloor(*world, 4);
  body->SetTransform(KitTransform(KitQuat::FromAxisAngle(Vector(0, 1, 0), 0.3f), Vector(0, 0.6f, 0)));
  body->SetAngularVelocity(Vector(2, 3, 1));
  for (int i = 0; i < 120; ++i) world->Step(1.0f / 60);
  EXPECT_TRUE(std::isfinite(body->GetPosition().y));
  EXPECT_NEAR(body->GetPosition().y, 0.5f, 0.05f);

  struct Bad {
    const char* what;
    KitMassProperties mass;
  };
  KitMassProperties noMass = heavy, nan = heavy, skew = heavy, negative = heavy;
  noMass.mass = 0;
  nan.inertia[1][1] = std::nanf("");
  skew.inertia[0][1] = 1;
  negative.inertia[2][2] = -1;
  for (const Bad& bad : {Bad{"no mass", noMass}, Bad{"nan", nan}, Bad{"not symmetric", skew},
                         Bad{"negative moment", negative}}) {
    SCOPED_TRACE(bad.what);
    EXPECT_FALSE(body->SetMassProperties(bad.mass));
    EXPECT_FLOAT_EQ(body->GetMass(), 1);
  }
}

TEST(KitBody, PlacementThatIsNotFiniteIsIgnored) {
  // A write of a NaN or infinite placement must not reach the library, which
  // would take the body out of the simulation for good.
  const float nan = std::nanf(""), inf = INFINITY;
  const KitTransform bad[] = {KitTransform(KitQuat(), Vector(nan, 0, 0)),
                              KitTransform(KitQuat(), Vector(0, inf, 0)),
                              KitTransform(KitQuat(nan, 0, 0, 1), Vector(0, 5, 0))};
  for (KitMotion motion : {KitMotion::Dynamic, KitMotion::Keyframed, KitMotion::Fixed}) {
    for (const KitTransform& t : bad) {
      KitRef<KitWorld> world = MakeWorld(Vector(0, -10, 0));
      KitRef<KitBody> body = MakeBox(Vector(0, 5, 0), Vector(0.5f, 0.5f, 0.5f), motion);
      ASSERT_TRUE(world->AddBody(*body));
      body->SetTransform(t);
      ExpectNear(body->GetPosition(), Vector(0, 5, 0));
      EXPECT_TRUE(body->GetRotation() == KitQuat());
      // Still simulated: a dynamic body falls, the others stay.
      world->Step(0.1f);
      EXPECT_EQ(body->GetPosition().y < 5, motion == KitMotion::Dynamic);
    }
  }
}

// Rotations Bullet cannot turn into a basis: no length at all, a squared
// length that underflows (or overflows) the float range. Bullet's basis of
// them is not a number (or the identity), and a body placed so left the
// simulation for good, even after a valid placement.
const KitQuat kRotationsOfNoLength[] = {KitQuat(0, 0, 0, 0), KitQuat(1e-23f, 0, 0, 0),
                                        KitQuat(0, 1e-20f, 0, 1e-20f), KitQuat(2e19f, 0, 0, 0)};

TEST(KitBody, RotationsOfNoLengthAreRefusedEverywhere) {
  ReportScope scope;
  for (const KitQuat& q : kRotationsOfNoLength) {
    // A write of one is ignored; the body stays simulated.
    for (KitMotion motion : {KitMotion::Dynamic, KitMotion::Keyframed}) {
      KitRef<KitWorld> world = MakeWorld(Vector(0, -10, 0));
      KitRef<KitBody> body = MakeBox(Vector(0, 5, 0), Vector(0.5f, 0.5f, 0.5f), motion);
      ASSERT_TRUE(world->AddBody(*body));
      body->SetTransform(KitTransform(q, Vector(0, 6, 0)));
      ExpectNear(body->GetPosition(), Vector(0, 5, 0));
      EXPECT_TRUE(body->GetRotation() == KitQuat());
      body->SetTransform(KitTransform(KitQuat(), Vector(0, 7, 0)));
      body->Activate();
      world->Step(0.1f);
      ExpectNear(body->GetPosition(), Vector(0, 7, 0), 0.5f);
      EXPECT_EQ(body->GetPosition().y < 7, motion == KitMotion::Dynamic) << q.x << " " << q.w;
      EXPECT_TRUE(std::isfinite(body->GetAabb().min.y));
    }

    // Creation with one is refused, for a body and a compound's child.
    scope.reports->entries.clear();
    KitRef<KitBoxShape> shape = Kit().CreateBox(Vector(1, 1, 1));
    KitBodyDesc desc = BoxDesc(shape.Get(), Vector(1, 1, 1), Vector(0, 0, 0));
    desc.transform.rotation = q;
    EXPECT_FALSE(Kit().CreateBody(desc));
    const KitCompoundChild children[] = {{shape.Get(), KitTransform(q, Vector(1, 0, 0))}};
    EXPECT_FALSE(Kit().CreateCompound(children));
    EXPECT_EQ(scope.reports->entries.size(), 2u) << q.x << " " << q.y << " " << q.w;
    if (scope.reports->entries.empty()) continue;
    EXPECT_EQ(scope.reports->entries[0].kind, KitReportKind::Error);
  }
  // A rotation that is merely not unit is normalised by the library.
  KitRef<KitBody> body = MakeBox(Vector(0, 0, 0));
  body->SetRotation(KitQuat(0, 0, 0, 3));
  ExpectSameRotation(body->GetRotation(), KitQuat());
  KitRef<KitBoxShape> shape = Kit().CreateBox(Vector(1, 1, 1));
  const KitCompoundChild scaled[] = {{shape.Get(), KitTransform(KitQuat(0, 0, 0, 1e-3f), {})}};
  EXPECT_TRUE(Kit().CreateCompound(scaled));
}

TEST(KitBody, KeyframedBodyMovesByItsOwnVelocityWhenNotPlaced) {
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitBody> body = MakeBox(Vector(0, 0, 0), Vector(0.5f, 0.5f, 0.5f), KitMotion::Keyframed);
  ASSERT_TRUE(world->AddBody(*body));
  body->SetLinearVelocity(Vector(2, 0, 0));
  for (int i = 0; i < 10; ++i) world->Step(0.1f);
  ExpectNear(body->GetPosition(), Vector(2, 0, 0), 1e-4f);  // no gravity on it
  ExpectNear(body->GetLinearVelocity(), Vector(2, 0, 0));

  // Placed by the engine, it takes the velocity of the move for that step.
  body->SetPosition(Vector(2, 0, 1));
  world->Step(0.1f);
  ExpectNear(body->GetPosition(), Vector(2, 0, 1));
  ExpectNear(body->GetLinearVelocity(), Vector(0, 0, 10), 1e-3f);
  // And then goes on with its own velocity again.
  world->Step(0.1f);
  ExpectNear(body->GetPosition(), Vector(2.2f, 0, 1), 1e-4f);
}

TEST(KitBody, KeyframedBodyPushesWhatItIsMovedInto) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> pusher =
      MakeBox(Vector(-1.2f, 0, 0), Vector(0.5f, 0.5f, 0.5f), KitMotion::Keyframed);
  KitRef<KitBody> crate = MakeBox(Vector(0, 0, 0));
  ASSERT_TRUE(world->AddBody(*pusher));
  ASSERT_TRUE(world->AddBody(*crate));
  for (int i = 1; i <= 30; ++i) {
    pusher->SetPosition(Vector(-1.2f + 0.05f * i, 0, 0));  // 3 m/s in +x
    world->Step(1.0f / 60);
  }
  EXPECT_GT(crate->GetLinearVelocity().x, 1.0f);
  EXPECT_GT(crate->GetPosition().x, 0.3f);
  // The pusher is where it was put, never pushed back.
  ExpectNear(pusher->GetPosition(), Vector(0.3f, 0, 0), 1e-4f);
}

// Teleported, a keyframed body jumps: no velocity for the step, and what
// it lands in is pushed out of it, not thrown at the speed of the jump.
TEST(KitBody, ATeleportedKeyframedBodyJumpsAndPushesOutWhatItLandsIn) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> jumper =
      MakeBox(Vector(-5, 0, 0), Vector(0.5f, 0.5f, 0.5f), KitMotion::Keyframed);
  KitRef<KitBody> crate = MakeBox(Vector(0, 0, 0));
  ASSERT_TRUE(world->AddBody(*jumper));
  ASSERT_TRUE(world->AddBody(*crate));
  world->Step(1.0f / 60);
  jumper->Teleport(KitTransform(KitQuat(), Vector(-0.8f, 0, 0)));
  ExpectNear(jumper->GetPosition(), Vector(-0.8f, 0, 0));
  world->Step(1.0f / 60);
  ExpectNear(jumper->GetLinearVelocity(), Vector(0, 0, 0));
  for (int i = 0; i < 30; ++i) world->Step(1.0f / 60);
  ExpectNear(jumper->GetPosition(), Vector(-0.8f, 0, 0), 1e-4f);
  EXPECT_GT(crate->GetPosition().x, 0.15f) << "pushed out";
  EXPECT_LT(crate->GetLinearVelocity().Length(), 2.0f) << "not thrown: a sweep would give 252 m/s";
  // A dynamic body, or one outside a world, is placed as by SetTransform.
  crate->Teleport(KitTransform(KitQuat(), Vector(4, 0, 0)));
  ExpectNear(crate->GetPosition(), Vector(4, 0, 0));
}

// A small ball thrown at a fixed floor mesh faster than its size a step
// (150 m/s: 2.5 m a step) meets the floor only past it. With a swept radius
// its centre stays above the floor and it keeps no velocity into it, be it
// dynamic or keyframed and carried on at that velocity (a network copy
// between the frames that place it); without one (0) it passes, as every
// body did. A keyframed ball placed below the floor stays where it is put.
TEST(KitBody, ASweptBodyKeepsItsCentreOnItsSideOfAFixedSurface) {
  struct Case {
    KitMotion motion;
    float sweptRadius;
    bool staysAbove;
  };
  const Case cases[] = {
      {KitMotion::Dynamic, 0.2f, true},
      {KitMotion::Dynamic, 0, false},
      {KitMotion::Keyframed, 0.2f, true},
      {KitMotion::Keyframed, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.motion) << " " << c.sweptRadius);
    KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
    KitRef<KitBody> floor = AddFloor(*world, 8);
    KitRef<KitSphereShape> sphere = Kit().CreateSphere(0.4f);
    KitBodyDesc desc;
    desc.shape = sphere.Get();
    desc.motion = c.motion;
    desc.mass = KitSphereMass(0.4f, 5);
    desc.transform.translation = Vector(0, 2.0f, 0);
    desc.linearVelocity = Vector(0, -150.0f, 0);
    desc.sweptRadius = c.sweptRadius;
    KitRef<KitBody> ball = Kit().CreateBody(desc);
    ASSERT_TRUE(world->AddBody(*ball));
    float lowest = 1e9f;
    for (int i = 0; i < 30; ++i) {
      world->Step(1.0f / 60);
      lowest = std::min(lowest, ball->GetPosition().y);
    }
    if (c.staysAbove) {
      EXPECT_GT(lowest, 0.0f);
      EXPECT_GT(ball->GetLinearVelocity().y, -1.0f);
    } else {
      EXPECT_LT(ball->GetPosition().y, -10.0f);
    }
    if (c.motion == KitMotion::Keyframed) {
      ball->SetPosition(Vector(0, -3, 0));
      world->Step(1.0f / 60);
      EXPECT_NEAR(ball->GetPosition().y, -3.0f, 1e-4f) << "placed";
    }
  }
}

TEST(KitBody, CreationRefusesWhatCannotMakeABody) {
  ReportScope scope;
  KitRef<KitBoxShape> shape = Kit().CreateBox(Vector(1, 1, 1));
  const float nan = std::nanf("");
  KitBodyDesc good = BoxDesc(shape.Get(), Vector(1, 1, 1), Vector(0, 0, 0));
  struct Case {
    const char* what;
    KitBodyDesc desc;
  };
  std::vector<Case> cases;
  cases.push_back({"no shape", good});
  cases.back().desc.shape = nullptr;
  cases.push_back({"zero mass", good});
  cases.back().desc.mass.mass = 0;
  cases.push_back({"negative moment", good});
  cases.back().desc.mass.inertia[1][1] = -1;
  cases.push_back({"asymmetric tensor", good});
  cases.back().desc.mass.inertia[0][1] = 0.3f;
  cases.push_back({"position not a number", good});
  cases.back().desc.transform.translation.y = nan;
  cases.push_back({"infinite velocity", good});
  cases.back().desc.linearVelocity.x = INFINITY;
  cases.push_back({"unknown motion", good});
  cases.back().desc.motion = static_cast<KitMotion>(9);
  for (const Case& c : cases) {
    scope.reports->entries.clear();
    EXPECT_FALSE(Kit().CreateBody(c.desc)) << c.what;
    ASSERT_EQ(scope.reports->entries.size(), 1u) << c.what;
    EXPECT_EQ(scope.reports->entries[0].kind, KitReportKind::Error);
  }
  // A fixed body needs no mass at all.
  KitBodyDesc fixed = good;
  fixed.motion = KitMotion::Fixed;
  fixed.mass = KitMassProperties();
  EXPECT_TRUE(Kit().CreateBody(fixed));
}

// A restitution above 1 gives a contact back more than it took (a contact
// takes the geometric mean of the two bodies' values): whether a body is
// made with it or given it later, it is held to 0 .. 1.
TEST(KitBody, RestitutionIsHeldToWhatAContactCanGiveBack) {
  KitRef<KitBoxShape> shape = Kit().CreateBox(Vector(1, 1, 1));
  for (const auto& [given, kept] : {std::pair{0.4f, 0.4f}, std::pair{1.0f, 1.0f},
                                    std::pair{1.5f, 1.0f}, std::pair{1e30f, 1.0f},
                                    std::pair{-3.0f, 0.0f}}) {
    SCOPED_TRACE(given);
    KitBodyDesc desc = BoxDesc(shape.Get(), Vector(1, 1, 1), Vector(0, 0, 0));
    desc.restitution = given;
    KitRef<KitBody> made = Kit().CreateBody(desc);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetRestitution(), kept);
    made->SetRestitution(0.25f);
    made->SetRestitution(given);
    EXPECT_EQ(made->GetRestitution(), kept);
  }
}

TEST(KitBodyListener, HearsEnteringAndLeavingAWorld) {
  struct Listener : KitBodyListener {
    std::vector<std::string> heard;
    void OnBodyAdded(KitBody&) override { heard.push_back("added"); }
    void OnBodyRemoved(KitBody& body) override {
      heard.push_back("removed");
      body.RemoveListener(this);
    }
  } listener;
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitBody> body = MakeBox(Vector(0, 0, 0));
  body->AddListener(&listener);
  body->AddListener(&listener);
  ASSERT_TRUE(world->AddBody(*body));
  ASSERT_TRUE(world->RemoveBody(*body));
  ASSERT_TRUE(world->AddBody(*body));
  EXPECT_EQ(listener.heard, (std::vector<std::string>{"added", "removed"}));
  EXPECT_FALSE(body->HasListener(&listener));
}

}  // namespace
