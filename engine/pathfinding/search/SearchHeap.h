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
// keeps there each id's position while the id is in it and -1 once it has
// been popped, so removing is direct instead of a search, with the same
// result (an id is in the heap at most once). Reset empties the heap and
// keeps its storage, so a caller that keeps the heap allocates nothing per
// search.

#include <vector>

class SearchHeap {
 public:
  explicit SearchHeap(int* slotOf = nullptr) : slotOf_(slotOf) {}

  void Reset(int* slotOf) {
    entries_.clear();
    slotOf_ = slotOf;
  }

  bool Empty() const { return entries_.empty(); }
  int Size() const { return int(entries_.size()); }
  void Reserve(int n) { entries_.reserve(size_t(n)); }

  void Push(float key, int id) {
    // The climb of a swap-based heap, done by moving parents down into the
    // hole and writing the new entry once: the same places, fewer writes.
    int i = int(entries_.size());
    entries_.push_back({key, id});
    while (i > 0) {
      const int parent = (i - 1) / 2;
      if (!(entries_[parent].key > key)) break;
      Place(i, entries_[parent]);
      i = parent;
    }
    Place(i, {key, id});
  }

  // Takes the entry at position (0 is the smallest) and returns its id.
  int Pop(int position) {
    const int id = entries_[position].id;
    const Entry last = entries_.back();
    entries_.pop_back();
    slotOf_[id] = -1;
    if (position < Size()) SiftDown(position, last);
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

  void Place(int i, const Entry& entry) {
    entries_[i] = entry;
    slotOf_[entry.id] = i;
  }

  // Sinks moving into the hole at i: the smaller child (the right one only
  // when strictly smaller) moves up while strictly smaller than moving.
  void SiftDown(int i, const Entry& moving) {
    const int size = Size();
    for (;;) {
      const int left = 2 * i + 1;
      if (left >= size) break;
      int child = left;
      if (left + 1 < size && entries_[left + 1].key < entries_[left].key) child = left + 1;
      if (!(entries_[child].key < moving.key)) break;
      Place(i, entries_[child]);
      i = child;
    }
    Place(i, moving);
  }

  std::vector<Entry> entries_;
  int* slotOf_;
};
