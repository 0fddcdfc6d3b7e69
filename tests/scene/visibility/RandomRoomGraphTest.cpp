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

RandomLevel MakeLevel(std::mt19937& random) {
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
        AddPortal(world, {Vector(at, y0, a), Vector(at, y1, a), Vector(at, y1, b), Vector(at, y0, b)});
      }
      if (j + 1 < nz && unit(random) < 0.7f) {
        span(0, 4, y0, y1);
        span(level.xs[i], level.xs[i + 1], a, b);
        const float at = level.zs[j + 1];
        AddPortal(world, {Vector(a, y0, at), Vector(b, y0, at), Vector(b, y1, at), Vector(a, y1, at)});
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
      const Vector eye(0.1f + unit(random) * (level.xs.back() - 0.2f), 0.3f + unit(random) * 3.4f,
                       0.1f + unit(random) * (level.zs.back() - 0.2f));
      const float angle = unit(random) * 6.2831853f;
      const Vector target = eye + Vector(std::cos(angle), unit(random) - 0.5f, std::sin(angle));
      Look(viewport, eye, target, 60.0f + unit(random) * 60.0f, 100.0f);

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

}  // namespace
