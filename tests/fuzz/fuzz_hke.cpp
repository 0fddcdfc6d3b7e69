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
// for more). The ragdolls are built as tests/fuzz/FuzzRagdolls.h builds
// them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "physics/ragdoll/RagdollDescription.h"
#include "physics/ragdoll/RagdollModel.h"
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
#include "tests/fuzz/FuzzRagdolls.h"
#include "world/entities/Entity.h"

namespace {

using fuzzragdolls::kSteppedBodies;
using fuzzragdolls::kSteps;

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
  fuzzragdolls::BuildAndStep(description, RagdollModel{&entity, &mesh, nullptr});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzragdolls::Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  KitWorld& world = fuzzragdolls::SharedSceneWorld();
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
  fuzzragdolls::Empty(world, scene);
  return 0;
}
