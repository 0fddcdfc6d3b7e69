#pragma once
// HashMap<V, N>: the engine's map from String keys to values.
//
// N buckets (a power of two); the bucket of a key is GetStringCRC(key) & (N-1).
// Every entry lives in one contiguous array; removed entries go on a free
// list and are reused by the next Insert, so a map filled and emptied again
// stops allocating. Insert adds at the head of the bucket without looking for
// the key, so the newest entry of a key is the one found; removing it makes the
// older one visible again. Keys compare exactly (case-sensitive).
//
// Values are never deleted by the map: owners of pointer values walk
// Entry(i) for i in [0, EntryCount()), skipping IsFree(i) and nulls.

#include <cstring>
#include <utility>

#include "core/base/CRC.h"
#include "core/base/DynamicArray.h"
#include "core/base/String.h"

template <class V>
struct HashMapEntry {
  String key;
  V value;
  int next;
};

template <class V, int N = 16>
class HashMap {
  static_assert(N > 0 && (N & (N - 1)) == 0, "bucket count must be a power of two");

 public:
  using Entry = HashMapEntry<V>;

  HashMap() { ClearHeads(); }
  HashMap(const HashMap& other) = default;
  HashMap& operator=(const HashMap& other) = default;
  ~HashMap() = default;

  static int Bucket(const char* key) { return int(GetStringCRC(key) & unsigned(N - 1)); }

  // Adds an entry for key and returns its value slot for the caller to fill.
  // A reused entry keeps its old value until the caller stores the new one.
  V* Insert(const String& key) {
    const int h = Bucket(Text(key));
    // Taken before the entries may move: key may be an entry's own key.
    String copy(key);
    int index;
    if (freeList.Size()) {
      index = freeList[freeList.Size() - 1];
      freeList.RemoveLast();
    } else {
      index = entries.Grow(1);
      Entry* fresh = &entries[index];
      new (&fresh->key) String();
      new (&fresh->value) V();
    }
    Entry& entry = entries[index];
    entry.key = std::move(copy);
    entry.next = heads[h];
    heads[h] = index;
    return &entry.value;
  }

  V* Find(const String& key) const {
    const int index = FindIndex(key);
    return index >= 0 ? &entries[index].value : nullptr;
  }
  // The same for a plain text of that length, without making a String of it.
  V* Find(const char* key, size_t length) const {
    const int index = FindIndex(key, length);
    return index >= 0 ? &entries[index].value : nullptr;
  }
  V* Find(const char* key) const { return key ? Find(key, std::strlen(key)) : Find("", 0); }

  // For pointer values: the value, or null when the key is absent.
  V GetValue(const String& key) const {
    V* value = Find(key);
    return value ? *value : V();
  }

  // Stores value in every entry of the key's chain whose key equals key.
  void Set(const String& key, const V& value) {
    for (int i = heads[Bucket(Text(key))]; i >= 0; i = entries[i].next)
      if (entries[i].key == key) entries[i].value = value;
  }

  void Remove(const String& key) {
    const int h = Bucket(Text(key));
    int previous = -1;
    for (int i = heads[h]; i >= 0; previous = i, i = entries[i].next) {
      if (!(entries[i].key == key)) continue;
      if (previous < 0)
        heads[h] = entries[i].next;
      else
        entries[previous].next = entries[i].next;
      freeList.Add(i);
      return;
    }
  }

  void Clear() {
    ClearHeads();
    entries.Clear(0);
    freeList.Clear(0);
  }

  int EntryCount() const { return entries.Size(); }
  Entry& EntryAt(int i) const { return entries[i]; }
  bool IsFree(int i) const { return freeList.Find(i) >= 0; }
  int Head(int bucket) const { return heads[bucket]; }

 private:
  static const char* Text(const String& key) { return key.AsChar() ? key.AsChar() : ""; }

  // A String knows its length: no strlen for the hash, and a candidate of
  // another length is passed over without comparing its text. A String key
  // keeps operator=='s rule that an empty text and no text differ; a plain
  // text finds either.
  int FindIndex(const String& key) const {
    return FindIndex(Text(key), size_t(key.Len()), key.AsChar() ? kText : kNoText);
  }
  enum Kind { kAny, kText, kNoText };
  int FindIndex(const char* key, size_t length, Kind kind = kAny) const {
    for (int i = heads[int(GetCRC(key, length) & unsigned(N - 1))]; i >= 0; i = entries[i].next) {
      const String& candidate = entries[i].key;
      if (size_t(candidate.Len()) != length || std::memcmp(Text(candidate), key, length) != 0)
        continue;
      if (kind == kAny || (kind == kText) == (candidate.AsChar() != nullptr)) return i;
    }
    return -1;
  }

  void ClearHeads() { std::memset(heads, 0xFF, sizeof(heads)); }

  int heads[N];
  DynamicArray<Entry> entries;
  DynamicArray<int> freeList;
};
