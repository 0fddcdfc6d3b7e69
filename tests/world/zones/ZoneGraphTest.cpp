// The world's zone graph: the plane table, BuildZones, the zones of moving
// entities, the special zones' queries, switch zones and switching portals
// and anti-portals by name.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "world/World.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"
#include "tests/support/LevelMeshes.h"

namespace {

// Gives the zone a box and no points, triangles or planes, so its tests can only go by the box. It
// comes from new, and a test that puts it in a world's list does not delete it.
Zone* MakeZone(const char* name, const Vector& lo, const Vector& hi) {
  Zone* zone = new Zone;
  zone->name = name;
  zone->SetBox(BoundingBox(lo, hi));
  return zone;
}

Zone* AddNormal(World& world, const char* name, const Vector& lo, const Vector& hi) {
  Zone* zone = MakeZone(name, lo, hi);
  // The world answers with the zone's place in its normal list. Keeping that place in index
  // matters, because an entity's ZoneAt slots go by it and a zone without one lists no entities.
  zone->index = world.AddNormalZone(zone);
  return zone;
}

// A portal in the plane x = at, spanning y and z from 1 to 2.
Portal* AddPortal(World& world, const char* name, float at) {
  Portal* portal = new Portal;
  portal->name = name;
  for (const Vector& p : {Vector(at, 1, 1), Vector(at, 2, 1), Vector(at, 2, 2), Vector(at, 1, 2)})
    portal->polygon += p;
  // The box and the second polygon are worked out from the polygon, so all four points have to be
  // in by now.
  portal->BuildBox();
  portal->BuildOtherPoly();
  world.portals.Add(portal);
  return portal;
}

AntiPortal* AddAntiPortal(World& world, const char* name, bool disabled = false) {
  AntiPortal* anti = new AntiPortal;
  anti->name = name;
  // The box is set by hand and there is no hull. From 1 to 2 on each axis it lies in a zone that
  // starts at the origin, but outside one whose x begins at 3.
  anti->box = BoundingBox(Vector(1, 1, 1), Vector(2, 2, 2));
  anti->disabled = disabled ? 1 : 0;
  world.antiPortals.Add(anti);
  return anti;
}

Entity* PlacedAt(World& world, const BoundingBox& box) {
  Entity* entity = world.CreateEntity(0, nullptr, nullptr);
  // The local box has to be there before UpdateTransform works out where the entity lies. As the
  // entity is not moved here, the box given is also its place in the world.
  entity->localBox = box;
  world.AddEntity(entity);
  entity->UpdateTransform(true);
  return entity;
}

std::vector<Entity*> Listed(const Zone& zone) {
  std::vector<Entity*> out;
  // Walks the zone's own linked list. A newly added entity goes to the front, so the result is in
  // reverse order of adding, and tests with several entities compare sizes.
  for (Entity* e = zone.FirstEntity(); e; e = zone.NextEntity(e)) out.push_back(e);
  return out;
}

TEST(ZoneGraphTest, CreatePlaneSnapsNearlyAxialPlanesAndSharesEqualOnes) {
  World world;
  // 3.004 is close enough to 3 for the distance to snap. Which way three points face is up to
  // CreatePlane, so the checks take absolute values and then tie the sign of d to the normal.
  const int first =
      world.CreatePlane(Vector(0, 3.004f, 0), Vector(0, 3.004f, 1), Vector(1, 3.004f, 0));
  ASSERT_EQ(first, 0);
  const Plane& plane = world.planes[0];
  EXPECT_EQ(plane.normal.x, 0.0f);
  EXPECT_EQ(std::fabs(plane.normal.y), 1.0f);
  EXPECT_EQ(plane.normal.z, 0.0f);
  EXPECT_EQ(std::fabs(plane.d), 3.0f);
  // A point p on the plane satisfies normal dot p = d, so d is 3 when the normal points up and -3
  // when it points down.
  EXPECT_EQ(plane.d, 3.0f * plane.normal.y);
  // 2.996 lies as far below 3 as 3.004 lies above it. Both snap to the same plane with the same
  // winding, so the first index comes back and nothing is added.
  EXPECT_EQ(world.CreatePlane(Vector(0, 2.996f, 0), Vector(0, 2.996f, 1), Vector(1, 2.996f, 0)),
            first);
  // The other winding faces the other way: a plane of its own.
  EXPECT_EQ(world.CreatePlane(Vector(0, 3, 0), Vector(1, 3, 0), Vector(0, 3, 1)), 1);
  // A slanted plane is kept as it is.
  EXPECT_EQ(world.CreatePlane(Vector(0, 0, 0), Vector(1, 1, 0), Vector(0, 0, 1)), 2);
  // Four calls leave three planes, as the second call shared the first one's.
  EXPECT_EQ(world.planes.Size(), 3);
}

TEST(ZoneGraphTest, BuildZonesDeletesPortalsOfOneZoneAndLinksTheRest) {
  World world;
  Zone* a = AddNormal(world, "a_zone", Vector(0, 0, 0), Vector(4, 4, 4));
  Zone* b = AddNormal(world, "b_zone", Vector(4, 0, 0), Vector(8, 4, 4));
  // The planes x = 1 and x = 7 each lie in one zone and x = 20 in none, so BuildZones deletes
  // these three. Their pointers are not kept, since they would dangle afterwards. The plane x = 4
  // is a face of both zones, and touching is enough to link it.
  AddPortal(world, "inside_a", 1.0f);
  Portal* shared = AddPortal(world, "shared", 4.0f);
  AddPortal(world, "inside_b", 7.0f);
  AddPortal(world, "nowhere", 20.0f);
  world.BuildZones();
  ASSERT_EQ(world.portals.Size(), 1);
  EXPECT_EQ(world.portals[0], shared);
  ASSERT_EQ(shared->zones.Size(), 2);
  EXPECT_EQ(shared->zones[0], a);
  EXPECT_EQ(shared->zones[1], b);
  // Each zone index is the zone's place in the normal list, side by side with the pointer in
  // zones.
  EXPECT_EQ(shared->zoneIndices[1], 1);
  ASSERT_EQ(a->portals.Size(), 1);
  EXPECT_EQ(a->portals[0], shared);
  // The shared portal was added second, at place 1, and moves to 0 once the others are deleted.
  // The index must be taken after the deletions or it would point past the end.
  EXPECT_EQ(a->portalIndices[0], 0);
  EXPECT_EQ(b->portals.Size(), 1);
  // Built again, each zone lists the portal once.
  world.BuildZones();
  // Links from the first build have to be dropped before new ones are made, or both counts would
  // double.
  EXPECT_EQ(a->portals.Size(), 1);
  EXPECT_EQ(shared->zones.Size(), 2);
}

TEST(ZoneGraphTest, BuildZonesLinksAntiPortalsAndEntitiesOfOverlappingZones) {
  World world;
  Zone* a = AddNormal(world, "a_zone", Vector(0, 0, 0), Vector(4, 4, 4));
  Zone* b = AddNormal(world, "b_zone", Vector(3, 0, 0), Vector(8, 4, 4));
  AntiPortal* anti = AddAntiPortal(world, "x_antyp0");
  // From 3.2 to 3.8 in x the box fits in the overlap, which runs from 3 to 4. The next one, from 6
  // to 7, is clear of the first zone.
  Entity* both = PlacedAt(world, BoundingBox(Vector(3.2f, 1, 1), Vector(3.8f, 2, 2)));
  Entity* onlyB = PlacedAt(world, BoundingBox(Vector(6, 1, 1), Vector(7, 2, 2)));
  // No local box is set, so there is nothing to place in a zone: the entity is in the world but in
  // neither list.
  Entity* boxless = world.CreateEntity(0, nullptr, nullptr);
  world.AddEntity(boxless);
  world.BuildZones();
  EXPECT_EQ(a->antiPortals.Size(), 1);
  EXPECT_EQ(a->antiPortals[0], anti);
  EXPECT_EQ(b->antiPortals.Size(), 0);
  const std::vector<Entity*> inA = Listed(*a), inB = Listed(*b);
  EXPECT_EQ(inA, std::vector<Entity*>{both});
  EXPECT_EQ(inB.size(), 2u);
  EXPECT_EQ(both->ZoneAt(0), a);
  EXPECT_EQ(both->ZoneAt(1), b);
  // Slots go by zone index and are not packed: an entity that is only in zone 1 has an empty slot
  // 0.
  EXPECT_EQ(onlyB->ZoneAt(0), nullptr);
  EXPECT_EQ(boxless->ZoneAt(0), nullptr);
}

TEST(ZoneGraphTest, AMovingEntityFollowsTheZonesItsBoxLiesIn) {
  World world;
  Zone* a = AddNormal(world, "a_zone", Vector(0, 0, 0), Vector(4, 4, 4));
  Zone* b = AddNormal(world, "b_zone", Vector(4, 0, 0), Vector(8, 4, 4));
  // Half a unit each way round the position: at x = 1 the box runs from 0.5 to 1.5, at 4 from 3.5
  // to 4.5 over the border, and at 6 from 5.5 to 6.5.
  Entity* e = PlacedAt(world, BoundingBox(Vector(-0.5f, -0.5f, -0.5f), Vector(0.5f, 0.5f, 0.5f)));
  // There is no BuildZones call in this test: setting the position must itself take the entity out
  // of the old lists and put it in the new ones.
  e->SetPosition(Vector(1, 1, 1));
  EXPECT_EQ(Listed(*a), std::vector<Entity*>{e});
  EXPECT_TRUE(Listed(*b).empty());
  e->SetPosition(Vector(4, 1, 1));  // across the border: in both
  EXPECT_EQ(e->ZoneAt(0), a);
  EXPECT_EQ(e->ZoneAt(1), b);
  e->SetPosition(Vector(6, 1, 1));
  EXPECT_TRUE(Listed(*a).empty());
  EXPECT_EQ(Listed(*b), std::vector<Entity*>{e});
  // An entity that is not drawn belongs in no zone's list, even though its box still lies in one.
  // The list is looked at after UpdateEntity has run.
  e->EnableDraw(false);
  world.UpdateEntity(e);
  EXPECT_TRUE(Listed(*b).empty());
  // The entity is still read on the next line, so removing it from the world must not free it.
  world.RemoveEntity(e);
  EXPECT_EQ(e->ZoneAt(1), nullptr);
}

TEST(ZoneGraphTest, QueriesAnswerTheFirstZoneOfTheirList) {
  World world;
  AddNormal(world, "a_zone", Vector(0, 0, 0), Vector(4, 4, 4));
  AddNormal(world, "b_zone", Vector(2, 0, 0), Vector(8, 4, 4));
  // x = 3 lies in the overlap from 2 to 4, where the lower index wins. x = 6 is in the second zone
  // alone.
  EXPECT_EQ(world.FindZone(Vector(3, 1, 1)), 0);
  EXPECT_EQ(world.FindZone(Vector(6, 1, 1)), 1);
  EXPECT_EQ(world.FindZone(Vector(9, 1, 1)), -1);

  Zone* death = MakeZone("pit_death", Vector(0, -1, 0), Vector(1, 0, 1));
  // A disabled zone stays in the list but must be passed over, so the same point gives null first
  // and the zone's name once the flag is back.
  death->zoneFlags &= uint8_t(~Zone::kZoneEnabled);
  world.deathZones.Add(death);
  world.ladderZones.Add(MakeZone("wall_ladder", Vector(5, 0, 0), Vector(6, 4, 1)));
  world.iceZones.Add(MakeZone("floor_ice", Vector(0, 0, 5), Vector(2, 1, 6)));
  EXPECT_EQ(world.InDeathZone(Vector(0.5f, -0.5f, 0.5f)), nullptr);
  death->zoneFlags |= Zone::kZoneEnabled;
  EXPECT_STREQ(world.InDeathZone(Vector(0.5f, -0.5f, 0.5f)), "pit_death");
  // The box reaches into the pit from 0.9 to 1 in x and z but only touches it at y = 0, which
  // counts as being in it.
  EXPECT_STREQ(world.InDeathZone(BoundingBox(Vector(0.9f, 0, 0.9f), Vector(2, 1, 2))), "pit_death");
  EXPECT_TRUE(world.NearLadder(Vector(5.5f, 1, 0.5f)));
  // This box begins at x = 6, exactly where the ladder ends, so the two share a face and no
  // volume.
  EXPECT_TRUE(world.NearLadder(BoundingBox(Vector(6, 0, 0), Vector(7, 1, 1))));
  EXPECT_FALSE(world.NearLadder(Vector(0, 0, 0)));
  EXPECT_TRUE(world.OnIce(Vector(1, 0.5f, 5.5f)));
  EXPECT_FALSE(world.OnIce(BoundingBox(Vector(3, 3, 3), Vector(4, 4, 4))));
  // With no zones at all the queries still answer: -1, null and false.
  World empty;
  EXPECT_EQ(empty.FindZone(Vector(0, 0, 0)), -1);
  EXPECT_EQ(empty.InDeathZone(Vector(0, 0, 0)), nullptr);
  EXPECT_FALSE(empty.OnIce(Vector(0, 0, 0)));
}

// A zone of planes from a box mesh whose top is pushed along x by lean.
Zone* PlaneZone(const char* name, const Vector& lo, const Vector& hi, float lean = 0.0f) {
  Zone* zone = new Zone;
  zone->name = name;
  for (Vector p : levelmesh::Corners(lo, hi)) {
    // Shifting only the top corners shears the box, so its two x faces become slanted planes that
    // the bounding box does not describe.
    if (p.y == hi.y) p.x += lean;
    zone->points.Add(p);
  }
  for (uint16_t i : levelmesh::BoxTriangles(true)) zone->triangles.Add(i);
  zone->BuildBox();
  // The planes come from the points and triangles, so both must be complete first. Switching the
  // box shape off then makes the zone's tests go by these planes.
  zone->BuildConvex();
  zone->SetBoxShape(false);
  return zone;
}

// The first zone whose own test holds the point: what FindZone answers.
int FirstHolding(const World& world, const Vector& point) {
  // A plain walk in index order, used as the yardstick for FindZone: however FindZone gets its
  // answer, it must match this one.
  for (int z = 0; z < world.NormalZoneCount(); ++z)
    if (world.NormalZoneAt(z)->PointTest(point)) return z;
  return -1;
}

TEST(ZoneGraphTest, FindZoneAnswersAsTheZonesOwnTestsOnTheirFacesAndForPointsThatAreNoNumbers) {
  World world;
  // At height y this zone runs from y/2 to 4 + y/2 in x. The point (5, 1, 1) is inside its
  // bounding box, which reaches x = 6, but past its slanted face at 4.5, so the box zone has to
  // answer for it.
  world.AddNormalZone(PlaneZone("lean_zone", Vector(0, 0, 0), Vector(4, 4, 4), 2.0f));
  world.AddNormalZone(MakeZone("box_zone", Vector(4, 0, 0), Vector(8, 4, 4)));
  world.AddNormalZone(PlaneZone("over_zone", Vector(2, 2, 2), Vector(6, 6, 6)));
  // Its box is a single point, yet as a plane zone it holds everything. A search that ruled zones
  // out by their boxes would miss it.
  Zone* empty = MakeZone("empty_zone", Vector(0, 0, 0), Vector(0, 0, 0));
  empty->SetBoxShape(false);  // no planes: every point is inside
  std::vector<float> steps;
  // Halves are exact in floating point, so the 21 steps hit the faces exactly. Three axes give
  // 9261 points.
  for (float v = -1.0f; v <= 9.0f; v += 0.5f) steps.push_back(v);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Vector> points;
  for (float x : steps)
    for (float y : steps)
      for (float z : steps) points.emplace_back(x, y, z);
  // Comparisons with a NaN are false, so the outcome depends on how each test is written. What is
  // asked here is that both ways agree, not which zone they name.
  for (float odd : {nan, inf, -inf}) {
    points.emplace_back(odd, 1, 1);
    points.emplace_back(1, odd, 1);
    points.emplace_back(5, 1, odd);
  }
  for (const bool withEmpty : {false, true}) {
    // The empty zone comes last, so it answers only for points that none of the other three hold.
    if (withEmpty) world.AddNormalZone(empty);
    for (const Vector& p : points)
      ASSERT_EQ(world.FindZone(p), FirstHolding(world, p))
          << p.x << " " << p.y << " " << p.z << (withEmpty ? " with the empty zone" : "");
  }
  // Faces count as inside, planes' and boxes' alike.
  EXPECT_EQ(world.FindZone(Vector(1, 0, 1)), 0);
  // At y = 4 the leaning zone runs from 2 to 6 in x, and the third zone ends at 6 too, so x = 7 on
  // the top face is left to the box zone.
  EXPECT_EQ(world.FindZone(Vector(7, 4, 1)), 1);
  EXPECT_EQ(world.FindZone(Vector(8, 0, 4)), 1);
  EXPECT_EQ(world.FindZone(Vector(5, 6, 5)), 2);
  EXPECT_EQ(world.FindZone(Vector(30, 30, 30)), 3);  // the empty zone
}

TEST(ZoneGraphTest, FindZoneAnswersByAZonesShapeAfterItChanged) {
  struct Case {
    const char* what;
    int zone;  // 0: planes from 0 to 4; 1: a box from 20 to 24, no planes
    std::function<void(Zone&)> change;
    Vector point;
    // The answers expected from FindZone on either side of the change: a zone's index, or -1 for
    // none.
    int before, after;
  };
  const auto moveAlongX = [](Zone& zone) {
    // The points move from 0..4 to 10..14 in x and the planes follow, but BuildBox is not called.
    // The zone's box stays at the old place, so the answer must come from the planes.
    for (int i = 0; i < zone.points.Size(); ++i) zone.points[i].x += 10.0f;
    zone.BuildConvex();
  };
  const Case cases[] = {
      {"points moved, planes built again", 0, moveAlongX, Vector(12, 2, 2), -1, 0},
      {"points moved, planes built again (old place)", 0, moveAlongX, Vector(2, 2, 2), 0, -1},
      {"scaled", 0, [](Zone& zone) { zone.Scale(0.5f); }, Vector(3, 3, 3), 0, -1},
      {"made a box zone of a new box", 0,
       [](Zone& zone) {
         zone.SetBox(BoundingBox(Vector(10, 0, 0), Vector(14, 4, 4)));
         // A new box alone would not do, as the zone was made with its box shape off and would
         // still be tested by its planes.
         zone.SetBoxShape(true);
       },
       Vector(12, 2, 2), -1, 0},
      {"box moved", 1,
       [](Zone& zone) { zone.SetBox(BoundingBox(Vector(30, 0, 0), Vector(34, 4, 4))); },
       Vector(32, 2, 2), -1, 1},
      {"box points gathered", 1,
       [](Zone& zone) {
         // This zone had a box but no points. BuildBox now takes the box from these two alone,
         // which gives 40 to 44 in x.
         zone.points.Add(Vector(40, 0, 0));
         zone.points.Add(Vector(44, 4, 4));
         zone.BuildBox();
       },
       Vector(42, 2, 2), -1, 1},
      {"made a plane zone without planes", 1, [](Zone& zone) { zone.SetBoxShape(false); },
       Vector(50, 50, 50), -1, 1},
      {"given another zone's shape", 0,
       [](Zone& zone) {
         const Zone* other = PlaneZone("other_zone", Vector(10, 0, 0), Vector(14, 4, 4));
         zone = *other;
         // The source is deleted before the zone is queried, so the assignment must have copied
         // the planes and not share them.
         delete other;
       },
       Vector(12, 2, 2), -1, 0},
      {"read from an object package", 0,
       [](Zone& zone) {
         Zone record;
         record.name = "read_zone";
         record.SetBox(BoundingBox(Vector(10, 0, 0), Vector(14, 4, 4)));
         GMemFile file;
         file.OpenGrowable("mem", "", nullptr);
         // ASSERT macros return from the function they stand in, which here is the lambda: after a
         // failure the case still goes on to its checks.
         ASSERT_TRUE(record.Save(&file));
         // Saving leaves the position behind the record, so it has to go back to the start before
         // loading.
         file.Seek(0, 0);
         ASSERT_TRUE(zone.Load(&file));
       },
       Vector(12, 2, 2), -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    world.AddNormalZone(PlaneZone("a_zone", Vector(0, 0, 0), Vector(4, 4, 4)));
    world.AddNormalZone(MakeZone("b_zone", Vector(20, 0, 0), Vector(24, 4, 4)));
    // Asking before the change matters: whatever FindZone keeps from this first search must not
    // outlive the change that follows.
    EXPECT_EQ(world.FindZone(c.point), c.before);
    c.change(*world.NormalZoneAt(c.zone));
    EXPECT_EQ(world.FindZone(c.point), c.after);
    EXPECT_EQ(world.FindZone(c.point), FirstHolding(world, c.point));
  }
  World world;
  world.AddNormalZone(PlaneZone("a_zone", Vector(0, 0, 0), Vector(4, 4, 4)));
  ASSERT_EQ(world.FindZone(Vector(2, 2, 2)), 0);
  // The same world is asked again after Release, so no zone found earlier may still be remembered.
  world.Release();
  EXPECT_EQ(world.FindZone(Vector(2, 2, 2)), -1);
}

TEST(ZoneGraphTest, SwitchZonesEnableTheirAntiPortalsAndDisableTheOnesLeft) {
  World world;
  world.switchZones.Add(MakeZone("zone_A_switch", Vector(0, 0, 0), Vector(4, 4, 4)));
  world.switchZones.Add(MakeZone("zone_B_switch", Vector(4, 0, 0), Vector(8, 4, 4)));
  // The switch name is the part just before _antypswitch, with or without a prefix in front: A for
  // the first two, B for the third. The fourth has the A but not the switch mark. All four start
  // disabled.
  AntiPortal* aOne = AddAntiPortal(world, "wall_A_antypswitch_antyp0", true);
  AntiPortal* aTwo = AddAntiPortal(world, "door_A_antypswitch_antyp1", true);
  AntiPortal* b = AddAntiPortal(world, "B_antypswitch_antyp2", true);
  AntiPortal* plain = AddAntiPortal(world, "A_antyp3", true);
  world.TestSwitchZones(Vector(1, 1, 1));
  EXPECT_EQ(world.currentSwitchZone, 0);
  EXPECT_STREQ(world.currentSwitchName.AsChar(), "A");
  EXPECT_EQ(aOne->disabled, 0);
  EXPECT_EQ(aTwo->disabled, 0);
  EXPECT_EQ(b->disabled, 1);
  EXPECT_EQ(plain->disabled, 1);  // not a switch anti-portal
  // Going straight from one zone to the other does both halves in one call: A's anti-portals go
  // off and B's come on.
  world.TestSwitchZones(Vector(5, 1, 1));
  EXPECT_EQ(aOne->disabled, 1);
  EXPECT_EQ(aTwo->disabled, 1);
  EXPECT_EQ(b->disabled, 0);
  EXPECT_STREQ(world.currentSwitchName.AsChar(), "B");
  world.TestSwitchZones(Vector(50, 1, 1));
  EXPECT_EQ(b->disabled, 1);
  EXPECT_EQ(world.currentSwitchZone, -1);
  EXPECT_STREQ(world.currentSwitchName.AsChar(), "(none)");
  // Switched off, the zone that held the camera lets its anti-portals go.
  world.TestSwitchZones(Vector(1, 1, 1));
  EXPECT_EQ(aOne->disabled, 0);
  // The point tested next is still inside zone A, so it is the switch alone that makes the answer
  // -1 and disables A's anti-portals.
  world.UseSwitchZones(false);
  world.TestSwitchZones(Vector(1, 1, 1));
  EXPECT_EQ(world.currentSwitchZone, -1);
  EXPECT_EQ(aOne->disabled, 1);
}

TEST(ZoneGraphTest, PortalsAndAntiPortalsSwitchAndGoByExactName) {
  World world;
  AddNormal(world, "a_zone", Vector(0, 0, 0), Vector(4, 4, 4));
  AddPortal(world, "door", 2.0f);
  AddPortal(world, "door", 3.0f);
  // An unknown name counts as enabled. That is also why asking for "doo" gives true while "door"
  // is off: a prefix is not a match.
  EXPECT_TRUE(world.IsPortalEnabled("nobody"));
  // Two portals carry this name, and both must be switched, not just the first one found.
  world.EnablePortal("door", false);
  EXPECT_FALSE(world.portals[0]->IsEnabled());
  EXPECT_FALSE(world.portals[1]->IsEnabled());
  EXPECT_FALSE(world.IsPortalEnabled("door"));
  EXPECT_TRUE(world.IsPortalEnabled("doo"));
  world.EnablePortal("door", true);
  EXPECT_TRUE(world.IsPortalEnabled("door"));

  AntiPortal* keep = AddAntiPortal(world, "keep");
  AddAntiPortal(world, "gone");
  // This also deletes both doors, as x = 2 and x = 3 lie inside the one zone, so the portal checks
  // have to come before it.
  world.BuildZones();
  ASSERT_EQ(world.NormalZoneAt(0)->antiPortals.Size(), 2);
  world.EnableAntiPortal("gone", false);
  EXPECT_FALSE(world.IsAntiPortalEnabled("gone"));
  EXPECT_TRUE(world.IsAntiPortalEnabled("nobody"));
  world.DeleteAntiPortal("nobody");
  // The anti-portal must leave the zone's list as well as the world's, or the zone would keep a
  // pointer to a deleted object.
  world.DeleteAntiPortal("gone");
  ASSERT_EQ(world.antiPortals.Size(), 1);
  EXPECT_EQ(world.antiPortals[0], keep);
  EXPECT_EQ(world.NormalZoneAt(0)->antiPortals.Size(), 1);
}

// The death-zone event fires once for an entity that enters an enabled
// death zone, on the first test after the 1/15 s timer runs out.
TEST(ZoneGraphTest, TheDeathZoneEventFiresOnceWhenAnEntityEntersADeathZone) {
  ASSERT_TRUE(GScript.Init());
  // Stands in for the game's message handler and records the first argument of each message, so
  // the test can count them from Lua.
  GScript.DoString("Messages = {} function Game_GetMsg(m, ...) table.insert(Messages, m) end");
  {
    // The inner scope ends the world, and the entity in it, before the script system is released.
    World world;
    world.deathZones.Add(MakeZone("pit_death", Vector(0, -4, 0), Vector(4, 0, 4)));
    Entity* entity = world.CreateEntity(0, nullptr, "walker");
    world.AddEntity(entity);
    entity->deathZoneTest = true;
    entity->SetPosition(Vector(10, 2, 10));
    // Five ticks of 0.05 s make 0.25 s, well past the 1/15 s timer, so the test has run and found
    // nothing.
    for (int i = 0; i < 5; ++i) world.Tick(0.05f);
    GScript.DoString("Count = #Messages");
    EXPECT_EQ(GScript.Globals()["Count"].GetInt(), 0);
    // One below y = 0.5 is -0.5, which is between the pit's bottom at -4 and its top at 0.
    entity->SetPosition(Vector(2, 0.5f, 2));  // a metre below it lies the pit
    // Half a second is time for several runs of the timer, so a count of one shows that the event
    // does not repeat.
    for (int i = 0; i < 10; ++i) world.Tick(0.05f);
    GScript.DoString("Count = #Messages First = Messages[1]");
    EXPECT_EQ(GScript.Globals()["Count"].GetInt(), 1);
    EXPECT_STREQ(GScript.Globals()["First"].GetString(), "IN_DEATH_ZONE");
    EXPECT_FALSE(entity->deathZoneTest);
  }
  GScript.Release();
}

}  // namespace
