// ENTITY: identity and lifetime, the transform, velocity, the ambient
// colour, visibility, points and picking. An entity's body (its physics
// object) is reached through the world's physics link; the camera, the
// viewport and portal visibility through the rendering libraries' link.
#include <cmath>

#include "core/math/WorldLimits.h"
#include "core/script/Script.h"
#include "render/camera/Camera.h"
#include "render/device/RenderDevice.h"
#include "world/registry/RenderScriptLink.h"
#include "world/World.h"
#include "worldlib/entity/EntityLibraryFunctions.h"
#include "world/registry/ScriptEntities.h"
#include "world/registry/WorldPhysicsLink.h"

namespace luaentity {
namespace {

// A velocity (or spin) at or above this length, or one that is not a
// finite number, is refused as a script's error.
constexpr float kMaxVelocity = 10000.0f;
// A player's body is aimed at 1.2 units above its position.
constexpr int kPlayerBodyKind = 100;
constexpr float kPlayerEyeHeight = 1.2f;

void PushText(lua_State* L, const String& text) {
  if (text.AsChar())
    lua_pushlstring(L, text.AsChar(), size_t(text.Len()));
  else
    lua_pushstring(L, "");
}

int PushQuaternion(lua_State* L, const Quaternion& q) {
  lua_pushnumber(L, q.w);
  lua_pushnumber(L, q.x);
  lua_pushnumber(L, q.y);
  lua_pushnumber(L, q.z);
  return 4;
}

// The rotation scripts see: the body's while there is one.
Quaternion CurrentRotation(const Entity& entity) {
  const PhysicsObject* body = entity.GetPhysicsObject();
  return body ? GetWorldPhysicsLink().ObjectRotation(body) : entity.GetRotation();
}

// A rotation that is not a finite number turns neither (the entity's
// setter refuses it too).
void ApplyRotation(Entity& entity, const Quaternion& q) {
  if (!Finite(q)) return;
  entity.SetRotation(q);
  if (PhysicsObject* body = entity.GetPhysicsObject()) GetWorldPhysicsLink().SetObjectRotation(body, q);
}

// A move's transform update reads and writes the entity's leading cache
// lines (its transform, boxes, matrix and the world's and parent's links)
// and reads the children's count in the fifth: they are fetched while the
// move's arguments are read.
void PrefetchForMove(const Entity* entity) {
  const char* bytes = reinterpret_cast<const char*>(entity);
  for (int line = 1; line < 4; ++line) __builtin_prefetch(bytes + 64 * line, 1);
  __builtin_prefetch(bytes + 64 * 4);
}

}  // namespace

int PushVector(lua_State* L, const Vector& v) {
  lua_pushnumber(L, v.x);
  lua_pushnumber(L, v.y);
  lua_pushnumber(L, v.z);
  return 3;
}

// --- Identity and lifetime -------------------------------------------------------

int Create(lua_State* L) {
  Script script(L);
  const int kind = script.GetInt(1, 0);
  const char* fileName = script.GetString(2, nullptr);
  const char* name = script.GetString(3, nullptr);
  const float scale = script.GetFloat(4, 1.0f);
  const bool center = script.GetBool(5, false);
  World* world = EngineWorld();
  const Entity* entity = world ? world->CreateEntity(kind, fileName, name, scale, center) : nullptr;
  const int id = entity ? entity->id : 0;
  lua_pushnumber(L, id);
  lua_pushnumber(L, id);
  return 2;
}

int Release(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1)) EngineWorld()->DeleteEntityDelayed(entity);
  return 0;
}

int GetPtrByIndex(lua_State* L) {
  if (const Entity* entity = ScriptEntity(L, 1))
    lua_pushnumber(L, entity->id);
  else
    lua_pushnil(L);
  return 1;
}

int GetIndex(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  lua_pushnumber(L, entity ? entity->id : 0);
  return 1;
}

int Exist(lua_State* L) {
  lua_pushboolean(L, ScriptEntity(L, 1) != nullptr);
  return 1;
}

int GetType(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  lua_pushnumber(L, entity ? entity->kind : 0);
  return 1;
}

int GetName(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  PushText(L, entity ? entity->name : String());
  return 1;
}

int GetFileName(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  PushText(L, entity ? entity->fileName : String());
  return 1;
}

int SetTimeToDie(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1)) entity->timeToDie = Script(L).GetFloat(2, 0);
  return 0;
}

// --- Transform ---------------------------------------------------------------------

int GetWorldPosition(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  if (!entity) return PushVector(L, Vector(0, 0, 0));
  // Only geometry centred on its origin has its place in the matrix; the
  // others' middle is their box's.
  if (entity->flags & kEntityCentred) return PushVector(L, entity->GetWorldPosition());
  return PushVector(L, (entity->worldBox.Min() + entity->worldBox.Max()) * 0.5f);
}

int GetPosition(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  if (!entity) return PushVector(L, Vector(0, 0, 0));
  const PhysicsObject* body = entity->GetPhysicsObject();
  return PushVector(L, body ? GetWorldPhysicsLink().ObjectPosition(body) : entity->GetPosition());
}

int SetPosition(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  if (!entity) return 0;
  PrefetchForMove(entity);
  // The entity and its body take the same place: the entity's setter
  // holds it to the world's range, the body is given it held alike.
  const Vector place = ReadVector(L, 2);
  if (!Finite(place)) return 0;
  entity->SetPosition(place);
  Vector at;
  if (PhysicsObject* body = entity->GetPhysicsObject(); body && HoldPlace(place, at))
    GetWorldPhysicsLink().SetObjectPosition(body, at, false);
  return 0;
}

int GetCenter(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  return PushVector(L, entity ? entity->GetCenter() : Vector(0, 0, 0));
}

int SetLocalBBox(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1))
    entity->localBox = BoundingBox(ReadVector(L, 2), ReadVector(L, 5));
  return 0;
}

int GetDimensions(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  if (!entity) return PushVector(L, Vector(0, 0, 0));
  const BoundingBox& box = entity->localBox;
  // An entity without a box (a plain kind 0 one) keeps the empty box,
  // whose bounds would add up to infinities.
  if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z)
    return PushVector(L, Vector(0, 0, 0));
  const float s = entity->scale;
  return PushVector(L, Vector(s * (std::fabs(box.max.x) + std::fabs(box.min.x)),
                              s * (std::fabs(box.max.y) + std::fabs(box.min.y)),
                              s * (std::fabs(box.max.z) + std::fabs(box.min.z))));
}

int SetPosAndRotRelativeToCamera(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  const Camera* camera = GetRenderScriptLink()->GetActiveCamera();
  if (!entity || !camera) return 0;
  const Vector at = ReadVector(L, 2);
  const Vector angles = ReadVector(L, 5);
  Matrix scaling, turnX, turnZ, turnY, translation;
  scaling.UniformScaling(entity->scale);
  turnX.RotationX(angles.x);
  turnZ.RotationZ(angles.z);
  turnY.RotationY(angles.y);
  translation.Translation(at);
  entity->SetObjectTransform(scaling * turnX * turnZ * turnY * translation *
                             camera->WorldToCamera());
  return 0;
}

int SetRotation(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  if (!entity) return 0;
  const Vector angles = ReadVector(L, 2);
  ApplyRotation(*entity, Quaternion::FromEuler(angles.x, angles.y, angles.z));
  return 0;
}

int GetRotation(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  return PushVector(L, entity ? CurrentRotation(*entity).GetEuler() : Vector(0, 0, 0));
}

int SetRotationQ(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  if (!entity) return 0;
  Script script(L);
  Quaternion q(script.GetFloat(2, 0), script.GetFloat(3, 0), script.GetFloat(4, 0),
               script.GetFloat(5, 0));
  // The zero quaternion becomes the identity.
  q.Normalize();
  ApplyRotation(*entity, q);
  return 0;
}

int GetRotationQ(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  if (!entity) return PushQuaternion(L, Quaternion(0, 0, 0, 0));
  Quaternion q = CurrentRotation(*entity);
  q.Normalize();
  return PushQuaternion(L, q);
}

int SetOrientation(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  if (!entity) return 0;
  const float yaw = Script(L).GetFloat(2, 0);
  if (!std::isfinite(yaw)) return 0;
  entity->SetOrientation(yaw);
  if (PhysicsObject* body = entity->GetPhysicsObject())
    GetWorldPhysicsLink().SetObjectOrientation(body, yaw);
  return 0;
}

int GetOrientation(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  float yaw = 0.0f;
  if (entity) {
    const PhysicsObject* body = entity->GetPhysicsObject();
    WorldPhysicsLink& physics = GetWorldPhysicsLink();
    yaw = body && physics.ObjectEnabled(body) ? physics.ObjectOrientation(body)
                                              : entity->GetOrientation();
  }
  lua_pushnumber(L, yaw);
  return 1;
}

int SetScale(lua_State* L) {
  if (Entity* entity = ScriptEntity(L, 1)) entity->SetScale(Script(L).GetFloat(2, 0));
  return 0;
}

// --- Velocity ------------------------------------------------------------------

int GetVelocity(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  const PhysicsObject* body = entity ? entity->GetPhysicsObject() : nullptr;
  const Vector v = body ? GetWorldPhysicsLink().ObjectVelocity(body) : Vector(0, 0, 0);
  PushVector(L, v);
  lua_pushnumber(L, v.Length());
  return 4;
}

int SetVelocity(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  PhysicsObject* body = entity ? entity->GetPhysicsObject() : nullptr;
  if (!body) return 0;
  const Vector v = ReadVector(L, 2);
  if (v.Length() < kMaxVelocity) GetWorldPhysicsLink().SetObjectVelocity(body, v);
  return 0;
}

int SetAngularVelocity(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  const Vector w = ReadVector(L, 2);
  if (PhysicsObject* body = entity ? entity->GetPhysicsObject() : nullptr)
    if (w.Length() < kMaxVelocity) GetWorldPhysicsLink().SetObjectAngularVelocity(body, w);
  return 0;
}

// --- Ambient colour ----------------------------------------------------------------

int SetAmbient(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  if (!entity) return 0;
  Script script(L);
  // Each channel is a byte: the number's integer part, modulo 256.
  entity->SetEnvironmentAmbient(script.GetBool(2, false), uint8_t(script.GetInt(3, 0)),
                                uint8_t(script.GetInt(4, 0)), uint8_t(script.GetInt(5, 0)));
  return 0;
}

// --- Visibility and points ---------------------------------------------------------

int SeesPoint(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  if (!entity) return 0;
  lua_pushboolean(L, entity->SeesPoint(ReadVector(L, 2)));
  return 1;
}

// A pawn with a body asks its body; one without looks along a world trace
// at another's body; without bodies nothing is seen. (A model's ragdoll
// would stay out of the trace meanwhile; models come with their class.)
int SeesEntity(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  Entity* other = ScriptEntity(L, 2);
  if (!entity || !other) return 0;
  bool sees = false;
  if (entity->GetPhysicsObject()) {
    sees = entity->SeesEntity(*other);
  } else if (const PhysicsObject* body = other->GetPhysicsObject()) {
    WorldPhysicsLink& physics = GetWorldPhysicsLink();
    Vector target = other->GetPosition();
    if (physics.ObjectKind(body) == kPlayerBodyKind) target.y += kPlayerEyeHeight;
    sees = !physics.LineTraceHits(*EngineWorld(), entity->GetPosition(), target);
  }
  lua_pushboolean(L, sees);
  return 1;
}

int ComputeLocalPoint(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  if (!entity) return PushVector(L, Vector(0, 0, 0));
  return PushVector(L, entity->worldMatrix.Inverse().TransformPoint(ReadVector(L, 2)));
}

int TransformLocalPointToWorld(lua_State* L) {
  const Entity* entity = ScriptEntity(L, 1);
  if (!entity) return PushVector(L, Vector(0, 0, 0));
  return PushVector(L, entity->worldMatrix.TransformPoint(ReadVector(L, 2)));
}

int PortalVisibilityTest(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  RenderScriptLink* link = GetRenderScriptLink();
  const Camera* camera = entity ? link->GetActiveCamera() : nullptr;
  lua_pushboolean(L, camera && link->EntityVisible(*entity, camera->GetPosition()));
  return 1;
}

int Pick(lua_State* L) {
  Script script(L);
  const int x = script.GetInt(1, 0);
  const int y = script.GetInt(2, 0);
  const bool trace = script.GetBool(3, false);
  World* world = EngineWorld();
  const Viewport* viewport = GetRenderScriptLink()->GetActiveViewport();
  const Entity* picked = world && viewport ? world->PickEntity(*viewport, x, y, trace) : nullptr;
  lua_pushnumber(L, picked ? picked->id : 0);
  return 1;
}

}  // namespace luaentity
