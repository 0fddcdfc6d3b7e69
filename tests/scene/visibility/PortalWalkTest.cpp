// The visibility pass on worlds built in code: a row of rooms, a loop of
// rooms, the world pass, the visible list's order and limits, the
// visibility counter's wrap and the reflecting surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "scene/visibility/SceneRender.h"
#include "tests/scene/visibility/VisibilityWorlds.h"

using namespace vistest;

namespace {

class PortalWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world = std::make_unique<World>();
    render = std::make_unique<SceneRender>(viewport);
    render->world = world.get();
  }

  // Rooms of 4 x 4 x 4 along +x, joined by portals of half size `half`
  // around (4i + 4, 2, 2); one level mesh in the middle of each room.
  void BuildRow(int rooms, float half = 1.0f) {
    for (int i = 0; i < rooms; ++i) {
      const float x = 4.0f * float(i);
      zones.push_back(AddRoom(*world, Vector(x, 0, 0), Vector(x + 4, 4, 4)));
      things.push_back(AddThing(*world, Around(Vector(x + 2, 2, 2), 0.25f), true));
      if (i + 1 < rooms) portals.push_back(AddPortalX(*world, x + 4, 2, 2, half));
    }
  }

  std::vector<Entity*> Listed() const {
    std::vector<Entity*> out;
    for (int i = 0; i < render->VisibleCount(); ++i) out.push_back(render->VisibleAt(i).entity);
    return out;
  }

  Viewport viewport;
  std::unique_ptr<World> world;
  std::unique_ptr<SceneRender> render;
  std::vector<Zone*> zones;
  std::vector<Portal*> portals;
  std::vector<Entity*> things;
};

TEST_F(PortalWalkTest, ARowOfRoomsIsListedNearestFirstWithItsCountersAndMarks) {
  BuildRow(4);
  world->BuildZones();
  Look(viewport, Vector(0.5f, 2, 2), Vector(10, 2, 2));
  render->Occlude(true, false);

  EXPECT_EQ(render->eyeZone, zones[0]);
  EXPECT_EQ(Listed(), things);
  for (int i = 1; i < render->VisibleCount(); ++i)
    EXPECT_LE(render->VisibleAt(i - 1).key, render->VisibleAt(i).key);
  EXPECT_FLOAT_EQ(render->VisibleAt(0).key, 1.5f * 1.5f);
  EXPECT_EQ(render->zonesVisited, 4);
  EXPECT_EQ(render->portalsPassed, 3);
  EXPECT_EQ(render->entitiesCounted, 4);
  for (Zone* zone : zones) {
    EXPECT_TRUE(zone->zoneFlags & Zone::kZoneHighlighted);
    EXPECT_FALSE(zone->zoneFlags & Zone::kZoneWalked);
  }
  for (Portal* portal : portals) EXPECT_TRUE(portal->portalFlags & Portal::kPortalPassed);
  for (Entity* thing : things) {
    EXPECT_EQ(thing->visibleStamp, SceneRender::VisCounter);
    EXPECT_TRUE(SceneRender::IsVisible(thing));
    // The smallest camera-space depth over the box's corners.
    const Matrix& m = viewport.view;
    float least = 1e30f;
    for (int i = 0; i < 8; ++i) {
      const BoundingBox& b = thing->worldBox;
      const Vector p(i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z);
      least = std::min(least, p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
    }
    EXPECT_NEAR(thing->cameraDepth, least, 1e-4f);
  }
}

// A positive draw distance (squared, as a particle effect keeps its
// emitters' kill distance) leaves an entity out beyond it; at it, or with
// none, the entity is listed.
TEST_F(PortalWalkTest, EntitiesBeyondTheirDrawDistanceAreLeftOut) {
  BuildRow(4);
  world->BuildZones();
  Look(viewport, Vector(0.5f, 2, 2), Vector(10, 2, 2));
  // The things' centres lie 1.5, 5.5, 9.5 and 13.5 from the eye.
  things[1]->drawDistance = 5.5f * 5.5f;
  things[2]->drawDistance = 9.0f * 9.0f;
  things[3]->drawDistance = 0.0f;
  render->Occlude(true, false);
  EXPECT_EQ(Listed(), (std::vector<Entity*>{things[0], things[1], things[3]}));
  EXPECT_FALSE(SceneRender::IsVisible(things[2]));
}

TEST_F(PortalWalkTest, PortalsOutOfViewSwitchedOffOrPassedOnTheirEdgeDecideWhatIsWalked) {
  struct Case {
    const char* what;
    Vector eye, target;
    bool switchOff;  // the first portal
    int zonesVisited, portalsPassed;
    std::vector<int> listed;
  };
  const std::vector<Case> cases = {
      // Looking back into the room's wall: no portal in view.
      {"looking away", Vector(3, 2, 2), Vector(-10, 2, 2), false, 1, 0, {0}},
      {"switched off", Vector(0.5f, 2, 2), Vector(10, 2, 2), true, 1, 0, {0}},
      // Seen through a narrow opening from afar, the thing of the third
      // room, off the line of sight, is outside the narrowed volume.
      {"narrowed", Vector(0.5f, 2, 2), Vector(10, 2, 2), false, 3, 2, {0, 1}},
      // Within 0.1 of the first portal's plane the next room is walked with
      // the whole frustum: its thing off the line of sight is listed.
      {"on the portal", Vector(3.92f, 2, 2), Vector(10, 2, 2), false, 3, 2, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    zones.clear(), portals.clear(), things.clear();
    BuildRow(3, 0.2f);
    // The third room's thing off the line of sight, and a second one of
    // the second room.
    things[2]->SetPosition(Vector(0, 1.2f, 1.2f));
    things.push_back(AddThing(*world, Around(Vector(6, 3.2f, 3.2f), 0.25f), true));
    world->BuildZones();
    if (c.switchOff) portals[0]->portalFlags |= Portal::kPortalDisabled;
    Look(viewport, c.eye, c.target);
    render->Occlude(true, false);
    EXPECT_EQ(render->zonesVisited, c.zonesVisited);
    EXPECT_EQ(render->portalsPassed, c.portalsPassed);
    std::vector<Entity*> expected;
    for (int i : c.listed) expected.push_back(things[size_t(i)]);
    EXPECT_EQ(Listed(), expected);
  }
}

// Rooms A (0,0) B (1,0) C (1,1) D (0,1) of a 2 x 2 grid joined around in a
// loop. The eye at the grid's centre lies on every portal's plane, so no
// portal narrows the view and only the path rule ends the walk.
TEST_F(PortalWalkTest, ALoopOfRoomsNeverReentersAZoneOnThePathAndListsEachEntityOnce) {
  Zone* a = AddRoom(*world, Vector(0, 0, 0), Vector(4, 4, 4));
  Zone* b = AddRoom(*world, Vector(4, 0, 0), Vector(8, 4, 4));
  Zone* c = AddRoom(*world, Vector(4, 4, 0), Vector(8, 8, 4));
  Zone* d = AddRoom(*world, Vector(0, 4, 0), Vector(4, 8, 4));
  AddPortalX(*world, 4, 2, 2, 1.5f);  // A-B
  AddPortalY(*world, 4, 6, 2, 1.5f);  // B-C
  AddPortalX(*world, 4, 6, 2, 1.5f);  // C-D
  AddPortalY(*world, 4, 2, 2, 1.5f);  // D-A
  Entity* inB = AddThing(*world, Around(Vector(6, 2, 0.5f), 0.25f), true);
  Entity* inC = AddThing(*world, Around(Vector(6, 6, 0.5f), 0.25f), true);
  // Across the border of C and D: in both zones.
  Entity* across = AddThing(*world, Around(Vector(4, 6, 0.5f), 0.25f), true);
  Entity* always = AddThing(*world, Around(Vector(6, 6, 1), 0.25f), false, kEntityAlwaysVisible);
  world->BuildZones();
  ASSERT_EQ(c->portals.Size(), 2);

  Look(viewport, Vector(4, 4, 3.5f), Vector(4, 4, -10), 110.0f);
  render->Occlude(true, false);

  // A, B, C, D, then D, C, B: the portal leading back into A, on the
  // walk's path, is not walked at the end of either way round.
  EXPECT_EQ(render->eyeZone, a);
  EXPECT_EQ(render->zonesVisited, 7);
  EXPECT_EQ(render->portalsPassed, 6);
  for (Zone* zone : {a, b, c, d}) EXPECT_EQ(zone->zoneFlags & 6, Zone::kZoneHighlighted);
  const std::vector<Entity*> listed = Listed();
  for (Entity* once : {inB, inC, across})
    EXPECT_EQ(std::count(listed.begin(), listed.end(), once), 1);
  // The always-listed entity's zone is reached by two paths.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), always), 2);
  EXPECT_EQ(render->entitiesCounted, 3);
}

// Two rooms joined by 1, 3 or 20 portals side by side, every one in view:
// each is passed once from the eye's room, the second room is walked once
// through each, and none of its portals back into the eye's room is
// passed; the second room's thing is listed once.
TEST_F(PortalWalkTest, ManyPortalsBetweenTwoRoomsAreEachWalkedOnce) {
  for (const int count : {1, 3, 20}) {
    SCOPED_TRACE(testing::Message() << count << " portals");
    SetUp();
    AddRoom(*world, Vector(0, 0, 0), Vector(4, 4, 4));
    AddRoom(*world, Vector(4, 0, 0), Vector(8, 4, 4));
    std::vector<Portal*> side;
    for (int i = 0; i < count; ++i)
      side.push_back(AddPortalX(*world, 4, 1.0f + 0.4f * float(i % 5), 1.0f + 0.5f * float(i / 5), 0.15f));
    Entity* far = AddThing(*world, Around(Vector(6, 2, 2), 1.8f), true);
    world->BuildZones();
    Look(viewport, Vector(0.5f, 2, 2), Vector(10, 2, 2), 110.0f);
    render->Occlude(true, false);
    EXPECT_EQ(render->portalsPassed, count);
    EXPECT_EQ(render->zonesVisited, count + 1);
    for (Portal* portal : side) EXPECT_TRUE(portal->portalFlags & Portal::kPortalPassed);
    EXPECT_EQ(Listed(), std::vector<Entity*>{far});
  }
}

TEST_F(PortalWalkTest, TheWorldPassRunsWithoutAnEyeZoneOrWithoutPortals) {
  BuildRow(2);
  Entity* outside = AddThing(*world, Around(Vector(20, 2, 2), 0.25f));
  Entity* behind = AddThing(*world, Around(Vector(-20, 2, 2), 0.25f));
  Entity* hidden = AddThing(*world, Around(Vector(6, 3, 3), 0.25f), false, kEntityHidden);
  world->BuildZones();
  struct Case {
    const char* what;
    Vector eye;
    bool usePortals;
  };
  for (const Case& c : {Case{"no eye zone", Vector(-1, 2, 2), true},
                        Case{"portals off", Vector(0.5f, 2, 2), false}}) {
    SCOPED_TRACE(c.what);
    Look(viewport, c.eye, Vector(30, 2, 2));
    render->Occlude(c.usePortals, false);
    EXPECT_EQ(render->eyeZone == nullptr, c.usePortals);
    EXPECT_EQ(render->zonesVisited, 0);
    EXPECT_EQ(render->portalsPassed, 0);
    // Every entity in the frustum, whatever zone it is in; plain entities
    // count too.
    EXPECT_EQ(Listed(), (std::vector<Entity*>{things[0], things[1], outside}));
    EXPECT_EQ(render->entitiesCounted, 3);
    EXPECT_FALSE(SceneRender::IsVisible(behind));
    EXPECT_FALSE(SceneRender::IsVisible(hidden));
    for (Zone* zone : zones) EXPECT_FALSE(zone->zoneFlags & Zone::kZoneHighlighted);
  }
}

TEST_F(PortalWalkTest, TheVisibilityCounterWrapsToZeroAndKeepsTheStampsValid) {
  BuildRow(1);
  Entity* away = AddThing(*world, Around(Vector(2, 2, 1.5f), 0.25f));
  world->BuildZones();
  Look(viewport, Vector(0.5f, 2, 2), Vector(10, 2, 2));
  SceneRender::VisCounter = SceneRender::MaxVisCounter - 1;
  render->Occlude(true, false);
  EXPECT_EQ(SceneRender::VisCounter, SceneRender::MaxVisCounter);
  EXPECT_TRUE(SceneRender::IsVisible(away));

  away->flags |= kEntityHidden;
  render->Occlude(true, false);
  EXPECT_EQ(SceneRender::VisCounter, 0);
  EXPECT_EQ(things[0]->visibleStamp, 0);
  EXPECT_TRUE(SceneRender::IsVisible(things[0]));
  EXPECT_EQ(away->visibleStamp, SceneRender::MaxVisCounter);
  EXPECT_FALSE(SceneRender::IsVisible(away));
  render->Occlude(true, false);
  EXPECT_EQ(SceneRender::VisCounter, 1);
}

// Past 4,096 entities (a script's thousands of boxes) the list still holds
// every one: none drops out of the picture.
constexpr int kManyEntities = 4106;

TEST_F(PortalWalkTest, TheVisibleListSortsAnyKeysAndHoldsEveryEntityHoweverMany) {
  AddRoom(*world, Vector(-500, -500, -500), Vector(500, 500, 500));
  std::mt19937 random(34);
  std::uniform_real_distribution<float> along(1, 400);
  std::vector<Entity*> made;
  for (int i = 0; i < kManyEntities; ++i) {
    const float x = i < 200 ? 50.0f : along(random);  // equal keys as well
    made.push_back(AddThing(*world, Around(Vector(x, 0, 0), 0.25f), false, kEntityAlwaysVisible));
  }
  world->BuildZones();
  Look(viewport, Vector(0, 0, 0), Vector(10, 0, 0));
  render->Occlude(true, false);
  ASSERT_EQ(render->VisibleCount(), kManyEntities);
  for (int i = 1; i < render->VisibleCount(); ++i)
    ASSERT_LE(render->VisibleAt(i - 1).key, render->VisibleAt(i).key) << i;
  int stamped = 0;
  for (Entity* entity : made) stamped += SceneRender::IsVisible(entity);
  EXPECT_EQ(stamped, kManyEntities);
  EXPECT_EQ(render->entitiesCounted, 0);  // always-listed entities are not counted
}

TEST_F(PortalWalkTest, ReflectingMeshesAreListedAsSurfacesUpToSixteenWithTheirDistances) {
  AddRoom(*world, Vector(-100, -100, -100), Vector(100, 100, 100));
  std::vector<WorldMesh*> mirrors;
  for (int i = 0; i < SceneRender::MaxReflecting + 2; ++i) {
    Entity* mesh = AddThing(*world, Around(Vector(5.0f + float(i), 0, 0), 0.25f), true);
    mesh->aux3 = i % 2 ? 4 : 1;  // refracting or reflecting
    mirrors.push_back(static_cast<WorldMesh*>(mesh));
  }
  AddThing(*world, Around(Vector(3, 0, 0), 0.25f), true);  // no reflection kind
  world->BuildZones();
  Look(viewport, Vector(0, 0, 0), Vector(10, 0, 0));
  render->Occlude(true, false);
  EXPECT_EQ(render->VisibleCount(), SceneRender::MaxReflecting + 3);
  ASSERT_EQ(render->ReflectingCount(), SceneRender::MaxReflecting);
  std::vector<WorldMesh*> surfaces;
  for (int i = 0; i < render->ReflectingCount(); ++i) surfaces.push_back(render->ReflectingAt(i));
  for (WorldMesh* mirror : mirrors) {
    const bool listed = std::find(surfaces.begin(), surfaces.end(), mirror) != surfaces.end();
    if (listed) {
      const float d = mirror->worldBox.GetCenter().x;
      EXPECT_FLOAT_EQ(mirror->eyeDistanceSquared, d * d);
    }
  }
  // The next pass starts the surfaces again.
  Look(viewport, Vector(0, 0, 0), Vector(-10, 0, 0));
  render->Occlude(true, false);
  EXPECT_EQ(render->ReflectingCount(), 0);
  EXPECT_EQ(render->VisibleCount(), 0);
}

TEST_F(PortalWalkTest, AReflectionPictureListsWhatTheMirrorMayShowUnsortedAndUnstamped) {
  AddRoom(*world, Vector(-100, -100, -100), Vector(100, 100, 100));
  Entity* far = AddThing(*world, Around(Vector(9, 0, 0), 0.25f));
  Entity* near = AddThing(*world, Around(Vector(3, 0, 0), 0.25f));
  Entity* outOfBox = AddThing(*world, Around(Vector(30, 0, 0), 0.25f));
  Entity* levelMesh = AddThing(*world, Around(Vector(4, 0, 0), 0.25f), true);
  Entity* movingMesh = AddThing(*world, Around(Vector(5, 0, 0), 0.25f), true, kMeshDynamic);
  world->BuildZones();
  Look(viewport, Vector(0, 0, 0), Vector(10, 0, 0));
  render->Occlude(true, false);
  ASSERT_TRUE(SceneRender::IsVisible(near));

  SceneRender reflection(viewport);
  reflection.world = world.get();
  DynamicArray<WorldMesh*> meshes;
  meshes.Add(static_cast<WorldMesh*>(levelMesh));
  reflection.OccludeReflection(meshes, Plane(Vector(1, 0, 0), 20.0f),
                               BoundingBox(Vector(-20, -20, -20), Vector(20, 20, 20)));
  std::vector<Entity*> listed;
  for (int i = 0; i < reflection.VisibleCount(); ++i)
    listed.push_back(reflection.VisibleAt(i).entity);
  // Heap order: the farther entity rises above the nearer one.
  EXPECT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0], far);
  EXPECT_NE(std::find(listed.begin(), listed.end(), movingMesh), listed.end());
  EXPECT_EQ(std::find(listed.begin(), listed.end(), outOfBox), listed.end());
  EXPECT_EQ(std::count(listed.begin(), listed.end(), levelMesh), 1);
  for (Entity* entity : {far, near, outOfBox, levelMesh, movingMesh})
    EXPECT_FALSE(SceneRender::IsVisible(entity));
}

// The world pass walks the entities in the list's order whatever changed
// the list, and lists every one that can be seen, however many.
TEST_F(PortalWalkTest, TheWorldPassKeepsTheListsOrderAfterTheListChanged) {
  World elsewhere;
  std::vector<Entity*> made;
  for (int i = 0; i < kManyEntities + 30; ++i)
    made.push_back(AddThing(*world, Around(Vector(5.0f + float(i % 50), 0, 0), 0.25f), false,
                            i % 2 ? uint32_t(kEntityAlwaysVisible) : 0u));
  for (int i = 0; i < 30; ++i) world->RemoveEntity(made[size_t(i)]);  // the list's tail
  for (int i = 0; i < 10; ++i) world->AddEntity(made[size_t(i)]);     // to its head
  elsewhere.AddEntity(made[100]);
  world->AddEntity(made[100]);
  for (size_t i : {200u, 202u, 204u}) made[i]->EnableDraw(false);
  made[400]->flags |= kEntityAlwaysVisible;  // listed though beyond the far plane
  made[400]->SetPosition(Vector(5000, 0, 0));
  delete made[300];
  for (int i = 0; i < 20; ++i) AddThing(*world, Around(Vector(-5, 0, 0), 0.25f));  // behind the eye
  Look(viewport, Vector(0, 0, 0), Vector(10, 0, 0));
  render->Occlude(false, false);

  std::vector<Entity*> expected;
  for (Entity* entity = world->FirstEntity(); entity; entity = entity->NextInWorld())
    if (entity->flags & kEntityAlwaysVisible ||
        (!(entity->flags & kEntityHidden) && entity->worldBox.Min().x > 1.0f))
      expected.push_back(entity);
  ASSERT_GT(expected.size(), 4096u);
  ASSERT_EQ(render->VisibleCount(), int(expected.size()));
  std::vector<Entity*> listed = Listed();
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(listed == expected);
  EXPECT_TRUE(world->PackedEntitiesAgree());
}

}  // namespace
