// KitWorld::OverlapsBox: the yes/no overlap of a body's shape with an
// axis-aligned box, against the shape itself (not its bounds) for every kind
// of shape, and in agreement with the world's pair test of a box body.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/physics/KitTestSupport.h"

namespace {

constexpr float kQuarterTurn = 1.5707964f;

KitAabb Box(const Vector& min, const Vector& max) {
  KitAabb box;
  box.min = min;
  box.max = max;
  return box;
}

KitRef<KitBody> Fixed(KitShape* shape, const KitTransform& transform = KitTransform()) {
  KitBodyDesc desc;
  desc.shape = shape;
  desc.motion = KitMotion::Fixed;
  desc.transform = transform;
  return Kit().CreateBody(desc);
}

// A body of each kind of shape, each about the origin unless said.
struct Shapes {
  KitRef<KitBody> sphere, turnedBox, hull, spheres, floor, raisedFloor, pair, offCentre;

  Shapes() {
    sphere = Fixed(Kit().CreateSphere(0.5f).Get());
    // A cube of half 0.5 turned an eighth about y: its corners reach 0.707
    // along x and z.
    turnedBox = Fixed(Kit().CreateBox(Vector(0.5f, 0.5f, 0.5f)).Get(),
                      KitTransform(KitQuat::FromAxisAngle(Vector(0, 1, 0), kQuarterTurn / 2),
                                   Vector(0, 0, 0)));
    const Vector corners[4] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
    hull = Fixed(Kit().CreateConvexHull(corners, {}, 0.0f).Get());
    const KitSphere two[2] = {{Vector(0, 1, 0), 0.25f}, {Vector(0, -1, 0), 0.25f}};
    spheres = Fixed(Kit().CreateMultiSphere(two).Get());
    floor = Fixed(MakeFloorMesh(4).Get());
    // The same floor a unit up and turned a quarter about x: it stands in
    // the plane z = 0, from y = -1 to 3.
    raisedFloor = Fixed(MakeFloorMesh(4).Get(),
                        KitTransform(KitQuat::FromAxisAngle(Vector(1, 0, 0), kQuarterTurn),
                                     Vector(0, 1, 0)));
    KitRef<KitBoxShape> cube = Kit().CreateBox(Vector(0.5f, 0.5f, 0.5f));
    const KitCompoundChild children[2] = {{cube.Get(), KitTransform(KitQuat(), Vector(2, 0, 0))},
                                          {cube.Get(), KitTransform(KitQuat(), Vector(-2, 0, 0))}};
    pair = Fixed(Kit().CreateCompound(children).Get());
    // A dynamic cube whose mass sits off its centre: the kit wraps its shape.
    KitBodyDesc desc = BoxDesc(cube.Get(), Vector(0.5f, 0.5f, 0.5f), Vector(0, 0, 0));
    desc.mass.centreOfMass = Vector(0.3f, 0.2f, 0);
    offCentre = Kit().CreateBody(desc);
  }
};

TEST(KitBoxOverlap, TheShapeItselfDecidesNotItsBounds) {
  ReportScope reports;
  KitRef<KitWorld> world = MakeWorld();
  Shapes s;
  struct Row {
    const char* what;
    KitBody* body;
    KitAabb box;
    bool overlaps;
  };
  const Row rows[] = {
      {"a box reaching into the sphere's side", s.sphere.Get(), Box(Vector(0.45f, -0.1f, -0.1f), Vector(1, 0.1f, 0.1f)), true},
      {"a box short of the sphere's side", s.sphere.Get(), Box(Vector(0.55f, -0.1f, -0.1f), Vector(1, 0.1f, 0.1f)), false},
      {"a box in the sphere's bounds' corner only", s.sphere.Get(), Box(Vector(0.4f, 0.4f, 0.4f), Vector(1, 1, 1)), false},
      {"a box inside the sphere", s.sphere.Get(), Box(Vector(-0.1f, -0.1f, -0.1f), Vector(0.1f, 0.1f, 0.1f)), true},
      {"a box around the sphere", s.sphere.Get(), Box(Vector(-2, -2, -2), Vector(2, 2, 2)), true},
      {"a box at the turned cube's corner", s.turnedBox.Get(), Box(Vector(0.6f, -0.1f, -0.1f), Vector(1, 0.1f, 0.1f)), true},
      {"a box beside the turned cube's corner", s.turnedBox.Get(), Box(Vector(0.6f, -0.1f, 0.3f), Vector(1, 0.1f, 0.5f)), false},
      {"a box at the hull's slanted face", s.hull.Get(), Box(Vector(0.25f, 0.25f, 0.25f), Vector(0.5f, 0.5f, 0.5f)), true},
      {"a box past the hull's slanted face", s.hull.Get(), Box(Vector(0.4f, 0.4f, 0.4f), Vector(0.6f, 0.6f, 0.6f)), false},
      {"a box at the upper of two spheres", s.spheres.Get(), Box(Vector(-0.1f, 1.2f, -0.1f), Vector(0.1f, 2, 0.1f)), true},
      {"a box between two spheres", s.spheres.Get(), Box(Vector(-0.1f, -0.6f, -0.1f), Vector(0.1f, 0.6f, 0.1f)), false},
      {"a box crossing the floor", s.floor.Get(), Box(Vector(-0.5f, -0.05f, -0.5f), Vector(0.5f, 1, 0.5f)), true},
      {"a box inside one floor triangle, across it", s.floor.Get(), Box(Vector(0.6f, -0.05f, 0.1f), Vector(0.7f, 0.05f, 0.2f)), true},
      {"a box just above the floor", s.floor.Get(), Box(Vector(-0.5f, 0.05f, -0.5f), Vector(0.5f, 1, 0.5f)), false},
      {"a box beyond the floor's edge", s.floor.Get(), Box(Vector(2.1f, -0.5f, -0.5f), Vector(3, 0.5f, 0.5f)), false},
      {"a box across the standing floor", s.raisedFloor.Get(), Box(Vector(-0.5f, 2, -0.05f), Vector(0.5f, 2.5f, 0.05f)), true},
      {"a box beside the standing floor", s.raisedFloor.Get(), Box(Vector(-0.5f, 0, 0.05f), Vector(0.5f, 1, 0.5f)), false},
      {"a box above the standing floor", s.raisedFloor.Get(), Box(Vector(-0.5f, 3.1f, -0.5f), Vector(0.5f, 4, 0.5f)), false},
      {"a box at one of a compound's cubes", s.pair.Get(), Box(Vector(1.4f, -0.1f, -0.1f), Vector(1.6f, 0.1f, 0.1f)), true},
      {"a box between a compound's cubes", s.pair.Get(), Box(Vector(-1.4f, -0.1f, -0.1f), Vector(1.4f, 0.1f, 0.1f)), false},
      {"a box at a cube with its mass off centre", s.offCentre.Get(), Box(Vector(0.45f, -0.1f, -0.1f), Vector(1, 0.1f, 0.1f)), true},
      {"a box beside a cube with its mass off centre", s.offCentre.Get(), Box(Vector(0.55f, -0.1f, -0.1f), Vector(1, 0.1f, 0.1f)), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_NE(row.body, nullptr);
    EXPECT_EQ(world->OverlapsBox(*row.body, row.box), row.overlaps);
    // The world's pair test of a box body there gives the same answer.
    const Vector half = (row.box.max - row.box.min) * 0.5f;
    KitRef<KitBody> box = MakeBox((row.box.min + row.box.max) * 0.5f, half, KitMotion::Fixed);
    EXPECT_EQ(world->AreTouching(*box, *row.body, 0.0f), row.overlaps);
  }
}

TEST(KitBoxOverlap, ABoxThatIsNotOneOverlapsNothing) {
  ReportScope reports;
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitBody> sphere = Fixed(Kit().CreateSphere(0.5f).Get());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const KitAabb boxes[] = {
      Box(Vector(1, -1, -1), Vector(-1, 1, 1)),  // min past max
      Box(Vector(nan, -1, -1), Vector(1, 1, 1)),
      Box(Vector(-1, -1, -1), Vector(1, inf, 1)),
      Box(Vector(-inf, -inf, -inf), Vector(inf, inf, inf)),
  };
  for (const KitAabb& box : boxes) EXPECT_FALSE(world->OverlapsBox(*sphere, box));
  // A box of no size at a point inside the shape overlaps it.
  EXPECT_TRUE(world->OverlapsBox(*sphere, Box(Vector(0.1f, 0, 0), Vector(0.1f, 0, 0))));
}

}  // namespace
