// Anti-portal occlusion in the visibility pass: entities wholly behind an
// occluder, occluders hidden by nearer ones, the cached volumes and the
// eye, and portals behind occluders.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "scene/visibility/SceneRender.h"
#include "tests/scene/visibility/VisibilityWorlds.h"

using namespace vistest;

namespace {

class AntiPortalOcclusionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world = std::make_unique<World>();
    render = std::make_unique<SceneRender>(viewport);
    render->world = world.get();
  }

  bool Listed(const Entity* entity) const {
    for (int i = 0; i < render->VisibleCount(); ++i)
      if (render->VisibleAt(i).entity == entity) return true;
    return false;
  }

  Viewport viewport;
  std::unique_ptr<World> world;
  std::unique_ptr<SceneRender> render;
};

// One large room; a cube [4, 6] x [-1, 1] x [-1, 1] in front of the eye at
// the origin looking along +x hides a cone that is 2.5 wide at x = 10.
TEST_F(AntiPortalOcclusionTest, WhatLiesWhollyBehindAnAntiPortalIsNotListed) {
  AddRoom(*world, Vector(-50, -50, -50), Vector(50, 50, 50));
  AddAntiPortal(*world, BoundingBox(Vector(4, -1, -1), Vector(6, 1, 1)));
  Entity* behind = AddThing(*world, Around(Vector(10, 0, 0), 0.25f));
  Entity* beside = AddThing(*world, Around(Vector(10, 3, 0), 0.25f));
  Entity* half = AddThing(*world, Around(Vector(10, 2.5f, 0), 0.5f));
  Entity* before = AddThing(*world, Around(Vector(2, 0, 0), 0.25f));
  Entity* always = AddThing(*world, Around(Vector(12, 0, 0), 0.25f), false, kEntityAlwaysVisible);
  world->BuildZones();
  Look(viewport, Vector(0, 0, 0), Vector(10, 0, 0));

  struct Case {
    const char* what;
    bool usePortals, skipAntiPortals;
    bool behindListed;
  };
  for (const Case& c : {Case{"zone walk", true, false, false}, Case{"world pass", false, false, false},
                        Case{"anti-portals off", true, true, true}}) {
    SCOPED_TRACE(c.what);
    render->Occlude(c.usePortals, c.skipAntiPortals);
    EXPECT_EQ(Listed(behind), c.behindListed);
    for (Entity* shown : {beside, half, before, always}) EXPECT_TRUE(Listed(shown));
  }

  // A switched-off anti-portal takes part in nothing.
  world->antiPortals[0]->disabled = 1;
  render->Occlude(true, false);
  EXPECT_TRUE(Listed(behind));
}

TEST_F(AntiPortalOcclusionTest, AnAntiPortalHiddenByANearerOneIsDroppedWithoutAVolume) {
  AddRoom(*world, Vector(-50, -50, -50), Vector(50, 50, 50));
  AntiPortal* nearer = AddAntiPortal(*world, BoundingBox(Vector(4, -2, -2), Vector(6, 2, 2)));
  AntiPortal* hidden = AddAntiPortal(*world, BoundingBox(Vector(10, -0.5f, -0.5f), Vector(11, 0.5f, 0.5f)));
  // Listed after the farther one: the choice goes by distance, not order.
  world->antiPortals.Swap(0, 1);
  AntiPortal* aside = AddAntiPortal(*world, BoundingBox(Vector(10, 8, -0.5f), Vector(11, 9, 0.5f)));
  world->BuildZones();
  Look(viewport, Vector(0, 0, 0), Vector(10, 0, 0));
  render->Occlude(true, false);
  EXPECT_NE(nearer->GetOcclusionVolume(), nullptr);
  EXPECT_EQ(hidden->GetOcclusionVolume(), nullptr);
  EXPECT_NE(aside->GetOcclusionVolume(), nullptr);
}

TEST_F(AntiPortalOcclusionTest, VolumesAreKeptForAStillEyeAndBuiltAgainWhenItMoves) {
  AddRoom(*world, Vector(-50, -50, -50), Vector(50, 50, 50));
  AntiPortal* cube = AddAntiPortal(*world, BoundingBox(Vector(4, -1, -1), Vector(6, 1, 1)));
  Entity* beside = AddThing(*world, Around(Vector(10, 3, 0), 0.25f));
  world->BuildZones();
  Look(viewport, Vector(0, 0, 0), Vector(10, 0, 0));
  render->Occlude(true, false);
  ASSERT_TRUE(Listed(beside));
  // An emptied volume holds every box: while it stays cached, everything
  // in view counts as hidden.
  ASSERT_NE(cube->GetOcclusionVolume(), nullptr);
  cube->GetOcclusionVolume()->Clear();
  render->Occlude(true, false);
  EXPECT_FALSE(Listed(beside));

  Look(viewport, Vector(0, 0, 0.001f), Vector(10, 0, 0.001f));
  render->Occlude(true, false);
  EXPECT_TRUE(Listed(beside));
  EXPECT_GT(cube->GetOcclusionVolume()->Size(), 0);

  // A fresh scene renderer drops the cache on its first pass.
  cube->GetOcclusionVolume()->Clear();
  SceneRender fresh(viewport);
  fresh.world = world.get();
  fresh.Occlude(true, false);
  EXPECT_GT(cube->GetOcclusionVolume()->Size(), 0);
}

TEST_F(AntiPortalOcclusionTest, AnEyeInsideAnAntiPortalSeesOnlyWhatIsAlwaysListed) {
  AddRoom(*world, Vector(-50, -50, -50), Vector(50, 50, 50));
  AntiPortal* cube = AddAntiPortal(*world, BoundingBox(Vector(-1, -1, -1), Vector(1, 1, 1)));
  Entity* ahead = AddThing(*world, Around(Vector(10, 0, 0), 0.25f));
  Entity* always = AddThing(*world, Around(Vector(12, 0, 0), 0.25f), false, kEntityAlwaysVisible);
  world->BuildZones();
  Look(viewport, Vector(0, 0, 0), Vector(10, 0, 0));
  render->Occlude(true, false);
  ASSERT_NE(cube->GetOcclusionVolume(), nullptr);
  EXPECT_EQ(cube->GetOcclusionVolume()->Size(), 0);
  EXPECT_FALSE(Listed(ahead));
  EXPECT_TRUE(Listed(always));
}

// Two rooms joined by the opening y, z in [-1, 1] at x = 8; the eye at the
// origin of the first looks along +x. Anti-portals at x = 5 shade the
// opening.
TEST_F(AntiPortalOcclusionTest, APortalBehindOccludersIsWalkedOnlyWhereSomethingShowsPastThem) {
  struct Case {
    const char* what;
    std::vector<BoundingBox> occluders;
    int zonesVisited;
    bool farListed, shadedListed;
  };
  const std::vector<Case> cases = {
      {"none", {}, 2, true, true},
      {"wholly behind one", {BoundingBox(Vector(5, -2, -2), Vector(6, 2, 2))}, 1, false, false},
      // The lower half of the opening is shaded: the volume goes on with
      // the walk and hides the thing wholly behind it beyond the portal.
      {"half behind one", {BoundingBox(Vector(5, -2, -2), Vector(6, 0, 2))}, 2, true, false},
      // Together the two cover the opening, neither alone.
      {"covered by two",
       {BoundingBox(Vector(5, -2, -2), Vector(6, 0.1f, 2)),
        BoundingBox(Vector(5, -0.1f, -2), Vector(6, 2, 2))},
       1, false, false},
      {"a gap between two",
       {BoundingBox(Vector(5, -2, -2), Vector(6, -0.1f, 2)),
        BoundingBox(Vector(5, 0.1f, -2), Vector(6, 2, 2))},
       2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    AddRoom(*world, Vector(-2, -10, -10), Vector(8, 10, 10));
    AddRoom(*world, Vector(8, -10, -10), Vector(30, 10, 10));
    AddPortalX(*world, 8, 0, 0, 1);
    for (const BoundingBox& box : c.occluders) AddAntiPortal(*world, box);
    Entity* far = AddThing(*world, Around(Vector(20, 0, 0), 0.25f));
    Entity* shaded = AddThing(*world, Around(Vector(20, -2, 0), 0.25f));
    world->BuildZones();
    Look(viewport, Vector(0, 0, 0), Vector(10, 0, 0));
    render->Occlude(true, false);
    EXPECT_EQ(render->zonesVisited, c.zonesVisited);
    EXPECT_EQ(Listed(far), c.farListed);
    EXPECT_EQ(Listed(shaded), c.shadedListed);
  }
}

}  // namespace
