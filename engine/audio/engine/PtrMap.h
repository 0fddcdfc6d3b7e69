#pragma once
// PtrMap<T>: the sound engine's map from an int32 handle to a T*.
//
// 16 buckets (bucket = key & 15) heading chains through one array of
// entries {key, value, next}; removed entries go on a free list and are
// reused, last freed first. Insert adds at the head of the bucket without
// looking for the key, so a key inserted twice has two entries: lookups and
// Remove find the newer one first. The map owns nothing it points to.

#include <cstdint>

#include "core/base/DynamicArray.h"

template <class T>
class PtrMap {
 public:
  struct Entry {
    int32_t key;
    T* value;
    int32_t next;  // -1: end of the chain
  };

  PtrMap() { Clear(); }

  // The new entry's value slot, for the caller to fill.
  T*& Insert(const int32_t& key) {
    int32_t index;
    if (freeList.Size()) {
      index = freeList[freeList.Size() - 1];
      freeList.RemoveLast();
    } else {
      index = entries.Grow(1);
    }
    Entry& entry = entries[index];
    entry.key = key;
    entry.value = nullptr;
    entry.next = heads[key & 15];
    heads[key & 15] = index;
    return entry.value;
  }

  void Remove(const int32_t& key) {
    int32_t previous = -1;
    for (int32_t i = heads[key & 15]; i >= 0; previous = i, i = entries[i].next) {
      if (entries[i].key != key) continue;
      if (previous < 0)
        heads[key & 15] = entries[i].next;
      else
        entries[previous].next = entries[i].next;
      freeList.Add(i);
      return;
    }
  }

  // Removes the entry of key that holds value (not just the newest of key).
  void RemoveValue(const int32_t& key, const T* value) {
    int32_t previous = -1;
    for (int32_t i = heads[key & 15]; i >= 0; previous = i, i = entries[i].next) {
      if (entries[i].key != key || entries[i].value != value) continue;
      if (previous < 0)
        heads[key & 15] = entries[i].next;
      else
        entries[previous].next = entries[i].next;
      freeList.Add(i);
      return;
    }
  }

  T* Find(int32_t key) const {
    for (int32_t i = heads[key & 15]; i >= 0; i = entries[i].next)
      if (entries[i].key == key) return entries[i].value;
    return nullptr;
  }

  void Clear() {
    for (int32_t& head : heads) head = -1;
    entries.Clear();
    freeList.Clear();
  }

 private:
  int32_t heads[16];
  DynamicArray<Entry> entries;
  DynamicArray<int32_t> freeList;
};
