#pragma once
// What the ragdoll tests share: a physics engine with one world, a game tree
// in a scratch folder (the working directory is its bin/, so the engine's
// "../Data/Models/" paths land in it), a figure made by hand (a mesh with a
// skeleton of named joints, its entity and joint records), scenes written
// by the test-side scene writer, and the engine log's lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/MessageSink.h"
#include "core/system/diagnostics/EngineLog.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/ragdoll/RagdollDescription.h"
#include "physics/ragdoll/RagdollModel.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "render/model/AnimatedMesh.h"
#include "system/ORVSystem.h"
#include "tests/support/HkeSceneWriter.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "world/entities/Entity.h"

namespace ragdolltest {

// The model's joint records: which joints the ragdoll drives, and the
// matrices it writes into them.
class JointFlags final : public RagdollJoints {
 public:
  explicit JointFlags(int count)
      : flags(size_t(count), false), matrices(size_t(count), GIdentityMatrix) {}
  int JointCount() const override { return int(flags.size()); }
  void SetInRagdoll(int joint) override { flags.at(size_t(joint)) = true; }
  void SetJointMatrix(int joint, const Matrix& matrix) override {
    matrices.at(size_t(joint)) = matrix;
  }
  std::vector<bool> flags;
  std::vector<Matrix> matrices;
};

// A mesh of the name whose skeleton has the joints, each a root at its
// place (bind pose: identity rotation, that translation).
struct Figure {
  Figure(const std::string& meshName, const std::string& creationName,
         const std::vector<std::pair<std::string, Vector>>& jointPlaces)
      : joints(int(jointPlaces.size())) {
    mesh.modelName = meshName.c_str();
    for (const auto& [name, place] : jointPlaces) {
      SkeletonJoint joint;
      joint.name = name.c_str();
      joint.absoluteBind = GIdentityMatrix;
      joint.absoluteBind.Translation(place);
      mesh.skeleton.joints.Add(joint);
    }
    entity.fileName = creationName.c_str();
  }
  RagdollModel Model() { return RagdollModel{&entity, &mesh, &joints}; }

  AnimatedMesh mesh;
  Entity entity;
  JointFlags joints;
};

// The bind pose of a mesh's skeleton, moved by the offset, as a model hands
// its pose to its ragdoll.
inline DynamicArray<Matrix> BindPose(const AnimatedMesh& mesh,
                                     const Vector& offset = Vector(0, 0, 0)) {
  DynamicArray<Matrix> pose;
  for (int i = 0; i < mesh.skeleton.JointCount(); ++i) {
    Matrix m = mesh.skeleton.joints[i].absoluteBind;
    m.Translation(m.GetRow(3) + offset);
    pose.Add(m);
  }
  return pose;
}

// A fixed floor of the level (group 1) whose top is y = 0.
inline KitRef<KitBody> AddFloor(PhysicsWorldImpl& world) {
  PhysicsKit& kit = world.Kit();
  KitRef<KitBoxShape> shape = kit.CreateBox(Vector(30, 0.5f, 30));
  KitBodyDesc desc;
  desc.shape = shape.Get();
  desc.motion = KitMotion::Fixed;
  desc.transform.translation = Vector(0, -0.5f, 0);
  desc.filterWord = 1;
  KitRef<KitBody> body = kit.CreateBody(desc);
  world.AddStaticMesh(*body);
  return body;
}

// A floor as a level's is: a fixed mesh of two triangles at y = 0 over the
// square of the half side, in group 1, meeting bodies through the shell of
// the level meshes' radius (0.05).
inline KitRef<KitBody> AddMeshFloor(PhysicsWorldImpl& world, float half = 30,
                                    const Vector& centre = Vector(0, 0, 0)) {
  const Vector corners[] = {centre + Vector(-half, 0, -half), centre + Vector(half, 0, -half),
                            centre + Vector(half, 0, half), centre + Vector(-half, 0, half)};
  const uint16_t triangles[] = {0, 2, 1, 0, 3, 2};
  KitMeshDesc desc;
  desc.vertices = corners;
  desc.vertexCount = 4;
  desc.indices = triangles;
  desc.triangleCount = 2;
  KitRef<KitMeshShape> mesh = world.Kit().CreateMesh(desc);
  if (!mesh) return nullptr;
  mesh->SetRadius(0.05f);
  KitBodyDesc body;
  body.shape = mesh.Get();
  body.motion = KitMotion::Fixed;
  body.filterWord = 1;
  KitRef<KitBody> floor = world.Kit().CreateBody(body);
  if (floor) world.AddStaticMesh(*floor);
  return floor;
}

// A body of one convex geometric primitive over the named geometry.
inline hkewrite::Body HullBody(const std::string& name, const std::string& geometry, float mass,
                               const Vector& at) {
  hkewrite::Body body;
  body.name = name;
  body.translation = at;
  body.primitives = {hkewrite::PrimitiveOver(geometry, mass, true)};
  return body;
}

// Three joints in a row: a fixed root, an arm whose mass comes from its
// name, a hand; a box for each.
inline std::vector<std::pair<std::string, Vector>> ArmJoints() {
  return {{"root_fixed", Vector(0, 1, 0)},
          {"arm_getmass", Vector(0.5f, 1, 0)},
          {"hand", Vector(1, 1, 0)}};
}

// Their bodies joined by every constraint kind a ragdoll keeps (a
// breakable ragdoll joint, hinges with and without limits, a limited
// point-to-point, a stiff spring), a joint to the world and one of no
// ragdoll kind; dashpots and springs with one and two bodies, an angular
// dashpot, a motor and a drag.
inline hkewrite::Scene ArmScene() {
  hkewrite::Scene scene = hkewrite::SceneOf(
      {HullBody("root_fixed", "root box", 0, Vector(0, 1, 0)),
       HullBody("arm_getmass", "arm box", 4, Vector(0.5f, 1, 0)),
       HullBody("hand", "hand box", 2, Vector(1, 1, 0))},
      {hkewrite::BoxGeometry("root box", Vector(-0.1f, -0.1f, -0.1f), Vector(0.1f, 0.1f, 0.1f)),
       hkewrite::BoxGeometry("arm box", Vector(-0.2f, -0.05f, -0.05f), Vector(0.2f, 0.05f, 0.05f)),
       hkewrite::BoxGeometry("hand box", Vector(0, 0, 0), Vector(0.1f, 0.1f, 0.1f))});
  auto& actions = scene.subspaces[0].actions;
  hkewrite::DashpotAction dashpot;
  dashpot.bodyA = "arm_getmass";
  dashpot.bodyB = "hand";
  dashpot.pointA = Vector(0.2f, 0, 0);
  dashpot.pointB = Vector(-0.05f, 0, 0);
  actions.push_back(dashpot);
  dashpot.name = "lone dashpot";
  dashpot.twoBodies = false;
  dashpot.pointB = Vector(3, 3, 3);
  actions.push_back(dashpot);
  hkewrite::AngularDashpotAction angular;
  angular.bodyA = "root_fixed";
  angular.bodyB = "arm_getmass";
  angular.rotation = {0.5f, Vector(0, 1, 0)};
  actions.push_back(angular);
  hkewrite::SpringAction spring;
  spring.bodyA = "hand";
  spring.twoBodies = false;
  spring.pointA = Vector(0.05f, 0, 0);
  spring.pointB = Vector(1, 2, 3);
  spring.restLength = 0.25f;
  actions.push_back(spring);
  hkewrite::MotorAction motor;
  motor.body = "hand";
  actions.push_back(motor);
  actions.push_back(hkewrite::RawAction{"Drag", "drag", {}});

  hkewrite::SolverAction solver;
  hkewrite::RagdollConstraint shoulder;
  shoulder.name = "shoulder";
  shoulder.reference = "root_fixed";
  shoulder.attached = "arm_getmass";
  shoulder.referenceColumns[3] = Vector(0.25f, 0, 0);
  shoulder.breakable = {true, 3, 1, 0.5f, 0.1f};
  solver.constraints.push_back(shoulder);
  hkewrite::HingeConstraint elbow;
  elbow.name = "elbow";
  elbow.bodyA = "arm_getmass";
  elbow.bodyB = "hand";
  elbow.limited = true;
  solver.constraints.push_back(elbow);
  elbow.name = "plain hinge";
  elbow.limited = false;
  solver.constraints.push_back(elbow);
  hkewrite::LimitedPointToPointConstraint limited;
  limited.name = "limited";
  limited.bodyA = "arm_getmass";
  limited.bodyB = "hand";
  limited.rotationA = {0.3f, Vector(0, 0, 1)};
  solver.constraints.push_back(limited);
  hkewrite::StiffSpringConstraint stiff;
  stiff.name = "stiff";
  stiff.bodyA = "root_fixed";
  stiff.bodyB = "hand";
  stiff.length = 1.5f;
  solver.constraints.push_back(stiff);
  hkewrite::PointToPointConstraint anchored;
  anchored.name = "anchored";
  anchored.bodyA = "hand";
  anchored.twoBodied = false;
  solver.constraints.push_back(anchored);
  solver.constraints.push_back(hkewrite::RawConstraint{"Pulley", "pulley", {}});
  actions.push_back(solver);
  return scene;
}

class RagdollTest : public testing::Test {
 protected:
  void SetUp() override {
    previousEngine = GEngine;
    GEngine = &system;
    system.state = kStateSinglePlayer;
    previousSink = SetMessageSink(&boxes);
    GEngineLog.SetTerminal(false);
    GEngineLog.SetCapture(&logLines);
    physics.Init();
    world = physics.MakePhysicsWorld(nullptr, 5.0f, 0.3f);
    tree.MakeFolders("bin");
    bin = std::make_unique<ScopedDirectory>(tree / "bin");
    ASSERT_TRUE(bin->entered);
  }
  void TearDown() override {
    bin.reset();
    delete world;
    GEngineLog.SetCapture(nullptr);
    GEngineLog.SetTerminal(true);
    SetMessageSink(previousSink);
    GEngine = previousEngine;
  }

  PhysicsWorldImpl& Impl() { return world->Impl(); }
  // Writes Data/Models/<name> of the game tree; answers the engine's path.
  std::string WriteModelFile(const std::string& name, const std::string& bytes) {
    tree.Write("Data/Models/" + name, bytes);
    return "../Data/Models/" + name;
  }
  std::string WriteScene(const std::string& name, const hkewrite::Scene& scene) {
    return WriteModelFile(name, hkewrite::WriteScene(scene, hkewrite::Encoding::kText));
  }
  // The log lines so far, emptied.
  std::vector<std::string> TakeLog() {
    std::vector<std::string> taken;
    taken.swap(logLines);
    return taken;
  }

  ORVSystem system;
  ORVSystem* previousEngine = nullptr;
  RecordingMessageSink boxes;
  MessageSink* previousSink = nullptr;
  std::vector<std::string> logLines;
  PhysicsEngine physics;
  PhysicsWorld* world = nullptr;
  TempFolder tree;
  std::unique_ptr<ScopedDirectory> bin;
};

}  // namespace ragdolltest
