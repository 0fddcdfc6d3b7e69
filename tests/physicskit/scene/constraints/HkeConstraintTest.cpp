/*
 * Covers what the constraint kinds share on their way from a scene block to the kit: finding the
 * bodies by name, moving points and axes into the bodies' frames, building the kit constraint and
 * entering it in the world, directly or inside a breakable wrapper. The tests write a scene,
 * import it and read back the scene constraints, the kit parameters and the report. Failures are
 * followed too: a block that names an unknown body is skipped and the next one must still read,
 * and values the kit refuses leave no constraint. The last test steps the world to see a
 * one-bodied constraint hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physicskit/scene/actions/HkeConstraintSolver.h"
#include "physicskit/scene/constraints/HkeAxisConstraints.h"
#include "physicskit/scene/constraints/HkeConstraint.h"
#include "tests/physicskit/scene/SceneTestSupport.h"

namespace {

using hkewrite::Encoding;

// Every kind at every format version, in both encodings: each block lines
// up with its keys (nothing is printed), builds its kit constraint and
// enters the kit world, breakable ones through their wrappers.
TEST(HkeConstraintTest, EveryKindAtEveryVersionBuildsItsKitConstraint) {
  // One row for each constraint, in the order in which JointScene writes them, since the loop
  // below pairs them by index. The scene type and the kit type do not map one to one: PointToPoint
  // covers both BallAndSocket and Generic, and Hinge covers both the plain and the limited kit
  // hinge.
  struct Expected {
    const char* name;
    const char* type;
    KitConstraintType kit;
    bool oneBodiedFrom1330;  // one-bodied where the file can say so
  };
  const std::vector<Expected> expected = {
      {"ball", "PointToPoint", KitConstraintType::BallAndSocket, false},
      {"fat", "PointToPoint", KitConstraintType::BallAndSocket, true},
      {"stiff", "StiffSpring", KitConstraintType::StiffSpring, false},
      {"limited", "PointToPoint", KitConstraintType::Generic, false},
      {"ragdoll", "Ragdoll", KitConstraintType::Ragdoll, false},
      {"hinge", "Hinge", KitConstraintType::Hinge, false},
      {"limited hinge", "Hinge", KitConstraintType::LimitedHinge, true},
      {"wheel", "Wheel", KitConstraintType::Wheel, false},
      {"prismatic", "Prismatic", KitConstraintType::Prismatic, false},
      {"anchored prismatic", "Prismatic", KitConstraintType::Prismatic, true},
  };
  // 1320, 1330 and 1370 are each tried together with the version just below, so that a version
  // check off by one would show.
  for (int32_t version : {1310, 1319, 1320, 1329, 1330, 1369, 1370, 1400}) {
    for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
      SceneImport run;
      run.Run(hkewrite::WriteScene(hkewrite::JointScene(version), encoding));
      const std::string at =
          std::to_string(version) + (encoding == Encoding::kText ? " text" : " binary");
      // gtest evaluates the streamed message only when the check fails, and then the list has at
      // least one entry, so taking Printed()[0] is valid.
      EXPECT_TRUE(run.Printed().empty()) << at << ": " << run.Printed()[0];
      ASSERT_EQ(run.scene.CountConstraints(), int(expected.size())) << at;
      EXPECT_EQ(run.world->GetConstraintCount(), int(expected.size())) << at;
      for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const HkeConstraint& c = *run.scene.GetConstraint(int(i));
        EXPECT_EQ(c.GetName(), e.name) << at;
        EXPECT_STREQ(c.GetTypeName(), e.type) << at << " " << e.name;
        EXPECT_EQ(c.IsLimitedPointToPoint(), std::string(e.name) == "limited") << at;
        ASSERT_NE(c.GetKitObject(), nullptr) << at << " " << e.name;
        EXPECT_EQ(c.GetKitObject()->GetType(), e.kit) << at << " " << e.name;
        // The prismatic's TWO_BODIED is there at every version.
        const bool oneBodied =
            e.oneBodiedFrom1330 && (version >= 1330 || std::string(e.name) == "anchored prismatic");
        // Which side has no body depends on the kind: a prismatic lacks its reference, body A,
        // while a one-bodied point to point hangs its first body from the world. Either counts
        // here.
        EXPECT_EQ(c.GetBodyB() == nullptr || c.GetBodyA() == nullptr, oneBodied)
            << at << " " << e.name;
        // Breakable keys exist from 1370 on; a breakable constraint enters
        // the world through its wrapper.
        const bool breakable = version >= 1370 && (i == 0 || i == 1 || i == 6);
        // Indices 0, 1 and 6 are the ball, the fat and the limited hinge rows, so a change to the
        // table's order must be carried over to them.
        EXPECT_EQ(c.IsBreakable(), breakable) << at << " " << e.name;
        const KitConstraint* inWorld = breakable ? c.GetBreakableKitObject() : c.GetKitObject();
        EXPECT_EQ(inWorld->GetWorld(), run.world.Get()) << at << " " << e.name;
      }
    }
  }
}

TEST(HkeConstraintTest, PointsGoThroughTheirBodysAdjustmentUnlessOnTheWorld) {
  hkewrite::PointToPointConstraint two;
  two.name = "two";
  two.bodyA = "a";
  two.bodyB = "b";
  two.pointA = Vector(0.5f, 0, 0);
  two.pointB = Vector(-0.5f, 0, 0);
  // The copy keeps pointA and the name b for its second body. With twoBodied off that name does
  // not count: kit side 1 is null, and pointB is a world point that no adjustment touches.
  hkewrite::PointToPointConstraint one = two;
  one.name = "one";
  one.kind = "FatPointToPoint";
  one.bodyA = "b";
  one.twoBodied = false;
  one.pointB = Vector(1, 3, 0);
  hkewrite::StiffSpringConstraint stiff;
  stiff.name = "stiff";
  stiff.bodyA = "b";
  stiff.bodyB = "a";
  stiff.pointA = Vector(0, 0.5f, 0);
  stiff.length = 2.5f;
  SceneImport run;
  run.Run(hkewrite::WriteScene(Joined({two, one, stiff}), Encoding::kBinary));
  ASSERT_EQ(run.scene.CountConstraints(), 3);
  const auto& p2p = ParamsOf<KitBallAndSocketParams>(*run.scene.GetConstraint(0));
  ExpectNear(p2p.pivotA, Vector(0.5f, 0, 0));
  // b's adjustment adds 0.1 on y and a's adds nothing, so the shift tells which body a point went
  // through: (-0.5, 0, 0) on b becomes (-0.5, 0.1, 0), while (0.5, 0, 0) on a stays as it was.
  ExpectNear(p2p.pivotB, Vector(-0.5f, 0.1f, 0));
  const HkeConstraint& anchored = *run.scene.GetConstraint(1);
  EXPECT_EQ(anchored.GetKitObject()->GetBody(1), nullptr);
  EXPECT_EQ(anchored.GetKitObject()->GetBody(0), run.Body(1)->GetKitBody());
  ExpectNear(ParamsOf<KitBallAndSocketParams>(anchored).pivotA, Vector(0.5f, 0.1f, 0));
  ExpectNear(ParamsOf<KitBallAndSocketParams>(anchored).pivotB, Vector(1, 3, 0));
  const auto& spring = ParamsOf<KitStiffSpringParams>(*run.scene.GetConstraint(2));
  ExpectNear(spring.pivotA, Vector(0, 0.6f, 0));
  EXPECT_EQ(spring.length, 2.5f);  // the file's, not the bodies' distance
}

TEST(HkeConstraintTest, BreakableWrapperKeepsTheLinearStrengthSquared) {
  hkewrite::PointToPointConstraint ball;
  ball.name = "ball";
  ball.bodyA = "a";
  ball.bodyB = "b";
  // The kit wrapper has a single tolerance, taken from the linear strength of 3 and held as its
  // square, 9. The other strengths do not reach it.
  ball.breakable = {true, 3, 40, 1, 0.5f};
  for (int32_t version : {1370, 1369}) {
    SceneImport run;
    run.Run(hkewrite::WriteScene(Joined({ball}, version), Encoding::kText));
    const HkeConstraint& c = *run.scene.GetConstraint(0);
    std::vector<KitConstraint*> inWorld;
    run.world->GetConstraints(inWorld);
    ASSERT_EQ(inWorld.size(), 1u);
    // Before 1370 the block has no breakable keys, so the constraint enters the world unwrapped
    // although the scene asked for a breakable one.
    if (version < 1370) {
      EXPECT_FALSE(c.IsBreakable());
      EXPECT_EQ(c.GetBreakableKitObject(), nullptr);
      EXPECT_EQ(inWorld[0], c.GetKitObject());
      continue;
    }
    ASSERT_TRUE(c.IsBreakable());
    EXPECT_EQ(c.GetBreakableKitObject()->GetThresholdSquared(), 9);
    EXPECT_EQ(&c.GetBreakableKitObject()->GetConstraint(), c.GetKitObject());
    EXPECT_EQ(inWorld[0], c.GetBreakableKitObject());
    // The world holds the wrapper and the wrapper refers to the constraint, so the inner
    // constraint reports no world of its own.
    EXPECT_EQ(c.GetKitObject()->GetWorld(), nullptr);
    EXPECT_TRUE(run.Reported(
        "Havok 2 breakable constraint has only one tolerance value, this will be taken from the "
        "linear strength parameter: 3.000000."));
  }
}

// Each class's message names the constraint, not the body; the next block
// reads normally, its section at the level the failed one had.
TEST(HkeConstraintTest, UnknownBodiesSkipPastTheirBlock) {
  hkewrite::PointToPointConstraint ball;
  ball.bodyA = "a";
  ball.bodyB = "ghost";
  hkewrite::LimitedPointToPointConstraint limited;
  limited.bodyA = "ghost";
  hkewrite::StiffSpringConstraint stiff;
  stiff.bodyA = "a";
  stiff.bodyB = "ghost";
  hkewrite::RagdollConstraint reference, attached;
  reference.reference = "ghost";
  reference.attached = "a";
  attached.reference = "a";
  attached.attached = "ghost";
  hkewrite::HingeConstraint hinge;
  hinge.bodyA = "ghost";
  hkewrite::WheelConstraint chassis, wheel;
  chassis.chassis = "ghost";
  chassis.wheel = "a";
  wheel.chassis = "a";
  wheel.wheel = "ghost";
  hkewrite::PrismaticConstraint prismaticReference, prismaticAttached;
  prismaticReference.reference = "ghost";
  prismaticReference.attached = "a";
  prismaticAttached.reference = "a";
  prismaticAttached.attached = "ghost";
  // A block that names a missing body, the section title it reports under, and its message with %s
  // where the constraint's name goes.
  struct Case {
    hkewrite::Constraint constraint;
    const char* section;
    const char* message;
  };
  const std::vector<Case> cases = {
      {ball, "POINT TO POINT CONSTRAINT", "Unknown Rigidbody in Point to Point: %s"},
      {limited, "POINT TO POINT CONSTRAINT", "Unknown Rigidbody in Point to Point: %s"},
      {stiff, "STIFF SPRING CONSTRAINT", "Unknown Rigidbody in Stiff Spring: %s"},
      {reference, "RAGDOLL CONSTRAINT", "Unknown Reference Rigidbody in Ragdoll: %s"},
      {attached, "RAGDOLL CONSTRAINT", "Unknown Attached Rigidbody in Ragdoll: %s"},
      {hinge, "HINGE CONSTRAINT", "Unknown Rigidbody in Hinge: %s"},
      {chassis, "Wheel CONSTRAINT", "Unknown Chassis Rigidbody in Wheel Constraint: %s"},
      {wheel, "Wheel CONSTRAINT", "Unknown Wheel Rigidbody in Wheel Constraint: %s"},
      {prismaticReference, "PRISMATIC CONSTRAINT", "Unknown Reference Rigidbody in Prismatic: %s"},
      {prismaticAttached, "PRISMATIC CONSTRAINT", "Unknown Attached Rigidbody in Prismatic: %s"},
  };
  hkewrite::RagdollConstraint after;
  after.name = "after";
  after.reference = "a";
  after.attached = "b";
  after.coneMin = 0;  // not symmetric: the block has something to say
  for (const Case& c : cases) {
    // Wheel and ragdoll blocks at 1340 hold world pivots and axes, so the skip is tried over that
    // older layout as well.
    for (int32_t version : {1370, 1340}) {
      hkewrite::Constraint lost = c.constraint;
      // The constraint is a variant whose alternatives each have their own name field, so the name
      // is set through a visitor.
      std::visit([](auto& v) { v.name = "lost one"; }, lost);
      SceneImport run;
      run.Run(hkewrite::WriteScene(Joined({lost, after}, version), Encoding::kText));
      char message[200];
      std::snprintf(message, sizeof message, c.message, "lost one");
      const std::vector<std::string>& lines = run.report.GetLines();
      // Guards the indexing up to the sixth entry. Of the jump message only the ending is
      // compared, since its count depends on the block.
      ASSERT_GE(lines.size(), 6u) << message;
      EXPECT_EQ(lines[1], "   FAST CONSTRAINT SOLVER : solver");
      EXPECT_EQ(lines[2], std::string("      ") + c.section + " : lost one");
      EXPECT_EQ(lines[3], std::string("         ") + message);
      EXPECT_TRUE(lines[4].ends_with("lines/bytes jumped")) << lines[4];
      // A section with nothing to report leaves no header, which is why the following ragdoll
      // needs a message of its own. Its indent of six spaces, equal to the failed block's, shows
      // that the failed section was closed.
      EXPECT_EQ(lines[5], "      RAGDOLL CONSTRAINT : after");
      EXPECT_TRUE(run.Printed().empty()) << message;
      ASSERT_EQ(run.scene.CountConstraints(), 1) << message;
      EXPECT_EQ(run.scene.GetConstraint(0)->GetName(), "after");
    }
  }
}

TEST(HkeConstraintTest, RagdollConeLimitsAreCentredOnTheTwistAxis) {
  struct Case {
    float coneMin, coneMax;
    bool turned;
  };
  // The kit takes one half angle, so the limits are split into a half width and a centre. From 0.1
  // to 0.5 the half width is (0.5 - 0.1) / 2 = 0.2 and the centre (0.1 + 0.5) / 2 = 0.3, so the
  // twist axis is turned by 0.3. From -0.4 to 0.4005 the centre is 0.00025, near enough to 0 that
  // the axis stays and nothing is reported.
  for (const Case& c : {Case{0.1f, 0.5f, true}, Case{-0.4f, 0.4005f, false}}) {
    hkewrite::RagdollConstraint ragdoll;
    ragdoll.reference = "a";
    ragdoll.attached = "b";
    ragdoll.coneMin = c.coneMin;
    ragdoll.coneMax = c.coneMax;
    ragdoll.twistMin = -0.7f;
    ragdoll.planeMax = 0.6f;
    // The fourth column is the attached side's pivot. Its 1 on y plus the 0.1 of b's adjustment
    // gives the 1.1 expected below.
    ragdoll.attachedColumns[3] = Vector(0, 1, 0);
    SceneImport run;
    run.Run(hkewrite::WriteScene(Joined({ragdoll}), Encoding::kText));
    const auto& p = ParamsOf<KitRagdollParams>(*run.scene.GetConstraint(0));
    EXPECT_NEAR(p.coneHalfAngle, (c.coneMax - c.coneMin) * 0.5f, 1e-6f);
    EXPECT_EQ(p.twistMin, -0.7f);
    EXPECT_EQ(p.planeMax, 0.6f);
    ExpectNear(p.pivotB, Vector(0, 1.1f, 0));  // through b's adjustment
    if (c.turned) {
      EXPECT_NEAR(p.coneHalfAngle, 0.2f, 1e-6f);
      // The first entry is compared with itself because the header is not under test; the rest
      // must match word for word.
      EXPECT_EQ(run.report.GetLines(),
                (std::vector<std::string>{
                    run.report.GetLines()[0], "   FAST CONSTRAINT SOLVER : solver",
                    "      RAGDOLL CONSTRAINT : constraint",
                    "         Cone limits are non symmetrical, the reference twist axis will be "
                    "rotated by (0.300000 rads) to center the limits.",
                    "         This should not adversely affect the behavior of the constraint but "
                    "explains the conversion to a single cone limit."}));
      // Turned by -0.3 about the reference plane axis (z); the attached side
      // keeps its own.
      ExpectNear(p.twistA, Vector(std::cos(0.3f), -std::sin(0.3f), 0));
    } else {
      EXPECT_TRUE(run.report.GetLines().empty());
      EXPECT_EQ(p.twistA, Vector(1, 0, 0));
    }
    EXPECT_EQ(p.twistB, Vector(1, 0, 0));
    EXPECT_EQ(p.planeA, Vector(0, 0, 1));
  }
}

// Older ragdoll blocks give one world pivot and world axes; each body gets
// them in its own kit frame, so the two pivots meet where the file says.
TEST(HkeConstraintTest, OlderRagdollBlocksMeetAtTheWorldPivot) {
  hkewrite::RagdollConstraint ragdoll;
  ragdoll.reference = "a";
  ragdoll.attached = "b";
  ragdoll.worldPivot = Vector(0.5f, 2, 0);
  ragdoll.twistAxis = Vector(1, 0, 0);
  ragdoll.planeAxis = Vector(0, 0, 1);
  ragdoll.coneMin = -0.2f;
  ragdoll.coneMax = 0.2f;
  for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
    SceneImport run;
    run.Run(hkewrite::WriteScene(Joined({ragdoll}, 1340), encoding));
    const HkeConstraint& c = *run.scene.GetConstraint(0);
    const auto& p = ParamsOf<KitRagdollParams>(c);
    const KitTransform a = run.Body(0)->GetKitBody()->GetTransform();
    const KitTransform b = run.Body(1)->GetKitBody()->GetTransform();
    // Mapping each side back through its own body's placement must land on the same world point,
    // although the two stored pivots are in different frames.
    ExpectNear(a.Apply(p.pivotA), Vector(0.5f, 2, 0));
    ExpectNear(b.Apply(p.pivotB), Vector(0.5f, 2, 0));
    ExpectNear(a.Rotate(p.twistA), Vector(1, 0, 0));
    ExpectNear(p.twistA, Vector(0, -1, 0));  // a is turned a quarter about z
    ExpectNear(b.Rotate(p.planeB), Vector(0, 0, 1));
  }
}

// The one-bodied older ragdoll has the world as its reference: its values
// stay world values.
TEST(HkeConstraintTest, OneBodiedRagdollKeepsWorldValuesOnTheWorldSide) {
  hkewrite::RagdollConstraint ragdoll;
  ragdoll.twoBodied = false;
  ragdoll.attached = "b";
  ragdoll.worldPivot = Vector(0.5f, 2, 0);
  SceneImport run;
  run.Run(hkewrite::WriteScene(Joined({ragdoll}, 1340), Encoding::kText));
  const HkeConstraint& c = *run.scene.GetConstraint(0);
  EXPECT_EQ(c.GetBodyA(), nullptr);
  // A ragdoll has its reference as kit body 0, so here the empty side is the first one. Its pivot
  // is compared exactly because no transform is applied to it.
  EXPECT_EQ(c.GetKitObject()->GetBody(0), nullptr);
  EXPECT_EQ(ParamsOf<KitRagdollParams>(c).pivotA, Vector(0.5f, 2, 0));
}

TEST(HkeConstraintTest, LimitedPointToPointHasSevenParameterHandles) {
  // A constraint needs a solver, which needs a subspace and a scene world. The chain is built by
  // hand, each object declared before the one that uses it, to see the handles before any block is
  // read: all seven must be -1.
  KitRef<KitWorld> world = GetBulletKit().CreateWorld(KitWorldDesc{});
  HkeWorld scene(*world);
  Subspace subspace(scene);
  FastConstraintSolver solver(subspace);
  const LimitedPointToPointConstraint unbuilt(solver);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(unbuilt.GetParameterHandles()[i], -1);

  hkewrite::LimitedPointToPointConstraint limited;
  limited.bodyA = "b";
  limited.bodyB = "a";
  limited.positionA = Vector(0.25f, 0, 0);
  // The quarter turn makes the order of the two transforms visible. With the local frame first and
  // b's adjustment second, the pivot is (0.25, 0, 0) + (0, 0.1, 0) = (0.25, 0.1, 0). The other way
  // round the 0.1 would be turned onto -x and give (0.15, 0, 0).
  limited.rotationA = {1.5707964f, Vector(0, 0, 1)};
  limited.positionB = Vector(0, 0.5f, 0);
  SceneImport run;
  run.Run(hkewrite::WriteScene(Joined({limited}), Encoding::kBinary));
  const auto& c = static_cast<const LimitedPointToPointConstraint&>(*run.scene.GetConstraint(0));
  const auto& generic = ParamsOf<KitGenericParams>(c);
  const int* handles = c.GetParameterHandles();
  auto values = [&](int which) {
    const std::span<const float> v = generic.GetParameter(handles[which]);
    return std::vector<float>(v.begin(), v.end());
  };
  using L = LimitedPointToPointConstraint;
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(generic.GetParameter(handles[i]).empty()) << i;
  // Frame A: the local frame, then b's adjustment.
  EXPECT_EQ(values(L::kPivotA), (std::vector<float>{0.25f, 0.1f, 0}));
  EXPECT_EQ(values(L::kPivotB), (std::vector<float>{0, 0.5f, 0}));
  // The basis is nine floats, column after column, so index 3 starts the second column.
  const std::vector<float> basisA = values(L::kBasisA);
  ASSERT_EQ(basisA.size(), 9u);
  EXPECT_NEAR(basisA[0], 0, 1e-6f);  // column 0: x turned to y
  EXPECT_NEAR(basisA[1], 1, 1e-6f);
  EXPECT_NEAR(basisA[3], -1, 1e-6f);  // column 1: y turned to -x
  // The three ranges differ, so handles that were mixed up would show here.
  EXPECT_EQ(values(L::kTwist), (std::vector<float>{-0.5f, 0.5f}));
  EXPECT_EQ(values(L::kParallel), (std::vector<float>{-0.25f, 0.25f}));
  EXPECT_EQ(values(L::kPerpendicular), (std::vector<float>{-0.125f, 0.125f}));
  EXPECT_TRUE(generic.IsLinearLocked());
}

// Values the kit cannot build from (here a hinge axis of no length) leave
// the block without a kit constraint, reported, and the solver drops it.
TEST(HkeConstraintTest, ValuesTheKitRefusesBuildNothing) {
  hkewrite::HingeConstraint hinge;
  hinge.name = "flat";
  hinge.bodyA = "a";
  hinge.bodyB = "b";
  hinge.directionA = Vector(0, 0, 0);
  SceneImport run;
  run.Run(hkewrite::WriteScene(Joined({hinge}), Encoding::kText));
  // The refusal must show in both places: the scene does not list the constraint and the world
  // never receives it.
  EXPECT_EQ(run.scene.CountConstraints(), 0);
  EXPECT_EQ(run.world->GetConstraintCount(), 0);
  EXPECT_TRUE(run.Reported("The physics kit refused the constraint's values; it is not built."));
}

}  // namespace

namespace {

// A one-bodied constraint hangs its body from the world: the world side is
// the kit's fixed anchor, not a body looked up anywhere.
TEST(HkeConstraintTest, OneBodiedConstraintsHangFromTheWorld) {
  hkewrite::PointToPointConstraint hook;
  hook.kind = "FatPointToPoint";
  hook.twoBodied = false;
  hook.bodyA = "b";
  hook.pointA = Vector(0, 0.5f, 0);
  hook.pointB = Vector(1, 2.5f, 0);  // where that point of b is
  SceneImport run;
  run.Run(hkewrite::WriteScene(Joined({hook}), Encoding::kText));
  ASSERT_EQ(run.world->GetConstraintCount(), 1);
  KitBody& body = *run.Body(1)->GetKitBody();
  body.SetLinearVelocity(Vector(0, 0, 2));
  // The world point is where b's point already lies, so a gap measured here comes from the swing
  // and not from a pull into place. The push along z keeps the body moving across the hook, and
  // 120 steps make 2 seconds.
  for (int i = 0; i < 120; ++i) {
    ASSERT_TRUE(run.world->Step(1.0f / 60));
    // The scene point (0, 0.5, 0) of b stays on the world point.
    EXPECT_LT((body.GetTransform().Apply(Vector(0, 0.6f, 0)) - Vector(1, 2.5f, 0)).Length(), 0.02f);
  }
}

}  // namespace
