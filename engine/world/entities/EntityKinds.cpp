// What the entity base and the world know of the class of each kind: the
// casts by kind, leaving an environment, a kind's own work after Reset,
// and which entities a pick without trace may find. A class that is built
// joins here: its cast returns the entity when the kind matches, and its
// maker is installed with World::SetEntityMaker. Until then no entity of
// that kind can exist (only its class makes that kind), so its cast
// answers null.
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"

WorldMesh* Entity::AsMesh() {
  return kind == kEntityMesh ? static_cast<WorldMesh*>(this) : nullptr;
}
Light* Entity::AsLight() { return nullptr; }
ParticleEffect* Entity::AsParticleFx() { return nullptr; }
Model* Entity::AsModel() { return nullptr; }
WorldRegion* Entity::AsRegion() { return nullptr; }
Decal* Entity::AsDecal() { return nullptr; }
Volume* Entity::AsVolume() { return nullptr; }
Billboard* Entity::AsBillboard() { return nullptr; }
Environment* Entity::AsEnvironment() { return nullptr; }
Trail* Entity::AsTrail() { return nullptr; }

// A mesh of the loaded level has its sequence number in its map pack or
// object package; copies made at run time have none.
bool Entity::IsLevelMesh() const {
  const WorldMesh* mesh = AsMesh();
  return mesh && mesh->sequence != -1;
}

// Only an environment lists entities, and only it sets the pointer.
void Entity::LeaveEnvironment() { environment = nullptr; }

// A kept level mesh takes its name's flags again.
void Entity::AfterReset() {
  if (WorldMesh* mesh = AsMesh()) mesh->SetupFlags();
}

// A light's filters read its flags, its parent and its intensity at this
// entity, which the light class gives. Until it is built no light exists
// (AsLight answers null), so no slot is ever offered one.
void Entity::AddLight(Light*) {}

// Only a particle effect has particles to scatter anew; until its class is
// built no child is one.
void Entity::ReseedChildEffects() {}

bool World::IsPickable(const Entity& entity) {
  switch (entity.kind) {
    case kEntityBase:
      return true;
    case kEntityModel:
      return !(entity.name == "player_box");
    case kEntityMesh:
      // A level mesh has a sequence number; only the copies made at run
      // time are picked.
      return entity.AsMesh()->sequence == -1;
    default:
      // Lights, effects, regions and the kinds after them are never picked.
      return false;
  }
}
