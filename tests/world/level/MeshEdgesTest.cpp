// The level mesh's edges in the view's wireframe pass, drawn through the
// line renderer over the null renderer module from Bin/.

#include <gtest/gtest.h>

#include <vector>

#include "core/math/VertexTypes.h"
#include "tests/support/LineRenderFixture.h"
#include "world/level/WorldMesh.h"

namespace {

class MeshEdgesTest : public LineRenderFixture {};

TEST_F(MeshEdgesTest, TheEdgesArePlacedByTheMeshsOwnTransformAndSkipMissingVertices) {
  WorldMesh mesh;
  for (const Vector& p : {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}) {
    MeshVertex v{};
    v.position = p;
    mesh.vertices.Add(v);
  }
  // The second triangle names a vertex the mesh lacks.
  for (uint16_t i : {0, 1, 2, 0, 1, 7}) mesh.indices.Add(i);
  mesh.worldMatrix = render_detail::kIdentity;
  mesh.worldMatrix.m[3][0] = 5.0f;

  for (bool dynamic : {false, true}) {
    mesh.flags = dynamic ? mesh.flags | kMeshDynamic : mesh.flags & ~uint32_t(kMeshDynamic);
    record->ClearLog();
    record->draws.clear();
    mesh.DrawEdges(*lines, 0xFF0000);
    ASSERT_EQ(Draws(), (std::vector<Draw>{{kLineList, 0, 3}})) << "dynamic: " << dynamic;
    const Vector edges[6] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 0, 0),
                             Vector(0, 1, 0), Vector(0, 1, 0), Vector(0, 0, 0)};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(RingVertex(i), edges[i]) << i;
    EXPECT_EQ(record->draws[0].state.world.m[3][0], dynamic ? 5.0f : 0.0f);
    EXPECT_EQ(record->draws[0].state.states.blend, kBlendAdd);
    EXPECT_EQ(record->draws[0].state.states.testFlags, kStateColorWrite);
    EXPECT_EQ(record->draws[0].state.states.color, 0xFF0000u);
    // The identity afterwards.
    EXPECT_EQ(record->state.world.m[3][0], 0.0f);
  }

  // Without a ring nothing is drawn.
  lines->RenderCleanup();
  record->ClearLog();
  mesh.DrawEdges(*lines, 0xFF0000);
  EXPECT_TRUE(Draws().empty());
}

}  // namespace
