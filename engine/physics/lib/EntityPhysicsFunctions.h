#pragma once
// The ENTITY functions on an entity's physics object, its collision
// reporting and line-trace membership, and model ragdolls
// (EntityPhysicsLibrary.cpp). The ENTITY table (worldlib/entity/EntityLibrary.cpp)
// registers them in its order beside the world's own functions.
//
// Each finds its entity through ScriptEntities.h; without the entity or
// its physics object a setter does nothing and a getter answers its
// documented neutral value.

#include <lua.hpp>

namespace luaentity {

// Collision reporting and line-trace membership.
int EnableCollisions(lua_State* L);
int EnableCollisionsToAll(lua_State* L);
int EnableCollisionsToMesh(lua_State* L);
int EnableCollisionsToRagdoll(lua_State* L);
int EnableLineTraceCollisions(lua_State* L);
int CanLineTraceCollision(lua_State* L);
int RemoveFromIntersectionSolver(lua_State* L);
int AddToIntersectionSolver(lua_State* L);
int RemoveRagdollFromIntersectionSolver(lua_State* L);
int RemoveRagdoll(lua_State* L);
int RecreateRagdollIfNone(lua_State* L);
int AddRagdollToIntersectionSolver(lua_State* L);

// The physics object.
int PO_Exist(lua_State* L);
int PO_Create(lua_State* L);
int PO_GetMaxSphereRay(lua_State* L);
int PO_Remove(lua_State* L);
int PO_Activate(lua_State* L);
int PO_IsActive(lua_State* L);
int PO_Enable(lua_State* L);
int PO_IsEnabled(lua_State* L);
int PO_Move(lua_State* L);
int PO_SetMonsterMovementConst(lua_State* L);
int PO_Rotate(lua_State* L);
int PO_SetSightParams(lua_State* L);
int PO_GetPawnFloorPos(lua_State* L);
int PO_GetPawnHeadPos(lua_State* L);
int PO_SetPawnHeadPos(lua_State* L);
int PO_Hit(lua_State* L);
int PO_AccumulateRotation(lua_State* L);
int PO_Impulse(lua_State* L);
int PO_EnableGravity(lua_State* L);
int PO_SetGravity(lua_State* L);
int PO_EnableSpeedDamping(lua_State* L);
int PO_MaintainLinearMovement(lua_State* L);
int PO_MaintainPosition(lua_State* L);
int PO_MaintainVelocity(lua_State* L);
int PO_MaintainAngularVelocity(lua_State* L);
int PO_SetAsTransporter(lua_State* L);
int PO_SetFreedomOfRotation(lua_State* L);
int PO_SetFriction(lua_State* L);
int PO_SetMass(lua_State* L);
int PO_GetMass(lua_State* L);
int PO_ScaleInertiaTensor(lua_State* L);
int PO_SetHardDeactivator(lua_State* L);
int PO_SetRestitution(lua_State* L);
int PO_SetMonsterType(lua_State* L);
int PO_GetCollisionGroup(lua_State* L);
int PO_SetCollisionGroup(lua_State* L);
int PO_SetLinearDamping(lua_State* L);
int PO_SetAngularDamping(lua_State* L);
int PO_GetLinearDamping(lua_State* L);
int PO_GetAngularDamping(lua_State* L);
int PO_SetFlying(lua_State* L);
int PO_SetEntitySteered(lua_State* L);
int PO_SetMovedByExplosions(lua_State* L);
int PO_SetPinned(lua_State* L);
int PO_IsPinned(lua_State* L);
int PO_IsFlying(lua_State* L);
int PO_IsOnFloor(lua_State* L);
int PO_AddAction(lua_State* L);
int PO_RemoveAction(lua_State* L);
int PO_GetAction(lua_State* L);
int PO_SetAction(lua_State* L);
int PO_IsActionState(lua_State* L);
int PO_MoveCenterOfMass(lua_State* L);
int PO_GetPhysicsBody(lua_State* L);
int PO_LineTrace(lua_State* L);
int PO_GetType(lua_State* L);
int PO_IsFixed(lua_State* L);
int PO_SetGrenade(lua_State* L);
int PO_IsOnLadder(lua_State* L);
int PO_HideFromPrediction(lua_State* L);
int PO_SetMissile(lua_State* L);
int PO_SetPlayerShocked(lua_State* L);
int PO_SetPlayerFlying(lua_State* L);
int PO_JumpedInLastAction(lua_State* L);

}  // namespace luaentity
