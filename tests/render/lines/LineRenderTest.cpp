// The line renderer over the null renderer module from Bin/: its ring of
// device vertices, batches, render states and the geometry it writes (read
// back from the null device's buffer).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math/ConvexPolygon.h"
#include "core/math/VertexTypes.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/lines/LineRender.h"
#include "scene/view/View.h"
#include "tests/support/LineRenderFixture.h"

namespace {

class LineRenderTest : public LineRenderFixture {};

TEST_F(LineRenderTest, TheRingIsOneBufferOf1024PositionOnlyVertices) {
  const NullBuffer* ring = record->Buffer(lines->buffer);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->format, 2);
  EXPECT_EQ(ring->count, 1024);
  EXPECT_EQ(ring->stride, 12);
  // It goes with the graphics device (and is made again for a new device).
  const int buffer = lines->buffer;
  lines->RenderCleanup();
  EXPECT_EQ(lines->buffer, -1);
  EXPECT_EQ(record->Buffer(buffer), nullptr);
  lines->DrawLine(Vector(0, 0, 0), Vector(1, 1, 1), 0xFF, true);
  EXPECT_TRUE(Draws().empty());  // no ring, nothing drawn
}

TEST_F(LineRenderTest, AReservationThatDoesNotFitBehindTheCursorStartsAtVertexZero) {
  lines->cursor = 1000;
  lines->DrawBox(BoundingBox(Vector(0, 0, 0), Vector(10, 20, 30)), 0x123456);
  EXPECT_EQ(Draws(), (std::vector<Draw>{{kLineList, 0, 24}}));
  EXPECT_EQ(lines->start, 0);
  EXPECT_EQ(lines->cursor, 48);
  // The corner marks: 0.3 of each edge from the corner (0, 0, 0).
  EXPECT_EQ(RingVertex(0), Vector(0, 0, 0));
  EXPECT_EQ(RingVertex(1), Vector(3, 0, 0));
  EXPECT_EQ(RingVertex(3), Vector(0, 6, 0));
  EXPECT_EQ(RingVertex(5), Vector(0, 0, 9));
  EXPECT_EQ(States().testFlags, kStateDepthTest | kStateColorWrite);
  EXPECT_EQ(States().color, 0x123456u);
  EXPECT_EQ(States().cull, kCullCounterClockwise);
}

TEST_F(LineRenderTest, ExactlyTheRingFitsAndTheNextReservationWrapsAndTooMuchIsRefused) {
  EXPECT_NE(lines->Reserve(1024), nullptr);
  record->state.streamCount = 0;
  graphics->device->UnlockVertexBuffer(lines->buffer);
  EXPECT_EQ(lines->start, 0);
  EXPECT_EQ(lines->cursor, 1024);
  EXPECT_NE(lines->Reserve(2), nullptr);
  graphics->device->UnlockVertexBuffer(lines->buffer);
  EXPECT_EQ(lines->start, 0);
  EXPECT_EQ(lines->cursor, 2);
  // More than the ring, or nothing, is refused and moves nothing.
  EXPECT_EQ(lines->Reserve(1025), nullptr);
  EXPECT_EQ(lines->Reserve(0), nullptr);
  EXPECT_EQ(lines->cursor, 2);
  EXPECT_EQ(lines->start, 0);
}

TEST_F(LineRenderTest, TheCameraPositionIsTheActiveViewsAndNothingWithoutOne) {
  graphics->GetActiveView()->GetCamera().SetPosition(Vector(1, 2, 3));
  Vector eye(9, 9, 9);
  ASSERT_TRUE(lines->CameraPosition(eye));
  EXPECT_EQ(eye, Vector(1, 2, 3));
  // No active view, or a renderer never bound to a graphics device: the
  // position is left as it was.
  graphics->SetViewAsActive(nullptr);
  eye = Vector(9, 9, 9);
  EXPECT_FALSE(lines->CameraPosition(eye));
  LineRender unbound;
  EXPECT_FALSE(unbound.CameraPosition(eye));
  EXPECT_EQ(eye, Vector(9, 9, 9));
  EXPECT_TRUE(lines->Ready());
  EXPECT_FALSE(unbound.Ready());
}

TEST_F(LineRenderTest, WireframesGoOutInWholeBufferBatchesOfWholeTriangles) {
  DynamicArray<MeshVertex> vertices;
  for (int i = 0; i < 171 * 3; ++i) {
    MeshVertex v{};
    v.position = Vector(float(i), 0, 0);
    vertices.Add(v);
  }
  lines->cursor = 500;
  Matrix placement = render_detail::kIdentity;
  placement.m[3][1] = 5.0f;
  lines->DrawWireframe(vertices, placement, 0xFF);
  EXPECT_EQ(Draws(), (std::vector<Draw>{{kLineList, 0, 510}, {kLineList, 0, 3}}));
  EXPECT_EQ(lines->cursor, 500);  // batches leave the ring's cursor alone
  // The last batch: the edges of triangle 170 from vertex 0.
  EXPECT_EQ(RingVertex(0), Vector(510, 0, 0));
  EXPECT_EQ(RingVertex(1), Vector(511, 0, 0));
  EXPECT_EQ(RingVertex(5), Vector(510, 0, 0));
  // Drawn placed, identity afterwards.
  EXPECT_EQ(record->state.world.m[3][1], 0.0f);
  EXPECT_EQ(States().blend, kBlendAdd);
}

TEST_F(LineRenderTest, ShapesWriteTheirDocumentedVertices) {
  // A sphere without a centre lies around the origin: three circles.
  lines->DrawSphere(2.0f, 0xFF, nullptr, false);
  EXPECT_EQ(Draws(), (std::vector<Draw>{{kLineList, 0, 96}}));
  EXPECT_EQ(States().testFlags, kStateColorWrite);
  for (int i = 0; i < 192; ++i) EXPECT_NEAR(RingVertex(i).Length(), 2.0f, 1e-5f) << i;
  EXPECT_EQ(RingVertex(63), RingVertex(0));  // each circle closes

  // A line: identity world matrix, depth tested and written.
  record->ClearLog();
  Matrix moved = render_detail::kIdentity;
  moved.m[3][0] = 7;
  graphics->device->SetWorldMatrix(&moved);
  lines->DrawLine(Vector(1, 2, 3), Vector(4, 5, 6), 0xFF00FF00, true);
  EXPECT_EQ(Draws(), (std::vector<Draw>{{kLineList, 192, 1}}));
  EXPECT_EQ(record->state.world.m[3][0], 0.0f);
  EXPECT_EQ(States().testFlags, kStateDepthTest | kStateDepthWrite | kStateColorWrite);
  EXPECT_EQ(RingVertex(193), Vector(4, 5, 6));

  // A polygon's edges, the last back to the first; a fan of its face.
  record->ClearLog();
  ConvexPolygon square;
  square += Vector(0, 0, 0);
  square += Vector(1, 0, 0);
  square += Vector(1, 1, 0);
  square += Vector(0, 1, 0);
  lines->DrawPoly(square, 1);
  lines->DrawFilledPoly(square, 1);
  EXPECT_EQ(Draws(), (std::vector<Draw>{{kLineList, 194, 4}, {kTriangleFan, 202, 2}}));
  EXPECT_EQ(RingVertex(201), Vector(0, 0, 0));

  // The light gizmo: twelve arrows of six vertices, each drawn alone.
  record->ClearLog();
  lines->DrawDirLight(1, Vector(0, 0, 0), Vector(0, -2, 0));
  const std::vector<Draw> arrows = Draws();
  ASSERT_EQ(arrows.size(), 12u);
  EXPECT_EQ(arrows[0], (Draw{kLineStrip, 206, 5}));
  // The shaft starts one unit behind the base point, against the direction.
  EXPECT_NEAR(RingVertex(206).y, 1.0f, 1e-6f);

  // The plane: two faces of opposite winding, green and red.
  record->ClearLog();
  lines->DrawPlane(Plane(Vector(0, 1, 0), 2.0f));
  EXPECT_EQ(Draws().size(), 2u);
  EXPECT_EQ(States().color, 0x007F0000u);
  const int last = lines->start;
  EXPECT_NEAR(RingVertex(last).y, 2.0f, 1e-6f);
}

}  // namespace
