/*
 * Maps an entity and its id to a number through hash chains whose links are indexes into one
 * array. Set puts a new entry at the head of its chain, and Remove unlinks an entry and notes its
 * slot in freeSlots, which Set uses up before the array grows.
 */
#include "net/numbers/EntityNumberMap.h"

EntityNumberMap::EntityNumberMap() {
  for (int32_t& b : buckets) b = kEnd;
}

int EntityNumberMap::Bucket(const Entity* entity) {
  // Entities are allocated with at least 16-byte alignment: the low bits
  // say nothing.
  const uintptr_t a = reinterpret_cast<uintptr_t>(entity);
  // Address 0x12340 gives 0x1234 ^ 0x12 = 0x1226, and the mask leaves bucket 0x26, or 38.
  return int(((a >> 4) ^ (a >> 12)) & (kBuckets - 1));
}

int32_t EntityNumberMap::Locate(const Entity* entity, int32_t id) const {
  for (int32_t i = buckets[Bucket(entity)]; i != kEnd; i = entries[i].next)
    if (entries[i].entity == entity && entries[i].id == id) return i;
  return kEnd;
}

uint32_t EntityNumberMap::Find(const Entity* entity, int32_t id) const {
  if (!entity) return kNoNumber;
  const int32_t i = Locate(entity, id);
  return i == kEnd ? kNoNumber : entries[i].number;
}

void EntityNumberMap::Set(const Entity* entity, int32_t id, uint32_t number) {
  const int32_t found = Locate(entity, id);
  if (found != kEnd) {
    entries[found].number = number;
    return;
  }
  const int b = Bucket(entity);
  const Entry entry{entity, id, number, buckets[b]};
  int32_t slot;
  if (freeSlots.Size() > 0) {
    slot = freeSlots[freeSlots.Size() - 1];
    freeSlots.RemoveLast();
    entries[slot] = entry;
  } else {
    slot = entries.Add(entry);
  }
  buckets[b] = slot;
  ++live;
}

bool EntityNumberMap::Remove(const Entity* entity, int32_t id) {
  // link points at whichever index leads to the entry, the bucket's or the previous entry's next,
  // so the head needs no special case.
  int32_t* link = &buckets[Bucket(entity)];
  while (*link != kEnd) {
    Entry& e = entries[*link];
    if (e.entity == entity && e.id == id) {
      // Copied first, because unlinking overwrites the index that link refers to.
      const int32_t slot = *link;
      *link = e.next;
      e.entity = nullptr;
      freeSlots.Add(slot);
      --live;
      return true;
    }
    link = &e.next;
  }
  return false;
}

void EntityNumberMap::Clear() {
  for (int32_t& b : buckets) b = kEnd;
  entries.Clear(0);
  freeSlots.Clear(0);
  live = 0;
}
