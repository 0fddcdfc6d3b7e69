// Models with their ragdolls, on the sample figure the build writes
// (Data/models/biped.*) in a world with physics: the ragdoll made when the
// figure loads, its joint boxes, ragdoll mode letting it fall limp onto a
// floor, a save taken while it lies there loading back with it lying there,
// gibs posed like their source, and what the physics layer asks of models.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/MessageSink.h"
#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/diagnostics/EngineLog.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/events/CollisionReporter.h"
#include "physics/lib/PlayerLibrary.h"
#include "physics/object/PhysicsObject.h"
#include "physics/ragdoll/RagdollDescription.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "physics/world/ModelJoints.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/CollisionGroups.h"
#include "render/model/AnimatedMesh.h"
#include "scene/model/Model.h"
#include "scene/model/ModelLinks.h"
#include "system/ORVSystem.h"
#include "tests/physics/ragdoll/RagdollTestSupport.h"
#include "tests/support/DamagedRecords.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/ScriptMessages.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/registry/ScriptEntities.h"
#include "worldlib/model/ModelRagdolls.h"

namespace {

constexpr float kStep = 1.0f / 45;

std::string Written(Model& model) {
  GMemFile file;
  EXPECT_TRUE(file.OpenGrowable("record", "", nullptr));
  EXPECT_TRUE(model.SaveEntity(&file));
  return std::string(reinterpret_cast<const char*>(file.GetPtr()), size_t(file.Tell()));
}

class ModelRagdollsTest : public testing::Test {
 protected:
  void SetUp() override {
    previousEngine = GEngine;
    GEngine = &system;
    system.state = kStateSinglePlayer;
    system.world = &level;
    GEngineLog.SetTerminal(false);
    SetDataFolder(VEX_BIN_DIR "/../Data/");
    bin = std::make_unique<ScopedDirectory>(VEX_BIN_DIR);
    physics.Init();
    world = physics.MakePhysicsWorld(&level, 5.0f, 0.3f);
    level.SetPhysicsWorld(world);
    figure = Make("figure");
    ASSERT_NE(figure, nullptr);
    ASSERT_NE(figure->GetMesh(), nullptr) << "Data/models/biped.zjmdl, written by the build";
  }
  void TearDown() override {
    // The world lets its physics world go (and destroys it) before its
    // models: their ragdolls are left without one.
    level.SetPhysicsWorld(nullptr);
    bin.reset();
    SetDataFolder(nullptr);
    GEngineLog.SetTerminal(true);
    system.world = nullptr;
    GEngine = previousEngine;
  }

  Model* Make(const char* name, const Vector& at = Vector(0, 0, 0)) {
    Entity* entity = level.CreateEntity(kEntityModel, "biped", name);
    if (!entity) return nullptr;
    entity->SetPositionAndRotation(at, Quaternion(1, 0, 0, 0));
    level.AddEntity(entity);
    return entity->AsModel();
  }
  void AddFloor() { ragdolltest::AddFloor(world->Impl()); }
  // The model's pose of this frame, its ragdoll's bodies keyed to it (they
  // enter the world at the model's first pose).
  static void Pose(Model& model) {
    model.ComputeFrameMatrix(model.frameMatrices, model.worldMatrix);
    GetModelLinks().AnimateRagdoll(model, model.frameMatrices);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      world->Impl().StepKit(kStep);
      world->Impl().WriteSimulatedJoints();
    }
  }
  // The lowest and highest place of the ragdoll's bodies.
  static void Heights(const Ragdoll& ragdoll, float& low, float& high) {
    low = FLT_MAX;
    high = -FLT_MAX;
    for (const RagdollBody& body : ragdoll.Physics()->bodies) {
      low = std::min(low, body.body->GetPosition().y);
      high = std::max(high, body.body->GetPosition().y);
    }
  }

  ORVSystem system;
  ORVSystem* previousEngine = nullptr;
  PhysicsEngine physics;
  World level;
  PhysicsWorld* world = nullptr;
  Model* figure = nullptr;
  std::unique_ptr<ScopedDirectory> bin;
};

TEST_F(ModelRagdollsTest, TheFigureGetsItsRagdollWhenItLoadsWithABoxPerRagdollJoint) {
  Ragdoll* ragdoll = ModelRagdollOf(*figure);
  ASSERT_NE(ragdoll, nullptr);
  ASSERT_EQ(ragdoll->Physics()->bodies.size(), 11u);
  EXPECT_FALSE(ragdoll->IsSimulating());
  const BindSkeleton& skeleton = figure->GetMesh()->skeleton;
  const int neck = skeleton.JointIndex("neck");
  ASSERT_GE(neck, 0);
  for (int j = 0; j < figure->joints.Size(); ++j) {
    const ModelJoint& joint = figure->joints[j];
    SCOPED_TRACE(skeleton.joints[j].name.AsChar());
    EXPECT_EQ(joint.inRagdoll, ragdoll->Joint_InRagdoll(j));
    if (!joint.inRagdoll) {
      EXPECT_GT(joint.box.min.x, joint.box.max.x) << "no box without a body";
      continue;
    }
    // Every ragdoll joint holds at least its own origin.
    EXPECT_LE(joint.box.min.x, joint.box.max.x);
    EXPECT_LE(joint.box.min.y, joint.box.max.y);
  }
  EXPECT_FALSE(figure->joints[neck].inRagdoll);
  // Its bodies await its first pose outside the world, and enter at it.
  const int made = world->Impl().GetKitWorld().GetBodyCount();
  for (const RagdollBody& body : ragdoll->Physics()->bodies) EXPECT_EQ(body.body->GetWorld(), nullptr);
  Pose(*figure);
  EXPECT_EQ(world->Impl().GetKitWorld().GetBodyCount(), made + 11);
  // Deleting the model takes its bodies out of the world.
  const int before = world->Impl().GetKitWorld().GetBodyCount();
  level.DeleteEntity(figure);
  figure = nullptr;
  EXPECT_EQ(world->Impl().GetKitWorld().GetBodyCount(), before - 11);
  EXPECT_TRUE(world->Impl().Ragdolls().empty());
}

TEST_F(ModelRagdollsTest, InRagdollModeTheFigureFallsLimpOntoTheFloorAndItsJointsFollow) {
  AddFloor();
  Ragdoll* ragdoll = ModelRagdollOf(*figure);
  ASSERT_NE(ragdoll, nullptr);
  // A rotating group, which meets the level's group 1 (group 6 does not).
  figure->SetRagdoll(true, 15);
  EXPECT_TRUE(ragdoll->IsSimulating());
  EXPECT_TRUE(figure->IsRagdoll());
  // The blast that threw it.
  ragdoll->SelfExplosion(Vector(0.5f, 0.2f, 0), 200, 4);
  Steps(45 * 8);
  float low, high;
  Heights(*ragdoll, low, high);
  EXPECT_GT(low, -0.05f) << "not through the floor";
  EXPECT_LT(high, 0.6f) << "lying, not standing";
  for (const RagdollBody& body : ragdoll->Physics()->bodies) {
    EXPECT_LT(body.body->GetLinearVelocity().Length(), 0.1f);
    // The model draws the joint where its body lies.
    const Matrix& m = figure->joints[int(body.joint)].matrix;
    const Matrix expected = body.jointOffset * MatrixOfPlacement(body.body->GetTransform());
    EXPECT_LT((m.GetRow(3) - expected.GetRow(3)).Length(), 1e-4f);
  }
  figure->SetRagdoll(false, 6);
  EXPECT_FALSE(ragdoll->IsSimulating());
  EXPECT_TRUE(ragdoll->IsPinned());
}

TEST_F(ModelRagdollsTest, ASaveTakenWhileTheFigureLiesLoadsBackWithItLyingThere) {
  AddFloor();
  Ragdoll* ragdoll = ModelRagdollOf(*figure);
  ASSERT_NE(ragdoll, nullptr);
  figure->SetRagdoll(true, 15);
  ragdoll->SelfExplosion(Vector(0.5f, 0.2f, 0), 200, 4);
  Steps(45 * 6);
  std::string record = Written(*figure);
  // Where the limbs lie and where the model draws them (the loaded model
  // takes the saved one's id, and with it its place in the world).
  std::vector<Vector> lying, drawn;
  for (const RagdollBody& body : ragdoll->Physics()->bodies) {
    lying.push_back(body.body->GetPosition());
    drawn.push_back(figure->joints[int(body.joint)].matrix.GetRow(3));
  }

  // A fresh figure, standing, as the loader makes it before the record.
  Model* loaded = Make("loaded", Vector(5, 0, 5));
  ASSERT_NE(loaded, nullptr);
  Ragdoll* other = ModelRagdollOf(*loaded);
  ASSERT_NE(other, nullptr);
  GMemFile in;
  ASSERT_TRUE(in.Open(record.data(), long(record.size()), false));
  in.Seek(long(RecordHeadLength(record)), SEEK_SET);
  ASSERT_TRUE(loaded->LoadEntity(&in));
  figure = nullptr;
  EXPECT_TRUE(loaded->IsRagdoll());
  EXPECT_TRUE(other->IsSimulating());
  const auto& back = other->Physics()->bodies;
  ASSERT_EQ(back.size(), lying.size());
  for (size_t i = 0; i < lying.size(); ++i) {
    EXPECT_LT((back[i].body->GetPosition() - lying[i]).Length(), 1e-5f) << i;
    EXPECT_LT((loaded->joints[int(back[i].joint)].matrix.GetRow(3) - drawn[i]).Length(), 1e-4f);
  }
  // It stays where it lies.
  Steps(45);
  float low, high;
  Heights(*other, low, high);
  EXPECT_GT(low, -0.05f);
  EXPECT_LT(high, 0.6f);
}

TEST_F(ModelRagdollsTest, ThrownLimpOntoAFloorItFallsAsleepAtTheGamesTicks) {
  AddFloor();
  Ragdoll* ragdoll = ModelRagdollOf(*figure);
  ASSERT_NE(ragdoll, nullptr);
  const auto& bodies = ragdoll->Physics()->bodies;
  const auto asleep = [&] {
    int count = 0;
    for (const RagdollBody& body : bodies) count += !body.body->IsActive();
    return count;
  };
  world->Start(true);
  // The game's ticks of 1/30 s (at which the kit's joints alone never let
  // the limbs fall still), longer and shorter ones.
  for (const float tick : {1.0f / 30, 1.0f / 20, 1.0f / 60}) {
    SCOPED_TRACE(1 / tick);
    figure->SetPositionAndRotation(Vector(0, 0, 0), Quaternion(1, 0, 0, 0));
    figure->SetRagdoll(false, 6);
    ++level.frameCounter;
    Matrix root;
    ASSERT_TRUE(figure->GetJointWorldMatrix(0, root));
    figure->SetRagdoll(true, 15);
    ragdoll->SelfExplosion(Vector(0.5f, 0.2f, 0), 200, 4);
    float seconds = 0;
    bool flying = true;
    for (; seconds < 8 && asleep() < int(bodies.size()); seconds += tick) {
      world->Tick(tick);
      // Thrown, it is awake until it has landed.
      if (seconds < 0.5f) flying = flying && asleep() == 0;
    }
    EXPECT_TRUE(flying);
    EXPECT_EQ(asleep(), int(bodies.size())) << "limbs still moving after 8 s";
    EXPECT_GT(seconds, 1.0f);
    EXPECT_LT(seconds, 5.0f) << "asleep, but late";
    float low, high;
    Heights(*ragdoll, low, high);
    EXPECT_GT(low, -0.05f) << "not through the floor";
    EXPECT_LT(high, 0.6f) << "lying, not standing";
    // Asleep it stays where it lies.
    std::vector<Vector> lying;
    for (const RagdollBody& body : bodies) lying.push_back(body.body->GetPosition());
    for (int i = 0; i < 30; ++i) world->Tick(tick);
    for (size_t i = 0; i < bodies.size(); ++i)
      EXPECT_EQ(bodies[i].body->GetPosition(), lying[i]) << i;
    // A push wakes it, and it settles again.
    ragdoll->ApplyPointImpulse(Vector(0, 0, 0), Vector(0, 400, 0));
    EXPECT_EQ(asleep(), 0);
    for (seconds = 0; seconds < 8 && asleep() < int(bodies.size()); seconds += tick) world->Tick(tick);
    EXPECT_EQ(asleep(), int(bodies.size())) << "pushed, it did not settle again";
  }
}

// Figures made limp side by side fall onto each other and the floor, and
// the heap settles and sleeps as one lone figure does (the kit puts their
// shared island to sleep, not each figure alone): every body of every
// figure, and of the gib lying against the first, asleep within the
// seconds a lone one takes and a few more, above the floor; and asleep the
// heap stays where it lies. The fixture's figure stands pinned at the
// origin, among the first heap.
TEST_F(ModelRagdollsTest, LimpFiguresOnEachOtherAndAGibAgainstOneSettleAndSleep) {
  AddFloor();
  world->Start(true);
  Pose(*figure);
  constexpr float kTick = 1.0f / 30;
  struct Heap {
    float spacing;
    int figures, columns;
  };
  int row = 0;
  for (const Heap& h : {Heap{0.78f, 8, 4}, Heap{1.9f, 15, 5}}) {
    SCOPED_TRACE(h.spacing);
    std::vector<Model*> heap;
    for (int i = 0; i < h.figures; ++i) {
      const Vector at(float(i % h.columns) * h.spacing, 0,
                      20.0f * float(row) + float(i / h.columns) * h.spacing);
      heap.push_back(Make(("heap" + std::to_string(row) + "_" + std::to_string(i)).c_str(), at));
      ASSERT_NE(heap.back(), nullptr);
    }
    ++row;
    ++level.frameCounter;
    for (Model* model : heap) model->ComputeFrameMatrix(model->frameMatrices, model->worldMatrix);
    // The gib comes posed as its figure, in the figure's place.
    Model* gib = GibModel(*heap[0], "biped", 15, "");
    ASSERT_NE(gib, nullptr);
    for (Model* model : heap) model->SetRagdoll(true, 15);
    heap.push_back(gib);
    const auto awake = [&] {
      int count = 0;
      for (Model* model : heap)
        for (const RagdollBody& body : ModelRagdollOf(*model)->Physics()->bodies)
          count += body.body->IsActive();
      return count;
    };
    float seconds = 0;
    for (; seconds < 12 && awake() > 0; seconds += kTick) world->Tick(kTick);
    EXPECT_EQ(awake(), 0) << "bodies still moving after 12 s";
    if (awake() > 0) continue;
    std::vector<Vector> lying;
    for (Model* model : heap) {
      float low, high;
      Heights(*ModelRagdollOf(*model), low, high);
      EXPECT_GT(low, -0.05f) << "not through the floor";
      EXPECT_LT(high, 1.2f) << "lying, not standing";
      for (const RagdollBody& body : ModelRagdollOf(*model)->Physics()->bodies)
        lying.push_back(body.body->GetPosition());
    }
    for (int i = 0; i < 30; ++i) world->Tick(kTick);
    size_t n = 0;
    for (Model* model : heap)
      for (const RagdollBody& body : ModelRagdollOf(*model)->Physics()->bodies)
        EXPECT_EQ(body.body->GetPosition(), lying[n++]);
  }
}

// A figure walking through a heap of limp ones, its ragdoll pinned and
// keyed to its walk, on a level's floor: its bodies jump from pose to pose
// and push what they meet out of their way; they never throw it. Keyed
// once a second (as a model the view has not drawn for a while is, or one
// seen again), the bodies went the second's way in one step, at 40 m/s,
// and threw limbs through the floor at up to 135 m/s.
TEST_F(ModelRagdollsTest, AWalkingFiguresPinnedBodiesPushTheLimpAsideNotThroughTheFloor) {
  ASSERT_TRUE(ragdolltest::AddMeshFloor(world->Impl()));
  world->Start(true);
  constexpr float kTick = 1.0f / 30;
  std::vector<Model*> heap;
  for (int i = 0; i < 8; ++i) {
    heap.push_back(Make(("limp" + std::to_string(i)).c_str(),
                        Vector(float(i % 4) * 0.78f, 0, float(i / 4) * 0.78f)));
    ASSERT_NE(heap.back(), nullptr);
  }
  ++level.frameCounter;
  for (Model* model : heap) model->SetRagdoll(true, 15);
  for (int i = 0; i < 150; ++i) world->Tick(kTick);

  const int walk = figure->LoadAnimation("walk", true, -1);
  ASSERT_GE(walk, 0);
  figure->ActivateAnimation(walk, true, 1, 0, false);
  const Quaternion towardsX(std::cos(0.7854f), 0, std::sin(0.7854f), 0);
  float fastest = 0, lowest = FLT_MAX, furthest = 0;
  // Across the heap and back, along its two rows, at the figure's pace.
  for (int i = 0; i < 30 * 10; ++i) {
    const float along = std::fmod(1.4f * kTick * float(i), 5.0f);
    figure->SetPositionAndRotation(Vector(along - 1.5f, 0, i < 150 ? 0.1f : 0.7f), towardsX);
    figure->Tick(kTick);
    ++level.frameCounter;
    if (i % 30 == 0) {
      figure->ComputeFrameMatrix(figure->frameMatrices, figure->worldMatrix);
      GetModelLinks().AnimateRagdoll(*figure, figure->frameMatrices);
    }
    world->Tick(kTick);
    for (Model* model : heap)
      for (const RagdollBody& body : ModelRagdollOf(*model)->Physics()->bodies) {
        fastest = std::max(fastest, body.body->GetLinearVelocity().Length());
        lowest = std::min(lowest, body.body->GetPosition().y);
        furthest = std::max(furthest, body.body->GetPosition().Length());
      }
  }
  EXPECT_LT(fastest, 5.0f) << "pushed at a walk's pace, not thrown";
  EXPECT_GT(lowest, 0.0f) << "on the floor, not through it";
  EXPECT_LT(furthest, 8.0f) << "aside, not out of the room";
}

TEST_F(ModelRagdollsTest, AGibTakesItsSourcesPoseAndFallsAsARagdoll) {
  figure->SetPositionAndRotation(Vector(2, 0, 1), Quaternion(std::cos(0.3f), 0, std::sin(0.3f), 0));
  figure->ComputeFrameMatrix(figure->frameMatrices, figure->worldMatrix);
  Model* gib = GibModel(*figure, "biped", 6, "");
  ASSERT_NE(gib, nullptr);
  EXPECT_TRUE(gib->IsRagdoll());
  Ragdoll* ragdoll = ModelRagdollOf(*gib);
  ASSERT_NE(ragdoll, nullptr);
  EXPECT_TRUE(ragdoll->IsSimulating());
  for (int j = 0; j < gib->frameMatrices.Size(); ++j) {
    const Vector a = gib->frameMatrices[j].GetRow(3), b = figure->frameMatrices[j].GetRow(3);
    EXPECT_LT((a - b).Length(), 1e-5f) << j;
  }
  // The bodies start where the source's joints are, without speed (the
  // source has no physics object and no joint was named).
  for (const RagdollBody& body : ragdoll->Physics()->bodies) {
    const Vector joint =
        (body.jointOffset * MatrixOfPlacement(body.body->GetTransform())).GetRow(3);
    EXPECT_LT((joint - figure->frameMatrices[int(body.joint)].GetRow(3)).Length(), 1e-3f);
    EXPECT_EQ(body.body->GetLinearVelocity(), Vector(0, 0, 0));
  }
  // A file that makes no model gives no gib.
  EXPECT_EQ(GibModel(*figure, "no such figure", 6, ""), nullptr);
}

// A gib moves on as its source moved: with the velocities of the source's
// physics object (which stops: the gib takes its place), else with those of
// the named joint of the source's limp ragdoll; every body of the gib alike.
TEST_F(ModelRagdollsTest, AGibTakesTheVelocitiesOfItsSourcesObjectElseOfTheNamedJoint) {
  const Vector linear(1.5f, 2, -0.5f), angular(0, 0.75f, 0);
  for (const bool byObject : {true, false}) {
    SCOPED_TRACE(byObject ? "the physics object's" : "the ragdoll joint's");
    Model* source = Make(byObject ? "moving" : "limp", Vector(3, 0.5f, 3));
    ASSERT_NE(source, nullptr);
    Vector expectedLinear, expectedAngular;
    PhysicsObject* object = nullptr;
    if (byObject) {
      // Physics objects are made only while the engine has its physics.
      system.physics = &physics;
      source->CreatePhysicsObject(1, 0.4f, 0, false);
      system.physics = nullptr;
      object = source->GetPhysicsObject();
      ASSERT_NE(object, nullptr);
      object->SetVel(linear);
      object->SetAngularVel(angular);
      expectedLinear = object->GetVel();
      expectedAngular = object->GetAngularVel();
    } else {
      source->SetRagdoll(true, 15);
      Ragdoll* ragdoll = ModelRagdollOf(*source);
      ASSERT_NE(ragdoll, nullptr);
      const int knee = source->GetJointIndex("knee_l");
      ASSERT_TRUE(ragdoll->Joint_InRagdoll(knee));
      ragdoll->Joint_SetVelocities(knee, linear, angular);
      expectedLinear = ragdoll->Joint_GetLinearVelocity(knee);
      expectedAngular = ragdoll->Joint_GetAngularVelocity(knee);
    }
    ASSERT_GT(expectedLinear.Length(), 1.0f);
    source->ComputeFrameMatrix(source->frameMatrices, source->worldMatrix);
    Model* gib = GibModel(*source, "biped", 15, "knee_l");
    ASSERT_NE(gib, nullptr);
    Ragdoll* ragdoll = ModelRagdollOf(*gib);
    ASSERT_NE(ragdoll, nullptr);
    for (const RagdollBody& body : ragdoll->Physics()->bodies) {
      EXPECT_LT((body.body->GetLinearVelocity() - expectedLinear).Length(), 1e-4f);
      EXPECT_LT((body.body->GetAngularVelocity() - expectedAngular).Length(), 1e-4f);
    }
    if (object) {
      EXPECT_FALSE(object->IsEnabled()) << "the gib moves on in its place";
    }
  }
}

// The world's tick parks the inactive ragdoll of an animated model that
// nobody saw for more than a second (its bodies in group 7, meeting
// nothing); the model's next pose brings them back to their own group.
// A model without a clip, one drawn of late, a limp one and a frozen one
// keep their ragdolls as they are.
TEST_F(ModelRagdollsTest, TheTickParksTheRagdollsOfAnimatedModelsUnseenForASecond) {
  const struct {
    const char* what;
    bool clip;
    float unseen;
    bool limp, frozen, parked;
  } cases[] = {
      {"animated, unseen for 1.5 s", true, 1.5f, false, false, true},
      {"animated, seen 0.5 s ago", true, 0.5f, false, false, false},
      {"in its bind pose", false, 1.5f, false, false, false},
      {"limp", true, 1.5f, true, false, false},
      {"frozen for good", true, 1.5f, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Model* model = Make(c.what, Vector(2, 0, 2));
    ASSERT_NE(model, nullptr);
    Ragdoll* ragdoll = ModelRagdollOf(*model);
    ASSERT_NE(ragdoll, nullptr);
    if (c.clip) {
      const int walk = model->LoadAnimation("walk", true, -1);
      ASSERT_GE(walk, 0);
      ASSERT_EQ(model->ActivateAnimation(walk, true, 1, 0, false), walk);
    }
    if (c.limp) model->SetRagdoll(true, 15);
    if (c.frozen) ragdoll->EternalFreeze();
    const int group = ragdoll->GetCollisionGroup();
    model->timeSinceDrawn = c.unseen;
    world->Start(true);  // a world starts paused
    ASSERT_TRUE(world->Tick(kStep));
    const bool parked = ragdoll->Physics()->flags & RagdollPhysics::kParked;
    EXPECT_EQ(parked, c.parked);
    EXPECT_EQ(ragdoll->GetCollisionGroup(), c.parked ? 7 : group);
    if (!c.parked) continue;
    // Seen again: posed, the ragdoll keyed and back in its group.
    ++level.frameCounter;
    Matrix root;
    ASSERT_TRUE(model->GetJointWorldMatrix(0, root));
    EXPECT_FALSE(ragdoll->Physics()->flags & RagdollPhysics::kParked);
    EXPECT_EQ(ragdoll->GetCollisionGroup(), group);
  }
}

TEST_F(ModelRagdollsTest, TheScriptsSwitchTheFigureToItsRagdollAndBack) {
  RecordingMessageSink boxes;
  MessageSink* previousSink = SetMessageSink(&boxes);
  Script script;
  ASSERT_TRUE(script.Init());
  World* previousWorld = SetEngineWorld(&level);
  Ragdoll* ragdoll = ModelRagdollOf(*figure);
  ASSERT_NE(ragdoll, nullptr);
  script.DoString("MDL.EnableRagdoll(%d, true, 15) On = MDL.IsRagdoll(%d)", figure->id, figure->id);
  EXPECT_TRUE(script.Globals()["On"].GetBool());
  EXPECT_TRUE(ragdoll->IsSimulating());
  EXPECT_GE(ragdoll->GetCollisionGroup(), 10);
  EXPECT_LE(ragdoll->GetCollisionGroup(), 19);
  script.DoString("MDL.EnableRagdoll(%d, false)", figure->id);
  EXPECT_FALSE(ragdoll->IsSimulating());
  EXPECT_FALSE(figure->IsRagdoll());
  EXPECT_TRUE(boxes.shown.empty());
  SetEngineWorld(previousWorld);
  script.Release();
  SetMessageSink(previousSink);
}

TEST_F(ModelRagdollsTest, TheScriptsRemoveTheRagdollAndMakeItAgain) {
  RecordingMessageSink boxes;
  MessageSink* previousSink = SetMessageSink(&boxes);
  Script script;
  ASSERT_TRUE(script.Init());
  World* previousWorld = SetEngineWorld(&level);
  const auto ragdolls = [&] { return world->Impl().Ragdolls().size(); };
  const auto run = [&](const char* call) { script.DoString(call, figure->id); };
  ASSERT_NE(ModelRagdollOf(*figure), nullptr);
  ASSERT_EQ(ragdolls(), 1u);

  // Removed once, then nothing more to remove; the figure poses without.
  run("ENTITY.RemoveRagdoll(%d)");
  EXPECT_EQ(ModelRagdollOf(*figure), nullptr);
  EXPECT_EQ(ragdolls(), 0u);
  run("ENTITY.RemoveRagdoll(%d)");
  EXPECT_EQ(ragdolls(), 0u);
  ++level.frameCounter;
  Matrix root;
  EXPECT_TRUE(figure->GetJointWorldMatrix(0, root));
  // Line-trace switches find no ragdoll and do nothing.
  run("ENTITY.RemoveRagdollFromIntersectionSolver(%d)");
  run("ENTITY.AddToIntersectionSolver(%d)");

  // Made again, once however often asked, and it works as the first did.
  run("ENTITY.RecreateRagdollIfNone(%d)");
  Ragdoll* again = ModelRagdollOf(*figure);
  ASSERT_NE(again, nullptr);
  run("ENTITY.RecreateRagdollIfNone(%d)");
  EXPECT_EQ(ModelRagdollOf(*figure), again);
  EXPECT_EQ(ragdolls(), 1u);
  figure->SetRagdoll(true, 15);
  EXPECT_TRUE(again->IsSimulating());

  // Its line-trace membership, alone or with the entity's.
  run("ENTITY.RemoveRagdollFromIntersectionSolver(%d)");
  EXPECT_FALSE(again->CanLineTraceCollision());
  run("ENTITY.AddRagdollToIntersectionSolver(%d)");
  EXPECT_TRUE(again->CanLineTraceCollision());
  run("ENTITY.RemoveFromIntersectionSolver(%d)");
  EXPECT_FALSE(again->CanLineTraceCollision());
  run("ENTITY.AddToIntersectionSolver(%d)");
  EXPECT_TRUE(again->CanLineTraceCollision());

  // Removed while limp: the figure keeps its last pose, and a save takes
  // it as a model without a ragdoll, which loads back without one.
  run("ENTITY.RemoveRagdoll(%d)");
  EXPECT_EQ(ModelRagdollOf(*figure), nullptr);
  std::string record = Written(*figure);
  Model* copy = Make("copy");
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(ModelRagdollOf(*copy), nullptr);
  GMemFile in;
  ASSERT_TRUE(in.Open(record.data(), long(record.size()), false));
  in.Seek(long(RecordHeadLength(record)), SEEK_SET);
  EXPECT_TRUE(copy->LoadEntity(&in));
  EXPECT_EQ(ModelRagdollOf(*copy), nullptr);

  // Entities that are no models, and missing ids, are left alone.
  Entity* plain = level.CreateEntity(kEntityBase, "", "plain");
  ASSERT_NE(plain, nullptr);
  level.AddEntity(plain);
  script.DoString("ENTITY.RemoveRagdoll(%d) ENTITY.RecreateRagdollIfNone(%d) "
                  "ENTITY.RemoveRagdoll(0) ENTITY.RecreateRagdollIfNone(99999)",
                  plain->id, plain->id);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
  SetEngineWorld(previousWorld);
  script.Release();
  SetMessageSink(previousSink);
}

TEST_F(ModelRagdollsTest, TheScriptsLetOneJointOfTheRagdollReportItsContacts) {
  RecordingMessageSink boxes;
  MessageSink* previousSink = SetMessageSink(&boxes);
  ASSERT_TRUE(GScript.Init());
  RecordScriptMessages();
  World* previousWorld = SetEngineWorld(&level);
  // A floor that belongs to an entity (contacts with bodies of none are not
  // reported).
  Entity* ground = level.CreateEntity(kEntityBase, "", "ground");
  ASSERT_NE(ground, nullptr);
  level.AddEntity(ground);
  KitRef<KitBody> floor = ragdolltest::AddFloor(world->Impl());
  SetBodyProperty(*floor, BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(ground));
  // Two figures falling limp from 1 m; the second reports only contacts
  // faster than 100 m/s.
  Model* quiet = Make("quiet", Vector(3, 1, 0));
  ASSERT_NE(quiet, nullptr);
  figure->SetPositionAndRotation(Vector(0, 1, 0), Quaternion(1, 0, 0, 0));
  ++level.frameCounter;
  Ragdoll* ragdoll = ModelRagdollOf(*figure);
  ASSERT_NE(ragdoll, nullptr);
  const auto& bodies = ragdoll->Physics()->bodies;
  const auto reporters = [](const Ragdoll& r) {
    std::vector<int> joints;
    for (const RagdollBody& body : r.Physics()->bodies)
      if (body.reporter) joints.push_back(int(body.joint));
    return joints;
  };
  const int neck = figure->GetMesh()->skeleton.JointIndex("neck");
  ASSERT_GE(neck, 0);
  ASSERT_FALSE(ragdoll->Joint_InRagdoll(neck));
  const int joints = figure->joints.Size();

  // Joints without a body, entities without a ragdoll and missing ids are
  // left alone.
  Entity* plain = level.CreateEntity(kEntityBase, "", "plain");
  ASSERT_NE(plain, nullptr);
  level.AddEntity(plain);
  GScript.DoString("ENTITY.EnableCollisionsToRagdoll(%d) ENTITY.EnableCollisionsToRagdoll(%d, %d) "
                   "ENTITY.EnableCollisionsToRagdoll(%d, %d) ENTITY.EnableCollisionsToRagdoll(%d, "
                   "-7) ENTITY.EnableCollisionsToRagdoll(%d, 0) "
                   "ENTITY.EnableCollisionsToRagdoll(99999, 0)",
                   figure->id, figure->id, neck, figure->id, joints, figure->id, plain->id);
  EXPECT_TRUE(reporters(*ragdoll).empty());

  // The lowest limb of each figure reports; a second call replaces the
  // first one's settings.
  int foot = -1;
  float low = FLT_MAX;
  for (const RagdollBody& body : bodies)
    if (body.body->GetPosition().y < low) {
      low = body.body->GetPosition().y;
      foot = int(body.joint);
    }
  GScript.DoString("ENTITY.EnableCollisionsToRagdoll(%d, %d, 5, 50) "
                   "ENTITY.EnableCollisionsToRagdoll(%d, %d, 0.4, 1) "
                   "ENTITY.EnableCollisionsToRagdoll(%d, %d, 0.4, 100)",
                   figure->id, foot, figure->id, foot, quiet->id, foot);
  EXPECT_EQ(reporters(*ragdoll), std::vector<int>{foot});
  EXPECT_EQ(reporters(*ModelRagdollOf(*quiet)), std::vector<int>{foot});
  for (const RagdollBody& body : bodies) {
    if (!body.reporter) continue;
    float interval, minSpeed, glass;
    body.reporter->GetSettings(interval, minSpeed, glass);
    EXPECT_FLOAT_EQ(interval, 0.4f);
    EXPECT_FLOAT_EQ(minSpeed, 1.0f);
    EXPECT_FLOAT_EQ(glass, 0.0f);
  }
  EXPECT_TRUE(TakeScriptMessages().empty());

  figure->SetRagdoll(true, 15);
  quiet->SetRagdoll(true, 15);
  std::vector<std::string> got;
  for (int i = 0; i < 45 && got.empty(); ++i) {
    Steps(1);
    got = TakeScriptMessages();
  }
  // The foot meets the floor at about 4 m/s: the figure's message, naming
  // the floor's entity, from a point on the floor, with the normal pointing
  // down into it.
  ASSERT_EQ(got.size(), 1u);
  const std::string head = "COLLISION_WITH_OTHER_ENTITY " + std::to_string(figure->id) + " ";
  EXPECT_EQ(got[0].substr(0, head.size()), head) << got[0];
  EXPECT_NE(got[0].find(" " + std::to_string(ground->id) + " userdata userdata"),
            std::string::npos)
      << got[0];
  float x, y, z, nx, ny, nz;
  ASSERT_EQ(std::sscanf(got[0].c_str() + head.size(), "%f %f %f %f %f %f", &x, &y, &z, &nx, &ny,
                        &nz),
            6);
  EXPECT_NEAR(y, 0.0f, 0.05f);
  EXPECT_LT(ny, -0.9f);
  EXPECT_LT(std::abs(x), 1.0f) << "the first figure's foot, not the quiet one's";
  EXPECT_TRUE(boxes.shown.empty());
  SetEngineWorld(previousWorld);
  GScript.Release();
  SetMessageSink(previousSink);
}

TEST_F(ModelRagdollsTest, APlayersModelKeepsItsRagdollOnlyWhenTheScriptAsks) {
  RecordingMessageSink boxes;
  MessageSink* previousSink = SetMessageSink(&boxes);
  Script script;
  ASSERT_TRUE(script.Init());
  script.RegisterFunction("CreatePlayer", CreatePlayer);
  // A player's physics object comes from the engine's physics.
  system.physics = &physics;
  for (const auto& [call, kept] : {std::pair{"CreatePlayer('biped')", false},
                                   std::pair{"CreatePlayer('biped', false)", false},
                                   std::pair{"CreatePlayer('biped', true)", true}}) {
    SCOPED_TRACE(call);
    script.DoString("Player = %s", call);
    Entity* player = level.GetEntityByIndex(script.Globals()["Player"].GetInt());
    Model* model = player ? player->AsModel() : nullptr;
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetMesh(), nullptr);
    EXPECT_EQ(ModelRagdollOf(*model) != nullptr, kept);
    EXPECT_EQ(GetModelJoints().RagdollOf(*model) != nullptr, kept);
    // Made at the scale and height players start at, hidden, always seen,
    // moving as a player's physics object.
    EXPECT_FLOAT_EQ(model->GetMesh()->scale, 0.155f);
    EXPECT_FLOAT_EQ(model->GetPosition().y, 100.0f);
    const uint32_t flags = kEntityAlwaysVisible | kEntityHidden | kEntityMadeAtRunTime;
    EXPECT_EQ(model->flags & flags, flags);
    ASSERT_NE(model->GetPhysicsObject(), nullptr);
    // The model poses and draws the same without its ragdoll.
    level.Tick(kStep);
    Matrix root;
    EXPECT_TRUE(model->GetJointWorldMatrix(0, root));
  }
  EXPECT_TRUE(boxes.shown.empty());
  system.physics = nullptr;
  script.Release();
  SetMessageSink(previousSink);
}

// The sample figure under other names in a game tree of the test's own
// (models/<name>.zjmdl, .hke, .rde and its clips), the engine's folders
// moved there: a gib model beside the figure, and a figure whose ragdoll
// scene is damaged.
class CopiedFigures : public ModelRagdollsTest {
 protected:
  void SetUp() override {
    ModelRagdollsTest::SetUp();
    if (HasFatalFailure()) return;
    tree.MakeFolders("Bin");
    // The fixture's folder is left first: leaving it goes back to where the
    // test began.
    bin.reset();
    bin = std::make_unique<ScopedDirectory>(tree / "Bin");
    ASSERT_TRUE(bin->entered);
    SetDataFolder((tree / "Data/").c_str());
  }
  // Copies the sample figure's files as models/<name>.*, the ragdoll scene
  // passed through change.
  void Copy(const std::string& name,
            const std::function<std::string(std::string)>& change = nullptr) {
    const std::string from = std::string(VEX_BIN_DIR) + "/../Data/models/biped";
    for (const char* ending : {".zjmdl", ".rde", ".walk.ani", ".idle.ani", ".hke"}) {
      std::string bytes = TempFolder::Read(from + ending);
      ASSERT_FALSE(bytes.empty()) << from << ending;
      if (change && std::string(ending) == ".hke") bytes = change(bytes);
      tree.Write("Data/models/" + name + ending, bytes);
    }
  }
  Model* MakeOf(const char* file, const char* name) {
    Entity* entity = level.CreateEntity(kEntityModel, file, name);
    if (!entity) return nullptr;
    level.AddEntity(entity);
    return entity->AsModel();
  }

  TempFolder tree;
};

// MDL.MakeGib(id, mode, joint): the second argument is the gib's mode, the
// collision group its ragdoll is activated with, not a joint of the model:
// the sample figure's own ragdoll groups (6, 15; 15 being one of the
// groups that rotate through 10 .. 19) make gibs as 1 does; a number that
// names no group (40: groups are 0 to 31, and a save's record holds no
// other) leaves the gib's ragdoll in its own group 6. A model without a
// "<file>_gib" gives nil.
TEST_F(CopiedFigures, MakeGibTakesTheGibsModeWhateverTheModelsJointCount) {
  Copy("biped");
  Copy("biped_gib");
  Model* source = MakeOf("biped", "source");
  ASSERT_NE(source, nullptr);
  ASSERT_NE(source->GetMesh(), nullptr);
  ASSERT_LT(source->joints.Size(), 15);
  RecordingMessageSink boxes;
  MessageSink* previousSink = SetMessageSink(&boxes);
  Script script;
  ASSERT_TRUE(script.Init());
  World* previousWorld = SetEngineWorld(&level);
  const struct {
    int mode;
    int lowest, highest;  // the groups the gib's ragdoll may end in
  } cases[] = {{1, 1, 1}, {6, 6, 6}, {15, 10, 19}, {40, 6, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    script.DoString("Gib = MDL.MakeGib(%d, %d, 'knee_l')", source->id, c.mode);
    const int id = script.Globals()["Gib"].GetInt();
    ASSERT_GT(id, 0) << "no gib";
    Entity* made = level.GetEntityByIndex(id);
    ASSERT_NE(made, nullptr);
    Model* gib = made->AsModel();
    ASSERT_NE(gib, nullptr);
    Ragdoll* ragdoll = ModelRagdollOf(*gib);
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_TRUE(gib->IsRagdoll());
    EXPECT_TRUE(ragdoll->IsSimulating());
    EXPECT_GE(ragdoll->GetCollisionGroup(), c.lowest);
    EXPECT_LE(ragdoll->GetCollisionGroup(), c.highest);
  }
  // The gib has no gib of its own.
  script.DoString("None = MDL.MakeGib(Gib, 6)");
  EXPECT_EQ(script.Globals()["None"].GetType(), LUA_TNIL);
  SetEngineWorld(previousWorld);
  script.Release();
  SetMessageSink(previousSink);
}

// A figure whose ragdoll scene is partly unreadable (its root body's mass
// past what a float holds, its neck's constraint naming a body that is not
// there) gets no ragdoll, with a line naming the file, the part and why; it
// keeps its mesh and plays its clips.
TEST_F(CopiedFigures, AFigureWhoseRagdollSceneIsDamagedKeepsItsAnimationWithoutARagdoll) {
  const auto replaceFirst = [](std::string bytes, const std::string& what,
                               const std::string& with) {
    const size_t at = bytes.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) bytes.replace(at, what.size(), with);
    return bytes;
  };
  const struct {
    const char* name;
    std::function<std::string(std::string)> change;
    const char* said;
  } cases[] = {
      {"heavy", [&](std::string b) { return replaceFirst(b, "MASS 12", "MASS 1e39"); },
       "the body \"root\" could not be imported"},
      {"loose", [&](std::string b) { return replaceFirst(b, "RIGID_BODY_ATTACHED head",
                                                          "RIGID_BODY_ATTACHED hat"); },
       "it names the body \"hat\""},
  };
  // The figure whole, to pose alike.
  Copy("whole");
  Model* whole = MakeOf("whole", "whole");
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(ModelRagdollOf(*whole), nullptr);
  const auto kneeAt = [this](Model& model, float time) {
    const int walk = model.LoadAnimation("walk", true, -1);
    EXPECT_GE(walk, 0);
    model.ActivateAnimation(walk, true, 1.0f, 0.0f, false);
    model.SetAnimationFrameTime(walk, time);
    ++level.frameCounter;
    Matrix knee;
    EXPECT_TRUE(model.GetJointWorldMatrix(model.GetJointIndex("knee_l"), knee));
    return knee.GetRow(3);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Copy(c.name, c.change);
    std::vector<std::string> lines;
    GEngineLog.SetCapture(&lines);
    Model* figure = MakeOf(c.name, c.name);
    GEngineLog.SetCapture(nullptr);
    ASSERT_NE(figure, nullptr);
    ASSERT_NE(figure->GetMesh(), nullptr);
    EXPECT_EQ(ModelRagdollOf(*figure), nullptr);
    bool said = false;
    for (const std::string& line : lines)
      said = said || (line.find(c.said) != std::string::npos &&
                      line.find(std::string(c.name) + ".hke") != std::string::npos);
    EXPECT_TRUE(said) << ::testing::PrintToString(lines);
    // Its clips play as the whole figure's do.
    for (const float time : {0.1f, 0.4f}) {
      const Vector knee = kneeAt(*figure, time), wholeKnee = kneeAt(*whole, time);
      EXPECT_LT((knee - wholeKnee).Length(), 1e-4f) << time;
    }
    EXPECT_GT((kneeAt(*figure, 0.1f) - kneeAt(*figure, 0.4f)).Length(), 0.01f);
  }
}

TEST_F(ModelRagdollsTest, ThePhysicsLayerSeesTheModelsJointsAndRagdollBodies) {
  ModelJoints& joints = GetModelJoints();
  EXPECT_TRUE(joints.IsModel(*figure));
  Vector head;
  ASSERT_TRUE(joints.JointPosition(*figure, "head", head));
  EXPECT_GT(head.y, 1.0f);
  EXPECT_FALSE(joints.JointPosition(*figure, "no such joint", head));
  EXPECT_EQ(joints.RagdollOf(*figure), ModelRagdollOf(*figure));
  EXPECT_FALSE(joints.IsRagdoll(*figure));
  figure->SetRagdoll(true, 6);
  EXPECT_TRUE(joints.IsRagdoll(*figure));
  // A ragdoll body names its model and joint.
  const RagdollBody& body = ModelRagdollOf(*figure)->Physics()->bodies[3];
  Entity* owner = nullptr;
  int joint = -1;
  EXPECT_EQ(physics.RigidBodyInfo(body.body.Get(), owner, joint), 2);
  EXPECT_EQ(owner, figure);
  EXPECT_EQ(joint, int(body.joint));
  // The cover test's lines pass through the ragdoll, and it is put back.
  EXPECT_TRUE(joints.EnableRagdollLineTraces(*figure, false));
  EXPECT_FALSE(ModelRagdollOf(*figure)->CanLineTraceCollision());
  EXPECT_FALSE(joints.EnableRagdollLineTraces(*figure, true));
  EXPECT_TRUE(ModelRagdollOf(*figure)->CanLineTraceCollision());
}

}  // namespace


