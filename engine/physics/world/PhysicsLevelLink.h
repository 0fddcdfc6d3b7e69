#pragma once
// PhysicsLevelLink: the physics layer's side of the world's physics link
// (WorldPhysicsLink.h) for the level's physics world: made by the physics
// engine, built from the level's meshes, started, and freed with the level.
// The physics engine attaches itself in Init, which installs the link, and
// detaches in its destructor, which puts back the link that was in use
// before. Without an engine attached it makes no physics world.
//
// One instance serves the process (Get). Main thread only.

#include "world/registry/WorldPhysicsLink.h"

class PhysicsEngine;

class PhysicsLevelLink : public WorldPhysicsLink {
 public:
  static PhysicsLevelLink& Get();

  // Makes engine the one that builds physics worlds, and installs the link.
  void Attach(PhysicsEngine* engine);
  // When engine is the one attached: detaches it and restores the link
  // installed before Attach.
  void Detach(PhysicsEngine* engine);
  PhysicsEngine* Engine() const { return engine; }

  PhysicsWorld* MakePhysicsWorld(World& level, float period, float threshold) override;
  void StartPhysicsWorld(PhysicsWorld* world, bool keepAwake) override;
  // From the level's meshes (PhysicsWorld::ReloadWorld), with a line in the
  // engine's log saying how many fixed bodies and trees it made. Levels
  // that name a physics scene get no bodies yet.
  void BuildLevelBodies(World& level, PhysicsWorld* world, const char* sceneName) override;
  void DestroyWorld(PhysicsWorld* world) override;

 private:
  PhysicsEngine* engine = nullptr;
  WorldPhysicsLink* previous = nullptr;
};
