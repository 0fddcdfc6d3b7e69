#pragma once
// PhysicsWorldListener: what the physics worlds tell the game's objects
// that other parts of the engine own: a region's volume entered or left, a
// glass pane hit (by a body, a trace or an explosion), the skeleton joints of a ragdoll's broken constraint. The
// base class is their absence (nothing is told; no joints are known); the
// world regions, glass panes and ragdolls install a listener
// (SetPhysicsWorldListener), tests a recording one.
//
// Calls come after a kit step, never from inside one. The listener is not
// owned and must outlive the worlds. Main thread only.

#include <cstdint>

#include "core/math/Vector.h"

class Entity;
class KitBody;
class KitConstraint;
class World;

class PhysicsWorldListener {
 public:
  virtual ~PhysicsWorldListener() = default;

  // A body entered (entered true) or left the region's volume; other is the
  // body's entity, null for a body without one.
  virtual void RegionEvent(Entity* /*region*/, bool /*entered*/, Entity* /*other*/) {}
  // The pane (a body's Glass property) is hit at point with the strength by
  // a body moving at velocity.
  virtual void GlassHit(uintptr_t /*glass*/, const Vector& /*point*/, float /*strength*/,
                        const Vector& /*velocity*/) {}
  // A hit at once on the pane (a body's Glass property) at point within the
  // radius, pushing along direction; shard is the struck body when it is
  // one of the pane's loose shards (not the pane's fixed body), else null.
  // False when the property names no live pane.
  virtual bool GlassStrike(uintptr_t /*glass*/, const Vector& /*point*/, float /*radius*/,
                           const Vector& /*direction*/, const KitBody* /*shard*/) {
    return false;
  }
  // An explosion of the radius at centre reaches the level's glass panes
  // (each within the glass tweak's range modifier times the radius).
  virtual void ExplosionNearGlass(World& /*level*/, const Vector& /*centre*/, float /*radius*/) {}
  // The skeleton joints of the two bodies of a broken constraint of the
  // model's ragdoll; false (joints -1) when the model has no ragdoll.
  virtual bool ConstraintJoints(Entity* /*model*/, KitConstraint& /*constraint*/, int& /*a*/,
                                int& /*b*/) {
    return false;
  }
};

// The listener in use; never null.
PhysicsWorldListener& GetPhysicsWorldListener();
// Installs a listener (null: the absence) and returns the one in use before.
PhysicsWorldListener* SetPhysicsWorldListener(PhysicsWorldListener* listener);

// The world's own listener: the events of a step to the scripts and the world's glass. The engine's
// wiring installs it (system/wiring/EngineWiring.cpp).
PhysicsWorldListener* WorldPhysicsEvents();
