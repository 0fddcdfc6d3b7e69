/*
 * Ties a ragdoll to its physics world and derives its model's names and paths. The constructor
 * registers the ragdoll; the destructor and Detach undo that. The world pointer is the shared
 * state: once null, Detach returns at once.
 */
#include "physics/ragdoll/RagdollPhysics.h"

#include <algorithm>

#include "physics/world/PhysicsWorldImpl.h"
#include "render/model/AnimatedMesh.h"
#include "world/entities/Entity.h"

std::string RagdollModel::CreationName() const {
  // A std::string can't be built from a null pointer, hence the fallback to "".
  return entity && entity->fileName.AsChar() ? entity->fileName.AsChar() : "";
}

std::string RagdollModel::MeshName() const {
  return mesh && mesh->modelName.AsChar() ? mesh->modelName.AsChar() : "";
}

// Without a mesh, ".hke" gives "../Data/Models/.hke".
std::string RagdollModel::ModelFile(const char* extension) const {
  return "../Data/Models/" + MeshName() + extension;
}

RagdollPhysics::RagdollPhysics(PhysicsWorldImpl& physicsWorld, const RagdollModel& owner)
    : model(owner), world(&physicsWorld) {
  physicsWorld.AddRagdoll(this);
}

RagdollPhysics::~RagdollPhysics() {
  if (world) SetGravity(world->GetKitWorld().GetGravity());
  for (RagdollBody& body : bodies) RemoveReporter(body);
  Detach();
}

void RagdollPhysics::BuildJointToBody(int jointCount) {
  jointToBody.assign(size_t(std::max(jointCount, 0)), kNoBody);
  // Stopping below 255 keeps a real index from reading as kNoBody; of two bodies on one joint, the
  // later wins.
  for (size_t i = 0; i < bodies.size() && i < kNoBody; ++i)
    if (bodies[i].joint < jointToBody.size()) jointToBody[bodies[i].joint] = uint8_t(i);
}

void RagdollPhysics::Detach() {
  if (!world) return;
  if (flags & kHardDeactivated)
    for (const RagdollBody& body : bodies) world->deactivator.RemoveBody(*body.body);
  flags &= uint8_t(~kHardDeactivated);
  KitWorld& kitWorld = world->GetKitWorld();
  // Inactive ragdolls hold actions and constraints outside the kit world, so membership is tested
  // before each removal.
  for (const RagdollActionEntry& entry : actions)
    if (entry.action->GetWorld() == &kitWorld) kitWorld.RemoveAction(*entry.action);
  for (const RagdollConstraintEntry& entry : constraints)
    if (entry.constraint->GetWorld() == &kitWorld) kitWorld.RemoveConstraint(*entry.constraint);
  for (RagdollBody& body : bodies) {
    if (body.gravityAction && body.gravityAction->GetWorld() == &kitWorld)
      kitWorld.RemoveAction(*body.gravityAction);
    if (body.body->GetWorld() == &kitWorld) kitWorld.RemoveBody(*body.body);
  }
  world->ForgetRagdoll(this);
  world = nullptr;
}
