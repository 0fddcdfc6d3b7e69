// ENTITY: parents and children, the light slots, drawing and ticking
// switches (on an entity and, when asked, on its children), level-mesh
// queries and network synchronisation.
#include <algorithm>
#include <cmath>

#include "core/script/Script.h"
#include "render/camera/Camera.h"
#include "render/device/RenderDevice.h"
#include "world/registry/RenderScriptLink.h"
#include "render/materials/MaterialSystem.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "worldlib/entity/EntityLibraryFunctions.h"
#include "world/registry/ScriptEntities.h"

namespace luaentity {
namespace {

// The render passes ENTITY.Draw draws an entity in.
constexpr uint32_t kDrawPassFirst = 0x80011010u;
constexpr uint32_t kDrawPassSecond = 0x40011010u;
// The colour of the boxes RenderBBox draws.
constexpr uint32_t kBoxColour = 0xFFFFFFFFu;

// Calls fn on the entity and, with withChildren, on each of its children.
template <class Fn>
void WithChildren(Entity& entity, bool withChildren, Fn fn) {
  fn(entity);
  if (withChildren)
    for (int i = 0; i < entity.ChildCount(); ++i) fn(*entity.ChildAt(i));
}

void PushText(lua_State* L, const char* text) { lua_pushstring(L, text ? text : ""); }

}  // namespace

// --- Hierarchy ---------------------------------------------------------------------

int RegisterChild(lua_State* L) {
  Entity* parent = ScriptEntity(L, 1);
  Entity* child = ScriptEntity(L, 2);
  if (!parent || !child) return 0;
  Script script(L);
  const bool follow = script.GetBool(3, true);
  // A number names the joint, a text a joint of the parent's skeleton.
  int joint = -1;
  if (lua_type(L, 4) == LUA_TNUMBER)
    joint = script.GetInt(4, -1);
  else if (lua_type(L, 4) == LUA_TSTRING)
    joint = parent->GetJointIndex(lua_tostring(L, 4));
  // A joint number must fit the child's byte; another would name some
  // other joint.
  if (joint < -1 || joint > 127) joint = -1;
  const bool killWithParent = script.GetBool(5, true);
  parent->RegisterChild(child, follow, char(joint));
  child->killWithParent = killWithParent;
  parent->UpdateTransform(true);
  return 0;
}

int UnregisterChild(lua_State* L) {
  Entity* parent = ScriptEntity(L, 1);
  Entity* child = ScriptEntity(L, 2);
  if (parent && child) parent->UnregisterChild(child);
  return 0;
}

int UnregisterAllChildren(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1)) entity->UnregisterAllChildren(Script(L).GetInt(2, -1));
  return 0;
}

int KillAllChildren(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1)) entity->KillAllChildren(Script(L).GetInt(2, -1));
  return 0;
}

int KillAllChildrenByName(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  lua_pushboolean(L, entity && entity->KillAllChildrenByName(Script(L).GetString(2, nullptr)));
  return 1;
}

int GetChildByName(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  const Entity* child = entity ? entity->GetChildByName(Script(L).GetString(2, nullptr)) : nullptr;
  lua_pushnumber(L, child ? child->id : 0);
  return 1;
}

// The child's transform relative to the parent (or one of its joints) that
// keeps it where it is once it follows.
int ComputeChildMatrix(lua_State* L) {
  Entity* child = ScriptEntity(L, 1);
  Entity* parent = ScriptEntity(L, 2);
  if (!child || !parent) return 0;
  const int joint = Script(L).GetInt(3, -1);
  Matrix frame = parent->worldMatrix;
  Matrix jointFrame;
  if (joint >= 0 && parent->GetJointWorldMatrix(joint, jointFrame)) frame = jointFrame;
  child->SetObjectTransform(child->worldMatrix * frame.Inverse());
  return 0;
}

int SetKillByParent(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1)) entity->killWithParent = Script(L).GetBool(2, true);
  return 0;
}

// --- Lights ------------------------------------------------------------------------

int AddLight(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  Light* light = ScriptEntityAs(L, 2, &Entity::AsLight);
  if (entity && light) entity->AddLight(light);
  return 0;
}

// Empties the slots; the environment's directional light is not offered
// again.
int ResetLights(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1)) entity->ClearLights();
  return 0;
}

// --- Drawing and ticking -----------------------------------------------------------

int Draw(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  if (!entity) return 0;
  RenderScriptLink* link = GetRenderScriptLink();
  MaterialSystem* materials = link->GetMaterialSystem();
  RenderDevice* device = materials ? materials->GetDevice() : nullptr;
  const Viewport* viewport = link->GetActiveViewport();
  if (!device || !viewport) return 0;
  device->SetWorldMatrix(&GIdentityMatrix);
  device->SetViewMatrix(&viewport->view);
  device->SetProjectionMatrix(&viewport->projection);
  entity->Draw(device, int(kDrawPassFirst));
  entity->Draw(device, int(kDrawPassSecond));
  return 0;
}

// The longest tick a script may run at once: the clocks a tick advances
// (a trail's, a decal's life, an animation's) stay finite however often it
// is run.
constexpr float kMaxScriptTick = 60.0f;

int Tick(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  const float seconds = Script(L).GetFloat(2, 0.001f);
  if (entity && std::isfinite(seconds)) entity->Tick(std::clamp(seconds, 0.0f, kMaxScriptTick));
  return 0;
}

int EnableDraw(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  if (!entity) return 0;
  Script script(L);
  const bool enable = script.GetBool(2, false);
  WithChildren(*entity, script.GetBool(3, false), [&](Entity& e) { e.EnableDraw(enable); });
  // Hidden entities leave their zones, shown ones join theirs again.
  entity->UpdateTransform(true);
  return 0;
}

int EnableTick(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  if (!entity) return 0;
  Script script(L);
  const bool enable = script.GetBool(2, false);
  WithChildren(*entity, script.GetBool(3, false), [&](Entity& e) {
    if (enable)
      e.flags &= ~uint32_t(kEntityNotTicked);
    else
      e.flags |= kEntityNotTicked;
  });
  return 0;
}

int EnableDemonic(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  if (!entity) return 0;
  Script script(L);
  const bool demonic = script.GetBool(2, false);
  WithChildren(*entity, script.GetBool(3, false), [&](Entity& e) { e.demonic = demonic; });
  return 0;
}

int EnableGunPass(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1))
    WithChildren(*entity, Script(L).GetBool(2, false), [](Entity& e) { e.gunPass = 7; });
  return 0;
}

int IsDrawEnabled(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  lua_pushboolean(L, !entity || !(entity->flags & kEntityHidden));
  return 1;
}

int RenderBBox(lua_State* L) {
  if (const Entity* entity = ScriptEntity(L, 1))
    GetRenderScriptLink()->DrawBox(entity->localBox, entity->worldMatrix, kBoxColour);
  return 0;
}

int UpdatePart(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1)) entity->ReseedChildEffects();
  return 0;
}

// --- Level meshes and death zones --------------------------------------------------

int IsWater(lua_State* L) {
  const Entity* mesh = ScriptEntity(L, 1, kEntityMesh);
  lua_pushboolean(L, mesh && (mesh->flags & kMeshWater));
  return 1;
}

int IsFixedMesh(lua_State* L) {
  const Entity* mesh = ScriptEntity(L, 1, kEntityMesh);
  lua_pushboolean(L, mesh && mesh->IsLevelMesh());
  return 1;
}

int EnableDeathZoneTest(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1)) entity->deathZoneTest = Script(L).GetBool(2, true);
  return 0;
}

// --- Synchronisation ---------------------------------------------------------------

int EnableNetworkSynchronization(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  if (!entity) return 0;
  Script script(L);
  const bool enable = script.GetBool(2, true);
  const bool full = script.GetBool(3, false);
  uint8_t state = kSyncOff;
  if (enable) state = full ? uint8_t(kSyncOn | kSyncExtended) : uint8_t(kSyncOn);
  entity->SetSynchroState(state, uint8_t(script.GetInt(4, 0)), uint16_t(script.GetInt(5, 255)),
                          uint8_t(script.GetInt(6, 0)));
  return 0;
}

int SetSynchroString(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1)) entity->SetSynchroString(Script(L).GetString(2, nullptr));
  return 0;
}

int GetSynchroString(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  PushText(L, entity ? entity->GetSynchroString() : nullptr);
  return 1;
}

}  // namespace luaentity
