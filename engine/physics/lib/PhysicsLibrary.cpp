// PHYSICS: raw kit bodies, two tweak values and the level's mesh groups.
//
// A body comes from the scripts as light user data (collision messages,
// ray hits, PO_GetPhysicsBody). Before it is used it must be a body of the
// current level's physics world (in its kit world, an object's body or a
// region volume); anything else, a stale or forged pointer included, is
// treated as a missing body. The pointer is only compared, never followed,
// until it has been found among the world's own.
#include "physics/lib/PhysicsLibrary.h"

#include <cmath>

#include "core/math/WorldLimits.h"
#include "core/script/Script.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "physicskit/CollisionGroups.h"
#include "world/World.h"
#include "world/entities/Entity.h"

namespace {

PhysicsWorld* CurrentWorld() {
  World* level = EngineWorld();
  return EnginePhysics() && level ? level->GetPhysicsWorld() : nullptr;
}

// The body in the slot, when it is one of the current world's.
KitBody* BodyArg(Script& script, int slot) {
  void* pointer = script.GetLightUD(slot, nullptr);
  PhysicsWorld* world = CurrentWorld();
  return world && world->OwnsBody(pointer) ? static_cast<KitBody*>(pointer) : nullptr;
}

bool FiniteAll(float a, float b, float c) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

int SetHavokBodyPosition(lua_State* L) {
  Script script(L);
  KitBody* body = BodyArg(script, 1);
  const Vector p(script.GetFloat(2, 0), script.GetFloat(3, 0), script.GetFloat(4, 0));
  if (FiniteAll(p.x, p.y, p.z)) PhysicsWorld::SetHavokBodyPosition(body, p);
  return 0;
}

int GetHavokBodyPosition(lua_State* L) {
  Script script(L);
  const Vector p = PhysicsWorld::GetHavokBodyPosition(BodyArg(script, 1));
  script.PushFloat(p.x);
  script.PushFloat(p.y);
  script.PushFloat(p.z);
  return 3;
}

int GetHavokBodyRotation(lua_State* L) {
  Script script(L);
  const Quaternion q = PhysicsWorld::GetHavokBodyRotation(BodyArg(script, 1));
  script.PushFloat(q.w);
  script.PushFloat(q.x);
  script.PushFloat(q.y);
  script.PushFloat(q.z);
  return 4;
}

int GetHavokBodyVelocity(lua_State* L) {
  Script script(L);
  const Vector v = PhysicsWorld::GetHavokBodyVelocity(BodyArg(script, 1));
  script.PushFloat(v.x);
  script.PushFloat(v.y);
  script.PushFloat(v.z);
  script.PushFloat(v.Length());
  return 4;
}

int GetHavokBodyInfo(lua_State* L) {
  Script script(L);
  const KitBody* body = BodyArg(script, 1);
  const Entity* owner =
      body ? reinterpret_cast<Entity*>(GetBodyProperty(*body, BodyPropertyKey::Entity)) : nullptr;
  const PhysicsObject* object = owner ? owner->GetPhysicsObject() : nullptr;
  if (object && object->GetHavokBody() == body) {
    script.PushInt(1);
    script.PushInt(owner->id);
    return 2;
  }
  // Ragdoll bodies (2, the entity, the joint) come with ragdolls.
  script.PushInt(0);
  return 1;
}

int GetHavokBodyBarrierInfo(lua_State* L) {
  Script script(L);
  const KitBody* body = BodyArg(script, 1);
  const uint32_t group = body ? body->GetFilterWord() : 0;
  script.PushInt(group == 22 ? 1 : group == 27 ? 2 : 0);
  return 1;
}

int SetHavokBodyRotation(lua_State* L) {
  Script script(L);
  KitBody* body = BodyArg(script, 1);
  const float angle = script.GetFloat(2, 0);
  const float s = std::sin(angle / 2);
  const Quaternion q(std::cos(angle / 2), s * script.GetFloat(3, 0), s * script.GetFloat(4, 0),
                     s * script.GetFloat(5, 0));
  if (std::isfinite(q.w) && FiniteAll(q.x, q.y, q.z)) PhysicsWorld::SetHavokBodyRotation(body, q);
  return 0;
}

int SetHavokBodyVelocity(lua_State* L) {
  Script script(L);
  KitBody* body = BodyArg(script, 1);
  const Vector v(script.GetFloat(2, 0), script.GetFloat(3, 0), script.GetFloat(4, 0));
  if (FiniteAll(v.x, v.y, v.z)) PhysicsWorld::SetHavokBodyVelocity(body, v);
  return 0;
}

int PinHavokBody(lua_State* L) {
  Script script(L);
  PhysicsWorld::PinHavokBody(BodyArg(script, 1), script.GetBool(2, true));
  return 0;
}

int IsHavokBodyPinned(lua_State* L) {
  Script script(L);
  script.PushBool(PhysicsWorld::IsHavokBodyPinned(BodyArg(script, 1)));
  return 1;
}

int IsHavokBodyInWorld(lua_State* L) {
  Script script(L);
  script.PushBool(PhysicsWorld::IsHavokBodyInWorld(BodyArg(script, 1)));
  return 1;
}

int RemoveHavokBodyFromIS(lua_State* L) {
  Script script(L);
  PhysicsWorld::RemoveHavokBodyFromIS(BodyArg(script, 1), script.GetBool(2, true));
  return 0;
}

int GetHavokBodyActiveGroup(lua_State* L) {
  Script script(L);
  const KitBody* body = BodyArg(script, 1);
  script.PushInt(body ? CurrentWorld()->GetHavokBodyActiveGroup(body) : 0);
  return 1;
}

int SetGravity(lua_State* L) {
  Script script(L);
  const float g = script.GetFloat(1, 0);
  if (EnginePhysics()) HoldGravity(g, EnginePhysics()->tweaks.globalData.gravity);
  return 0;
}

int SetBunnyHopAcceleration(lua_State* L) {
  Script script(L);
  const float a = script.GetFloat(1, 0);
  if (EnginePhysics() && std::isfinite(a))
    EnginePhysics()->tweaks.multiPlayerMove.bunnyHopAcceleration = a;
  return 0;
}

// The group argument's low byte; the switch's default is false.
template <void (PhysicsWorld::*Switch)(uint8_t, bool), bool kDefault>
int GroupSwitch(lua_State* L) {
  Script script(L);
  if (PhysicsWorld* world = CurrentWorld())
    (world->*Switch)(uint8_t(script.GetInt(1, 0)), script.GetBool(2, kDefault));
  return 0;
}

int ActiveMeshGroupActivate(lua_State* L) {
  Script script(L);
  if (PhysicsWorld* world = CurrentWorld())
    world->ActiveMeshGroupActivate(uint8_t(script.GetInt(1, 0)));
  return 0;
}

int ActiveMeshGroupSetActivationParams(lua_State* L) {
  Script script(L);
  PhysicsWorld* world = CurrentWorld();
  const uint8_t group = uint8_t(script.GetInt(1, 0));
  const bool callbacks = script.GetBool(2, false);
  const float defaults[7] = {0.6f, 8.0f, 150.0f, 5000.0f, 10.0f, 10.0f, 10.0f};
  float v[7];
  for (int i = 0; i < 7; ++i) {
    v[i] = script.GetFloat(3 + i, defaults[i]);
    // Settings that are no numbers would not come back from a save.
    if (!std::isfinite(v[i])) return 0;
  }
  if (world)
    world->ActiveMeshGroupSetActivationSettings(group, callbacks, v[0], v[1], v[2], v[3], v[4],
                                                v[5], v[6]);
  return 0;
}

int SetMaxRecursiveActivationDistance(lua_State* L) {
  Script script(L);
  if (PhysicsWorld* world = CurrentWorld())
    world->SetActiveMeshMaxRecursiveActivationDistance(script.GetFloat(1, 1000000.0f));
  return 0;
}

int StaticMeshEnable(lua_State* L) {
  Script script(L);
  PhysicsWorld* world = CurrentWorld();
  const int id = script.GetInt(1, 0);
  if (!world || !World::IsValidId(id)) return 0;
  if (Entity* entity = EngineWorld()->GetEntityByIndex(id))
    world->StaticMeshEnable(entity, script.GetBool(2, true));
  return 0;
}

int WarmUp(lua_State* L) {
  Script script(L);
  const float seconds = script.GetFloat(1, 2.0f);
  if (PhysicsWorld* world = CurrentWorld(); world && std::isfinite(seconds))
    world->WarmUp(seconds);
  return 0;
}

}  // namespace

// lua library: Raw physics bodies (light user data from collision messages,
//   ray hits and PO_GetPhysicsBody), two tweak values and the level's mesh
//   groups. A body that is not one of the current level's physics world acts
//   as a missing one; a group is its number's low byte (0 to 255). Without a
//   level's physics world the group functions do nothing.
const luaL_Reg kPhysicsLibrary[] = {
    // lua (body, x = 0, y = 0, z = 0) -> nothing: Moves the body there (held
    //   to the world's range, +-1e6), waking it; a fixed body stays, and a
    //   number that is not finite changes nothing.
    {"SetHavokBodyPosition", SetHavokBodyPosition},
    // lua (body) -> x, y, z: The body's position; 0, 0, 0 without one.
    {"GetHavokBodyPosition", GetHavokBodyPosition},
    // lua (body) -> w, x, y, z: The body's rotation; 1, 0, 0, 0 without one.
    {"GetHavokBodyRotation", GetHavokBodyRotation},
    // lua (body) -> vx, vy, vz, speed: The body's velocity and its length.
    {"GetHavokBodyVelocity", GetHavokBodyVelocity},
    // lua (body) -> kind[, id]: 1 and the entity's id for an entity's own
    //   body, else 0 alone.
    {"GetHavokBodyInfo", GetHavokBodyInfo},
    // lua (body) -> kind: 1 for a barrier, 2 for a monster barrier, else 0.
    {"GetHavokBodyBarrierInfo", GetHavokBodyBarrierInfo},
    // lua (body, angle = 0, ax = 0, ay = 0, az = 0) -> nothing: Sets the
    //   body's rotation to angle radians about the axis (not normalised),
    //   waking it; a fixed body stays, and a number that is not finite
    //   changes nothing.
    {"SetHavokBodyRotation", SetHavokBodyRotation},
    // lua (body, vx = 0, vy = 0, vz = 0) -> nothing: Sets the velocity of a
    //   body that is not pinned or fixed, waking it; a number that is not
    //   finite changes nothing.
    {"SetHavokBodyVelocity", SetHavokBodyVelocity},
    // lua (body, pin = true) -> nothing: Pins the body (moved only by the
    //   scripts) or frees it; a fixed body is left as it is.
    {"PinHavokBody", PinHavokBody},
    // lua (body) -> pinned: Whether the body is pinned (or fixed); true
    //   without one.
    {"IsHavokBodyPinned", IsHavokBodyPinned},
    // lua (body) -> inWorld: Whether the body takes part in the simulation.
    {"IsHavokBodyInWorld", IsHavokBodyInWorld},
    // lua (body, remove = true) -> nothing: Hides the body from line traces
    //   or shows it again.
    {"RemoveHavokBodyFromIS", RemoveHavokBodyFromIS},
    // lua (body) -> group: The active-mesh group (0 to 255) of the level mesh
    //   the body stands for (its fixed placeholder, or a pinned mesh's
    //   object); 0 for any other body or none.
    {"GetHavokBodyActiveGroup", GetHavokBodyActiveGroup},
    // lua (g = 0) -> nothing: The gravity (pulling along -y) of physics
    //   worlds made from now on, and of the current one as it leaves water;
    //   a number that is not finite changes nothing, and one past a million
    //   (units a second squared) is held to a million.
    {"SetGravity", SetGravity},
    // lua (a = 0) -> nothing: The bunny-hop acceleration of multiplayer
    //   movement.
    {"SetBunnyHopAcceleration", SetBunnyHopAcceleration},
    // lua (group, enable = false) -> nothing: Switches an active-mesh group
    //   (the level meshes that can be set off): a disabled one is passed over
    //   by explosions.
    {"ActiveMeshGroupEnable", GroupSwitch<&PhysicsWorld::ActiveMeshGroupEnable, false>},
    // lua (group, enable = true) -> nothing: Puts the fixed bodies of a mesh
    //   group into the physics world (and shows the meshes) or takes them
    //   out (and hides them).
    {"StaticMeshGroupEnable", GroupSwitch<&PhysicsWorld::StaticMeshesEnableByGroup, true>},
    // lua (group, enable = false) -> nothing: Puts the fixed bodies standing
    //   for an active-mesh group into the physics world or takes them out.
    {"ActiveMeshGroupStaticMeshEnable",
     GroupSwitch<&PhysicsWorld::ActiveMeshGroupStaticMeshEnable, false>},
    // lua (group, enable = false) -> nothing: Whether an active-mesh group,
    //   once set off, sets off the active meshes touching it.
    {"ActiveMeshGroupRecurrentActivationEnable",
     GroupSwitch<&PhysicsWorld::ActiveMeshGroupRecurrentActivationEnable, false>},
    // lua (group) -> nothing: Enables an active-mesh group and sets it off,
    //   with the active meshes touching it.
    {"ActiveMeshGroupActivate", ActiveMeshGroupActivate},
    // lua (group, flag = false, a = 0.6, b = 8, c = 150, d = 5000, e = 10, f = 10, g = 10) -> nothing:
    //   An active-mesh group's activation settings: with flag, what it releases may report its
    //   collisions (message interval a, least speed b; masses between c and d, with a chance in
    //   100 of e x (mass / d + 1)) and "EXPLODEMESH" is sent; released pieces go after f + up to
    //   g seconds. A number that is not finite changes nothing.
    {"ActiveMeshGroupSetActivationParams", ActiveMeshGroupSetActivationParams},
    // lua (id = 0, enable = true) -> nothing: Puts the entity's fixed body
    //   into the physics world or takes it out.
    {"StaticMeshEnable", StaticMeshEnable},
    // lua (distance = 1000000) -> nothing: How far from an explosion
    //   (horizontally) active meshes touching those it set off are set off
    //   too; negative distances are 0.
    {"SetMaxRecursiveActivationDistance", SetMaxRecursiveActivationDistance},
    // lua (seconds = 2) -> nothing: Steps the level's physics ahead by that
    //   much time in 1/60 s steps, at most 60 seconds' worth.
    {"WarmUp", WarmUp},
    {nullptr, nullptr}};
