#pragma once
// The physics objects' side of the physics world's object link
// (PhysicsObjectLink.h): what the world asks of its objects, answered by
// PhysicsObject. PhysicsLevelLink installs it while a physics engine is
// attached.

#include "physics/world/PhysicsObjectLink.h"

class ObjectLinkOfPhysicsObjects : public PhysicsObjectLink {
 public:
  static ObjectLinkOfPhysicsObjects& Get();

  KitBody* Body(const PhysicsObject* object) override;
  bool HasPlayerController(const PhysicsObject* object) override;
  bool HasMissileController(const PhysicsObject* object) override;
  void SimulateMissile(PhysicsObject* object, int milliseconds) override;
  void Tick(PhysicsObject* object, float seconds) override;
  void UpdateEntity(PhysicsObject* object, float steps) override;
  void Enable(PhysicsObject* object, bool on) override;
  void AddActionsToWorld(PhysicsObject* object) override;
  void EnableGravity(PhysicsObject* object, bool on) override;
  void Destroy(PhysicsObject* object) override;
  void Detach(PhysicsObject* object) override;
  PhysicsObject* CreateFromMesh(PhysicsWorld& world, WorldMesh& mesh, uint32_t kind,
                                int group) override;
  void SetMaterial(PhysicsObject* object, float friction, float restitution) override;
  void ScaleMass(PhysicsObject* object, float factor) override;
  void SetAngularDamping(PhysicsObject* object, float damping) override;
  int Type(const PhysicsObject* object) override;
  uint32_t Flags(const PhysicsObject* object) override;
  bool IsEnabled(const PhysicsObject* object) override;
  // Ragdolls, through the models' joints (ModelJoints.h).
  bool IsRagdoll(const Entity* entity) override;
  void SetRagdollVelocities(Entity* entity, const Vector& linear, const Vector& angular) override;
  bool HideRagdollFromRays(Entity* entity) override;
  void RestoreRagdollForRays(Entity* entity) override;
  bool SavePO(PhysicsObject* object, GFile* file) override;
  bool LoadPO(PhysicsObject* object, GFile* file) override;
};
