#pragma once
// The functions of the ENTITY library (EntityLibrary.cpp registers them):
// identity, transform and queries in EntityLibraryCore.cpp; hierarchy,
// lights, drawing switches and synchronisation in EntityLibraryTree.cpp;
// decals, trails and breaking items in EntityLibraryDecals.cpp.
// Each finds its entities through ScriptEntities.h.

#include <lua.hpp>

#include "core/math/Vector.h"
#include "core/script/Script.h"

namespace luaentity {

// Three numbers from slot first on, each 0 when missing. Inline: a vector
// returned from another unit comes back packed in registers, and the
// callers' reads of its parts from where it was stored wait for the store.
inline Vector ReadVector(lua_State* L, int first) {
  Script script(L);
  return Vector(script.GetFloat(first, 0), script.GetFloat(first + 1, 0),
                script.GetFloat(first + 2, 0));
}
// Pushes x, y, z; returns 3.
int PushVector(lua_State* L, const Vector& v);

// Identity, transform and queries.
int Create(lua_State* L);
int Release(lua_State* L);
int GetPtrByIndex(lua_State* L);
int GetIndex(lua_State* L);
int Exist(lua_State* L);
int GetType(lua_State* L);
int GetName(lua_State* L);
int GetFileName(lua_State* L);
int SetTimeToDie(lua_State* L);
int GetWorldPosition(lua_State* L);
int GetPosition(lua_State* L);
int SetPosition(lua_State* L);
int GetCenter(lua_State* L);
int SetLocalBBox(lua_State* L);
int GetDimensions(lua_State* L);
int SetPosAndRotRelativeToCamera(lua_State* L);
int SetRotation(lua_State* L);
int GetRotation(lua_State* L);
int SetRotationQ(lua_State* L);
int GetRotationQ(lua_State* L);
int SetOrientation(lua_State* L);
int GetOrientation(lua_State* L);
int GetVelocity(lua_State* L);
int SetVelocity(lua_State* L);
int SetAngularVelocity(lua_State* L);
int SetScale(lua_State* L);
int SetAmbient(lua_State* L);
int SeesPoint(lua_State* L);
int SeesEntity(lua_State* L);
int Pick(lua_State* L);
int ComputeLocalPoint(lua_State* L);
int TransformLocalPointToWorld(lua_State* L);
int PortalVisibilityTest(lua_State* L);

// Decals and trails (EntityLibraryDecals.cpp).
int SpawnStaticDecal(lua_State* L);
int SpawnDecal(lua_State* L);
int SpawnOrientedDecal(lua_State* L);
int UpdateDecal(lua_State* L);
int ReloadDecalSystem(lua_State* L);
int AttachTrailToBones(lua_State* L);

// Hierarchy, lights, drawing switches and synchronisation.
int UnregisterChild(lua_State* L);
int RegisterChild(lua_State* L);
int UnregisterAllChildren(lua_State* L);
int KillAllChildren(lua_State* L);
int KillAllChildrenByName(lua_State* L);
int GetChildByName(lua_State* L);
int ComputeChildMatrix(lua_State* L);
int AddLight(lua_State* L);
int ResetLights(lua_State* L);
int Draw(lua_State* L);
int Tick(lua_State* L);
int EnableDraw(lua_State* L);
int EnableTick(lua_State* L);
int EnableDemonic(lua_State* L);
int EnableGunPass(lua_State* L);
int IsDrawEnabled(lua_State* L);
int RenderBBox(lua_State* L);
int SetKillByParent(lua_State* L);
int IsWater(lua_State* L);
int IsFixedMesh(lua_State* L);
int EnableDeathZoneTest(lua_State* L);
int EnableNetworkSynchronization(lua_State* L);
int SetSynchroString(lua_State* L);
int GetSynchroString(lua_State* L);
int UpdatePart(lua_State* L);

// Breaking items apart (EntityBreakingLibrary.cpp).
int ExplodeItem(lua_State* L);
int DamageItem(lua_State* L);

}  // namespace luaentity
