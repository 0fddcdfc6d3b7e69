#pragma once
// NumberPool: hands out the small numbers a server gives the entities it
// synchronises and the clients it admits, and takes them back.
//
// A number released lately waits in a ring of 1024 before it may be given
// again, so a late packet about an entity (or client) that went is never
// taken for the new owner of its number: Take gives the numbers that left
// the ring (last in, first out), else the next never-used one. A released
// number therefore returns only after 1023 further releases.
//
// The limit bounds the numbers given (all below it). Client numbers travel
// as one byte and 255 names the local side, so the client pool's limit is
// 255: once every number below it was given, Take falls back to the
// longest-waiting number of the ring, and says -1 only when every number is
// in use. Entity numbers travel as 31-bit values.
//
// Reset forgets everything (the next number is 0 again).

#include <cstdint>

#include "core/base/DynamicArray.h"

class NumberPool {
 public:
  static constexpr int kRingSize = 1024;

  explicit NumberPool(int32_t limit) : limit(limit) {}

  // A free number, or -1 when none is left below the limit.
  int32_t Take();
  void Release(int32_t number);
  void Reset();

  int32_t Next() const { return next; }
  // Numbers waiting in the ring.
  int32_t Waiting() const { return (tail - head + kRingSize) % kRingSize; }
  int32_t Limit() const { return limit; }

 private:
  int32_t limit;
  int32_t next = 0;
  int32_t ring[kRingSize] = {};
  int32_t head = 0;
  int32_t tail = 0;
  DynamicArray<int32_t> free;
};
