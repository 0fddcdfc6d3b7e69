// Cutting meshes along planes: polygons classified and split (crossings
// interpolated, exact on axis planes, degenerate and overfull cuts
// refused), meshes split whole and turned back into triangles.
#include <gtest/gtest.h>

#include <cmath>

#include "world/glass/PolygonalMesh.h"
#include "world/level/WorldMesh.h"

namespace {

MeshVertex At(float x, float y, float z, float u = 0, float v = 0) {
  return MeshVertex(Vector(x, y, z), Vector(0, 0, 1), TexCoord(u, v));
}

ConvexMeshPolygon Polygon(std::initializer_list<MeshVertex> corners) {
  ConvexMeshPolygon polygon;
  for (const MeshVertex& v : corners) polygon += v;
  return polygon;
}

// A square of side 2 centred on the origin in the plane z = 0.
ConvexMeshPolygon Square() {
  return Polygon({At(-1, -1, 0, 0, 0), At(1, -1, 0, 1, 0), At(1, 1, 0, 1, 1), At(-1, 1, 0, 0, 1)});
}

TEST(ConvexMeshPolygonTest, ClassifyTellsOnFrontBehindAndCrossing) {
  const Plane xIsZero(1, 0, 0, 0);
  const struct {
    ConvexMeshPolygon polygon;
    int expected;
  } cases[] = {
      {ConvexMeshPolygon(), ConvexMeshPolygon::kOnPlane},
      {Polygon({At(0, 0, 0), At(0.0005f, 1, 0), At(-0.0005f, 0, 1)}), ConvexMeshPolygon::kOnPlane},
      {Polygon({At(0, 0, 0), At(1, 1, 0), At(2, 0, 1)}), ConvexMeshPolygon::kInFront},
      {Polygon({At(0, 0, 0), At(-1, 1, 0), At(-2, 0, 1)}), ConvexMeshPolygon::kBehind},
      {Square(), ConvexMeshPolygon::kCrossing},
  };
  for (const auto& c : cases) EXPECT_EQ(c.polygon.Classify(xIsZero, 0.001f), c.expected);
}

TEST(ConvexMeshPolygonTest, SplitInterpolatesCrossingsAndSharesVerticesOnThePlane) {
  // One vertex on the plane x = 0, one in front, one behind: two triangles
  // sharing the vertex on the plane and the crossing.
  const ConvexMeshPolygon triangle = Polygon({At(0, 1, 0, 0.5f, 1), At(1, -1, 0, 1, 0),
                                              At(-1, -1, 0, 0, 0)});
  ConvexMeshPolygon front, back;
  ASSERT_EQ(triangle.Split(Plane(1, 0, 0, 0), front, back, 0.001f), ConvexMeshPolygon::kSplit);
  ASSERT_EQ(front.Count(), 3);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(front[0].position, Vector(0, 1, 0));
  EXPECT_EQ(front[2].position, Vector(0, -1, 0));
  EXPECT_FLOAT_EQ(front[2].tex.u, 0.5f);
  EXPECT_EQ(back[0].position, Vector(0, 1, 0));
  EXPECT_EQ(back[1].position, Vector(0, -1, 0));
  EXPECT_EQ(back[2].position, Vector(-1, -1, 0));

  // The tag goes to both halves; a crossing on an axis plane lies exactly
  // on it, normals stay unit length.
  ConvexMeshPolygon square = Polygon({At(4, 0, 0), At(6.3f, 0, 0), At(6.3f, 1, 0), At(4, 1, 0)});
  square.tag = 7;
  ASSERT_EQ(square.Split(Plane(1, 0, 0, 5), front, back, 0.001f), ConvexMeshPolygon::kSplit);
  EXPECT_EQ(front.tag, 7);
  EXPECT_EQ(back.tag, 7);
  for (const ConvexMeshPolygon* half : {&front, &back})
    for (int i = 0; i < half->Count(); ++i) {
      const float x = (*half)[i].position.x;
      EXPECT_TRUE(x == 4.0f || x == 6.3f || x == 5.0f) << x;
      EXPECT_NEAR((*half)[i].normal.Length(), 1.0f, 1e-6f);
    }
}

TEST(ConvexMeshPolygonTest, SplitCopiesWholePolygonsAndRefusesDegenerateOrOverfullHalves) {
  ConvexMeshPolygon front, back;
  // Touching the plane at one vertex, the rest in front: whole to the front.
  const ConvexMeshPolygon touching = Polygon({At(0, 0, 0), At(1, 1, 0), At(1, -1, 0)});
  EXPECT_EQ(touching.Split(Plane(1, 0, 0, 0), front, back, 0.001f), ConvexMeshPolygon::kInFront);
  EXPECT_EQ(front.Count(), 3);
  EXPECT_EQ(back.Count(), 0);
  // In the plane: whole to the back.
  EXPECT_EQ(Square().Split(Plane(0, 0, 1, 0), front, back, 0.001f), ConvexMeshPolygon::kBehind);
  EXPECT_EQ(back.Count(), 4);

  // A full polygon whose cut would give one side a 33rd vertex fails.
  ConvexMeshPolygon round;
  for (int i = 0; i < ConvexMeshPolygon::MaxPolyVerts + 1; ++i) {
    const float a = float(i) * 6.2831853f / float(ConvexMeshPolygon::MaxPolyVerts);
    round += At(std::cos(a), std::sin(a), 0);
  }
  EXPECT_EQ(round.Count(), ConvexMeshPolygon::MaxPolyVerts) << "a 33rd vertex is ignored";
  EXPECT_EQ(round.Split(Plane(1, 0, 0, 0.99f), front, back, 0.001f),
            ConvexMeshPolygon::kDegenerate);
  EXPECT_EQ(round.Split(Plane(1, 0, 0, 0.5f), front, back, 0.001f), ConvexMeshPolygon::kSplit);

  ConvexMeshPolygon reversed = Square();
  reversed.Reverse();
  EXPECT_EQ(reversed[0].position, Vector(-1, 1, 0));
  EXPECT_EQ(reversed[3].position, Vector(-1, -1, 0));
}

// Two quadrilaterals side by side as a mesh of four triangles.
WorldMesh TwoQuads() {
  WorldMesh mesh;
  for (float x0 : {0.0f, 2.0f}) {
    const uint16_t k = uint16_t(mesh.vertices.Size());
    mesh.vertices.Add(At(x0, 0, 0));
    mesh.vertices.Add(At(x0 + 2, 0, 0));
    mesh.vertices.Add(At(x0 + 2, 1, 0));
    mesh.vertices.Add(At(x0, 1, 0));
    for (int i : {0, 1, 2, 0, 2, 3}) mesh.indices.Add(uint16_t(k + i));
  }
  mesh.groups.Resize(1);
  mesh.groups[0].primitiveCount = 4;
  return mesh;
}

TEST(PolygonalMeshTest, MeshesSplitWholeAndComeBackAsFans) {
  WorldMesh source = TwoQuads();
  PolygonalMesh mesh(source);
  ASSERT_EQ(mesh.Count(), 4);
  EXPECT_EQ(mesh.Box().min, Vector(0, 0, 0));
  EXPECT_EQ(mesh.Box().max, Vector(4, 1, 0));

  PolygonalMesh back, front;
  ASSERT_EQ(mesh.Split(Plane(1, 0, 0, 1), back, front), PolygonalMesh::kSplit);
  EXPECT_EQ(back.Box().max.x, 1.0f);
  EXPECT_EQ(front.Box().min.x, 1.0f);
  EXPECT_EQ(mesh.Split(Plane(1, 0, 0, 10), back, front), PolygonalMesh::kFrontEmpty);
  EXPECT_EQ(mesh.Split(Plane(1, 0, 0, -10), back, front), PolygonalMesh::kBackEmpty);
  EXPECT_EQ(PolygonalMesh().Split(Plane(1, 0, 0, 0), back, front), PolygonalMesh::kBackEmpty);
  // A mesh lying in the plane goes behind it.
  EXPECT_EQ(mesh.Split(Plane(0, 0, 1, 0), back, front), PolygonalMesh::kFrontEmpty);
  EXPECT_EQ(back.Count(), 4);

  // Two quadrilaterals: four triangles, twelve vertices of their own.
  PolygonalMesh quads;
  quads.Add(Polygon({At(0, 0, 0), At(2, 0, 0), At(2, 1, 0), At(0, 1, 0)}));
  quads.Add(Polygon({At(2, 0, 0), At(4, 0, 0), At(4, 1, 0), At(2, 1, 0)}));
  source.stripIndices.Add(0);
  ASSERT_TRUE(quads.CreateMesh(source));
  EXPECT_EQ(source.vertices.Size(), 12);
  ASSERT_EQ(source.indices.Size(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(source.indices[i], i);
  EXPECT_EQ(source.stripIndices.Size(), 0);
  EXPECT_EQ(source.groups[0].primitiveCount, 4);
  EXPECT_EQ(source.vertices[3].position, Vector(0, 0, 0)) << "the second triangle's fan corner";
}

TEST(PolygonalMeshTest, ATriangleIndexPastTheVerticesIsSkipped) {
  WorldMesh source = TwoQuads();
  source.indices[4] = 99;
  EXPECT_EQ(PolygonalMesh(source).Count(), 3);
}

}  // namespace
