#pragma once
// The engine's allocators.
//
// Container buffers (DynamicArray, String, HashMap entries) come from the
// 16-byte-aligned allocator so arrays of vectors and matrices can be handed
// to vector code and to the renderer as they lie. The host and the engine
// share these functions: a buffer allocated on one side may be grown or freed
// on the other, so both must call the engine's exported ones.
//
// m_malloc_a16 / m_realloc_a16 return null when memory is exhausted; the
// containers check and end the program through FatalExit. m_free_a16(null)
// is a no-op. The plain m_malloc family is kept for callers that want the
// runtime heap under the engine's names.

#include <cstddef>

void* m_malloc_a16(unsigned size);
void* m_realloc_a16(void* block, unsigned size);
void m_free_a16(void* block);

void* m_malloc(unsigned size);
void* m_calloc(unsigned size);
void* m_realloc(void* block, unsigned size);
void m_free(void* block);

// Allocates or ends the program with "Not Enough Memory" through FatalExit.
// For callers that treat allocation as infallible.
void* m_malloc_a16_or_die(unsigned size);
void* m_realloc_a16_or_die(void* block, unsigned size);
