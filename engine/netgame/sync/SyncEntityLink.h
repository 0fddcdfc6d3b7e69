#pragma once
// SyncEntityLink: the network device's view of the world's entities (ids,
// synchronisation flags, kinds) and the maker of their synchronisers: a
// MeshSynchronizer for level meshes (kind 1), a ModelSynchronizer for
// models (kind 4).
//
// The world is the running engine's, or one given (tests: a server's and
// a client's world in one process, each device with its own link).

#include "net/device/NetworkLinks.h"

class World;

class SyncEntityLink : public NetworkEntityLink {
 public:
  explicit SyncEntityLink(World* world = nullptr) : world(world) {}
  int32_t EntityId(const Entity* entity) override;
  bool IsSynchronized(const Entity* entity) override;
  int EntityKind(const Entity* entity) override;
  EntitySynchronizer* CreateSynchronizer(NetworkDevice2& device, Entity* entity,
                                         uint32_t number) override;
  void DestroySynchronizer(EntitySynchronizer* synchronizer) override;
  Entity* SynchronizerEntity(EntitySynchronizer* synchronizer) override;
  Entity* EntityById(int32_t id) override;

 private:
  World* world;
};
