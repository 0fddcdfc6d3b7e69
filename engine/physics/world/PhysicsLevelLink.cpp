/*
 * Carries the world layer's physics requests to the PhysicsWorld or PhysicsObject they name, so
 * that the level code need not know either class. Attach installs the link and gives it an engine;
 * until then MakePhysicsWorld and CreateObject answer null. Calls on a world do nothing or answer
 * a neutral value when the world is null. Calls on an object first ask OwnObjects and otherwise
 * answer zero, false, null or the like. The link's own state is just the engine and the link it
 * replaced; worlds and objects are passed in by the caller.
 */
#include "physics/world/PhysicsLevelLink.h"

#include "physicskit/CollisionGroups.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/world/PhysicsWorld.h"

#include <cmath>
#include <string>

#include "core/system/diagnostics/EngineLog.h"
#include "physics/object/PhysicsObject.h"
#include "physics/object/PhysicsObjectLinks.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "physics/world/PhysicsWorldImpl.h"

// One link for the whole program, built at the first call.
PhysicsLevelLink& PhysicsLevelLink::Get() {
  static PhysicsLevelLink link;
  return link;
}

// The replaced link is remembered only when no engine is attached yet. A second Attach just swaps
// the engine; saving again would record this link as its own predecessor, and Detach could not
// restore the real one.
void PhysicsLevelLink::Attach(PhysicsEngine* physicsEngine) {
  if (!engine) previous = SetWorldPhysicsLink(this);
  engine = physicsEngine;
}

// Only the engine attached last can detach. After Attach(A) and Attach(B), Detach(A) does nothing,
// and Detach(B) puts the earlier link back.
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

// Each value is taken on its own: a null friction or restitution pointer, or a number that is not
// finite, leaves the world's present value.
void PhysicsLevelLink::SetLevelPhysicsValues(PhysicsWorld* world, float massScale,
                                             const float* friction, const float* restitution) {
  if (!world) return;
  if (std::isfinite(massScale)) world->massScale = massScale;
  if (friction && std::isfinite(*friction)) world->friction = *friction;
  if (restitution && std::isfinite(*restitution)) world->restitution = *restitution;
}

// Ends the world's life, so the caller's pointer is dead afterwards; null is allowed.
void PhysicsLevelLink::DestroyWorld(PhysicsWorld* world) { delete world; }

void PhysicsLevelLink::BuildLevelBodies(World&, PhysicsWorld* world, const char* sceneName) {
  // Bodies are built only when the scene name is null or empty; with any other name the call
  // leaves the world as it is.
  if (!world || (sceneName && *sceneName)) return;
  PhysicsWorldImpl& impl = world->Impl();
  // The counters keep running between reloads, so they are read before this one and subtracted
  // after it. With 40 trees built before and 55 after, the log says 15 built.
  const int built = impl.treesBuilt, cached = impl.treesCached;
  world->ReloadWorld();
  GEngineLog.Write("physics: " + std::to_string(impl.StaticMeshCount()) +
                   " fixed bodies; collision trees: " + std::to_string(impl.treesCached - cached) +
                   " from the cache, " + std::to_string(impl.treesBuilt - built) + " built");
}

// --- Entities' physics objects ---------------------------------------------------
// Entities hold objects of the physics objects' own link; while another
// object link is installed (a test's), their objects are not this link's
// to follow, and it answers as the physics layer's absence.

namespace {
// Compares the addresses of the installed link and the physics objects' own. In the methods below
// this test comes before the object is touched, because under another link the pointer may not be
// a real PhysicsObject.
bool OwnObjects() { return &GetPhysicsObjectLink() == &ObjectLinkOfPhysicsObjects::Get(); }
}  // namespace

PhysicsObject* PhysicsLevelLink::CreateObject(World* level, Entity& entity, uint32_t kind,
                                              float size, int option, bool flag) {
  // Needs a level with a physics world, an attached engine and the objects' own link; if one is
  // missing, the entity gets no object.
  PhysicsWorld* world = level ? level->GetPhysicsWorld() : nullptr;
  if (!engine || !world || !OwnObjects()) return nullptr;
  // The object starts at the entity's present place and rotation. The option becomes the collision
  // group (-1 for the kind's own), and a true flag becomes keepOut, which leaves the object not
  // enabled.
  return world->CreatePhysicsObject(entity.GetWorldPosition(), entity.GetWorldRotation(), kind,
                                    &entity, size, option, flag);
}

// Under another link the object is not deleted here, as it was not made by this one. Null is
// allowed.
void PhysicsLevelLink::DestroyObject(PhysicsObject* object) {
  if (OwnObjects()) delete object;
}

// The object is not checked for null here, nor in the other short forwarding calls that follow, so
// the caller must hold a real one.
Vector PhysicsLevelLink::ObjectPosition(const PhysicsObject* object) {
  return OwnObjects() ? object->GetPosition() : Vector(0, 0, 0);
}
// The unnamed last argument has no effect here.
void PhysicsLevelLink::SetObjectPosition(PhysicsObject* object, const Vector& position, bool) {
  if (OwnObjects()) object->SetPosition(position);
}
Quaternion PhysicsLevelLink::ObjectRotation(const PhysicsObject* object) {
  return OwnObjects() ? object->GetRotQuaternion() : Quaternion(1, 0, 0, 0);
}
void PhysicsLevelLink::SetObjectRotation(PhysicsObject* object, const Quaternion& rotation) {
  if (OwnObjects()) object->SetRotQuaternion(rotation);
}
float PhysicsLevelLink::ObjectOrientation(const PhysicsObject* object) {
  return OwnObjects() ? object->GetOrientation() : 0.0f;
}
void PhysicsLevelLink::SetObjectOrientation(PhysicsObject* object, float yaw) {
  if (OwnObjects()) object->SetOrientation(yaw);
}
bool PhysicsLevelLink::ObjectEnabled(const PhysicsObject* object) {
  return OwnObjects() && object->IsEnabled();
}
Vector PhysicsLevelLink::ObjectVelocity(const PhysicsObject* object) {
  return OwnObjects() ? object->GetVel() : Vector(0, 0, 0);
}
void PhysicsLevelLink::SetObjectVelocity(PhysicsObject* object, const Vector& velocity) {
  if (OwnObjects()) object->SetVel(velocity);
}
void PhysicsLevelLink::SetObjectAngularVelocity(PhysicsObject* object, const Vector& velocity) {
  if (OwnObjects()) object->SetAngularVel(velocity);
}
// False covers both a failed save and another link being installed; the caller cannot tell them
// apart.
bool PhysicsLevelLink::SaveObject(PhysicsObject* object, GFile* file) {
  return OwnObjects() && object->SavePO(file);
}
bool PhysicsLevelLink::LoadObject(PhysicsObject* object, GFile* file) {
  return OwnObjects() && object->LoadPO(file);
}
// Works on the file alone, so it can be asked before an object exists.
bool PhysicsLevelLink::CheckObject(GFile* file) {
  return OwnObjects() && PhysicsObject::CheckPO(file);
}
int PhysicsLevelLink::ObjectKind(const PhysicsObject* object) {
  return OwnObjects() ? object->GetType() : -1;
}

// Without a world, or for a pawn that has no physics object, the point counts as not seen.
bool PhysicsLevelLink::SeesPoint(World* level, Entity& pawn, const Vector& point) {
  const PhysicsWorld* world = level ? level->GetPhysicsWorld() : nullptr;
  const PhysicsObject* object = pawn.GetPhysicsObject();
  return world && object && OwnObjects() && world->CalculatePawnToPointVisibility(*object, point);
}

// Both entities need a physics object; one without cannot be seen, even in plain view.
bool PhysicsLevelLink::SeesEntity(World* level, Entity& pawn, Entity& other) {
  const PhysicsWorld* world = level ? level->GetPhysicsWorld() : nullptr;
  const PhysicsObject* object = pawn.GetPhysicsObject();
  const PhysicsObject* target = other.GetPhysicsObject();
  return world && object && target && OwnObjects() &&
         world->CalculatePawnToEntityVisibility(*object, *target);
}

// Null when nothing is hit or the level has no physics world. The line traces work on the world
// and no caller's object, so they do not ask OwnObjects.
Entity* PhysicsLevelLink::LineTraceEntity(World& level, const Vector& from, const Vector& to) {
  PhysicsWorld* world = level.GetPhysicsWorld();
  HitData hit;
  return world && world->LineTrace(from, to, hit) ? hit.entity : nullptr;
}

// Answers only whether the trace hit; the hit's details are dropped.
bool PhysicsLevelLink::LineTraceHits(World& level, const Vector& from, const Vector& to) {
  PhysicsWorld* world = level.GetPhysicsWorld();
  HitData hit;
  return world && world->LineTrace(from, to, hit);
}

// Goes to the world's LineTraceFirstHit instead of LineTrace, and likewise keeps only the yes or
// no.
bool PhysicsLevelLink::LineTraceFirstHit(World& level, const Vector& from, const Vector& to) {
  PhysicsWorld* world = level.GetPhysicsWorld();
  HitData hit;
  return world && world->LineTraceFirstHit(from, to, hit);
}

// --- World regions -----------------------------------------------------------------

KitBody* PhysicsLevelLink::CreateRegion(PhysicsWorld* world, const DynamicArray<Vector>& points,
                                        Entity* owner, float value) {
  // The value is the region's mass, which must be finite and above zero. The caller owns the
  // region returned and ends it with DestroyRegion.
  return world ? world->CreateRegionFromPoints(points, owner, value) : nullptr;
}

void PhysicsLevelLink::DestroyRegion(PhysicsWorld* world, KitBody* region) {
  // The region gives up its reference here, so the pointer must not be used again.
  if (world && region) world->DestroyRegion(region);
}

void PhysicsLevelLink::SetRegionPosition(PhysicsWorld* world, KitBody* region,
                                         const Vector& position) {
  if (world && region) world->SetRegionPos(region, position);
}

// --- Mesh groups ------------------------------------------------------------------------

void PhysicsLevelLink::ActiveMeshGroupSetTimeToRemove(PhysicsWorld* world, uint8_t group,
                                                      float time, float spread) {
  // The group is the number that GetHavokBodyActiveGroup reports for a body, where 0 also stands
  // for no group.
  if (world) world->ActiveMeshGroupSetTimeToRemove(group, time, spread);
}

void PhysicsLevelLink::ActiveMeshGroupSetCollisionGroup(PhysicsWorld* world, uint8_t group,
                                                        int collisionGroup) {
  if (world) world->ActiveMeshGroupSetCollisionGroup(group, collisionGroup);
}

void PhysicsLevelLink::SetObjectCollisionGroup(PhysicsObject* object, int collisionGroup) {
  // This call checks for a null object, so an entity's object can be passed without looking first.
  if (object && OwnObjects()) object->SetCollisionGroup(collisionGroup);
}

// --- Glass panes and their shards -------------------------------------------------------

void PhysicsLevelLink::RemoveStaticBodies(PhysicsWorld* world, Entity* entity) {
  // An entity may have several fixed bodies. Each pass removes the one found and searches again,
  // so the loop depends on RemoveStaticMesh taking the body out of what FindStaticMeshBody
  // searches; otherwise it would not end.
  if (!world || !entity) return;
  PhysicsWorldImpl& impl = world->Impl();
  while (KitBody* body = impl.FindStaticMeshBody(entity, true)) impl.RemoveStaticMesh(*body);
}

// Unlike RemoveStaticBodies, this takes no body out itself; it only has the world forget the
// entity as an owner.
void PhysicsLevelLink::ForgetStaticBodies(PhysicsWorld* world, Entity* entity) {
  if (!world || !entity) return;
  world->Impl().ForgetStaticMeshOwner(entity);
}

// Makes line traces hit the shard, since object bodies start out hidden from them, and tags its
// body with the pane. The tag is a bare address that keeps nothing alive, so the Glass must last
// as long as the tag is read.
void PhysicsLevelLink::MarkGlassShard(PhysicsObject* object, Glass* glass) {
  if (!OwnObjects()) return;
  object->EnableLineTraceCollision(true);
  // An object without a body gets no tag.
  if (KitBody* body = object->GetHavokBody())
    SetBodyProperty(*body, BodyPropertyKey::Glass, reinterpret_cast<uintptr_t>(glass));
}

void PhysicsLevelLink::EnableObject(PhysicsObject* object, bool on) {
  if (OwnObjects()) object->Enable(on);
}
void PhysicsLevelLink::ActivateObject(PhysicsObject* object) {
  if (OwnObjects()) object->Activate(true);
}
void PhysicsLevelLink::SetObjectPinned(PhysicsObject* object, bool pinned) {
  if (OwnObjects()) object->SetPinned(pinned);
}
void PhysicsLevelLink::SetObjectAngularDamping(PhysicsObject* object, float damping) {
  if (OwnObjects()) object->SetAngularDamping(damping);
}
Vector PhysicsLevelLink::ObjectCenterOfMass(const PhysicsObject* object) {
  return OwnObjects() ? object->GetCenterOfMass() : Vector(0, 0, 0);
}
void PhysicsLevelLink::HitObject(PhysicsObject* object, const Vector& point,
                                 const Vector& impulse) {
  if (OwnObjects()) object->Hit(point, impulse);
}
// The body is lent, not handed over: no reference is added here for the caller. Null under another
// link.
const KitBody* PhysicsLevelLink::ObjectBody(const PhysicsObject* object) {
  return OwnObjects() ? object->GetHavokBody() : nullptr;
}

// --- Items broken apart --------------------------------------------------------------

Vector PhysicsLevelLink::ObjectAngularVelocity(const PhysicsObject* object) {
  return OwnObjects() ? object->GetAngularVel() : Vector(0, 0, 0);
}
// Callers that divide by the mass must allow for 0, the answer while another link is installed.
float PhysicsLevelLink::ObjectMass(const PhysicsObject* object) {
  return OwnObjects() ? object->GetMass() : 0.0f;
}
float PhysicsLevelLink::ObjectVolumeMass(PhysicsObject* object) {
  return OwnObjects() ? object->GetVolumeMass() : 0.0f;
}
void PhysicsLevelLink::SetObjectMass(PhysicsObject* object, float mass) {
  if (OwnObjects()) object->SetMass(mass);
}
void PhysicsLevelLink::SetObjectFriction(PhysicsObject* object, float friction) {
  if (OwnObjects()) object->SetFriction(friction);
}
void PhysicsLevelLink::SetObjectHardDeactivator(PhysicsObject* object) {
  if (OwnObjects()) object->SetHardDeactivator();
}
// Asks OwnObjects although it is a call on the world, because the list holds physics objects that
// the world will work on.
void PhysicsLevelLink::SelfExplosion(PhysicsWorld* world, const Vector& centre, float radius,
                                     float strength, const DynamicArray<PhysicsObject*>& objects) {
  if (world && OwnObjects()) world->SelfExplosion(centre, radius, strength, objects);
}
