#pragma once
// How the Lua libraries find the entities their scripts name (ENTITY, and
// every library after it that takes entities: LIGHT, MESH, SND, ...).
//
// Scripts hold ids, never pointers. A function that takes an entity reads
// the id from its argument slot (a number, truncated toward zero; nil or a
// missing argument is 0; another type raises Lua's "bad argument" error)
// and looks it up in the running engine's world. The id names an entity
// when 0 < id < the world's id table size and that entry is live; 0,
// negative ids, ids past the table, deleted entities and the absence of a
// world name none, and the function then answers as its library documents
// for a missing entity (it does nothing, or pushes its neutral result).
//
// A function that needs one class of entity asks for that kind: the entity
// answers only when its cast (Entity::AsLight, AsMesh, ...) gives it, so an
// entity of another kind is treated exactly as a missing id and no function
// ever writes another class's fields. Sounds (kind 11) have no cast and
// answer by their kind.
//
// The world is EngineWorld() (World.h): the running engine's, or the one a
// test or a benchmark put in its place with SetEngineWorld. Main thread
// only.

#include <lua.hpp>

#include "core/script/Script.h"
#include "world/World.h"
#include "world/entities/Entity.h"

// The entity whose id is in the argument slot, or null. Inline: nearly
// every library entry starts with it.
inline Entity* ScriptEntity(lua_State* L, int slot) {
  const int id = Script(L).GetInt(slot, 0);
  const World* world = EngineWorld();
  return world ? world->GetEntityByIndex(id) : nullptr;
}
// The same when the entity is of that kind (EntityKind) as its cast tells;
// null for a missing id and for an entity of any other kind alike.
Entity* ScriptEntity(lua_State* L, int slot, int kind);
// The entity typed as its class through the cast, e.g.
// ScriptEntityAs(L, 2, &Entity::AsLight); null as above.
template <class T>
T* ScriptEntityAs(lua_State* L, int slot, T* (Entity::*cast)()) {
  Entity* entity = ScriptEntity(L, slot);
  return entity ? (entity->*cast)() : nullptr;
}
