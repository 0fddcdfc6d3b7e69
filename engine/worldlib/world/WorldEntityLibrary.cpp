// The WORLD functions that find entities of the level (by kind, by name,
// the pieces of the last item broken apart, the environment at a point) and
// steer its mesh groups. They work on the world (EngineWorld);
// without one a lookup answers an empty table, 0 or nil and the group
// functions do nothing.
#include <cmath>

#include "core/base/String.h"
#include "core/script/Script.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/lighting/Environment.h"
#include "world/registry/ScriptEntities.h"
#include "worldlib/world/WorldLibraryEntries.h"

namespace luaworld {

int GetEntityList(lua_State* L) {
  Script script(L);
  const int kind = script.GetInt(1, 0);
  const int table = script.NewTable();
  World* world = EngineWorld();
  for (Entity* e = world ? world->FirstEntity() : nullptr; e; e = e->NextInWorld()) {
    if (e->kind != kind) continue;
    script.PushInt(e->id);
    script.PushString(e->name.AsChar() ? e->name.AsChar() : "");
    script.SetTable(table);
  }
  return 1;
}

int FindEntityByName(lua_State* L) {
  Script script(L);
  const char* name = script.GetString(1, nullptr);
  World* world = EngineWorld();
  int found = 0;
  if (world && name && *name)
    for (Entity* e = world->FirstEntity(); e; e = e->NextInWorld()) {
      const char* own = e->name.AsChar();
      if (own && *own && CompareNoCase(own, name) == 0) {
        found = e->id;
        break;
      }
    }
  script.PushInt(found);
  return 1;
}

int GetLastExplodedEntities(lua_State* L) {
  Script script(L);
  const int table = script.NewTable();
  World* world = EngineWorld();
  if (!world) return 1;
  // The list keeps ids: a piece deleted since is left out.
  int key = 0;
  const DynamicArray<int32_t>& ids = world->LastExplodedIds();
  for (int i = 0; i < ids.Size(); ++i) {
    if (!world->GetEntityByIndex(ids[i])) continue;
    script.PushInt(++key);
    script.PushInt(ids[i]);
    script.SetTable(table);
  }
  return 1;
}

int FindEnvironmentAtPoint(lua_State* L) {
  Script script(L);
  const Vector point(script.GetFloat(1, 0), script.GetFloat(2, 0), script.GetFloat(3, 0));
  World* world = EngineWorld();
  const DynamicArray<Entity*>* table = world ? world->KindTable(kEntityEnvironment) : nullptr;
  if (table && std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z))
    for (int i = 0; i < table->Size(); ++i) {
      const Entity* entry = (*table)[i];
      if (entry && entry->kind == kEntityEnvironment &&
          static_cast<const Environment*>(entry)->PointTest(point)) {
        script.PushInt(entry->id);
        return 1;
      }
    }
  script.PushNil();
  return 1;
}

int EnableDrawMeshGroup(lua_State* L) {
  Script script(L);
  if (World* world = EngineWorld())
    world->MeshesActiveGroupEnableDraw(uint8_t(script.GetInt(1, 0)), script.GetBool(2, true));
  return 0;
}

int SetTimeToDeleteMeshGroup(lua_State* L) {
  Script script(L);
  const uint8_t group = uint8_t(script.GetInt(1, 0));
  const float time = script.GetFloat(2, 0), spread = script.GetFloat(3, 0);
  World* world = EngineWorld();
  if (!world) return 0;
  if (time == 0)
    world->MeshesActiveGroupRemove(group);
  else if (std::isfinite(time) && std::isfinite(spread))
    world->MeshesActiveGroupSetTimeToRemove(group, time, spread);
  return 0;
}

int SetCollisionGroupMeshGroup(lua_State* L) {
  Script script(L);
  if (World* world = EngineWorld())
    world->MeshesActiveGroupSetCollisionGroup(uint8_t(script.GetInt(1, 0)), script.GetInt(2, 0));
  return 0;
}

}  // namespace luaworld
