// What the entity base and the world know of the class of each kind: the
// casts by kind, leaving an environment, a kind's own work after Reset,
// and which entities a pick without trace may find. A class that is built
// joins here: its cast returns the entity when the kind matches, and its
// maker is installed with World::SetEntityMaker. Until then no entity of
// that kind can exist (only its class makes that kind), so its cast
// answers null.
#include "world/World.h"
#include "world/entities/Entity.h"

WorldMesh* Entity::AsMesh() { return nullptr; }
Light* Entity::AsLight() { return nullptr; }
ParticleEffect* Entity::AsParticleFx() { return nullptr; }
Model* Entity::AsModel() { return nullptr; }
WorldRegion* Entity::AsRegion() { return nullptr; }
Decal* Entity::AsDecal() { return nullptr; }
Volume* Entity::AsVolume() { return nullptr; }
Billboard* Entity::AsBillboard() { return nullptr; }
Environment* Entity::AsEnvironment() { return nullptr; }
Trail* Entity::AsTrail() { return nullptr; }

// Only an environment lists entities, and only it sets the pointer.
void Entity::LeaveEnvironment() { environment = nullptr; }

void Entity::AfterReset() {}

bool World::IsPickable(const Entity& entity) {
  switch (entity.kind) {
    case kEntityBase:
      return true;
    case kEntityModel:
      return !(entity.name == "player_box");
    default:
      // Lights, effects, regions and the kinds after them are never picked;
      // of the meshes only the copies made at run time are (a level mesh
      // has a sequence number), which the mesh class tells.
      return false;
  }
}
