// The ENTITY functions of decals, trails and breaking items: decals laid
// on level meshes (made by the world through the graphics device's decal
// system, spawned on their target, then placed in the world), the reload
// of the decal and trail definitions and trails attached to a model's
// bones. Breaking items is EntityBreakingLibrary.cpp's.
#include "core/script/Script.h"
#include "render/graphics/GraphicsDevice.h"
#include "world/World.h"
#include "world/decals/Decal.h"
#include "world/registry/ScriptEntities.h"
#include "world/trails/Trail.h"
#include "worldlib/entity/EntityLibraryFunctions.h"

namespace {

int PushId(lua_State* L, int32_t id) {
  lua_pushinteger(L, id);
  return 1;
}

// A new decal of the definition in the scripts' world, spawned by spawn
// and placed in the world; its id, or 0 when none could be made.
template <class SpawnFn>
int32_t MakeDecal(const char* definition, float scale, SpawnFn spawn) {
  World* world = EngineWorld();
  if (!world) return 0;
  Entity* made = world->CreateEntity(kEntityDecal, definition, "", scale, false);
  Decal* decal = made ? made->AsDecal() : nullptr;
  if (!decal) return 0;
  spawn(*decal);
  world->AddEntity(decal);
  return decal->id;
}

// The two spawns of a named definition: (targetId, definition, px, py, pz,
// dx, dy, dz, ..., scale at scaleSlot): nil without a graphics device, 0
// without the target, else the new decal's id.
template <class SpawnFn>
int SpawnOfDefinition(lua_State* L, int scaleSlot, SpawnFn spawn) {
  if (!EngineGraphics()) {
    lua_pushnil(L);
    return 1;
  }
  Entity* target = ScriptEntity(L, 1);
  if (!target) return PushId(L, 0);
  Script script(L);
  const String definition(script.GetString(2, ""));
  const Vector position = luaentity::ReadVector(L, 3), direction = luaentity::ReadVector(L, 6);
  return PushId(L, MakeDecal(definition.AsChar(), script.GetFloat(scaleSlot, 1.0f),
                             [&](Decal& decal) { spawn(decal, target, position, direction); }));
}

}  // namespace

namespace luaentity {

int SpawnStaticDecal(lua_State* L) {
  Entity* target = ScriptEntity(L, 1);
  if (!target) return PushId(L, 0);
  const String texture(Script(L).GetString(2, ""));
  const Vector position = ReadVector(L, 3), direction = ReadVector(L, 6);
  const Vector right = ReadVector(L, 9), up = ReadVector(L, 12);
  return PushId(L, MakeDecal("static", 1.0f, [&](Decal& decal) {
                  decal.Spawn(target, position, direction, right, up);
                  decal.SetTexture(texture);
                }));
}

int SpawnDecal(lua_State* L) {
  return SpawnOfDefinition(L, 9, [](Decal& decal, Entity* target, const Vector& position,
                                    const Vector& direction) {
    decal.Spawn(target, position, direction);
  });
}

int SpawnOrientedDecal(lua_State* L) {
  const Vector up = ReadVector(L, 9);
  Vector second = ReadVector(L, 6).Cross(up);
  second.Normalize();
  return SpawnOfDefinition(L, 12, [&](Decal& decal, Entity* target, const Vector& position,
                                      const Vector& direction) {
    decal.Spawn(target, position, direction, up, second);
  });
}

int UpdateDecal(lua_State* L) {
  Entity* target = ScriptEntity(L, 1);
  Decal* decal = ScriptEntityAs(L, 2, &Entity::AsDecal);
  if (target && decal) decal->Spawn(target, ReadVector(L, 3), ReadVector(L, 6));
  return 0;
}

int ReloadDecalSystem(lua_State*) {
  if (GraphicsDevice* graphics = EngineGraphics()) {
    graphics->decals.Reload(graphics->materials);
    graphics->trails.Reload(graphics->materials);
  }
  return 0;
}

int AttachTrailToBones(lua_State* L) {
  Entity* parent = ScriptEntity(L, 1);
  Trail* trail = ScriptEntityAs(L, 2, &Entity::AsTrail);
  if (!parent || !trail) return 0;
  DynamicArray<String> bones;
  for (int slot = 3; lua_type(L, slot) == LUA_TSTRING && bones.Size() < Trail::kMaxBones; ++slot)
    bones.Add(String(lua_tostring(L, slot)));
  trail->AttachToBones(parent, bones);
  trail->killWithParent = false;
  return 0;
}

}  // namespace luaentity
