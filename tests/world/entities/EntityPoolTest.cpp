// The entities' pool: slots carved in order by size class, freed slots
// handed out again, carving started over once a class is empty, objects
// too large for a slot on the heap. Entities of every origin (made by a
// world, copied, made outside any world, deleted with their world) give
// back exactly the slots they took; under the sanitizers each is a heap
// block of its own instead, so a lost entity is reported as a leak.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/entities/EntityPool.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
// The sanitizer allocator's view of a block (GCC ships no header for them).
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace {

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// An entity class of its own size, so that the pool's class for it holds
// only what a test makes.
struct WideEntity : Entity {
  char payload[3000] = {};
};

TEST(EntityPool, SlotsOfAClassLieInOrderAlignedAndFreedOnesComeBackFirst) {
  EntityPool pool;
  struct Case {
    size_t bytes;
    size_t slot;
  };
  for (const Case c : {Case{1, 64}, Case{64, 64}, Case{65, 128}, Case{768, 768}, Case{900, 960},
                       Case{EntityPool::kLargestSlot, EntityPool::kLargestSlot}}) {
    SCOPED_TRACE(c.bytes);
    std::vector<void*> slots;
    for (int i = 0; i < 40; ++i) slots.push_back(pool.Allocate(c.bytes));
    int sideBySide = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(Address(slots[i]) % EntityPool::kSlotAlign, 0u);
      if (i > 0 && Address(slots[i]) == Address(slots[i - 1]) + c.slot) ++sideBySide;
    }
    // Only a new block breaks the order.
    EXPECT_GE(sideBySide, 40 - 1 - pool.Blocks(c.bytes));
    EXPECT_EQ(pool.LiveSlots(c.bytes), 40);

    // Freed slots are handed out again, the last freed first.
    pool.Free(slots[7], c.bytes);
    pool.Free(slots[3], c.bytes);
    EXPECT_EQ(pool.Allocate(c.bytes), slots[3]);
    EXPECT_EQ(pool.Allocate(c.bytes), slots[7]);

    // Once the class is empty, carving starts over at its first slot and
    // keeps its blocks.
    const int blocks = pool.Blocks(c.bytes);
    for (void* slot : slots) pool.Free(slot, c.bytes);
    EXPECT_EQ(pool.LiveSlots(c.bytes), 0);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(pool.Allocate(c.bytes), slots[size_t(i)]) << i;
    EXPECT_EQ(pool.Blocks(c.bytes), blocks);
    for (void* slot : slots) pool.Free(slot, c.bytes);
  }
}

// A class's blocks double up to the large size, and a large block lies on
// a boundary of its size (a huge page the kernel may back it with): the
// first slot carved from it lies one header (a cache line) past it.
TEST(EntityPool, BlocksGrowToTheLargeSizeOnABoundaryOfIt) {
  EntityPool pool;
  constexpr size_t kBytes = 768;
  std::vector<void*> slots;
  int largeBlocks = 0;
  while (largeBlocks < 2) {
    const int blocks = pool.Blocks(kBytes);
    void* slot = pool.Allocate(kBytes);
    slots.push_back(slot);
    if (pool.Blocks(kBytes) == blocks) continue;
    // 64 KiB, then twice the last: the sixth block and those after are large.
    if (pool.Blocks(kBytes) < 6) continue;
    EXPECT_EQ(Address(slot) % EntityPool::kLargeBlockBytes, EntityPool::kSlotAlign)
        << pool.Blocks(kBytes);
    ++largeBlocks;
  }
  // 64 + 128 + 256 + 512 + 1024 KiB, one large block filled, the next begun.
  EXPECT_EQ(pool.Blocks(kBytes), 7);
  EXPECT_GT(slots.size() * kBytes, (1984 << 10) + EntityPool::kLargeBlockBytes - kBytes * 8);
  for (void* slot : slots) pool.Free(slot, kBytes);
}

TEST(EntityPool, ObjectsLargerThanASlotGoToTheHeapAligned) {
  EntityPool pool;
  const size_t bytes = EntityPool::kLargestSlot + 1;
  void* a = pool.Allocate(bytes);
  void* b = pool.Allocate(bytes);
  EXPECT_EQ(Address(a) % EntityPool::kSlotAlign, 0u);
  EXPECT_EQ(Address(b) % EntityPool::kSlotAlign, 0u);
  EXPECT_EQ(pool.LiveSlots(bytes), 0);
  EXPECT_EQ(pool.Blocks(bytes), 0);
  pool.Free(a, bytes);
  pool.Free(b, bytes);
  pool.Free(nullptr, 64);
}

#if VEX_ENTITIES_POOLED
TEST(EntityPool, EntitiesOfEveryOriginGiveBackTheSlotsTheyTook) {
  EntityPool& pool = EntityPool::Shared();
  const int before = pool.LiveSlots(sizeof(WideEntity));
  {
    World world;
    std::vector<WideEntity*> made;
    for (int i = 0; i < 30; ++i) {
      auto* entity = new WideEntity;
      world.AddEntity(entity);
      made.push_back(entity);
    }
    // Made in order, they lie in order.
    int sideBySide = 0;
    for (size_t i = 1; i < made.size(); ++i)
      if (Address(made[i]) == Address(made[i - 1]) + sizeof(WideEntity)) ++sideBySide;
    EXPECT_GE(sideBySide, 29 - pool.Blocks(sizeof(WideEntity)));

    // A family that goes with its parent, a copy, an entity outside any
    // world, one deleted by the world now and one left for its teardown.
    made[0]->RegisterChild(made[1], true, -1);
    made[0]->RegisterChild(made[2], true, -1);
    auto* copy = new WideEntity(*made[3]);
    auto* outside = new WideEntity;
    EXPECT_EQ(pool.LiveSlots(sizeof(WideEntity)), before + 32);
    delete copy;
    delete outside;
    world.DeleteEntity(made[4]);
    EXPECT_EQ(pool.LiveSlots(sizeof(WideEntity)), before + 29);
  }
  EXPECT_EQ(pool.LiveSlots(sizeof(WideEntity)), before);

  // A base entity on its own.
  const int baseBefore = pool.LiveSlots(sizeof(Entity));
  auto* entity = new Entity;
  EXPECT_EQ(Address(entity) % EntityPool::kSlotAlign, 0u);
  EXPECT_EQ(pool.LiveSlots(sizeof(Entity)), baseBefore + 1);
  delete entity;
  EXPECT_EQ(pool.LiveSlots(sizeof(Entity)), baseBefore);
}

#else
// Under the sanitizers the allocator sees each entity as its own block of
// its class's size (and checks that a sized delete gives that size back).
TEST(EntityPool, UnderTheSanitizersEachEntityIsAHeapBlockOfItsOwn) {
  World world;
  auto* made = new WideEntity;
  world.AddEntity(made);
  auto* child = new WideEntity;
  world.AddEntity(child);
  made->RegisterChild(child, true, -1);
  auto* copy = new WideEntity(*made);
  auto* base = new Entity;
  struct Case {
    const char* origin;
    const Entity* entity;
    size_t bytes;
  };
  for (const Case c :
       {Case{"made in a world", made, sizeof(WideEntity)},
        Case{"a child", child, sizeof(WideEntity)}, Case{"a copy", copy, sizeof(WideEntity)},
        Case{"a base entity", base, sizeof(Entity)}}) {
    SCOPED_TRACE(c.origin);
    EXPECT_EQ(Address(c.entity) % EntityPool::kSlotAlign, 0u);
    ASSERT_TRUE(__sanitizer_get_ownership(c.entity));
    EXPECT_EQ(__sanitizer_get_allocated_size(c.entity), c.bytes);
  }
  delete copy;
  delete base;
  // made and child go with the world.
}

constexpr uintptr_t kDisguise = ~uintptr_t(0);

// An entity whose address no word of memory holds: made on a thread that
// then ends (no register or stack slot of this one saw it), and handed back
// disguised.
uintptr_t LoseAnEntity() {
  uintptr_t disguised = 0;
  std::thread([&disguised] { disguised = Address(new WideEntity) ^ kDisguise; }).join();
  return disguised;
}

TEST(EntityPool, UnderTheSanitizersALostEntityIsReportedAsALeak) {
  const uintptr_t disguised = LoseAnEntity();
  EXPECT_NE(__lsan_do_recoverable_leak_check(), 0);
  delete reinterpret_cast<WideEntity*>(disguised ^ kDisguise);
  // Nothing else had leaked: what was reported was the entity.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}
#endif

#if defined(__SANITIZE_ADDRESS__)
TEST(EntityPool, FreeSlotsAreOutOfBoundsForTheAddressSanitizer) {
  EntityPool pool;
  void* kept = pool.Allocate(768);
  void* freed = pool.Allocate(768);
  void* next = static_cast<char*>(freed) + 768;  // not yet carved
  EXPECT_FALSE(__asan_address_is_poisoned(kept));
  EXPECT_FALSE(__asan_address_is_poisoned(static_cast<char*>(freed) + 767));
  EXPECT_TRUE(__asan_address_is_poisoned(next));
  pool.Free(freed, 768);
  EXPECT_TRUE(__asan_address_is_poisoned(freed));
  EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(freed) + 767));
  EXPECT_EQ(pool.Allocate(768), freed);
  EXPECT_FALSE(__asan_address_is_poisoned(static_cast<char*>(freed) + 767));
  pool.Free(freed, 768);
  // The class emptied: every slot is out of bounds until carved again.
  pool.Free(kept, 768);
  EXPECT_TRUE(__asan_address_is_poisoned(kept));
}
#endif

}  // namespace
