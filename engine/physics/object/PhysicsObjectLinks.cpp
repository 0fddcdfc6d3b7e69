/*
 * Answers the physics world's questions and orders about its objects by passing them to the
 * PhysicsObject concerned, or to its body, controller, flight or handle. It keeps no state of its
 * own, so what a call changes lives in the object, the entity or the ragdoll it reaches. The
 * ragdoll calls start from an entity instead and look its ragdoll up through the models' joints.
 * Body, the two controller queries and the ragdoll calls accept null; the other calls that take an
 * object need a real one.
 */
#include "physics/object/PhysicsObjectLinks.h"

#include "physics/actions/HavokBody.h"
#include "physics/object/MissileFlight.h"
#include "physics/object/PhysicsObject.h"
#include "physics/ragdoll/Ragdoll.h"
#include "physics/world/ModelJoints.h"
#include "physics/world/PhysicsWorld.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"

// The single instance is built on the first call and shared by all later callers.
ObjectLinkOfPhysicsObjects& ObjectLinkOfPhysicsObjects::Get() {
  static ObjectLinkOfPhysicsObjects link;
  return link;
}

KitBody* ObjectLinkOfPhysicsObjects::Body(const PhysicsObject* object) {
  return object ? object->GetHavokBody() : nullptr;
}
bool ObjectLinkOfPhysicsObjects::HasPlayerController(const PhysicsObject* object) {
  return object && object->Controller() != nullptr;
}
bool ObjectLinkOfPhysicsObjects::HasMissileController(const PhysicsObject* object) {
  return object && object->Flight() != nullptr;
}
// An object without a missile flight is left alone, so callers need not ask HasMissileController
// first.
void ObjectLinkOfPhysicsObjects::SimulateMissile(PhysicsObject* object, int milliseconds) {
  if (MissileFlight* flight = object->Flight()) flight->Simulate(milliseconds);
}
void ObjectLinkOfPhysicsObjects::Tick(PhysicsObject* object, float seconds) {
  object->Tick(seconds);
}
void ObjectLinkOfPhysicsObjects::UpdateEntity(PhysicsObject* object, float steps) {
  object->UpdateEntity(steps);
}
void ObjectLinkOfPhysicsObjects::Enable(PhysicsObject* object, bool on) { object->Enable(on); }
void ObjectLinkOfPhysicsObjects::AddActionsToWorld(PhysicsObject* object) {
  object->Handle().AddActionsToWorld();
}
void ObjectLinkOfPhysicsObjects::EnableGravity(PhysicsObject* object, bool on) {
  object->EnableGravity(on);
}

// An object its entity still points at must go through that entity, or the entity would be left
// holding a dangling pointer.
void ObjectLinkOfPhysicsObjects::Destroy(PhysicsObject* object) {
  Entity* entity = object->GetEntity();
  if (entity && entity->GetPhysicsObject() == object) {
    // The entity frees it through the world link, which deletes it; a
    // link that frees nothing leaves the object to the world's detaching.
    entity->RemovePhysicsObject();
    // The object may already be freed here, so falling through to the delete could free it twice.
    return;
  }
  delete object;
}

void ObjectLinkOfPhysicsObjects::Detach(PhysicsObject* object) { object->DetachFromWorld(); }

PhysicsObject* ObjectLinkOfPhysicsObjects::CreateFromMesh(PhysicsWorld& world, WorldMesh& mesh,
                                                          uint32_t kind, int group) {
  return world.CreatePhysicsObjectFromMesh(mesh.GetPosition(), mesh.GetRotation(), kind, &mesh,
                                           group, true);
}

void ObjectLinkOfPhysicsObjects::SetMaterial(PhysicsObject* object, float friction,
                                             float restitution) {
  object->SetFriction(friction);
  object->SetRestitution(restitution);
}
void ObjectLinkOfPhysicsObjects::ScaleMass(PhysicsObject* object, float factor) {
  object->ScaleMass(factor);
}
void ObjectLinkOfPhysicsObjects::SetAngularDamping(PhysicsObject* object, float damping) {
  object->SetAngularDamping(damping);
}
int ObjectLinkOfPhysicsObjects::Type(const PhysicsObject* object) { return object->GetType(); }
uint32_t ObjectLinkOfPhysicsObjects::Flags(const PhysicsObject* object) {
  return object->Flags();
}
bool ObjectLinkOfPhysicsObjects::IsEnabled(const PhysicsObject* object) {
  return object->IsEnabled();
}
bool ObjectLinkOfPhysicsObjects::SavePO(PhysicsObject* object, GFile* file) {
  return object->SavePO(file);
}
bool ObjectLinkOfPhysicsObjects::LoadPO(PhysicsObject* object, GFile* file) {
  return object->LoadPO(file);
}

// A null entity counts as no ragdoll.
bool ObjectLinkOfPhysicsObjects::IsRagdoll(const Entity* entity) {
  return entity && GetModelJoints().IsRagdoll(*entity);
}

void ObjectLinkOfPhysicsObjects::SetRagdollVelocities(Entity* entity, const Vector& linear,
                                                      const Vector& angular) {
  if (Ragdoll* ragdoll = entity ? GetModelJoints().RagdollOf(*entity) : nullptr)
    ragdoll->SetVelocities(linear, angular);
}

// Returns true only when this call did the hiding. A ragdoll that was already hidden gives false,
// so a caller that restores only after true does not reveal one that somebody else hid.
bool ObjectLinkOfPhysicsObjects::HideRagdollFromRays(Entity* entity) {
  Ragdoll* ragdoll = entity ? GetModelJoints().RagdollOf(*entity) : nullptr;
  if (!ragdoll || !ragdoll->CanLineTraceCollision()) return false;
  ragdoll->EnableLineTraceCollision(false);
  return true;
}

// Turns line traces on whatever the state was before, so it belongs after a HideRagdollFromRays
// that returned true.
void ObjectLinkOfPhysicsObjects::RestoreRagdollForRays(Entity* entity) {
  if (Ragdoll* ragdoll = entity ? GetModelJoints().RagdollOf(*entity) : nullptr)
    ragdoll->EnableLineTraceCollision(true);
}
