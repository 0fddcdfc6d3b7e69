#pragma once
// SearchHeap: the open list of the waypoint search (Pathfinder2::
// GetShortestPath) and of the route search over portals: a binary min-heap
// of record ids, each pushed with its key (cost so far + estimate).
//
// The routes the game's scripts expect depend on this heap's exact order of
// equal keys, so its moves are fixed: a push climbs while the parent's key
// is strictly greater; a pop at position i moves the last entry into i and
// sifts it DOWN only (the right child is taken only when strictly smaller
// than the left, and a swap needs a strictly smaller child). Removing an
// entry from the middle is such a pop, so a moved entry smaller than its new
// parent stays below it; that is part of the order, not a fault to fix.
//
// A record's key must not change while it is in the heap (callers remove
// and push again). The caller owns slotOf, one int per record id: the heap
// keeps there each id's position while the id is in it, so removing is
// direct instead of a search, with the same result (an id is in the heap
// at most once).

#include <vector>

class SearchHeap {
 public:
  explicit SearchHeap(int* slotOf) : slotOf_(slotOf) {}

  bool Empty() const { return entries_.empty(); }
  int Size() const { return int(entries_.size()); }
  void Reserve(int n) { entries_.reserve(size_t(n)); }

  void Push(float key, int id) {
    int i = int(entries_.size());
    entries_.push_back({key, id});
    slotOf_[id] = i;
    while (i > 0) {
      const int parent = (i - 1) / 2;
      if (!(entries_[parent].key > entries_[i].key)) break;
      Exchange(parent, i);
      i = parent;
    }
  }

  // Takes the entry at position (0 is the smallest) and returns its id.
  int Pop(int position) {
    const int id = entries_[position].id;
    const int last = int(entries_.size()) - 1;
    if (position != last) {
      entries_[position] = entries_[last];
      slotOf_[entries_[position].id] = position;
    }
    entries_.pop_back();
    SiftDown(position);
    return id;
  }

  // Pops the entry of id; false (nothing changed) when id is not in the heap.
  bool Remove(int id) {
    const int at = slotOf_[id];
    if (at < 0 || at >= Size() || entries_[at].id != id) return false;
    Pop(at);
    return true;
  }

 private:
  struct Entry {
    float key;
    int id;
  };

  void Exchange(int a, int b) {
    const Entry held = entries_[a];
    entries_[a] = entries_[b];
    entries_[b] = held;
    slotOf_[entries_[a].id] = a;
    slotOf_[entries_[b].id] = b;
  }

  void SiftDown(int i) {
    const int size = Size();
    for (;;) {
      const int left = 2 * i + 1;
      if (left >= size) return;
      int child = left;
      if (left + 1 < size && entries_[left + 1].key < entries_[left].key) child = left + 1;
      if (!(entries_[child].key < entries_[i].key)) return;
      Exchange(child, i);
      i = child;
    }
  }

  std::vector<Entry> entries_;
  int* slotOf_;
};
