#pragma once
// EntityNumberMap: the network number of each synchronised entity. The key
// is the pair (entity pointer, entity id), so an entity made later at the
// same address is never taken for the one that had the number.
//
// 256 chained buckets chosen by the entity's address; entries live in one
// array, and the slots of removed entries are reused before it grows.
// Entities are only compared, never followed. Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"

class Entity;

class EntityNumberMap {
 public:
  static constexpr uint32_t kNoNumber = 0xFFFFFFFF;
  static constexpr int kBuckets = 256;

  EntityNumberMap();

  // kNoNumber when the pair has none.
  uint32_t Find(const Entity* entity, int32_t id) const;
  // Adds the pair, or gives it the new number when it has one.
  void Set(const Entity* entity, int32_t id, uint32_t number);
  // False when the pair had no number.
  bool Remove(const Entity* entity, int32_t id);
  void Clear();
  int Count() const { return live; }

 private:
  static constexpr int32_t kEnd = -1;

  struct Entry {
    const Entity* entity;
    int32_t id;
    uint32_t number;
    int32_t next;
  };

  static int Bucket(const Entity* entity);
  int32_t Locate(const Entity* entity, int32_t id) const;

  int32_t buckets[kBuckets];
  DynamicArray<Entry> entries;
  DynamicArray<int32_t> freeSlots;
  int live = 0;
};
