// The visibility pass on random room graphs: grids of box rooms of random
// sizes, random openings between neighbours (so loops of every length),
// random entities (some across walls, some always listed, some hidden) and
// random anti-portals, seen from random eyes. Whatever the graph:
//   - the walk ends, leaves no zone marked as on its path, and lists
//     nearest first;
//   - every entity it lists (but the always-listed) lies in the view's
//     frustum, is not hidden and is listed once, and a world pass over the
//     same frustum lists it too;
//   - with anti-portals off, every shown entity of the eye's own zone that
//     meets the frustum is listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "scene/visibility/SceneRender.h"
#include "tests/scene/visibility/VisibilityWorlds.h"

using namespace vistest;

namespace {

struct RandomLevel {
  std::unique_ptr<World> world = std::make_unique<World>();
  std::vector<float> xs, zs;  // the grid's walls
  std::vector<Entity*> entities;
};

// With pieces above 1, each opening is that many portals side by side
// (thin bars between them), so two rooms are joined by many portals.
RandomLevel MakeLevel(std::mt19937& random, int pieces = 1) {
  RandomLevel level;
  std::uniform_int_distribution<int> cells(1, 5);
  std::uniform_real_distribution<float> width(2, 6), unit(0, 1);
  const int nx = cells(random), nz = cells(random);
  level.xs.push_back(0);
  for (int i = 0; i < nx; ++i) level.xs.push_back(level.xs.back() + width(random));
  level.zs.push_back(0);
  for (int j = 0; j < nz; ++j) level.zs.push_back(level.zs.back() + width(random));
  World& world = *level.world;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < nz; ++j)
      AddRoom(world, Vector(level.xs[i], 0, level.zs[j]), Vector(level.xs[i + 1], 4, level.zs[j + 1]));
  // An opening of random size somewhere on a wall of extent [lo, hi].
  const auto span = [&](float lo, float hi, float& a, float& b) {
    a = lo + 0.2f + unit(random) * (hi - lo - 0.6f) * 0.5f;
    b = a + 0.2f + unit(random) * (hi - 0.2f - a - 0.2f);
  };
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < nz; ++j) {
      float y0, y1, a, b;
      if (i + 1 < nx && unit(random) < 0.7f) {
        span(0, 4, y0, y1);
        span(level.zs[j], level.zs[j + 1], a, b);
        const float at = level.xs[i + 1];
        for (int k = 0; k < pieces; ++k) {
          const float step = (b - a) / float(pieces);
          const float a0 = a + step * float(k), b0 = a0 + step * (pieces > 1 ? 0.8f : 1.0f);
          AddPortal(world,
                    {Vector(at, y0, a0), Vector(at, y1, a0), Vector(at, y1, b0), Vector(at, y0, b0)});
        }
      }
      if (j + 1 < nz && unit(random) < 0.7f) {
        span(0, 4, y0, y1);
        span(level.xs[i], level.xs[i + 1], a, b);
        const float at = level.zs[j + 1];
        for (int k = 0; k < pieces; ++k) {
          const float step = (b - a) / float(pieces);
          const float a0 = a + step * float(k), b0 = a0 + step * (pieces > 1 ? 0.8f : 1.0f);
          AddPortal(world,
                    {Vector(a0, y0, at), Vector(b0, y0, at), Vector(b0, y1, at), Vector(a0, y1, at)});
        }
      }
    }
  const Vector size(level.xs.back(), 4, level.zs.back());
  std::uniform_real_distribution<float> half(0.05f, 0.6f);
  for (int e = 0; e < 60; ++e) {
    const Vector centre(unit(random) * size.x, unit(random) * size.y, unit(random) * size.z);
    const float roll = unit(random);
    const uint32_t flags = roll < 0.05f ? uint32_t(kEntityAlwaysVisible)
                           : roll < 0.1f  ? uint32_t(kEntityHidden)
                                          : 0u;
    level.entities.push_back(AddThing(world, Around(centre, half(random)), unit(random) < 0.5f, flags));
  }
  for (int a = int(unit(random) * 3); a > 0; --a) {
    const Vector centre(unit(random) * size.x, 0.5f + unit(random) * 3, unit(random) * size.z);
    const Vector extent(0.2f + unit(random), 0.2f + unit(random), 0.2f + unit(random));
    AddAntiPortal(world, BoundingBox(centre - extent, centre + extent));
  }
  world.BuildZones();
  return level;
}

// A random eye inside the level looking a random way with a random field
// of view; returns the eye.
Vector LookSomewhere(std::mt19937& random, const RandomLevel& level, Viewport& viewport) {
  std::uniform_real_distribution<float> unit(0, 1);
  const Vector eye(0.1f + unit(random) * (level.xs.back() - 0.2f), 0.3f + unit(random) * 3.4f,
                   0.1f + unit(random) * (level.zs.back() - 0.2f));
  const float angle = unit(random) * 6.2831853f;
  const Vector target = eye + Vector(std::cos(angle), unit(random) - 0.5f, std::sin(angle));
  Look(viewport, eye, target, 60.0f + unit(random) * 60.0f, 100.0f);
  return eye;
}

std::map<Entity*, int> ListedCounts(const SceneRender& pass) {
  std::map<Entity*, int> counts;
  for (int i = 0; i < pass.VisibleCount(); ++i) ++counts[pass.VisibleAt(i).entity];
  return counts;
}

TEST(RandomRoomGraphTest, EveryListedEntityIsInViewAndNothingInTheEyesZoneIsMissed) {
  std::mt19937 random(3401);
  std::uniform_real_distribution<float> unit(0, 1);
  int walks = 0, listedBeyond = 0;
  for (int round = 0; round < 150; ++round) {
    RandomLevel level = MakeLevel(random);
    World& world = *level.world;
    Viewport viewport;
    SceneRender pass(viewport);
    pass.world = &world;
    SceneRender plain(viewport);
    plain.world = &world;
    for (int look = 0; look < 4; ++look) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " look " << look);
      const Vector eye = LookSomewhere(random, level, viewport);

      for (const bool skipAntiPortals : {false, true}) {
        pass.Occlude(true, skipAntiPortals);
        ASSERT_NE(pass.eyeZone, nullptr);
        ++walks;
        for (int z = 0; z < world.NormalZoneCount(); ++z)
          ASSERT_FALSE(world.NormalZoneAt(z)->zoneFlags & Zone::kZoneWalked);
        for (int i = 1; i < pass.VisibleCount(); ++i)
          ASSERT_LE(pass.VisibleAt(i - 1).key, pass.VisibleAt(i).key);
        const std::map<Entity*, int> listed = ListedCounts(pass);

        plain.Occlude(false, skipAntiPortals);
        const std::map<Entity*, int> inFrustum = ListedCounts(plain);
        for (const auto& [entity, count] : listed) {
          if (entity->flags & kEntityAlwaysVisible) continue;
          const BoundingBox& box = entity->worldBox;
          EXPECT_NE(viewport.frustum.BoxTest(box.GetCenter(), box.GetHalfSize()), 0)
              << "eye " << eye.x << " " << eye.y << " " << eye.z << " box " << box.min.x << " "
              << box.min.y << " " << box.min.z << " / " << box.max.x << " " << box.max.y << " "
              << box.max.z << " zones " << pass.zonesVisited << " skip " << skipAntiPortals;
          EXPECT_FALSE(entity->flags & kEntityHidden);
          EXPECT_EQ(count, 1);
          EXPECT_TRUE(inFrustum.count(entity));
          if (entity->ZoneAt(pass.eyeZone->index) != pass.eyeZone) ++listedBeyond;
        }
        if (!skipAntiPortals) continue;
        for (Entity* entity : level.entities) {
          if (entity->ZoneAt(pass.eyeZone->index) != pass.eyeZone) continue;
          if (entity->flags & (kEntityHidden | kEntityAlwaysVisible)) continue;
          const BoundingBox& box = entity->worldBox;
          if (viewport.frustum.BoxTest(box.GetCenter(), box.GetHalfSize()) == 0) continue;
          EXPECT_TRUE(listed.count(entity)) << "an entity of the eye's zone in view is missing";
        }
      }
    }
  }
  // The graphs were walked beyond the eye's zone, not only inside it.
  EXPECT_GT(listedBeyond, walks / 4);
}

// What the walk lists on random room graphs whose openings are each made
// of 1 to 6 portals side by side, from two eyes each, with and without
// anti-portals: the number of entries and a hash of the listed entities
// (their places in the level, sorted, an always-listed one once per walk
// that reached it). The table was taken from the walk that went through
// every portal of a zone, also those leading back into zones on its path;
// the walk must list exactly the same.
TEST(RandomRoomGraphTest, ManyPortalsSideBySideListWhatTheyListed) {
  struct Seen {
    int count;
    uint32_t hash;
  };
  const std::vector<Seen> expected = {
#include "tests/scene/visibility/ManyPortalsListed.inc"
  };
  std::mt19937 random(8817);
  std::uniform_int_distribution<int> pieces(1, 6);
  std::vector<Seen> seen;
  for (int round = 0; round < 24; ++round) {
    RandomLevel level = MakeLevel(random, pieces(random));
    World& world = *level.world;
    std::map<const Entity*, int> place;
    for (size_t i = 0; i < level.entities.size(); ++i) place[level.entities[i]] = int(i);
    Viewport viewport;
    SceneRender pass(viewport);
    pass.world = &world;
    for (int look = 0; look < 2; ++look) {
      LookSomewhere(random, level, viewport);
      for (const bool skipAntiPortals : {false, true}) {
        pass.Occlude(true, skipAntiPortals);
        std::vector<int> listed;
        for (int i = 0; i < pass.VisibleCount(); ++i) listed.push_back(place.at(pass.VisibleAt(i).entity));
        std::sort(listed.begin(), listed.end());
        uint32_t hash = 2166136261u;
        for (const int i : listed) hash = (hash ^ uint32_t(i)) * 16777619u;
        seen.push_back({pass.VisibleCount(), hash});
      }
    }
  }
  if (std::getenv("VEX_WRITE_GOLDENS")) {
    FILE* out = std::fopen(VEX_SOURCE_DIR "/tests/scene/visibility/ManyPortalsListed.inc", "w");
    ASSERT_NE(out, nullptr);
    for (const Seen& s : seen) std::fprintf(out, "{%d, %uu},\n", s.count, unsigned(s.hash));
    std::fclose(out);
  }
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t k = 0; k < seen.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "round " << k / 4 << " look " << k / 2 % 2
                                    << (k % 2 ? " without" : " with") << " anti-portals");
    EXPECT_EQ(seen[k].count, expected[k].count);
    EXPECT_EQ(seen[k].hash, expected[k].hash);
  }
}

}  // namespace
