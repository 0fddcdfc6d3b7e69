// Ragdolls built on a figure from written scenes: pinned bodies where the
// joints are, their shapes and masses, constraints and actions made but
// left out of the kit world, the hull cache shared at another scale, the
// bodies shaped like a whole ragdoll, and descriptions that cannot be built
// on the model refused.
#include <cfloat>
#include <cmath>

#include "physics/object/PhysicsObject.h"
#include "physicskit/CollisionGroups.h"
#include "tests/physics/ragdoll/RagdollTestSupport.h"

namespace ragdolltest {
namespace {

using hkewrite::BoxGeometry;
using hkewrite::Geometry;
using hkewrite::Scene;

// The largest difference of any single element, not a sum or a length, so a bound of 1e-5 holds
// for each of the 16 elements by itself.
float MatrixDistance(const Matrix& a, const Matrix& b) {
  float d = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) d = std::max(d, std::fabs(a.m[r][c] - b.m[r][c]));
  return d;
}

class RagdollBuildTest : public RagdollTest {
 protected:
  // GoogleTest builds the fixture anew for each test, so joint flags set by one build do not reach
  // the next test. The bodies keep the address of arm.entity as a number, so the figure has to
  // outlive what is built on it. As a member it does, since the tests' local ragdolls go first.
  Figure arm{"arm", "arm model", ArmJoints()};
};

// Builds the arm scene at scale 2 and checks the result piece by piece: bodies, joint table,
// constraints, actions and, last, what is left after the ragdoll goes. Lengths are expected
// doubled, while angles, the break threshold and the spring's rest length stay as the scene gives
// them.
TEST_F(RagdollBuildTest, BodiesArePinnedWhereTheJointsAreAndJoinedOutsideTheWorld) {
  const std::string path = WriteScene("arm.hke", ArmScene());
  std::unique_ptr<RagdollPhysics> ragdoll = Impl().CreateRagdoll(arm.Model(), path.c_str(), 2, -1);
  ASSERT_NE(ragdoll, nullptr) << ::testing::PrintToString(TakeLog());
  EXPECT_EQ(ragdoll->flags, RagdollPhysics::kMovedByExplosions);
  ASSERT_EQ(Impl().Ragdolls().size(), 1u);
  EXPECT_EQ(Impl().Ragdolls()[0], ragdoll.get());

  ASSERT_EQ(ragdoll->bodies.size(), 3u);
  KitWorld& kitWorld = Impl().GetKitWorld();
  // The places as the scene gives them, before the scale. The hand at (1, 1, 0) must come out at
  // (2, 2, 0).
  const Vector places[] = {Vector(0, 1, 0), Vector(0.5f, 1, 0), Vector(1, 1, 0)};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const RagdollBody& b = ragdoll->bodies[i];
    KitBody& body = *b.body;
    EXPECT_EQ(b.joint, uint32_t(i));
    EXPECT_NEAR((body.GetPosition() - places[i] * 2).Length(), 0, 1e-5);
    EXPECT_NEAR((b.previousPosition - places[i] * 2).Length(), 0, 1e-5);
    EXPECT_EQ(body.GetWorld(), &kitWorld);
    EXPECT_EQ(body.GetMotion(), KitMotion::Keyframed) << "pinned";
    EXPECT_TRUE(body.IsActive());
    // The -1 handed to CreateRagdoll asks for the default filter word, which is 6 for pinned
    // bodies. Another value is taken as it is, as the mass test shows with 3.
    EXPECT_EQ(body.GetFilterWord(), 6u);
    EXPECT_EQ(GetBodyProperty(body, BodyPropertyKey::RagdollMember), 1u);
    EXPECT_EQ(GetBodyProperty(body, BodyPropertyKey::Entity),
              reinterpret_cast<uintptr_t>(&arm.entity));
    // Bit 0 is set for the first body alone and the group starts at bit 1, so the states are 1 +
    // 12 = 13 for root_fixed and 12 for the other two.
    EXPECT_EQ(b.state, uint8_t((i == 0 ? 1 : 0) | (6 << 1))) << "pinned at activation, group 6";
    // joint offset x body transform is the joint's bind pose.
    EXPECT_LT(MatrixDistance(b.jointOffset * MatrixOfPlacement(body.GetTransform()),
                             arm.mesh.skeleton.joints[int(i)].absoluteBind),
              1e-5);
    EXPECT_LT(MatrixDistance(b.jointOffset * b.jointOffsetInverse, GIdentityMatrix), 1e-5);
    EXPECT_TRUE(arm.joints.flags[i]);
  }
  // The table is asked for four joints but only three have bodies, so the last entry has to be the
  // kNoBody mark and not a stale or zero index, which would name the first body.
  ragdoll->BuildJointToBody(4);
  EXPECT_EQ(ragdoll->jointToBody, (std::vector<uint8_t>{0, 1, 2, RagdollPhysics::kNoBody}));

  // The joint to the world is left out; the rest are scaled, owned by the
  // model and not in the world.
  std::vector<KitConstraint*> inWorld;
  kitWorld.GetConstraints(inWorld);
  EXPECT_TRUE(inWorld.empty());
  ASSERT_EQ(ragdoll->constraints.size(), 5u);
  // The order is that of the scene, with the joint to the world skipped. Later checks pick
  // constraints by these indexes: 0 the wrapper, 3 the limited joint, 4 the stiff spring.
  const uint8_t kinds[] = {10, 1, 2, 3, 5};  // the ragdoll joint wrapped as breakable
  for (size_t i = 0; i < 5; ++i) {
    const RagdollConstraintEntry& entry = ragdoll->constraints[i];
    EXPECT_EQ(entry.kind, kinds[i]) << i;
    EXPECT_EQ(entry.constraint->userData, reinterpret_cast<uintptr_t>(&arm.entity));
    EXPECT_EQ(entry.constraint->GetWorld(), nullptr);
  }
  auto* wrapper = dynamic_cast<KitBreakableConstraint*>(ragdoll->constraints[0].constraint.Get());
  ASSERT_NE(wrapper, nullptr);
  // The scene's threshold of 3 is kept as its square, 3 x 3 = 9. It does not take the scale: a
  // doubled threshold would give 36.
  EXPECT_FLOAT_EQ(wrapper->GetThresholdSquared(), 9);
  // Asked of the wrapper, this gives the parameters of the ragdoll joint inside it.
  const auto* shoulder = wrapper->GetParamsOf<KitRagdollParams>();
  ASSERT_NE(shoulder, nullptr);
  EXPECT_NEAR((shoulder->pivotA - Vector(0.5f, 0, 0)).Length(), 0, 1e-5);
  EXPECT_FLOAT_EQ(shoulder->twistMax, 0.5f) << "angles are not scaled";
  const auto* stiff = ragdoll->constraints[4].constraint->GetParamsOf<KitStiffSpringParams>();
  ASSERT_NE(stiff, nullptr);
  // The scene's length of 1.5 times the scale of 2.
  EXPECT_FLOAT_EQ(stiff->length, 3);
  // A limited point-to-point joint is built as a generic constraint: its linear axes are locked
  // and the twist range becomes the limit of angular axis 0.
  const auto* limited = ragdoll->constraints[3].constraint->GetParamsOf<KitGenericParams>();
  ASSERT_NE(limited, nullptr);
  EXPECT_TRUE(limited->IsLinearLocked());
  float low = 0, high = 0;
  ASSERT_TRUE(limited->GetAngularLimit(0, low, high));
  EXPECT_FLOAT_EQ(low, -0.5f);
  // The description keeps the basis row by row, while the kit's is read by columns. The second
  // element of column 0 must be +sin(0.3), about 0.296; a basis copied without turning rows into
  // columns would give -0.296 here.
  EXPECT_NEAR(limited->GetBasisA().columns[0].y, std::sin(0.3f), 1e-5) << "the basis comes back";
  // The TakeLog streamed into the first ASSERT runs only when that check fails, so the lines of
  // the build are still here to be read. The one line expected names the constraint that was left
  // out.
  const std::vector<std::string> log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("\"anchored\""), std::string::npos) << log[0];

  ASSERT_EQ(ragdoll->actions.size(), 4u);
  for (const RagdollActionEntry& entry : ragdoll->actions)
    EXPECT_EQ(entry.action->GetWorld(), nullptr);
  auto* dashpot = dynamic_cast<KitDashpotAction*>(ragdoll->actions[0].action.Get());
  ASSERT_NE(dashpot, nullptr);
  // The scene's point at -0.05, doubled.
  EXPECT_NEAR((dashpot->GetParams().pivotB - Vector(-0.1f, 0, 0)).Length(), 0, 1e-5);
  EXPECT_EQ(ragdoll->actions[1].action->GetBody(1), nullptr) << "a lone dashpot";
  auto* angular = dynamic_cast<KitAngularDashpotAction*>(ragdoll->actions[2].action.Get());
  ASSERT_NE(angular, nullptr);
  // The description holds this turn with w negated, -cos(0.25), so the build has to negate it
  // back. With y alone right and w still negative the dashpot would hold a turn of -0.5 in place
  // of 0.5, which is why both are checked.
  const KitQuat turn = KitQuat::FromAxisAngle(Vector(0, 1, 0), 0.5f);
  EXPECT_NEAR(angular->GetParams().rotation.y, turn.y, 1e-5);
  EXPECT_NEAR(angular->GetParams().rotation.w, turn.w, 1e-5);
  auto* spring = dynamic_cast<KitSpringAction*>(ragdoll->actions[3].action.Get());
  ASSERT_NE(spring, nullptr);
  EXPECT_EQ(spring->GetBody(1), nullptr) << "a lone spring acts on its body alone";
  EXPECT_FLOAT_EQ(spring->GetParams().restLength, 0.25f) << "the rest length is not scaled";

  // The ragdoll takes its bodies along when it goes.
  ragdoll.reset();
  EXPECT_TRUE(Impl().Ragdolls().empty());
  EXPECT_EQ(kitWorld.GetBodyCount(), 0);
}

TEST_F(RagdollBuildTest, AWorldThatGoesFirstLeavesItsRagdollsWithoutOne) {
  const std::string path = WriteScene("arm.hke", ArmScene());
  std::unique_ptr<RagdollPhysics> ragdoll = Impl().CreateRagdoll(arm.Model(), path.c_str(), 1, -1);
  ASSERT_NE(ragdoll, nullptr);
  // This reference keeps the body alive past the world, so that the body itself can be asked for
  // its world afterwards.
  KitRef<KitBody> body = ragdoll->bodies[0].body;
  delete world;
  // Cleared together with the delete, so that the fixture is not left holding a pointer to a world
  // that is gone.
  world = nullptr;
  EXPECT_EQ(ragdoll->World(), nullptr);
  EXPECT_EQ(body->GetWorld(), nullptr);
  ragdoll.reset();  // touches no world
}

// One body of the given box and mass, named name (a joint), with the
// settings' text for it.
struct MassCase {
  // Serves as body, joint, figure and file name at once. A name ending in _getmass also makes the
  // body weigh by its scene mass.
  const char* name;
  Vector low, high;
  float sceneMass;
  // Lines placed under the body's own section of the settings file; empty text leaves the section
  // bare.
  const char* settings;
  float scale;
  // The mass expected of the built body, after scale and settings.
  float mass;
};

// Without a given mass a hull weighs 600 times its volume, at least 10: the small box has 0.01 x
// 600 = 6, raised to 10, and the large one 0.1 x 600 = 60. A getmass body takes its scene mass
// times the cube of the scale, 5 x 8 = 40. A mass from the settings replaces this and is not
// scaled, so 7 stays 7. A given 0 still counts as given: it ends at 10, not at the 600 of its
// volume.
TEST_F(RagdollBuildTest, HullBodiesWeighAsTheirVolumeOrTheirGivenMass) {
  const MassCase cases[] = {
      {"small", Vector(0, 0, 0), Vector(0.1f, 0.1f, 1), 1, "", 1, 10},  // 6 is raised
      {"large", Vector(0, 0, 0), Vector(0.5f, 0.2f, 1), 1, "", 1, 60},
      {"x_getmass", Vector(0, 0, 0), Vector(0.1f, 0.1f, 0.1f), 5, "", 2, 40},
      {"y_getmass", Vector(0, 0, 0), Vector(0.1f, 0.1f, 0.1f), 5, "Mass = 7", 2, 7},
      {"given", Vector(0, 0, 0), Vector(1, 1, 1), 1, "Mass = 0", 1, 10},
  };
  for (const MassCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The single joint bears the body's name, since a scene body that matches no joint gets the
    // whole scene refused.
    Figure figure(c.name, std::string(c.name) + " model", {{c.name, Vector(0, 0, 0)}});
    const std::string path =
        WriteScene(std::string(c.name) + ".hke",
                   hkewrite::SceneOf({HullBody(c.name, "box", c.sceneMass, Vector(0, 0, 0))},
                                     {BoxGeometry("box", c.low, c.high)}));
    // Has to be on disk before CreateRagdoll reads it. It is found by sharing the scene's name,
    // with .rde in place of .hke.
    WriteModelFile(std::string(c.name) + ".rde", std::string("[") + c.name + "]\n" + c.settings);
    std::unique_ptr<RagdollPhysics> ragdoll =
        Impl().CreateRagdoll(figure.Model(), path.c_str(), c.scale, 3);
    ASSERT_NE(ragdoll, nullptr);
    const KitBody& body = *ragdoll->bodies[0].body;
    EXPECT_EQ(body.GetShape().GetType(), KitShapeType::ConvexVertices);
    EXPECT_NEAR(body.GetMassProperties().mass, c.mass, 1e-3);
    EXPECT_EQ(body.GetFilterWord(), 3u);
  }
}

TEST_F(RagdollBuildTest, AFlatBodyBecomesASphereAcrossItsWidestSpan) {
  Geometry flat;
  flat.name = "flat";
  // A plate of 0.3 by 0.4 without thickness: it encloses no volume, so no hull can be made of it.
  // Its widest span is the diagonal, 0.5.
  flat.vertices = {Vector(0, 0, 0), Vector(0.3f, 0, 0), Vector(0.3f, 0.4f, 0), Vector(0, 0.4f, 0)};
  flat.indices = {0, 1, 2, 0, 2, 3};
  const std::string path = WriteScene(
      "plate.hke", hkewrite::SceneOf({HullBody("plate", "flat", 1, Vector(0, 0, 0))}, {flat}));
  WriteModelFile("plate.rde", "[plate]\nFriction = 1\nLinearDamping = 0.5\n");
  Figure plate("plate", "plate model", {{"plate", Vector(0, 0, 0)}});
  std::unique_ptr<RagdollPhysics> ragdoll =
      Impl().CreateRagdoll(plate.Model(), path.c_str(), 2, -1);
  ASSERT_NE(ragdoll, nullptr);
  const KitBody& body = *ragdoll->bodies[0].body;
  // Must stop the test on failure, because the cast below is unchecked and would read another
  // shape as a sphere.
  ASSERT_EQ(body.GetShape().GetType(), KitShapeType::Sphere);
  // The whole diagonal (0.5) times the scale, not half of it.
  EXPECT_FLOAT_EQ(static_cast<const KitSphereShape&>(body.GetShape()).GetRadius(), 1.0f);
  // The density of 600 times the volume of a sphere of radius 1, 4/3 x pi, about 2513.
  EXPECT_NEAR(body.GetMassProperties().mass, 600 * 4.1887903f, 0.01f);
  // The dampings, friction and restitution expected here are the defaults a description starts
  // with, not the Friction of 1 and LinearDamping of 0.5 written to the settings above.
  EXPECT_FLOAT_EQ(body.GetLinearDamping(), 0.05f);
  EXPECT_FLOAT_EQ(body.GetAngularDamping(), 0.05f);
  EXPECT_FLOAT_EQ(body.GetFriction(), 2.5f);
  EXPECT_FLOAT_EQ(body.GetRestitution(), 0.4f);
}

TEST_F(RagdollBuildTest, ASecondModelAtAnotherScaleReusesTheCachedHulls) {
  const std::string path = WriteScene("arm.hke", ArmScene());
  std::unique_ptr<RagdollPhysics> first = Impl().CreateRagdoll(arm.Model(), path.c_str(), 2, -1);
  ASSERT_NE(first, nullptr);
  // One hull for each of the three bodies. The count is taken before the second build so that a
  // hull cached again for the other scale would show.
  const int hulls = physics.hullCache.Count();
  EXPECT_EQ(hulls, 3);
  // A figure with joints and an entity of its own, but with the same mesh and creation name, so it
  // shares the first one's description as well as its hulls.
  Figure second("arm", "arm model", ArmJoints());
  std::unique_ptr<RagdollPhysics> other = Impl().CreateRagdoll(second.Model(), path.c_str(), 1, -1);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(physics.hullCache.Count(), hulls);
  EXPECT_EQ(Impl().RagdollDescriptionCount(), 1);
  for (size_t i = 0; i < 3; ++i) {
    const auto& big = static_cast<const KitConvexHullShape&>(first->bodies[i].body->GetShape());
    const auto& small = static_cast<const KitConvexHullShape&>(other->bodies[i].body->GetShape());
    // Guards the loop below, which uses one index for both lists. Vertices are compared pairwise,
    // so their order must be the same at both scales.
    ASSERT_EQ(big.GetVertices().size(), small.GetVertices().size());
    for (size_t v = 0; v < big.GetVertices().size(); ++v)
      EXPECT_NEAR((big.GetVertices()[v] * 0.5f - small.GetVertices()[v]).Length(), 0, 1e-6);
  }
}

TEST_F(RagdollBuildTest, ARagdollThatDoesNotFitTheModelIsRefusedAndLeavesNothing) {
  const std::string path = WriteScene("arm.hke", ArmScene());
  // Loaded with the full model, which succeeds, so that the refusals below come from BuildRagdoll
  // and not from reading the scene.
  const RagdollDescription* description =
      Impl().PrecacheRagdollDescription(arm.Model(), path.c_str());
  ASSERT_NE(description, nullptr);
  // The model keeps records of two joints only: the hand's would lie past
  // them.
  JointFlags two(2);
  RagdollModel shortModel = arm.Model();
  shortModel.joints = &two;
  struct Case {
    const char* what;
    RagdollModel model;
    float scale;
    const char* reason;
  };
  // A NaN compares false with each number, so a check for scale <= 0 alone would let it through;
  // it has a case of its own for that reason.
  const Case cases[] = {{"joint records", shortModel, 1, "\"hand\" is no joint"},
                        {"zero scale", arm.Model(), 0, "scale"},
                        {"scale not a number", arm.Model(), std::nanf(""), "scale"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Impl().BuildRagdoll(*description, c.model, c.scale, -1), nullptr);
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(c.reason), std::string::npos) << log[0];
    // The hand is the last of the three bodies, so a build that adds bodies as it goes must also
    // take the earlier ones back when it is refused.
    EXPECT_EQ(Impl().GetKitWorld().GetBodyCount(), 0);
    EXPECT_TRUE(Impl().Ragdolls().empty());
  }
}

TEST_F(RagdollBuildTest, APrismaticKeepsItsAbsentLimitsAtAnyScale) {
  // An unlimited slide is bounded by the largest floats; scaled by 2 they
  // would be no numbers and the kit would refuse the joint.
  Scene scene = hkewrite::SceneOf({HullBody("root_fixed", "box", 0, Vector(0, 1, 0)),
                                   HullBody("arm_getmass", "box", 4, Vector(0.5f, 1, 0))},
                                  {BoxGeometry("box", Vector(0, 0, 0), Vector(0.1f, 0.1f, 0.1f))});
  hkewrite::SolverAction solver;
  hkewrite::PrismaticConstraint slide;
  slide.name = "slide";
  slide.reference = "root_fixed";
  slide.attached = "arm_getmass";
  slide.translation = Vector(0.5f, 0, 0);
  solver.constraints.push_back(slide);
  // The first slide was copied into the list, so changing the same object here leaves it
  // unlimited.
  slide.name = "limited slide";
  slide.limited = true;
  slide.friction = 2;
  solver.constraints.push_back(slide);
  // The solver is copied too, so it is added only once both slides are in it.
  scene.subspaces[0].actions.push_back(solver);
  const std::string path = WriteScene("slide.hke", scene);
  std::unique_ptr<RagdollPhysics> ragdoll = Impl().CreateRagdoll(arm.Model(), path.c_str(), 2, -1);
  ASSERT_NE(ragdoll, nullptr);
  ASSERT_EQ(ragdoll->constraints.size(), 2u) << ::testing::PrintToString(TakeLog());
  const auto* unlimited = ragdoll->constraints[0].constraint->GetParamsOf<KitPrismaticParams>();
  ASSERT_NE(unlimited, nullptr);
  // Compared exactly: the bounds have to pass through the build untouched, where the limited slide
  // below does take the scale.
  EXPECT_EQ(unlimited->minimum, -FLT_MAX);
  EXPECT_EQ(unlimited->maximum, FLT_MAX);
  const auto* limited = ragdoll->constraints[1].constraint->GetParamsOf<KitPrismaticParams>();
  ASSERT_NE(limited, nullptr);
  EXPECT_FLOAT_EQ(limited->minimum, -2);
  EXPECT_FLOAT_EQ(limited->maximum, 2);
  // The scene's friction of 2 times 2 x 2 x 2.
  EXPECT_FLOAT_EQ(limited->friction, 16) << "friction scales with the cube";
}

// --- Ragdoll-shaped bodies -------------------------------------------------------------

TEST_F(RagdollBuildTest, AShapedBodyAddsTheVolumesOfItsHulls) {
  // Two boxes of volume 0.01: 6 each, raised to 10 for their weights.
  Figure pair("pair", "pair model", {{"left", Vector(0, 0, 0)}, {"right", Vector(1, 0, 0)}});
  // No path is handed to CreateRagdollShapedBody: it finds the scene through the model, so the
  // file has to bear the figure's name. The right box is written at x from 1 to 1.1 because hull
  // points are used as the geometry gives them, not moved to the body.
  WriteScene("pair.hke",
             hkewrite::SceneOf({HullBody("left", "left box", 1, Vector(0, 0, 0)),
                                HullBody("right", "right box", 1, Vector(1, 0, 0))},
                               {BoxGeometry("left box", Vector(0, 0, 0), Vector(0.1f, 0.1f, 1)),
                                BoxGeometry("right box", Vector(1, 0, 0), Vector(1.1f, 0.1f, 1))}));
  float total = -1;
  KitRef<KitBody> body = Impl().CreateRagdollShapedBody(pair.Model(), total, 1, -1);
  ASSERT_NE(body, nullptr);
  // The total is 600 x (0.01 + 0.01) and is taken before the weights are raised. The raised
  // weights serve to place the centre; the body's own mass is 10, neither their sum nor the total.
  EXPECT_NEAR(total, 12, 1e-3);
  EXPECT_FLOAT_EQ(body->GetMassProperties().mass, 10);
  // Here -1 gives 3, not the 6 of pinned ragdoll bodies.
  EXPECT_EQ(body->GetFilterWord(), 3u);
  EXPECT_EQ(body->GetShape().GetType(), KitShapeType::List);
  EXPECT_EQ(static_cast<const KitCompoundShape&>(body->GetShape()).GetChildCount(), 2);
  EXPECT_EQ(body->GetWorld(), nullptr);
  // Equal weights: the centre lies halfway between the boxes.
  EXPECT_NEAR(body->GetMassProperties().centreOfMass.x, 0.55f, 1e-4);
}

TEST_F(RagdollBuildTest, AGetmassHullWeighsItsScaledMassInTheShapedBody) {
  // A "getmass" cube (mass 5) at the origin and a small box (10) one
  // metre off: at scale 2 the weights are 40 and 10, two metres apart.
  Figure pair("gm", "gm model", {{"core_getmass", Vector(0, 0, 0)}, {"tip", Vector(1, 0, 0)}});
  WriteScene(
      "gm.hke",
      hkewrite::SceneOf(
          {HullBody("core_getmass", "core", 5, Vector(0, 0, 0)),
           HullBody("tip", "tip box", 1, Vector(1, 0, 0))},
          {BoxGeometry("core", Vector(-0.1f, -0.1f, -0.1f), Vector(0.1f, 0.1f, 0.1f)),
           BoxGeometry("tip box", Vector(0.95f, -0.05f, -0.05f), Vector(1.05f, 0.05f, 0.05f))}));
  float total = -1;
  KitRef<KitBody> body = Impl().CreateRagdollShapedBody(pair.Model(), total, 2, -1);
  ASSERT_NE(body, nullptr);
  // The tip has 0.008 x 600 = 4.8 by its volume and is raised to 10, so the centre lies at 20 / 50
  // = 0.4. With 4.8 left as it is the centre would be near 0.21.
  EXPECT_NEAR(body->GetMassProperties().centreOfMass.x, (40 * 0 + 10 * 2) / 50.0f, 1e-4);
  // The getmass cube's volume still counts: 600 x (0.064 + 0.008).
  EXPECT_NEAR(total, 600 * (0.064f + 0.008f), 1e-2);
}

TEST_F(RagdollBuildTest, AShapedBodyNeedsAHullAndTakesTheWatersDamping) {
  Geometry flat;
  flat.name = "flat";
  flat.vertices = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 0)};
  flat.indices = {0, 1, 2, 1, 3, 2};
  Figure plate("flat", "flat model", {{"plate", Vector(0, 0, 0)}});
  WriteScene("flat.hke",
             hkewrite::SceneOf({HullBody("plate", "flat", 1, Vector(0, 0, 0))}, {flat}));
  float total = -1;
  // A flat body is not replaced by a sphere here, as it is in a pinned ragdoll. With no hull to
  // add there is no body at all.
  EXPECT_EQ(Impl().CreateRagdollShapedBody(plate.Model(), total, 1, -1), nullptr);
  EXPECT_EQ(total, -1) << "untouched without a body";

  physics.tweaks.underwater.raiseLinear = 2;
  physics.tweaks.underwater.raiseAngular = 4;
  // The water is switched on before the body is made, because its damping is read from the new
  // body without any step of the world between. The raises of 2 and 4 show as 0.5 and 0.75 in
  // place of the usual 0.05.
  Impl().EnableUnderwater(true);
  WriteScene("arm.hke", ArmScene());
  KitRef<KitBody> body = Impl().CreateRagdollShapedBody(arm.Model(), total, 1, 9);
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->GetLinearDamping(), 0.5f);
  EXPECT_FLOAT_EQ(body->GetAngularDamping(), 0.75f);
  EXPECT_EQ(body->GetFilterWord(), 9u);
}

TEST_F(RagdollBuildTest, TheRagdollKindsObjectIsTheShapedBodyOwnedByTheModel) {
  WriteScene("arm.hke", ArmScene());
  const Quaternion turn(0.7071068f, 0, 0.7071068f, 0);
  // Unlike the bare shaped body, the object's body is placed, tied to the entity and put into the
  // world by this call. Its friction of 0.5 and restitution of 0.1 also differ from the 2.5 and
  // 0.4 of a ragdoll's bodies.
  PhysicsObject* object =
      world->CreatePhysicsObjectFromRagdoll(Vector(1, 2, 3), turn, arm.Model(), 20, -1, false);
  ASSERT_NE(object, nullptr);
  KitBody* body = object->GetHavokBody();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(GetBodyProperty(*body, BodyPropertyKey::Entity),
            reinterpret_cast<uintptr_t>(&arm.entity));
  EXPECT_FLOAT_EQ(body->GetFriction(), 0.5f);
  EXPECT_FLOAT_EQ(body->GetRestitution(), 0.1f);
  EXPECT_NEAR((body->GetPosition() - Vector(1, 2, 3)).Length(), 0, 1e-5);
  EXPECT_GT(object->GetVolumeMass(), 0);
  EXPECT_EQ(body->GetWorld(), &Impl().GetKitWorld());
  // The test owns the object and deletes it while the world is still there.
  delete object;

  // No scene was written under this name, so there is nothing to shape a body from and the call
  // has to return null.
  Figure none("nothing", "nothing model", {{"a", Vector(0, 0, 0)}});
  EXPECT_EQ(
      world->CreatePhysicsObjectFromRagdoll(Vector(0, 0, 0), turn, none.Model(), 20, -1, false),
      nullptr);
}

}  // namespace
}  // namespace ragdolltest
