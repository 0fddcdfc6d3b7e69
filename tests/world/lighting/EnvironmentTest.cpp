// Lighting environments: the point test with and without rotation, the
// light list and its counts, meshes and models placed into the environment
// holding their centre with their colour fades, the ambient colour and
// directional light an entity is lit by.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/math/Quaternion.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/lighting/Environment.h"

namespace {

// A placed environment over the box from lo to hi.
Environment* Placed(World& world, const Vector& lo, const Vector& hi) {
  auto* environment = new Environment;
  world.AddToKindTable(environment);
  world.AddEntity(environment);
  environment->localBox = BoundingBox((lo - hi) * 0.5f, (hi - lo) * 0.5f);
  environment->SetPosition((lo + hi) * 0.5f);
  environment->UpdateTransform(true);
  return environment;
}

// A level mesh (one of the kinds environments hold) around p.
WorldMesh* MeshAt(World& world, const Vector& p) {
  auto* mesh = new WorldMesh;
  mesh->localBox = BoundingBox(Vector(-0.5f, -0.5f, -0.5f), Vector(0.5f, 0.5f, 0.5f));
  world.AddEntity(mesh);
  mesh->SetPosition(p);
  mesh->UpdateTransform(true);
  return mesh;
}

TEST(Environment, PointTestWithAndWithoutRotation) {
  World world;
  // 10 long in x, 2 in y and z, centred at the origin.
  Environment* environment = Placed(world, Vector(-5, -1, -1), Vector(5, 1, 1));
  struct Case {
    Vector point;
    int expected;
  } straight[] = {{{0, 0, 0}, 1},
                  {{5, 1, 1}, 1} /* on a corner */,
                  {{4, 0, 0}, 1},
                  {{5.01f, 0, 0}, 0},
                  {{0, 0, -1.5f}, 0}};
  for (const Case& c : straight)
    EXPECT_EQ(environment->PointTest(c.point), c.expected) << c.point.x << " " << c.point.z;
  EXPECT_EQ(environment->volume.count, 0);

  // An eighth of a turn about y: of two points in the world box, mirror
  // images across the x axis, one lies along the turned box and one across
  // it, outside.
  environment->SetRotation(Quaternion(std::cos(0.392699f), 0, std::sin(0.392699f), 0));
  EXPECT_EQ(environment->volume.count, 6);
  const Vector along(3, 0, 3), across(3, 0, -3);
  EXPECT_TRUE(environment->worldBox.Contains(along));
  EXPECT_TRUE(environment->worldBox.Contains(across));
  EXPECT_EQ(environment->PointTest(along) + environment->PointTest(across), 1);
  EXPECT_EQ(environment->PointTest(Vector(0, 0, 0)), 1);
  // Turned back: only the box again.
  environment->SetRotation(Quaternion(-1, 0, 0, 0));
  EXPECT_EQ(environment->volume.count, 0);
}

TEST(Environment, LightListCountsEachEntry) {
  World world;
  Environment* environment = Placed(world, Vector(-1, -1, -1), Vector(1, 1, 1));
  auto* light = new Light;
  world.AddEntity(light);
  environment->AddLight(light);
  environment->AddLight(light);
  environment->AddLight(nullptr);
  EXPECT_EQ(environment->LightListSize(), 2);
  EXPECT_EQ(light->environmentCount, 2);
  environment->RemoveLight(light);
  EXPECT_EQ(environment->LightListSize(), 1);
  EXPECT_EQ(light->environmentCount, 1);
  EXPECT_TRUE(environment->ListsLight(light));

  // A light held by an environment lights only that environment's entities.
  light->SetType(Light::kDirectional);
  WorldMesh* inside = MeshAt(world, Vector(0, 0, 0));
  WorldMesh* outside = MeshAt(world, Vector(9, 0, 0));
  ASSERT_EQ(inside->environment, environment);
  inside->AddLight(light);
  outside->AddLight(light);
  EXPECT_EQ(inside->LightCount(), 1);
  EXPECT_EQ(outside->LightCount(), 0);

  // When the environment goes its entities and lights are let go.
  world.DeleteEntity(environment);
  EXPECT_EQ(inside->environment, nullptr);
  EXPECT_EQ(light->environmentCount, 0);
  outside->AddLight(light);
  EXPECT_EQ(outside->LightCount(), 1);
}

TEST(Environment, MeshesMoveBetweenEnvironmentsAndFade) {
  World world;
  Environment* first = Placed(world, Vector(-10, -1, -1), Vector(0, 1, 1));
  Environment* second = Placed(world, Vector(0.5f, -1, -1), Vector(10, 1, 1));
  first->transitionTime = 2.0f;
  second->transitionTime = 4.0f;
  first->switches = Environment::kAmbientOn;
  first->ambientColour = 0xFFFF0000;
  second->switches = Environment::kAmbientOn;
  second->ambientColour = 0xFF0000FF;

  WorldMesh* mesh = MeshAt(world, Vector(-5, 0, 0));
  EXPECT_EQ(mesh->environment, first);
  EXPECT_EQ(first->EntityCount(), 1);
  // The first placement takes the colour at once.
  float rgba[4];
  mesh->GetEnvironmentAmbient(rgba);
  EXPECT_EQ(std::vector<float>(rgba, rgba + 4), (std::vector<float>{1, 0, 0, 1}));

  // Into the second: a fade over its transition time toward blue.
  mesh->SetPosition(Vector(5, 0, 0));
  EXPECT_EQ(mesh->environment, second);
  EXPECT_EQ(first->EntityCount(), 0);
  EXPECT_EQ(mesh->ambientFadeTime, 4.0f);
  EXPECT_EQ(mesh->ambientFadeProgress, 0.0f);
  mesh->Tick(1.0f);  // a quarter of the way
  mesh->GetEnvironmentAmbient(rgba);
  EXPECT_NEAR(rgba[0], 0.75f, 1e-6f);
  EXPECT_NEAR(rgba[2], 0.25f, 1e-6f);
  mesh->Tick(1.0f);  // a third of what was left
  mesh->GetEnvironmentAmbient(rgba);
  EXPECT_NEAR(rgba[0], 0.5f, 1e-6f);
  EXPECT_NEAR(rgba[2], 0.5f, 1e-6f);
  mesh->Tick(2.0f);  // done: the target itself
  mesh->GetEnvironmentAmbient(rgba);
  EXPECT_EQ(std::vector<float>(rgba, rgba + 4), (std::vector<float>{0, 0, 1, 1}));

  // Out of every environment: the world's default (0xFF333333).
  mesh->SetPosition(Vector(50, 0, 0));
  EXPECT_EQ(mesh->environment, nullptr);
  mesh->Tick(100.0f);
  mesh->GetEnvironmentAmbient(rgba);
  EXPECT_NEAR(rgba[0], 0x33 / 255.0f, 1e-6f);

  // A mesh deleted while listed leaves the list.
  mesh->SetPosition(Vector(5, 0, 0));
  world.DeleteEntity(mesh);
  EXPECT_EQ(second->EntityCount(), 0);
}

TEST(Environment, DirectionalLightOfTheEntityAndItsFade) {
  World world;
  Light& sun = world.DefaultEnvironment().dirLight;
  sun.colour = 0xFFFFFFFF;
  sun.intensity = 1.0f;
  sun.SetDirection(Vector(0, -1, 0));
  Environment* cave = Placed(world, Vector(-1, -1, -1), Vector(1, 1, 1));
  cave->switches = Environment::kDirLightOn;
  cave->dirLight.colour = 0xFF000000;
  cave->dirLight.intensity = 0.0f;
  cave->transitionTime = 1.0f;

  WorldMesh* mesh = MeshAt(world, Vector(5, 0, 0));
  // Settled: the source light itself, and the entity's own copy matches it.
  EXPECT_EQ(mesh->GetEnvironmentDirLight(), &sun);
  mesh->ResetLights();
  ASSERT_EQ(mesh->LightCount(), 1);
  EXPECT_EQ(mesh->LightAt(0), &sun);

  mesh->SetPosition(Vector(0, 0, 0));
  ASSERT_EQ(mesh->environment, cave);
  mesh->Tick(0.5f);
  Light* fading = mesh->GetEnvironmentDirLight();
  ASSERT_NE(fading, &sun);
  ASSERT_NE(fading, &cave->dirLight);
  EXPECT_NEAR(fading->intensity, 0.5f, 1e-6f);
  EXPECT_EQ((fading->colour >> 16) & 0xFF, 127u);
  mesh->Tick(0.5f);
  EXPECT_EQ(mesh->GetEnvironmentDirLight(), &cave->dirLight);
  // No world: no light, and black.
  Entity loose;
  EXPECT_EQ(loose.GetEnvironmentDirLight(), nullptr);
  float rgba[4];
  loose.GetEnvironmentAmbient(rgba);
  EXPECT_EQ(std::vector<float>(rgba, rgba + 4), (std::vector<float>{0, 0, 0, 1}));
}

}  // namespace
