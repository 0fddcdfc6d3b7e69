// Cameras and viewports: the projection's documented values, the camera's
// axes at known angles, the frustum around what the camera sees, and the
// matrices that must undo each other.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/VertexTypes.h"
#include "render/camera/Camera.h"
#include "render/device/RenderDevice.h"

namespace {

void ExpectVector(const Vector& v, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// A tolerance of 0 demands equal elements, which the tests below use to show that a call left the
// matrix alone.
void ExpectMatrix(const Matrix& a, const Matrix& b, float tolerance = 1e-4f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

// Logical and device sizes start out equal; the resizing test then pulls them apart to show which
// pair the projection reads.
Viewport Sized(int width, int height, float nearPlane, float farPlane, float fov = 90) {
  Viewport viewport;
  viewport.width = viewport.deviceWidth = width;
  viewport.height = viewport.deviceHeight = height;
  viewport.nearPlane = nearPlane;
  viewport.farPlane = farPlane;
  viewport.fieldOfView = fov;
  return viewport;
}

TEST(Viewport, AFreshViewportClearsEverythingToBlackBetweenOneAnd32768) {
  const Viewport viewport{};
  EXPECT_EQ(viewport.clearMask, 7);
  EXPECT_EQ(viewport.clearColor, 0u);
  EXPECT_EQ(viewport.nearPlane, 1.0f);
  EXPECT_EQ(viewport.farPlane, 32768.0f);
  EXPECT_EQ(viewport.fieldOfView, 90.0f);
  EXPECT_EQ(viewport.frustum.count, 0);
}

TEST(Viewport, ProjectionOfFov90At800x600HasTheDocumentedValues) {
  Viewport viewport = Sized(800, 600, 0.1f, 4096.0f);
  viewport.SetCameraToScreen(1.0f);
  const Matrix& p = viewport.GetCameraToScreen();
  // With 90 degrees across, x scales by 1 / tan(45) = 1 and y by that times 800 / 600. Depth uses
  // far / (far - near) = 4096 / 4095.9 = 1.0000244, and the offset is minus near times that.
  EXPECT_NEAR(p.m[0][0], 1.0f, 1e-6f);
  EXPECT_NEAR(p.m[1][1], 1.3333333f, 1e-6f);
  EXPECT_NEAR(p.m[2][2], 1.0000244f, 1e-6f);
  EXPECT_NEAR(p.m[3][2], -0.10000244f, 1e-7f);
  // This element copies the camera-space depth into w, so the later divide by w gives perspective.
  EXPECT_EQ(p.m[2][3], 1.0f);
  // These are the eleven elements not checked above. Only the first needs its type spelled out, as
  // the list's element type is deduced from it.
  for (auto [r, c] : {std::pair{0, 1},
                      {0, 2},
                      {0, 3},
                      {1, 0},
                      {1, 2},
                      {1, 3},
                      {2, 0},
                      {2, 1},
                      {3, 0},
                      {3, 1},
                      {3, 3}})
    EXPECT_EQ(p.m[r][c], 0.0f) << r << "," << c;

  // The depth scale moves both planes; the clip matrix is applied last.
  viewport.SetCameraToScreen(1.01f);
  // Scaled by 1.01, near becomes 0.101 and far 4136.96. Their ratio is unchanged, so the offset
  // shows the scale while m[2][2] would not.
  EXPECT_NEAR(viewport.projection.m[3][2], -0.101f * 4136.96f / (4136.96f - 0.101f), 1e-5f);
  viewport.clip = Matrix().Scaling(Vector(1, 1, 2));
  viewport.SetCameraToScreen(1.0f);
  EXPECT_NEAR(viewport.projection.m[2][2], 2 * 1.0000244f, 1e-5f);
}

TEST(Viewport, ResizingTheDeviceRectangleLeavesTheProjectionsAspect) {
  Viewport viewport = Sized(800, 600, 1, 100);
  viewport.x = 5;
  viewport.SetCameraToScreen(1);
  viewport.Resize(1024, 256);
  EXPECT_EQ(viewport.deviceWidth, 1024);
  EXPECT_EQ(viewport.x, 0);
  viewport.SetCameraToScreen(1);
  EXPECT_NEAR(viewport.projection.m[1][1], 800.0f / 600.0f, 1e-6f);
  // Only the logical size changes the aspect: 1024 / 256 = 4, where the resized device rectangle
  // alone still gave 800 / 600.
  viewport.width = 1024;
  viewport.height = 256;
  viewport.SetCameraToScreen(1);
  EXPECT_NEAR(viewport.projection.m[1][1], 4.0f, 1e-6f);

  // Before any size the projection is square instead of infinite.
  Viewport unsized;
  unsized.SetCameraToScreen(1);
  EXPECT_TRUE(std::isfinite(unsized.projection.m[1][1]));
}

TEST(Camera, AxesAtKnownAnglesLookDownMinusZAndTurnRightWithYaw) {
  struct Case {
    Vector angles;  // yaw, pitch, roll
    Vector right, up, forward;
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
      {{90, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
      {{180, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
      {{0, 0, 90}, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
  };
  // Positive pitch tips the view down, so at 90 forward is -y and up is -z. Positive roll leans
  // the camera to its right, so up becomes the old right and right points down.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angles.x << " " << c.angles.y << " " << c.angles.z);
    Camera camera;
    // An eye away from the origin makes the point checks below sensitive to the translation as
    // well as to the axes.
    camera.SetPosition(Vector(3, 4, 5));
    camera.SetRotation(c.angles);
    // The view matrix has to be rebuilt after the setters, before it is read.
    camera.InverseTransform();
    ExpectVector(camera.GetRightVector(), c.right.x, c.right.y, c.right.z);
    ExpectVector(camera.GetUpVector(), c.up.x, c.up.y, c.up.z);
    ExpectVector(camera.GetForwardVector(), c.forward.x, c.forward.y, c.forward.z);
    // The eye is camera space's origin; ten units ahead is ten units deep.
    ExpectVector(camera.GetViewMatrix().TransformPoint(Vector(3, 4, 5)), 0, 0, 0, 1e-4f);
    // Depth grows along the view direction, although an unturned camera looks down world -z; view
    // space is therefore mirrored against the world.
    ExpectVector(camera.GetViewMatrix().TransformPoint(Vector(3, 4, 5) + c.forward * 10), 0, 0, 10,
                 1e-4f);
  }
}

TEST(Camera, WorldToCameraUndoesTheOrientationUpToTheMirror) {
  for (const Vector angles : {Vector(30, -20, 0), Vector(-75, 40, 15)}) {
    Camera camera;
    camera.SetPosition(Vector(-2, 7, 1));
    camera.SetDispPosition(Vector(0.5f, 0, 0));
    camera.SetRotation(angles);
    camera.InverseTransform();
    // Despite its name, the result carries camera space to the world. Points are row vectors, so
    // the mirror acts first: (0, 0, -10) becomes (0, 0, 10), which the inverse view places ten
    // units ahead of the eye.
    ExpectMatrix(camera.WorldToCamera(),
                 Matrix().Scaling(Vector(1, 1, -1)) * camera.GetViewMatrix().Inverse());
    // The raw form leaves the displacement out.
    camera.SetDispPosition(Vector(0, 0, 0));
    // Until this call the view matrix still holds the old displacement, and its inverse would be
    // half a unit off in x.
    camera.InverseTransform();
    ExpectMatrix(camera.RawWorldToCamera(),
                 Matrix().Scaling(Vector(1, 1, -1)) * camera.GetViewMatrix().Inverse());
  }
}

TEST(Camera, DisplacementsShowAtOnceInTheEyeButInTheMatrixOnlyAfterARecompute) {
  Camera camera;
  camera.SetPosition(Vector(1, 2, 3));
  camera.InverseTransform();
  const Matrix before = camera.GetViewMatrix();
  camera.SetDispPosition(Vector(10, 0, 0));
  camera.SetDispRotation(Vector(5, 0, 0));
  // The plain getters add the displacement to the stored value (1 + 10 = 11), while the raw getter
  // returns the stored value alone.
  ExpectVector(camera.GetPosition(), 11, 2, 3);
  ExpectVector(camera.GetRawPosition(), 1, 2, 3);
  ExpectVector(camera.GetRotation(), 5, 0, 0);
  ExpectMatrix(camera.GetViewMatrix(), before, 0);
  camera.InverseTransform();
  ExpectVector(camera.GetViewMatrix().TransformPoint(Vector(11, 2, 3)), 0, 0, 0, 1e-4f);
}

TEST(Camera, LookAtBuildsTheDocumentedAxesAndSurvivesAPointStraightAbove) {
  Camera camera;
  camera.SetPosition(Vector(0, 0, 0));
  // LookAt sets the axes itself: they are read back below with no InverseTransform in between.
  camera.LookAt(Vector(10, 0, 0));
  // z points from the target back to the eye; right and up are those of a
  // camera turned toward the target (yaw 90).
  ExpectVector(camera.GetForwardVector(), -1, 0, 0);
  ExpectVector(camera.GetRightVector(), 0, 0, 1);
  ExpectVector(camera.GetUpVector(), 0, 1, 0);
  EXPECT_EQ(camera.GetViewMatrix().m[3][0], 0.0f);  // no translation

  for (const float height : {50.0f, -50.0f}) {
    // Straight above or below, the line of sight is parallel to world up, so the two have no
    // usable cross product to give a right axis. The expected right is the one that yaw 90 gives.
    camera.SetRotation(Vector(90, 0, 0));
    camera.LookAt(Vector(0, height, 0));
    const Vector right = camera.GetRightVector(), up = camera.GetUpVector(),
                 forward = camera.GetForwardVector();
    ExpectVector(forward, 0, height > 0 ? -1 : 1, 0);
    ExpectVector(right, 0, 0, 1);  // what yaw 90 gives
    // Up is held only to unit length and right angles with the other two axes, so its sign is left
    // open.
    EXPECT_NEAR(up.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(up.Dot(forward), 0.0f, 1e-5f);
    EXPECT_NEAR(up.Dot(right), 0.0f, 1e-5f);
  }
  // A target at the eye leaves the orientation alone.
  const Matrix before = camera.GetViewMatrix();
  // With the target at the eye the distance is zero and there is no direction to normalize.
  camera.LookAt(camera.GetPosition());
  ExpectMatrix(camera.GetViewMatrix(), before, 0);
}

TEST(Viewport, UpdateTakesTheCameraAndBoundsWhatItSeesBySixPlanes) {
  Camera camera;
  camera.SetPosition(Vector(100, 0, 0));
  camera.SetRotation(Vector(90, 0, 0));  // looking toward +x
  camera.SetFOV(90);
  camera.InverseTransform();
  Viewport viewport = Sized(800, 600, 0.1f, 4096.0f);
  // The projection is set between two updates, so the second runs with both camera and projection
  // in place; the planes checked below are those it leaves.
  viewport.Update(camera);
  viewport.SetCameraToScreen(1);
  viewport.Update(camera);
  // FX and FY belong to the class and not to a viewport, so they hold one screen size at a time.
  EXPECT_EQ(ScreenVertex::FX, 800.0f);
  EXPECT_EQ(ScreenVertex::FY, 600.0f);
  ExpectVector(viewport.eye, 100, 0, 0);
  ASSERT_EQ(viewport.frustum.count, 6);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(viewport.frustum.planes[i].normal.Length(), 1.0f, 1e-5f);

  // The eye is at x = 100, so near lies at 100.1 and far at 4196. Ten units ahead the view reaches
  // 10 to each side and 10 * 600 / 800 = 7.5 up, which is why z = 9 and y = 7 are seen but z = 11
  // and y = 8 are not.
  struct Case {
    Vector point;
    bool seen;
  } cases[] = {
      {{110, 0, 0}, true},      {{90, 0, 0}, false},     // ahead, behind
      {{100.05f, 0, 0}, false}, {{4000, 0, 0}, true},    // nearer than near, far inside
      {{4200, 0, 0}, false},    {{110, 0, 9}, true},     // past far, near the right edge
      {{110, 0, 11}, false},    {{110, 0, -11}, false},  // beyond the sides (90 degrees)
      {{110, 7, 0}, true},      {{110, 8, 0}, false},    // vertical: 10 * 3 / 4
  };
  for (const Case& c : cases)
    EXPECT_EQ(viewport.frustum.PointTest(c.point), c.seen)
        << c.point.x << " " << c.point.y << " " << c.point.z;
  // The planes' order: left, right, top, bottom, near, far.
  ExpectVector(viewport.frustum.planes[4].normal, -1, 0, 0);
  // Normals point out of the volume: looking toward +x, near faces back and far faces ahead. A
  // point that is seen lies behind all six planes.
  ExpectVector(viewport.frustum.planes[5].normal, 1, 0, 0);
  EXPECT_GT(viewport.frustum.planes[2].normal.y, 0);  // top faces up
}

}  // namespace
