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
  void SetLevelPhysicsValues(PhysicsWorld* world, float massScale, const float* friction,
                             const float* restitution) override;
  // From the level's meshes (PhysicsWorld::ReloadWorld), with a line in the
  // engine's log saying how many fixed bodies and trees it made. Levels
  // that name a physics scene get no bodies yet.
  void BuildLevelBodies(World& level, PhysicsWorld* world, const char* sceneName) override;
  void DestroyWorld(PhysicsWorld* world) override;

  // Entities' physics objects, made in the level's physics world at the
  // entity's position and rotation (option: the collision group, -1 the
  // kind's; flag: kept out of the kit world).
  PhysicsObject* CreateObject(World* level, Entity& entity, uint32_t kind, float size, int option,
                              bool flag) override;
  void DestroyObject(PhysicsObject* object) override;
  Vector ObjectPosition(const PhysicsObject* object) override;
  void SetObjectPosition(PhysicsObject* object, const Vector& position, bool activate) override;
  Quaternion ObjectRotation(const PhysicsObject* object) override;
  void SetObjectRotation(PhysicsObject* object, const Quaternion& rotation) override;
  float ObjectOrientation(const PhysicsObject* object) override;
  void SetObjectOrientation(PhysicsObject* object, float yaw) override;
  bool ObjectEnabled(const PhysicsObject* object) override;
  Vector ObjectVelocity(const PhysicsObject* object) override;
  void SetObjectVelocity(PhysicsObject* object, const Vector& velocity) override;
  void SetObjectAngularVelocity(PhysicsObject* object, const Vector& velocity) override;
  int ObjectKind(const PhysicsObject* object) override;
  bool SaveObject(PhysicsObject* object, GFile* file) override;
  bool LoadObject(PhysicsObject* object, GFile* file) override;
  bool CheckObject(GFile* file) override;
  // The monsters' sight tests of the level's physics world.
  bool SeesPoint(World* level, Entity& pawn, const Vector& point) override;
  bool SeesEntity(World* level, Entity& pawn, Entity& other) override;
  Entity* LineTraceEntity(World& level, const Vector& from, const Vector& to) override;
  bool LineTraceHits(World& level, const Vector& from, const Vector& to) override;
  bool LineTraceFirstHit(World& level, const Vector& from, const Vector& to) override;
  KitBody* CreateRegion(PhysicsWorld* world, const DynamicArray<Vector>& points, Entity* owner,
                        float value) override;
  void DestroyRegion(PhysicsWorld* world, KitBody* region) override;
  void SetRegionPosition(PhysicsWorld* world, KitBody* region, const Vector& position) override;
  // The physics world's active meshes of a mesh group (ActiveMeshes.h).
  void ActiveMeshGroupSetTimeToRemove(PhysicsWorld* world, uint8_t group, float time,
                                      float spread) override;
  void ActiveMeshGroupSetCollisionGroup(PhysicsWorld* world, uint8_t group,
                                        int collisionGroup) override;
  void SetObjectCollisionGroup(PhysicsObject* object, int collisionGroup) override;
  void RemoveStaticBodies(PhysicsWorld* world, Entity* entity) override;
  void ForgetStaticBodies(PhysicsWorld* world, Entity* entity) override;
  void MarkGlassShard(PhysicsObject* object, Glass* glass) override;
  void EnableObject(PhysicsObject* object, bool on) override;
  void ActivateObject(PhysicsObject* object) override;
  void SetObjectPinned(PhysicsObject* object, bool pinned) override;
  void SetObjectAngularDamping(PhysicsObject* object, float damping) override;
  Vector ObjectCenterOfMass(const PhysicsObject* object) override;
  void HitObject(PhysicsObject* object, const Vector& point, const Vector& impulse) override;
  const KitBody* ObjectBody(const PhysicsObject* object) override;
  Vector ObjectAngularVelocity(const PhysicsObject* object) override;
  float ObjectMass(const PhysicsObject* object) override;
  float ObjectVolumeMass(PhysicsObject* object) override;
  void SetObjectMass(PhysicsObject* object, float mass) override;
  void SetObjectFriction(PhysicsObject* object, float friction) override;
  void SetObjectHardDeactivator(PhysicsObject* object) override;
  void SelfExplosion(PhysicsWorld* world, const Vector& centre, float radius, float strength,
                     const DynamicArray<PhysicsObject*>& objects) override;

 private:
  PhysicsEngine* engine = nullptr;
  WorldPhysicsLink* previous = nullptr;
};
