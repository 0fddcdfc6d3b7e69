/*
 * Checks that hulls are stored and found by owner, part and variant together, and that a hull can
 * be carried from one scale to another. The first test fills one cache step by step, so its
 * lookups rest on the inserts above them; the second changes the same two vectors in place.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/engine/HullCache.h"

namespace {

TEST(HullCache, KeysNameOwnerPartAndVariant) {
  EXPECT_EQ(std::string(HullCache::Key("crate", "lid", false).AsChar()), "crate:lid");
  EXPECT_EQ(std::string(HullCache::Key("crate", "lid", true).AsChar()), "crate:lid:C");
  // Null names count as empty text, which leaves the bare separator.
  EXPECT_EQ(std::string(HullCache::Key(nullptr, nullptr, false).AsChar()), ":");

  HullCache cache;
  const std::vector<Plane> planes = {Plane(Vector(1, 0, 0), 1)};
  const std::vector<Vector> corners = {Vector(1, 0, 0)};
  cache.Insert("crate", "lid", planes, corners, 1, false);
  EXPECT_EQ(cache.Find("crate", "lid", true), nullptr) << "the C variant is an entry of its own";
  cache.Insert("crate", "lid", planes, {Vector(2, 0, 0)}, 1, true);
  cache.Insert("barrel", "lid", planes, {Vector(3, 0, 0)}, 1, false);
  EXPECT_EQ(cache.Count(), 3);
  // Every entry has its own corner x, so a lookup that mixed up owner or variant would show the
  // wrong number.
  EXPECT_EQ(cache.Find("crate", "lid", false)->vertices[0], Vector(1, 0, 0));
  EXPECT_EQ(cache.Find("crate", "lid", true)->vertices[0], Vector(2, 0, 0));
  EXPECT_EQ(cache.Find("barrel", "lid", false)->vertices[0], Vector(3, 0, 0));
  EXPECT_EQ(cache.Find("barrel", "lid", true), nullptr);
  // The newest entry of a key answers.
  cache.Insert("crate", "lid", planes, {Vector(4, 0, 0)}, 1, false);
  EXPECT_EQ(cache.Find("crate", "lid", false)->vertices[0], Vector(4, 0, 0));
}

TEST(HullCache, RescalingMovesCornersAndOffsetsButNotNormals) {
  std::vector<Plane> planes = {Plane(Vector(0, 1, 0), 0.5f), Plane(Vector(0, -1, 0), 0.5f)};
  std::vector<Vector> corners = {Vector(1, 0.5f, -1), Vector(0, -0.5f, 2)};
  HullCache::Rescale(planes, corners, 1, 2);
  // The factor is 2 / 1 = 2, so y goes from 0.5 to 1.
  EXPECT_EQ(corners[0], Vector(2, 1, -2));
  EXPECT_EQ(corners[1], Vector(0, -1, 4));
  EXPECT_EQ(planes[0].d, 1.0f);
  EXPECT_EQ(planes[1].normal, Vector(0, -1, 0));
  // A hull built at scale 0 cannot be carried anywhere: it stays.
  HullCache::Rescale(planes, corners, 0, 3);
  EXPECT_EQ(corners[0], Vector(2, 1, -2));
}

}  // namespace
