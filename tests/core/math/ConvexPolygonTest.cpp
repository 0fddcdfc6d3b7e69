/*
 * Checks the polygon type on small shapes whose answers can be worked out by hand. Square and Ngon
 * build the inputs through operator+=, and Holds looks for a corner where its position in the list
 * does not matter. The cases go from building and classifying, through Split and ClipToFront, to
 * the volume and box tests, plane squares and extrusion. A plane holds the points where normal . p
 * = d, so front means normal . p - d is positive. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "core/math/ConvexPolygon.h"

namespace {

// Counter-clockwise seen from +z, so the normal is (0, 0, 1). Several tests rely on this exact
// point order, starting at (-half, -half).
ConvexPolygon Square(float half = 1, float z = 0) {
  ConvexPolygon p;
  p += Vector(-half, -half, z);
  p += Vector(half, -half, z);
  p += Vector(half, half, z);
  p += Vector(-half, half, z);
  return p;
}

// A regular n-gon of radius 1 in the plane z = 0, counter-clockwise.
ConvexPolygon Ngon(int n) {
  ConvexPolygon p;
  for (int i = 0; i < n; ++i) {
    // Point 0 lies at exactly (1, 0, 0) because the angle is zero there; the capacity tests cut
    // off that vertex.
    const float a = 2 * 3.14159265f * float(i) / float(n);
    p += Vector(std::cos(a), std::sin(a), 0);
  }
  return p;
}

// Compares with Vector's own == and adds no tolerance, so it suits corners that are copied
// through, not points computed by a cut.
bool Holds(const ConvexPolygon& p, const Vector& v) {
  for (int i = 0; i < p.count; ++i)
    if (p.points[i] == v) return true;
  return false;
}

// With no points, none lies beyond epsilon on either side, so Classify gives 1, the same answer as
// for a polygon in the plane.
TEST(ConvexPolygon, NewPolygonIsEmptyWithTagMinusOne) {
  const ConvexPolygon p;
  EXPECT_EQ(p.count, 0);
  EXPECT_EQ(p.tag, -1);
  EXPECT_EQ(p.Classify(Plane(0, 0, 1, 0), 0.01f), 1);
}

// The polygon holds 32 points. The 33rd is dropped without an error, so code that appends has to
// check count itself if a lost point matters.
TEST(ConvexPolygon, AppendingPastCapacityIsIgnored) {
  ConvexPolygon p = Ngon(32);
  p += Vector(9, 9, 9);
  EXPECT_EQ(p.count, 32);
  EXPECT_FALSE(Holds(p, Vector(9, 9, 9)));
}

// The whole list is turned round, first point included: the old last corner (-1, 1) becomes
// points[0] and the old first one becomes points[3]. The tag belongs to the polygon, not to its
// winding, and stays.
TEST(ConvexPolygon, ReverseFlipsTheOrderAndTheNormal) {
  ConvexPolygon p = Square();
  p.tag = 7;
  EXPECT_EQ(p.GetNormal(), Vector(0, 0, 1));
  p.Reverse();
  EXPECT_EQ(p.points[0], Vector(-1, 1, 0));
  EXPECT_EQ(p.points[3], Vector(-1, -1, 0));
  EXPECT_EQ(p.GetNormal(), Vector(0, 0, -1));
  EXPECT_EQ(p.tag, 7);
}

// The expected codes are 1 in the plane, 2 in front, 3 behind and 4 crossing. For Plane(0, 0, 1,
// -1) the square at z = 0 has distance 0 - (-1) = 1, hence 2. Points within epsilon count for
// neither side.
TEST(ConvexPolygon, ClassifyAgainstPlanes) {
  const ConvexPolygon square = Square();
  const struct {
    Plane plane;
    float epsilon;
    int expected;
  } cases[] = {
      {Plane(0, 0, 1, 0), 0.01f, 1},   // in the plane
      {Plane(0, 0, 1, -1), 0.01f, 2},  // wholly in front
      {Plane(0, 0, 1, 1), 0.01f, 3},   // wholly behind
      {Plane(1, 0, 0, 0), 0.01f, 4},   // crossing
      {Plane(1, 0, 0, 0), 1.5f, 1},    // both sides, but within epsilon
      {Plane(1, 0, 0, 1), 0.01f, 3},   // behind, two points on the plane
  };
  for (const auto& c : cases) EXPECT_EQ(square.Classify(c.plane, c.epsilon), c.expected);
}

// The distances of the four corners are 0, +1.41, 0 and -1.41. The two corners at zero go to both
// pieces, so each piece has three points and no new point is computed. Both pieces inherit the
// tag.
TEST(ConvexPolygon, SplitThroughOppositeCornersGivesTwoTriangles) {
  ConvexPolygon square = Square();
  square.tag = 4;
  ConvexPolygon front, back;
  const Plane diagonal(Vector(1, -1, 0).GetNormalized(), 0);
  ASSERT_EQ(square.Split(diagonal, front, back, 0.001f), ConvexPolygon::SplitInTwo);
  EXPECT_EQ(front.count, 3);
  EXPECT_EQ(back.count, 3);
  EXPECT_TRUE(Holds(front, Vector(1, -1, 0)));
  EXPECT_TRUE(Holds(back, Vector(-1, 1, 0)));
  EXPECT_TRUE(Holds(front, Vector(1, 1, 0)) && Holds(back, Vector(1, 1, 0)));
  EXPECT_EQ(front.tag, 4);
  EXPECT_EQ(back.tag, 4);
}

TEST(ConvexPolygon, SplitOfAPolygonInThePlaneGoesBehind) {
  ConvexPolygon square = Square();
  square.tag = 2;
  // The front starts out filled so that the test sees Split empty a piece it does not use; a count
  // left at 4 would look like a real front piece.
  ConvexPolygon front = Square(5), back;
  EXPECT_EQ(square.Split(Plane(0, 0, 1, 0), front, back, 0.001f), ConvexPolygon::SplitBack);
  EXPECT_EQ(front.count, 0);
  EXPECT_EQ(back.count, 4);
  EXPECT_EQ(back.tag, 2);
  EXPECT_EQ(back.points[2], Vector(1, 1, 0));
}

// The distance is 0 - (-3) = 3 for all four corners, so the polygon is copied to the front uncut.
TEST(ConvexPolygon, SplitWhollyInFrontCopiesToFront) {
  ConvexPolygon front, back;
  EXPECT_EQ(Square().Split(Plane(0, 0, 1, -3), front, back, 0.001f), ConvexPolygon::SplitFront);
  EXPECT_EQ(front.count, 4);
  EXPECT_EQ(back.count, 0);
}

// Interpolating along an edge can round to a value beside 2, for example on the edge from x = 0 to
// x = 3.3. For an axis plane the cut must have the plane's coordinate exactly, which is why the x
// values are compared without a tolerance.
TEST(ConvexPolygon, SplitByAnAxisPlaneLandsExactlyOnIt) {
  ConvexPolygon wide;
  wide += Vector(0, 0, 0);
  wide += Vector(3.3f, 0, 0);
  wide += Vector(3.7f, 1.1f, 0);
  wide += Vector(0.1f, 1.3f, 0);
  ConvexPolygon front, back;
  ASSERT_EQ(wide.Split(Plane(1, 0, 0, 2), front, back, 0.001f), ConvexPolygon::SplitInTwo);
  // The plane x = 2 crosses two edges, 0 to 3.3 and 3.7 to 0.1, so the front piece has exactly two
  // points on it.
  int onPlane = 0;
  for (int i = 0; i < front.count; ++i)
    if (front.points[i].x == 2.0f) ++onPlane;
  EXPECT_EQ(onPlane, 2);
  for (int i = 0; i < back.count; ++i) EXPECT_LE(back.points[i].x, 2.0f);

  ConvexPolygon front2, back2;
  // The same plane facing the other way: -x + 2 is positive for x below 2, so the low side is now
  // the front. The exact landing must hold for a negative axis normal too.
  ASSERT_EQ(wide.Split(Plane(-1, 0, 0, -2), front2, back2, 0.001f), ConvexPolygon::SplitInTwo);
  for (int i = 0; i < front2.count; ++i) EXPECT_LE(front2.points[i].x, 2.0f);
}

// The tip is 0.0011 above the plane, just over the epsilon of 0.001, so it is cut: the front gets
// the tip and two cut points, the back the two base corners and the same two. With d = 0.0002 the
// distance falls to 0.0009 and the polygon goes to the back whole.
TEST(ConvexPolygon, SplitOfATriangleWithOneCornerJustBeyondEpsilon) {
  ConvexPolygon triangle;
  triangle += Vector(-1, -2, 0);
  triangle += Vector(1, -2, 0);
  triangle += Vector(0, 0.0011f, 0);
  ConvexPolygon front, back;
  ASSERT_EQ(triangle.Split(Plane(0, 1, 0, 0), front, back, 0.001f), ConvexPolygon::SplitInTwo);
  EXPECT_EQ(front.count, 3);
  EXPECT_EQ(back.count, 4);
  // Within epsilon the corner counts as on the plane.
  EXPECT_EQ(triangle.Split(Plane(0, 1, 0, 0.0002f), front, back, 0.001f), ConvexPolygon::SplitBack);
}

// Pins the order of the output, not just the set of points. For x = 0 the walk starts at (-1, -1),
// which goes to the back; the cut (0, -1) then joins both pieces, so the front list begins with a
// cut point.
TEST(ConvexPolygon, SplitPiecesFollowTheWindingFromTheFirstPoint) {
  // Each point goes to its side (to both when it lies in the plane), and the
  // cut of the edge leaving it follows it in both pieces.
  const ConvexPolygon square = Square();  // (-1,-1) (1,-1) (1,1) (-1,1)
  const struct {
    Plane plane;
    std::vector<Vector> front, back;
  } cases[] = {
      {Plane(1, 0, 0, 0),
       {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}},
       {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0}}},
      {Plane(-1, 0, 0, 0),
       {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0}},
       {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}}},
      // Through two corners: those corners go to both pieces, nothing is cut.
      {Plane(Vector(1, -1, 0).GetNormalized(), 0),
       {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}},
       {{-1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}},
  };
  for (const auto& c : cases) {
    // Both outputs begin with four wrong points, so a piece that was appended to instead of
    // restarted would fail the comparison.
    ConvexPolygon front = Square(5), back = Square(5);
    ASSERT_EQ(square.Split(c.plane, front, back, 0.001f), ConvexPolygon::SplitInTwo);
    EXPECT_EQ(std::vector<Vector>(front.points, front.points + front.count), c.front);
    EXPECT_EQ(std::vector<Vector>(back.points, back.points + back.count), c.back);
  }
}

// The neighbours of the vertex at x = 1 lie at cos(2 pi / 32) = 0.981, below 0.999, so the plane
// cuts off one vertex. The back would keep 31 points and gain 2. Split then reports
// SplitDegenerate and leaves both pieces empty rather than cut short.
TEST(ConvexPolygon, SplitNeverWritesPastCapacity) {
  // A full 32-gon cut near a vertex would need 33 points on one side.
  const ConvexPolygon full = Ngon(32);
  ConvexPolygon front, back;
  const Plane nearEdge(Vector(1, 0, 0), 0.999f);
  const int result = full.Split(nearEdge, front, back, 1e-6f);
  EXPECT_EQ(result, ConvexPolygon::SplitDegenerate);
  EXPECT_EQ(front.count, 0);
  EXPECT_EQ(back.count, 0);

  // Just below the capacity the same cut succeeds.
  const ConvexPolygon smaller = Ngon(31);
  EXPECT_EQ(smaller.Split(nearEdge, front, back, 1e-6f), ConvexPolygon::SplitInTwo);
  // 31 - 1 + 2 = 32 points, exactly full; the front is the vertex and the two cuts.
  EXPECT_EQ(back.count, 32);
  EXPECT_EQ(front.count, 3);
}

// ClipToFront is Split without the back piece: the same result, the same
// front when cut (or refused), and no copy when the polygon is wholly in
// front; the back piece still refuses the cut when it would overflow.
TEST(ConvexPolygon, ClipToFrontKeepsWhatSplitPutsInFront) {
  const struct {
    ConvexPolygon polygon;
    Plane plane;
    float epsilon;
  } cases[] = {
      {Square(), Plane(1, 0, 0, 0), 0.001f},                                // in two
      {Square(), Plane(Vector(1, -1, 0).GetNormalized(), 0), 0.001f},      // through corners
      {Square(), Plane(0, 0, 1, 0), 0.001f},                                // in the plane
      {Square(), Plane(1, 0, 0, -2), 0.001f},                               // wholly in front
      {Square(), Plane(1, 0, 0, 2), 0.001f},                                // wholly behind
      {Square(), Plane(1, 0, 0, 0.9995f), 0.001f},                          // within epsilon
      {Ngon(32), Plane(Vector(1, 0, 0), 0.999f), 1e-6f},                    // back overflows
      {Ngon(31), Plane(Vector(1, 0, 0), 0.999f), 1e-6f},                    // just fits
      {Ngon(32), Plane(Vector(-1, 0, 0), -0.999f), 1e-6f},                  // front overflows
      {ConvexPolygon(), Plane(1, 0, 0, 0), 0.001f},                         // empty
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    // The clipped polygon starts as a filled square, so a count of 0 after SplitFront shows that
    // it was emptied without the copy. The caller must then go on using the original polygon.
    ConvexPolygon front, back, clipped = Square(7);
    const int split = c.polygon.Split(c.plane, front, back, c.epsilon);
    EXPECT_EQ(c.polygon.ClipToFront(c.plane, clipped, c.epsilon), split);
    if (split == ConvexPolygon::SplitFront) {
      // For SplitBack only the returned code is compared; the contents of clipped are left open.
      EXPECT_EQ(clipped.count, 0);
    } else if (split != ConvexPolygon::SplitBack) {
      EXPECT_EQ(std::vector<Vector>(clipped.points, clipped.points + clipped.count),
                std::vector<Vector>(front.points, front.points + front.count));
    }
  }
}

// The volume is the slab 0.2 <= z <= 0.5 and the centroid is at z = 0. The results fit a centroid
// moved along the normal by the distance: z = 0 is below the slab, 0.3 inside and 1.0 above. An
// empty polygon fails even against a volume without planes, which accepts a real one.
TEST(ConvexPolygon, ConvexVolumeTestUsesTheCentroid) {
  ConvexVolumeResizable volume;
  volume.Add(Plane(0, 0, 1, 0.5f));    // z <= 0.5
  volume.Add(Plane(0, 0, -1, -0.2f));  // z >= 0.2
  const ConvexPolygon square = Square();
  EXPECT_FALSE(square.ConvexVolumeTest(volume, 0)) << "distance 0 tests the centroid itself";
  EXPECT_TRUE(square.ConvexVolumeTest(volume, 0.3f));
  EXPECT_FALSE(square.ConvexVolumeTest(volume, 1.0f));
  EXPECT_FALSE(ConvexPolygon().ConvexVolumeTest(ConvexVolumeResizable(), 0));
  EXPECT_TRUE(square.ConvexVolumeTest(ConvexVolumeResizable(), 0));
}

// The plain test accepts contact at a face, and its distance widens the reach: a box starting at z
// = 0.4 passes with 0.5. The portal variant needs real overlap sideways, so contact at x = 1 fails
// despite the margin of 0.1, while along the normal a gap of 0.05 passes and 0.2 does not.
TEST(ConvexPolygon, BoxTests) {
  const ConvexPolygon square = Square(1, 0);
  const BoundingBox touching(Vector(1, -1, -1), Vector(3, 1, 1));
  EXPECT_TRUE(square.BoxTest(touching, 0)) << "a point on the box's face is inside";
  EXPECT_FALSE(square.BoxTest(BoundingBox(Vector(2, 2, 2), Vector(3, 3, 3)), 0.5f));
  EXPECT_TRUE(square.BoxTest(BoundingBox(Vector(-2, -2, 0.4f), Vector(2, 2, 2)), 0.5f));

  EXPECT_FALSE(square.BoxTestForBoxTypeZonePortalInclusion(touching, 0.1f))
      << "a swept box that only touches the zone box does not count";
  EXPECT_TRUE(square.BoxTestForBoxTypeZonePortalInclusion(
      BoundingBox(Vector(0.5f, -1, -1), Vector(3, 1, 1)), 0.1f));
  EXPECT_FALSE(square.BoxTestForBoxTypeZonePortalInclusion(
      BoundingBox(Vector(-2, -2, 0.2f), Vector(2, 2, 2)), 0.1f));
  EXPECT_TRUE(square.BoxTestForBoxTypeZonePortalInclusion(
      BoundingBox(Vector(-2, -2, 0.05f), Vector(2, 2, 2)), 0.1f));
}

// The size is half a side: 10 gives edges of length 20. The normal is compared without its sign,
// so the winding relative to the plane is not fixed here.
TEST(ConvexPolygon, CreateFromPlaneMakesASquareOnThePlane) {
  const Plane planes[] = {Plane(0, 0, 1, 3), Plane(1, 0, 0, -2),
                          Plane(Vector(1, 2, -2).GetNormalized(), 5)};
  for (const Plane& plane : planes) {
    ConvexPolygon p;
    ASSERT_EQ(p.CreateFromPlane(plane, 10), 1);
    ASSERT_EQ(p.count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(plane.Distance(p.points[i]), 0, 1e-4f);
    EXPECT_NEAR((p.points[1] - p.points[0]).Length(), 20, 1e-3f);
    EXPECT_NEAR((p.points[2] - p.points[1]).Length(), 20, 1e-3f);
    EXPECT_NEAR(std::fabs(p.GetNormal().Dot(plane.normal)), 1, 1e-4f);
  }
}

// The polygon starts with four points, so the test also shows that a refusal empties it instead of
// leaving the old square behind.
TEST(ConvexPolygon, CreateFromPlaneRefusesANaNNormal) {
  ConvexPolygon p = Square();
  EXPECT_EQ(p.CreateFromPlane(Plane(NAN, NAN, NAN, 0), 1), 0);
  EXPECT_EQ(p.count, 0);
}

// Three side planes and two caps make five. The caps lie at the given distance on both sides of
// the triangle, so 0.9 is inside and 1.1 outside. (1.5, 1.5) fails the slanted side, where x + y
// may not pass 2.
TEST(ConvexPolygon, ExtrudeBuildsAPrismFacingOut) {
  ConvexPolygon triangle;
  triangle += Vector(0, 0, 0);
  triangle += Vector(2, 0, 0);
  triangle += Vector(0, 2, 0);
  const ConvexVolume prism = triangle.Extrude(1);
  ASSERT_EQ(prism.count, 5);
  EXPECT_TRUE(prism.PointTest(Vector(0.5f, 0.5f, 0.9f)));
  EXPECT_TRUE(prism.PointTest(Vector(0.5f, 0.5f, -0.9f)));
  EXPECT_FALSE(prism.PointTest(Vector(0.5f, 0.5f, 1.1f)));
  EXPECT_FALSE(prism.PointTest(Vector(0.5f, 0.5f, -1.1f)));
  EXPECT_FALSE(prism.PointTest(Vector(-0.1f, 0.5f, 0)));
  EXPECT_FALSE(prism.PointTest(Vector(1.5f, 1.5f, 0)));
}

// An n-gon needs n + 2 planes: 14 gives 16, which just fits, and 15 would give 17. A refusal is an
// empty volume, and a volume without planes holds every point, so callers have to check count. Two
// points enclose nothing and are refused as well.
TEST(ConvexPolygon, ExtrudeRefusesWhatDoesNotFitSixteenPlanes) {
  EXPECT_EQ(Ngon(14).Extrude(1).count, 16);
  EXPECT_EQ(Ngon(15).Extrude(1).count, 0);
  EXPECT_EQ(Ngon(32).Extrude(1).count, 0);
  EXPECT_EQ(Ngon(2).Extrude(1).count, 0);
}

// The target starts with more points than the source, so a count that was not copied would still
// read 8.
TEST(ConvexPolygon, AssignmentCopiesTagCountAndPointsInUse) {
  ConvexPolygon a = Square();
  a.tag = 9;
  ConvexPolygon b = Ngon(8);
  b = a;
  EXPECT_EQ(b.count, 4);
  EXPECT_EQ(b.tag, 9);
  EXPECT_EQ(b.points[3], Vector(-1, 1, 0));
}

}  // namespace
