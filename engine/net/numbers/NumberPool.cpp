/*
 * Release queues numbers in a ring whose oldest entry spills into the free list, which Take
 * empties before it hands out new ones.
 */
#include "net/numbers/NumberPool.h"

#include <cstring>

int32_t NumberPool::Take() {
  if (free.Size() > 0) {
    const int32_t n = free[free.Size() - 1];
    free.RemoveLast();
    return n;
  }
  if (next < limit) return next++;
  // Every number was given once: the one that has waited longest.
  if (head == tail) return -1;
  const int32_t n = ring[head];
  head = (head + 1) % kRingSize;
  return n;
}

void NumberPool::Release(int32_t number) {
  ring[tail] = number;
  // Keeps head == tail meaning empty: with head 0 and tail 1023, ring[0] spills first.
  if ((tail + 1) % kRingSize == head) {
    free.Add(ring[head]);
    head = (head + 1) % kRingSize;
  }
  tail = (tail + 1) % kRingSize;
}

void NumberPool::Reset() {
  next = 0;
  head = 0;
  tail = 0;
  std::memset(ring, 0, sizeof(ring));
  free.Clear(0);
}
