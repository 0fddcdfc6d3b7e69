/*
 * Writes rigid bodies in the scene format, imports them again and compares the kit bodies that
 * come out with what was put in. The tests build the bodies in memory, turn them into text or
 * binary and run the bytes through a SceneImport. Bodies are then fetched by index in file order,
 * counting just those that were kept. Refused content shows up in the report and keywords out of
 * step show up as printed messages, so the two are checked apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/physicskit/scene/SceneTestSupport.h"
#include "tests/support/RecordingKit.h"

namespace {

using hkewrite::Encoding;

const KitShape& ShapeOf(const RigidBody& body) { return body.GetKitBody()->GetShape(); }

// Both bodies get the same velocities and surface values, so mass is the one setting that differs.
// A mass of 0 must reach the kit as an inverse mass of 0, and the velocity is dropped rather than
// stored on a body that cannot move.
TEST(HkeRigidBodyTest, BodiesWithoutMassAreFixedAndKeepNoVelocity) {
  hkewrite::Body still = SphereBody("still", 0);
  hkewrite::Body moving = SphereBody("moving", 2);
  for (hkewrite::Body* b : {&still, &moving}) {
    b->linearVelocity = Vector(1, 2, 3);
    b->angularVelocity = Vector(0, 0, 4);
    b->elasticity = 0.25f;
    b->staticFriction = 0.75f;
  }
  SceneImport run;
  run.Run(hkewrite::WriteScene(SceneOf({still, moving}), Encoding::kText));
  ASSERT_EQ(run.scene.CountRigidBodies(), 2);
  const KitBody& fixed = *run.Body(0)->GetKitBody();
  const KitBody& dynamic = *run.Body(1)->GetKitBody();
  EXPECT_EQ(fixed.GetMotion(), KitMotion::Fixed);
  EXPECT_EQ(fixed.GetInverseMass(), 0);
  EXPECT_EQ(fixed.GetLinearVelocity(), Vector(0, 0, 0));
  EXPECT_EQ(dynamic.GetMotion(), KitMotion::Dynamic);
  EXPECT_FLOAT_EQ(dynamic.GetMass(), 2);
  ExpectNear(dynamic.GetLinearVelocity(), Vector(1, 2, 3));
  ExpectNear(dynamic.GetAngularVelocity(), Vector(0, 0, 4));
  EXPECT_FLOAT_EQ(dynamic.GetRestitution(), 0.25f);
  EXPECT_FLOAT_EQ(dynamic.GetFriction(), 0.75f);
  EXPECT_EQ(run.world->GetBodyCount(), 2);
}

// The sphere stays where the scene put it whatever the displacement: the
// kit body's origin moves, and the shape moves back inside it.
TEST(HkeRigidBodyTest, DisplacementMovesTheBodyOriginNotTheShape) {
  struct Case {
    Vector displacement;
    Vector primitiveAt;
    bool wrapped;
  };
  // The two offsets on x bracket the tolerance: 0.0005 is ignored and leaves a bare sphere, while
  // 0.002 is kept and needs a list of one child to hold it.
  const std::vector<Case> cases = {
      {Vector(0, 0, 0), Vector(0, 0, 0), false},
      {Vector(0, 1, 0), Vector(0, 0, 0), true},
      {Vector(0, 0, 0), Vector(0.0005f, 0, 0), false},  // near enough to the identity
      {Vector(0, 0, 0), Vector(0.002f, 0, 0), true},
  };
  for (const Case& c : cases) {
    hkewrite::Body body = SphereBody("ball", 1, 0.5f);
    body.translation = Vector(10, 20, 30);
    // A quarter turn about z shows up a displacement applied in the wrong frame. The displacement
    // (0, 1, 0) turns into (-1, 0, 0), so the kit origin goes to (10, 20, 30) - (-1, 0, 0) = (11,
    // 20, 30), and the child placed at (0, 1, 0) brings the sphere back to (10, 20, 30).
    body.rotation = {1.5707964f, Vector(0, 0, 1)};
    body.displacement = c.displacement;
    body.primitives[0].translation = c.primitiveAt;
    SceneImport run;
    run.Run(hkewrite::WriteScene(SceneOf({body}), Encoding::kBinary));
    ASSERT_EQ(run.scene.CountRigidBodies(), 1);
    const RigidBody& rb = *run.Body(0);
    const KitTransform placed = rb.GetKitBody()->GetTransform();
    const KitShape& shape = ShapeOf(rb);
    if (!c.wrapped) {
      EXPECT_EQ(shape.GetType(), KitShapeType::Sphere);
      ExpectNear(placed.translation, Vector(10, 20, 30));
      continue;
    }
    ASSERT_EQ(shape.GetType(), KitShapeType::List);
    const auto& compound = static_cast<const KitCompoundShape&>(shape);
    ASSERT_EQ(compound.GetChildCount(), 1);
    EXPECT_EQ(compound.GetChild(0).GetType(), KitShapeType::Sphere);
    ExpectNear(compound.GetChildPlacement(0).translation, c.displacement + c.primitiveAt);
    // The body's frame adjustment maps scene points into the kit body.
    ExpectNear(rb.GetFrameAdjustment().Apply(Vector(1, 1, 1)), Vector(1, 1, 1) + c.displacement);
    // The sphere's centre in the world is the scene body's point primitiveAt.
    const KitTransform scene(placed.rotation, Vector(10, 20, 30));
    ExpectNear(placed.Apply(compound.GetChildPlacement(0).translation), scene.Apply(c.primitiveAt),
               1e-4f);
  }
}

TEST(HkeRigidBodyTest, SeveralPrimitivesMakeOneListInFileOrder) {
  hkewrite::Body body = SphereBody("pair", 1, 0.5f);
  hkewrite::Primitive second = body.primitives[0];
  second.name = "second";
  second.radius = 0.25f;
  second.mass = 3;
  second.translation = Vector(2, 0, 0);
  body.primitives.push_back(second);
  SceneImport run;
  run.Run(hkewrite::WriteScene(SceneOf({body}), Encoding::kText));
  const RigidBody& rb = *run.Body(0);
  ASSERT_EQ(ShapeOf(rb).GetType(), KitShapeType::List);
  const auto& list = static_cast<const KitCompoundShape&>(ShapeOf(rb));
  ASSERT_EQ(list.GetChildCount(), 2);
  EXPECT_FLOAT_EQ(static_cast<const KitSphereShape&>(list.GetChild(0)).GetRadius(), 0.5f);
  EXPECT_FLOAT_EQ(static_cast<const KitSphereShape&>(list.GetChild(1)).GetRadius(), 0.25f);
  EXPECT_EQ(list.GetChildPlacement(0).translation, Vector(0, 0, 0));
  EXPECT_EQ(list.GetChildPlacement(1).translation, Vector(2, 0, 0));
  // Masses add; the centre of mass is their weighted mean in the body's frame.
  const KitMassProperties& mass = rb.GetKitBody()->GetMassProperties();
  // 1 + 3 = 4, and the centre on x is (1 * 0 + 3 * 2) / 4 = 1.5.
  EXPECT_FLOAT_EQ(mass.mass, 4);
  ExpectNear(mass.centreOfMass, Vector(1.5f, 0, 0));
  ASSERT_EQ(rb.GetPrimitives().size(), 2u);
  EXPECT_EQ(rb.GetPrimitives()[1]->GetName(), "second");
}

TEST(HkeRigidBodyTest, PrimitivesWithoutMassAddNone) {
  hkewrite::Body body = SphereBody("ball", 2, 0.5f);
  body.primitives.push_back(body.primitives[0]);
  body.primitives[1].mass = 0;
  body.primitives[1].translation = Vector(0, 5, 0);
  body.displacement = Vector(0, 1, 0);
  SceneImport run;
  run.Run(hkewrite::WriteScene(SceneOf({body}), Encoding::kText));
  const KitMassProperties& mass = run.Body(0)->GetKitBody()->GetMassProperties();
  EXPECT_FLOAT_EQ(mass.mass, 2);
  ExpectNear(mass.centreOfMass, Vector(0, 1, 0));
  // A solid sphere has inertia 2/5 m r^2, here 0.4 * 2 * 0.25 = 0.2. That is about the centre of
  // mass: about the kit origin, one unit away on y, it would be larger by 2 * 1 * 1 = 2.
  EXPECT_NEAR(mass.inertia[0][0], 0.4f * 2 * 0.25f, 1e-5f);
}

// The first four bodies are refused and the fifth shows that this does not disturb what is read
// after them. A dropped body is in neither the scene nor the world, so the collision pair that
// names it cannot be resolved and is reported as well.
TEST(HkeRigidBodyTest, RefusedBodiesAreDroppedAndCannotBeNamed) {
  hkewrite::Body empty;
  empty.name = "empty";
  // 0.4 * 1e-30 * (1e-10)^2 = 4e-51, far below the smallest float, about 1.4e-45.
  hkewrite::Body tiny = SphereBody("tiny", 1e-30f, 1e-10f);  // inertia underflows to 0
  hkewrite::Body planar = SphereBody("planar");
  planar.primitives[0].kind = "PlanarPrimitive";
  hkewrite::Body odd = SphereBody("odd");
  odd.primitives[0].kind = "CapsulePrimitive";
  hkewrite::Scene scene = SceneOf({empty, tiny, planar, odd, SphereBody("kept")});
  scene.subspaces[0].collections[0].noCollisions = {{"empty", "kept"}};
  for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, encoding));
    ASSERT_EQ(run.scene.CountRigidBodies(), 1);
    EXPECT_EQ(run.Body(0)->GetName(), "kept");
    EXPECT_EQ(run.scene.GetSubspaces()[0]->FindRigidBody("empty"), nullptr);
    EXPECT_EQ(run.world->GetBodyCount(), 1);
    // Skipped content is counted in lines for text and in bytes for binary. The byte counts 71 and
    // 68 differ by 3, as do the lengths of the names planar and odd.
    const bool text = encoding == Encoding::kText;
    const std::vector<std::string> expected = {
        "   RIGIDBODY COLLECTION : collection",
        "      RIGIDBODY : empty",
        "         No primitives found, this body will be ignored.",
        "      RIGIDBODY : tiny",
        "         Invalid inertial tensor for rigid body, this body will be ignored.",
        "      RIGIDBODY : planar",
        "         Planar primitives not supported in Havok 2, primitive not imported.",
        "         Primitive not imported.",
        "         Unknown primitive type in rigid body",
        text ? "         16 lines/bytes jumped" : "         71 lines/bytes jumped",
        "         No primitives found, this body will be ignored.",
        "      RIGIDBODY : odd",
        "         Primitive not imported.",
        "         Unknown primitive type in rigid body",
        text ? "         16 lines/bytes jumped" : "         68 lines/bytes jumped",
        "         No primitives found, this body will be ignored.",
        "      Unknown rigidbody: empty in disabled collision pair.",
    };
    std::vector<std::string> lines = run.report.GetLines();
    lines.erase(lines.begin());  // the world's header
    EXPECT_EQ(lines, expected);
  }
}

// The lookup tries the name as given and then its lower case, but stored names are not lowered. So
// ARM finds arm, while LEG becomes leg, which does not equal the stored Leg.
TEST(HkeRigidBodyTest, NamesAreFoundExactlyOrByTheirLowerCase) {
  SceneImport run;
  run.Run(hkewrite::WriteScene(SceneOf({SphereBody("arm"), SphereBody("Leg")}), Encoding::kText));
  const Subspace& subspace = *run.scene.GetSubspaces()[0];
  EXPECT_EQ(subspace.FindRigidBody("arm"), run.Body(0));
  EXPECT_EQ(subspace.FindRigidBody("ARM"), run.Body(0));
  EXPECT_EQ(subspace.FindRigidBody("Leg"), run.Body(1));
  EXPECT_EQ(subspace.FindRigidBody("LEG"), nullptr);
  EXPECT_EQ(subspace.FindRigidBody("leg"), nullptr);
}

TEST(HkeRigidBodyTest, InactiveBodiesAreAddedAndThenPutToSleep) {
  hkewrite::Body sleeper = SphereBody("sleeper");
  sleeper.active = false;
  const std::string bytes =
      hkewrite::WriteScene(SceneOf({sleeper, SphereBody("awake")}), Encoding::kText);

  // The recording kit shows the order of the calls, and the second import below shows the state
  // they lead to. The kit is declared before the import that uses it, so it is destroyed after it.
  RecordingKit kit;
  SceneImport recorded(kit);
  recorded.Run(bytes);
  std::vector<std::string> calls;
  for (const std::string& call : kit.calls)
    if (call.rfind("AddBody", 0) == 0 || call.rfind("Deactivate", 0) == 0) calls.push_back(call);
  // The sleeper is put to sleep straight after it is added, not once the whole scene is in.
  EXPECT_EQ(calls, (std::vector<std::string>{"AddBody 1", "Deactivate 1", "AddBody 2"}));

  SceneImport run;
  run.Run(bytes);
  EXPECT_FALSE(run.Body(0)->GetKitBody()->IsActive());
  EXPECT_TRUE(run.Body(1)->GetKitBody()->IsActive());
  EXPECT_EQ(run.Body(0)->GetKitBody()->GetWorld(), run.world.Get());
}

// Disabling sets the top bit and keeps the rest of the mask, so 0x3 becomes 0x80000003. The second
// body carries that bit in its own mask, which cannot be told from a disabled body afterwards and
// is therefore reported.
TEST(HkeRigidBodyTest, DisabledCollisionsUseGroup32) {
  hkewrite::Body off = SphereBody("off");
  off.collisionsDisabled = true;
  off.primitives[0].collisionMask = 0x3;
  hkewrite::Body reserved = SphereBody("reserved");
  reserved.primitives[0].collisionMask = int32_t(0x80000001u);
  SceneImport run;
  run.Run(hkewrite::WriteScene(SceneOf({off, reserved}), Encoding::kText));
  EXPECT_EQ(run.Body(0)->GetKitBody()->GetFilterWord(), 0x80000003u);
  EXPECT_EQ(run.Body(1)->GetKitBody()->GetFilterWord(), 0x80000001u);
  EXPECT_TRUE(run.Reported(
      "In hkexport2, the disable all collions option is handled using bit 32 of the group "
      "collision filter."));
  EXPECT_TRUE(run.Reported(
      "You are using collision group 32 for one or more of your rigid bodies. This has been "
      "reserved for havok 2 import of disable all collisions."));
  EXPECT_FALSE(
      run.world->IsCollisionEnabled(*run.Body(0)->GetKitBody(), *run.Body(1)->GetKitBody()));
}

// Nothing printed means that the reader took just the keys the writer put out at that version. One
// key too many or too few would leave it out of step with the text.
TEST(HkeRigidBodyTest, DisplayBodiesAreReadByVersion) {
  for (int32_t version : {159, 160}) {
    hkewrite::Body body = SphereBody("shown");
    body.displayBody = "shown_mesh";
    hkewrite::Scene scene = SceneOf({body});
    scene.version = version;
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, Encoding::kText));
    EXPECT_EQ(run.scene.CountRigidBodies(), 1) << version;
    EXPECT_TRUE(run.Printed().empty()) << version;
  }
}

TEST(HkeRigidBodyTest, MisplacedEndKeywordsArePrinted) {
  hkewrite::Scene scene = SceneOf({SphereBody("ball")});
  std::string text = hkewrite::WriteScene(scene, Encoding::kText);
  // 14 is the length of END_RIGID_BODY. Only the closing keyword is spoiled, and the body's values
  // come before it.
  text.replace(text.find("END_RIGID_BODY"), 14, "END_RIGID_BOD");
  SceneImport run;
  run.Run(text);
  EXPECT_EQ(run.Printed(), std::vector<std::string>{"Unexpected token importing rigidbody"});
  EXPECT_EQ(run.scene.CountRigidBodies(), 1);  // kept all the same
}

}  // namespace
