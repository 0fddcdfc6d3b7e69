#pragma once
// EntityNameMap: the world's map from entity names to ids.
//
// One entry per distinct name, holding the id of the newest entity that
// registered it (Set replaces): so a name finds its newest entity, and once
// that entity is gone the id resolves to null and the older entity of the
// same name is not found again. Entries are never removed except by Clear
// (the level's end), so a level that names many entities the same way
// keeps one entry for them all.
//
// Names are kept in one character pool; an open table of slots (a power
// of two, at least twice the entries, so that a search meets an empty slot
// soon) holds each entry's index beside its name's hash, so that a search
// reads an entry only when the hashes match: the slot is taken from a hash
// of the name's bytes, computed once per call and kept in the entry. Names
// compare exactly (case-sensitive). Find allocates nothing and builds no
// String.

#include <cstddef>
#include <cstdint>

#include "core/base/DynamicArray.h"

class String;

class EntityNameMap {
 public:
  EntityNameMap() = default;

  // The id stored for the name; 0 when the name was never set.
  int32_t Find(const char* name, size_t length) const;
  int32_t Find(const char* name) const;
  // Stores id for the name (a new entry, or the existing one replaced).
  void Set(const char* name, size_t length, int32_t id);
  void Set(const String& name, int32_t id);
  // Fetches the slot a Set or Find of the name starts at into the cache,
  // ahead of the call (a save game sets thousands of names in a row, each
  // slot elsewhere in a table larger than the cache).
  void Prefetch(const char* name, size_t length) const;
  // Makes room for that many more names (a save game's entities, counted
  // before they load), so that setting them grows no table on the way.
  void Reserve(int more);
  // Forgets every name; the storage is kept for the next level.
  void Clear();
  int Count() const { return entries.Size(); }

 private:
  struct Entry {
    uint32_t hash;
    int32_t id;
    int32_t offset;  // of the name in the pool
    int32_t length;
  };
  struct Slot {
    uint32_t hash;
    int32_t entry;  // -1: empty
  };

  // The slot holding the name, or the empty slot where it would go.
  int Locate(const char* name, size_t length, uint32_t hash) const;
  void Rehash(int slotCount);

  DynamicArray<Entry> entries;
  DynamicArray<Slot> slots;
  DynamicArray<char> pool;
};
