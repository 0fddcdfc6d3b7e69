/*
 * Forwards each WorldSeam call to the World or Entity it is handed, which must not be null except
 * in Destroy; Create and Destroy pair new with delete.
 */
#include "world/registry/GameWorldSeam.h"

#include "system/EngineSeams.h"
#include "world/World.h"

namespace {

class Seam : public WorldSeam {
 public:
  World* Create() override { return new World; }
  void Destroy(World* world) override { delete world; }
  void Release(World* world) override { world->Release(nullptr); }
  void Tick(World* world, float seconds) override { world->Tick(seconds); }
  void DeleteDelayedEntities(World* world) override { world->DeleteDelayedEntities(); }
  PhysicsObject* PhysicsObjectOf(Entity* entity) override { return entity->GetPhysicsObject(); }
};

}  // namespace

// The one Seam is built on the first call and shared by every caller, so it must not be deleted.
WorldSeam* GameWorldSeam() {
  static Seam seam;
  return &seam;
}
