// Entity numbers of the network device: the map from entities to numbers,
// the entity-number pool and the synchronisers by number. Client numbers
// are the client-number pool's (NumberPool.h), taken at admission and
// given back when the server destroys the client's peer.
#include "net/device/NetworkDevice2.h"

namespace {

// The kinds that travel with a synchroniser: level meshes and models.
constexpr int kKindWorldMesh = 1;
constexpr int kKindModel = 4;

}  // namespace

uint32_t NetworkDevice2::GetEntityNumber(Entity* entity) const {
  if (!entity) return EntityNumberMap::kNoNumber;
  return entityNumberMap.Find(entity, links.entities->EntityId(entity));
}

// Goes through the synchroniser, not the map: an entity that has a number but no synchroniser is
// known to GetEntityNumber, yet gives null here.
Entity* NetworkDevice2::GetEntityFromNumber(uint32_t number) const {
  EntitySynchronizer* s = FindSynchronizer(number);
  return s ? links.entities->SynchronizerEntity(s) : nullptr;
}

uint32_t NetworkDevice2::NumberEntity(Entity* entity) {
  const int32_t number = entityNumbers.Take();
  // A negative result means the pool gave no number; the map is then left untouched.
  if (number < 0) return EntityNumberMap::kNoNumber;
  entityNumberMap.Set(entity, links.entities->EntityId(entity), uint32_t(number));
  return uint32_t(number);
}

void NetworkDevice2::SetSynchroState(Entity* entity, unsigned char on) {
  if (!entity) return;
  const bool was = links.entities->IsSynchronized(entity);
  // Only the lowest bit counts: 3 switches on, 2 switches off.
  const bool wanted = (on & 1) != 0;
  if (was == wanted) return;
  if (wanted) {
    const uint32_t number = NumberEntity(entity);
    if (number == EntityNumberMap::kNoNumber) return;
    const int kind = links.entities->EntityKind(entity);
    if (kind != kKindWorldMesh && kind != kKindModel) return;
    if (EntitySynchronizer* s = links.entities->CreateSynchronizer(*this, entity, number))
      RegisterSynchronizer(number, s);
    return;
  }
  const int32_t id = links.entities->EntityId(entity);
  const uint32_t number = entityNumberMap.Find(entity, id);
  if (number == EntityNumberMap::kNoNumber) return;
  if (EntitySynchronizer* s = FindSynchronizer(number)) {
    // Unregistered before it is destroyed, so that no table is left pointing at a dead
    // synchroniser.
    UnregisterSynchronizer(s);
    links.entities->DestroySynchronizer(s);
  }
  // A pool that was reset since the number was given does not take it.
  if (entityNumbers.Next() != 0) {
    entityNumberMap.Remove(entity, id);
    entityNumbers.Release(int32_t(number));
  }
}

// Numbers below kDirectNumbers index a vector directly, and larger ones go to a map, so one large
// number cannot force a huge vector.
void NetworkDevice2::RegisterSynchronizer(uint32_t number, EntitySynchronizer* synchronizer) {
  synchronizers.Add(synchronizer);
  if (number < kDirectNumbers) {
    // Gaps are filled with null: number 5 with a size of 3 grows the vector to 6 and leaves
    // entries 3 and 4 empty.
    if (number >= synchronizerAt.size()) synchronizerAt.resize(size_t(number) + 1, nullptr);
    synchronizerAt[number] = synchronizer;
  } else {
    synchronizerByNumber[number] = synchronizer;
  }
}

// The number is not passed in, so the tables are searched by pointer, the vector first. The search
// stops at the first match, which relies on a synchroniser being registered under one number only.
// A vector entry is set to null, not erased, since erasing would shift the numbers after it.
void NetworkDevice2::UnregisterSynchronizer(EntitySynchronizer* synchronizer) {
  const int at = synchronizers.Find(synchronizer);
  if (at >= 0) synchronizers.Remove(at);
  for (EntitySynchronizer*& entry : synchronizerAt)
    if (entry == synchronizer) {
      entry = nullptr;
      return;
    }
  for (auto it = synchronizerByNumber.begin(); it != synchronizerByNumber.end(); ++it)
    if (it->second == synchronizer) {
      synchronizerByNumber.erase(it);
      break;
    }
}

void NetworkDevice2::ResetEntityNumbers() {
  entityNumberMap.Clear();
  // Unregistering shortens this list, so the loop takes the last element each time instead of
  // stepping an index.
  while (synchronizers.Size() > 0) {
    EntitySynchronizer* s = synchronizers[synchronizers.Size() - 1];
    UnregisterSynchronizer(s);
    links.entities->DestroySynchronizer(s);
  }
  synchronizerAt.clear();
  synchronizerByNumber.clear();
  entityNumbers.Reset();
}

EntitySynchronizer* NetworkDevice2::FindSynchronizerInMap(uint32_t number) const {
  // find leaves the map unchanged for an unknown number, where operator[] would insert an entry.
  const auto it = synchronizerByNumber.find(number);
  return it == synchronizerByNumber.end() ? nullptr : it->second;
}

// Records a number supplied by the caller without taking it from entityNumbers. UnmapEntity
// likewise drops only the mapping: it returns nothing to the pool and leaves any synchroniser
// registered.
void NetworkDevice2::MapEntityNumber(Entity* entity, uint32_t number) {
  if (entity) entityNumberMap.Set(entity, links.entities->EntityId(entity), number);
}

void NetworkDevice2::UnmapEntity(Entity* entity) {
  if (entity) entityNumberMap.Remove(entity, links.entities->EntityId(entity));
}
