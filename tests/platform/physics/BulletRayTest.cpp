#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "tests/platform/physics/KitTestSupport.h"

namespace {

void ExpectPointNear(const Vector& a, const Vector& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Admits everything except the bodies it is told to skip, and remembers
// what it was offered.
struct SkippingCollector : KitRayCollector {
  std::set<const KitBody*> skip;
  std::vector<const KitBody*> offered;
  bool Admit(const KitBody& body) override {
    offered.push_back(&body);
    return !skip.count(&body);
  }
};

// Unit boxes on the x axis at 2, 4 and 6, added to the world in the order given.
struct BoxesOnALine {
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitBody> boxes[3] = {MakeBox(Vector(2, 0, 0)), MakeBox(Vector(4, 0, 0)),
                              MakeBox(Vector(6, 0, 0))};
  explicit BoxesOnALine(std::initializer_list<int> order) {
    for (int i : order) world->AddBody(*boxes[i]);
  }
};

TEST(KitRayCollector, TheNearestAdmittedHitWinsWhateverTheOrder) {
  for (auto order : {std::initializer_list<int>{0, 1, 2}, {2, 1, 0}, {1, 2, 0}}) {
    BoxesOnALine s(order);
    SkippingCollector all;
    s.world->CastRay(Vector(0, 0, 0), Vector(10, 0, 0), all);
    EXPECT_EQ(all.hit.body, s.boxes[0].Get());
    EXPECT_NEAR(all.hit.fraction, 0.15f, 1e-4f);
    ExpectPointNear(all.hit.point, Vector(1.5f, 0, 0));
    ExpectPointNear(all.hit.normal, Vector(-1, 0, 0));
    EXPECT_EQ(all.hit.shapeKey, -1);

    SkippingCollector skipFirst;
    skipFirst.skip = {s.boxes[0].Get()};
    s.world->CastRay(Vector(0, 0, 0), Vector(10, 0, 0), skipFirst);
    EXPECT_EQ(skipFirst.hit.body, s.boxes[1].Get());
    EXPECT_NEAR(skipFirst.hit.fraction, 0.35f, 1e-4f);
  }
}

TEST(KitRayCollector, OnlyBodiesOnTheRayAreOffered) {
  BoxesOnALine s({0, 1, 2});
  KitRef<KitBody> aside = MakeBox(Vector(4, 5, 0));
  s.world->AddBody(*aside);
  SkippingCollector c;
  s.world->CastRay(Vector(0, 0, 0), Vector(10, 0, 0), c);
  EXPECT_EQ(std::count(c.offered.begin(), c.offered.end(), aside.Get()), 0);
  EXPECT_GE(c.offered.size(), 1u);
}

TEST(KitRayCollector, AMissLeavesTheCollectorAsItWas) {
  BoxesOnALine s({0, 1, 2});
  SkippingCollector c;
  s.world->CastRay(Vector(0, 3, 0), Vector(10, 3, 0), c);
  EXPECT_EQ(c.hit.body, nullptr);
  EXPECT_EQ(c.hit.fraction, 1.0f);

  // Everything refused: nothing is hit either.
  SkippingCollector none;
  none.skip = {s.boxes[0].Get(), s.boxes[1].Get(), s.boxes[2].Get()};
  s.world->CastRay(Vector(0, 0, 0), Vector(10, 0, 0), none);
  EXPECT_EQ(none.hit.body, nullptr);

  // A ray shortened by the caller stops short of the boxes.
  SkippingCollector shortRay;
  shortRay.hit.fraction = 0.1f;
  s.world->CastRay(Vector(0, 0, 0), Vector(10, 0, 0), shortRay);
  EXPECT_EQ(shortRay.hit.body, nullptr);
  EXPECT_EQ(shortRay.hit.fraction, 0.1f);
}

TEST(KitRayCollector, AnsweringFalseEndsTheCast) {
  BoxesOnALine s({0, 1, 2});
  struct FirstHit : KitRayCollector {
    int hits = 0;
    bool OnHit() override {
      ++hits;
      return false;
    }
  } first;
  s.world->CastRay(Vector(0, 0, 0), Vector(10, 0, 0), first);
  EXPECT_EQ(first.hits, 1);
  EXPECT_NE(first.hit.body, nullptr);
}

TEST(KitRay, NormalsAreInWorldSpaceAndFaceTheStart) {
  KitRef<KitWorld> world = MakeWorld();
  // A box turned 45 degrees about z: the ray down the y axis meets an edge
  // region; a box turned 90 degrees about y shows its x faces.
  KitRef<KitBoxShape> shape = Kit().CreateBox(Vector(1, 0.5f, 0.25f));
  KitBodyDesc desc = BoxDesc(shape.Get(), Vector(1, 0.5f, 0.25f), Vector(0, 0, 0));
  desc.transform.rotation = KitQuat::FromAxisAngle(Vector(0, 1, 0), std::numbers::pi_v<float> / 2);
  KitRef<KitBody> body = Kit().CreateBody(desc);
  world->AddBody(*body);
  // Turned, its long side runs along z: the x faces are 0.25 from the centre.
  KitRayCollector fromLeft;
  world->CastRay(Vector(-5, 0, 0), Vector(5, 0, 0), fromLeft);
  ASSERT_EQ(fromLeft.hit.body, body.Get());
  ExpectPointNear(fromLeft.hit.point, Vector(-0.25f, 0, 0), 1e-3f);
  ExpectPointNear(fromLeft.hit.normal, Vector(-1, 0, 0), 1e-3f);
  KitRayCollector fromFront;
  world->CastRay(Vector(0, 0, 5), Vector(0, 0, -5), fromFront);
  ExpectPointNear(fromFront.hit.point, Vector(0, 0, 1), 1e-3f);
  ExpectPointNear(fromFront.hit.normal, Vector(0, 0, 1), 1e-3f);
}

TEST(KitRay, MeshTrianglesAnswerFromBothSidesWithTheirIndex) {
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitBody> floor = AddFloor(*world, 4);
  KitRayCollector down;
  world->CastRay(Vector(0.25f, 5, -1.75f), Vector(0.25f, -5, -1.75f), down);
  ASSERT_EQ(down.hit.body, floor.Get());
  EXPECT_NEAR(down.hit.fraction, 0.5f, 1e-4f);
  ExpectPointNear(down.hit.normal, Vector(0, 1, 0));
  // Cell (x 2, z 0) of the 4 x 4 floor, its first triangle (x + z <= 1 in the cell).
  EXPECT_EQ(down.hit.shapeKey, 4);
  KitRayCollector up;
  world->CastRay(Vector(0.25f, -5, -1.75f), Vector(0.25f, 5, -1.75f), up);
  ExpectPointNear(up.hit.normal, Vector(0, -1, 0));
  EXPECT_EQ(up.hit.shapeKey, 4);
}

TEST(KitRay, OneBodyAloneCanBeCastAgainst) {
  KitRef<KitBody> near = MakeBox(Vector(2, 0, 0));
  KitRef<KitBody> far = MakeBox(Vector(4, 0, 0));
  KitRayHit hit;
  EXPECT_TRUE(far->CastRay(Vector(0, 0, 0), Vector(10, 0, 0), hit));  // in no world
  EXPECT_EQ(hit.body, far.Get());
  EXPECT_NEAR(hit.fraction, 0.35f, 1e-4f);
  // Only nearer hits replace what the hit already holds.
  EXPECT_TRUE(near->CastRay(Vector(0, 0, 0), Vector(10, 0, 0), hit));
  EXPECT_EQ(hit.body, near.Get());
  EXPECT_FALSE(far->CastRay(Vector(0, 0, 0), Vector(10, 0, 0), hit));
  EXPECT_EQ(hit.body, near.Get());
}

TEST(KitRay, CompoundChildrenAnswerWithTheirIndex) {
  KitRef<KitSphereShape> ball = Kit().CreateSphere(0.5f);
  KitRef<KitBoxShape> box = Kit().CreateBox(Vector(0.5f, 0.5f, 0.5f));
  const KitCompoundChild children[] = {{ball.Get(), KitTransform(KitQuat(), Vector(0, 0, 0))},
                                       {box.Get(), KitTransform(KitQuat(), Vector(3, 0, 0))}};
  KitRef<KitCompoundShape> compound = Kit().CreateCompound(children);
  KitBodyDesc desc;
  desc.shape = compound.Get();
  desc.mass = KitShapeMass(*compound, 2);  // off-centre: the kit wraps the compound
  KitRef<KitBody> body = Kit().CreateBody(desc);
  ASSERT_TRUE(body);
  KitRayHit hit;
  ASSERT_TRUE(body->CastRay(Vector(3, 5, 0), Vector(3, -5, 0), hit));
  EXPECT_EQ(hit.shapeKey, 1);
  ExpectPointNear(hit.point, Vector(3, 0.5f, 0), 1e-3f);
  hit = KitRayHit();
  ASSERT_TRUE(body->CastRay(Vector(0, 5, 0), Vector(0, -5, 0), hit));
  EXPECT_EQ(hit.shapeKey, 0);
}

}  // namespace
