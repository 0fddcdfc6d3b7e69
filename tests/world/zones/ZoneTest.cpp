// Zones, portals and anti-portals: their shapes made from meshes, their
// tests, the zone's entity list and their object-stream records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/files/GFile.h"
#include "world/World.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"
#include "tests/support/LevelMeshes.h"

namespace {

// A plane zone of a box mesh (the loader's way: planes from triangles).
Zone PlaneZone(const Vector& lo, const Vector& hi) {
  // The zone is handed back by value, so its points, planes and box must survive being copied or
  // moved.
  Zone zone;
  zone.name = "room_zone";
  for (const Vector& p : levelmesh::Corners(lo, hi)) zone.points.Add(p);
  for (uint16_t i : levelmesh::BoxTriangles(true)) zone.triangles.Add(i);
  zone.BuildBox();
  zone.BuildConvex();
  zone.SetBoxShape(false);
  return zone;
}

Zone BoxZone(const Vector& lo, const Vector& hi) {
  Zone zone = PlaneZone(lo, hi);
  // Same points and same box as the plane zone, but the tests now go by the box. That lets a test
  // run both shapes on equal geometry.
  zone.SetBoxShape(true);
  return zone;
}

struct MemFile {
  GMemFile file;
  MemFile() { file.OpenGrowable("mem", "", nullptr); }
  // The bytes written so far, then read back from the start.
  GFile* Rewound() {
    // Writing leaves the position at the end, so without this a Load would find nothing to read.
    // The pointer is to the member and is good only while the MemFile lives.
    file.Seek(0, 0);
    return &file;
  }
};

TEST(ZoneTest, AnAxisAlignedBoxMeshGivesTwoEqualPlanesAFaceAndIsReallyABox) {
  Zone zone = PlaneZone(Vector(0, 0, 0), Vector(4, 2, 4));
  // Six faces of two triangles each give twelve planes: one is made for each triangle and equal
  // ones are not merged.
  ASSERT_EQ(zone.Planes().Size(), 12);
  EXPECT_TRUE(zone.Planes()[0].Equals(zone.Planes()[1]));
  EXPECT_TRUE(zone.IsABoxReally());
  // Every plane faces out of the box: the centre lies behind them all.
  for (int i = 0; i < zone.Planes().Size(); ++i)
    EXPECT_LT(zone.Planes()[i].Distance(Vector(2, 1, 2)), 0.0f) << i;
  // A wedge is not a box.
  Zone wedge;
  // A single triangle whose normal lies between the y and z axes. One such slanted plane is enough
  // to say no.
  wedge.points.Add(Vector(0, 0, 0));
  wedge.points.Add(Vector(1, 0, 0));
  wedge.points.Add(Vector(0, 1, 1));
  for (uint16_t i : {0, 1, 2}) wedge.triangles.Add(i);
  wedge.BuildConvex();
  EXPECT_FALSE(wedge.IsABoxReally());
  // Without planes there is nothing to contradict a box, so an empty zone counts as one.
  EXPECT_TRUE(Zone().IsABoxReally());
}

TEST(ZoneTest, PointsOnAPlaneAreInsideAndBoxTestsClassify) {
  // Both shapes must give the same answers, so each check runs once by planes and once by the box.
  for (const bool box : {false, true}) {
    const Zone zone = box ? BoxZone(Vector(0, 0, 0), Vector(4, 4, 4))
                          : PlaneZone(Vector(0, 0, 0), Vector(4, 4, 4));
    SCOPED_TRACE(box ? "box zone" : "plane zone");
    EXPECT_TRUE(zone.PointTest(Vector(4, 2, 2)));  // on a face
    EXPECT_TRUE(zone.PointTest(Vector(1, 1, 1)));
    // A hundredth past the face is already outside, so any tolerance in the test has to be smaller
    // than that.
    EXPECT_FALSE(zone.PointTest(Vector(4.01f, 2, 2)));
    // The answers are 2 for wholly inside, even when all faces coincide, 1 for partly inside, as
    // with 3 to 5 against a face at 4, and 0 for apart.
    EXPECT_EQ(zone.BoxTestExact(BoundingBox(Vector(0, 0, 0), Vector(4, 4, 4))), 2);
    EXPECT_EQ(zone.BoxTestExact(BoundingBox(Vector(3, 3, 3), Vector(5, 5, 5))), 1);
    EXPECT_EQ(zone.BoxTestExact(BoundingBox(Vector(6, 6, 6), Vector(7, 7, 7))), 0);
    // Touching from outside counts as touching.
    EXPECT_TRUE(zone.BoxTest(BoundingBox(Vector(4, 0, 0), Vector(5, 1, 1))));
    EXPECT_FALSE(zone.BoxTest(BoundingBox(Vector(4.5f, 0, 0), Vector(5, 1, 1))));
  }
}

TEST(ZoneTest, ScaleOneRebuildsPlanesWithoutMovingPointsAndABoxFromAPackageScalesItsBox) {
  Zone zone;
  for (const Vector& p : levelmesh::Corners(Vector(0, 0, 0), Vector(4, 4, 4))) zone.points.Add(p);
  for (uint16_t i : levelmesh::BoxTriangles(true)) zone.triangles.Add(i);
  zone.BuildBox();
  zone.SetBoxShape(false);
  ASSERT_EQ(zone.Planes().Size(), 0);
  // BuildConvex has not been called, so there are no planes yet. Scaling by one must still build
  // them and not return early as if there were nothing to do.
  zone.Scale(1.0f);
  EXPECT_EQ(zone.Planes().Size(), 12);
  EXPECT_EQ(zone.points[7], Vector(4, 4, 4));
  zone.Scale(2.0f);
  EXPECT_EQ(zone.points[7], Vector(8, 8, 8));
  EXPECT_EQ(zone.Box().max, Vector(8, 8, 8));
  // 7 is outside the old extent of 4 and inside the new one of 8, so this holds only if the planes
  // were rebuilt from the scaled points.
  EXPECT_TRUE(zone.PointTest(Vector(7, 7, 7)));

  Zone fromPackage;
  // With no points to scale, the box itself is multiplied. Scaling is about the origin: 1 to 2
  // becomes 3 to 6, where scaling about the centre would give 0 to 3.
  fromPackage.SetBox(BoundingBox(Vector(1, 1, 1), Vector(2, 2, 2)));
  fromPackage.Scale(3.0f);
  EXPECT_EQ(fromPackage.Box().min, Vector(3, 3, 3));
  EXPECT_EQ(fromPackage.Box().max, Vector(6, 6, 6));
  EXPECT_EQ(fromPackage.Planes().Size(), 0);
}

TEST(ZoneTest, HasPlaneComparesPlanesOrTheBoxFaceOnTheNormalsAxis) {
  const Zone planeZone = PlaneZone(Vector(0, 0, 0), Vector(4, 4, 4));
  // The last number is the distance along the normal, so this is the face at x = 4. The same
  // normal at 3 matches no face.
  EXPECT_TRUE(planeZone.HasPlane(Plane(1, 0, 0, 4)));
  EXPECT_FALSE(planeZone.HasPlane(Plane(1, 0, 0, 3)));
  const Zone boxZone = BoxZone(Vector(0, 0, 0), Vector(4, 4, 4));
  EXPECT_TRUE(boxZone.HasPlane(Plane(1, 0, 0, 4)));
  // The bottom face looks down, and at y = 0 its distance is 0. The plane z = 2 below has an axial
  // normal but cuts through the middle of the box, so it is no face.
  EXPECT_TRUE(boxZone.HasPlane(Plane(0, -1, 0, 0)));
  EXPECT_FALSE(boxZone.HasPlane(Plane(0, 0, 1, 2)));
}

TEST(ZoneTest, SwitchZoneNamesAreTheTextBetweenTheFirstTwoUnderscores) {
  const struct {
    const char* name;
    // Without a second underscore the name runs to the end of the text. Without a first one, or
    // with nothing between the two, it is empty.
    const char* expected;
  } cases[] = {{"zone_lift2_switch", "lift2"}, {"zone_lift2", "lift2"}, {"switchzone", ""},
               {"_a_", "a"},
               {"zone__switch", ""}};
  for (const auto& c : cases) {
    Zone zone;
    zone.name = c.name;
    EXPECT_STREQ(zone.GetSwitchZoneName().AsChar(), c.expected) << c.name;
  }
  // A long name has no buffer to overflow.
  Zone zone;
  zone.name = ("zone_" + std::string(1000, 'x') + "_switch").c_str();
  EXPECT_EQ(zone.GetSwitchZoneName().Len(), 1000);
}

TEST(ZoneTest, TheEntityListHoldsAnEntityOnceAndLetsGoOfStrangers) {
  Zone zone = BoxZone(Vector(0, 0, 0), Vector(4, 4, 4));
  // An entity keeps its links in slots numbered by zone index, so the zone needs an index before
  // it can list anyone.
  zone.index = 3;
  Entity a, b, stranger;
  zone.AddEntity(&a);
  // Adding again must leave the list as it was. A second link to the same entity would make the
  // walk below visit it twice or go round in a circle.
  zone.AddEntity(&a);
  zone.AddEntity(&b);
  // New entities go to the front, so b comes before a although it was added later.
  EXPECT_EQ(zone.FirstEntity(), &b);
  EXPECT_EQ(zone.NextEntity(&b), &a);
  EXPECT_EQ(zone.NextEntity(&a), nullptr);
  // The stranger is in no list, and removing it must not disturb the two that are.
  zone.RemoveEntity(&stranger);
  zone.RemoveEntity(&b);
  EXPECT_EQ(zone.FirstEntity(), &a);
  EXPECT_EQ(b.ZoneAt(3), nullptr);
  zone.AddEntity(&b);
  // Clearing has to empty the slots in the entities too, or they would still claim to be in zone
  // 3.
  zone.ClearEntityList();
  EXPECT_EQ(zone.FirstEntity(), nullptr);
  EXPECT_EQ(a.ZoneAt(3), nullptr);
  EXPECT_EQ(b.ZoneAt(3), nullptr);
  // A zone outside the normal list lists nobody.
  Zone special = BoxZone(Vector(0, 0, 0), Vector(1, 1, 1));
  // This zone was not given an index, so there is no slot to use and the call does nothing.
  special.AddEntity(&a);
  EXPECT_EQ(special.FirstEntity(), nullptr);
}

TEST(ZoneTest, AZoneRecordRoundTripsAsABoxZoneAndACutOneChangesNothing) {
  Zone zone = PlaneZone(Vector(0, 0, 0), Vector(4, 2, 4));
  zone.name = "hall_zone";
  MemFile out;
  ASSERT_TRUE(zone.Save(&out.file));
  Zone loaded;
  ASSERT_TRUE(loaded.Load(out.Rewound()));
  EXPECT_STREQ(loaded.name.AsChar(), "hall_zone");
  // A plane zone was saved, yet a box zone comes back without planes: the record carries the name
  // and the box but not the planes.
  EXPECT_TRUE(loaded.IsBoxZone());
  EXPECT_EQ(loaded.Box().max, Vector(4, 2, 4));
  EXPECT_EQ(loaded.Planes().Size(), 0);

  const int size = out.file.GetSize();
  // Tries each length from nothing to one byte short. A failed Load must leave the target's name
  // alone, so nothing may be stored before the whole record has been read.
  for (int cut = 0; cut < size; ++cut) {
    GMemFile part;
    part.Open(out.file.GetPtr(), cut, false);
    Zone target;
    target.name = "before";
    EXPECT_FALSE(target.Load(&part)) << cut;
    EXPECT_STREQ(target.name.AsChar(), "before") << cut;
  }
}

TEST(PortalTest, AQuadOfTwoTrianglesGivesAFourPointLoopAndItsReverse) {
  World world;
  // The quad lies in the plane x = 4 and its two triangles share a diagonal, which must not turn
  // up in the outline.
  WorldMesh* mesh = levelmesh::Quad("door_portal", Vector(4, 0, 1), Vector(4, 2, 1),
                                    Vector(4, 2, 3), Vector(4, 0, 3));
  Portal portal;
  ASSERT_TRUE(portal.BuildFromMesh(&world, mesh));
  EXPECT_STREQ(portal.name.AsChar(), "door_portal");
  ASSERT_EQ(portal.polygon.count, 4);
  // Consecutive points share an edge of the quad: one coordinate of y, z
  // stays.
  for (int i = 0; i < 4; ++i) {
    const Vector& p = portal.polygon.points[i];
    const Vector& q = portal.polygon.points[(i + 1) % 4];
    // Neighbouring corners agree in y or z, while opposite ones such as (0, 1) and (2, 3) differ
    // in both, so this fails if the loop crosses the diagonal.
    EXPECT_TRUE(p.y == q.y || p.z == q.z) << i;
    EXPECT_EQ(portal.backPolygon.points[i], portal.polygon.points[3 - i]);
  }
  EXPECT_EQ(portal.backPolygon.count, 4);
  ASSERT_EQ(world.planes.Size(), 1);
  EXPECT_EQ(portal.planeIndex, 0);
  // The sign depends on how the mesh is wound, so size alone is checked for the normal and the
  // distance.
  EXPECT_EQ(std::fabs(world.planes[0].normal.x), 1.0f);
  EXPECT_EQ(std::fabs(world.planes[0].d), 4.0f);
  // The mesh belongs to the test and goes while the portal still exists, so the portal must have
  // copied what it needs.
  delete mesh;
}

TEST(PortalTest, FixVertexOrderWalksStraightOnAndEndsWhenNothingLiesAhead) {
  Portal portal;
  // A square given out of order.
  for (const Vector& p : {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 0)})
    portal.polygon += p;
  portal.FixVertexOrder();
  ASSERT_EQ(portal.polygon.count, 4);
  // The walk starts from the first point to the second, along x. From there (1, 1, 0) is a turn of
  // 90 degrees and (0, 1, 0) one of 135, so the straighter one comes next.
  EXPECT_EQ(portal.polygon.points[2], Vector(1, 1, 0));
  EXPECT_EQ(portal.polygon.points[3], Vector(0, 1, 0));

  // Every further point lies exactly behind: each is still placed once.
  Portal line;
  // The walk heads towards positive x, and the points at -1 and -2 both need a full turn back. The
  // search must still pick one of them each time and come to an end.
  for (const Vector& p : {Vector(0, 0, 0), Vector(1, 0, 0), Vector(-1, 0, 0), Vector(-2, 0, 0)})
    line.polygon += p;
  line.FixVertexOrder();
  EXPECT_EQ(line.polygon.count, 4);
}

TEST(PortalTest, OutlinesOfMoreThan32PointsOrFewerThanThreeAreRefused) {
  World world;
  // A fan of 40 triangles around a centre: its outline has 40 points.
  std::vector<Vector> points{Vector(0, 0, 0)};
  std::vector<uint16_t> indices;
  for (int i = 0; i < 40; ++i) {
    // Forty steps round a full circle, nine degrees each.
    const float angle = 6.2831853f * float(i) / 40.0f;
    points.emplace_back(std::cos(angle), std::sin(angle), 0.0f);
  }
  for (int i = 0; i < 40; ++i) {
    indices.push_back(0);
    indices.push_back(uint16_t(1 + i));
    // For i = 39 the remainder is 0, so the last triangle closes the fan at point 1. Each spoke is
    // then shared by two triangles, and just the 40 rim edges are left for the outline.
    indices.push_back(uint16_t(1 + (i + 1) % 40));
  }
  WorldMesh* fan = levelmesh::Make("big_portal", points, indices);
  Portal portal;
  EXPECT_FALSE(portal.BuildFromMesh(&world, fan));
  // A refused outline must leave the polygon empty and not filled up to the limit.
  EXPECT_EQ(portal.polygon.count, 0);
  WorldMesh* empty = levelmesh::Make("empty_portal", {}, {});
  EXPECT_FALSE(portal.BuildFromMesh(&world, empty));
  delete fan;
  delete empty;
}

TEST(PortalTest, PortalRecordsRoundTripAndMoreThan32PointsAreRefused) {
  Portal portal;
  portal.name = "p";
  for (const Vector& p : {Vector(0, 0, 0), Vector(0, 1, 0), Vector(0, 1, 1)}) portal.polygon += p;
  portal.BuildBox();
  MemFile out;
  ASSERT_TRUE(portal.Save(&out.file));
  Portal loaded;
  ASSERT_TRUE(loaded.Load(out.Rewound()));
  EXPECT_EQ(loaded.polygon.count, 3);
  EXPECT_EQ(loaded.polygon.points[2], Vector(0, 1, 1));
  EXPECT_EQ(loaded.box.max, Vector(0, 1, 1));

  // The same record claiming 33 points (and carrying them) is refused.
  std::string bytes(reinterpret_cast<const char*>(out.file.GetPtr()), out.file.GetSize());
  // The record ends with its points, three of 12 bytes each, and the 4-byte count stands just
  // before them, 40 bytes from the end.
  const size_t countAt = bytes.size() - 3 * 12 - 4;
  const int32_t tooMany = 33;
  std::memcpy(&bytes[countAt], &tooMany, 4);
  // Thirty more points of 12 bytes make 33 in all, so the data is long enough and the count alone
  // is the reason to refuse it.
  bytes += std::string(30 * 12, '\0');
  GMemFile hostile;
  hostile.Open(bytes.data(), long(bytes.size()), false);
  Portal target;
  EXPECT_FALSE(target.Load(&hostile));
  EXPECT_EQ(target.polygon.count, 0);
}

TEST(AntiPortalTest, AClosedTetrahedronHasFourPlanesAndTwelveNeighbours) {
  AntiPortal anti;
  for (const Vector& p : {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)})
    anti.hullPoints.Add(p);
  // Wound so that the plane through a, c, b faces out.
  for (uint16_t i : {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2}) anti.hullTriangles.Add(i);
  anti.BuildBox();
  anti.BuildConvex();
  ASSERT_EQ(anti.planes.Size(), 4);
  for (int i = 0; i < 4; ++i) {
    // Each entry names itself, since no two faces of a tetrahedron lie in the same plane.
    EXPECT_EQ(anti.coplanar[i], i);
    // The coordinates of this point add up to 0.6, less than the 1 of the slanted face, so it is
    // inside the hull.
    EXPECT_LT(anti.planes[i].Distance(Vector(0.2f, 0.2f, 0.2f)), 0.0f) << i;
  }
  ASSERT_TRUE(anti.BuildTriangleAdjacencies());
  ASSERT_EQ(anti.edgeNeighbours.Size(), 12);
  // There is one entry for each edge of each triangle, and 0xFFFF marks an edge without a
  // neighbour.
  for (int i = 0; i < 12; ++i) EXPECT_NE(anti.edgeNeighbours[i], 0xFFFF) << i;
  EXPECT_EQ(anti.triangleMarks.Size(), 4);
  // An open hull (a triangle gone) has edges without a neighbour.
  anti.hullTriangles.Shrink(9);
  EXPECT_FALSE(anti.BuildTriangleAdjacencies());
  AntiPortal none;
  EXPECT_FALSE(none.BuildTriangleAdjacencies());
}

TEST(AntiPortalTest, MeshAntiPortalsAreNumberedAndHullTheMeshesPoints) {
  // The counter belongs to the class and keeps running from one anti-portal to the next. Setting
  // it back makes the numbers in the names independent of tests that ran before.
  AntiPortal::Counter = 0;
  WorldMesh* box = levelmesh::Box("pillar_antyp", Vector(0, 0, 0), Vector(1, 2, 1), false);
  AntiPortal first(box);
  AntiPortal second(box);
  EXPECT_STREQ(first.name.AsChar(), "pillar_antyp_antyp0");
  EXPECT_STREQ(second.name.AsChar(), "pillar_antyp_antyp1");
  EXPECT_EQ(first.hullPoints.Size(), 8);
  // One plane for each hull triangle, so a face made of two triangles has its plane twice.
  EXPECT_EQ(first.planes.Size(), first.hullTriangles.Size() / 3);
  EXPECT_TRUE(first.BuildTriangleAdjacencies());
  // Every hull plane faces out of the box.
  for (int i = 0; i < first.planes.Size(); ++i)
    EXPECT_LT(first.planes[i].Distance(Vector(0.5f, 1, 0.5f)), 0.0f) << i;
  EXPECT_EQ(first.box.max, Vector(1, 2, 1));
  // A flat mesh has no hull: no planes, an empty box.
  WorldMesh* flat = levelmesh::Quad("flat_antyp", Vector(0, 0, 0), Vector(1, 0, 0),
                                    Vector(1, 0, 1), Vector(0, 0, 1));
  // All four points lie at y = 0, so they enclose no volume.
  AntiPortal none(flat);
  EXPECT_EQ(none.planes.Size(), 0);
  EXPECT_FALSE(none.BuildTriangleAdjacencies());
  // The anti-portals made from this mesh are still alive, so they must hold their own copies of
  // its points.
  delete box;
  delete flat;
}

TEST(AntiPortalTest, RecordsRoundTripAndIndicesPastThePointsAreRefused) {
  WorldMesh* box = levelmesh::Box("b_antyp", Vector(0, 0, 0), Vector(1, 1, 1), false);
  AntiPortal anti(box);
  MemFile out;
  ASSERT_TRUE(anti.Save(&out.file));
  AntiPortal loaded;
  ASSERT_TRUE(loaded.Load(out.Rewound()));
  EXPECT_EQ(loaded.hullPoints.Size(), anti.hullPoints.Size());
  EXPECT_EQ(loaded.planes.Size(), anti.planes.Size());
  // One neighbour for each triangle index, so a loaded anti-portal is ready without another call
  // to build them.
  EXPECT_EQ(loaded.edgeNeighbours.Size(), anti.hullTriangles.Size());
  EXPECT_EQ(loaded.box.max, Vector(1, 1, 1));

  std::string bytes(reinterpret_cast<const char*>(out.file.GetPtr()), out.file.GetSize());
  const uint16_t wild = 500;
  // The last two bytes of the record are the last triangle index. The length stays right and 500
  // is far past the eight points, so only a check against the number of points can refuse it.
  std::memcpy(&bytes[bytes.size() - 2], &wild, 2);
  GMemFile hostile;
  hostile.Open(bytes.data(), long(bytes.size()), false);
  AntiPortal target;
  EXPECT_FALSE(target.Load(&hostile));
  EXPECT_EQ(target.hullPoints.Size(), 0);
  delete box;
}

TEST(AntiPortalTest, CopiesDoNotShareTheOcclusionVolume) {
  AntiPortal anti;
  // The volume comes from new and the test does not delete it: it is left to the anti-portal. Two
  // of them holding the same one would both answer for it.
  anti.SetOcclusionVolume(new ConvexVolumeResizable);
  const AntiPortal copy(anti);
  EXPECT_EQ(copy.GetOcclusionVolume(), nullptr);
  AntiPortal assigned;
  // The target already has a volume of its own, so assignment is tried on an occupied one.
  // Whatever it holds afterwards, it must not be the source's.
  assigned.SetOcclusionVolume(new ConvexVolumeResizable);
  assigned = anti;
  EXPECT_NE(assigned.GetOcclusionVolume(), anti.GetOcclusionVolume());
}

}  // namespace
