// One scene description written in both encodings (and their variants)
// imports into equal element trees and equal kit bodies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physicskit/scene/world/HkeMarkers.h"
#include "tests/physicskit/scene/SceneTestSupport.h"

namespace {

using hkewrite::Encoding;

// Equality is exact, with no tolerance: the helpers here expect a float to come out of the text
// form with the same value as out of the binary one.
void ExpectSameTransform(const KitTransform& a, const KitTransform& b) {
  EXPECT_EQ(a.rotation, b.rotation);
  EXPECT_EQ(a.translation, b.translation);
}

// The type check comes first because each case casts both shapes by a's type alone; its ASSERT
// returns before a wrong cast. The return leaves only this call, so a caller looping over children
// or bodies carries on.
void ExpectSameShape(const KitShape& a, const KitShape& b) {
  ASSERT_EQ(a.GetType(), b.GetType());
  switch (a.GetType()) {
    case KitShapeType::Sphere:
      EXPECT_EQ(static_cast<const KitSphereShape&>(a).GetRadius(),
                static_cast<const KitSphereShape&>(b).GetRadius());
      break;
    case KitShapeType::Box:
      EXPECT_EQ(static_cast<const KitBoxShape&>(a).GetHalfExtents(),
                static_cast<const KitBoxShape&>(b).GetHalfExtents());
      break;
    case KitShapeType::ConvexVertices: {
      const auto& ha = static_cast<const KitConvexHullShape&>(a);
      const auto& hb = static_cast<const KitConvexHullShape&>(b);
      // The four-iterator form of std::equal also compares lengths, so hulls with different vertex
      // counts fail here instead of reading past the shorter range.
      EXPECT_TRUE(std::equal(ha.GetVertices().begin(), ha.GetVertices().end(),
                             hb.GetVertices().begin(), hb.GetVertices().end()));
      EXPECT_EQ(ha.GetPlanes().size(), hb.GetPlanes().size());
      EXPECT_EQ(ha.GetRadius(), hb.GetRadius());
      break;
    }
    case KitShapeType::BvTree: {
      const auto& ma = static_cast<const KitMeshShape&>(a);
      const auto& mb = static_cast<const KitMeshShape&>(b);
      EXPECT_TRUE(std::equal(ma.GetVertices().begin(), ma.GetVertices().end(),
                             mb.GetVertices().begin(), mb.GetVertices().end()));
      // Equal counts must hold before the loop, which takes its bound from ma but indexes mb as
      // well.
      ASSERT_EQ(ma.GetTriangles().size(), mb.GetTriangles().size());
      for (size_t i = 0; i < ma.GetTriangles().size(); ++i) {
        EXPECT_EQ(ma.GetTriangles()[i].a, mb.GetTriangles()[i].a);
        EXPECT_EQ(ma.GetTriangles()[i].c, mb.GetTriangles()[i].c);
      }
      EXPECT_EQ(ma.GetRadius(), mb.GetRadius());
      break;
    }
    // A list is compared child by child in order, recursing for each shape, so nested lists are
    // followed too. The same children in another order count as different.
    case KitShapeType::List: {
      const auto& ca = static_cast<const KitCompoundShape&>(a);
      const auto& cb = static_cast<const KitCompoundShape&>(b);
      ASSERT_EQ(ca.GetChildCount(), cb.GetChildCount());
      for (int i = 0; i < ca.GetChildCount(); ++i) {
        ExpectSameTransform(ca.GetChildPlacement(i), cb.GetChildPlacement(i));
        ExpectSameShape(ca.GetChild(i), cb.GetChild(i));
      }
      break;
    }
    // A type with no case above fails even when both sides agree on it, so a new shape kind in the
    // sample scene needs its own comparison here rather than passing unchecked.
    default:
      ADD_FAILURE() << "unexpected shape type " << int(a.GetType());
  }
}

// The checks made directly here are EXPECTs, so one run reports every property that differs, not
// just the first.
void ExpectSameBody(const KitBody& a, const KitBody& b) {
  EXPECT_EQ(a.GetMotion(), b.GetMotion());
  const KitMassProperties& ma = a.GetMassProperties();
  const KitMassProperties& mb = b.GetMassProperties();
  EXPECT_EQ(ma.mass, mb.mass);
  EXPECT_EQ(ma.centreOfMass, mb.centreOfMass);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(ma.inertia[r][c], mb.inertia[r][c]);
  ExpectSameTransform(a.GetTransform(), b.GetTransform());
  EXPECT_EQ(a.GetLinearVelocity(), b.GetLinearVelocity());
  EXPECT_EQ(a.GetAngularVelocity(), b.GetAngularVelocity());
  EXPECT_EQ(a.GetFriction(), b.GetFriction());
  EXPECT_EQ(a.GetRestitution(), b.GetRestitution());
  EXPECT_EQ(a.GetFilterWord(), b.GetFilterWord());
  EXPECT_EQ(a.IsActive(), b.IsActive());
  ExpectSameShape(a.GetShape(), b.GetShape());
}

// The size checks are ASSERTs because the loops index b with a's bounds; a mismatch ends this
// comparison, while the caller still goes on to its next variant. ASSERT also needs a function
// returning void, as these helpers are.
void ExpectSameScene(const SceneImport& a, const SceneImport& b) {
  EXPECT_EQ(a.scene.GetName(), b.scene.GetName());
  EXPECT_EQ(a.scene.GetWorldScale(), b.scene.GetWorldScale());
  EXPECT_EQ(a.world->GetGravity(), b.world->GetGravity());
  ASSERT_EQ(a.scene.GetGeometries().size(), b.scene.GetGeometries().size());
  for (size_t i = 0; i < a.scene.GetGeometries().size(); ++i) {
    const Geometry& ga = *a.scene.GetGeometries()[i];
    const Geometry& gb = *b.scene.GetGeometries()[i];
    EXPECT_EQ(ga.GetName(), gb.GetName());
    EXPECT_TRUE(std::equal(ga.GetVertices().begin(), ga.GetVertices().end(),
                           gb.GetVertices().begin(), gb.GetVertices().end()));
    EXPECT_EQ(ga.GetTriangles().size(), gb.GetTriangles().size());
  }
  ASSERT_EQ(a.scene.GetMarkerLists().size(), b.scene.GetMarkerLists().size());
  for (size_t i = 0; i < a.scene.GetMarkerLists().size(); ++i) {
    const auto& la = a.scene.GetMarkerLists()[i]->GetMarkers();
    const auto& lb = b.scene.GetMarkerLists()[i]->GetMarkers();
    ASSERT_EQ(la.size(), lb.size());
    for (size_t m = 0; m < la.size(); ++m) {
      EXPECT_EQ(la[m]->GetName(), lb[m]->GetName());
      ExpectSameTransform(la[m]->GetTransform(), lb[m]->GetTransform());
    }
  }
  ASSERT_EQ(a.scene.CountRigidBodies(), b.scene.CountRigidBodies());
  for (int i = 0; i < a.scene.CountRigidBodies(); ++i) {
    const RigidBody& ra = *a.Body(i);
    const RigidBody& rb = *b.Body(i);
    // The nested helpers print no context of their own, so this trace tells which body a failed
    // transform or shape belongs to.
    SCOPED_TRACE(ra.GetName());
    EXPECT_EQ(ra.GetName(), rb.GetName());
    ExpectSameTransform(ra.GetFrameAdjustment(), rb.GetFrameAdjustment());
    ASSERT_EQ(ra.GetPrimitives().size(), rb.GetPrimitives().size());
    for (size_t p = 0; p < ra.GetPrimitives().size(); ++p) {
      const HkePrimitive& pa = *ra.GetPrimitives()[p];
      const HkePrimitive& pb = *rb.GetPrimitives()[p];
      // The type names are C strings, so this compares their characters; EXPECT_EQ would compare
      // the pointers.
      EXPECT_STREQ(pa.GetTypeName(), pb.GetTypeName());
      EXPECT_EQ(pa.GetName(), pb.GetName());
      EXPECT_EQ(pa.GetMass(), pb.GetMass());
      EXPECT_EQ(pa.GetCollisionMask(), pb.GetCollisionMask());
      ExpectSameTransform(pa.GetTransform(), pb.GetTransform());
    }
    ExpectSameBody(*ra.GetKitBody(), *rb.GetKitBody());
    // Each world is asked only about its own bodies, and the answers are compared by index. Every
    // ordered pair is covered, a body with itself included: 5 bodies give 25 comparisons.
    for (int j = 0; j < a.scene.CountRigidBodies(); ++j)
      EXPECT_EQ(a.world->IsCollisionEnabled(*ra.GetKitBody(), *a.Body(j)->GetKitBody()),
                b.world->IsCollisionEnabled(*rb.GetKitBody(), *b.Body(j)->GetKitBody()))
          << ra.GetName() << " with " << a.Body(j)->GetName();
  }
  // The reports differ only in the world's default name.
  std::vector<std::string> la = a.report.GetLines();
  std::vector<std::string> lb = b.report.GetLines();
  ASSERT_EQ(la.size(), lb.size());
  // Starting at 1 leaves out the text of the first line, though that line still counts in the size
  // check above. With no lines or just one, the loop does not run.
  for (size_t i = 1; i < la.size(); ++i) EXPECT_EQ(la[i], lb[i]);
  EXPECT_EQ(a.Printed(), b.Printed());
}

TEST(HkeEncodingTest, TextAndBinaryScenesImportAlike) {
  const hkewrite::Scene scene = hkewrite::SampleScene();
  SceneImport text;
  // The text import is the reference: each variant below is written from the same scene object and
  // compared with this one result.
  text.Run(hkewrite::WriteScene(scene, Encoding::kText));
  // This has to be fatal, since the checks below dereference bodies 0 to 2.
  ASSERT_EQ(text.scene.CountRigidBodies(), 5);
  EXPECT_TRUE(text.Printed().empty());
  // What makes the comparison mean something: the scene holds every kind.
  EXPECT_EQ(text.Body(0)->GetKitBody()->GetShape().GetType(), KitShapeType::BvTree);
  EXPECT_EQ(text.Body(1)->GetPrimitives()[0]->GetShape()->GetType(), KitShapeType::Box);
  EXPECT_EQ(text.Body(2)->GetKitBody()->GetShape().GetType(), KitShapeType::List);
  // This name and the one below contain a space, which would end a word in a text stream, so they
  // show that names come through the text form whole.
  EXPECT_EQ(text.scene.GetMarkerLists()[0]->GetMarkers()[0]->GetName(), "hand socket");
  EXPECT_EQ(text.Body(1)->GetName(), "Crate One");

  struct Variant {
    const char* what;
    Encoding encoding;
    // The initialisers below fill this by position: the first value selects CR LF line ends, the
    // second escaped keywords. Reordering those options would change what the variants test
    // without changing their labels.
    hkewrite::Options options;
  };
  const std::vector<Variant> variants = {
      {"binary", Encoding::kBinary, {}},
      {"binary, every keyword escaped", Encoding::kBinary, {false, true}},
      {"text with CR LF line ends", Encoding::kText, {true, false}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    // A fresh import for each variant keeps bodies, report lines and printed messages of one from
    // mixing with those of the next.
    SceneImport other;
    other.Run(hkewrite::WriteScene(scene, v.encoding, v.options));
    ExpectSameScene(text, other);
  }
}

}  // namespace
