// Arbitrary bytes as a physics scene file (".hke"), text or binary as the
// first byte says: imported whole into a kit world over Bullet, the element
// tree walked (bodies, actions, constraints), the world stepped, everything
// released. Nothing may crash, hang or allocate beyond what the input's size
// justifies.
//
// Cost bounds, so that the target runs hundreds of inputs a second: making a
// Bullet world fills megabytes of collision pools, far more than a small
// scene costs, so one world serves every input and is emptied after each
// (its bodies, and with them their actions and joints, its filter, gravity
// and events); and the steps, which grow with the bodies piled up, run for
// scenes of up to kSteppedBodies bodies only (the step's paths are the same
// for more).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "physicskit/scene/actions/HkeAction.h"
#include "physicskit/scene/bodies/HkeGeometry.h"
#include "physicskit/scene/bodies/HkePrimitive.h"
#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/constraints/HkeConstraint.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeImporter.h"
#include "physicskit/scene/world/HkeWorld.h"
#include "platform/physics/BulletKit.h"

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KitRef<SilentReports> silent = KitRef<SilentReports>::Adopt(new SilentReports);
  KitSetReportHandler(silent.Get());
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
  Empty(world, scene);
  return 0;
}
