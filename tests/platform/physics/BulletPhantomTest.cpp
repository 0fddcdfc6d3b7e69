#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/platform/physics/KitTestSupport.h"

namespace {

KitTransform At(const Vector& position) {
  KitTransform t;
  t.translation = position;
  return t;
}

KitRef<KitBody> MakeSphere(const Vector& position, float radius,
                           KitMotion motion = KitMotion::Dynamic) {
  KitRef<KitSphereShape> shape = Kit().CreateSphere(radius);
  KitBodyDesc desc;
  desc.shape = shape.Get();
  desc.motion = motion;
  desc.mass = KitSphereMass(radius, 1);
  desc.transform.translation = position;
  return Kit().CreateBody(desc);
}

std::vector<KitBody*> Overlapping(const KitPhantom& phantom) {
  std::vector<KitBody*> out{nullptr};  // cleared by the call
  phantom.GetOverlapping(out);
  return out;
}

struct PhantomScene {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBoxShape> box = Kit().CreateBox(Vector(2, 2, 2));
  KitRef<KitPhantom> phantom = world->AddPhantom(*box, At(Vector(0, 0, 0)));
  std::vector<KitRef<KitBody>> bodies;
  KitBody& Add(KitRef<KitBody> body) {
    EXPECT_TRUE(world->AddBody(*body));
    bodies.push_back(body);
    return *body;
  }
};

TEST(KitPhantom, ListsTheMovableBodiesWhoseShapesOverlapIt) {
  PhantomScene s;
  ASSERT_TRUE(s.phantom);
  EXPECT_EQ(s.phantom->GetWorld(), s.world.Get());
  // Added in an order unlike their ids: the answer is by id.
  KitRef<KitBody> first = MakeBox(Vector(0, 0, 0));                                // deep inside
  KitRef<KitBody> second = MakeSphere(Vector(2.4f, 0, 0), 0.5f);                    // across a face
  KitRef<KitBody> keyframed = MakeBox(Vector(0, 1, 0), Vector(0.5f, 0.5f, 0.5f),
                                      KitMotion::Keyframed);
  KitBody& fixed = s.Add(MakeBox(Vector(0, -1, 0), Vector(0.5f, 0.5f, 0.5f), KitMotion::Fixed));
  // Its bounds meet the phantom's corner, its sphere does not.
  KitBody& corner = s.Add(MakeSphere(Vector(2.5f, 2.5f, 2.5f), 0.8f));
  KitBody& outside = s.Add(MakeBox(Vector(6, 0, 0)));
  KitBody& k = s.Add(keyframed);
  KitBody& b = s.Add(second);
  KitBody& a = s.Add(first);
  // Placements count at once, before any step.
  EXPECT_EQ(Overlapping(*s.phantom), (std::vector<KitBody*>{&a, &b, &k}));
  ASSERT_TRUE(s.world->Step(1.0f / 60));
  EXPECT_EQ(Overlapping(*s.phantom), (std::vector<KitBody*>{&a, &b, &k}));
  (void)fixed, (void)corner, (void)outside;
}

TEST(KitPhantom, StopsNothingAndIsSeenByNoQuery) {
  PhantomScene s;
  KitBody& falling = s.Add(MakeBox(Vector(0, 5, 0)));
  falling.SetLinearVelocity(Vector(0, -6, 0));
  for (int i = 0; i < 60; ++i) s.world->Step(1.0f / 60);
  // Straight through, at its own speed, and no contact with it reported.
  EXPECT_NEAR(falling.GetPosition().y, -1.0f, 1e-3f);
  EXPECT_FLOAT_EQ(falling.GetLinearVelocity().y, -6.0f);
  KitRayCollector ray;
  s.world->CastRay(Vector(-10, -1, 0), Vector(10, 3, 0), ray);
  EXPECT_EQ(ray.hit.body, nullptr);
  std::vector<KitBody*> found;
  s.world->QueryAabb(KitAabb{Vector(1, 1, 1), Vector(1.9f, 1.9f, 1.9f)}, found);  // the phantom only
  EXPECT_TRUE(found.empty());
}

TEST(KitPhantom, FollowsBodiesMovingAndChangingTheirMotion) {
  PhantomScene s;
  KitBody& crate = s.Add(MakeBox(Vector(0, 0, 0)));
  KitBody& wall = s.Add(MakeBox(Vector(1, 0, 0), Vector(0.5f, 0.5f, 0.5f), KitMotion::Fixed));
  s.world->Step(1.0f / 60);
  EXPECT_EQ(Overlapping(*s.phantom), (std::vector<KitBody*>{&crate}));
  crate.SetPosition(Vector(10, 0, 0));
  s.world->Step(1.0f / 60);
  EXPECT_TRUE(Overlapping(*s.phantom).empty());
  // Motion changes re-pair the bodies: the wall turns movable, the crate
  // (back inside) fixed.
  crate.SetPosition(Vector(-1, 0, 0));
  ASSERT_TRUE(wall.SetMotion(KitMotion::Dynamic));
  ASSERT_TRUE(crate.SetMotion(KitMotion::Fixed));
  s.world->Step(1.0f / 60);
  EXPECT_EQ(Overlapping(*s.phantom), (std::vector<KitBody*>{&wall}));
  // Removing the body takes it off the list at once.
  s.world->RemoveBody(wall);
  EXPECT_TRUE(Overlapping(*s.phantom).empty());
}

TEST(KitPhantom, AMovedPhantomFindsBodiesWhereItIs) {
  PhantomScene s;
  KitBody& far = s.Add(MakeBox(Vector(20, 0, 0)));
  s.world->Step(1.0f / 60);
  EXPECT_TRUE(Overlapping(*s.phantom).empty());
  s.phantom->SetTransform(At(Vector(19, 0, 0)));
  EXPECT_EQ(s.phantom->GetTransform().translation, Vector(19, 0, 0));
  EXPECT_EQ(Overlapping(*s.phantom), (std::vector<KitBody*>{&far}));
  s.world->Step(1.0f / 60);
  EXPECT_EQ(Overlapping(*s.phantom), (std::vector<KitBody*>{&far}));
  // A placement that is not usable leaves it where it was.
  KitTransform zero = At(Vector(0, 0, 0));
  zero.rotation = KitQuat(0, 0, 0, 0);
  s.phantom->SetTransform(zero);
  EXPECT_EQ(s.phantom->GetTransform().translation, Vector(19, 0, 0));
}

TEST(KitPhantom, CompoundsAreTestedByTheirPartsAndMeshesByTheirSurface) {
  PhantomScene s;
  // Two small boxes 6 apart: the compound's bounds cover the phantom when
  // it straddles it, its parts do not.
  KitRef<KitBoxShape> part = Kit().CreateBox(Vector(0.5f, 0.5f, 0.5f));
  const KitCompoundChild children[] = {{part.Get(), At(Vector(-3, 0, 0))},
                                       {part.Get(), At(Vector(3, 0, 0))}};
  KitRef<KitCompoundShape> pair = Kit().CreateCompound(children);
  KitBodyDesc desc = BoxDesc(pair.Get(), Vector(3.5f, 0.5f, 0.5f), Vector(0, 0, 0));
  KitBody& dumbbell = s.Add(Kit().CreateBody(desc));
  EXPECT_TRUE(Overlapping(*s.phantom).empty());
  dumbbell.SetPosition(Vector(1, 0, 0));  // the left part reaches in
  EXPECT_EQ(Overlapping(*s.phantom), (std::vector<KitBody*>{&dumbbell}));

  // A phantom of a floor mesh finds what crosses its surface.
  KitRef<KitMeshShape> floor = MakeFloorMesh(4);
  KitRef<KitPhantom> sheet = s.world->AddPhantom(*floor, At(Vector(0, 10, 0)));
  ASSERT_TRUE(sheet);
  KitBody& across = s.Add(MakeBox(Vector(0.2f, 10.2f, 0.2f)));
  KitBody& above = s.Add(MakeBox(Vector(0.2f, 10.6f, 0.2f), Vector(0.5f, 0.5f, 0.5f)));
  EXPECT_EQ(Overlapping(*sheet), (std::vector<KitBody*>{&across}));
  (void)above;
}

// A turned box phantom: what lies near its corners and faces is answered by
// the box as turned, whether a body is wholly inside, partly in or apart.
TEST(KitPhantom, ATurnedBoxAnswersByItsOwnAxes) {
  PhantomScene s;
  s.phantom->SetTransform(
      KitTransform{KitQuat::FromAxisAngle(Vector(0, 1, 0), 0.785398163f), Vector(0, 0, 0)});
  // Two spheres 1 apart, above the first's centre: the body's origin is not
  // in its shape.
  const KitSphere pair[] = {{Vector(0, 3, 0), 0.3f}, {Vector(0, 4, 0), 0.3f}};
  KitRef<KitMultiSphereShape> offset = Kit().CreateMultiSphere(pair);
  auto offsetBody = [&](const Vector& position) {
    KitBodyDesc desc = BoxDesc(offset.Get(), Vector(0.3f, 0.8f, 0.3f), position);
    return Kit().CreateBody(desc);
  };
  struct Case {
    const char* what;
    KitRef<KitBody> body;
    bool listed;
  };
  Case cases[] = {
      {"small sphere wholly inside, near a turned face", MakeSphere(Vector(0, 0, 2.5f), 0.2f), true},
      {"the same along x", MakeSphere(Vector(2.5f, 0, 0), 0.2f), true},
      {"sphere across a turned face", MakeSphere(Vector(2.6f, 0, 0), 0.5f), true},
      // Inside the box's bounds along the world's axes, outside the box.
      {"sphere off a turned edge", MakeSphere(Vector(1.6f, 0, 1.6f), 0.2f), false},
      {"box off a turned edge", MakeBox(Vector(1.8f, 0, 1.8f), Vector(0.3f, 0.3f, 0.3f)), false},
      {"spheres above the box, origin inside it", offsetBody(Vector(0, -0.5f, 0)), false},
      {"spheres reaching in from above", offsetBody(Vector(0, -1.2f, 0)), true},
  };
  std::vector<KitBody*> expected;
  for (Case& c : cases) {
    s.Add(c.body);
    if (c.listed) expected.push_back(c.body.Get());
  }
  std::sort(expected.begin(), expected.end(),
            [](const KitBody* a, const KitBody* b) { return a->GetId() < b->GetId(); });
  const std::vector<KitBody*> found = Overlapping(*s.phantom);
  for (const Case& c : cases)
    EXPECT_EQ(std::find(found.begin(), found.end(), c.body.Get()) != found.end(), c.listed)
        << c.what;
  EXPECT_EQ(found, expected);
}

TEST(KitPhantom, IgnoresTheWorldsCollisionFilter) {
  PhantomScene s;
  struct RefuseAll final : KitCollisionFilter {
    bool IsCollisionEnabled(const KitBody&, const KitBody&) const override { return false; }
  };
  KitRef<KitCollisionFilter> filter = KitRef<KitCollisionFilter>::Adopt(new RefuseAll);
  s.world->SetCollisionFilter(filter.Get());
  KitBody& a = s.Add(MakeBox(Vector(0, 0, 0)));
  s.world->Step(1.0f / 60);
  EXPECT_EQ(Overlapping(*s.phantom), (std::vector<KitBody*>{&a}));
}

TEST(KitPhantom, RefusalsAndTheEndOfItsWorld) {
  ReportScope reports;
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitBoxShape> box = Kit().CreateBox(Vector(1, 1, 1));
  KitTransform bad = At(Vector(0, NAN, 0));
  EXPECT_FALSE(world->AddPhantom(*box, bad));
  KitRef<KitPhantom> phantom = world->AddPhantom(*box, At(Vector(0, 0, 0)));
  ASSERT_TRUE(phantom);
  KitRef<KitWorld> other = MakeWorld();
  EXPECT_FALSE(other->RemovePhantom(*phantom));
  EXPECT_TRUE(world->RemovePhantom(*phantom));
  EXPECT_FALSE(world->RemovePhantom(*phantom));
  EXPECT_EQ(phantom->GetWorld(), nullptr);
  // The world's end leaves the phantom outside any world, overlapping
  // nothing, and the shape alive while the phantom is.
  KitRef<KitPhantom> kept = other->AddPhantom(*box, At(Vector(0, 0, 0)));
  KitRef<KitBody> inside = MakeBox(Vector(0, 0, 0));
  other->AddBody(*inside);
  other->Step(1.0f / 60);
  EXPECT_EQ(Overlapping(*kept).size(), 1u);
  other = nullptr;
  box = nullptr;
  EXPECT_EQ(kept->GetWorld(), nullptr);
  EXPECT_TRUE(Overlapping(*kept).empty());
  kept->SetTransform(At(Vector(1, 0, 0)));
  EXPECT_EQ(kept->GetTransform().translation, Vector(1, 0, 0));
}

}  // namespace
