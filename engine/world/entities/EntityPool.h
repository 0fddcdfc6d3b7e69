#pragma once
// EntityPool: the memory every entity lives in. Entity's operator new and
// delete take their slots here, so that a level's entities lie side by
// side: a walk of the world's entity list (the visibility pass, the tick)
// moves through memory in order instead of jumping between heap blocks, and
// making or loading thousands of entities costs no heap call each.
//
// Slots are 64-byte aligned (an entity's cache-line layout holds) and come
// in size classes of 64 bytes: an object takes a slot of its size rounded
// up to a multiple of 64. Each class carves its slots in order from blocks
// taken from the heap (at least eight slots), the first of kBlockBytes and
// each next one twice the last up to kLargeBlockBytes: a level of many
// entities lies in large blocks, each on a boundary of its size and offered
// to the kernel as a huge page, so that a walk over thousands of entities
// (the visibility pass) misses the address translation cache once a block
// instead of once every few entities. A freed slot goes on its class's free
// list and is the next one handed out. When the last slot of a class is
// freed (a level released, a save game's world deleted), the class starts
// carving again from its first block, so the next level's entities lie in
// order once more. Blocks are kept for the next level (a class holds what
// its most entities at once needed) and go back to the heap only with the
// pool. Objects larger than kLargestSlot go to the heap directly (aligned
// alike).
//
// Entities belong to the main thread; so does the pool (no locking). Under
// the address sanitizer, entities bypass the pool (kEntitiesPooled), and a
// pool made there (its tests) poisons free slots and the uncarved rest of a
// block: touching a freed slot is reported until it is handed out again.

#include <cstddef>

// Whether entities take their memory from the pool. A build with the address
// or leak sanitizer gives each entity a heap block of its own instead: inside
// the pool a lost entity stays reachable through its block, so the leak
// checker could never report it.
#if defined(__SANITIZE_ADDRESS__)
#define VEX_ENTITIES_POOLED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VEX_ENTITIES_POOLED 0
#endif
#endif
#ifndef VEX_ENTITIES_POOLED
#define VEX_ENTITIES_POOLED 1
#endif
inline constexpr bool kEntitiesPooled = VEX_ENTITIES_POOLED != 0;

class EntityPool {
 public:
  static constexpr size_t kSlotAlign = 64;
  static constexpr size_t kLargestSlot = 8192;
  static constexpr size_t kBlockBytes = 64 * 1024;
  static constexpr size_t kLargeBlockBytes = 2 * 1024 * 1024;

  EntityPool() = default;
  ~EntityPool();
  EntityPool(const EntityPool&) = delete;
  EntityPool& operator=(const EntityPool&) = delete;

  // A slot of at least bytes, 64-byte aligned; never null (running out of
  // memory throws std::bad_alloc, as the plain new it stands for).
  void* Allocate(size_t bytes);
  // bytes: the size the slot was asked with (a sized delete's argument).
  void Free(void* slot, size_t bytes);

  // The slots of the class serving bytes now handed out, and the blocks it
  // holds (0 for a size the heap serves).
  int LiveSlots(size_t bytes) const;
  int Blocks(size_t bytes) const;

  // The pool Entity's operator new and delete use.
  static EntityPool& Shared();

 private:
  struct Block {
    Block* next;
    size_t bytes;
  };
  struct SizeClass {
    void* freeSlots = nullptr;  // linked through each free slot's first word
    char* carve = nullptr;      // the next slot never handed out
    char* carveEnd = nullptr;
    Block* blocks = nullptr;    // in the order they were taken
    Block* current = nullptr;   // the block being carved
    int live = 0;
    int blockCount = 0;
  };
  static constexpr int kClassCount = int(kLargestSlot / kSlotAlign);
  // Slots begin past the block's header, on a cache line.
  static constexpr size_t kBlockHeader = kSlotAlign;

  static int ClassOf(size_t bytes) { return int((bytes + kSlotAlign - 1) / kSlotAlign) - 1; }
  static size_t SlotBytes(int sizeClass) { return size_t(sizeClass + 1) * kSlotAlign; }
  void Grow(SizeClass& c, size_t slotBytes);
  // Carving starts over at the first block (every slot is free).
  void Restart(SizeClass& c);

  SizeClass classes[kClassCount];
};
