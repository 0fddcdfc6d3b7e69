#include "physics/world/PhysicsLevelLink.h"

#include "physics/engine/PhysicsEngine.h"
#include "physics/world/PhysicsWorld.h"

PhysicsLevelLink& PhysicsLevelLink::Get() {
  static PhysicsLevelLink link;
  return link;
}

void PhysicsLevelLink::Attach(PhysicsEngine* physicsEngine) {
  if (!engine) previous = SetWorldPhysicsLink(this);
  engine = physicsEngine;
}

void PhysicsLevelLink::Detach(PhysicsEngine* physicsEngine) {
  if (!engine || engine != physicsEngine) return;
  engine = nullptr;
  SetWorldPhysicsLink(previous);
  previous = nullptr;
}

PhysicsWorld* PhysicsLevelLink::MakePhysicsWorld(World& level, float period, float threshold) {
  return engine ? engine->MakePhysicsWorld(&level, period, threshold) : nullptr;
}

void PhysicsLevelLink::StartPhysicsWorld(PhysicsWorld* world, bool keepAwake) {
  if (world) world->Start(keepAwake);
}

void PhysicsLevelLink::DestroyWorld(PhysicsWorld* world) { delete world; }
