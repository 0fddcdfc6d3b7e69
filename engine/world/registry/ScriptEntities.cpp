/*
 * Narrows the entity a script names to one kind: the two-argument lookup resolves the id, then the
 * switch tests the entity by its cast or its kind field.
 */
#include "world/registry/ScriptEntities.h"

#include "core/script/Script.h"
#include "world/World.h"

Entity* ScriptEntity(lua_State* L, int slot, int kind) {
  Entity* entity = ScriptEntity(L, slot);
  if (!entity) return nullptr;
  bool matches = false;
  switch (kind) {
    // Asks for the exact kind: a light, though it is also an Entity, gives null when kEntityBase
    // is requested.
    case kEntityBase:
      matches = entity->kind == kEntityBase;
      break;
    case kEntityMesh:
      matches = entity->AsMesh() != nullptr;
      break;
    case kEntityLight:
      matches = entity->AsLight() != nullptr;
      break;
    case kEntityParticleFx:
      matches = entity->AsParticleFx() != nullptr;
      break;
    case kEntityModel:
      matches = entity->AsModel() != nullptr;
      break;
    case kEntityRegion:
      matches = entity->AsRegion() != nullptr;
      break;
    case kEntityDecal:
      matches = entity->AsDecal() != nullptr;
      break;
    case kEntityVolume:
      matches = entity->AsVolume() != nullptr;
      break;
    case kEntityBillboard:
      matches = entity->AsBillboard() != nullptr;
      break;
    case kEntityEnvironment:
      matches = entity->AsEnvironment() != nullptr;
      break;
    case kEntityTrail:
      matches = entity->AsTrail() != nullptr;
      break;
    case kEntitySound:
      matches = entity->kind == kEntitySound;
      break;
    // A kind not listed above leaves matches false, so the answer is null even when the id names a
    // live entity.
    default:
      break;
  }
  return matches ? entity : nullptr;
}
