#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/physics/BulletKit.h"
#include "platform/physics/KitMass.h"
#include "platform/physics/KitSphereTriangle.h"
#include "platform/physics/PhysicsKit.h"

namespace {

// A triangle in the plane y = 0 whose front is +y.
const Vector kP0(0, 0, 0), kP1(0, 0, 4), kP2(4, 0, 0);

TEST(KitSphereTriangleTest, ContactsComeFromTheFrontWithinTheReachOnly) {
  const KitTriangleData triangle = KitPrepareTriangle(kP0, kP1, kP2);
  ASSERT_FALSE(triangle.degenerate);
  const KitTransform place;  // identity
  // Reach = tolerance 0.25 + triangle 0.25 + sphere 0.5 = 1, exactly.
  struct Case {
    const char* what;
    Vector centre;
    bool touches;
  } cases[] = {
      {"above, within the reach", {1, 0.75f, 1}, true},
      {"exactly at the reach", {1, 1.0f, 1}, false},
      {"a hair closer", {1, 0.9999f, 1}, true},
      {"behind, overlapping", {1, -0.5f, 1}, false},
      {"behind, just under", {1, -0.0001f, 1}, false},
      {"beside an edge, within the reach", {-0.5f, 0.5f, 1}, true},
  };
  for (const Case& c : cases) {
    KitSphereContact contact;
    EXPECT_EQ(KitSphereTriangleContact(triangle, place, c.centre, 0.5f, 0.25f, 0.25f, contact),
              c.touches)
        << c.what;
  }
  KitSphereContact contact;
  ASSERT_TRUE(KitSphereTriangleContact(triangle, place, Vector(1, 0.6f, 1), 0.5f, 0.25f, 0.25f,
                                       contact));
  EXPECT_NEAR(contact.normal.y, 1.0f, 1e-6);
  EXPECT_NEAR(contact.distance, 0.6f - 0.75f, 1e-6);  // overlapping
  // Half-way between the triangle's surface (0.25) and the sphere's (0.1).
  EXPECT_NEAR(contact.position.y, 0.175f, 1e-6);

  // Placed: turned upside down, the front faces -y.
  KitTransform flipped;
  flipped.rotation = KitQuat(1, 0, 0, 0);  // half a turn about x
  EXPECT_FALSE(KitSphereTriangleContact(triangle, flipped, Vector(1, 0.5f, -1), 0.5f, 0, 0, contact));
  EXPECT_TRUE(KitSphereTriangleContact(triangle, flipped, Vector(1, -0.4f, -1), 0.5f, 0, 0, contact));
  EXPECT_NEAR(contact.normal.y, -1.0f, 1e-6);

  // The penetration test has no side and no tolerance.
  EXPECT_TRUE(KitSpherePenetratesTriangle(triangle, place, Vector(1, -0.7f, 1), 0.5f, 0.25f));
  EXPECT_FALSE(KitSpherePenetratesTriangle(triangle, place, Vector(1, 0.75f, 1), 0.5f, 0.25f));
}

TEST(KitSphereTriangleTest, DegenerateTrianglesAreTestedByTheirEdgesWithoutDividingByZero) {
  struct Case {
    const char* what;
    Vector p0, p1, p2;
    Vector centre;
    Vector nearest;
  } cases[] = {
      {"collinear", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1.5f, 0.5f, 0}, {1.5f, 0, 0}},
      {"two corners alike", {0, 0, 0}, {0, 0, 0}, {0, 0, 2}, {0, 0.5f, 1}, {0, 0, 1}},
      {"one point", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1.5f, 1}, {1, 1, 1}},
      {"too thin for float", {0, 0, 0}, {1e-20f, 0, 0}, {0, 0, 1e-20f}, {0, 0.5f, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const KitTriangleData triangle = KitPrepareTriangle(c.p0, c.p1, c.p2);
    EXPECT_TRUE(triangle.degenerate) << c.what;
    const Vector p = KitClosestPointOnTriangle(triangle, c.p0, c.p1, c.p2, c.centre);
    EXPECT_NEAR((p - c.nearest).Length(), 0.0f, 1e-6) << c.what;
    KitSphereContact contact;
    ASSERT_TRUE(KitSphereTriangleContact(triangle, KitTransform(), c.centre, 0.6f, 0, 0, contact))
        << c.what;
    EXPECT_TRUE(std::isfinite(contact.normal.x) && std::isfinite(contact.normal.y) &&
                std::isfinite(contact.normal.z) && std::isfinite(contact.distance))
        << c.what;
    EXPECT_NEAR(contact.normal.y, 1.0f, 1e-6) << c.what;
    EXPECT_NEAR(contact.distance, -0.1f, 1e-6) << c.what;
  }
  // A centre on a degenerate triangle has no direction: no contact, no NaN.
  const KitTriangleData line = KitPrepareTriangle({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
  KitSphereContact contact;
  EXPECT_FALSE(KitSphereTriangleContact(line, KitTransform(), {1, 0, 0}, 0.5f, 0, 0, contact));
}

// --- In a kit world --------------------------------------------------------------

class SphereOnMeshTest : public testing::TestWithParam<bool> {};

// A floor of two triangles (front up, or down when flipped) and bodies
// dropped on it: spheres rest on its front and fall through its back.
KitRef<KitBody> Floor(PhysicsKit& kit, bool flipped) {
  static const float vertices[] = {-5, 0, -5, 5, 0, -5, 5, 0, 5, -5, 0, 5};
  static const uint16_t up[] = {0, 2, 1, 0, 3, 2};  // (P1 - P0) x (P2 - P0) is +y
  static const uint16_t down[] = {0, 1, 2, 0, 2, 3};
  KitMeshDesc mesh;
  mesh.vertices = vertices;
  mesh.vertexCount = 4;
  mesh.indices = flipped ? down : up;
  mesh.triangleCount = 2;
  KitRef<KitMeshShape> shape = kit.CreateMesh(mesh);
  KitBodyDesc desc;
  desc.shape = shape.Get();
  desc.motion = KitMotion::Fixed;
  return kit.CreateBody(desc);
}

KitRef<KitBody> Ball(PhysicsKit& kit, std::vector<KitSphere> spheres, const Vector& at) {
  KitRef<KitShape> shape;
  if (spheres.size() == 1 && spheres[0].centre == Vector(0, 0, 0))
    shape = kit.CreateSphere(spheres[0].radius);
  else
    shape = kit.CreateMultiSphere(spheres);
  KitBodyDesc desc;
  desc.shape = shape.Get();
  desc.mass = KitSphereMass(0.5f, 1.0f);
  desc.transform.translation = at;
  desc.restitution = 0;
  return kit.CreateBody(desc);
}

TEST_P(SphereOnMeshTest, SpheresRestOnTheFrontAndFallThroughTheBack) {
  PhysicsKit& kit = GetBulletKit();
  const bool floorFirst = GetParam();
  for (bool flipped : {false, true}) {
    KitRef<KitWorld> world = kit.CreateWorld({});
    KitRef<KitBody> floor, ball;
    if (floorFirst) floor = Floor(kit, flipped);
    ball = Ball(kit, {{Vector(0, 0, 0), 0.5f}}, Vector(0.3f, 1.0f, 0.2f));
    if (!floorFirst) floor = Floor(kit, flipped);
    world->AddBody(*floor);
    world->AddBody(*ball);
    ball->SetReportContacts(true);
    int contacts = 0;
    std::vector<KitEvent> events;
    for (int i = 0; i < 120; ++i) {
      world->Step(1.0f / 60);
      world->DrainEvents(events);
      for (const KitEvent& e : events) {
        if (e.type != KitEventType::Contact) continue;
        ++contacts;
        // From b towards a: towards the ball when the ball is a; from the
        // floor's front towards the ball.
        const float away = e.a.Get() == ball.Get() ? e.normal.y : -e.normal.y;
        EXPECT_NEAR(away, flipped ? -1.0f : 1.0f, 1e-3);
      }
    }
    if (!flipped) {
      EXPECT_NEAR(ball->GetPosition().y, 0.5f, 0.05f);
      EXPECT_GT(contacts, 0);
    } else {
      // Through the back; the front only pushes it on as it leaves.
      EXPECT_LT(ball->GetPosition().y, -1.0f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothOrders, SphereOnMeshTest, testing::Bool());

TEST(KitSphereTriangleTest, OnlyTheTouchingSphereOfAMultiSphereMakesAContact) {
  PhysicsKit& kit = GetBulletKit();
  KitRef<KitWorld> world = kit.CreateWorld({});
  world->SetGravity(Vector(0, 0, 0));
  KitRef<KitBody> floor = Floor(kit, false);
  // Three spheres; only the middle one reaches down to the floor.
  KitRef<KitBody> ball = Ball(
      kit, {{Vector(-1, 0.5f, 0), 0.3f}, {Vector(0, 0, 0), 0.3f}, {Vector(1, 0.5f, 0), 0.3f}},
      Vector(0, 0.29f, 0));
  world->AddBody(*floor);
  world->AddBody(*ball);
  ball->SetReportContacts(true);
  world->Step(1.0f / 60);
  std::vector<KitEvent> events;
  world->DrainEvents(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].pointCount, 1);
  EXPECT_NEAR(events[0].position.x, 0.0f, 0.05f);
}

}  // namespace
