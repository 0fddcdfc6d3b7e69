// ENTITY: an entity's physics object (the PO_ functions), collision
// reporting, line-trace membership and model ragdolls.
//
// A model's ragdoll is reached through the model link (ModelJoints): an
// entity that is no model, or a model without a ragdoll, makes the ragdoll
// functions and the ragdoll halves of the others do nothing.
#include <cmath>

#include "core/script/Script.h"
#include "core/script/ScriptNumbers.h"
#include "net/device/NetworkDevice2.h"
#include "physics/collide/RayCollectors.h"
#include "physics/lib/EntityPhysicsFunctions.h"
#include "physics/lib/ScriptTraces.h"
#include "physics/object/PhysicsObject.h"
#include "physics/ragdoll/Ragdoll.h"
#include "physics/world/ModelJoints.h"
#include "physics/world/PhysicsWorld.h"
#include "world/World.h"
#include "world/registry/ScriptEntities.h"

namespace luaentity {
namespace {

// Rounded to float precision; PO_Create and PO_SetSightParams use it to hand
// SetMonsterVisionProperties its angles in radians.
constexpr float kPi = 3.14159265f;
// PO_Hit, PO_AccumulateRotation and PO_Impulse take forces whose length
// lies strictly between these.
constexpr float kLeastForce = 0.01f;
constexpr float kMostForce = 10000.0f;
// PO_IsFlying's floor probe, in units of 0.2 x the object's size.
constexpr float kFlyingProbeDown = -7.0f;
constexpr float kFlyingProbeUp = 4.5f;

// The physics object of the entity in slot 1, or null.
PhysicsObject* Object(lua_State* L) {
  // Slot 1 holds the entity for the functions that use this helper, so their own arguments start
  // at slot 2. The two ways to get null, no entity and an entity without an object, look the same
  // to the caller.
  Entity* entity = ScriptEntity(L, 1);
  return entity ? entity->GetPhysicsObject() : nullptr;
}

// Null when no level is loaded or the level has no physics world, so each caller tests the result
// before using it.
PhysicsWorld* ScriptPhysicsWorld() {
  World* world = EngineWorld();
  return world ? world->GetPhysicsWorld() : nullptr;
}

// Reads three consecutive slots, x first: with first = 5 it takes slots 5, 6 and 7. One default
// serves all three components, so a vector whose defaults differ has to be built by hand, as
// PO_MaintainLinearMovement does.
Vector VectorAt(Script& script, int first, float def = 0) {
  return Vector(script.GetFloat(first, def), script.GetFloat(first + 1, def),
                script.GetFloat(first + 2, def));
}

// Returns the number of values pushed, so a function can return it as its own result count or add
// it to what it pushed before, as PO_IsOnFloor does.
int PushVector3(Script& script, const Vector& v) {
  script.PushFloat(v.x);
  script.PushFloat(v.y);
  script.PushFloat(v.z);
  return 3;
}

// Both bounds are exclusive. A force of (0, 3, 4) has length 5 and passes, while the all-zero
// force that left-out arguments give is too short. A length that is NaN fails both comparisons,
// and an infinite one fails the upper, so neither reaches the object.
bool ForceInRange(const Vector& force) {
  const float length = force.Length();
  return length > kLeastForce && length < kMostForce;
}

// The point and force of PO_Hit and its kin, applied when the force is in
// range.
template <class Apply>
int PointAndForce(lua_State* L, Apply apply) {
  // Slot 1 is the entity, slots 2 to 4 the point and slots 5 to 7 the force. A force out of range
  // is dropped whole, not clamped, and the script gets no sign of it.
  Script script(L);
  PhysicsObject* object = Object(L);
  const Vector point = VectorAt(script, 2);
  const Vector force = VectorAt(script, 5);
  if (object && ForceInRange(force)) apply(*object, point, force);
  return 0;
}

// Returns the result count, 1, so that callers can end with return PushBool(...).
int PushBool(lua_State* L, bool value) {
  lua_pushboolean(L, value);
  return 1;
}

// Takes a double, the usual Lua number type, so the integer results passed through here (types,
// groups, action words) arrive exactly.
int PushNumber(lua_State* L, double value) {
  lua_pushnumber(L, value);
  return 1;
}

// Line-trace membership of the entity's model's ragdoll, if any.
int SetRagdollLineTraceMembership(lua_State* L, bool on) {
  // Works on the entity through the model link and does not need a physics object, so a ragdoll
  // can be switched for an entity that has none.
  if (Entity* entity = ScriptEntity(L, 1)) GetModelJoints().EnableRagdollLineTraces(*entity, on);
  return 0;
}

// Line-trace membership of the entity's object, and with ragdoll also of
// its model's ragdoll.
int SetLineTraceMembership(lua_State* L, bool on, bool ragdoll) {
  // The two halves are independent: a missing physics object skips only this line, and the ragdoll
  // is still switched when asked for.
  if (PhysicsObject* object = Object(L)) object->EnableLineTraceCollision(on);
  return ragdoll ? SetRagdollLineTraceMembership(L, on) : 0;
}

}  // namespace

// --- Collision reporting and line-trace membership ---------------------------------

int EnableCollisions(lua_State* L) {
  // Slot 2 is the switch, 3 the interval and 4 the least speed. Called with the entity alone it
  // turns reporting on with 0.4 and 0.6.
  Script script(L);
  PhysicsObject* object = Object(L);
  const bool on = script.GetBool(2, true);
  const float interval = script.GetFloat(3, 0.4f);
  const float minSpeed = script.GetFloat(4, 0.6f);
  if (object) object->SetCollisionCallbacks(on, interval, minSpeed, 0);
  return 0;
}

// Concerns the whole world and not one entity, so the arguments start at slot 1. The world's own
// numeric answer goes back to the script, or 0 when there is no physics world.
int EnableCollisionsToAll(lua_State* L) {
  Script script(L);
  const bool on = script.GetBool(1, true);
  const float interval = script.GetFloat(2, 0.5f);
  const float minSpeed = script.GetFloat(3, 1.0f);
  const float c = script.GetFloat(4, 0.1f);
  const float d = script.GetFloat(5, 10.0f);
  const float e = script.GetFloat(6, 10.0f);
  const int group = script.GetInt(7, -1);
  PhysicsWorld* world = ScriptPhysicsWorld();
  return PushNumber(L,
                    world ? world->SetCollisionToAll(on, interval, minSpeed, c, d, e, group) : 0);
}

// The mesh is chosen by name, so slot 1 is the switch and slot 2 the name. The result is false
// without a world or a name, and the world is not asked in either case because the conditions
// short-circuit.
int EnableCollisionsToMesh(lua_State* L) {
  Script script(L);
  const bool on = script.GetBool(1, true);
  const char* name = script.GetString(2, nullptr);
  const float interval = script.GetFloat(3, 0.5f);
  const float minSpeed = script.GetFloat(4, 5.0f);
  PhysicsWorld* world = ScriptPhysicsWorld();
  return PushBool(L, world && name && world->EnableCollisionToMesh(on, name, interval, minSpeed));
}

// Unlike EnableCollisions there is no switch: slot 2 is already the joint, followed by the
// interval and the least speed. The entity is tested before the lookup because RagdollOf takes a
// reference.
int EnableCollisionsToRagdoll(lua_State* L) {
  Script script(L);
  Entity* entity = ScriptEntity(L, 1);
  Ragdoll* ragdoll = entity ? GetModelJoints().RagdollOf(*entity) : nullptr;
  const int joint = script.GetInt(2, -1);
  const float interval = script.GetFloat(3, 0.4f);
  const float minSpeed = script.GetFloat(4, 1.0f);
  // A joint outside the model's skeleton, or without a body, reports nothing.
  if (ragdoll) ragdoll->Joint_SetCollisionCallbacks(joint, interval, minSpeed, 0);
  return 0;
}

// Touches the entity's own object and leaves its ragdoll alone. The switch defaults to false, so a
// call with only the entity takes the object out of line traces.
int EnableLineTraceCollisions(lua_State* L) {
  Script script(L);
  return SetLineTraceMembership(L, script.GetBool(2, false), false);
}

int CanLineTraceCollision(lua_State* L) {
  const PhysicsObject* object = Object(L);
  return PushBool(L, object && object->CanLineTraceCollision());
}

// This and AddToIntersectionSolver switch the object and the ragdoll together, while the two
// Ragdoll variants below leave the object's own membership as it is.
int RemoveFromIntersectionSolver(lua_State* L) { return SetLineTraceMembership(L, false, true); }
int AddToIntersectionSolver(lua_State* L) { return SetLineTraceMembership(L, true, true); }
int RemoveRagdollFromIntersectionSolver(lua_State* L) {
  return SetRagdollLineTraceMembership(L, false);
}
int AddRagdollToIntersectionSolver(lua_State* L) { return SetRagdollLineTraceMembership(L, true); }

// Needs only the entity, not a physics object; RecreateRagdollIfNone is the counterpart.
int RemoveRagdoll(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1)) GetModelJoints().DropRagdoll(*entity);
  return 0;
}

int RecreateRagdollIfNone(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1)) GetModelJoints().RecreateRagdollIfNone(*entity);
  return 0;
}

// --- Existence ------------------------------------------------------------------------

int PO_Exist(lua_State* L) {
  // Without an entity no value is returned, which a script reads as nil; an entity without an
  // object gives false. Both count as false in a condition, but a comparison with false tells them
  // apart.
  Entity* entity = ScriptEntity(L, 1);
  if (!entity) return 0;
  return PushBool(L, entity->GetPhysicsObject() != nullptr);
}

// Slot 2 is the kind, 3 the size, 4 the option and 5 the flag. The size and option default to -1,
// and a negative size is passed on, since only a size that is not finite is refused.
int PO_Create(lua_State* L) {
  Script script(L);
  Entity* entity = ScriptEntity(L, 1);
  const int kind = script.GetInt(2, 0);
  const float size = script.GetFloat(3, -1.0f);
  const int option = script.GetInt(4, -1);
  const bool flag = script.GetBool(5, false);
  // The kind is cast to unsigned below, where -1 would turn into 4294967295, so negative kinds are
  // refused first.
  if (!entity || kind < 0 || !std::isfinite(size)) return 0;
  entity->CreatePhysicsObject(uint32_t(kind), size, option, flag);
  // The object is fetched again after the call, because creation may leave the entity without one.
  if (PhysicsObject* object = entity->GetPhysicsObject()) {
    // Each object made here starts with these sight values, whatever its kind. In
    // PO_SetSightParams' terms they are distance 22, second value 6, 180 degrees horizontally
    // (halved to pi / 2) and 90 vertically. A script that wants other values must call
    // PO_SetSightParams after PO_Create, since creating again sets these anew.
    object->SetMonsterVisionProperties(22.0f, kPi / 2, 6.0f, kPi / 2);
    object->Activate(true);
  }
  return 0;
}

int PO_GetMaxSphereRay(lua_State* L) {
  const PhysicsObject* object = Object(L);
  return PushNumber(L, object ? object->GetMaxSphereRay() : 0);
}

int PO_Remove(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1)) entity->RemovePhysicsObject();
  return 0;
}

int PO_GetPhysicsBody(lua_State* L) {
  // The script receives a bare pointer that Lua neither owns nor keeps alive, so it can outlive
  // the body. The PHYSICS functions therefore look it up among the world's bodies before using it.
  // An object without a body gives nil, just as a missing object does.
  const PhysicsObject* object = Object(L);
  if (object && object->GetHavokBody())
    lua_pushlightuserdata(L, object->GetHavokBody());
  else
    lua_pushnil(L);
  return 1;
}

int PO_GetType(lua_State* L) {
  const PhysicsObject* object = Object(L);
  // A missing object answers -1 here, not the 0 that the other number getters use.
  return PushNumber(L, object ? object->GetType() : -1);
}

// --- Activity ---------------------------------------------------------------------------

int PO_Activate(lua_State* L) {
  Script script(L);
  // The switch defaults to false, so PO_Activate with only the entity deactivates the object;
  // PO_Enable's switch defaults to true.
  if (PhysicsObject* object = Object(L)) object->Activate(script.GetBool(2, false));
  return 0;
}

int PO_IsActive(lua_State* L) {
  const PhysicsObject* object = Object(L);
  return PushBool(L, object && object->IsActive());
}

int PO_Enable(lua_State* L) {
  Script script(L);
  const bool on = script.GetBool(2, true);
  PhysicsObject* object = Object(L);
  // Enable is called only when the state really changes, so repeating a call with the same switch
  // does nothing.
  if (object && object->IsEnabled() != on) object->Enable(on);
  return 0;
}

int PO_IsEnabled(lua_State* L) {
  const PhysicsObject* object = Object(L);
  return PushBool(L, object && object->IsEnabled());
}

int PO_SetPinned(lua_State* L) {
  Script script(L);
  if (PhysicsObject* object = Object(L)) object->SetPinned(script.GetBool(2, false));
  return 0;
}

int PO_IsPinned(lua_State* L) {
  const PhysicsObject* object = Object(L);
  return PushBool(L, object && object->IsPinned());
}

int PO_IsFixed(lua_State* L) {
  const PhysicsObject* object = Object(L);
  // A missing object counts as fixed. This is the reverse of the other yes-or-no queries here,
  // which answer false, so true does not prove that an object exists.
  return PushBool(L, !object || object->IsFixed());
}

int PO_SetHardDeactivator(lua_State* L) {
  if (PhysicsObject* object = Object(L)) object->SetHardDeactivator();
  return 0;
}

// --- Motion -----------------------------------------------------------------------------

int PO_Move(lua_State* L) {
  Script script(L);
  const Vector v = VectorAt(script, 2);
  PhysicsObject* object = Object(L);
  // One component that is not finite drops the whole move; the other two are not applied on their
  // own.
  if (object && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
    object->SetMoveVector(v);
  return 0;
}

int PO_Rotate(lua_State* L) {
  Script script(L);
  if (PhysicsObject* object = Object(L)) object->Rotate(VectorAt(script, 2));
  return 0;
}

int PO_Hit(lua_State* L) {
  // The three functions that go through PointAndForce share its slots and force limits and differ
  // only in the method the lambda calls.
  return PointAndForce(L, [](PhysicsObject& object, const Vector& point, const Vector& force) {
    object.Hit(point, force);
  });
}

int PO_AccumulateRotation(lua_State* L) {
  return PointAndForce(L, [](PhysicsObject& object, const Vector& point, const Vector& force) {
    object.AddRotateActor(point, force);
  });
}

int PO_Impulse(lua_State* L) {
  return PointAndForce(L, [](PhysicsObject& object, const Vector& point, const Vector& force) {
    object.Impulse(point, force);
  });
}

int PO_MoveCenterOfMass(lua_State* L) {
  Script script(L);
  if (PhysicsObject* object = Object(L)) object->MoveCenterOfMass(VectorAt(script, 2));
  return 0;
}

// --- Gravity and attached actions -------------------------------------------------------

int PO_EnableGravity(lua_State* L) {
  Script script(L);
  if (PhysicsObject* object = Object(L)) object->EnableGravity(script.GetBool(2, true));
  return 0;
}

int PO_SetGravity(lua_State* L) {
  Script script(L);
  if (PhysicsObject* object = Object(L)) object->SetGravity(VectorAt(script, 2));
  return 0;
}

// Slot 2 is the switch, then come the greatest speed, the damping speed and the damping. All four
// values are passed on even when the switch is off.
int PO_EnableSpeedDamping(lua_State* L) {
  Script script(L);
  const bool on = script.GetBool(2, true);
  const float maxSpeed = script.GetFloat(3, 70.0f);
  const float dampingSpeed = script.GetFloat(4, 50.0f);
  const float damping = script.GetFloat(5, 0.01f);
  if (PhysicsObject* object = Object(L))
    object->EnableSpeedDamping(on, maxSpeed, dampingSpeed, damping);
  return 0;
}

int PO_MaintainLinearMovement(lua_State* L) {
  Script script(L);
  const bool on = script.GetBool(2, true);
  // Built component by component because the defaults differ: with no direction given it is (0, 1,
  // 0), straight up, where VectorAt would give the same default to all three.
  const Vector direction(script.GetFloat(3, 0), script.GetFloat(4, 1.0f), script.GetFloat(5, 0));
  const bool soft = script.GetBool(6, false);
  if (PhysicsObject* object = Object(L)) object->MaintainLinearMovement(on, direction, soft);
  return 0;
}

// The four actions that take a switch, a vector and a strength.
template <void (PhysicsObject::*Action)(bool, const Vector&, float)>
int TargetAction(lua_State* L, float defaultStrength) {
  // Slot 2 is the switch, 3 to 5 the vector and 6 the strength. The method is a template argument,
  // so a further action of this shape needs only a wrapper naming it and its default strength. A
  // vector left out is (0, 0, 0).
  Script script(L);
  const bool on = script.GetBool(2, true);
  const Vector v = VectorAt(script, 3);
  const float strength = script.GetFloat(6, defaultStrength);
  if (PhysicsObject* object = Object(L)) (object->*Action)(on, v, strength);
  return 0;
}

int PO_MaintainPosition(lua_State* L) {
  return TargetAction<&PhysicsObject::MaintainPosition>(L, 1.0f);
}
int PO_MaintainVelocity(lua_State* L) {
  return TargetAction<&PhysicsObject::MaintainVelocity>(L, 1.0f);
}
int PO_MaintainAngularVelocity(lua_State* L) {
  return TargetAction<&PhysicsObject::MaintainAngularVelocity>(L, 1.0f);
}
// Shares the slots of the three above, but its strength defaults to 0.1 where theirs is 1.
int PO_SetAsTransporter(lua_State* L) {
  return TargetAction<&PhysicsObject::SetAsTransporter>(L, 0.1f);
}

// --- Mass and material --------------------------------------------------------------------

int PO_SetFreedomOfRotation(lua_State* L) {
  Script script(L);
  const int mode = script.GetInt(2, 0);
  const float value = script.GetFloat(3, 1.0f);
  if (PhysicsObject* object = Object(L)) object->SetFreedomOfRotation(mode, value);
  return 0;
}

// The setters that take one float with a default.
template <void (PhysicsObject::*Set)(float)>
int SetFloat(lua_State* L, float def) {
  // A value left out is not skipped: the setter still runs with def. PO_SetFriction with only the
  // entity thus sets friction 0, and PO_SetLinearDamping sets 0.001.
  Script script(L);
  const float value = script.GetFloat(2, def);
  if (PhysicsObject* object = Object(L)) (object->*Set)(value);
  return 0;
}

int PO_SetFriction(lua_State* L) { return SetFloat<&PhysicsObject::SetFriction>(L, 0); }
int PO_SetRestitution(lua_State* L) { return SetFloat<&PhysicsObject::SetRestitution>(L, 0); }
int PO_SetMass(lua_State* L) { return SetFloat<&PhysicsObject::SetMass>(L, 0); }
int PO_ScaleInertiaTensor(lua_State* L) {
  return SetFloat<&PhysicsObject::ScaleInertiaTensor>(L, 0);
}
int PO_SetLinearDamping(lua_State* L) {
  return SetFloat<&PhysicsObject::SetLinearDamping>(L, 0.001f);
}
int PO_SetAngularDamping(lua_State* L) {
  return SetFloat<&PhysicsObject::SetAngularDamping>(L, 0.001f);
}

int PO_GetMass(lua_State* L) {
  const PhysicsObject* object = Object(L);
  return PushNumber(L, object ? object->GetMass() : 0);
}

int PO_GetLinearDamping(lua_State* L) {
  const PhysicsObject* object = Object(L);
  return PushNumber(L, object ? object->GetLinearDamping() : 0);
}

int PO_GetAngularDamping(lua_State* L) {
  const PhysicsObject* object = Object(L);
  return PushNumber(L, object ? object->GetAngularDamping() : 0);
}

int PO_GetCollisionGroup(lua_State* L) {
  const PhysicsObject* object = Object(L);
  // The 0 for a missing object cannot be confused with a group set through PO_SetCollisionGroup,
  // which accepts only 1 to 31.
  return PushNumber(L, object ? object->GetCollisionGroup() : 0);
}

int PO_SetCollisionGroup(lua_State* L) {
  Script script(L);
  // The default 0 lies below the accepted range, so leaving the group out changes nothing.
  const int group = script.GetInt(2, 0);
  PhysicsObject* object = Object(L);
  // A group is the filter word's bits 0-4; a number beyond them would set
  // the system group too (-1: bodies that never meet each other) and a save
  // keeps only the low byte, so such a number changes nothing.
  if (object && group >= 1 && group <= 31) object->SetCollisionGroup(group);
  return 0;
}

// --- Pawns and monsters ----------------------------------------------------------------------

int PO_SetMonsterMovementConst(lua_State* L) {
  Script script(L);
  const float k = script.GetFloat(2, 0.5f);
  const bool flag = script.GetBool(3, false);
  if (PhysicsObject* object = Object(L)) object->SetMonsterMovementConst(k, flag);
  return 0;
}

// The view distance, a second value, and the horizontal and vertical view
// angles in degrees (the horizontal one halved).
int PO_SetSightParams(lua_State* L) {
  Script script(L);
  const float distance = script.GetFloat(2, 20.0f);
  const float second = script.GetFloat(3, 2.0f);
  const float horizontal = script.GetFloat(4, 180.0f);
  const float vertical = script.GetFloat(5, 180.0f);
  // The horizontal angle is divided by 360 because the object takes half of it in radians, while
  // the vertical one is converted whole. With 90 degrees for both, the object gets pi / 4 (about
  // 0.785) and pi / 2 (about 1.571); the defaults of 180 give pi / 2 and pi.
  if (PhysicsObject* object = Object(L))
    object->SetMonsterVisionProperties(distance, second, horizontal * kPi / 360.0f,
                                       vertical * kPi / 180.0f);
  return 0;
}

// Takes no switch: it only marks the object as a monster, and calling it again asks for the same
// state.
int PO_SetMonsterType(lua_State* L) {
  if (PhysicsObject* object = Object(L)) object->SetMonster(true);
  return 0;
}

int PO_GetPawnFloorPos(lua_State* L) {
  Script script(L);
  const Entity* entity = ScriptEntity(L, 1);
  // There are two fallbacks: no entity gives the origin, while an entity without a physics object
  // gives its own position, so scripts can use the result for entities without physics too.
  if (!entity) return PushVector3(script, Vector(0, 0, 0));
  const PhysicsObject* object = entity->GetPhysicsObject();
  return PushVector3(script, object ? object->GetPawnFloorPos() : entity->GetPosition());
}

int PO_GetPawnHeadPos(lua_State* L) {
  Script script(L);
  const PhysicsObject* object = Object(L);
  // Unlike PO_GetPawnFloorPos this does not fall back to the entity's position; without an object
  // the answer is the origin.
  return PushVector3(script, object ? object->GetPawnHeadPos() : Vector(0, 0, 0));
}

int PO_SetPawnHeadPos(lua_State* L) {
  Script script(L);
  if (PhysicsObject* object = Object(L)) object->SetPawnHeadPos(VectorAt(script, 2));
  return 0;
}

int PO_IsFlying(lua_State* L) {
  PhysicsObject* object = Object(L);
  // Flying means that the probe finds no floor. For an object of size 2 the unit is 0.4, so the
  // probe runs from -2.8 to 1.8. A missing object is reported as not flying.
  return PushBool(
      L, object && !object->MonsterFloorCheck(kFlyingProbeDown, kFlyingProbeUp, nullptr, false));
}

int PO_IsOnFloor(lua_State* L) {
  Script script(L);
  const PhysicsObject* object = Object(L);
  // Four values go back: the flag first, then the floor's normal. The normal is pushed even when
  // the flag is false, so a script has to test the flag before relying on it. Without an object
  // the normal is straight up, (0, 1, 0).
  script.PushBool(object && object->IsOnFloor());
  return 1 + PushVector3(script, object ? object->FloorNormal() : Vector(0, 1, 0));
}

int PO_IsOnLadder(lua_State* L) {
  const PhysicsObject* object = Object(L);
  return PushBool(L, object && object->IsOnLadder());
}

int PO_SetFlying(lua_State* L) {
  Script script(L);
  if (PhysicsObject* object = Object(L)) object->SetFlying(script.GetBool(2, false));
  return 0;
}

int PO_SetEntitySteered(lua_State* L) {
  Script script(L);
  if (PhysicsObject* object = Object(L)) object->SetEntitySteered(script.GetBool(2, true));
  return 0;
}

int PO_SetMovedByExplosions(lua_State* L) {
  Script script(L);
  // Despite its name, IsMovedByExplosions is called here with a value to set. The default is
  // false, so a call with only the entity passes false.
  if (PhysicsObject* object = Object(L)) object->IsMovedByExplosions(script.GetBool(2, false));
  return 0;
}

int PO_SetGrenade(lua_State* L) {
  Script script(L);
  if (PhysicsObject* object = Object(L)) object->SetGrenade(script.GetBool(2, true));
  return 0;
}

int PO_HideFromPrediction(lua_State* L) {
  // There is no switch, so a script cannot undo this through the same function.
  if (PhysicsObject* object = Object(L)) object->SetNotPredictionAffected();
  return 0;
}

// Missiles are predicted only in a network game.
int PO_SetMissile(lua_State* L) {
  Script script(L);
  PhysicsObject* object = Object(L);
  if (object && EngineNetwork()) object->SetMPMissileController(script.GetInt(2, 0));
  return 0;
}

int PO_SetPlayerShocked(lua_State* L) {
  if (PhysicsObject* object = Object(L)) object->SetPlayerShocked();
  return 0;
}

int PO_SetPlayerFlying(lua_State* L) {
  Script script(L);
  // Reaches the same method name as PO_SetPlayerShocked, but passes the number from slot 2, or 0
  // when it is left out.
  if (PhysicsObject* object = Object(L)) object->SetPlayerShocked(script.GetFloat(2, 0));
  return 0;
}

int PO_JumpedInLastAction(lua_State* L) {
  const PhysicsObject* object = Object(L);
  return PushBool(L, object && object->JumpedInLastAction());
}

// --- Action bits -----------------------------------------------------------------------------

namespace {

// An action word is 32 bits, read as every flag word is (2^31 is bit 31,
// not the int range's end, which would set bits 0 to 30).
uint32_t Bits(Script& script) { return uint32_t(ScriptNumberToFlags(script.GetNumber(2, 0))); }

}  // namespace

// Sets the given bits and keeps the others: with actions 5, adding 2 gives 7. A mask left out is 0
// and changes nothing.
int PO_AddAction(lua_State* L) {
  Script script(L);
  if (PhysicsObject* object = Object(L)) object->actions |= Bits(script);
  return 0;
}

// Clears the given bits and keeps the others: with actions 7, removing 2 gives 5. Bits that are
// already clear stay clear.
int PO_RemoveAction(lua_State* L) {
  Script script(L);
  if (PhysicsObject* object = Object(L)) object->actions &= ~Bits(script);
  return 0;
}

// Replaces the whole word, so bits set earlier through PO_AddAction are lost unless they are in
// the new value; with no value given all bits are cleared.
int PO_SetAction(lua_State* L) {
  Script script(L);
  if (PhysicsObject* object = Object(L)) object->actions = Bits(script);
  return 0;
}

int PO_GetAction(lua_State* L) {
  const PhysicsObject* object = Object(L);
  // The word is read as signed, so a script sees a negative number once bit 31 is set: that bit
  // alone gives -2147483648.
  return PushNumber(L, object ? int32_t(object->actions) : 0);
}

int PO_IsActionState(lua_State* L) {
  Script script(L);
  const PhysicsObject* object = Object(L);
  // Returns no value, read as nil, where most queries here would push false.
  if (!object) return 0;
  // One shared bit is enough: actions 4 tested against 6 gives true, though bit 1 is clear. To
  // require several bits a script must test them one by one. A mask of 0 gives false.
  return PushBool(L, (object->actions & Bits(script)) != 0);
}

// --- Line trace ------------------------------------------------------------------------------

// A level mesh whose object is missing or out of the world is traced
// through its static body; anything else through its own object.
int PO_LineTrace(lua_State* L) {
  Script script(L);
  Entity* entity = ScriptEntity(L, 1);
  const Vector from = VectorAt(script, 2);
  const Vector to = VectorAt(script, 5);
  // Filled in by whichever trace runs. Its contents count only when found is true, and
  // PushTraceResult does not read it otherwise.
  HitData hit;
  bool found = false;
  if (entity) {
    PhysicsObject* object = entity->GetPhysicsObject();
    // Only level meshes take the detour through the world. Another entity whose object is disabled
    // is still traced through that object, and one without an object is a miss.
    if (entity->IsLevelMesh() && (!object || !object->IsEnabled())) {
      const PhysicsWorld* world = ScriptPhysicsWorld();
      found = world && world->LineTraceStaticMesh(entity, from, to, hit);
    } else if (object) {
      found = object->LineTrace(from, to, hit);
    }
  }
  return PushTraceResult(L, found, hit);
}

}  // namespace luaentity

// Defines the result layout of a trace: a miss pushes false alone, so the other results read as
// nil. A hit pushes ten values: true, the distance, the point (3), the normal (3), the body and
// the entity's id. Scripts pick them by position, so a new value belongs at the end and the count
// has to follow.
int PushTraceResult(lua_State* L, bool found, const HitData& hit) {
  Script script(L);
  if (!found) {
    script.PushBool(false);
    return 1;
  }
  script.PushBool(true);
  script.PushFloat(hit.distance);
  luaentity::PushVector3(script, hit.point);
  luaentity::PushVector3(script, hit.normal);
  // Pushed as a bare pointer, in the form that PO_GetPhysicsBody also returns. A null body would
  // arrive as a null light user data, which Lua does not treat as nil.
  lua_pushlightuserdata(L, hit.body);
  // A body without an entity pushes nil in its place, which keeps the count at ten in both cases.
  if (hit.entity)
    script.PushInt(hit.entity->id);
  else
    script.PushNil();
  return 10;
}
