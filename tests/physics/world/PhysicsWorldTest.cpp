#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

#include "physicskit/CollisionGroups.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/world/MeshGeometry.h"
#include "physics/world/PhysicsObjectLink.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "system/ORVSystem.h"
#include "tests/support/PhysicsObjectTokens.h"

namespace {

// The link records what the world asks of the numbered stand-in objects.
class RecordingObjects : public PhysicsObjectLink {
 public:
  std::vector<PhysicsObject*> players;
  std::vector<std::string> calls;
  bool HasPlayerController(const PhysicsObject* o) override {
    for (PhysicsObject* p : players)
      if (p == o) return true;
    return false;
  }
  void Tick(PhysicsObject* o, float seconds) override {
    calls.push_back("tick " + std::to_string(reinterpret_cast<uintptr_t>(o)) + " " +
                    Format(seconds));
  }
  void Destroy(PhysicsObject*) override {}
  static std::string Format(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", double(v));
    return text;
  }
};

class PhysicsWorldTest : public testing::Test {
 protected:
  void SetUp() override {
    previousEngine = GEngine;
    GEngine = &system;
    system.state = kStateSinglePlayer;
    previousLink = SetPhysicsObjectLink(&objects);
    physics.Init();
    world = physics.MakePhysicsWorld(nullptr, 5.0f, 0.3f);
  }
  void TearDown() override {
    delete world;
    SetPhysicsObjectLink(previousLink);
    GEngine = previousEngine;
  }

  ORVSystem system;
  ORVSystem* previousEngine = nullptr;
  RecordingObjects objects;
  PhysicsObjectLink* previousLink = nullptr;
  PhysicsEngine physics;
  PhysicsWorld* world = nullptr;
};

TEST_F(PhysicsWorldTest, ASinglePlayerStepFollowsTheFrameWithinItsClamp) {
  world->Impl().AddObject(ObjectToken(1));
  world->Impl().AddObject(ObjectToken(2));
  objects.players = {ObjectToken(2)};
  EXPECT_FALSE(world->Tick(1.0f)) << "paused";
  EXPECT_TRUE(objects.calls.empty());
  world->Start(true);

  // From a step of 0.1 the next is at most 3.5 times as long, and at least
  // a 3.5th: the player ticks with the step, the others with the frame.
  ASSERT_EQ(world->Impl().stepLength, 0.1f);
  EXPECT_TRUE(world->Tick(1.0f));
  EXPECT_FLOAT_EQ(world->Impl().stepLength, 0.35f);
  EXPECT_TRUE(world->Tick(0.01f));
  EXPECT_FLOAT_EQ(world->Impl().stepLength, 0.1f);
  const std::vector<std::string> expected = {"tick 2 0.35", "tick 1 1", "tick 2 0.1",
                                             "tick 1 0.01"};
  EXPECT_EQ(objects.calls, expected);

  // A frame of no time steps nothing.
  objects.calls.clear();
  EXPECT_TRUE(world->Tick(0));
  EXPECT_TRUE(objects.calls.empty());
  EXPECT_FLOAT_EQ(world->Impl().stepLength, 0.1f);
}

TEST_F(PhysicsWorldTest, MultiplayerFramesTakeWholeFixedSteps) {
  system.state = kStateServer;
  world->Start(true);
  world->Impl().AddObject(ObjectToken(1));
  ASSERT_EQ(physics.physicsFPS, 45);

  world->Impl().tickFraction = 0.5f;
  EXPECT_TRUE(world->TickWillMovePhysics(1.0f / 60));
  EXPECT_TRUE(world->Tick(1.0f / 60));  // x = 1.25
  EXPECT_EQ(world->GetPhysicsFrame(), 1u);
  EXPECT_NEAR(world->Impl().tickFraction, 0.25f, 1e-5f);
  EXPECT_NEAR(world->GetTickPart(), 0.25f / 45, 1e-6f);

  // 18 steps' worth is a stall: none taken, only the fraction kept.
  EXPECT_FALSE(world->Tick(0.4f));
  EXPECT_EQ(world->GetPhysicsFrame(), 1u);
  EXPECT_NEAR(world->Impl().tickFraction, 0.25f, 1e-4f);

  // No time, or not a number, changes nothing.
  EXPECT_FALSE(world->Tick(0));
  EXPECT_FALSE(world->Tick(std::nanf("")));
  EXPECT_NEAR(world->Impl().tickFraction, 0.25f, 1e-4f);

  // Less than a step: nothing but the remainder grows.
  EXPECT_FALSE(world->TickWillMovePhysics(0.01f));
  EXPECT_FALSE(world->Tick(0.01f));
  EXPECT_NEAR(world->Impl().tickFraction, 0.7f, 1e-4f);
  EXPECT_EQ(objects.calls.size(), 1u) << "the object without a controller ticks once a frame";
}

// A fixed floor of group 1 at y = 0, as a level's ground is.
KitRef<KitBody> AddFloor(PhysicsWorldImpl& impl) {
  PhysicsKit& kit = impl.Kit();
  KitRef<KitBoxShape> box = kit.CreateBox(Vector(50, 1, 50));
  KitBodyDesc desc;
  desc.shape = box.Get();
  desc.motion = KitMotion::Fixed;
  desc.transform.translation = Vector(0, -1, 0);
  desc.filterWord = 1;
  KitRef<KitBody> floor = kit.CreateBody(desc);
  impl.AddStaticMesh(*floor);
  return floor;
}

TEST_F(PhysicsWorldTest, ObjectBodiesOfEveryKindAreShapedByTheirSize) {
  PhysicsWorldImpl& impl = world->Impl();
  struct Case {
    uint32_t kind;
    int group;
    int spheres;  // 1: one sphere, else a compound of the stack and the foot ray
    int expectedGroup;
    float friction, restitution, offset;
  };
  for (const Case& c : {Case{1, -1, 1, 4, 0.5f, 0.9f, 0}, Case{2, -1, 3, 4, 0.5f, 0.4f, -1.1f},
                        Case{0, -1, 4, 4, 1.0f, 0, -1.1f}, Case{100, -1, 4, 23, 1.0f, 0, -1.1f},
                        Case{100, 22, 4, 22, 1.0f, 0, -1.1f}}) {
    SCOPED_TRACE(c.kind);
    Vector offset(9, 9, 9);
    KitRef<KitBody> body = impl.CreateObjectBody(offset, 1.0f, c.kind, c.group);
    ASSERT_TRUE(body);
    EXPECT_FLOAT_EQ(body->GetMass(), 80);
    EXPECT_EQ(int(body->GetFilterWord()), c.expectedGroup);
    EXPECT_FLOAT_EQ(body->GetFriction(), c.friction);
    EXPECT_FLOAT_EQ(body->GetRestitution(), c.restitution);
    EXPECT_TRUE(HasBodyProperty(*body, BodyPropertyKey::NoLineTrace));
    EXPECT_EQ(body->GetWorld(), nullptr);
    EXPECT_NEAR(offset.y, c.offset, 1e-5f);
    const KitShape& shape = body->GetShape();
    if (c.spheres == 1) {
      ASSERT_EQ(shape.GetType(), KitShapeType::Sphere);
      EXPECT_FLOAT_EQ(static_cast<const KitSphereShape&>(shape).GetRadius(), 1.1f);
    } else {
      ASSERT_EQ(shape.GetType(), KitShapeType::List);
      const auto& compound = static_cast<const KitCompoundShape&>(shape);
      ASSERT_EQ(compound.GetChildCount(), 2);
      const auto& stack = static_cast<const KitMultiSphereShape&>(compound.GetChild(0));
      EXPECT_EQ(int(stack.GetSpheres().size()), c.spheres);
      const auto& foot = static_cast<const KitRayShape&>(compound.GetChild(1));
      EXPECT_NEAR(foot.GetFrom().y, -0.96f, 1e-5f);
      EXPECT_NEAR(foot.GetTo().y, -1.1f, 1e-5f);
      if (c.kind == 100) {
        EXPECT_NEAR(stack.GetSpheres()[0].radius, 0.33f, 1e-5f);
        EXPECT_NEAR(stack.GetSpheres()[0].centre.y, -0.63f, 1e-5f);
        EXPECT_NEAR(stack.GetSpheres()[3].radius, 0.2f, 1e-5f);
        EXPECT_NEAR(stack.GetSpheres()[3].centre.y, 0.9f, 1e-5f);
      }
    }
  }
  Vector offset;
  EXPECT_FALSE(impl.CreateObjectBody(offset, 0, 1, -1));
  EXPECT_FALSE(impl.CreateObjectBody(offset, std::nanf(""), 1, -1));
  EXPECT_FALSE(impl.CreateObjectBody(offset, INFINITY, 1, -1));

  // Made underwater, a body is damped as the water says.
  physics.tweaks.underwater.raiseLinear = 2;
  physics.tweaks.underwater.raiseAngular = 4;
  impl.EnableUnderwater(true);
  KitRef<KitBody> wet = impl.CreateObjectBody(offset, 1.0f, 0, -1);
  EXPECT_FLOAT_EQ(wet->GetLinearDamping(), 0.5f);
  EXPECT_FLOAT_EQ(wet->GetAngularDamping(), 0.75f);
}

TEST_F(PhysicsWorldTest, ObjectBodiesFallOntoTheFloorAndRestOnIt) {
  PhysicsWorldImpl& impl = world->Impl();
  KitRef<KitBody> floor = AddFloor(impl);
  std::vector<KitRef<KitBody>> bodies;
  std::vector<Vector> offsets;
  const uint32_t kinds[] = {1, 2, 0, 100};
  for (int i = 0; i < 4; ++i) {
    Vector offset;
    KitRef<KitBody> body = impl.CreateObjectBody(offset, 1.0f, kinds[i], -1);
    ASSERT_TRUE(body);
    KitTransform place;
    place.translation = Vector(float(i) * 5, 3, 0);
    body->SetTransform(place);
    impl.GetKitWorld().AddBody(*body);
    bodies.push_back(body);
    offsets.push_back(offset);
  }
  for (int i = 0; i < 240; ++i) impl.StepKit(1.0f / 60);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kinds[i]);
    // On the floor, and still: the ball on its radius, the others standing
    // upright on the end of their foot ray, 1.1 below their centre.
    const KitBody& body = *bodies[size_t(i)];
    EXPECT_NEAR(body.GetPosition().y, 1.1f, 0.03f);
    EXPECT_GT(body.GetTransform().rotation.Rotate(Vector(0, 1, 0)).y, 0.98f) << "upright";
    EXPECT_LT(body.GetLinearVelocity().Length(), 0.5f);
  }
  EXPECT_TRUE(impl.OutOfWorldBodies().empty());
}

// A box mesh of 8 corners and 12 outward triangles, vertices of 32 bytes.
struct BoxMesh {
  std::vector<float> vertices;
  std::vector<uint16_t> indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                   2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  BoxMesh(float x, float y, float z) {
    for (int i = 0; i < 8; ++i) {
      const float corner[8] = {i & 1 ? x : 0, i & 2 ? y : 0, i & 4 ? z : 0, 0, 0, 0, 0, 0};
      vertices.insert(vertices.end(), corner, corner + 8);
    }
  }
  MeshBodySource Source(const char* name, float scale = 1) const {
    MeshBodySource source;
    source.geometry.vertices = vertices.data();
    source.geometry.vertexCount = int(vertices.size() / 8);
    source.geometry.indices = indices.data();
    source.geometry.indexCount = int(indices.size());
    source.scale = scale;
    source.name = name;
    source.creationName = "crates";
    return source;
  }
};

TEST_F(PhysicsWorldTest, MeshBodiesWeighAsTheirVolume) {
  PhysicsWorldImpl& impl = world->Impl();
  // A convex mesh of volume 0.1 reports 10 and weighs at least 30.
  const BoxMesh slab(1, 0.1f, 1);
  float reported = -1;
  KitRef<KitBody> hull = impl.CreateMeshBody(slab.Source("slab"), reported, 7, -1);
  ASSERT_TRUE(hull);
  EXPECT_NEAR(reported, 10, 1e-3f);
  EXPECT_NEAR(hull->GetMass(), 30, 1e-3f);
  EXPECT_EQ(hull->GetFilterWord(), 3u);
  EXPECT_FLOAT_EQ(hull->GetLinearDamping(), 0.05f);
  EXPECT_EQ(hull->GetShape().GetType(), KitShapeType::ConvexVertices);
  // The same mesh as kind 4 is the C variant: a second cache entry.
  EXPECT_EQ(physics.hullCache.Count(), 1);
  ASSERT_TRUE(impl.CreateMeshBody(slab.Source("slab"), reported, 4, 22));
  EXPECT_EQ(physics.hullCache.Count(), 2);
  EXPECT_NE(physics.hullCache.Find("crates", "slab", true), nullptr);
  // At twice the scale the cached hull is rescaled: eight times the volume.
  ASSERT_TRUE(impl.CreateMeshBody(slab.Source("slab", 2), reported, 7, -1));
  EXPECT_NEAR(reported, 80, 1e-2f);
  EXPECT_EQ(physics.hullCache.Count(), 2);

  // A level mesh's hull is kept by its points, not its name: the same
  // points again (a level loaded again) reuse it with its mass; a mesh of
  // the same name with other points (another level's), or the same mesh at
  // another scale, gets a hull of its own.
  struct LevelCase {
    const BoxMesh* mesh;
    float scale;
    int hullsAfter;
    float reported;
  };
  const BoxMesh wide(2, 0.1f, 1);
  for (const LevelCase& c : {LevelCase{&slab, 1, 1, 10}, LevelCase{&slab, 1, 1, 10},
                             LevelCase{&wide, 1, 2, 20}, LevelCase{&slab, 2, 3, 80},
                             LevelCase{&slab, 1, 3, 10}}) {
    MeshBodySource source = c.mesh->Source("slab", c.scale);
    source.levelMesh = true;
    reported = -1;
    KitRef<KitBody> body = impl.CreateMeshBody(source, reported, 7, -1);
    ASSERT_TRUE(body);
    EXPECT_EQ(physics.hullCache.LevelHullCount(), c.hullsAfter);
    EXPECT_NEAR(reported, c.reported, 1e-2f);
    EXPECT_NEAR(body->GetMass(), std::max(c.reported, 30.0f), 1e-2f);
  }
  EXPECT_EQ(physics.hullCache.Count(), 2) << "level hulls are not named";

  // A concave (triangle mesh) body of volume 2 reports 200 and weighs 200.
  const BoxMesh block(2, 1, 1);
  KitRef<KitBody> mesh = impl.CreateMeshBody(block.Source("block"), reported, 8, -1);
  ASSERT_TRUE(mesh);
  EXPECT_NEAR(reported, 200, 1e-2f);
  EXPECT_NEAR(mesh->GetMass(), 200, 1e-2f);
  EXPECT_EQ(mesh->GetShape().GetType(), KitShapeType::BvTree);

  // The triangle kind: a plate of mass 10; vertices all within 0.004 of
  // each other give nothing.
  KitRef<KitBody> plate = impl.CreateMeshBody(block.Source("plate"), reported, 6, -1);
  ASSERT_TRUE(plate);
  EXPECT_EQ(plate->GetShape().GetType(), KitShapeType::Triangle);
  EXPECT_FLOAT_EQ(plate->GetMass(), 10);
  const BoxMesh speck(0.002f, 0.002f, 0.002f);
  reported = -1;
  EXPECT_FALSE(impl.CreateMeshBody(speck.Source("speck"), reported, 6, -1));
  EXPECT_EQ(reported, -1);
  EXPECT_FALSE(impl.CreateMeshBody(block.Source("block"), reported, 99, -1));
}

}  // namespace
