// The visibility questions that need no view: the volume from a point to a
// box, whether an entity can be seen from a point, and the zones' lists of
// potentially visible zones.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scene/visibility/SceneRender.h"
#include "tests/scene/visibility/VisibilityWorlds.h"

using namespace vistest;

namespace {

// A rectangular opening in the plane x = at, y from y0 to y1, z from z0 to
// z1.
Portal* AddOpening(World& world, float at, float y0, float y1, float z0, float z1) {
  return AddPortal(world, {Vector(at, y0, z0), Vector(at, y1, z0), Vector(at, y1, z1),
                           Vector(at, y0, z1)});
}

TEST(CreateBoxVolumeTest, TheVolumeRunsFromThePointToTheBoxOutline) {
  const BoundingBox box(Vector(4, -1, -1), Vector(6, 1, 1));
  ConvexVolumeResizable volume;
  volume.Add(Plane(1, 0, 0, 100));  // emptied first
  struct Case {
    const char* what;
    Vector point;
    int planes;
    std::vector<Vector> inside, outside;
  };
  const std::vector<Case> cases = {
      {"in front of one face", Vector(0, 0, 0), 9,
       {Vector(2, 0, 0), Vector(5, 0.9f, 0.9f), Vector(3, 0.7f, 0)},
       {Vector(7, 0, 0), Vector(2, 0.9f, 0), Vector(-1, 0, 0)}},
      {"off a corner", Vector(0, 4, 4), 9,
       {Vector(2, 2.5f, 2.5f), Vector(5, 0, 0)},
       {Vector(2, -1, 2.5f), Vector(7, 0, 0)}},
      {"inside the box", Vector(5, 0, 0), 6, {Vector(4.5f, 0.5f, -0.5f)}, {Vector(3, 0, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneRender::CreateBoxVolume(box, c.point, volume);
    EXPECT_EQ(volume.Size(), c.planes);
    // The box lies inside (its silhouette edges lie on the planes).
    EXPECT_EQ(volume.BoxTest(box.GetCenter(), box.GetHalfSize() * 0.999f), 2);
    for (const Vector& p : c.inside) EXPECT_TRUE(volume.PointTest(p)) << p.x << " " << p.y << " " << p.z;
    for (const Vector& p : c.outside) EXPECT_FALSE(volume.PointTest(p)) << p.x << " " << p.y << " " << p.z;
  }
}

class ZoneQueriesTest : public ::testing::Test {
 protected:
  std::unique_ptr<World> world = std::make_unique<World>();
};

TEST_F(ZoneQueriesTest, AnEntityIsSeenThroughTheOpenPortalsThePyramidToItPasses) {
  // A row of three rooms along +x joined by openings around (y, z) = (2, 2).
  for (int i = 0; i < 3; ++i)
    AddRoom(*world, Vector(4.0f * float(i), 0, 0), Vector(4.0f * float(i) + 4, 4, 4));
  Portal* first = AddPortalX(*world, 4, 2, 2, 1);
  AddPortalX(*world, 8, 2, 2, 1);
  Entity* near = AddThing(*world, Around(Vector(2, 2, 2), 0.25f));
  Entity* next = AddThing(*world, Around(Vector(6, 2, 2), 0.25f));
  Entity* far = AddThing(*world, Around(Vector(10, 2, 2), 0.25f));
  // In the second room, but behind the wall beside the opening.
  Entity* hidden = AddThing(*world, Around(Vector(4.5f, 0.3f, 0.3f), 0.2f));
  world->BuildZones();
  const Vector point(1, 2, 2);
  EXPECT_TRUE(SceneRender::EntityVisible(*world, near, point));
  EXPECT_TRUE(SceneRender::EntityVisible(*world, next, point));
  EXPECT_TRUE(SceneRender::EntityVisible(*world, far, point));
  EXPECT_FALSE(SceneRender::EntityVisible(*world, hidden, point));
  // A point in no zone sees everything.
  EXPECT_TRUE(SceneRender::EntityVisible(*world, hidden, Vector(-5, 2, 2)));
  first->portalFlags |= Portal::kPortalDisabled;
  EXPECT_FALSE(SceneRender::EntityVisible(*world, next, point));
  EXPECT_FALSE(SceneRender::EntityVisible(*world, far, point));
  EXPECT_TRUE(SceneRender::EntityVisible(*world, near, point));
}

TEST_F(ZoneQueriesTest, TheFirstPortalThePyramidPassesDecidesEvenIntoADeadEnd) {
  // Room A (x 0..4, z 0..8) opens into B (z 0..4, a dead end) and C (z 4..8).
  AddRoom(*world, Vector(0, 0, 0), Vector(4, 4, 8));
  AddRoom(*world, Vector(4, 0, 0), Vector(8, 4, 4));
  AddRoom(*world, Vector(4, 0, 4), Vector(8, 4, 8));
  Portal* intoB = AddOpening(*world, 4, 0.5f, 3.5f, 1, 3);
  AddOpening(*world, 4, 0.5f, 3.5f, 5, 7);
  // A large entity in C whose pyramid from the point crosses both openings.
  Entity* inC = AddThing(*world, BoundingBox(Vector(6, 1, 4.2f), Vector(7.8f, 3, 7.8f)));
  world->BuildZones();
  ASSERT_EQ(world->NormalZoneAt(0)->portals.Size(), 2);
  ASSERT_EQ(world->NormalZoneAt(0)->portals[0], intoB);
  const Vector point(1, 2, 1);
  EXPECT_FALSE(SceneRender::EntityVisible(*world, inC, point));
  intoB->portalFlags |= Portal::kPortalDisabled;
  EXPECT_TRUE(SceneRender::EntityVisible(*world, inC, point));
}

TEST_F(ZoneQueriesTest, ZonesListWhatMaySeeThemThroughLinesOfPortals) {
  struct Case {
    const char* what;
    bool staggered;
    std::vector<int> fromFirst;
  };
  for (const Case& c : {Case{"in line", false, {0, 1, 2, 3}},
                        // Low, high, low: no straight line passes all three.
                        Case{"staggered", true, {0, 1, 2}}}) {
    SCOPED_TRACE(c.what);
    world = std::make_unique<World>();
    for (int i = 0; i < 4; ++i)
      AddRoom(*world, Vector(4.0f * float(i), 0, 0), Vector(4.0f * float(i) + 4, 4, 4));
    AddRoom(*world, Vector(0, 10, 0), Vector(4, 14, 4));  // no portals
    for (int i = 0; i < 3; ++i) {
      const bool high = c.staggered && i == 1;
      AddOpening(*world, 4.0f * float(i + 1), high ? 3.0f : 0.2f, high ? 3.8f : 1.0f, 1, 3);
    }
    world->BuildZones();
    SceneRender::RecalculateWorldPVS(*world);
    // A second calculation gives the same lists.
    SceneRender::RecalculateWorldPVS(*world);
    const Zone& first = *world->NormalZoneAt(0);
    std::vector<int> seen;
    for (int i = 0; i < first.visibleZones.Size(); ++i) seen.push_back(first.visibleZones[i]->index);
    EXPECT_EQ(seen, c.fromFirst);
    const Zone& alone = *world->NormalZoneAt(4);
    ASSERT_EQ(alone.visibleZones.Size(), 1);
    EXPECT_EQ(alone.visibleZones[0], &alone);
    // Seen from the last room the first is listed exactly when the first
    // lists the last.
    const Zone& last = *world->NormalZoneAt(3);
    EXPECT_EQ(last.visibleZones.Find(world->NormalZoneAt(0)) >= 0, !c.staggered);
  }
}

TEST_F(ZoneQueriesTest, AWorldWithoutZonesSeesEverythingAndListsNothing) {
  Entity* thing = AddThing(*world, Around(Vector(2, 2, 2), 0.25f));
  EXPECT_TRUE(SceneRender::EntityVisible(*world, thing, Vector(0, 0, 0)));
  SceneRender::RecalculateWorldPVS(*world);
}

}  // namespace
