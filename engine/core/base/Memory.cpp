#include "core/base/Memory.h"

#include <cstdlib>

#include "core/base/FatalExit.h"

// glibc's malloc already returns blocks aligned for max_align_t, which is
// 16 bytes on x86-64; realloc keeps that alignment. Building on it keeps
// realloc a single call (no size header, no copy) and lets the sanitizers
// see every block.
static_assert(alignof(std::max_align_t) >= 16, "the runtime heap must align to 16 bytes");

void* m_malloc_a16(unsigned size) { return std::malloc(size ? size : 1); }

void* m_realloc_a16(void* block, unsigned size) { return std::realloc(block, size ? size : 1); }

void m_free_a16(void* block) { std::free(block); }

void* m_malloc(unsigned size) { return std::malloc(size); }

void* m_calloc(unsigned size) { return std::calloc(1, size); }

void* m_realloc(void* block, unsigned size) { return std::realloc(block, size); }

void m_free(void* block) { std::free(block); }

void* m_malloc_a16_or_die(unsigned size) {
  void* block = m_malloc_a16(size);
  if (!block) FatalExit(ExitOutOfMemory, "Not Enough Memory");
  return block;
}

void* m_realloc_a16_or_die(void* block, unsigned size) {
  void* grown = m_realloc_a16(block, size);
  if (!grown) FatalExit(ExitOutOfMemory, "Not Enough Memory");
  return grown;
}
