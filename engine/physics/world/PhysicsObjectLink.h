#pragma once
// What a physics world asks of its physics objects (PhysicsObject: the body
// of an entity, a monster, a player, a movable level mesh). The world keeps
// them in its object list, ticks them around each kit step, copies their
// places to their entities, retires the ones that left the world and
// switches their damping and gravity underwater; the objects themselves
// live in their own class (PhysicsObject), whose link is the one in use
// unless another is installed (SetPhysicsObjectLink). The base class is
// their absence: no object has a body or a controller, ticks and switches
// do nothing, and the level's movable meshes get no object. Tests install
// recording fakes.
//
// Every call gets an object that is in the world's list. The link is not
// owned and must outlive the worlds that use it. Main thread only.

#include <cstdint>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class Entity;
class GFile;
class KitBody;
class PhysicsObject;
class PhysicsWorld;
class WorldMesh;

class PhysicsObjectLink {
 public:
  virtual ~PhysicsObjectLink() = default;

  // The object's kit body; null when it has none.
  virtual KitBody* Body(const PhysicsObject*) { return nullptr; }
  // A player's character controller steers it (ticked with the smoothed
  // step); a missile's controller advances it in whole milliseconds.
  virtual bool HasPlayerController(const PhysicsObject*) { return false; }
  virtual bool HasMissileController(const PhysicsObject*) { return false; }

  // The object's work around a kit step, with the step's seconds.
  virtual void Tick(PhysicsObject*, float /*seconds*/) {}
  virtual void SimulateMissile(PhysicsObject*, int /*milliseconds*/) {}
  // Places the entity from the body; steps is the number of fixed steps
  // elapsed (with the part of one not yet taken), for interpolation.
  virtual void UpdateEntity(PhysicsObject*, float /*steps*/) {}
  // In the kit world (true) or out of it.
  virtual void Enable(PhysicsObject*, bool) {}
  // Its body is back in the kit world: the object's actions that are in no
  // world join it again.
  virtual void AddActionsToWorld(PhysicsObject*) {}
  virtual void EnableGravity(PhysicsObject*, bool) {}
  // Deletes the object (it leaves the world's list and its entity).
  virtual void Destroy(PhysicsObject*) {}
  // The object's world is going: the object stays with its entity, its
  // body out of every kit world.
  virtual void Detach(PhysicsObject*) {}

  // The object of a movable level mesh at the mesh's place: kind 7 (8 for a
  // "concave" mesh) and group 3, not added to the kit world; null without
  // one. Friction, restitution and mass factor are the caller's to set.
  virtual PhysicsObject* CreateFromMesh(PhysicsWorld&, WorldMesh&, uint32_t /*kind*/,
                                        int /*group*/) {
    return nullptr;
  }
  virtual void SetMaterial(PhysicsObject*, float /*friction*/, float /*restitution*/) {}
  virtual void ScaleMass(PhysicsObject*, float /*factor*/) {}
  virtual void SetAngularDamping(PhysicsObject*, float) {}

  // The object's kind (100: a player character) and its flags word (1: it
  // has a player controller, 2: a monster, 8: collision reporting on).
  virtual int Type(const PhysicsObject*) { return 0; }
  virtual uint32_t Flags(const PhysicsObject*) { return 0; }
  // Its body is in the kit world.
  virtual bool IsEnabled(const PhysicsObject*) { return false; }

  // Ragdolls: the entity is a model driven by its ragdoll; gives every bone
  // of it the velocities.
  virtual bool IsRagdoll(const Entity*) { return false; }
  virtual void SetRagdollVelocities(Entity*, const Vector& /*linear*/,
                                    const Vector& /*angular*/) {}
  // A player's own floor and anti-tunnelling rays pass through the ragdoll
  // of its model: Hide takes the ragdoll's bones out of line traces when
  // their line-trace collision is on and answers whether it did; Restore
  // puts them back.
  virtual bool HideRagdollFromRays(Entity*) { return false; }
  virtual void RestoreRagdollForRays(Entity*) {}

  // The object's own save record; false when it cannot be read.
  virtual bool SavePO(PhysicsObject*, GFile*) { return false; }
  virtual bool LoadPO(PhysicsObject*, GFile*) { return false; }
};

// The link in use; never null.
PhysicsObjectLink& GetPhysicsObjectLink();
// Installs a link (null: the physics objects' own) and returns the one in
// use before.
PhysicsObjectLink* SetPhysicsObjectLink(PhysicsObjectLink* link);
