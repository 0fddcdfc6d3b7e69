// Bodies that meet mesh triangles through a shell of their own
// (KitBodyDesc::meshContactRadius) beside bodies that meet the mesh's.

#include <gtest/gtest.h>

#include <vector>

#include "KitTestSupport.h"

namespace {

enum class Form { Box, OffCentreBox, Sphere };

struct ShellCase {
  const char* what;
  Form form;
  float contactRadius;  // what the body asks for
  float gap;            // where its surface comes to rest above the triangles
};

// Every body lies on one floor mesh of a 5 cm shell, in one world.
TEST(KitMeshContact, EachBodyRestsOnTheShellItMeetsTheMeshThrough) {
  const ShellCase cases[] = {
      {"a box on the mesh's shell", Form::Box, -1, 0.05f},
      {"a box on a 1 cm shell", Form::Box, 0.01f, 0.01f},
      {"a box on no shell", Form::Box, 0, 0},
      {"a box asking for more than the mesh's shell", Form::Box, 0.2f, 0.05f},
      {"a box with its mass off centre, on a 1 cm shell", Form::OffCentreBox, 0.01f, 0.01f},
      {"a box with its mass off centre, on the mesh's shell", Form::OffCentreBox, -1, 0.05f},
      {"a sphere on the mesh's shell", Form::Sphere, -1, 0.05f},
      {"a sphere on a 1 cm shell", Form::Sphere, 0.01f, 0.01f},
  };
  ReportScope reports;
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitBody> floor = AddFloor(*world, 24, 0.05f);
  ASSERT_EQ(floor->GetWorld(), world.Get());

  const Vector half(0.3f, 0.2f, 0.3f);
  const float sphereRadius = 0.25f;
  KitRef<KitBoxShape> box = Kit().CreateBox(half);
  KitRef<KitSphereShape> sphere = Kit().CreateSphere(sphereRadius);
  std::vector<KitRef<KitBody>> bodies;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ShellCase& c = cases[i];
    const Vector at(-10.0f + 2.5f * float(i), 0.5f, 0);
    KitBodyDesc desc = BoxDesc(box.Get(), half, at);
    if (c.form == Form::OffCentreBox) desc.mass.centreOfMass = Vector(0.1f, -0.05f, 0.1f);
    if (c.form == Form::Sphere) {
      desc.shape = sphere.Get();
      desc.mass = KitSphereMass(sphereRadius, 1);
    }
    desc.restitution = 0;
    desc.meshContactRadius = c.contactRadius;
    bodies.push_back(Kit().CreateBody(desc));
    ASSERT_TRUE(bodies.back()) << c.what;
    EXPECT_FLOAT_EQ(bodies.back()->GetMeshContactRadius(), c.contactRadius) << c.what;
    ASSERT_TRUE(world->AddBody(*bodies.back()));
  }
  for (int step = 0; step < 180; ++step) world->Step(1.0f / 60);

  for (size_t i = 0; i < std::size(cases); ++i) {
    const ShellCase& c = cases[i];
    const KitBody& body = *bodies[i];
    const float lowest = body.GetPosition().y - (c.form == Form::Sphere ? sphereRadius : half.y);
    EXPECT_NEAR(lowest, c.gap, 0.004f) << c.what;
  }
  // The mesh keeps its own shell for everything else.
  EXPECT_FLOAT_EQ(static_cast<const KitMeshShape&>(floor->GetShape()).GetRadius(), 0.05f);
  EXPECT_TRUE(reports.reports->entries.empty());
}

}  // namespace

namespace {

// A dynamic convex hull of a cube of the half extent and radius about its
// centre at `at`.
KitRef<KitBody> MakeHullCube(float half, float radius, const Vector& at, float sweptRadius = 0) {
  std::vector<Vector> points, corners;
  std::vector<Plane> planes;
  for (int i = 0; i < 8; ++i)
    points.push_back(Vector(i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half));
  if (!Kit().BuildHull(points, corners, planes)) return nullptr;
  KitRef<KitConvexHullShape> hull = Kit().CreateConvexHull(corners, planes, radius);
  KitBodyDesc desc;
  desc.shape = hull.Get();
  desc.mass = KitBoxMass(Vector(half, half, half), 30);
  desc.transform.translation = at;
  desc.friction = 0.5f;
  desc.restitution = 0.1f;
  desc.sweptRadius = sweptRadius;
  return Kit().CreateBody(desc);
}

// Hulls as small as 5 cm and as large as 60 cm, with no radius of their
// own or one, dropped onto a mesh of a 5 cm shell under the game's gravity
// land on the shell and lie on it (a small one within a centimetre of it,
// rocking on its first points as it lands). (Bullet's own algorithm passed over a
// triangle until a body came within a millimetre or so of the bare
// triangle, the shell not counted: bodies sank through the shell, were
// thrown back out and sank again, and the 5 cm one fell through.)
TEST(KitMeshContact, HullsOfEverySizeLandOnTheShellAndLieOnIt) {
  struct Drop {
    float half, radius;
  };
  const Drop drops[] = {{0.025f, 0}, {0.05f, 0}, {0.3f, 0}, {0.025f, 0.02f}, {0.3f, 0.05f}};
  ReportScope reports;
  for (const Drop& drop : drops) {
    SCOPED_TRACE(testing::Message() << "half " << drop.half << " radius " << drop.radius);
    KitRef<KitWorld> world = MakeWorld(Vector(0, -19.62f, 0));
    KitRef<KitBody> floor = AddFloor(*world, 24, 0.05f);
    const float reach = drop.half + drop.radius;  // from the centre to the underside
    KitRef<KitBody> body =
        MakeHullCube(drop.half, drop.radius, Vector(0.3f, 0.15f + reach, 0.3f), 0.5f * drop.half);
    ASSERT_TRUE(body);
    ASSERT_TRUE(world->AddBody(*body));
    float lowest = 1e9f, lastLowest = 1e9f;
    for (int step = 0; step < 120; ++step) {
      world->Step(1.0f / 60);
      const float underside = body->GetPosition().y - reach;
      lowest = std::min(lowest, underside);
      if (step >= 60) lastLowest = std::min(lastLowest, underside);
    }
    EXPECT_GT(lowest, 0.02f) << "reached into the shell";
    EXPECT_NEAR(lastLowest, 0.05f, 0.01f) << "lies on the shell";
    EXPECT_NEAR(body->GetPosition().x, 0.3f, 0.1f) << "and stays about where it landed";
  }
  EXPECT_TRUE(reports.reports->entries.empty());
}

// A body made reaching across a triangle comes out on the side of the
// triangle's plane its centre lies on, however deep it is (a centre on the
// plane: the triangle's front, up here); it is not pushed the shortest way
// out, which may be through. No gravity: it stops where it came out.
TEST(KitMeshContact, ABodyAcrossATriangleComesOutOnItsCentresSide) {
  struct Made {
    const char* what;
    float half, centre;  // the cube's half extent, its centre's height
    bool above;
  };
  const Made made[] = {
      {"a cube with its centre on the floor", 0.1f, 0, true},
      {"a cube with its centre just above it", 0.1f, 0.01f, true},
      {"a cube with its centre just below it", 0.1f, -0.01f, false},
      {"a small cube with its centre on the floor", 0.025f, 0, true},
      {"a small cube 2 cm into the floor", 0.025f, 0.005f, true},
      {"a large cube with its centre 5 cm above the floor", 0.4f, 0.05f, true},
      {"a box's size with its centre on the floor", 0.22f, 0, true},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.what);
    KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
    KitRef<KitBody> floor = AddFloor(*world, 24, 0.05f);
    // Here and there over the floor's triangles (about their shared edges
    // too).
    std::vector<KitRef<KitBody>> bodies;
    for (const float x : {0.3f, 2.5f, 4.45f, 6.7f})
      for (const float z : {0.3f, 3.5f, 6.8f}) {
        bodies.push_back(MakeHullCube(m.half, 0, Vector(x, m.centre, z)));
        ASSERT_TRUE(bodies.back());
        ASSERT_TRUE(world->AddBody(*bodies.back()));
      }
    for (int step = 0; step < 90; ++step) world->Step(1.0f / 60);
    for (const KitRef<KitBody>& body : bodies) {
      const float y = body->GetPosition().y;
      if (m.above)
        EXPECT_GT(y, m.half) << "out above the floor at " << body->GetPosition().x << " "
                             << body->GetPosition().z;
      else
        EXPECT_LT(y, -m.half) << "out below the floor at " << body->GetPosition().x << " "
                              << body->GetPosition().z;
    }
  }
}

}  // namespace
