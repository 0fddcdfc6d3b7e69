/*
 * Imports small scenes and checks the actions that come out: springs, dashpots, angular dashpots,
 * motors and the constraint solver. TwoBodies builds a scene around the given actions, hkewrite
 * turns it into text or binary, and SceneImport runs the importer and holds the results. The tests
 * then compare the scene's elements, their kit objects and the report. An action whose body is
 * unknown stays in the scene without a kit object, while an unsupported kind leaves no element.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physicskit/scene/actions/HkeActions.h"
#include "physicskit/scene/actions/HkeConstraintSolver.h"
#include "physicskit/scene/constraints/HkeConstraint.h"
#include "tests/physicskit/scene/SceneTestSupport.h"

namespace {

using hkewrite::Encoding;

// Two bodies: "a" at (0, 2, 0); "b" at (1, 2, 0), its kit body's origin
// moved by a displacement of (0, 0.1, 0).
hkewrite::Scene TwoBodies(std::vector<hkewrite::Action> actions, int32_t version = 1370) {
  hkewrite::Body a = SphereBody("a"), b = SphereBody("b");
  a.translation = Vector(0, 2, 0);
  b.translation = Vector(1, 2, 0);
  b.displacement = Vector(0, 0.1f, 0);
  hkewrite::Scene scene = SceneOf({a, b});
  scene.version = version;
  scene.subspaces[0].actions = std::move(actions);
  return scene;
}

// The report's lines after the world's header, with every count of
// skipped lines or bytes written as "jumped" (they differ by encoding).
std::vector<std::string> Lines(const SceneImport& run) {
  // Skipping the header needs a report of at least one line; an import without any report lines
  // must not be passed here.
  std::vector<std::string> lines(run.report.GetLines().begin() + 1, run.report.GetLines().end());
  for (std::string& line : lines)
    if (line.ends_with(" lines/bytes jumped"))
      line = line.substr(0, line.find_first_not_of(' ')) + "jumped";
  return lines;
}

TEST(HkeActionTest, ActionsBuildTheirKitActionsFromTheFile) {
  hkewrite::SpringAction spring;
  spring.bodyA = "a";
  spring.bodyB = "b";
  spring.pointA = Vector(0.1f, 0, 0);
  spring.pointB = Vector(-0.1f, 0, 0);
  hkewrite::DashpotAction dashpot;
  dashpot.bodyA = "b";
  dashpot.twoBodies = false;
  dashpot.pointB = Vector(1, 3, 0);  // the world point
  hkewrite::AngularDashpotAction angular;
  angular.bodyA = "a";
  angular.bodyB = "b";
  angular.strength = 5;
  angular.damping = 0.5f;
  angular.rotation = {0.5f, Vector(0, 1, 0)};
  hkewrite::MotorAction motor;
  motor.body = "b";
  // The length of 2 is deliberate input: the motor's parameters are expected to hold the unit axis
  // (0, 0, 1).
  motor.axis = Vector(0, 0, 2);
  motor.angularSpeed = 3;
  motor.gain = 0.25f;
  // The order here is the order of the elements in the scene, which the indexes 0 to 3 below rely
  // on.
  const hkewrite::Scene scene = TwoBodies({spring, dashpot, angular, motor});
  for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, encoding));
    // An import in which every action is built leaves the report empty, without even the world's
    // header.
    EXPECT_EQ(run.report.GetLines().size(), 0u) << run.report.GetText();
    ASSERT_EQ(run.scene.CountActions(), 4);
    const char* types[] = {"Spring", "Dashpot", "AngularDashpot", "Motor"};
    // The test sets no names, so these are the writer's defaults.
    const char* names[] = {"spring", "dashpot", "angular", "motor"};
    for (int i = 0; i < 4; ++i) {
      HkeAction& action = *run.scene.GetAction(i);
      EXPECT_STREQ(action.GetTypeName(), types[i]);
      EXPECT_EQ(action.GetName(), names[i]);
      // An assert, as the checks below read through the kit objects.
      ASSERT_NE(action.GetKitObject(), nullptr) << i;
      // Having the world as its owner shows that the kit action was added to it and not merely
      // created.
      EXPECT_EQ(action.GetKitObject()->GetWorld(), run.world.Get());
    }
    KitBody* a = run.Body(0)->GetKitBody();
    KitBody* b = run.Body(1)->GetKitBody();

    // This cast and the ones below are unchecked; they rely on the type names compared in the loop
    // above.
    const auto& s = static_cast<Spring&>(*run.scene.GetAction(0));
    EXPECT_EQ(s.GetKitObject()->GetBody(0), a);
    EXPECT_EQ(s.GetKitObject()->GetBody(1), b);
    ExpectNear(s.GetParams().pivotA, Vector(0.1f, 0, 0));
    // The file's point (-0.1, 0, 0) is shifted by b's displacement (0, 0.1, 0). The point on a,
    // which has no displacement, stays as written.
    ExpectNear(s.GetParams().pivotB, Vector(-0.1f, 0.1f, 0));  // through b's adjustment
    EXPECT_EQ(s.GetParams().strength, 10);                     // RESTITUTION
    EXPECT_EQ(s.GetParams().restLength, 1);
    EXPECT_EQ(s.GetParams().damping, 0.5f);

    // One body: the second side is the world, its point a world point.
    const auto& d = static_cast<Dashpot&>(*run.scene.GetAction(1));
    EXPECT_EQ(d.GetKitObject()->GetBody(0), b);
    EXPECT_EQ(d.GetKitObject()->GetBody(1), nullptr);
    EXPECT_EQ(d.GetBodyB(), nullptr);
    // The body's point was left at its default and picks up b's displacement, giving (0, 0.1, 0).
    // The world point below belongs to no body and stays (1, 3, 0).
    ExpectNear(d.GetParams().pivotA, Vector(0, 0.1f, 0));
    ExpectNear(d.GetParams().pivotB, Vector(1, 3, 0));
    EXPECT_EQ(d.GetParams().strength, 5);
    EXPECT_EQ(d.GetParams().damping, 0.5f);

    // Strength and damping cross over.
    const auto& g = static_cast<AngularDashpot&>(*run.scene.GetAction(2));
    // The file gives strength 5 and damping 0.5; the kit parameters hold strength 0.5 and damping
    // 5.
    EXPECT_EQ(g.GetParams().strength, 0.5f);
    EXPECT_EQ(g.GetParams().damping, 5);
    // The turn is about y, so x and z are zero and only y and w carry the angle.
    const KitQuat want = KitQuat::FromAxisAngle(Vector(0, 1, 0), 0.5f);
    EXPECT_NEAR(g.GetParams().rotation.y, want.y, 1e-6f);
    EXPECT_NEAR(g.GetParams().rotation.w, want.w, 1e-6f);

    const auto& m = static_cast<Motor&>(*run.scene.GetAction(3));
    EXPECT_EQ(m.GetKitObject()->GetBody(0), b);
    EXPECT_EQ(m.GetParams().axis, Vector(0, 0, 1));
    EXPECT_EQ(m.GetParams().angularSpeed, 3);
    EXPECT_EQ(m.GetParams().gain, 0.25f);
    EXPECT_TRUE(m.GetParams().active);
  }
}

// HAS_TWO_BODIES exists from version 1350 on, the two direction switches
// from 140 on; the spring acts both ways whatever they say.
TEST(HkeActionTest, SpringKeysFollowTheVersion) {
  struct Case {
    int32_t version;
    bool twoBodies;  // as the description says
    bool connectsB;
  };
  // Version 1340 asks for one body and still gets b, since the key does not exist there. Version
  // 1350 obeys the flag both ways, and 139 lies just below the version that brings the direction
  // switches.
  for (const Case& c : {Case{1340, false, true}, Case{1350, false, false}, Case{1350, true, true},
                        Case{139, true, true}}) {
    hkewrite::SpringAction spring;
    spring.bodyA = "a";
    spring.bodyB = "b";
    spring.twoBodies = c.twoBodies;
    spring.onCompression = false;
    spring.onExtension = false;
    spring.pointB = Vector(0, 5, 0);
    SceneImport run;
    run.Run(hkewrite::WriteScene(TwoBodies({spring}, c.version), Encoding::kText));
    // A key the reader did not expect would be printed, so an empty list means that the keys
    // written and the keys read agree for this version.
    EXPECT_TRUE(run.Printed().empty()) << c.version;
    const auto& s = static_cast<Spring&>(*run.scene.GetAction(0));
    // A spring on one body still gets a kit action; its other end is the world.
    ASSERT_NE(s.GetKitObject(), nullptr) << c.version;
    EXPECT_EQ(s.GetBodyB() != nullptr, c.connectsB) << c.version;
    // Connected to b, the point (0, 5, 0) moves with b's displacement to (0, 5.1, 0). Without b it
    // is a world point and stays.
    ExpectNear(s.GetParams().pivotB, c.connectsB ? Vector(0, 5.1f, 0) : Vector(0, 5, 0));
    EXPECT_TRUE(s.GetParams().onCompression);
    EXPECT_TRUE(s.GetParams().onExtension);
  }
}

// A block naming a body that does not exist reports the action's own name,
// skips to END_ACTION and keeps the element without a kit action; the
// report goes on at the level it was at.
TEST(HkeActionTest, UnknownBodiesAbandonTheBlock) {
  hkewrite::SpringAction spring;
  spring.bodyA = "a";
  spring.bodyB = "ghost";
  hkewrite::DashpotAction dashpot;
  dashpot.bodyA = "ghost";
  hkewrite::AngularDashpotAction angular;
  angular.bodyA = "a";
  angular.bodyB = "ghost";
  hkewrite::MotorAction motor;
  motor.body = "ghost";
  struct Case {
    hkewrite::Action action;
    std::vector<std::string> lines;
  };
  // The number of messages is compared as well: the dashpot and the motor give theirs twice, the
  // spring and the angular dashpot once. The deeper indent of the messages is that of the action's
  // block.
  const std::vector<Case> cases = {
      {spring, {"   SPRING : spring", "      Unknown Rigidbody in Spring: spring", "      jumped"}},
      {dashpot,
       {"   LINEAR DASHPOT : dashpot", "      Unknown Rigidbody in Dashpot: dashpot",
        "      Unknown Rigidbody in Dashpot: dashpot", "      jumped"}},
      {angular,
       {"   ANGULAR DASHPOT : angular", "      Unknown Rigidbody in AngularDashpot: angular",
        "      jumped"}},
      {motor,
       {"   MOTOR ACTION : motor", "      Unknown rigid body in motor: motor",
        "      Unknown rigid body in motor: motor", "      jumped"}},
  };
  for (const Case& c : cases) {
    for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
      SceneImport run;
      // The Drag action behind the failed one shows where the skip ended. If reading resumed too
      // early or too late, or the report kept the inner indent, the three lines added below would
      // not match.
      run.Run(hkewrite::WriteScene(TwoBodies({c.action, hkewrite::RawAction{"Drag"}}), encoding));
      std::vector<std::string> expected = c.lines;
      expected.insert(expected.end(),
                      {"   ACTION: Drag action not supported in Havok 2 and ignored on import.",
                       "   ACTION not imported.", "   jumped"});
      EXPECT_EQ(Lines(run), expected);
      // The one element is the failed action; Drag leaves none.
      ASSERT_EQ(run.scene.CountActions(), 1);
      EXPECT_EQ(run.scene.GetAction(0)->GetKitObject(), nullptr);
    }
  }
}

TEST(HkeActionTest, RefusedKindsGiveTheirMessages) {
  struct Case {
    const char* kind;
    const char* message;  // null: only the subspace's
  };
  const std::vector<Case> cases = {
      {"SuspensionDashpot",
       "ACTION: Suspension Dashpot not supported in Havok 2 and ignored on import."},
      {"SpinDashpot", "ACTION: Spin Dashpot not supported in Havok 2 and ignored on import."},
      {"Drag", "ACTION: Drag action not supported in Havok 2 and ignored on import."},
      {"Deactivator", "ACTION: Old deactivator not supported in Havok 2 and ignored on import."},
      {"KeyFrame", "ACTION: Keyframes for unyielding bodies not imported."},
      {"Wind", nullptr},
  };
  for (const Case& c : cases) {
    // The lambda writes the block's content, so each kind has two keys with values that the reader
    // must skip.
    hkewrite::RawAction raw{c.kind, "raw", [](hkewrite::Stream& s) {
                              s.Keyword("STRENGTH").Float(1).Keyword("BODY_A").Name("a");
                            }};
    SceneImport run;
    run.Run(hkewrite::WriteScene(TwoBodies({raw}), Encoding::kText));
    std::vector<std::string> expected = {"   ACTION not imported.", "   jumped"};
    // The kind's own message comes before the subspace's general one and at the same indent. Wind
    // has no message of its own and gives only the general line.
    if (c.message) expected.insert(expected.begin(), std::string("   ") + c.message);
    EXPECT_EQ(Lines(run), expected) << c.kind;
    // Lines drops the count, so it is checked here on the raw report. The number holds for the
    // text encoding only.
    EXPECT_EQ(run.report.GetLines().back(), "   5 lines/bytes jumped");
    EXPECT_EQ(run.scene.CountActions(), 0);
  }
}

// The solver keeps the constraints that built a kit constraint and adds
// them to the kit world; CountActions counts the solver itself.
TEST(HkeActionTest, SolverKeepsTheConstraintsThatBuilt) {
  hkewrite::PointToPointConstraint ball;
  ball.name = "ball";
  ball.bodyA = "a";
  ball.bodyB = "b";
  // The copy keeps "a" as its first body, so the second one alone makes it fail.
  hkewrite::PointToPointConstraint lost = ball;
  lost.name = "lost";
  lost.bodyB = "ghost";
  hkewrite::HingeConstraint hinge;
  hinge.name = "hinge";
  hinge.bodyA = "a";
  hinge.bodyB = "b";
  hkewrite::SolverAction solver;
  // The two failures stand between two constraints that work, so finding the hinge shows that
  // reading recovers after each of them.
  solver.constraints = {ball, lost, hkewrite::RawConstraint{"Pulley"}, hinge};
  for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
    SceneImport run;
    run.Run(hkewrite::WriteScene(TwoBodies({solver}), encoding));
    ASSERT_EQ(run.scene.CountActions(), 1);
    HkeAction& action = *run.scene.GetAction(0);
    EXPECT_STREQ(action.GetTypeName(), "FastConstraintSolver");
    // The solver has no kit object of its own; what reaches the kit world is its constraints.
    EXPECT_EQ(action.GetKitObject(), nullptr);
    ASSERT_EQ(run.scene.CountConstraints(), 2);
    EXPECT_EQ(run.scene.GetConstraint(0)->GetName(), "ball");
    // Constraints that failed take no index: the hinge is fourth in the file and second here.
    EXPECT_EQ(run.scene.GetConstraint(1)->GetName(), "hinge");
    // An index equal to the count gives null, as does a negative one, so a caller can probe
    // without knowing the count.
    EXPECT_EQ(run.scene.GetConstraint(2), nullptr);
    EXPECT_EQ(run.scene.GetConstraint(-1), nullptr);
    EXPECT_EQ(run.world->GetConstraintCount(), 2);
    EXPECT_EQ(run.scene.GetConstraint(1)->GetKitObject()->GetWorld(), run.world.Get());
    // In binary the message has no name to show for an unsupported constraint and prints "(null)"
    // in its place.
    const std::string kind = encoding == Encoding::kText ? "Pulley" : "(null)";
    // Constraints that were built leave no lines. The failed one has a heading with its details
    // one level deeper, while the unsupported kind is reported at the level of the solver's block.
    EXPECT_EQ(Lines(run),
              (std::vector<std::string>{
                  "   FAST CONSTRAINT SOLVER : solver",
                  "      POINT TO POINT CONSTRAINT : lost",
                  "         Unknown Rigidbody in Point to Point: lost",
                  "         jumped",
                  "      Import of constraint type: " + kind + " unsupported in Havok 2.",
                  "      jumped",
              }));
    EXPECT_TRUE(run.Printed().empty());
  }
}

// A solver whose every constraint failed keeps none; a missing
// RB_COLLECTION is printed and reading goes on.
TEST(HkeActionTest, SolverWithoutConstraintsOrCollectionStillReads) {
  // A raw action lets the test write RB_COLLECTIONS where the reader expects RB_COLLECTION.
  hkewrite::RawAction solver{"FastConstraintSolver", "empty", [](hkewrite::Stream& s) {
                               hkewrite::PointToPointConstraint lost;
                               lost.bodyA = "ghost";
                               // The version must be the one TwoBodies puts in the scene by
                               // default, or the constraint's keys could differ from those the
                               // reader looks for.
                               hkewrite::WriteConstraint(s, lost, 1370);
                               s.Keyword("RB_COLLECTIONS").Name("collection");
                               s.Keyword("DEACTIVATION_THRESHOLD").Float(0.1f);
                             }};
  hkewrite::MotorAction motor;
  motor.body = "a";
  SceneImport run;
  run.Run(hkewrite::WriteScene(TwoBodies({solver, motor}), Encoding::kText));
  EXPECT_EQ(run.Printed(),
            std::vector<std::string>{"Unexpected token. RB_COLLECTION was expected"});
  // The solver counts although it kept nothing, and the motor after it shows that reading got past
  // the unexpected token.
  EXPECT_EQ(run.scene.CountActions(), 2);
  EXPECT_EQ(run.scene.CountConstraints(), 0);
  EXPECT_NE(run.scene.GetAction(1)->GetKitObject(), nullptr);
}

}  // namespace
