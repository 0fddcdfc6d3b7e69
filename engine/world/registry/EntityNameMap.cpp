#include "world/registry/EntityNameMap.h"

#include <climits>
#include <cstring>

#include "core/base/String.h"

namespace {
constexpr int kFirstSlotCount = 32;

// The names' hash: eight bytes at a time, each block mixed in by a
// multiplication, the tail's bytes gathered into one last block and the
// length folded in; the final mix spreads every bit into the low ones the
// bucket is taken from. It never leaves the map, so it only has to be quick and
// spread well: a save game registers thousands of names at once.
uint32_t NameHash(const char* name, size_t length) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  uint64_t hash = uint64_t(length) * kMultiplier;
  size_t at = 0;
  for (; at + 8 <= length; at += 8) {
    uint64_t block;
    std::memcpy(&block, name + at, 8);
    hash = (hash ^ block) * kMultiplier;
    hash ^= hash >> 29;
  }
  uint64_t tail = 0;
  for (size_t shift = 0; at < length; ++at, shift += 8)
    tail |= uint64_t(static_cast<unsigned char>(name[at])) << shift;
  hash = (hash ^ tail) * 0xBF58476D1CE4E5B9ull;
  hash ^= hash >> 31;
  hash *= 0x94D049BB133111EBull;
  return uint32_t(hash ^ (hash >> 32));
}

}  // namespace

int EntityNameMap::Locate(const char* name, size_t length, uint32_t hash) const {
  const uint32_t mask = uint32_t(slots.Size() - 1);
  for (uint32_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots[int(at)];
    if (slot.entry < 0) return int(at);
    if (slot.hash != hash) continue;
    const Entry& entry = entries[slot.entry];
    // An empty name has no bytes in the pool, which may have none at all.
    if (size_t(entry.length) == length &&
        (length == 0 || std::memcmp(&pool[entry.offset], name, length) == 0))
      return int(at);
  }
}

int32_t EntityNameMap::Find(const char* name, size_t length) const {
  if (!slots.Size()) return 0;
  const int at = Locate(name, length, NameHash(name, length));
  return slots[at].entry >= 0 ? entries[slots[at].entry].id : 0;
}

int32_t EntityNameMap::Find(const char* name) const {
  return name ? Find(name, std::strlen(name)) : Find("", 0);
}

void EntityNameMap::Prefetch(const char* name, size_t length) const {
  if (slots.Size()) __builtin_prefetch(&slots[int(NameHash(name, length) & uint32_t(slots.Size() - 1))]);
}

void EntityNameMap::Set(const String& name, int32_t id) {
  Set(name.AsChar() ? name.AsChar() : "", size_t(name.Len()), id);
}

void EntityNameMap::Set(const char* name, size_t length, int32_t id) {
  // A name that does not fit the pool's int offsets is not stored (no
  // entity name comes near that size).
  if (length > size_t(INT_MAX) - size_t(pool.Size())) return;
  // The table stays at least twice the entries.
  if (2 * (entries.Size() + 1) > slots.Size())
    Rehash(slots.Size() ? slots.Size() * 2 : kFirstSlotCount);
  const uint32_t hash = NameHash(name, length);
  const int at = Locate(name, length, hash);
  if (slots[at].entry >= 0) {
    entries[slots[at].entry].id = id;
    return;
  }
  const int32_t offset = pool.Grow(int(length));
  if (length) std::memcpy(&pool[offset], name, length);
  const int32_t index = entries.Grow(1);
  entries[index] = Entry{hash, id, offset, int32_t(length)};
  slots[at] = Slot{hash, index};
}

void EntityNameMap::Reserve(int more) {
  if (more <= 0 || more > INT_MAX / 4 - entries.Size()) return;
  const int wanted = entries.Size() + more;
  int slotCount = slots.Size() ? slots.Size() : kFirstSlotCount;
  while (slotCount < 2 * wanted) slotCount *= 2;
  if (slotCount != slots.Size()) Rehash(slotCount);
  const int had = entries.Size();
  entries.Grow(more);
  entries.Shrink(had);
}

void EntityNameMap::Rehash(int slotCount) {
  slots.Resize(slotCount);
  for (int s = 0; s < slotCount; ++s) slots[s] = Slot{0, -1};
  const uint32_t mask = uint32_t(slotCount - 1);
  for (int i = 0; i < entries.Size(); ++i) {
    uint32_t at = entries[i].hash & mask;
    while (slots[int(at)].entry >= 0) at = (at + 1) & mask;
    slots[int(at)] = Slot{entries[i].hash, i};
  }
}

void EntityNameMap::Clear() {
  entries.FastClear();
  pool.FastClear();
  for (int s = 0; s < slots.Size(); ++s) slots[s] = Slot{0, -1};
}
