#include "world/registry/EntityNameMap.h"

#include <climits>
#include <cstring>

#include "core/base/String.h"

namespace {
constexpr int kFirstBucketCount = 16;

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

int32_t EntityNameMap::Locate(const char* name, size_t length, uint32_t hash) const {
  if (!heads.Size()) return -1;
  for (int32_t i = heads[int(hash & uint32_t(heads.Size() - 1))]; i >= 0; i = entries[i].next) {
    const Entry& entry = entries[i];
    // An empty name has no bytes in the pool, which may have none at all.
    if (entry.hash == hash && size_t(entry.length) == length &&
        (length == 0 || std::memcmp(&pool[entry.offset], name, length) == 0))
      return i;
  }
  return -1;
}

int32_t EntityNameMap::Find(const char* name, size_t length) const {
  const int32_t at = Locate(name, length, NameHash(name, length));
  return at >= 0 ? entries[at].id : 0;
}

int32_t EntityNameMap::Find(const char* name) const {
  return name ? Find(name, std::strlen(name)) : Find("", 0);
}

void EntityNameMap::Set(const String& name, int32_t id) {
  Set(name.AsChar() ? name.AsChar() : "", size_t(name.Len()), id);
}

void EntityNameMap::Set(const char* name, size_t length, int32_t id) {
  const uint32_t hash = NameHash(name, length);
  const int32_t at = Locate(name, length, hash);
  if (at >= 0) {
    entries[at].id = id;
    return;
  }
  // A name that does not fit the pool's int offsets is not stored (no
  // entity name comes near that size).
  if (length > size_t(INT_MAX) - size_t(pool.Size())) return;
  if (entries.Size() >= heads.Size()) Rehash(heads.Size() ? heads.Size() * 2 : kFirstBucketCount);
  const int32_t offset = pool.Grow(int(length));
  if (length) std::memcpy(&pool[offset], name, length);
  const int32_t index = entries.Grow(1);
  const int bucket = int(hash & uint32_t(heads.Size() - 1));
  entries[index] = Entry{hash, id, heads[bucket], offset, int32_t(length)};
  heads[bucket] = index;
}

void EntityNameMap::Reserve(int more) {
  if (more <= 0 || more > INT_MAX / 4 - entries.Size()) return;
  const int wanted = entries.Size() + more;
  int bucketCount = heads.Size() ? heads.Size() : kFirstBucketCount;
  while (bucketCount < wanted) bucketCount *= 2;
  if (bucketCount != heads.Size()) Rehash(bucketCount);
  const int had = entries.Size();
  entries.Grow(more);
  entries.Shrink(had);
}

void EntityNameMap::Rehash(int bucketCount) {
  heads.Resize(bucketCount);
  for (int b = 0; b < bucketCount; ++b) heads[b] = -1;
  for (int i = 0; i < entries.Size(); ++i) {
    const int bucket = int(entries[i].hash & uint32_t(bucketCount - 1));
    entries[i].next = heads[bucket];
    heads[bucket] = i;
  }
}

void EntityNameMap::Clear() {
  entries.FastClear();
  pool.FastClear();
  for (int b = 0; b < heads.Size(); ++b) heads[b] = -1;
}
