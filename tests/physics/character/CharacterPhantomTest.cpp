#include <gtest/gtest.h>

#include "tests/physics/character/CharacterTestLevel.h"

namespace {

const Vector kHalf(0.4f, 1.1f, 0.4f);

KitAabb Around(const Vector& p, float r) { return KitAabb{p - Vector(r, r, r), p + Vector(r, r, r)}; }

TEST(CharacterPhantom, ListsBodiesByGroupAndFollowsItsRegion) {
  CharacterTestLevel level;
  // Around the keyframed platform: the floor (group 1) and the platform
  // (group 3, keyframed) are pairs.
  CharacterPhantom phantom(*level.world, kHalf, Around(Vector(-40, 1, 0), 1));
  EXPECT_EQ(phantom.PairCount(), 2);
  EXPECT_EQ(phantom.KeyframedCount(), 1);
  // A dynamic body of group 3, and bodies of other groups, are not.
  level.AddBox(Vector(-40, 1, 1.5f), Vector(0.2f, 0.2f, 0.2f), KitMotion::Dynamic, 3);
  level.AddBox(Vector(-40, 1, 1.5f), Vector(0.2f, 0.2f, 0.2f), KitMotion::Fixed, 5);
  KitRef<KitBody> barrier = level.AddBox(Vector(-40, 1, 1.6f), Vector(0.2f, 0.2f, 0.2f),
                                         KitMotion::Fixed, 22);
  phantom.SetRegion(Around(Vector(-40, 1, 0), 2));
  EXPECT_EQ(phantom.PairCount(), 3);
  EXPECT_EQ(phantom.KeyframedCount(), 1);
  // Leaving the region drops the pairs; a body whose group changed
  // meanwhile is dropped all the same.
  barrier->SetFilterWord(7);
  phantom.SetRegion(Around(Vector(0, 1, -50), 1));
  EXPECT_EQ(phantom.PairCount(), 1);  // the floor
  EXPECT_EQ(phantom.KeyframedCount(), 0);
  // A body that leaves the world leaves the lists.
  level.world->RemoveBody(*level.bodies[0]);
  phantom.SetRegion(Around(Vector(0, 1, -50), 1.5f));
  EXPECT_EQ(phantom.PairCount(), 0);
}

TEST(CharacterPhantom, CharactersAreListedOnlyWithAnOwnBodyAndNeverItself) {
  CharacterTestLevel level;
  TestCharacter own(level, Vector(0, kStandY, -20));
  TestCharacter other(level, Vector(0.5f, kStandY, -20));
  CharacterPhantom phantom(*level.world, kHalf, Around(Vector(0, 1, -20), 2));
  EXPECT_TRUE(phantom.Characters().empty());
  phantom.SetBody(own.body.Get());
  ASSERT_EQ(phantom.Characters().size(), 1u);
  EXPECT_EQ(phantom.Characters()[0], other.body.Get());
  phantom.SetRegion(Around(Vector(0, 1, -20), 3));
  EXPECT_EQ(phantom.Characters().size(), 1u);
  phantom.SetBody(nullptr);
  EXPECT_TRUE(phantom.Characters().empty());
}

TEST(CharacterPhantom, TheNearestHitWinsAndTiesGoToTheLaterPair) {
  CharacterTestLevel level;
  // Two walls alike in the same place, and one farther.
  KitRef<KitBody> first = level.AddBox(Vector(50, 2, 4), Vector(1, 1, 1));
  KitRef<KitBody> second = level.AddBox(Vector(50, 2, 4), Vector(1, 1, 1));
  level.AddBox(Vector(50, 2, 6), Vector(1, 1, 1));
  CharacterPhantom phantom(*level.world, kHalf, Around(Vector(50, 2, 3), 4));
  const int hit = phantom.Cast(Vector(50, 2.2f, 0), Vector(50, 2.2f, 5));
  ASSERT_GE(hit, 0);
  EXPECT_EQ(phantom.Pair(hit).other.Get(), second.Get());
  EXPECT_NEAR(phantom.Pair(hit).hitFraction, (3.0f - 0.4f) / 5.0f, 0.001f);
  // Nothing in the way: -1.
  EXPECT_EQ(phantom.Cast(Vector(50, 2.2f, 0), Vector(50, 2.2f, 1)), -1);
}

}  // namespace
