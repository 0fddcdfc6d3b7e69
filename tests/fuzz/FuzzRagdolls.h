#pragma once
// Shared by the physics scene and ragdoll settings targets: the kit world
// scenes are imported into, and a ragdoll description built on a model in
// a physics world of its own (made once for the process), its bodies
// activated with their constraints and actions and stepped, then built
// again as one ragdoll-shaped body; the engine's hull cache is emptied
// after each.
//
// Cost bounds: the steps, which grow with the bodies piled up, run for
// ragdolls of up to kSteppedBodies bodies only (the step's paths are the
// same for more).

#include <memory>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/ragdoll/RagdollDescription.h"
#include "physics/ragdoll/RagdollModel.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/scene/actions/HkeAction.h"
#include "physicskit/scene/world/HkeWorld.h"
#include "platform/physics/BulletKit.h"
#include "platform/physics/KitReport.h"
#include "system/ORVSystem.h"

namespace fuzzragdolls {

constexpr int kSteppedBodies = 32;
constexpr int kSteps = 4;

// The kit world scenes are imported into: making a Bullet world fills
// megabytes of collision pools, so one serves every input, emptied after
// each.
inline KitWorld& SharedSceneWorld() {
  static const KitRef<KitWorld> world = GetBulletKit().CreateWorld(KitWorldDesc{});
  return *world;
}

// Leaves the world as a new one is: nothing in it, no filter, the default
// gravity, no events.
inline void Empty(KitWorld& world, const HkeWorld& scene) {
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

inline RagdollWorld& SharedRagdollWorld() {
  static RagdollWorld world;
  return world;
}

// Keeps the kit's error output quiet: fuzzing prints thousands of them.
class SilentReports final : public KitReportHandler {
 public:
  bool OnError(const char*, const char*, const char*, int) override { return true; }
  bool OnWarning(const char*, const char*, const char*, int) override { return true; }
  bool OnReport(const char*, const char*, const char*, int) override { return true; }
};

// The targets' start: the world made, the kit and the engine's log quiet.
inline void Start() {
  // The physics engine installs its report filter; the silence goes over it.
  SharedRagdollWorld();
  KitRef<SilentReports> silent = KitRef<SilentReports>::Adopt(new SilentReports);
  KitSetReportHandler(silent.Get());
  GEngineLog.SetTerminal(false);
}

inline void BuildAndStep(const RagdollDescription& description, const RagdollModel& model) {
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

}  // namespace fuzzragdolls
