#include "physics/world/PhysicsLevelLink.h"

#include "physics/engine/PhysicsEngine.h"
#include "physics/world/PhysicsWorld.h"

#include <string>

#include "core/system/diagnostics/EngineLog.h"
#include "physics/world/PhysicsWorldImpl.h"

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

void PhysicsLevelLink::BuildLevelBodies(World&, PhysicsWorld* world, const char* sceneName) {
  if (!world || (sceneName && *sceneName)) return;
  PhysicsWorldImpl& impl = world->Impl();
  const int built = impl.treesBuilt, cached = impl.treesCached;
  world->ReloadWorld();
  GEngineLog.Write("physics: " + std::to_string(impl.StaticMeshCount()) +
                   " fixed bodies; collision trees: " + std::to_string(impl.treesCached - cached) +
                   " from the cache, " + std::to_string(impl.treesBuilt - built) + " built");
}
