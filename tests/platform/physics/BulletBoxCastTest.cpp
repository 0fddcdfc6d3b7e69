#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/physics/KitTestSupport.h"

namespace {

const Vector kHalf(0.4f, 1.1f, 0.4f);

// A fixed body: a box, or a floor mesh of 4 x 4 cells at y 0.
KitRef<KitBody> FixedBox(const Vector& centre, const Vector& half) {
  return MakeBox(centre, half, KitMotion::Fixed);
}
KitRef<KitBody> FixedFloorMesh() {
  KitRef<KitMeshShape> mesh = MakeFloorMesh(4);
  KitBodyDesc desc;
  desc.shape = mesh.Get();
  desc.motion = KitMotion::Fixed;
  return Kit().CreateBody(desc);
}

TEST(KitBoxCast, StopsAtTheSurfaceOfBoxesAndMeshes) {
  // A box floor (top at 0) and a mesh floor at 0: a box falling from 3 m
  // above stops with its bottom on the surface, the normal pointing down
  // into the floor.
  for (const KitRef<KitBody>& floor :
       {FixedBox(Vector(0, -0.5f, 0), Vector(5, 0.5f, 5)), FixedFloorMesh()}) {
    KitBoxHit hit;
    ASSERT_TRUE(floor->CastBox(kHalf, Vector(0, 4.1f, 0), Vector(0, -1.9f, 0), hit));
    const float bottom = 4.1f - 6.0f * hit.fraction - kHalf.y;
    EXPECT_NEAR(bottom, 0.002f, 0.001f);
    EXPECT_NEAR(hit.normal.y, -1.0f, 1e-3f);
    EXPECT_NEAR(hit.point.y, 0.0f, 0.002f);
  }
}

TEST(KitBoxCast, AMeshRadiusThickensItsTriangles) {
  KitRef<KitMeshShape> mesh = MakeFloorMesh(4);
  mesh->SetRadius(0.05f);
  KitBodyDesc desc;
  desc.shape = mesh.Get();
  desc.motion = KitMotion::Fixed;
  KitRef<KitBody> floor = Kit().CreateBody(desc);
  KitBoxHit hit;
  ASSERT_TRUE(floor->CastBox(kHalf, Vector(0.3f, 4.1f, 0.2f), Vector(0.3f, -1.9f, 0.2f), hit));
  const float y = 4.1f - 6.0f * hit.fraction;
  EXPECT_NEAR(y - kHalf.y, 0.052f, 0.001f);
  // Resting there: free, and free to slide.
  EXPECT_FALSE(floor->CastBox(kHalf, Vector(0.3f, y, 0.2f), Vector(0.3f, y, 0.2f), hit));
  EXPECT_FALSE(floor->CastBox(kHalf, Vector(0.3f, y, 0.2f), Vector(1.3f, y, 0.2f), hit));
  // 0.03 m into the thickened floor is stuck.
  ASSERT_TRUE(floor->CastBox(kHalf, Vector(0.3f, y - 0.03f, 0.2f), Vector(0.3f, y, 0.2f), hit));
  EXPECT_NEAR(hit.fraction, -0.03f, 0.003f);
}

TEST(KitBoxCast, AStartInsideAnswersMinusTheDepthAndATouchGoesFree) {
  const KitRef<KitBody> floor = FixedBox(Vector(0, -0.5f, 0), Vector(5, 0.5f, 5));
  KitBoxHit hit;
  // 0.2 m into the floor: a negative fraction of the depth, whichever way
  // the box means to go, also for a query that does not move.
  for (const Vector& to : {Vector(0, 0.9f, 0), Vector(3, 0.9f, 0), Vector(0, 5, 0)}) {
    ASSERT_TRUE(floor->CastBox(kHalf, Vector(0, 0.9f, 0), to, hit));
    EXPECT_NEAR(hit.fraction, -0.2f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, -1.0f, 1e-3f);
    EXPECT_TRUE(std::isfinite(hit.point.x));
  }
  // Resting on it (a hair above): sliding along or lifting off hits
  // nothing; pressing into it hits at once.
  const Vector resting(0, 1.1005f, 0);
  EXPECT_FALSE(floor->CastBox(kHalf, resting, Vector(3, 1.1005f, 0), hit));
  EXPECT_FALSE(floor->CastBox(kHalf, resting, Vector(0, 2, 0), hit));
  EXPECT_FALSE(floor->CastBox(kHalf, resting, resting, hit));
  ASSERT_TRUE(floor->CastBox(kHalf, resting, Vector(1, 0.6f, 0), hit));
  EXPECT_NEAR(hit.fraction, 0.0f, 1e-3f);
}

// A box resting on a floor or against a wall that moves along it while
// dipping into it by a hair (a character falling fast down a wall it walks
// into: the way into the wall well under a hundredth of the motion) ends
// where it is free. Before, a dip shallower than the lift of the sliding
// cast met nothing, the box ended a millimetre or two inside, the next query
// found it stuck, and the character was set back where it was, command
// after command: it hung on the wall in mid-air.
TEST(KitBoxCast, ASlideThatDipsIntoATouchedSurfaceEndsFree) {
  const struct {
    const char* what;
    KitRef<KitBody> body;
    Vector from, motion;
  } cases[] = {
      {"along a box floor", FixedBox(Vector(0, -0.5f, 0), Vector(5, 0.5f, 5)),
       Vector(0, 1.1005f, 0), Vector(3, -0.002f, 0)},
      {"along a mesh floor", FixedFloorMesh(), Vector(0.3f, 1.1005f, 0.2f),
       Vector(1, -0.0015f, 0.4f)},
      {"down a wall", FixedBox(Vector(5, 1, 0), Vector(0.5f, 3, 3)),
       Vector(4.5f - 0.4f - 0.0002f, 2, 0), Vector(0.0018f, -0.36f, 0.05f)},
      {"down a wall, touching it a hair deep", FixedBox(Vector(5, 1, 0), Vector(0.5f, 3, 3)),
       Vector(4.5f - 0.4f + 0.0004f, 2, 0), Vector(0.0012f, -0.36f, 0)},
  };
  for (const auto& c : cases) {
    KitBoxHit hit;
    ASSERT_FALSE(c.body->CastBox(kHalf, c.from, c.from, hit)) << c.what << ": free at the start";
    const Vector to = c.from + c.motion;
    Vector end = to;
    if (c.body->CastBox(kHalf, c.from, to, hit)) {
      ASSERT_GE(hit.fraction, 0.0f) << c.what;
      end = c.from + c.motion * hit.fraction;
    }
    EXPECT_FALSE(c.body->CastBox(kHalf, end, end, hit)) << c.what << ": stuck where it ended";
  }
}

TEST(KitBoxCast, AFastBoxDoesNotPassThroughAThinWall) {
  const KitRef<KitBody> wall = FixedBox(Vector(5, 1, 0), Vector(0.01f, 3, 3));
  KitBoxHit hit;
  ASSERT_TRUE(wall->CastBox(kHalf, Vector(0, 1.2f, 0), Vector(100, 1.2f, 0), hit));
  EXPECT_NEAR(hit.fraction * 100.0f + kHalf.x, 4.99f - 0.002f, 0.002f);
  EXPECT_NEAR(hit.normal.x, 1.0f, 1e-3f);
}

TEST(KitBoxCast, RefusesWhatIsNotFinite) {
  const KitRef<KitBody> floor = FixedBox(Vector(0, -0.5f, 0), Vector(5, 0.5f, 5));
  const float nan = std::nanf("");
  const float inf = INFINITY;
  KitBoxHit hit;
  EXPECT_FALSE(floor->CastBox(kHalf, Vector(0, nan, 0), Vector(0, -2, 0), hit));
  EXPECT_FALSE(floor->CastBox(kHalf, Vector(0, 2, 0), Vector(0, -inf, 0), hit));
  EXPECT_FALSE(floor->CastBox(Vector(0, 1, 1), Vector(0, 2, 0), Vector(0, -2, 0), hit));
  EXPECT_FALSE(floor->CastBox(Vector(nan, 1, 1), Vector(0, 2, 0), Vector(0, -2, 0), hit));
}

}  // namespace
