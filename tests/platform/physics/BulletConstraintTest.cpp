/*
 * Checks the kit's joints, its breakable wrapper and its force actions, mostly by simulating small
 * scenes and measuring where the bodies end up. The usual path is to create bodies, add them to a
 * world, build a joint or action between them, add that too, then step and compare positions,
 * rotations or spins with a value worked out by hand. Bodies have to enter the world before a
 * joint that names them. Many scenes use a box with its mass off centre, so a joint placed
 * relative to the centre of mass instead of the body's origin misses its tolerance. A few tests do
 * not step at all and cover refused input, stored descriptions and parameter handles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/physics/KitTestSupport.h"

namespace {

// Sixty steps make one simulated second, so step counts below read as time: 90 steps are 1.5 s and
// 600 are 10 s.
constexpr float kStep = 1.0f / 60;

// A failed step marks the test failed and leaves this helper only; the calling test goes on to its
// own checks.
void StepFor(KitWorld& world, int steps) {
  for (int i = 0; i < steps; ++i) ASSERT_TRUE(world.Step(kStep));
}

// A dynamic box whose centre of mass lies off its origin, so that the kit
// keeps Bullet's body in a frame of its own: joints must be placed in it.
KitRef<KitBody> MakeOffCentreBox(const Vector& position, const Vector& centre = Vector(0.3f, 0, 0),
                                 float mass = 1) {
  const Vector half(0.5f, 0.5f, 0.5f);
  KitRef<KitBoxShape> shape = Kit().CreateBox(half);
  KitBodyDesc desc = BoxDesc(shape.Get(), half, position, KitMotion::Dynamic, mass);
  // Set after BoxDesc has filled in the mass, so that only the centre changes. The default of 0.3
  // along x stays inside the half extent of 0.5.
  desc.mass.centreOfMass = centre;
  return Kit().CreateBody(desc);
}

// A null body stands for the world's anchor, whose pivots and axes are then in world coordinates.
// The parameters come in by value so that a caller can pass any joint's struct, or move in one it
// no longer needs. The result tests false when the kit refuses.
KitRef<KitConstraint> Make(KitBody* a, KitBody* b, KitConstraintParams params) {
  return Kit().CreateConstraint({a, b, std::move(params)});
}

float Distance(const Vector& a, const Vector& b) { return (a - b).Length(); }

// The angle of rotation q about axis (unit), for rotations about that axis.
float AngleAbout(const KitQuat& q, const Vector& axis) {
  // q and -q are the same rotation, so the sign is flipped to make w positive and the angle lands
  // between -pi and pi. For example z -0.247 with w -0.969 becomes 0.247 and 0.969, which gives 2
  // * 0.25 = 0.5 about z.
  const float sign = q.w < 0 ? -1.0f : 1.0f;
  return 2.0f * std::atan2(sign * Vector(q.x, q.y, q.z).Dot(axis), sign * q.w);
}

// Each case has one defect and is otherwise usable, so a refusal can be put down to that defect.
// The bodies are in no world: creating a joint does not need one.
TEST(KitConstraint, CreationRefusesWhatCannotMakeAJoint) {
  KitRef<KitBody> a = MakeBox(Vector(0, 0, 0));
  KitRef<KitBody> b = MakeBox(Vector(1, 0, 0));
  const float nan = std::nanf("");
  KitHingeParams zeroAxis;
  zeroAxis.axisA = Vector(0, 0, 0);
  KitWheelParams zeroSpin;
  zeroSpin.spinB = Vector(0, 0, 0);
  KitRagdollParams nanLimit;
  nanLimit.twistMax = nan;
  KitStiffSpringParams infiniteLength;
  infiniteLength.length = INFINITY;
  struct Case {
    const char* what;
    KitBody* a;
    KitBody* b;
    KitConstraintParams params;
  };
  const std::vector<Case> cases = {
      {"no bodies", nullptr, nullptr, KitBallAndSocketParams{}},
      {"one body twice", a.Get(), a.Get(), KitBallAndSocketParams{}},
      {"a pivot not a number", a.Get(), b.Get(), KitBallAndSocketParams{Vector(nan, 0, 0)}},
      {"a zero hinge axis", a.Get(), b.Get(), zeroAxis},
      {"a zero spin axis", a.Get(), b.Get(), zeroSpin},
      {"a limit not a number", a.Get(), nullptr, nanLimit},
      {"an infinite length", a.Get(), b.Get(), infiniteLength},
  };
  for (const Case& c : cases) {
    // A fresh scope for every case, so that the count below covers this one refusal: exactly one
    // report, neither silence nor a second one.
    ReportScope reports;
    EXPECT_FALSE(Make(c.a, c.b, c.params)) << c.what;
    EXPECT_EQ(reports.reports->entries.size(), 1u) << c.what;
  }
  // What it takes: one body and the world's anchor, or two bodies.
  EXPECT_TRUE(Make(a.Get(), nullptr, KitBallAndSocketParams{}));
  // Either side may be the anchor, not just the second.
  EXPECT_TRUE(Make(nullptr, b.Get(), KitBallAndSocketParams{}));
  EXPECT_TRUE(Make(a.Get(), b.Get(), KitWheelParams{}));
}

TEST(KitConstraint, KeepsTheDescriptionItWasBuiltFrom) {
  KitRef<KitBody> a = MakeBox(Vector(0, 0, 0));
  KitPrismaticParams prismatic;
  // Length 3 on purpose: a description overwritten with the normalised axis would read back as (0,
  // 0, 1).
  prismatic.axisA = Vector(0, 0, 3);
  prismatic.minimum = -2;
  KitRef<KitConstraint> joint = Make(nullptr, a.Get(), prismatic);
  ASSERT_TRUE(joint);
  EXPECT_EQ(joint->GetType(), KitConstraintType::Prismatic);
  EXPECT_EQ(joint->GetBody(0), nullptr);
  EXPECT_EQ(joint->GetBody(1), a.Get());
  const KitPrismaticParams* kept = joint->GetParamsOf<KitPrismaticParams>();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->axisA, Vector(0, 0, 3));  // as given: the kit normalises inside
  EXPECT_EQ(kept->minimum, -2);
  // Never set above, so this is the struct's default, which leaves that end of the slide open.
  EXPECT_EQ(kept->maximum, FLT_MAX);
  // Asking for another joint's parameters answers null instead of misreading the stored ones.
  EXPECT_EQ(joint->GetParamsOf<KitHingeParams>(), nullptr);
  // A wrapper answers its joint's description.
  KitRef<KitBreakableConstraint> wrapper = Kit().CreateBreakableConstraint(*joint);
  ASSERT_TRUE(wrapper);
  EXPECT_EQ(wrapper->GetType(), KitConstraintType::Breakable);
  EXPECT_EQ(&wrapper->GetConstraint(), joint.Get());
  // The same address, not an equal copy: the wrapper hands out the description held by the joint
  // it wraps.
  EXPECT_EQ(wrapper->GetParamsOf<KitPrismaticParams>(), kept);
  // The threshold is an impulse squared, so 9 stands for an impulse of 3.
  wrapper->SetThresholdSquared(9);
  EXPECT_EQ(wrapper->GetThresholdSquared(), 9);
  ReportScope reports;
  // Wrappers do not nest: one that is already breakable is refused.
  EXPECT_FALSE(Kit().CreateBreakableConstraint(*wrapper));
}

TEST(KitConstraint, GenericParametersReadBackByHandle) {
  KitGenericParams generic;
  // Each setter returns a handle, and GetParameter gives back the floats stored under it: 3 for a
  // pivot, 9 for a basis, 2 for a limit.
  const int pivotA = generic.SetPivotA(Vector(1, 2, 3));
  const int basisB =
      generic.SetAngularBasisB(KitBasis::From(KitQuat::FromAxisAngle(Vector(0, 0, 1), 1.5707964f)));
  const int twist = generic.SetAngularLimit(0, -0.25f, 0.5f);
  // The angular axes are 0 to 2, so axis 3 is refused with -1.
  EXPECT_EQ(generic.SetAngularLimit(3, 0, 1), -1);
  ASSERT_EQ(generic.GetParameter(pivotA).size(), 3u);
  EXPECT_EQ(generic.GetParameter(pivotA)[2], 3);
  // Column by column: the first column is x turned a quarter about z.
  ASSERT_EQ(generic.GetParameter(basisB).size(), 9u);
  EXPECT_NEAR(generic.GetParameter(basisB)[0], 0, 1e-6f);
  EXPECT_NEAR(generic.GetParameter(basisB)[1], 1, 1e-6f);
  EXPECT_EQ(
      std::vector<float>(generic.GetParameter(twist).begin(), generic.GetParameter(twist).end()),
      (std::vector<float>{-0.25f, 0.5f}));
  // Three setters took effect above and the refused one added nothing, so handle 3 is empty, as is
  // the -1 that the refusal returned.
  for (int bad : {-1, 3, 100}) EXPECT_TRUE(generic.GetParameter(bad).empty());
  float minimum = 0, maximum = 0;
  EXPECT_TRUE(generic.GetAngularLimit(0, minimum, maximum));
  // Axis 1 was never limited, and the answer says so instead of reporting a made-up range.
  EXPECT_FALSE(generic.GetAngularLimit(1, minimum, maximum));
}

// Every joint holding one side to the world: the body's pivot stays on the
// anchor point while the body swings, whatever frame Bullet keeps it in.
TEST(KitConstraint, BallAndSocketHoldsThePivotToTheAnchor) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, -10, 0));
  // The pivot (-1, 0, 0) on a body at (1, 5, 0) lies at (0, 5, 0), right on the anchor, so the
  // joint starts out satisfied and any gap seen later comes from the stepping.
  KitRef<KitBody> box = MakeOffCentreBox(Vector(1, 5, 0));
  ASSERT_TRUE(world->AddBody(*box));
  KitRef<KitConstraint> joint =
      Make(box.Get(), nullptr, KitBallAndSocketParams{Vector(-1, 0, 0), Vector(0, 5, 0)});
  ASSERT_TRUE(world->AddConstraint(*joint));
  EXPECT_EQ(joint->GetWorld(), world.Get());
  EXPECT_EQ(world->GetConstraintCount(), 1);
  // A joint already in the world is refused a second time.
  EXPECT_FALSE(world->AddConstraint(*joint));
  // A push across the arm, so that the box swings out of the vertical plane as well as down.
  box->SetLinearVelocity(Vector(0, 0, 2));
  float lowest = 5;
  for (int i = 0; i < 120; ++i) {
    ASSERT_TRUE(world->Step(kStep));
    EXPECT_LT(Distance(box->GetTransform().Apply(Vector(-1, 0, 0)), Vector(0, 5, 0)), 0.02f);
    lowest = std::min(lowest, box->GetPosition().y);
  }
  EXPECT_LT(lowest, 4.5f);  // it swung down
}

TEST(KitConstraint, StiffSpringKeepsItsLength) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, -10, 0));
  KitRef<KitBody> a = MakeOffCentreBox(Vector(0, 5, 0));
  // The spring's pivots start at x 0.5 and 2.5, which is 2 apart, so the joint has to pull them in
  // to reach 1.5.
  KitRef<KitBody> b = MakeBox(Vector(3, 5, 0));
  ASSERT_TRUE(world->AddBody(*a));
  ASSERT_TRUE(world->AddBody(*b));
  // The length is the given one, not the distance the bodies start at.
  KitRef<KitConstraint> hold =
      Make(a.Get(), nullptr, KitBallAndSocketParams{Vector(0, 0, 0), Vector(0, 5, 0)});
  // The other joint pins the first box's origin at its starting point. Without it both boxes would
  // fall together and gravity would put no load on the spring.
  KitRef<KitConstraint> spring =
      Make(a.Get(), b.Get(), KitStiffSpringParams{Vector(0.5f, 0, 0), Vector(-0.5f, 0, 0), 1.5f});
  ASSERT_TRUE(world->AddConstraint(*hold));
  ASSERT_TRUE(world->AddConstraint(*spring));
  StepFor(*world, 180);
  const float length = Distance(a->GetTransform().Apply(Vector(0.5f, 0, 0)),
                                b->GetTransform().Apply(Vector(-0.5f, 0, 0)));
  EXPECT_NEAR(length, 1.5f, 0.02f);
}

TEST(KitConstraint, LimitedHingeTurnsOnlyAboutItsAxisWithinItsLimits) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> door = MakeOffCentreBox(Vector(0, 0, 0));
  ASSERT_TRUE(world->AddBody(*door));
  KitLimitedHingeParams hinge;
  hinge.axisA = Vector(0, 0, 1);
  // Twice the length of axisA, yet the same axis to the hinge.
  hinge.axisB = Vector(0, 0, 2);  // unit or not
  hinge.perpA = hinge.perpB = Vector(1, 0, 0);
  // The limits differ in size so that a mix-up of sign shows: the door turns the positive way, and
  // with the range mirrored it would stop near 0.25 and miss the 0.4 asked for below.
  hinge.minAngle = -0.25f;
  hinge.maxAngle = 0.5f;
  KitRef<KitConstraint> joint = Make(nullptr, door.Get(), hinge);
  ASSERT_TRUE(world->AddConstraint(*joint));
  // The 0.5 about x has to be taken out by the hinge. The 3 about z reaches the limit of 0.5 after
  // about 1/6 s, or 10 steps, so most of the run tests the stop.
  door->SetAngularVelocity(Vector(0.5f, 0, 3));
  float widest = 0;
  for (int i = 0; i < 120; ++i) {
    ASSERT_TRUE(world->Step(kStep));
    const KitQuat q = door->GetRotation();
    // Turned about z alone, and no further than the limit.
    EXPECT_NEAR(q.x, 0, 0.01f);
    EXPECT_NEAR(q.y, 0, 0.01f);
    widest = std::max(widest, AngleAbout(q, Vector(0, 0, 1)));
    EXPECT_LT(Distance(door->GetPosition(), Vector(0, 0, 0)), 0.01f);
  }
  // The lower bound proves that the door did swing; the upper one allows a slight overshoot of
  // 0.5.
  EXPECT_GT(widest, 0.4f);
  EXPECT_LT(widest, 0.55f);
}

TEST(KitConstraint, PrismaticSlidesAlongItsAxisWithinItsLimits) {
  for (bool limited : {true, false}) {
    // Gravity pulls equally along the slide and across it: the x part drives the box, the y part
    // has to be held by the joint.
    KitRef<KitWorld> world = MakeWorld(Vector(10, -10, 0));
    KitRef<KitBody> slider = MakeOffCentreBox(Vector(0, 0, 0));
    ASSERT_TRUE(world->AddBody(*slider));
    KitPrismaticParams params;  // B the anchor: the slide runs along world x
    params.axisB = Vector(2, 0, 0);
    params.axisA = Vector(1, 0, 0);
    if (limited) {
      params.minimum = -1;
      params.maximum = 2;
    }
    KitRef<KitConstraint> joint = Make(slider.Get(), nullptr, params);
    ASSERT_TRUE(world->AddConstraint(*joint));
    // 1.5 s. The limited box needs about 0.63 s to cover 2 m at 10 m/s², so by then it rests
    // against its stop.
    StepFor(*world, 90);
    const Vector at = slider->GetPosition();
    if (limited)
      EXPECT_NEAR(at.x, 2, 0.05f);
    else
      EXPECT_NEAR(at.x, 11.25f, 0.3f);  // 0.5 * 10 * 1.5^2: free fall along x
    EXPECT_NEAR(at.y, 0, 0.02f);
    EXPECT_NEAR(at.z, 0, 0.02f);
    // The box must not turn either: w near 1 means next to no rotation, although its mass is off
    // centre.
    EXPECT_NEAR(slider->GetRotation().w, 1, 1e-3f);
  }
}

TEST(KitConstraint, WheelSpinsFreelyAndRidesItsSuspension) {
  struct Case {
    float strength;
    float rest;  // where the wheel settles along the suspension
  };
  // Limits at +-0.25; a spring of 100 holds mass 1 under gravity 10 at -0.1.
  for (const Case& c : {Case{0, -0.25f}, Case{100, -0.1f}}) {
    KitRef<KitWorld> world = MakeWorld(Vector(0, -10, 0));
    KitRef<KitBody> chassis = MakeBox(Vector(0, 2, 0), Vector(1, 0.25f, 1), KitMotion::Fixed);
    // Off centre along the axle only: gravity gives it no torque to spin by.
    KitRef<KitBody> wheel = MakeOffCentreBox(Vector(2, 2, 0), Vector(0.1f, 0, 0));
    // With no damping, the spin of 5 checked at the end can only be lost through the joint.
    wheel->SetDamping(0, 0);
    ASSERT_TRUE(world->AddBody(*chassis));
    ASSERT_TRUE(world->AddBody(*wheel));
    KitWheelParams params;
    params.pivotB = Vector(2, 0, 0);  // clear of the chassis box
    params.spinA = params.spinB = Vector(1, 0, 0);
    params.suspensionB = params.steeringB = Vector(0, 1, 0);
    params.suspensionMin = -0.25f;
    params.suspensionMax = 0.25f;
    // At strength 0 nothing carries the wheel, so it sinks to the lower limit. At 100 it settles
    // where the spring balances the weight: 1 * 10 / 100 = 0.1 below the middle.
    params.suspensionStrength = c.strength;
    params.suspensionDamping = c.strength / 10;
    KitRef<KitConstraint> joint = Make(wheel.Get(), chassis.Get(), params);
    ASSERT_TRUE(world->AddConstraint(*joint));
    // 5 about the axle must survive; 2 about y, the steering axis, must be stopped.
    wheel->SetAngularVelocity(Vector(5, 2, 0));
    StepFor(*world, 240);
    EXPECT_NEAR(wheel->GetPosition().y, 2 + c.rest, 0.03f) << c.strength;
    EXPECT_NEAR(wheel->GetPosition().x, 2, 0.02f);
    EXPECT_NEAR(wheel->GetPosition().z, 0, 0.02f);
    // Spin about the axle is kept; turning the axle away is not.
    const Vector axle = wheel->GetRotation().Rotate(Vector(1, 0, 0));
    EXPECT_GT(axle.x, 0.999f);
    EXPECT_NEAR(wheel->GetAngularVelocity().x, 5, 0.1f);
    EXPECT_NEAR(wheel->GetAngularVelocity().y, 0, 0.05f);
  }
}

TEST(KitConstraint, RagdollLimitsTwistAndSwing) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> limb = MakeOffCentreBox(Vector(1, 0, 0));
  ASSERT_TRUE(world->AddBody(*limb));
  KitRagdollParams params;  // A the anchor at the origin, twist along x
  // Puts the limb's pivot at the origin, on the anchor, as the limb starts at x 1.
  params.pivotB = Vector(-1, 0, 0);
  params.coneHalfAngle = 0.3f;
  params.twistMin = -0.2f;
  params.twistMax = 0.2f;
  params.planeMin = -0.3f;
  params.planeMax = 0.3f;
  KitRef<KitConstraint> joint = Make(nullptr, limb.Get(), params);
  ASSERT_TRUE(world->AddConstraint(*joint));
  // Twist hard about x and swing about y at once.
  limb->SetAngularVelocity(Vector(4, 4, 0));
  float twist = 0, swing = 0;
  for (int i = 0; i < 120; ++i) {
    ASSERT_TRUE(world->Step(kStep));
    const KitQuat q = limb->GetRotation();
    const Vector axis = q.Rotate(Vector(1, 0, 0));
    // The angle between the limb's x axis and the world's. The cap is needed because rounding can
    // push axis.x just over 1, where acos gives NaN.
    swing = std::max(swing, std::acos(std::min(1.0f, axis.x)));
    // The twist: how far the limb's y axis turned about its own x axis.
    const Vector up = q.Rotate(Vector(0, 1, 0));
    // side and side x axis are where z and y would point without twist. With the axis along x they
    // are exactly z and y, and a limb turned 0.2 about x has up (0, cos 0.2, sin 0.2), which gives
    // atan2(sin 0.2, cos 0.2) = 0.2. This needs an axis that is not parallel to y, which holds for
    // swings this small.
    const Vector side = axis.Cross(Vector(0, 1, 0)).GetNormalized();
    twist = std::max(twist, std::fabs(std::atan2(up.Dot(side), up.Dot(side.Cross(axis)))));
    EXPECT_LT(Distance(q.Rotate(Vector(-1, 0, 0)) + limb->GetPosition(), Vector(0, 0, 0)), 0.02f);
  }
  EXPECT_GT(swing, 0.2f);
  // The cone allows 0.3; the rest is room for the limb to overshoot before it is pushed back. The
  // twist bound below likewise leaves 0.06 beyond its 0.2.
  EXPECT_LT(swing, 0.36f);
  EXPECT_LT(twist, 0.26f);
}

TEST(KitConstraint, BreakableJointBreaksOnceItsImpulseIsExceeded) {
  for (float strength : {0.05f, 100.0f}) {
    KitRef<KitWorld> world = MakeWorld(Vector(0, -10, 0));
    KitRef<KitBody> box = MakeBox(Vector(0, 5, 0));
    ASSERT_TRUE(world->AddBody(*box));
    KitRef<KitConstraint> joint =
        Make(box.Get(), nullptr, KitBallAndSocketParams{Vector(0, 0.5f, 0), Vector(0, 5.5f, 0)});
    KitRef<KitBreakableConstraint> wrapper = Kit().CreateBreakableConstraint(*joint);
    ASSERT_TRUE(wrapper);
    // Squared to match the setter: 0.05 becomes 0.0025, against about 0.028 for the squared
    // impulse of 1/6 that holds the box.
    wrapper->SetThresholdSquared(strength * strength);
    ASSERT_TRUE(world->AddConstraint(*wrapper));
    // The joint itself cannot enter a world while its wrapper is in one.
    EXPECT_FALSE(world->AddConstraint(*joint));
    std::vector<KitEvent> events;
    int broken = 0;
    for (int i = 0; i < 60; ++i) {
      ASSERT_TRUE(world->Step(kStep));
      world->DrainEvents(events);
      // This counts whatever the vector holds after a drain, so each drain has to replace the
      // previous contents; a leftover event would count the one break again.
      for (const KitEvent& e : events) {
        if (e.type != KitEventType::ConstraintBroken) continue;
        ++broken;
        EXPECT_EQ(e.constraint.Get(), wrapper.Get());
        EXPECT_EQ(e.a.Get(), box.Get());
      }
    }
    // Holding a mass of 1 against gravity takes about 1/6 per step.
    const bool weak = strength < 1;
    EXPECT_EQ(broken, weak ? 1 : 0) << strength;
    EXPECT_EQ(wrapper->IsBroken(), weak);
    // Free fall covers 0.5 * 10 * 1² = 5 m in this one second, all of the starting height, so a
    // joint that held on for several steps would leave the box above 0.
    if (weak)
      EXPECT_LT(box->GetPosition().y, 0);  // fell freely
    else
      EXPECT_NEAR(box->GetPosition().y, 5, 0.02f);
  }
}

TEST(KitConstraint, JointsGoWithTheirBodiesAndWorld) {
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitWorld> other = MakeWorld();
  KitRef<KitBody> a = MakeBox(Vector(0, 0, 0));
  KitRef<KitBody> b = MakeBox(Vector(2, 0, 0));
  ASSERT_TRUE(world->AddBody(*a));
  KitRef<KitConstraint> joint = Make(a.Get(), b.Get(), KitStiffSpringParams{{}, {}, 2});
  // Both bodies must be in the world.
  EXPECT_FALSE(world->AddConstraint(*joint));
  ASSERT_TRUE(world->AddBody(*b));
  // Neither body is in this other world.
  EXPECT_FALSE(other->AddConstraint(*joint));
  ASSERT_TRUE(world->AddConstraint(*joint));
  // Taking out one body takes its joint out of the world too, though the other body stays. The
  // joint object lives on through the reference held here.
  ASSERT_TRUE(world->RemoveBody(*b));
  EXPECT_EQ(world->GetConstraintCount(), 0);
  EXPECT_EQ(joint->GetWorld(), nullptr);
  // Stepping on with the remaining body shows that the world no longer works on the removed joint.
  StepFor(*world, 10);
  // A world that goes away takes its joints out first.
  ASSERT_TRUE(world->AddBody(*b));
  ASSERT_TRUE(world->AddConstraint(*joint));
  // Drops the last reference held here while the bodies and the joint live on, so their way back
  // to the world must be cleared and not left dangling.
  world = nullptr;
  EXPECT_EQ(joint->GetWorld(), nullptr);
  EXPECT_EQ(a->GetWorld(), nullptr);
}

// A body made fixed keeps no frame of its own; turned dynamic it gets its
// off-centre one, and the joints on it follow.
TEST(KitConstraint, JointsFollowABodyWhoseMotionChanges) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, -10, 0));
  const Vector half(0.5f, 0.5f, 0.5f);
  KitRef<KitBoxShape> shape = Kit().CreateBox(half);
  // Fixed at first, but with the off-centre mass already in the description, to be used once the
  // body turns dynamic.
  KitBodyDesc desc = BoxDesc(shape.Get(), half, Vector(1, 5, 0), KitMotion::Fixed);
  desc.mass.centreOfMass = Vector(0.4f, 0, 0);
  KitRef<KitBody> box = Kit().CreateBody(desc);
  ASSERT_TRUE(world->AddBody(*box));
  KitRef<KitConstraint> joint =
      Make(box.Get(), nullptr, KitBallAndSocketParams{Vector(-1, 0, 0), Vector(0, 5, 0)});
  ASSERT_TRUE(world->AddConstraint(*joint));
  // Done with the joint already in the world. If it kept its old frame, the pivot would be off by
  // the 0.4 of the mass centre, far more than the 0.02 allowed.
  ASSERT_TRUE(box->SetMotion(KitMotion::Dynamic));
  box->SetLinearVelocity(Vector(0, 0, 1));
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(world->Step(kStep));
    EXPECT_LT(Distance(box->GetTransform().Apply(Vector(-1, 0, 0)), Vector(0, 5, 0)), 0.02f);
  }
}

TEST(KitConstraint, GenericJointLocksPositionAndLimitsItsAxes) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> box = MakeOffCentreBox(Vector(0, 0, 0));
  ASSERT_TRUE(world->AddBody(*box));
  KitGenericParams generic;
  generic.SetPivotA(Vector(0, 0, 0));
  generic.SetPivotB(Vector(0, 0, 0));
  generic.ConstrainAllLinear();
  generic.SetAngularLimit(0, -0.1f, 0.1f);
  generic.SetAngularLimit(1, -0.1f, 0.1f);
  // Axis 2 turns freely.
  KitRef<KitConstraint> joint = Make(box.Get(), nullptr, std::move(generic));
  ASSERT_TRUE(world->AddConstraint(*joint));
  // 3 about x runs into the limit of axis 0, 3 about z is free. The push along y that follows has
  // to be absorbed by the locked position.
  box->SetAngularVelocity(Vector(3, 0, 3));
  box->SetLinearVelocity(Vector(0, 2, 0));
  float turned = 0;
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(world->Step(kStep));
    const KitQuat q = box->GetRotation();
    // Little tilt of the free axis, however far it turns about it.
    EXPECT_GT(q.Rotate(Vector(0, 0, 1)).z, std::cos(0.2f));
    const Vector x = q.Rotate(Vector(1, 0, 0));
    // The heading of the body's x axis in the xy plane. At 3 rad/s for one second it stays below
    // pi, where atan2 would wrap.
    turned = std::max(turned, std::fabs(std::atan2(x.y, x.x)));
    EXPECT_LT(box->GetPosition().Length(), 0.02f);
  }
  EXPECT_GT(turned, 1.5f);
}

// The kit's actions, stepped in a Bullet world.
TEST(KitActionTest, SpringSettlesAtItsRestLength) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> a = MakeBox(Vector(0, 0, 0));
  KitRef<KitBody> b = MakeOffCentreBox(Vector(4, 0, 0));
  ASSERT_TRUE(world->AddBody(*a));
  ASSERT_TRUE(world->AddBody(*b));
  // The pivots start at x 0.5 and 3.5, so the spring is stretched to 3 against a rest length of 1.
  KitSpringParams params{Vector(0.5f, 0, 0), Vector(-0.5f, 0, 0), 1, 20, 4};
  KitRef<KitSpringAction> spring = KitSpringAction::Create(*a, b.Get(), params);
  ASSERT_TRUE(spring);
  ASSERT_TRUE(world->AddAction(*spring));
  StepFor(*world, 600);
  EXPECT_NEAR(
      Distance(a->GetTransform().Apply(params.pivotA), b->GetTransform().Apply(params.pivotB)), 1,
      0.02f);
  // The pair's momentum stays zero: equal and opposite forces.
  EXPECT_LT((a->GetLinearVelocity() + b->GetLinearVelocity()).Length(), 1e-3f);
}

TEST(KitActionTest, SpringThatWorksOneWayLeavesTheOtherAlone) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> box = MakeBox(Vector(3, 0, 0));
  ASSERT_TRUE(world->AddBody(*box));
  KitSpringParams params{Vector(0, 0, 0), Vector(0, 0, 0), 1, 20, 0};
  params.onExtension = false;  // stretched to 3: no pull
  KitRef<KitSpringAction> spring = KitSpringAction::Create(*box, nullptr, params);
  ASSERT_TRUE(world->AddAction(*spring));
  StepFor(*world, 30);
  // Compared exactly: a spring that is off in this direction must apply no force at all, not just
  // a small one.
  EXPECT_EQ(box->GetPosition(), Vector(3, 0, 0));
}

TEST(KitActionTest, DashpotPullsItsPivotOntoTheAnchor) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> box = MakeBox(Vector(2, 0, 0));
  ASSERT_TRUE(world->AddBody(*box));
  // With no second body, the second pivot is a world point. The box starts about 3.6 away from it.
  KitRef<KitDashpotAction> dashpot = KitDashpotAction::Create(
      *box, nullptr, KitDashpotParams{Vector(0, 0, 0), Vector(0, 3, 0), 20, 6});
  ASSERT_TRUE(world->AddAction(*dashpot));
  StepFor(*world, 600);
  EXPECT_LT(Distance(box->GetPosition(), Vector(0, 3, 0)), 0.02f);
}

TEST(KitActionTest, AngularDashpotTurnsBToItsRotationInA) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> a = MakeBox(Vector(0, 0, 0), Vector(0.5f, 0.5f, 0.5f), KitMotion::Fixed);
  // The tilt makes the frame matter: a target taken in world axes, or multiplied in the other
  // order, would give a rotation outside the tolerance below.
  a->SetRotation(KitQuat::FromAxisAngle(Vector(1, 0, 0), 0.3f));
  KitRef<KitBody> b = MakeBox(Vector(3, 0, 0));
  ASSERT_TRUE(world->AddBody(*a));
  ASSERT_TRUE(world->AddBody(*b));
  const KitQuat target = KitQuat::FromAxisAngle(Vector(0, 1, 0), 0.5f);
  KitRef<KitAngularDashpotAction> dashpot =
      KitAngularDashpotAction::Create(*a, b.Get(), KitAngularDashpotParams{target, 4, 1});
  ASSERT_TRUE(world->AddAction(*dashpot));
  StepFor(*world, 600);
  const KitQuat want = a->GetRotation() * target;
  const KitQuat got = b->GetRotation();
  // The dot product of two unit quaternions is 1 or -1 when they are the same rotation, hence the
  // absolute value. Being 1e-4 short of 1 means an angle of about 0.028 rad.
  EXPECT_NEAR(std::fabs(want.x * got.x + want.y * got.y + want.z * got.z + want.w * got.w), 1,
              1e-4f);
}

TEST(KitActionTest, MotorDrivesTheSpinAboutItsAxis) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> box = MakeBox(Vector(0, 0, 0));
  box->SetRotation(KitQuat::FromAxisAngle(Vector(1, 0, 0), 1.5707964f));
  ASSERT_TRUE(world->AddBody(*box));
  // The axis is the body's z, which the rotation turns to world -y.
  KitRef<KitMotorAction> motor =
      KitMotorAction::Create(*box, KitMotorParams{Vector(0, 0, 1), 2, 3, true});
  ASSERT_TRUE(world->AddAction(*motor));
  // 5 s for the motor to bring the box from rest to its target of 2.
  StepFor(*world, 300);
  const Vector spin = box->GetAngularVelocity();
  EXPECT_NEAR(spin.x, 0, 0.01f);
  EXPECT_NEAR(spin.y, -2, 0.01f);
  EXPECT_NEAR(spin.z, 0, 0.01f);
}

TEST(KitActionTest, CreationRefusesValuesThatAreNotNumbers) {
  KitRef<KitBody> box = MakeBox(Vector(0, 0, 0));
  const float nan = std::nanf("");
  ReportScope reports;
  EXPECT_FALSE(KitSpringAction::Create(*box, nullptr, KitSpringParams{{}, {}, nan}));
  // The one case with no bad number: a body cannot be tied to itself.
  EXPECT_FALSE(KitDashpotAction::Create(*box, box.Get(), KitDashpotParams{}));
  EXPECT_FALSE(KitAngularDashpotAction::Create(*box, nullptr,
                                               KitAngularDashpotParams{KitQuat(nan, 0, 0, 1)}));
  EXPECT_FALSE(KitMotorAction::Create(*box, KitMotorParams{Vector(0, 0, 1), INFINITY}));
  // One report for each of the four refusals, gathered in a single scope.
  EXPECT_EQ(reports.reports->entries.size(), 4u);
}

}  // namespace
