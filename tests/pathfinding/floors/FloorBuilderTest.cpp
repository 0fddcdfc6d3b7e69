// The floor builder: walkable triangles joined by shared edges into floors
// with their contours, in the walk maps' winding (AddFace) and from level
// meshes (AddMesh, the other winding); damaged meshes refused, -0.0 and 0.0
// one position, and contour walks around vertices shared by many
// triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pathfinding/floors/FloorBuilder.h"
#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "tests/support/HeapPeak.h"
#include "world/level/WorldMesh.h"

namespace {

using Points = std::vector<Vector>;

// The floors made of triangles given in the builder's winding.
Pathfinder2FloorSet Build(const std::vector<Points>& triangles, int angle = 45) {
  FloorBuilder builder;
  for (const Points& t : triangles) builder.AddFace(t[0], t[1], t[2], angle);
  Pathfinder2FloorSet set;
  EXPECT_TRUE(builder.BuildFloors(set));
  return set;
}

// The two walkable triangles of the unit square at (x, z) (y = 0).
void AddSquare(std::vector<Points>& out, float x, float z) {
  out.push_back({{x, 0, z}, {x + 1, 0, z}, {x, 0, z + 1}});
  out.push_back({{x + 1, 0, z}, {x + 1, 0, z + 1}, {x, 0, z + 1}});
}

TEST(FloorBuilder, OneTriangleGivesOneFloorWithItsContour) {
  const Pathfinder2FloorSet set = Build({{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}});
  ASSERT_EQ(set.Count(), 1);
  const Pathfinder2Floor& floor = set.floors[0];
  EXPECT_EQ(floor.vertices, (Points{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
  ASSERT_EQ(floor.contours.size(), 1u);
  EXPECT_EQ(floor.contours[0].points, (Points{{0, 0, 1}, {1, 0, 0}, {0, 0, 0}}));
  EXPECT_TRUE(floor.contours[0].orientation);
}

TEST(FloorBuilder, OnlyWalkableTrianglesAreTaken) {
  const float c30 = std::cos(0.5235988f), s30 = std::sin(0.5235988f);
  const float c60 = std::cos(1.0471976f), s60 = std::sin(1.0471976f);
  struct Case {
    const char* what;
    Points triangle;
    int floors;
  } cases[] = {
      {"the other winding", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, 0},
      {"vertical", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0},
      // Tilted about the z axis: x rises along the slope.
      {"tilted 30 degrees", {{0, 0, 0}, {c30, s30, 0}, {0, 0, 1}}, 1},
      {"tilted 60 degrees", {{0, 0, 0}, {c60, s60, 0}, {0, 0, 1}}, 0},
      {"a point", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Build({c.triangle}).Count(), c.floors) << c.what;
}

TEST(FloorBuilder, TrianglesSharingAnEdgeMakeOneFloor) {
  std::vector<Points> square;
  AddSquare(square, 0, 0);
  const Pathfinder2FloorSet set = Build(square);
  ASSERT_EQ(set.Count(), 1);
  EXPECT_EQ(set.floors[0].vertices.size(), 6u);
  ASSERT_EQ(set.floors[0].contours.size(), 1u);
  EXPECT_EQ(set.floors[0].contours[0].points.size(), 4u);
  EXPECT_TRUE(set.floors[0].contours[0].orientation);
  EXPECT_FLOAT_EQ(set.floors[0].GetArea(), 1.0f);
}

TEST(FloorBuilder, TrianglesWithoutASharedEdgeMakeTwoFloors) {
  // Touching at a corner only.
  const Pathfinder2FloorSet set =
      Build({{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {2, 0, 0}, {1, 0, 1}}});
  EXPECT_EQ(set.Count(), 2);
}

TEST(FloorBuilder, AThirdTriangleOnASharedEdgeIsLeftOut) {
  std::vector<Points> triangles;
  AddSquare(triangles, 0, 0);
  // On the diagonal (1,0,0)-(0,0,1) again, rising above it.
  triangles.push_back({{1, 0, 0}, {0, 0, 1}, {0.3f, 0.1f, 0.3f}});
  FloorBuilder builder;
  EXPECT_TRUE(builder.AddFace(triangles[0][0], triangles[0][1], triangles[0][2], 45));
  EXPECT_TRUE(builder.AddFace(triangles[1][0], triangles[1][1], triangles[1][2], 45));
  EXPECT_FALSE(builder.AddFace(triangles[2][0], triangles[2][1], triangles[2][2], 45));
  EXPECT_EQ(builder.TriangleCount(), 2);
  // Its new vertex stays.
  EXPECT_EQ(builder.VertexCount(), 5);
  Pathfinder2FloorSet set;
  ASSERT_TRUE(builder.BuildFloors(set));
  ASSERT_EQ(set.Count(), 1);
  EXPECT_EQ(set.floors[0].vertices.size(), 6u);
}

TEST(FloorBuilder, TheSameTriangleTwiceCountsOnce) {
  FloorBuilder builder;
  EXPECT_TRUE(builder.AddFace({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 45));
  EXPECT_FALSE(builder.AddFace({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 45));
  // Started at another corner: the same rotated triple.
  EXPECT_FALSE(builder.AddFace({1, 0, 0}, {0, 0, 1}, {0, 0, 0}, 45));
  EXPECT_EQ(builder.TriangleCount(), 1);
}

TEST(FloorBuilder, ASquareWithAHoleHasAnOuterContourAndAHole) {
  std::vector<Points> ring;
  for (int x = 0; x < 3; ++x)
    for (int z = 0; z < 3; ++z)
      if (x != 1 || z != 1) AddSquare(ring, float(x), float(z));
  const Pathfinder2FloorSet set = Build(ring);
  ASSERT_EQ(set.Count(), 1);
  const Pathfinder2Floor& floor = set.floors[0];
  ASSERT_EQ(floor.contours.size(), 2u);
  int outer = 0, holes = 0;
  for (const FloorContour& contour : floor.contours) {
    (contour.orientation ? outer : holes)++;
    EXPECT_EQ(contour.points.size(), contour.orientation ? 12u : 4u);
  }
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(holes, 1);
  EXPECT_TRUE(floor.ContainsPoint(Vector(0.5f, 0, 0.5f)));
  EXPECT_FALSE(floor.ContainsPoint(Vector(1.5f, 0, 1.5f)));
  EXPECT_FALSE(floor.ContainsPoint(Vector(4, 0, 1)));
}

TEST(FloorBuilder, MinusZeroAndZeroAreOnePosition) {
  FloorBuilder builder;
  builder.AddFace({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 45);
  builder.AddFace({1, 0, 0}, {1, 0, 1}, {-0.0f, -0.0f, 1}, 45);
  EXPECT_EQ(builder.VertexCount(), 4);
  EXPECT_EQ(builder.AddVertex(Vector(-0.0f, 0, -0.0f)), 0);
  Pathfinder2FloorSet set;
  ASSERT_TRUE(builder.BuildFloors(set));
  ASSERT_EQ(set.Count(), 1);
  EXPECT_EQ(set.floors[0].contours.size(), 1u);
}

TEST(FloorBuilder, AContourWalkPassesAVertexSharedByManyTriangles) {
  // A half disc of 300 triangles fanned around its centre, which lies on
  // the boundary: the walk from one straight edge to the other turns
  // through every triangle.
  const int fan = 300;
  FloorBuilder builder;
  const Vector centre(0, 0, 0);
  for (int k = 0; k < fan; ++k) {
    const float a0 = 3.1415927f * float(k) / fan, a1 = 3.1415927f * float(k + 1) / fan;
    const Vector p(10 * std::cos(a0), 0, 10 * std::sin(a0));
    const Vector q(10 * std::cos(a1), 0, 10 * std::sin(a1));
    if (!builder.AddFace(centre, p, q, 45)) {
      ASSERT_TRUE(builder.AddFace(centre, q, p, 45)) << k;
    }
  }
  // The centre's triangles and spokes are found again however many there
  // are: each triangle once more, or a third on a spoke, is refused.
  const int triangles = builder.TriangleCount(), edges = builder.EdgeCount();
  for (int k = 0; k < fan; ++k) {
    const float a0 = 3.1415927f * float(k) / fan, a1 = 3.1415927f * float(k + 1) / fan;
    const Vector p(10 * std::cos(a0), 0, 10 * std::sin(a0));
    const Vector q(10 * std::cos(a1), 0, 10 * std::sin(a1));
    EXPECT_FALSE(builder.AddFace(centre, p, q, 45) || builder.AddFace(centre, q, p, 45)) << k;
    if (k > 0) {
      // A flat triangle on the spoke to p, which two triangles share.
      const float middle = (a0 + a1) / 2;
      const Vector m(5 * std::cos(middle), 0, 5 * std::sin(middle));
      EXPECT_FALSE(builder.AddFace(centre, p, m, 45) || builder.AddFace(centre, m, p, 45)) << k;
    }
  }
  EXPECT_EQ(builder.TriangleCount(), triangles);
  EXPECT_EQ(builder.EdgeCount(), edges);
  Pathfinder2FloorSet set;
  ASSERT_TRUE(builder.BuildFloors(set));
  ASSERT_EQ(set.Count(), 1);
  ASSERT_EQ(set.floors[0].contours.size(), 1u);
  EXPECT_EQ(set.floors[0].contours[0].points.size(), size_t(fan + 2));
  EXPECT_TRUE(set.floors[0].contours[0].orientation);
}

TEST(FloorBuilder, TrianglesAndEdgesOfVerticesItDoesNotHaveAreRefused) {
  FloorBuilder builder;
  for (const Vector& v : {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 0, 1)}) builder.AddVertex(v);
  struct Case {
    int a, b, c;
  };
  for (const Case& k : {Case{0, -1, 1}, Case{0, 1, 3}, Case{0, 3, 1}, Case{7, 8, 9}}) {
    EXPECT_EQ(builder.AddTriangle(k.a, k.b, k.c), -1) << k.a << k.b << k.c;
    EXPECT_EQ(builder.AddEdge(k.b, k.c, 0, 0), -1) << k.b << k.c;
  }
  EXPECT_EQ(builder.TriangleCount(), 0);
  EXPECT_EQ(builder.EdgeCount(), 0);
  EXPECT_EQ(builder.AddTriangle(0, 1, 2), 0);
  EXPECT_EQ(builder.AddTriangle(0, 1, 2), -1);
  struct Slot {
    int triangle, slot;
  };
  for (const Slot& k : {Slot{-1, 0}, Slot{FloorBuilder::kMaxTriangles, 0}, Slot{0, -1}, Slot{0, 3}})
    EXPECT_EQ(builder.AddEdge(1, 0, k.triangle, k.slot), -1) << k.triangle << " " << k.slot;
  EXPECT_EQ(builder.EdgeCount(), 0);
  EXPECT_EQ(builder.AddEdge(1, 0, 0, 0), 0);
  EXPECT_EQ(builder.AddEdge(0, 1, 1, 2), 0);
  EXPECT_EQ(builder.AddEdge(0, 1, 2, 1), -1) << "a third triangle on the edge";
}

TEST(FloorBuilder, TrianglesOrEdgesAddedOneAtATimeAreNotBuilt) {
  // AddTriangle and AddEdge fill the tables without joining a triangle to
  // its edges, so a build over them has nothing to walk (it read edges and
  // triangles that were not there).
  struct Case {
    const char* what;
    bool triangle, edge;
  };
  for (const Case& k : {Case{"a triangle", true, false}, Case{"an edge", false, true},
                        Case{"both", true, true}}) {
    FloorBuilder builder;
    ASSERT_TRUE(builder.AddFace({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 45));
    const int far[3] = {builder.AddVertex({5, 0, 5}), builder.AddVertex({6, 0, 5}),
                        builder.AddVertex({5, 0, 6})};
    if (k.triangle) {
      ASSERT_EQ(builder.AddTriangle(far[0], far[1], far[2]), 1) << k.what;
    }
    // A second triangle, one that is not there, on the face's first edge;
    // then a face on an edge whose one triangle is not there.
    if (k.edge) {
      ASSERT_EQ(builder.AddEdge(0, 1, 7, 1), 0) << k.what;
      ASSERT_EQ(builder.AddEdge(far[0], far[2], 9, 2), 3) << k.what;
      EXPECT_TRUE(builder.AddFace({5, 0, 5}, {5, 0, 6}, {4, 0, 5}, 45)) << k.what;
    }
    Pathfinder2FloorSet set;
    EXPECT_FALSE(builder.BuildFloors(set)) << k.what;
    EXPECT_EQ(set.Count(), 0) << k.what;
    EXPECT_STRNE(builder.Error(), "") << k.what;
    builder.Reset();
    ASSERT_TRUE(builder.AddFace({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 45));
    EXPECT_TRUE(builder.BuildFloors(set)) << k.what;
    EXPECT_EQ(set.Count(), 1) << k.what;
  }
}

TEST(FloorBuilder, HashFoldsTheTopBitsBack) {
  EXPECT_EQ(FloorBuilder::Hash("", 0), 0u);
  const unsigned char one[] = {1};
  EXPECT_EQ(FloorBuilder::Hash(one, 1), 1u);
  const unsigned char two[] = {0x12, 0x34};
  EXPECT_EQ(FloorBuilder::Hash(two, 2), 0x154u);
  // Eight bytes of 0xFF: the top nibble is folded in from the eighth on.
  const unsigned char many[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint32_t h = 0;
  for (unsigned char b : many) {
    h = (h << 4) + b;
    if (const uint32_t g = h & 0xF0000000u) h ^= g >> 24;
  }
  EXPECT_EQ(FloorBuilder::Hash(many, 8), h);
}

// A level mesh of the given triangles, in the mesh's own winding.
WorldMesh* MeshOf(const std::vector<Points>& triangles) {
  auto* mesh = new WorldMesh;
  for (const Points& t : triangles)
    for (const Vector& p : t) {
      mesh->indices.Add(uint16_t(mesh->vertices.Size()));
      MeshVertex v{};
      v.position = p;
      mesh->vertices.Add(v);
    }
  return mesh;
}

TEST(FloorBuilder, MeshesGiveFloorsSeenFromAbove) {
  // A floor seen from above and a ceiling seen from below, as the level
  // tool winds them.
  std::unique_ptr<WorldMesh> floor(MeshOf({{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}}));
  std::unique_ptr<WorldMesh> ceiling(MeshOf({{{0, 3, 0}, {1, 3, 0}, {0, 3, 1}}}));
  FloorBuilder builder;
  ASSERT_TRUE(builder.AddMesh(*floor, 45));
  ASSERT_TRUE(builder.AddMesh(*ceiling, 45));
  Pathfinder2FloorSet set;
  ASSERT_TRUE(builder.BuildFloors(set));
  ASSERT_EQ(set.Count(), 1);
  EXPECT_EQ(set.floors[0].vertices[0].y, 0.0f);
  ASSERT_EQ(set.floors[0].contours.size(), 1u);
  EXPECT_TRUE(set.floors[0].contours[0].orientation);
}

TEST(FloorBuilder, AMeshIndexPastItsVerticesRefusesTheBuild) {
  std::unique_ptr<WorldMesh> good(MeshOf({{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}}));
  std::unique_ptr<WorldMesh> bad(MeshOf({{{5, 0, 0}, {5, 0, 1}, {6, 0, 0}}}));
  bad->indices[2] = 3;
  FloorBuilder builder;
  ASSERT_TRUE(builder.AddMesh(*good, 45));
  EXPECT_FALSE(builder.AddMesh(*bad, 45));
  EXPECT_EQ(builder.TriangleCount(), 1);
  Pathfinder2FloorSet set;
  set.floors.emplace_back();
  EXPECT_FALSE(builder.BuildFloors(set));
  EXPECT_EQ(set.Count(), 1);
  EXPECT_STRNE(builder.Error(), "");
  builder.Reset();
  EXPECT_TRUE(builder.BuildFloors(set));
}

// A builder kept between builds (as the editor keeps it) forgets the last
// build's floors: its flood marks and boundary list start afresh.
TEST(FloorBuilder, ABuildAfterResetIsThatOfANewBuilder) {
  std::vector<Points> ring, strip;
  for (int x = 0; x < 3; ++x)
    for (int z = 0; z < 3; ++z)
      if (x != 1 || z != 1) AddSquare(ring, float(x), float(z));
  AddSquare(ring, 9, 9);
  for (int x = 0; x < 4; ++x) AddSquare(strip, float(x), 0);
  FloorBuilder builder;
  for (const Points& t : ring) builder.AddFace(t[0], t[1], t[2], 45);
  Pathfinder2FloorSet first;
  ASSERT_TRUE(builder.BuildFloors(first));
  ASSERT_EQ(first.Count(), 2);
  builder.Reset();
  for (const Points& t : strip) builder.AddFace(t[0], t[1], t[2], 45);
  Pathfinder2FloorSet again;
  ASSERT_TRUE(builder.BuildFloors(again));
  const Pathfinder2FloorSet fresh = Build(strip);
  ASSERT_EQ(again.Count(), 1);
  ASSERT_EQ(fresh.Count(), 1);
  EXPECT_EQ(again.floors[0].vertices, fresh.floors[0].vertices);
  ASSERT_EQ(again.floors[0].contours.size(), 1u);
  ASSERT_EQ(fresh.floors[0].contours.size(), 1u);
  EXPECT_EQ(again.floors[0].contours[0].points, fresh.floors[0].contours[0].points);
}

TEST(FloorBuilder, ManySmallMeshesAreAddedWithoutCopyingTheListsEachTime) {
  // A level of many small meshes: each mesh made room for itself alone, so
  // every mesh copied all the lists before it (4,000 meshes made over
  // 400 MB of lists to hold 2 MB).
  const int count = 4000;
  std::vector<std::unique_ptr<WorldMesh>> meshes;
  for (int k = 0; k < count; ++k) {
    const float x = float(k);
    meshes.emplace_back(MeshOf({{{x, 0, 0}, {x, 0, 1}, {x + 1, 0, 0}},
                                {{x + 1, 0, 0}, {x, 0, 1}, {x + 1, 0, 1}}}));
  }
  FloorBuilder builder;
  HeapPeak heap;
  for (const auto& mesh : meshes) ASSERT_TRUE(builder.AddMesh(*mesh, 45));
  const size_t made = heap.Made();
  EXPECT_EQ(builder.TriangleCount(), 2 * count);
  EXPECT_LT(made, size_t(16) << 20);
  Pathfinder2FloorSet set;
  ASSERT_TRUE(builder.BuildFloors(set));
  ASSERT_EQ(set.Count(), 1);
  EXPECT_EQ(set.floors[0].contours.size(), 1u);
}

TEST(FloorBuilder, AMeshWithoutWalkableTrianglesGivesNoFloor) {
  std::unique_ptr<WorldMesh> wall(MeshOf({{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}}));
  FloorBuilder builder;
  ASSERT_TRUE(builder.AddMesh(*wall, 45));
  Pathfinder2FloorSet set;
  ASSERT_TRUE(builder.BuildFloors(set));
  EXPECT_EQ(set.Count(), 0);
}

}  // namespace
