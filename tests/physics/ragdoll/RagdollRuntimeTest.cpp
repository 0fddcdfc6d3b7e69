// The ragdoll at run time, on figures built from written scenes: a chain of
// four boxes joined at their ends, falling onto a floor,
// and the three-body arm of the build tests with every constraint kind.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/script/Script.h"
#include "physics/collide/RayCollectors.h"
#include "physics/engine/PhysicsTweaks.h"
#include "physics/ragdoll/Ragdoll.h"
#include "physics/ragdoll/RagdollData.h"
#include "physicskit/CollisionGroups.h"
#include "tests/physics/ragdoll/RagdollTestSupport.h"
#include "tests/support/ScriptMessages.h"

namespace ragdolltest {
namespace {

// Seconds in one kit step, so the 45 * 6 steps of the floor test make six simulated seconds.
constexpr float kStep = 1.0f / 45;

// Takes the largest absolute difference over the sixteen elements, so one tolerance covers
// rotation and translation together.
float PoseMatrixDistance(const Matrix& a, const Matrix& b) {
  float d = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) d = std::max(d, std::fabs(a.m[r][c] - b.m[r][c]));
  return d;
}

// The translation goes into the matrix after the rotation has filled it. The tests read it back as
// row 3.
Matrix Placed(const Quaternion& rotation, const Vector& at) {
  Matrix m = rotation.ToMatrix();
  m.Translation(at);
  return m;
}

// Four links along x at height 2, each a box 0.44 long; neighbours are held
// together half-way between their joints.
std::vector<std::pair<std::string, Vector>> ChainJoints() {
  // The names must match the "l" + number strings that ChainScene joins by. At 0.5 apart, boxes
  // 0.44 long leave a gap of 0.06 between neighbours.
  return {{"l0", Vector(0, 2, 0)},
          {"l1", Vector(0.5f, 2, 0)},
          {"l2", Vector(1, 2, 0)},
          {"l3", Vector(1.5f, 2, 0)}};
}

// Builds one body per entry of ChainJoints, all on the shared "link" geometry, then three
// point-to-point joints from link i to link i + 1. A fifth link would need the loop bound below
// raised as well.
hkewrite::Scene ChainScene() {
  std::vector<hkewrite::Body> bodies;
  for (const auto& [name, at] : ChainJoints()) bodies.push_back(HullBody(name, "link", 2, at));
  hkewrite::Scene scene = hkewrite::SceneOf(
      bodies,
      {hkewrite::BoxGeometry("link", Vector(-0.22f, -0.1f, -0.1f), Vector(0.22f, 0.1f, 0.1f))});
  hkewrite::SolverAction solver;
  for (int i = 0; i < 3; ++i) {
    hkewrite::PointToPointConstraint joint;
    joint.name = "joint" + std::to_string(i);
    joint.bodyA = "l" + std::to_string(i);
    joint.bodyB = "l" + std::to_string(i + 1);
    // Pivots are in the space of their own body. For joint0, l0 gives 0 + 0.25 and l1 gives 0.5 -
    // 0.25, both x = 0.25, so the chain starts with its joints already closed.
    joint.pointA = Vector(0.25f, 0, 0);
    joint.pointB = Vector(-0.25f, 0, 0);
    solver.constraints.push_back(joint);
  }
  // The reference matters: a plain auto would append the solver to a copy, and the returned scene
  // would have no joints.
  auto& actions = scene.subspaces[0].actions;
  actions.push_back(solver);
  return scene;
}

// Adds a running script system and two figures to the base fixture. A test builds a ragdoll
// through Make or MakeChain, drives it through the facade, and reads the results from the kit
// bodies, from the figure's joint matrices or from the recorded script messages.
class RagdollRuntimeTest : public RagdollTest {
 protected:
  void SetUp() override {
    RagdollTest::SetUp();
    // The function replaced here is global state, so the old one is kept and TearDown puts it back
    // for the tests that follow.
    previousIds = SetScriptEntityIdFn([](const Entity* e) { return e->id; });
    // When this fails the test body is skipped but TearDown still runs, which is why the id
    // function is saved before it.
    ASSERT_TRUE(GScript.Init());
    RecordScriptMessages();
    // The explosion test looks for this id in the script message it receives.
    chain.entity.id = 7;
  }
  void TearDown() override {
    // The ragdoll must go before the base class takes its world down. Left to the member
    // destructors, it would outlive TearDown.
    ragdoll.reset();
    GScript.Release();
    SetScriptEntityIdFn(previousIds);
    RagdollTest::TearDown();
  }

  // The facade over the figure's ragdoll from the scene.
  std::unique_ptr<Ragdoll> Make(Figure& figure, const std::string& file,
                                const hkewrite::Scene& scene, bool inKitWorld = true) {
    // Init reads the scene by path, so it has to be on disk first. With inKitWorld false the
    // bodies stay out of the kit's world until their first pose. The log is taken only if Init
    // fails, to go with the failure message.
    const std::string path = WriteScene(file, scene);
    auto made = std::make_unique<Ragdoll>();
    EXPECT_TRUE(made->Init(world, figure.Model(), path.c_str(), 1, -1, inKitWorld))
        << ::testing::PrintToString(TakeLog());
    return made;
  }
  void MakeChain() {
    ragdoll = Make(chain, "chain.hke", ChainScene());
    // Has to come before the next check, which reads through this pointer.
    ASSERT_NE(ragdoll->Physics(), nullptr);
    ASSERT_EQ(ragdoll->Physics()->bodies.size(), 4u);
  }
  static DynamicArray<Matrix> Pose(const Figure& figure, const Vector& offset = Vector(0, 0, 0)) {
    return BindPose(figure.mesh, offset);
  }
  // Looks the body up through the current ragdoll at each call, so it stays right in tests that
  // put another ragdoll in the member.
  KitBody& BodyAt(size_t i) { return *ragdoll->Physics()->bodies[i].body; }
  void AddFloor() { ragdolltest::AddFloor(Impl()); }
  // Steps the kit directly instead of going through the world's Tick, so no time is carried over
  // and the joint matrices are not what these tests should read afterwards.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Impl().StepKit(kStep);
  }

  // Both figures are declared before the ragdoll, which is therefore destroyed first. It is built
  // on a figure's model and writes that figure's joint matrices.
  Figure chain{"chain", "chain model", ChainJoints()};
  Figure arm{"arm", "arm model", ArmJoints()};
  std::unique_ptr<Ragdoll> ragdoll;
  int (*previousIds)(const Entity*) = nullptr;
};

// --- Life ---------------------------------------------------------------------------------

TEST_F(RagdollRuntimeTest, AnimatedBodiesFollowThePoseAndGiveItBackWhenActivated) {
  MakeChain();
  RagdollPhysics& physics = *ragdoll->Physics();
  // A turned and lifted pose: the pinned bodies go where it puts them and
  // the joint matrices the ragdoll writes at activation are that pose.
  DynamicArray<Matrix> pose;
  // The cosine and sine of one angle keep the quaternion at unit length, so its matrix is a pure
  // rotation.
  const Quaternion turn = Quaternion(std::cos(0.4f), 0, std::sin(0.4f), 0);
  // Steps of 0.3 and -0.4 keep neighbours 0.5 apart, the spacing of the chain itself. Link 2, for
  // example, lands at (0.6, 3, -0.8).
  for (int i = 0; i < 4; ++i) pose.Add(Placed(turn, Vector(float(i) * 0.3f, 3, float(i) * -0.4f)));
  ragdoll->Animate(pose);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(BodyAt(i).GetMotion(), KitMotion::Keyframed);
    EXPECT_NEAR((BodyAt(i).GetPosition() - pose[int(i)].GetRow(3)).Length(), 0, 1e-4f);
  }
  EXPECT_FALSE(ragdoll->IsSimulating());
  ragdoll->Activate(pose, 6);
  EXPECT_TRUE(ragdoll->IsSimulating());
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(BodyAt(i).GetMotion(), KitMotion::Dynamic);
    EXPECT_LT(PoseMatrixDistance(chain.joints.matrices[i], pose[int(i)]), 1e-4f);
  }
  // The constraints are in the kit's world just while the ragdoll is active: three after Activate,
  // none after the Deactivate below.
  EXPECT_EQ(Impl().GetKitWorld().GetConstraintCount(), 3);
  // Animate does nothing while the ragdoll simulates.
  ragdoll->Animate(Pose(chain));
  // The pose just offered lies at height 2, so a body still at 3 shows that the call was ignored.
  EXPECT_NEAR(BodyAt(0).GetPosition().y, 3, 1e-4f);
  ragdoll->Deactivate();
  EXPECT_FALSE(physics.flags & RagdollPhysics::kActive);
  EXPECT_EQ(Impl().GetKitWorld().GetConstraintCount(), 0);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(BodyAt(i).GetMotion(), KitMotion::Keyframed);
}

TEST_F(RagdollRuntimeTest, AnActivatedChainFallsOntoTheFloorAndRestsInOnePiece) {
  AddFloor();
  MakeChain();
  // Group 6 passes through the level's group 1; a rotating group meets it.
  ragdoll->Activate(Pose(chain), 15);
  // 270 steps, enough for the chain to drop from height 2 and for its bounces to die down before
  // speeds are checked.
  Steps(45 * 6);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Vector p = BodyAt(i).GetPosition();
    // On the floor (half a box high, with the kit's skin), not through it.
    EXPECT_GT(p.y, 0.0f);
    // A link lying flat has its centre 0.1 above the floor and one standing on its end 0.22, so
    // the bound allows either but not a link held up in the air.
    EXPECT_LT(p.y, 0.4f);
    EXPECT_LT(BodyAt(i).GetLinearVelocity().Length(), 0.05f);
  }
  // Neighbours still meet where they are joined.
  for (size_t i = 0; i < 3; ++i) {
    // These are pointA and pointB of ChainScene carried into the world by the two bodies. If the
    // pivots there change, these must too.
    const Vector end = BodyAt(i).GetTransform().Apply(Vector(0.25f, 0, 0));
    const Vector start = BodyAt(i + 1).GetTransform().Apply(Vector(-0.25f, 0, 0));
    EXPECT_LT((end - start).Length(), 0.02f) << i;
  }
}

TEST_F(RagdollRuntimeTest, JointsAreDrawnBetweenTheLastTwoStates) {
  MakeChain();
  ragdoll->Activate(Pose(chain), 6);
  RagdollPhysics& physics = *ragdoll->Physics();
  // The previous state has to be stored before the move. The two states then differ by 4 along x,
  // and t = 0.25 must draw the joints 1 further on.
  physics.StorePreviousPositions();
  ragdoll->Move(Vector(4, 0, 0));
  for (const float t : {0.0f, 0.25f, 1.0f}) {
    physics.InterpolateJoints(t);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(chain.joints.matrices[i].GetRow(3).x, ChainJoints()[i].second.x + 4 * t, 1e-4f)
          << "t " << t << " body " << i;
  }
}

TEST_F(RagdollRuntimeTest, TheWorldsFixedStepsInterpolateTheSimulatingRagdolls) {
  system.state = kStateServer;
  world->Start(true);
  MakeChain();
  ragdoll->Activate(Pose(chain), 6);
  // The name physics here means the settings that hold physicsFPS, not the ragdoll's
  // RagdollPhysics that other tests bind to the same name.
  ASSERT_TRUE(world->Tick(1.5f / physics.physicsFPS));
  // One step taken, half of the next carried: the joints lie half-way
  // between the places before and after the step.
  const float fraction = Impl().tickFraction;
  EXPECT_NEAR(fraction, 0.5f, 1e-3f);
  const RagdollBody& body = ragdoll->Physics()->bodies[0];
  const Vector expected =
      body.previousPosition + (body.body->GetPosition() - body.previousPosition) * fraction;
  EXPECT_LT((chain.joints.matrices[0].GetRow(3) - expected).Length(), 1e-5f);
  // Without this the check above would prove little: had the body not moved, any fraction would
  // give the same place.
  EXPECT_LT(body.body->GetPosition().y, body.previousPosition.y) << "it fell in the step";
}

TEST_F(RagdollRuntimeTest, AnEternallyFrozenRagdollStaysPinnedAndIgnoresThePose) {
  MakeChain();
  ragdoll->Activate(Pose(chain), 6);
  ragdoll->SetHardDeactivator();
  EXPECT_EQ(Impl().deactivator.BodyCount(), 4);
  ragdoll->EternalFreeze();
  RagdollPhysics& physics = *ragdoll->Physics();
  // Compared whole rather than bit by bit, so this also shows that freezing cleared the active and
  // hard-deactivated flags.
  EXPECT_EQ(physics.flags, RagdollPhysics::kEternallyFrozen | RagdollPhysics::kMovedByExplosions);
  EXPECT_EQ(Impl().deactivator.BodyCount(), 0);
  // A second call must leave the flags as they are, not toggle the freeze off.
  ragdoll->EternalFreeze();
  EXPECT_EQ(physics.flags, RagdollPhysics::kEternallyFrozen | RagdollPhysics::kMovedByExplosions);
  const Vector before = BodyAt(0).GetPosition();
  // The pose lies 5 higher than the bodies, so following it even in part would break the exact
  // comparison below.
  ragdoll->Animate(Pose(chain, Vector(0, 5, 0)));
  EXPECT_EQ(BodyAt(0).GetPosition(), before);
  EXPECT_TRUE(ragdoll->IsPinned());
}

TEST_F(RagdollRuntimeTest, AParkedRagdollGetsItsGroupsBackWithTheNextPose) {
  MakeChain();
  ragdoll->SetCollisionGroup(3);
  RagdollPhysics& physics = *ragdoll->Physics();
  // Parking replaces the group that is reported but must keep the 3 aside, since the next Animate
  // restores it without being told the number.
  physics.ParkCollisionGroups();
  EXPECT_EQ(ragdoll->GetCollisionGroup(), kParkedRagdollGroup);
  EXPECT_TRUE(physics.flags & RagdollPhysics::kParked);
  ragdoll->Animate(Pose(chain));
  EXPECT_EQ(ragdoll->GetCollisionGroup(), 3);
  EXPECT_FALSE(physics.flags & RagdollPhysics::kParked);
}

TEST_F(RagdollRuntimeTest, UnderwaterTheLimbsAreDampedMoreUntilTheWorldLeavesTheWater) {
  MakeChain();
  ragdoll->Activate(Pose(chain), 15);
  // Out of the water a limb takes the ragdoll's own dampings.
  const float l = BodyAt(0).GetLinearDamping(), a = BodyAt(0).GetAngularDamping();
  EXPECT_NEAR(l, 0.05f, 1e-6f);
  EXPECT_NEAR(a, 0.003f, 1e-6f);
  const TweakUnderwater& water = Impl().Tweaks().underwater;
  Impl().EnableUnderwater(true);
  // A damping d leaves 1 - d of the speed, and the water divides that remainder. If the divisor
  // were 2, a damping of 0.05 would become 1 - 0.95 / 2 = 0.525.
  EXPECT_NEAR(BodyAt(0).GetLinearDamping(), 1 - (1 - l) / water.raiseLinear, 1e-5f);
  EXPECT_NEAR(BodyAt(0).GetAngularDamping(), 1 - (1 - a) / water.raiseAngular, 1e-5f);
  Impl().EnableUnderwater(false);
  EXPECT_NEAR(BodyAt(0).GetLinearDamping(), l, 1e-5f);
  EXPECT_NEAR(BodyAt(0).GetAngularDamping(), a, 1e-5f);
  // Activated in the water, only the turning is damped more.
  ragdoll->Deactivate();
  // Switched on between Deactivate and Activate, to cover a ragdoll that starts simulating when
  // already under water. There the linear damping stays at the ragdoll's own 0.05.
  Impl().EnableUnderwater(true);
  ragdoll->Activate(Pose(chain), 15);
  EXPECT_NEAR(BodyAt(0).GetLinearDamping(), 0.05f, 1e-6f);
  EXPECT_NEAR(BodyAt(0).GetAngularDamping(), 1 - (1 - 0.003f) / water.raiseAngular, 1e-5f);
}

// --- The whole ragdoll -------------------------------------------------------------------

TEST_F(RagdollRuntimeTest, GroupsTenToNineteenTakeTheNextRotatingGroup) {
  MakeChain();
  Figure other{"chain", "other chain", ChainJoints()};
  std::unique_ptr<Ragdoll> second = Make(other, "chain.hke", ChainScene());
  // A ragdoll without bodies keeps 6 and does not move the counter.
  RagdollPhysics empty(Impl(), chain.Model());
  // The counter is static and shared by all ragdolls, so earlier tests may have moved it. Its
  // present value is read instead of assumed.
  const int c = RagdollPhysics::rotatingGroupCounter;
  empty.SetCollisionGroup(15);
  EXPECT_EQ(empty.GetCollisionGroup(), 6);
  EXPECT_EQ(RagdollPhysics::rotatingGroupCounter, c);
  // Twelve rounds are more than the ten groups, so the counter is seen to wrap. The ragdolls take
  // turns to show that they share it.
  for (int round = 0; round < 12; ++round) {
    Ragdoll& r = round % 2 ? *second : *ragdoll;
    r.SetCollisionGroup(10 + round % 10);
    // The number asked for plays no part beyond lying in 10 to 19. With c at 13, round 0 gives 13,
    // round 6 gives 19 and round 7 wraps to 10.
    const int expected = 10 + (c + round) % 10;
    EXPECT_EQ(r.GetCollisionGroup(), expected) << round;
    EXPECT_EQ(r.Physics()->bodies[3].RememberedGroup(), expected);
  }
  // Other groups are taken as they are; a number that names no group (which
  // the save record's reader refuses) changes nothing.
  ragdoll->SetCollisionGroup(20);
  EXPECT_EQ(ragdoll->GetCollisionGroup(), 20);
  // Both ends are tried, a negative number and the largest int, and the group set last must
  // survive in the ragdoll and in its body.
  for (const int none : {32, 127, -1, 2147483647}) {
    ragdoll->SetCollisionGroup(none);
    EXPECT_EQ(ragdoll->GetCollisionGroup(), 20) << none;
    EXPECT_EQ(ragdoll->Physics()->bodies[3].RememberedGroup(), 20) << none;
  }
}

TEST_F(RagdollRuntimeTest, MassChangesKeepTheProportions) {
  ragdoll = Make(arm, "arm.hke", ArmScene());
  // Pinned, every body weighs nothing: there is nothing to scale.
  RagdollPhysics& physics = *ragdoll->Physics();
  // With a total of 0 there are no proportions to keep, so the SetMass(50) that follows must not
  // leave its mark on the masses read after activation.
  EXPECT_EQ(physics.TotalMass(), 0.0f);
  ragdoll->SetMass(50);
  ragdoll->Activate(Pose(arm), 6);
  std::vector<float> masses;
  for (const RagdollBody& b : physics.bodies) masses.push_back(b.body->GetMass());
  const float total = physics.TotalMass();
  ASSERT_GT(total, 0.0f);
  ragdoll->SetMass(0);
  EXPECT_EQ(physics.TotalMass(), total);
  // Asking for twice the total must double each mass, whatever its share of the whole was.
  ragdoll->SetMass(2 * total);
  for (size_t i = 0; i < masses.size(); ++i)
    EXPECT_NEAR(physics.bodies[i].body->GetMass(), 2 * masses[i], 1e-3f * masses[i] + 1e-6f);
  // The inertia is scaled apart from the mass; 0 changes nothing.
  const float inertia = physics.bodies[1].body->GetMassProperties().inertia[0][0];
  ragdoll->ScaleInertiaTensor(0);
  EXPECT_EQ(physics.inertiaScale, 1.0f);
  ragdoll->ScaleInertiaTensor(3);
  EXPECT_EQ(physics.inertiaScale, 3.0f);
  // The first inertia was read after the masses were doubled, so the factor here is 3 and not 6.
  EXPECT_NEAR(physics.bodies[1].body->GetMassProperties().inertia[0][0], 3 * inertia,
              1e-4f * inertia);
  EXPECT_NEAR(physics.bodies[1].body->GetMass(), 2 * masses[1], 1e-3f * masses[1]);
}

TEST_F(RagdollRuntimeTest, AnImpulseIsSharedByAllBodiesAndAPinnedOneLosesItsShare) {
  // With no gravity the velocities read below come from the impulse alone.
  Impl().GetKitWorld().SetGravity(Vector(0, 0, 0));
  MakeChain();
  ragdoll->Activate(Pose(chain), 6);
  ragdoll->Joint_SetPinned(2, true);
  const Vector impulse(8, 0, 4);
  // The point is far from the whole chain, which shows that it does not decide how the push is
  // divided.
  ragdoll->ApplyPointImpulse(Vector(100, 100, 100), impulse);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Vector v = BodyAt(i).GetLinearVelocity();
    if (i == 2) {
      EXPECT_EQ(v.Length(), 0.0f);
      continue;
    }
    // The divisor stays 4 although one body is pinned: each gets (2, 0, 1) over its own mass, and
    // the pinned body's quarter is lost rather than passed to the other three.
    const Vector expected = impulse / 4 / BodyAt(i).GetMass();
    EXPECT_LT((v - expected).Length(), 1e-4f);
  }
}

TEST_F(RagdollRuntimeTest, ExplosionsPushOnlyAnActiveRagdollThatTheyMove) {
  Impl().GetKitWorld().SetGravity(Vector(0, 0, 0));
  MakeChain();
  // Below the middle of the chain, which runs from x 0 to 1.5 at height 2. The end links are 1.25
  // away, and a push away from here has an upward part for all four.
  const Vector centre(0.75f, 1, 0);
  // Inactive: nothing moves.
  ragdoll->SelfExplosion(centre, 100, 5);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(BodyAt(i).GetLinearVelocity().Length(), 0.0f);
  ragdoll->Activate(Pose(chain), 6);
  // With an argument this sets the flag, despite a name that reads like a question.
  ragdoll->IsMovedByExplosions(false);
  ragdoll->SelfExplosion(centre, 100, 5);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(BodyAt(i).GetLinearVelocity().Length(), 0.0f);
  ragdoll->IsMovedByExplosions(true);
  ragdoll->SelfExplosion(centre, 100, 5);
  for (size_t i = 0; i < 4; ++i) {
    const Vector v = BodyAt(i).GetLinearVelocity();
    EXPECT_GT(v.y, 0.0f) << "away from below, body " << i;
  }
  // Its own explosion tells no script.
  EXPECT_TRUE(TakeScriptMessages().empty());
}

TEST_F(RagdollRuntimeTest, TheWorldsExplosionThrowsAnActiveRagdollAndTellsItsModel) {
  Impl().GetKitWorld().SetGravity(Vector(0, 0, 0));
  world->Start(true);
  MakeChain();
  ragdoll->Activate(Pose(chain), 6);
  world->Explosion(Vector(0.75f, 1, 0), 100, 5, 3, 4, 10);
  for (size_t i = 0; i < 4; ++i) EXPECT_GT(BodyAt(i).GetLinearVelocity().y, 0.0f) << i;
  const std::vector<std::string> got = TakeScriptMessages();
  // Four bodies were thrown but one message came: the model is told once for the ragdoll, not once
  // per body.
  ASSERT_EQ(got.size(), 1u);
  // The first eleven characters hold the word, a space and the id that SetUp gave the chain's
  // entity.
  EXPECT_EQ(got[0].substr(0, 11), "EXPLOSION 7") << got[0];
  EXPECT_NE(got[0].find(" 1 3 4 "), std::string::npos) << got[0];
  // Out of reach, or inactive: no push and no message.
  ragdoll->Deactivate();
  // The same blast as before, so the missing message can only be due to the deactivation.
  world->Explosion(Vector(0.75f, 1, 0), 100, 5, 3, 4, 10);
  EXPECT_TRUE(TakeScriptMessages().empty());
}

TEST_F(RagdollRuntimeTest, GravityOfItsOwnIsMadeUpPerBodyAndDroppedWhenItIsTheWorlds) {
  MakeChain();
  ragdoll->Activate(Pose(chain), 6);
  const Vector w = Impl().GetKitWorld().GetGravity();
  ragdoll->SetGravity(w + Vector(0.0005f, 0, 0));
  EXPECT_FALSE(ragdoll->Physics()->bodies[0].gravityAction) << "within 0.001 of the current";
  ragdoll->EnableGravity(false);
  EXPECT_EQ(ragdoll->GetGravity(), Vector(0, 0, 0));
  for (const RagdollBody& b : ragdoll->Physics()->bodies) {
    ASSERT_TRUE(b.gravityAction);
    // Having the action is not enough. Unless it is in the world it is not stepped, and the
    // world's gravity would pull the body down.
    EXPECT_NE(b.gravityAction->GetWorld(), nullptr);
  }
  Steps(10);
  EXPECT_NEAR(BodyAt(1).GetLinearVelocity().y, 0, 1e-3f) << "it floats";
  ragdoll->EnableGravity(true);
  // The actions must be gone, not merely set to the world's value, so that the bodies follow the
  // world's gravity again.
  for (const RagdollBody& b : ragdoll->Physics()->bodies) EXPECT_FALSE(b.gravityAction);
  EXPECT_EQ(ragdoll->GetGravity(), w);
}

// A joint taken out of the world and put back keeps the ragdoll's own
// gravity: the kit takes a body's actions out with it, and the body came
// back without its gravity action, falling as the world's gravity pulls.
// Bodies awaiting their first pose take their gravity in with them at it; a
// joint put back before that pose waits for it with the others, one taken
// out stays out until it is put back.
TEST_F(RagdollRuntimeTest, AJointPutBackKeepsTheRagdollsGravityAndAwaitsThePoseWithTheOthers) {
  const Vector away(5, 0, 0);
  struct Case {
    const char* name;
    bool inKitWorld;
    bool activated;
  };
  // The four cases cross whether the bodies start in the kit's world with whether the first pose
  // comes through Activate or Animate.
  for (const Case& c : {Case{"in the world, inactive", true, false},
                        Case{"in the world, limp", true, true},
                        Case{"awaiting its pose", false, false},
                        Case{"limp before its first pose", false, true}}) {
    SCOPED_TRACE(c.name);
    ragdoll = Make(chain, "chain.hke", ChainScene(), c.inKitWorld);
    ASSERT_NE(ragdoll->Physics(), nullptr);
    RagdollPhysics& physics = *ragdoll->Physics();
    const auto in = [&](size_t i) { return BodyAt(i).GetWorld() != nullptr; };
    // Asks for both the action and its place in the world, since a body taken out can still own an
    // action that does nothing.
    const auto pulled = [&](size_t i) {
      const RagdollBody& b = physics.bodies[i];
      return b.gravityAction && b.gravityAction->GetWorld() != nullptr;
    };
    ragdoll->SetGravity(Vector(0, -2, 0));
    // Joint 1 is taken out and left out, while joint 2 is put in without having been taken out.
    // For bodies awaiting their pose, that second call must not bring the body in early.
    ragdoll->Joint_Enable(1, false);
    ragdoll->Joint_Enable(2, true);
    EXPECT_FALSE(in(1));
    EXPECT_EQ(in(2), c.inKitWorld);
    EXPECT_EQ(pulled(2), c.inKitWorld);
    if (c.activated)
      ragdoll->Activate(Pose(chain, away), 6);
    else
      ragdoll->Animate(Pose(chain, away));
    // Link 1 is left out of this loop because its place depends on the case, as checked after it.
    for (const size_t i : {size_t(0), size_t(2), size_t(3)}) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(in(i));
      EXPECT_TRUE(pulled(i));
      // The pose is the chain moved by 5 along x, so link 2 must be at x = 6. A body that came in
      // at its old place would be 5 off.
      EXPECT_NEAR((BodyAt(i).GetPosition() - ChainJoints()[i].second - away).Length(), 0, 0.01f);
    }
    // Activation puts every limb back, as it joins every constraint again.
    EXPECT_EQ(in(1), c.activated);
    // In the two activated cases the body is already in, and enabling it again must change
    // nothing. In the other two this is what brings it back.
    ragdoll->Joint_Enable(1, true);
    EXPECT_TRUE(in(1));
    EXPECT_TRUE(pulled(1));
    EXPECT_TRUE(std::none_of(physics.bodies.begin(), physics.bodies.end(),
                             [](const RagdollBody& b) { return b.awaitsPose; }));
    // Released here rather than by the next round's assignment, so the count below sees an empty
    // world and the next case starts from one.
    ragdoll.reset();
    EXPECT_EQ(Impl().GetKitWorld().GetBodyCount(), 0);
  }
}

// A ragdoll deleted before its first pose leaves nothing in the world, and
// takes nothing out that it never put in.
TEST_F(RagdollRuntimeTest, ARagdollDeletedBeforeItsFirstPoseLeavesTheWorldAsItWas) {
  AddFloor();
  // Counts what the floor adds, so the checks compare with a world already in use rather than an
  // empty one.
  const int before = Impl().GetKitWorld().GetBodyCount();
  ragdoll = Make(chain, "chain.hke", ChainScene(), false);
  ASSERT_NE(ragdoll->Physics(), nullptr);
  // Gravity, deactivator and a disabled joint each leave state behind on bodies that are not in
  // the world yet, which deletion then has to undo.
  ragdoll->SetGravity(Vector(0, -2, 0));
  ragdoll->SetHardDeactivator();
  ragdoll->Joint_Enable(1, false);
  EXPECT_EQ(Impl().GetKitWorld().GetBodyCount(), before);
  ragdoll.reset();
  EXPECT_EQ(Impl().GetKitWorld().GetBodyCount(), before);
  EXPECT_EQ(Impl().deactivator.BodyCount(), 0);
  // Running the world after the deletion would touch a body or action left behind in it.
  Steps(3);
}

TEST_F(RagdollRuntimeTest, LineTracesHitTheNearestBodyAndMissesLeaveTheHitAlone) {
  MakeChain();
  HitData hit;
  // A marker value: a miss must leave the caller's hit as it was. The trace below stops at height
  // 4, well above the chain.
  hit.distance = 42;
  EXPECT_FALSE(ragdoll->LineTrace(Vector(0, 5, 0), Vector(0, 4, 0), hit));
  EXPECT_EQ(hit.distance, 42.0f);
  // Straight down through link 2 at x = 1. Its top face is at 2 + 0.1, so the hit is expected at
  // height 2.1, which is 5 - 2.1 = 2.9 from the start.
  ASSERT_TRUE(ragdoll->LineTrace(Vector(1, 5, 0), Vector(1, -5, 0), hit));
  EXPECT_EQ(hit.body, &BodyAt(2));
  EXPECT_EQ(hit.entity, &chain.entity);
  EXPECT_NEAR(hit.point.y, 2.1f, 0.06f);
  EXPECT_NEAR(hit.distance, 2.9f, 0.06f);
  EXPECT_NEAR(hit.normal.y, 1, 1e-3f);
  // Without an owner the hit names none.
  RemoveBodyProperty(BodyAt(2), BodyPropertyKey::Entity);
  ASSERT_TRUE(ragdoll->LineTrace(Vector(1, 5, 0), Vector(1, -5, 0), hit));
  // The hit still held the chain's entity from the trace before, so null shows that the field is
  // written even when there is no owner.
  EXPECT_EQ(hit.entity, nullptr);
  ragdoll->EnableLineTraceCollision(false);
  EXPECT_FALSE(ragdoll->CanLineTraceCollision());
  ragdoll->EnableLineTraceCollision(true);
  EXPECT_TRUE(ragdoll->CanLineTraceCollision());
}

// --- One joint ---------------------------------------------------------------------------

TEST_F(RagdollRuntimeTest, JointsAreLinkedThroughConstraintsAndTwoBodyActions) {
  ragdoll = Make(arm, "arm.hke", ArmScene());
  // The arm: root-arm by the shoulder, arm-hand by the elbow and by a
  // dashpot; joints of another figure's skeleton are nobody's.
  EXPECT_TRUE(ragdoll->Joint_AreLinked(0, 2));
  EXPECT_TRUE(ragdoll->Joint_AreLinked(2, 0));
  // Equal numbers are enough here, though joint 40 has no body. The next check shows the same
  // number linked to nothing else.
  EXPECT_TRUE(ragdoll->Joint_AreLinked(40, 40)) << "a joint is linked with itself";
  EXPECT_FALSE(ragdoll->Joint_AreLinked(0, 40));
  // Without its constraints the hand still hangs on the dashpot.
  RagdollPhysics& physics = *ragdoll->Physics();
  physics.constraints.clear();
  EXPECT_TRUE(ragdoll->Joint_AreLinked(1, 2));
  EXPECT_TRUE(ragdoll->Joint_AreLinked(0, 1)) << "the angular dashpot";
  // Relies on the order of actions in ArmScene. With the constraints already cleared, this was the
  // last tie between root and arm.
  physics.actions.erase(physics.actions.begin() + 2);  // the angular dashpot
  EXPECT_FALSE(ragdoll->Joint_AreLinked(0, 1));
}

TEST_F(RagdollRuntimeTest, AJointOutsideTheSkeletonDoesNothing) {
  MakeChain();
  ragdoll->Activate(Pose(chain), 6);
  // 4 is the first number past the chain's joints 0 to 3, and -1 is the one just before them.
  for (const int joint : {-1, 4, 255, 100000}) {
    SCOPED_TRACE(joint);
    EXPECT_FALSE(ragdoll->Joint_InRagdoll(joint));
    ragdoll->Joint_SetPinned(joint, true);
    ragdoll->Joint_SetVelocities(joint, Vector(1, 1, 1), Vector(1, 1, 1));
    ragdoll->Joint_SetVelocitiesForLinked(joint, Vector(1, 1, 1), Vector(1, 1, 1));
    ragdoll->Joint_SetPosition(joint, Vector(9, 9, 9));
    ragdoll->Joint_BreakConstraints(joint);
    ragdoll->Joint_Enable(joint, false);
    EXPECT_EQ(ragdoll->Joint_GetLinearVelocity(joint), Vector(0, 0, 0));
    // The position comes back through a parameter, which an unknown joint must leave untouched,
    // whereas the velocity above is returned as zero.
    Vector untouched(5, 5, 5);
    ragdoll->Joint_GetPosition(joint, untouched);
    EXPECT_EQ(untouched, Vector(5, 5, 5));
  }
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(BodyAt(i).GetMotion(), KitMotion::Dynamic);
    // Exact zero can be expected although gravity is on, because no step has been run since the
    // activation.
    EXPECT_EQ(BodyAt(i).GetLinearVelocity(), Vector(0, 0, 0));
  }
  EXPECT_EQ(Impl().GetKitWorld().GetConstraintCount(), 3);
}

TEST_F(RagdollRuntimeTest, BreakingAJointsConstraintsFreesItsLimbUntilTheNextActivation) {
  MakeChain();
  ragdoll->Activate(Pose(chain), 6);
  ragdoll->Joint_BreakConstraints(1);
  // Link 1 is held by joint0 and joint1. Both go, and joint2 between links 2 and 3 remains.
  EXPECT_EQ(Impl().GetKitWorld().GetConstraintCount(), 1);
  // Linking follows the ragdoll's list of constraints, not those now in the world, so a push on
  // link 3 still reaches link 1 across the broken joint.
  ragdoll->Joint_SetVelocitiesForLinked(3, Vector(0, 0, 2), Vector(0, 0, 0));
  EXPECT_EQ(BodyAt(2).GetLinearVelocity(), Vector(0, 0, 2));
  EXPECT_EQ(BodyAt(1).GetLinearVelocity(), Vector(0, 0, 2)) << "the entries still link them";
  ragdoll->Deactivate();
  ragdoll->Activate(Pose(chain), 6);
  EXPECT_EQ(Impl().GetKitWorld().GetConstraintCount(), 3);
}

// --- Snapshots ---------------------------------------------------------------------------

TEST_F(RagdollRuntimeTest, ASnapshotPutsTheRagdollBackWhereItWas) {
  Impl().GetKitWorld().SetGravity(Vector(0, 0, 0));
  MakeChain();
  ragdoll->Activate(Pose(chain), 6);
  ragdoll->SetVelocities(Vector(1, 2, 3), Vector(0, 0.5f, 0));
  // One pinned body among free ones lets the snapshot show that it keeps the pinned state per
  // body.
  ragdoll->Joint_SetPinned(0, true);
  ragdoll->SetLinearDamping(0.2f);
  RagdollData data;
  ragdoll->FillRagdollData(data);
  ASSERT_TRUE(data.HoldsBodies(4));
  EXPECT_EQ(data.pinned, (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(data.collisionGroup, 6);
  Steps(20);
  // The steps, the deactivation and the new damping move the ragdoll away from the snapshot in
  // place, activity and settings, so restoring has something to undo in each.
  ragdoll->Deactivate();
  ragdoll->SetLinearDamping(0.5f);
  ragdoll->SetFromRagdollData(data);
  EXPECT_TRUE(ragdoll->IsSimulating());
  EXPECT_EQ(ragdoll->Physics()->linearDamping, 0.2f);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT((BodyAt(i).GetPosition() - data.positions[i]).Length(), 1e-5f);
    EXPECT_EQ(BodyAt(i).GetMotion() == KitMotion::Keyframed, data.pinned[i] == 1);
  }
  EXPECT_LT((BodyAt(2).GetLinearVelocity() - Vector(1, 2, 3)).Length(), 1e-5f);
  // Data of another ragdoll is not applied.
  data.positions.pop_back();
  // Moved off the snapshot first. Otherwise applying the data would put the bodies where they
  // already were, and a refusal could not be told from a success.
  ragdoll->Move(Vector(1, 0, 0));
  const Vector before = BodyAt(1).GetPosition();
  ragdoll->SetFromRagdollData(data);
  EXPECT_EQ(BodyAt(1).GetPosition(), before);
}

}  // namespace
}  // namespace ragdolltest
