// Arbitrary bytes as a physics scene file (".hke"), text or binary as the
// first byte says: imported whole into a kit world over Bullet, the element
// tree walked (bodies, actions, constraints), the world stepped, everything
// released. The scene is also read as a ragdoll description, for a figure
// whose skeleton has a joint of every body's name at the body's place, and
// the description built on the figure in a physics world (bodies,
// constraints and actions, then activated and stepped) and as one
// ragdoll-shaped body. Nothing may crash, hang or allocate beyond what the
// input's size justifies.
//
// Cost bounds, so that the target runs hundreds of inputs a second: making a
// Bullet world fills megabytes of collision pools, far more than a small
// scene costs, so one world serves every input and is emptied after each
// (its bodies, and with them their actions and joints, its filter, gravity
// and events); and the steps, which grow with the bodies piled up, run for
// scenes of up to kSteppedBodies bodies only (the step's paths are the same
// for more). The ragdolls' physics world is made once too, and the engine's
// hull cache emptied after each input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/ragdoll/RagdollDescription.h"
#include "physics/ragdoll/RagdollModel.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/scene/actions/HkeAction.h"
#include "physicskit/scene/bodies/HkeGeometry.h"
#include "physicskit/scene/bodies/HkePrimitive.h"
#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/constraints/HkeConstraint.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeImporter.h"
#include "physicskit/scene/world/HkeWorld.h"
#include "platform/physics/BulletKit.h"
#include "render/model/AnimatedMesh.h"
#include "system/ORVSystem.h"
#include "world/entities/Entity.h"

namespace {

constexpr int kSteppedBodies = 32;
constexpr int kSteps = 4;

// Keeps the kit's error output quiet: fuzzing prints thousands of them.
class SilentReports final : public KitReportHandler {
 public:
  bool OnError(const char*, const char*, const char*, int) override { return true; }
  bool OnWarning(const char*, const char*, const char*, int) override { return true; }
  bool OnReport(const char*, const char*, const char*, int) override { return true; }
};

KitWorld& SharedWorld() {
  static const KitRef<KitWorld> world = GetBulletKit().CreateWorld(KitWorldDesc{});
  return *world;
}

// Leaves the world as a new one is: nothing in it, no filter, the default
// gravity, no events.
void Empty(KitWorld& world, const HkeWorld& scene) {
  for (int i = 0; i < scene.CountActions(); ++i)
    if (KitAction* action = scene.GetAction(i)->GetKitObject()) world.RemoveAction(*action);
  std::vector<KitConstraint*> constraints;
  world.GetConstraints(constraints);
  for (KitConstraint* constraint : constraints) world.RemoveConstraint(*constraint);
  std::vector<KitBody*> bodies;
  world.GetBodies(bodies);
  for (KitBody* body : bodies) world.RemoveBody(*body);
  world.SetCollisionFilter(nullptr);
  world.SetGravity(KitWorldDesc{}.gravity);
  std::vector<KitEvent> events;
  world.DrainEvents(events);
}

// The physics engine and world the ragdolls are built in.
struct RagdollWorld {
  ORVSystem system;
  PhysicsEngine physics;
  PhysicsWorld* world = nullptr;
  RagdollWorld() {
    GEngine = &system;
    system.state = kStateSinglePlayer;
    physics.Init();
    world = physics.MakePhysicsWorld(nullptr, 5.0f, 0.3f);
  }
};

RagdollWorld& SharedRagdollWorld() {
  static RagdollWorld world;
  return world;
}

// The scene as a ragdoll of a figure whose joints are its bodies.
void BuildRagdolls(const HkeWorld& scene) {
  RagdollDescription description;
  description.ownerName = "fuzz";
  description.scenePath = "fuzz.hke";
  std::string error;
  if (!ReadRagdollScene(
          scene, [](const char*) { return true; }, description, error))
    return;
  AnimatedMesh mesh;
  mesh.modelName = "fuzz";
  for (const RagdollBodyDesc& body : description.bodies) {
    SkeletonJoint joint;
    joint.name = body.name.c_str();
    joint.absoluteBind = body.transform;
    mesh.skeleton.joints.Add(joint);
  }
  Entity entity;
  entity.fileName = "fuzz";
  const RagdollModel model{&entity, &mesh, nullptr};
  RagdollWorld& shared = SharedRagdollWorld();
  PhysicsWorldImpl& impl = shared.world->Impl();
  if (std::unique_ptr<RagdollPhysics> ragdoll = impl.BuildRagdoll(description, model, 1.0f, -1)) {
    KitWorld& kitWorld = impl.GetKitWorld();
    if (ragdoll->bodies.size() <= size_t(kSteppedBodies)) {
      for (const RagdollBody& body : ragdoll->bodies)
        if (!(body.state & 1)) body.body->SetMotion(KitMotion::Dynamic);
      for (const RagdollConstraintEntry& entry : ragdoll->constraints)
        kitWorld.AddConstraint(*entry.constraint);
      for (const RagdollActionEntry& entry : ragdoll->actions) kitWorld.AddAction(*entry.action);
      for (int i = 0; i < kSteps; ++i) impl.StepKit(1.0f / 60);
    }
  }
  float total = -1;
  impl.BuildRagdollShapedBody(description, 1.0f, total, -1);
  shared.physics.hullCache = HullCache();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The physics engine installs its report filter; the silence goes over it.
  SharedRagdollWorld();
  KitRef<SilentReports> silent = KitRef<SilentReports>::Adopt(new SilentReports);
  KitSetReportHandler(silent.Get());
  GEngineLog.SetTerminal(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  KitWorld& world = SharedWorld();
  HkeWorld scene(world);
  HkeReport report;
  HkeImporter::Import(std::span<const uint8_t>(bytes, size), scene, report);
  // What callers read after an import.
  for (int i = 0; i < scene.CountRigidBodies(); ++i) {
    RigidBody* body = scene.GetRigidBody(i);
    body->GetKitBody()->GetTransform();
    for (const auto& primitive : body->GetPrimitives())
      if (auto* geometric = dynamic_cast<GeometricPrimitive*>(primitive.get()))
        if (Geometry* geometry = geometric->GetGeometry()) geometry->GetVertices();
  }
  for (int i = 0; i < scene.CountActions(); ++i) scene.GetAction(i)->GetKitObject();
  for (int i = 0; i < scene.CountConstraints(); ++i) {
    HkeConstraint* constraint = scene.GetConstraint(i);
    constraint->GetKitObject()->GetParams();
    if (constraint->IsBreakable()) constraint->GetBreakableKitObject()->GetThresholdSquared();
  }
  // The actions and joints act: a few steps of the imported world.
  if (world.GetBodyCount() <= kSteppedBodies)
    for (int i = 0; i < kSteps; ++i) world.Step(1.0f / 60);
  BuildRagdolls(scene);
  Empty(world, scene);
  return 0;
}
