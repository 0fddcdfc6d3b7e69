#pragma once
// What the world and its entities ask of the physics layer: the bodies of
// entities (physics objects) and the level's physics world. The base class
// is the physics layer's absence: it makes no body, frees nothing (nothing
// was made), sees nothing and traces no hit. The physics layer derives
// from it and installs its link as the default (SetWorldPhysicsLink at
// start-up); tests install recording fakes.
//
// The link is not owned and must outlive every world that uses it. Main
// thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/system/engine/EngineLink.h"

class Entity;
class GFile;
class Glass;
class KitBody;
class PhysicsEngine;
class PhysicsObject;
class PhysicsWorld;
class World;

class WorldPhysicsLink {
 public:
  virtual ~WorldPhysicsLink() = default;

  // A body for the entity at its position and rotation in the world's
  // physics world; null when there is none (no physics engine, no world).
  virtual PhysicsObject* CreateObject(World*, Entity&, uint32_t /*physicsKind*/, float /*size*/,
                                      int /*option*/, bool /*flag*/) {
    return nullptr;
  }
  // Frees a body an entity owned.
  virtual void DestroyObject(PhysicsObject*) {}
  // The body's position (the death-zone test's point).
  virtual Vector ObjectPosition(const PhysicsObject*) { return Vector(0, 0, 0); }
  // What the scripts read and set of an entity's body through ENTITY (the
  // entity's own transform is set by the caller as well). Only bodies this
  // link made are passed, so the absence is never asked.
  virtual void SetObjectPosition(PhysicsObject*, const Vector& /*position*/, bool /*activate*/) {}
  virtual Quaternion ObjectRotation(const PhysicsObject*) { return Quaternion(1, 0, 0, 0); }
  virtual void SetObjectRotation(PhysicsObject*, const Quaternion&) {}
  // The yaw in radians.
  virtual float ObjectOrientation(const PhysicsObject*) { return 0.0f; }
  virtual void SetObjectOrientation(PhysicsObject*, float /*yaw*/) {}
  virtual bool ObjectEnabled(const PhysicsObject*) { return false; }
  virtual Vector ObjectVelocity(const PhysicsObject*) { return Vector(0, 0, 0); }
  virtual void SetObjectVelocity(PhysicsObject*, const Vector&) {}
  virtual void SetObjectAngularVelocity(PhysicsObject*, const Vector&) {}
  // The body's save record (int32 kind, float size, then its own record)
  // and its reading from the record's tag on, into a body just made with
  // that kind and size; false when nothing was written or read whole.
  virtual bool SaveObject(PhysicsObject*, GFile*) { return false; }
  virtual bool LoadObject(PhysicsObject*, GFile*) { return false; }
  // Reads a body's record from its tag on as LoadObject would and drops it:
  // true when a body just made could take it.
  virtual bool CheckObject(GFile*) { return false; }
  // The kind the body was made with (100: a player); -1 for none.
  virtual int ObjectKind(const PhysicsObject*) { return -1; }
  // Whether the pawn with a body sees the point, or the other entity.
  virtual bool SeesPoint(World*, Entity& /*pawn*/, const Vector& /*point*/) { return false; }
  virtual bool SeesEntity(World*, Entity& /*pawn*/, Entity& /*other*/) { return false; }

  // The entity the line from..to first hits in the world's physics world;
  // null for no hit or a hit on no entity.
  virtual Entity* LineTraceEntity(World&, const Vector& /*from*/, const Vector& /*to*/) {
    return nullptr;
  }
  // Whether the line from..to hits anything in the world's physics world.
  virtual bool LineTraceHits(World&, const Vector& /*from*/, const Vector& /*to*/) {
    return false;
  }
  // Whether the line from..to hits anything at all (any hit, not the
  // nearest: the cheaper question of a yes-or-no test).
  virtual bool LineTraceFirstHit(World&, const Vector& /*from*/, const Vector& /*to*/) {
    return false;
  }
  // Builds the level's static bodies in its physics world (World::Init):
  // from the physics scene file when sceneName is not empty, else from the
  // level meshes that collide.
  virtual void BuildLevelBodies(World&, PhysicsWorld*, const char* /*sceneName*/) {}
  // Releases the level's static bodies and frees the physics world.
  virtual void DestroyWorld(PhysicsWorld*) {}
  // A new, paused physics world for the level, with the deactivator's
  // period and threshold; null without a physics engine. The caller hands
  // it to the level (World::SetPhysicsWorld).
  virtual PhysicsWorld* MakePhysicsWorld(World&, float /*period*/, float /*threshold*/) {
    return nullptr;
  }
  // The values the level's bodies are built with: the mass scale of its
  // movable meshes and the friction and restitution of its fixed bodies
  // (null: the physics world keeps its own).
  virtual void SetLevelPhysicsValues(PhysicsWorld*, float /*massScale*/, const float* /*friction*/,
                                     const float* /*restitution*/) {}
  // Ends the physics world's pause once the level's bodies are built;
  // without keepAwake the objects start asleep.
  virtual void StartPhysicsWorld(PhysicsWorld*, bool /*keepAwake*/) {}
  // The physics world's active meshes of an activity group (the level
  // meshes that moved) time out within time +- spread seconds, or take
  // another collision group; nothing until the physics world keeps them.
  virtual void ActiveMeshGroupSetTimeToRemove(PhysicsWorld*, uint8_t /*group*/, float /*time*/,
                                              float /*spread*/) {}
  virtual void ActiveMeshGroupSetCollisionGroup(PhysicsWorld*, uint8_t /*group*/,
                                                int /*collisionGroup*/) {}
  virtual void SetObjectCollisionGroup(PhysicsObject*, int /*collisionGroup*/) {}
  // A world region's volume in the physics world: the convex hull of the
  // points, reporting the bodies that cross it for owner (the physics
  // world's listener hears them); null without a physics world or for
  // points that make no volume. The owner gives it back with
  // DestroyRegion to the same physics world.
  virtual KitBody* CreateRegion(PhysicsWorld*, const DynamicArray<Vector>& /*points*/,
                                Entity* /*owner*/, float /*value*/) {
    return nullptr;
  }
  virtual void DestroyRegion(PhysicsWorld*, KitBody*) {}
  virtual void SetRegionPosition(PhysicsWorld*, KitBody*, const Vector&) {}

  // --- Glass panes and their shards ---------------------------------------
  // Takes the entity's fixed bodies out of the kit world (they stay
  // listed): a broken pane's.
  virtual void RemoveStaticBodies(PhysicsWorld*, Entity*) {}
  // The entity is being deleted: its fixed bodies leave the kit world and
  // no longer name it (they stay listed, so a save's entries keep their
  // order), so nothing that meets them later reads the freed entity.
  virtual void ForgetStaticBodies(PhysicsWorld*, Entity*) {}
  // A shard's body: line traces see it and it carries its glass.
  virtual void MarkGlassShard(PhysicsObject*, Glass*) {}
  virtual void EnableObject(PhysicsObject*, bool /*on*/) {}
  // Wakes the body.
  virtual void ActivateObject(PhysicsObject*) {}
  virtual void SetObjectPinned(PhysicsObject*, bool /*pinned*/) {}
  virtual void SetObjectAngularDamping(PhysicsObject*, float) {}
  virtual Vector ObjectCenterOfMass(const PhysicsObject*) { return Vector(0, 0, 0); }
  // An impulse at point.
  virtual void HitObject(PhysicsObject*, const Vector& /*point*/, const Vector& /*impulse*/) {}
  // --- Items broken apart (World::ExplodeItem, DamageItem) -------------------
  virtual Vector ObjectAngularVelocity(const PhysicsObject*) { return Vector(0, 0, 0); }
  virtual float ObjectMass(const PhysicsObject*) { return 0.0f; }
  // The mass the body had when it was made from its shape.
  virtual float ObjectVolumeMass(PhysicsObject*) { return 0.0f; }
  virtual void SetObjectMass(PhysicsObject*, float /*mass*/) {}
  virtual void SetObjectFriction(PhysicsObject*, float /*friction*/) {}
  // The world's hard deactivator puts the body to sleep once it rests.
  virtual void SetObjectHardDeactivator(PhysicsObject*) {}
  // Pushes each listed object away from centre by strength x (1 - d /
  // radius) at its centre of mass (d its distance, within the radius).
  virtual void SelfExplosion(PhysicsWorld*, const Vector& /*centre*/, float /*radius*/,
                             float /*strength*/, const DynamicArray<PhysicsObject*>& /*objects*/) {}
  // The body's kit body (compared by address only).
  virtual const KitBody* ObjectBody(const PhysicsObject*) { return nullptr; }
};

// The link in use; never null.
WorldPhysicsLink& GetWorldPhysicsLink();
// Installs a link (null: the absence) and returns the one in use before.
WorldPhysicsLink* SetWorldPhysicsLink(WorldPhysicsLink* link);

// The running engine's physics engine; null before a state with physics
// begins. The world only asks whether there is one (it makes no body
// without); the physics layer above it uses it whole.
extern EngineLink<PhysicsEngine> GEnginePhysics;
inline PhysicsEngine* EnginePhysics() { return GEnginePhysics.Get(); }
