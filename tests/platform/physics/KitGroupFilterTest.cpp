/*
 * Checks the pair filtering of KitGroupFilter and the reference counting of KitRef. Each test
 * builds its own filter, so mask changes never carry over. The filter tests edit the 32 per-group
 * masks through DisablePair or EnablePairs, then read them back with GetMask and through
 * IsCollisionEnabled, whose answer must not depend on argument order.
 */
#include <gtest/gtest.h>

#include "platform/physics/KitGroupFilter.h"

namespace {

// Adopt takes over the reference the new object starts with, so the count is 1 here, not 2.
KitRef<KitGroupFilter> MakeFilter() { return KitRef<KitGroupFilter>::Adopt(new KitGroupFilter); }

TEST(KitGroupFilter, ANewFilterLetsEveryGroupCollide) {
  KitRef<KitGroupFilter> filter = MakeFilter();
  for (int g = 0; g < 32; ++g) EXPECT_EQ(filter->GetMask(g), ~0u) << g;
  EXPECT_TRUE(filter->IsCollisionEnabled(31u, 0u));
}

TEST(KitGroupFilter, DisablingAPairClearsBothDirections) {
  KitRef<KitGroupFilter> filter = MakeFilter();
  filter->DisablePair(3, 9);
  EXPECT_EQ(filter->GetMask(3), ~(1u << 9));
  EXPECT_EQ(filter->GetMask(9), ~(1u << 3));
  EXPECT_FALSE(filter->IsCollisionEnabled(3u, 9u));
  EXPECT_FALSE(filter->IsCollisionEnabled(9u, 3u));
  EXPECT_TRUE(filter->IsCollisionEnabled(3u, 3u));

  filter->DisablePair(5, 5);
  EXPECT_EQ(filter->GetMask(5), ~(1u << 5));
  EXPECT_FALSE(filter->IsCollisionEnabled(5u, 5u));
}

TEST(KitGroupFilter, EnablingPairsJoinsEveryGroupOfOneMaskWithTheOther) {
  KitRef<KitGroupFilter> filter = MakeFilter();
  // Clears all 32 masks first, so any bit seen later was set by EnablePairs.
  for (int a = 0; a < 32; ++a)
    for (int b = 0; b < 32; ++b) filter->DisablePair(a, b);
  // Pairs form only across the two masks: 1 and 2 each join 7, but not each other.
  filter->EnablePairs((1u << 1) | (1u << 2), 1u << 7);
  EXPECT_EQ(filter->GetMask(1), 1u << 7);
  EXPECT_EQ(filter->GetMask(2), 1u << 7);
  EXPECT_EQ(filter->GetMask(7), (1u << 1) | (1u << 2));
  EXPECT_EQ(filter->GetMask(0), 0u);
  EXPECT_TRUE(filter->IsCollisionEnabled(7u, 2u));
  EXPECT_FALSE(filter->IsCollisionEnabled(1u, 2u));
}

TEST(KitGroupFilter, OnlyTheLowFiveBitsSelectTheGroup) {
  KitRef<KitGroupFilter> filter = MakeFilter();
  filter->DisablePair(1, 4);
  // 33 & 31 is 1, the disabled group, while 34 & 31 is 2, which still collides with 4.
  EXPECT_FALSE(filter->IsCollisionEnabled(33u, 4u));
  EXPECT_FALSE(filter->IsCollisionEnabled(4u, 33u));
  EXPECT_TRUE(filter->IsCollisionEnabled(34u, 4u));
  filter->DisablePair(33 + 32, 2);  // group 1 again
  EXPECT_EQ(filter->GetMask(1), ~((1u << 4) | (1u << 2)));
}

TEST(KitGroupFilter, EqualNonZeroSystemGroupsNeverCollide) {
  KitRef<KitGroupFilter> filter = MakeFilter();
  // The upper 16 bits hold the system group, compared before the masks matter; all masks are still
  // full here.
  struct Case {
    uint32_t a, b;
    bool collide;
  } cases[] = {
      {(7u << 16) | 1, (7u << 16) | 1, false},  // same system group
      {(7u << 16) | 0, (7u << 16) | 5, false},  // whatever the groups
      {(7u << 16) | 1, (8u << 16) | 1, true},   // different system groups
      {1u, 1u, true},                           // system group 0 is none
      {(1u << 16) | 3, 3u, true},
      {0xFFFF0000u, 0xFFFF001Fu, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(filter->IsCollisionEnabled(c.a, c.b), c.collide) << std::hex << c.a << " " << c.b;
}

TEST(KitRef, CountsReferencesAndDeletesWithTheLast) {
  KitRef<KitGroupFilter> one = MakeFilter();
  EXPECT_EQ(one->GetReferenceCount(), 1);
  {
    // Copying to a base-class reference adds a count; the move below only transfers it and empties
    // its source.
    KitRef<KitCollisionFilter> two = one;
    EXPECT_EQ(one->GetReferenceCount(), 2);
    KitRef<KitCollisionFilter> three = std::move(two);
    EXPECT_FALSE(two);
    EXPECT_EQ(one->GetReferenceCount(), 2);
  }
  EXPECT_EQ(one->GetReferenceCount(), 1);
  // Release gives up ownership without lowering the count, so the raw pointer must drop that last
  // reference itself.
  KitGroupFilter* raw = one.Release();
  EXPECT_FALSE(one);
  EXPECT_EQ(raw->GetReferenceCount(), 1);
  raw->RemoveReference();  // ASan reports a leak or a double delete otherwise
}

}  // namespace
