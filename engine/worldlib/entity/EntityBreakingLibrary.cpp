// ENTITY: breaking items apart and damaged meshes (World::ExplodeItem,
// World::DamageItem).
#include <cmath>

#include "core/script/Script.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"
#include "world/registry/ScriptEntities.h"
#include "worldlib/entity/EntityLibraryFunctions.h"

namespace luaentity {

// Answers one value in each case: nil when there is no item or it has no physics object, otherwise
// the number the world returns, or 0 when a number is not finite. In Lua 0 counts as true, so only
// nil fails a plain test.
int ExplodeItem(lua_State* L) {
  Script script(L);
  Entity* item = ScriptEntity(L, 1);
  const char* package = script.GetString(2, "");
  const float force = script.GetFloat(3, 0), radius = script.GetFloat(4, 0);
  const float lifetime = script.GetFloat(5, 30.0f), scale = script.GetFloat(6, 1.0f);
  const char* key = script.GetString(7, nullptr);
  const bool collide = script.GetBool(8, false);
  const Vector offset = ReadVector(L, 9);
  if (!item || !item->GetPhysicsObject()) {
    script.PushNil();
    return 1;
  }
  // Numbers that are no numbers would make pieces of no size or push them
  // nowhere: no pieces.
  const bool finite = std::isfinite(force) && std::isfinite(radius) && std::isfinite(lifetime) &&
                      std::isfinite(scale) && std::isfinite(offset.x) && std::isfinite(offset.y) &&
                      std::isfinite(offset.z);
  // The world takes collide before key, the reverse of script arguments 7 and 8.
  script.PushInt(finite ? EngineWorld()->ExplodeItem(item, package, force, radius, lifetime, scale,
                                                     collide, key, offset)
                        : 0);
  return 1;
}

// Unlike ExplodeItem, this answers a number even for a missing entity, never nil.
int DamageItem(lua_State* L) {
  Script script(L);
  Entity* entity = ScriptEntity(L, 1);
  const char* package = script.GetString(2, nullptr);
  const char* name = script.GetString(3, nullptr);
  WorldMesh* mesh = entity ? entity->AsMesh() : nullptr;
  // The mesh test must come first, since mesh is null for a missing entity. A package or name left
  // out goes on to the world as null, not as "".
  WorldMesh* replacement =
      mesh && mesh->GetPhysicsObject() ? EngineWorld()->DamageItem(mesh, package, name) : nullptr;
  script.PushInt(replacement ? replacement->id : 0);
  return 1;
}

}  // namespace luaentity
