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
