#pragma once
// Counts the heap allocations of the whole process: malloc, calloc and
// realloc are replaced by counting ones that hand over to the C library's
// own allocator (whose free takes the blocks back). Include it in exactly
// one source file of a benchmark program; HeapAllocations() is the count
// so far, C++ and Lua and every thread alike.
#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}

inline std::atomic<uint64_t> gHeapAllocations{0};

inline uint64_t HeapAllocations() { return gHeapAllocations.load(std::memory_order_relaxed); }

extern "C" void* malloc(size_t size) {
  gHeapAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  gHeapAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size) {
  gHeapAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, size);
}
