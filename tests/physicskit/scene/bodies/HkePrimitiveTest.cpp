/*
 * Checks how the primitives of a scene's bodies become kit shapes. The first tests hand corner
 * lists straight to DetectBox; the rest import whole scenes and look at the shapes, the report and
 * the printed lines. A geometry found to be a box becomes a box shape, and otherwise the
 * primitive's convex flag chooses between a hull and a mesh that belongs to the geometry. A
 * primitive whose shape cannot be made is left out, and a body with no primitives left is not
 * created.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/physicskit/scene/SceneTestSupport.h"

namespace {

using hkewrite::Encoding;

std::vector<Vector> Corners(const Vector& low, const Vector& high) {
  return hkewrite::BoxGeometry("box", low, high).vertices;
}

TEST(HkeDetectBoxTest, FindsBoxesAndTheirFrames) {
  Vector half;
  KitTransform frame;
  ASSERT_TRUE(GeometricPrimitive::DetectBox(Corners(Vector(-1, -2, -3), Vector(1, 2, 3)), 0.01f,
                                            half, frame));
  ExpectNear(half, Vector(1, 2, 3));
  ExpectNear(frame.translation, Vector(0, 0, 0));
  // The frame carries the box's own corners onto the geometry's.
  ExpectNear(frame.Apply(Vector(1, 2, 3)), Vector(-1, -2, 3), 1e-5f);

  ASSERT_TRUE(GeometricPrimitive::DetectBox(Corners(Vector(4, -2, -3), Vector(6, 2, 3)), 0.01f,
                                            half, frame));
  // From 4 to 6 along x gives half extent 1 and centre 5; the other two axes are as before.
  ExpectNear(half, Vector(1, 2, 3));
  ExpectNear(frame.translation, Vector(5, 0, 0));

  // A box turned 30 degrees about y, corners in any order.
  const KitQuat turn = KitQuat::FromAxisAngle(Vector(0, 1, 0), 0.5235988f);
  std::vector<Vector> turned = Corners(Vector(-0.5f, -1, -2), Vector(0.5f, 1, 2));
  // The box is centred on the origin, so the turn leaves its centre there and the shift puts it at
  // (1, 1, 1).
  for (Vector& v : turned) v = turn.Rotate(v) + Vector(1, 1, 1);
  std::swap(turned[0], turned[5]);
  ASSERT_TRUE(GeometricPrimitive::DetectBox(turned, 0.01f, half, frame));
  std::vector<float> extents = {half.x, half.y, half.z};
  // Which axis of the frame gets which extent is left open, so the three are sorted before
  // comparing.
  std::sort(extents.begin(), extents.end());
  EXPECT_NEAR(extents[0], 0.5f, 1e-5f);
  EXPECT_NEAR(extents[1], 1, 1e-5f);
  EXPECT_NEAR(extents[2], 2, 1e-5f);
  ExpectNear(frame.translation, Vector(1, 1, 1));
}

TEST(HkeDetectBoxTest, RefusesWhatIsNotQuiteABox) {
  Vector half;
  KitTransform frame;
  std::vector<Vector> moved = Corners(Vector(-1, -2, -3), Vector(1, 2, 3));
  // The shift is half of the 0.01 passed below and is still refused, so that argument is not
  // simply the distance a corner may stray.
  moved[7].x += 0.005f;
  EXPECT_FALSE(GeometricPrimitive::DetectBox(moved, 0.01f, half, frame));

  std::vector<Vector> seven = Corners(Vector(-1, -1, -1), Vector(1, 1, 1));
  seven.pop_back();
  EXPECT_FALSE(GeometricPrimitive::DetectBox(seven, 0.01f, half, frame));
  std::vector<Vector> nine = Corners(Vector(-1, -1, -1), Vector(1, 1, 1));
  // The ninth point lies at the centre and leaves the outline unchanged; the count alone is enough
  // to refuse it.
  nine.push_back(Vector(0, 0, 0));
  EXPECT_FALSE(GeometricPrimitive::DetectBox(nine, 0.01f, half, frame));

  // A sheared box whose two shortest edges meet at an obtuse angle: the kit
  // box needs a rotation, which no skewed frame is.
  std::vector<Vector> sheared = Corners(Vector(0, 0, 0), Vector(1, 2, 3));
  // Corners at y = 2 move by -0.4 in x. The edge along y becomes (-0.4, 2, 0), whose dot product
  // with the x edge (1, 0, 0) is -0.4, hence the obtuse angle. The call below passes 1.0 in place
  // of 0.01, so the refusal does not hang on a tight value.
  for (Vector& v : sheared) v.x -= 0.2f * v.y;
  EXPECT_FALSE(GeometricPrimitive::DetectBox(sheared, 1.0f, half, frame));

  // Eight corners at one point, or four pairs.
  EXPECT_FALSE(
      GeometricPrimitive::DetectBox(std::vector<Vector>(8, Vector(1, 1, 1)), 0.01f, half, frame));
}

TEST(HkePrimitiveTest, GeometriesBecomeBoxesHullsOrMeshes) {
  hkewrite::Geometry moved = hkewrite::BoxGeometry("moved", Vector(-1, -2, -3), Vector(1, 2, 3));
  // The same shift that DetectBox refuses above, so this geometry must go on to a hull or a mesh.
  moved.vertices[7].x += 0.005f;
  hkewrite::Scene scene =
      SceneOf({}, {hkewrite::BoxGeometry("box", Vector(4, -2, -3), Vector(6, 2, 3)), moved,
                   hkewrite::BallGeometry("ball", 1), hkewrite::GridGeometry("grid", 2)});
  auto body = [](const std::string& name, hkewrite::Primitive p) {
    hkewrite::Body b;
    b.name = name;
    b.primitives.push_back(p);
    return b;
  };
  // The tests below pick bodies by position in this list: 0 and 1 are the boxes, 2 and 3 the moved
  // box, 4 the ball, 5 and 6 the grid. A new body belongs at the end, and the count below must
  // follow.
  scene.subspaces[0].collections[0].bodies = {
      body("box_concave", PrimitiveOver("box", 0, false)),
      body("box_convex", PrimitiveOver("box", 1, true)),
      body("moved_convex", PrimitiveOver("moved", 1, true)),
      body("moved_concave", PrimitiveOver("moved", 0, false)),
      body("ball", PrimitiveOver("ball", 1, true)),
      body("grid1", PrimitiveOver("grid", 0, false)),
      body("grid2", PrimitiveOver("grid", 0, false)),
  };
  for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, encoding));
    // An assert, since the lambda below dereferences the body and its first primitive without a
    // check.
    ASSERT_EQ(run.scene.CountRigidBodies(), 7);
    auto shape = [&](int i) -> const KitShape& {
      return *run.Body(i)->GetPrimitives()[0]->GetShape();
    };
    // The concave and the convex primitive both give a box, so the box test comes before the flag
    // has a say.
    for (int i : {0, 1}) {
      ASSERT_EQ(shape(i).GetType(), KitShapeType::Box);
      ExpectNear(static_cast<const KitBoxShape&>(shape(i)).GetHalfExtents(), Vector(1, 2, 3));
      // The box frame is composed into the primitive's transform, and the
      // body's shape is the box placed there.
      ExpectNear(run.Body(i)->GetPrimitives()[0]->GetTransform().translation, Vector(5, 0, 0));
      // The box's centre is at x = 5 and not at the body's origin, so the body holds a list with
      // the placed box and not the bare box.
      EXPECT_EQ(run.Body(i)->GetKitBody()->GetShape().GetType(), KitShapeType::List);
    }
    // Bodies 2 and 3 use the same geometry; only the convex flag makes one a hull and the other a
    // mesh.
    EXPECT_EQ(shape(2).GetType(), KitShapeType::ConvexVertices);
    EXPECT_EQ(shape(3).GetType(), KitShapeType::BvTree);
    const auto& hull = static_cast<const KitConvexHullShape&>(shape(4));
    ASSERT_EQ(hull.GetType(), KitShapeType::ConvexVertices);
    EXPECT_EQ(hull.GetVertices().size(), 26u);
    EXPECT_FLOAT_EQ(hull.GetRadius(), 0.01f);
    EXPECT_FALSE(hull.GetPlanes().empty());
    // The kit built the hull once, with its planes, and kept its faces for
    // the body's mass.
    ASSERT_NE(hull.GetFaces(), nullptr);
    EXPECT_FALSE(hull.GetFaces()->ends.empty());
    // Every primitive using a geometry as a mesh shares the geometry's mesh.
    EXPECT_EQ(&shape(5), run.scene.FindGeometry("grid")->GetMeshShape());
    EXPECT_EQ(&shape(6), &shape(5));
    // Addresses are compared, not contents: the body uses the shared mesh itself, with no list
    // around it, so a change to that mesh would reach both grid bodies.
    EXPECT_EQ(&run.Body(5)->GetKitBody()->GetShape(), &shape(5));
    // Geometries used only as boxes or hulls never build a mesh.
    EXPECT_EQ(run.scene.FindGeometry("ball")->GetMeshShape() != nullptr, false);
  }
}

TEST(HkePrimitiveTest, MovableConcavePrimitivesAreWarnedAndThickenTheirMesh) {
  // Mass 0 is the counterpart: the same concave grid gives no warning and its mesh keeps radius 0.
  for (float mass : {0.0f, 0.5f}) {
    hkewrite::Scene scene = SceneOf({}, {hkewrite::GridGeometry("grid", 1)});
    hkewrite::Body body;
    body.name = "plate";
    body.primitives.push_back(PrimitiveOver("grid", mass, false));
    scene.subspaces[0].collections[0].bodies = {body};
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, Encoding::kText));
    const bool warned = run.Reported(
        "Warning : Movable concave primitive. Notice that collisions between concave objects are "
        "not supported");
    EXPECT_EQ(warned, mass > 0);
    Geometry& grid = *run.scene.FindGeometry("grid");
    EXPECT_FLOAT_EQ(grid.GetMeshRadius(), mass > 0 ? 0.01f : 0);
    // The radius must reach the mesh that was built, not just the geometry's own value.
    EXPECT_FLOAT_EQ(grid.GetMeshShape()->GetRadius(), mass > 0 ? 0.01f : 0);
  }
}

TEST(HkePrimitiveTest, UnknownGeometriesMakeNoShape) {
  hkewrite::Geometry bad = hkewrite::BoxGeometry("bad", Vector(0, 0, 0), Vector(1, 1, 1));
  // The geometry has eight vertices, so index 99 points at none and the geometry cannot be used.
  bad.indices[4] = 99;
  hkewrite::Scene scene = SceneOf({}, {bad});
  hkewrite::Body missing;
  missing.name = "missing";
  // One primitive names a geometry the scene does not have, the other the one with the bad index.
  // Both give the same printed line, which is why it is expected twice.
  missing.primitives = {PrimitiveOver("nowhere", 1, false), PrimitiveOver("bad", 1, true)};
  scene.subspaces[0].collections[0].bodies = {missing, SphereBody("ball")};
  SceneImport run;
  run.Run(hkewrite::WriteScene(scene, Encoding::kBinary));
  std::vector<std::string> printed = run.Printed();
  EXPECT_EQ(printed, std::vector<std::string>(2, "Unknown geometry used in Geometric Primitive"));
  // Only the ball is left, so bodies after the dropped one move down an index.
  ASSERT_EQ(run.scene.CountRigidBodies(), 1);
  EXPECT_TRUE(run.Reported("No primitives found, this body will be ignored."));
}

TEST(HkePrimitiveTest, CollisionMasksAreReadFromVersion1350) {
  for (int32_t version : {1349, 1350}) {
    hkewrite::Body body = SphereBody("ball");
    body.primitives[0].collisionMask = 6;
    body.primitives[0].collisionsDisabled = true;  // stored, acted on by nothing
    hkewrite::Scene scene = SceneOf({body});
    scene.version = version;
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, Encoding::kText));
    const HkePrimitive& primitive = *run.Body(0)->GetPrimitives()[0];
    EXPECT_EQ(primitive.GetCollisionMask(), version >= 1350 ? 6 : 0);
    EXPECT_TRUE(primitive.AreCollisionsDisabled());
    // The body's filter word follows its primitive's mask: 6 from version 1350 on, and 0 in 1349,
    // where the mask is not read.
    EXPECT_EQ(run.Body(0)->GetKitBody()->GetFilterWord(), version >= 1350 ? 6u : 0u);
    EXPECT_TRUE(run.Printed().empty());
  }
}

TEST(HkePrimitiveTest, SpheresAreMadeAsReadAndTheKitRefusesWhatItCannotUse) {
  // The last argument is the radius; the 0 of "flat" is what the kit refuses.
  hkewrite::Scene scene = SceneOf({SphereBody("ball", 1, 0.75f), SphereBody("flat", 1, 0)});
  SceneImport run;
  run.Run(hkewrite::WriteScene(scene, Encoding::kText));
  ASSERT_EQ(run.scene.CountRigidBodies(), 1);
  // The lone sphere is the body's shape itself, without a list, which this unchecked cast depends
  // on.
  const auto& sphere = static_cast<const KitSphereShape&>(run.Body(0)->GetKitBody()->GetShape());
  EXPECT_FLOAT_EQ(sphere.GetRadius(), 0.75f);
  EXPECT_EQ(static_cast<const SphericalPrimitive&>(*run.Body(0)->GetPrimitives()[0]).GetRadius(),
            0.75f);
  // The dropped body still has its heading in the report, though no rigid body was made for it.
  EXPECT_TRUE(run.Reported("RIGIDBODY : flat"));
}

}  // namespace
