/*
 * Puts DynamicArray through growth, clearing, removal, insertion, search and copying by its public
 * calls alone. Most tests use ints, whose values show where an element ended up; one uses Strings,
 * which own memory, so a lost or doubly freed element matters. Each test builds its own arrays, so
 * none depends on another having run.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"

namespace {

// Sixteen four-byte floats make 64 bytes, so an element count that still fits an int already asks
// for more bytes than 32 bits can count.
struct Block64 {
  float m[16];
};

// Grow returns the count from before it grew, which is the index of the first new slot.
TEST(DynamicArrayGrowth, StartsAtSixteenThenDoubles) {
  DynamicArray<int> a;
  EXPECT_EQ(a.Grow(0), 0);
  EXPECT_EQ(a.Elements(), nullptr) << "Grow(0) allocates nothing";
  EXPECT_EQ(a.Grow(1), 0);
  EXPECT_EQ(a.Capacity(), 16);
  // The slot from Grow(1) already counts, so fifteen adds fill the 16 and the next one doubles the
  // capacity.
  for (int i = 1; i < 16; ++i) a.Add(i);
  EXPECT_EQ(a.Add(16), 16);
  EXPECT_EQ(a.Capacity(), 32);

  // The doubling runs on until the request fits: 16, 32, then 64 for 40 elements.
  DynamicArray<int> big;
  big.Grow(40);
  EXPECT_EQ(big.Capacity(), 64);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big.Elements()) % 16, 0u);
}

TEST(DynamicArrayClear, ReallocatesToExactCapacity) {
  DynamicArray<int> a;
  for (int i = 0; i < 100; ++i) a.Add(i);
  a.Clear(5);
  EXPECT_EQ(a.Size(), 0);
  EXPECT_EQ(a.Capacity(), 5);
  a.Clear(0);
  EXPECT_EQ(a.Elements(), nullptr);
  EXPECT_EQ(a.Capacity(), 0);
}

TEST(DynamicArrayRemoval, FastRemoveAndRemoveLastBounds) {
  DynamicArray<int> empty;
  empty.FastRemove(0);
  empty.RemoveLast();
  EXPECT_EQ(empty.Size(), 0);

  DynamicArray<int> a;
  for (int v : {10, 20, 30, 40}) a.Add(v);
  a.FastRemove(4);  // at the count: nothing
  EXPECT_EQ(a.Size(), 4);
  // The four elements become 40, 20, 30; dropping index 2 leaves 40, 20, and the ordered removal
  // leaves 20.
  a.FastRemove(0);  // last moves into slot 0
  EXPECT_EQ(a[0], 40);
  EXPECT_EQ(a.Size(), 3);
  a.FastRemove(2);  // the last element is simply dropped
  EXPECT_EQ(a.Size(), 2);
  a.Remove(0);  // order kept
  EXPECT_EQ(a.Size(), 1);
  EXPECT_EQ(a[0], 20);
}

TEST(DynamicArrayInsert, AtCountIsAddAndMiddleShifts) {
  DynamicArray<int> a;
  a.Insert(1, 0);
  a.Insert(3, 1);
  a.Insert(2, 1);
  ASSERT_EQ(a.Size(), 3);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], 2);
  EXPECT_EQ(a[2], 3);
}

TEST(DynamicArrayFind, UniqueAndMissing) {
  DynamicArray<int> a;
  EXPECT_EQ(a.Find(7), -1);
  a.Add(7);
  a.Add(8);
  EXPECT_EQ(a.AddUnique(7), 0);
  EXPECT_EQ(a.Size(), 2);
  EXPECT_EQ(a.AddUnique(9), 2);
}

TEST(DynamicArrayCopy, AssignmentSetsCapacityToCount) {
  DynamicArray<int> a;
  // Twenty adds leave a capacity of 32, so a copied capacity and one cut to the count can be told
  // apart.
  for (int i = 0; i < 20; ++i) a.Add(i);
  DynamicArray<int> copy(a);
  EXPECT_EQ(copy.Capacity(), a.Capacity()) << "copy construction keeps the capacity";
  DynamicArray<int> assigned;
  assigned = a;
  EXPECT_EQ(assigned.Size(), 20);
  EXPECT_EQ(assigned.Capacity(), 20);
  EXPECT_EQ(assigned[19], 19);
  DynamicArray<int>& self = assigned;
  assigned = self;
  EXPECT_EQ(assigned.Size(), 20);
  EXPECT_EQ(assigned[5], 5);
}

TEST(DynamicArrayOfStrings, OwnsElementsThroughEveryOperation) {
  // Runs under LeakSanitizer: every string that leaves the array is destroyed.
  DynamicArray<String> a;
  for (int i = 0; i < 40; ++i) a.Add(String::Sprintf("name%d", i));
  a.Add(a[3]);  // adding an element of the array itself survives the regrowth
  EXPECT_EQ(a[40], String("name3"));
  a.Insert(a[0], 1);
  EXPECT_EQ(a[1], String("name0"));
  a.Remove(0);
  a.FastRemove(0);
  a.RemoveLast();
  a.Swap(0, 1);
  a.Shrink(10);
  DynamicArray<String> copy = a;
  // The source grows while it is being read: exactly the ten original elements must be appended,
  // which puts a second copy of element 0 at index 10.
  copy.Append(copy);
  EXPECT_EQ(copy.Size(), 20);
  EXPECT_EQ(copy[10], copy[0]);
  a.FastClear();
  a.Resize(3);
  EXPECT_EQ(a[2].Len(), 0);
}

TEST(DynamicArrayDeathTest, OversizedGrowthEndsTheProgramNonZero) {
  DynamicArray<Block64> a;
  // 2^27 elements of 64 bytes come to 2^33 bytes. EXPECT_EXIT runs the call in a child process, so
  // the test program outlives the exit.
  EXPECT_EXIT(a.Grow(1 << 27), testing::ExitedWithCode(ExitOutOfMemory), "Not Enough Memory");
}

}  // namespace
