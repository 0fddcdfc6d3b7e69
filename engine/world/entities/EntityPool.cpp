// The entities' slots: size classes carved from blocks, free lists, and
// the poisoning of free memory for the address sanitizer.
#include "world/entities/EntityPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VEX_POOL_POISON(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define VEX_POOL_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#else
#define VEX_POOL_POISON(at, bytes) ((void)(at), (void)(bytes))
#define VEX_POOL_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#endif

namespace {

constexpr std::align_val_t kAlign{EntityPool::kSlotAlign};
// A block of the largest size lies on a boundary of its size, a huge page.
constexpr std::align_val_t kLargeAlign{EntityPool::kLargeBlockBytes};

std::align_val_t BlockAlign(size_t bytes) {
  return bytes == EntityPool::kLargeBlockBytes ? kLargeAlign : kAlign;
}

}  // namespace

EntityPool::~EntityPool() {
  for (SizeClass& c : classes) {
    while (Block* block = c.blocks) {
      c.blocks = block->next;
      VEX_POOL_UNPOISON(block, block->bytes);
      ::operator delete(block, BlockAlign(block->bytes));
    }
  }
}

EntityPool& EntityPool::Shared() {
  // Never destroyed: entities held by other static objects may be deleted
  // after this file's statics would have gone.
  static EntityPool* pool = new EntityPool;
  return *pool;
}

void* EntityPool::Allocate(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > kLargestSlot) return ::operator new(bytes, kAlign);
  const int index = ClassOf(bytes);
  SizeClass& c = classes[index];
  const size_t slotBytes = SlotBytes(index);
  void* slot = c.freeSlots;
  if (slot) {
    VEX_POOL_UNPOISON(slot, slotBytes);
    c.freeSlots = *static_cast<void**>(slot);
  } else {
    if (size_t(c.carveEnd - c.carve) < slotBytes) Grow(c, slotBytes);
    slot = c.carve;
    c.carve += slotBytes;
    VEX_POOL_UNPOISON(slot, slotBytes);
  }
  ++c.live;
  return slot;
}

void EntityPool::Free(void* slot, size_t bytes) {
  if (!slot) return;
  if (bytes == 0) bytes = 1;
  if (bytes > kLargestSlot) {
    ::operator delete(slot, kAlign);
    return;
  }
  const int index = ClassOf(bytes);
  SizeClass& c = classes[index];
  if (--c.live == 0) {
    Restart(c);
    return;
  }
  *static_cast<void**>(slot) = c.freeSlots;
  c.freeSlots = slot;
  VEX_POOL_POISON(slot, SlotBytes(index));
}

int EntityPool::LiveSlots(size_t bytes) const {
  return bytes == 0 || bytes > kLargestSlot ? 0 : classes[ClassOf(bytes)].live;
}

int EntityPool::Blocks(size_t bytes) const {
  return bytes == 0 || bytes > kLargestSlot ? 0 : classes[ClassOf(bytes)].blockCount;
}

void EntityPool::Grow(SizeClass& c, size_t slotBytes) {
  Block* block = c.current ? c.current->next : c.blocks;
  if (!block) {
    // Each block twice the last, up to the large size; a block holds at
    // least eight slots of the largest classes.
    const size_t blockBytes =
        std::max(kBlockHeader + slotBytes * 8,
                 std::min(kBlockBytes << std::min(c.blockCount, 5), kLargeBlockBytes));
    block = static_cast<Block*>(::operator new(blockBytes, BlockAlign(blockBytes)));
    // A large block in huge pages where the kernel has them to give.
    if (blockBytes == kLargeBlockBytes) madvise(block, blockBytes, MADV_HUGEPAGE);
    block->next = nullptr;
    block->bytes = blockBytes;
    if (c.current)
      c.current->next = block;
    else
      c.blocks = block;
    ++c.blockCount;
  }
  c.current = block;
  c.carve = reinterpret_cast<char*>(block) + kBlockHeader;
  c.carveEnd = reinterpret_cast<char*>(block) + block->bytes;
  VEX_POOL_POISON(c.carve, size_t(c.carveEnd - c.carve));
}

void EntityPool::Restart(SizeClass& c) {
  c.freeSlots = nullptr;
  c.current = nullptr;
  c.carve = c.carveEnd = nullptr;
  for (Block* block = c.blocks; block; block = block->next)
    VEX_POOL_POISON(reinterpret_cast<char*>(block) + kBlockHeader, block->bytes - kBlockHeader);
}
