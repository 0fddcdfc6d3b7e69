// PLAYER and the player globals.
//
// Every PLAYER function takes an entity id first; it counts only for an
// entity of the running level that has a physics object, and any other id
// does nothing and answers the neutral value. Vectors from the scripts that
// are not finite are refused before anything turns or moves.
#include "physics/lib/PlayerLibrary.h"

#include <algorithm>
#include <cmath>

#include "core/base/MessageSink.h"
#include "core/math/Finite.h"
#include "core/script/Script.h"
#include "physics/character/MPPlayerController.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/ModelJoints.h"
#include "render/camera/Camera.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/registry/RenderScriptLink.h"
#include "world/registry/ScriptEntities.h"

namespace {

// The recording PLAYER.RecordMovement writes and PLAYER.TestMovement plays.
constexpr char kMovementFile[] = "movement.bin";
constexpr float kNoDistance = 1.0e7f;
constexpr float kDefaultFloorFactor = 0.65f;
// CreatePlayer's entity: a model at this scale, at this height.
constexpr float kPlayerScale = 0.155f;
constexpr float kPlayerStartHeight = 100.0f;

PhysicsObject* Object(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1);
  return entity ? entity->GetPhysicsObject() : nullptr;
}

Vector VectorAt(Script& script, int first) {
  return Vector(script.GetFloat(first, 0), script.GetFloat(first + 1, 0),
                script.GetFloat(first + 2, 0));
}

// The look and side vectors of ExecAction and ExecMultiPlayerAction (after
// an ignored second argument); false when one is not finite.
bool View(Script& script, Vector& look, Vector& side) {
  look = VectorAt(script, 3);
  side = VectorAt(script, 6);
  return Finite(look) && Finite(side);
}

// Turns the entity and its object to the look vector's yaw.
void TurnTo(Entity& entity, PhysicsObject& object, const Vector& look) {
  const float yaw = std::atan2(look.x, look.z);
  entity.SetOrientation(yaw);
  object.SetOrientation(yaw);
}

int ExecAction(lua_State* L) {
  Script script(L);
  Entity* entity = ScriptEntity(L, 1);
  PhysicsObject* object = entity ? entity->GetPhysicsObject() : nullptr;
  Vector look, side;
  if (!object || !View(script, look, side)) return 0;
  TurnTo(*entity, *object, look);
  // The step clears the bits; the scripts' bits outlive it.
  const uint32_t bits = object->actions;
  object->PlayerAction(look, side);
  object->actions = bits;
  return 0;
}

int FloorCheck(lua_State* L) {
  PhysicsObject* object = Object(L);
  lua_pushboolean(L, object && object->FloorCheck(-8.5f, 4.5f, nullptr, false, true));
  return 1;
}

int FloorCheckMP(lua_State* L) {
  Script script(L);
  PhysicsObject* object = Object(L);
  lua_pushboolean(L, object && object->FloorCheckMP(script.GetFloat(2, kDefaultFloorFactor)));
  return 1;
}

int ExecMultiPlayerAction(lua_State* L) {
  Script script(L);
  Entity* entity = ScriptEntity(L, 1);
  PhysicsObject* object = entity ? entity->GetPhysicsObject() : nullptr;
  Vector look, side;
  if (object && View(script, look, side)) TurnTo(*entity, *object, look);
  return 0;
}

int AttachToUnderBody(lua_State* L) {
  if (PhysicsObject* object = Object(L)) object->AttachPlayerToUnderbody();
  return 0;
}

int DetachFromUnderBody(lua_State* L) {
  if (PhysicsObject* object = Object(L)) object->DetachPlayerFromUnderbody();
  return 0;
}

int RecordMovement(lua_State* L) {
  PhysicsObject* object = Object(L);
  if (MPPlayerController* character = object ? object->CharacterController() : nullptr)
    character->StartRecording(kMovementFile);
  return 0;
}

int TestMovement(lua_State* L) {
  PhysicsObject* object = Object(L);
  MPPlayerController* character = object ? object->CharacterController() : nullptr;
  if (!character) return 0;
  // A damaged recording ends the replay at its last whole record.
  character->SetBody(object->GetHavokBody());
  character->ReplayMovement(kMovementFile);
  return 0;
}

int GetPitch(lua_State* L) {
  const PhysicsObject* object = Object(L);
  lua_pushinteger(L, object ? object->GetPlayerPitch() : 0);
  return 1;
}

int GetMPByte(lua_State* L) {
  const PhysicsObject* object = Object(L);
  lua_pushinteger(L, object ? object->GetMPByte() : 0);
  return 1;
}

int SetMPByte(lua_State* L) {
  Script script(L);
  if (PhysicsObject* object = Object(L)) object->SetMPByte(uint8_t(script.GetInt(2, 0) & 255));
  return 0;
}

int GetDistanceFromPoint(lua_State* L) {
  Script script(L);
  const PhysicsObject* object = Object(L);
  const Vector point = VectorAt(script, 2);
  lua_pushnumber(L, object && Finite(point) ? object->GetDistanceFromPoint(point) : kNoDistance);
  return 1;
}

int GetCameraFix(lua_State* L) {
  const PhysicsObject* object = Object(L);
  lua_pushnumber(L, object ? object->GetCameraFix() : 0.0f);
  return 1;
}

}  // namespace

// lua library: A player's movement. Argument 1 is the id of an entity of
//   the level with a physics object; any other id does nothing and answers
//   the neutral value given.
const luaL_Reg kPlayerLibrary[] = {
    // lua (id, _, lx, ly, lz, sx, sy, sz) -> nothing: Turns the player to the look vector and
    //   runs one movement step from its action bits with the look and side vectors; the bits
    //   stay as the scripts set them. Vectors that are not finite are refused.
    {"ExecAction", ExecAction},
    // lua (id) -> boolean: Whether the player stands on a floor (a network player: its
    //   character's state); false for an invalid id.
    {"FloorCheck", FloorCheck},
    // lua (id, factor = 0.65) -> boolean: The network character's floor test within factor of
    //   its floor distance; false without a character.
    {"FloorCheckMP", FloorCheckMP},
    // lua (id, _, lx, ly, lz, sx, sy, sz) -> nothing: Only turns the player to the look vector.
    {"ExecMultiPlayerAction", ExecMultiPlayerAction},
    // lua (id) -> nothing: The player rides the next moving body found under it.
    {"AttachToUnderBody", AttachToUnderBody},
    // lua (id) -> nothing: Ends a ride and the request for one.
    {"DetachFromUnderBody", DetachFromUnderBody},
    // lua (id) -> nothing: A network character starts recording its movement to
    //   "movement.bin".
    {"RecordMovement", RecordMovement},
    // lua (id) -> nothing: A network character replays "movement.bin"; a damaged recording
    //   stops at its last whole record.
    {"TestMovement", TestMovement},
    // lua (id) -> pitch: The 16-bit pitch of the character's last command; 0 without one.
    {"GetPitch", GetPitch},
    // lua (id) -> byte: The byte carried with the character's commands; 0 without one.
    {"GetMPByte", GetMPByte},
    // lua (id, value = 0) -> nothing: Sets that byte (value & 255); a change counts as a push
    //   from outside for prediction.
    {"SetMPByte", SetMPByte},
    // lua (id, x, y, z) -> distance: From the point to the object (a player: to the segment it
    //   swept in its last step); 1e7 for an invalid id or a point that is not finite.
    {"GetDistanceFromPoint", GetDistanceFromPoint},
    // lua (id) -> metres: How far the character's view is lowered after a step up; 0 without
    //   one.
    {"GetCameraFix", GetCameraFix},
    {nullptr, nullptr},
};

int GetPlayerSpeed(lua_State* L) {
  const PhysicsEngine* physics = EnginePhysics();
  const TweakPlayerMove move = physics ? physics->tweaks.playerMove : TweakPlayerMove();
  lua_pushnumber(L, move.playerSpeed);
  lua_pushnumber(L, move.jumpStrength);
  return 2;
}

int SetPlayerSpeed(lua_State* L) {
  Script script(L);
  PhysicsEngine* physics = EnginePhysics();
  if (!physics) return 0;
  TweakPlayerMove& move = physics->tweaks.playerMove;
  const float speed = script.GetFloat(1, 0);
  const float jump = script.GetFloat(2, move.jumpStrength);
  if (!std::isfinite(speed) || !std::isfinite(jump)) return 0;
  // What a player can move with: a negative speed walks backwards from
  // every key, and a huge one throws the character through the level.
  move.playerSpeed = std::clamp(speed, 0.0f, kMaxPlayerSpeed);
  move.jumpStrength = std::clamp(jump, 0.0f, kMaxJumpStrength);
  physics->playerSpeedResetPending = false;
  return 0;
}

int CreatePlayer(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  const char* name = script.GetString(1, "tempshit");
  const bool keepRagdoll = script.GetBool(2, false);
  Entity* entity =
      world ? world->CreateEntity(kEntityModel, name, "", kPlayerScale, false) : nullptr;
  if (!entity) {
    ShowMessageBox("Cannot create player entity!!!", "Error", kMsgTopMost);
    script.PushNil();
    return 1;
  }
  // A player moves as its physics object: its model keeps its ragdoll only
  // when the script asks to keep it.
  if (!keepRagdoll) GetModelJoints().DropRagdoll(*entity);
  entity->SetPositionAndRotation(Vector(0, kPlayerStartHeight, 0), Quaternion(1, 0, 0, 0));
  world->AddEntity(entity);
  entity->flags |= kEntityAlwaysVisible | kEntityHidden | kEntityMadeAtRunTime;
  entity->CreatePhysicsObject(PhysicsObject::kPlayerKind, 1.0f, -1, true);
  if (PhysicsObject* object = entity->GetPhysicsObject()) {
    object->ZeroVelocity();
    if (const Camera* camera = GetRenderScriptLink()->GetActiveCamera())
      object->SetPawnHeadPos(camera->GetPosition());
  }
  script.PushInt(entity->id);
  return 1;
}
