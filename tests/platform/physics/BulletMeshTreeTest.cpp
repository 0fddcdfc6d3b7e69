/*
 * Saves a mesh's triangle tree to bytes, loads it back over the same triangles and checks that
 * rays get identical answers, then that damaged bytes are refused or at least can be walked.
 * Terrain supplies the triangles, SavedTree the good bytes, PutInt and GetInt edit fields at fixed
 * offsets, and CastFan walks a tree by casting rays through it. The tests after those check ray,
 * triangle and compound shapes, hull building and the mass of a triangular plate against values
 * worked out by hand. The tests build their own meshes and worlds, so they share no state beyond
 * what Kit() holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/platform/physics/KitTestSupport.h"

namespace {

// A bumpy terrain of cells x cells squares, two triangles each.
struct Terrain {
  std::vector<Vector> vertices;
  std::vector<uint32_t> indices;
  // Vertices lie row by row along x, cells + 1 to a row, centred on the origin. 6 cells give 49
  // vertices and 72 triangles, 16 cells give 289 and 512.
  explicit Terrain(int cells, float bump = 0.3f) {
    const float half = cells * 0.5f;
    for (int z = 0; z <= cells; ++z)
      for (int x = 0; x <= cells; ++x)
        vertices.push_back(Vector(x - half, bump * std::sin(x * 0.9f) * std::cos(z * 0.7f), z - half));
    for (int z = 0; z < cells; ++z)
      for (int x = 0; x < cells; ++x) {
        const uint32_t a = z * (cells + 1) + x, b = a + 1, c = a + cells + 1, d = c + 1;
        // The square is split along b-c, and both triangles are wound so that their normals point
        // up (+y).
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
  }
  // The description points into this terrain's vectors, so the terrain must outlive it and must
  // not grow while it is in use.
  KitMeshDesc Desc() const {
    KitMeshDesc desc;
    desc.vertices = vertices.data();
    desc.vertexCount = int(vertices.size());
    desc.indices = indices.data();
    desc.indexSize = 4;
    desc.triangleStride = 12;
    desc.triangleCount = int(indices.size() / 3);
    return desc;
  }
};

// Casts a fan of rays at a mesh body and lists what each hit.
std::vector<KitRayHit> CastFan(KitMeshShape& mesh) {
  KitBodyDesc desc;
  desc.shape = &mesh;
  desc.motion = KitMotion::Fixed;
  KitRef<KitBody> body = Kit().CreateBody(desc);
  std::vector<KitRayHit> hits;
  for (int i = 0; i < 200; ++i) {
    // 20 columns of 10 rows: u runs from -9 to 8.1 and v from -8 to 7.3. The rays slant, so they
    // cross the tree's boxes at differing angles.
    const float u = float(i % 20) * 0.9f - 9, v = float(i / 20) * 1.7f - 8;
    KitRayHit hit;
    body->CastRay(Vector(u, 5, v), Vector(u * 0.5f + 1, -5, v - 2), hit);
    // Misses are listed too, so entry i is the same ray in any two fans and they can be compared
    // one to one.
    hits.push_back(hit);
  }
  return hits;
}

std::vector<uint8_t> SavedTree(const Terrain& terrain) {
  KitRef<KitMeshShape> mesh = Kit().CreateMesh(terrain.Desc());
  std::vector<uint8_t> bytes;
  // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function that
  // returns a value.
  EXPECT_TRUE(Kit().SaveMeshTree(*mesh, bytes));
  return bytes;
}

// Nodes start here, 16 bytes apart. The header fields the tests touch are the version at 0,
// triangle count at 4, bounds' min at 8 and max at 20, quantisation at 32, node count at 44 and
// subtree count at 48.
constexpr size_t kHeader = 52;

// Copies in the machine's own byte order, and by memcpy because the bytes are not int objects. The
// caller keeps at + 4 within the vector.
void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  std::memcpy(&bytes[at], &value, 4);
}
int32_t GetInt(const std::vector<uint8_t>& bytes, size_t at) {
  int32_t value;
  std::memcpy(&value, &bytes[at], 4);
  return value;
}

TEST(KitMeshTree, ATreeReadBackAnswersRaysAsTheTreeBuiltFresh) {
  ReportScope scope;
  const Terrain terrain(16);
  KitRef<KitMeshShape> built = Kit().CreateMesh(terrain.Desc());
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Kit().SaveMeshTree(*built, bytes));
  // Header, then 2 n - 1 nodes for n triangles.
  const int triangles = terrain.Desc().triangleCount;
  // A binary tree with n leaves has n - 1 inner nodes: 512 triangles make 1023 nodes.
  EXPECT_EQ(GetInt(bytes, 44), 2 * triangles - 1);
  KitRef<KitMeshShape> loaded = Kit().CreateMeshWithTree(terrain.Desc(), bytes);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetTriangles().size(), size_t(triangles));
  // The tree read back saves to the same bytes.
  std::vector<uint8_t> again;
  ASSERT_TRUE(Kit().SaveMeshTree(*loaded, again));
  EXPECT_EQ(again, bytes);

  const std::vector<KitRayHit> fresh = CastFan(*built), cached = CastFan(*loaded);
  int hitCount = 0;
  for (size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(fresh[i].shapeKey, cached[i].shapeKey) << i;
    // Compared exactly, not within a tolerance: the same tree over the same triangles must do the
    // same arithmetic.
    EXPECT_EQ(fresh[i].fraction, cached[i].fraction) << i;
    hitCount += fresh[i].shapeKey >= 0;
  }
  // Guards against two fans that agree because they both miss. The row at v = -8 crosses height 0
  // at z = -9, beyond the terrain's edge at -8, so not all 200 can hit.
  EXPECT_GT(hitCount, 150);
  EXPECT_TRUE(scope.reports->entries.empty());
}

TEST(KitMeshTree, BytesThatAreNotAWholeTreeOfTheseTrianglesAreRefused) {
  ReportScope scope;
  const Terrain terrain(6);
  const std::vector<uint8_t> good = SavedTree(terrain);
  const int triangles = terrain.Desc().triangleCount;
  const size_t firstNode = kHeader;
  // For 72 triangles there are 143 nodes, so the last is node 142, at 52 + 16 * 142 = 2324. Being
  // last in depth-first order, it is a leaf.
  const size_t lastNode = kHeader + 16 * size_t(2 * triangles - 2);
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing: the offsets come in as arguments,
    // and 71 and 72 below are written out for a terrain of 6 cells. They must change with its
    // size.
    void (*spoil)(std::vector<uint8_t>&, size_t first, size_t last);
  } cases[] = {
      {"version", [](std::vector<uint8_t>& b, size_t, size_t) { b[0] = 2; }},
      {"triangle count", [](std::vector<uint8_t>& b, size_t, size_t) { PutInt(b, 4, 71); }},
      {"node count past the bytes",
       [](std::vector<uint8_t>& b, size_t, size_t) { PutInt(b, 44, GetInt(b, 44) + 1); }},
      {"no nodes", [](std::vector<uint8_t>& b, size_t, size_t) { PutInt(b, 44, 0); }},
      {"negative subtree count", [](std::vector<uint8_t>& b, size_t, size_t) { PutInt(b, 48, -1); }},
      {"bounds not a number",
       [](std::vector<uint8_t>& b, size_t, size_t) {
         // Comparisons with NaN are false, so a bare test for max below min would not catch this
         // one.
         const float nan = std::nanf("");
         std::memcpy(&b[8], &nan, 4);
       }},
      {"max below min",
       [](std::vector<uint8_t>& b, size_t, size_t) {
         float min;
         std::memcpy(&min, &b[8], 4);
         const float max = min - 1;
         std::memcpy(&b[20], &max, 4);
       }},
      {"quantisation past 16 bits",
       [](std::vector<uint8_t>& b, size_t, size_t) {
         float q;
         std::memcpy(&q, &b[32], 4);
         // If the scale spread the bounds over, say, 65533 steps, one percent more would give
         // 66188, past the 65535 that 16 bits hold.
         q *= 1.01f;
         std::memcpy(&b[32], &q, 4);
       }},
      {"root escape of zero", [](std::vector<uint8_t>& b, size_t first, size_t) { PutInt(b, first + 12, 0); }},
      {"root escape past the end",
       [](std::vector<uint8_t>& b, size_t first, size_t) {
         // An inner node's last int is minus the number of nodes in its subtree, itself included.
         // The root's is -143, so this makes it claim 144.
         PutInt(b, first + 12, GetInt(b, first + 12) - 1);
       }},
      {"root escape short of the end",
       [](std::vector<uint8_t>& b, size_t first, size_t) {
         PutInt(b, first + 12, GetInt(b, first + 12) + 2);
       }},
      {"escape of the most negative number",
       [](std::vector<uint8_t>& b, size_t first, size_t) { PutInt(b, first + 12, INT32_MIN); }},
      {"triangle past the mesh",
       [](std::vector<uint8_t>& b, size_t, size_t last) { PutInt(b, last + 12, 72); }},
      {"a part other than 0",
       [](std::vector<uint8_t>& b, size_t, size_t last) {
         // The part number sits above the low 21 bits, so the triangle number below it stays
         // valid.
         PutInt(b, last + 12, GetInt(b, last + 12) | (1 << 21));
       }},
      {"a triangle named twice",
       [](std::vector<uint8_t>& b, size_t first, size_t last) {
         // The first leaf follows the chain of first children.
         size_t leaf = first;
         while (GetInt(b, leaf + 12) < 0) leaf += 16;
         PutInt(b, last + 12, GetInt(b, leaf + 12));
       }},
      {"an inner node made a leaf",
       [](std::vector<uint8_t>& b, size_t first, size_t) { PutInt(b, first + 16 + 12, 5); }},
      {"a subtree past the nodes",
       [](std::vector<uint8_t>& b, size_t, size_t) {
         const size_t subtree = kHeader + 16 * size_t(GetInt(b, 44));
         // The subtree records follow the nodes. With 143 nodes the highest index is 142, so 143
         // is one past the end.
         PutInt(b, subtree + 12, GetInt(b, 44));
       }},
  };
  for (const Case& c : cases) {
    // Starts from the good bytes each time, so a refusal is down to this one change.
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes, firstNode, lastNode);
    EXPECT_FALSE(Kit().CreateMeshWithTree(terrain.Desc(), bytes)) << c.what;
  }
  // Every shortened or lengthened form.
  for (size_t size = 0; size < good.size(); ++size)
    EXPECT_FALSE(Kit().CreateMeshWithTree(terrain.Desc(), std::span(good.data(), size))) << size;
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(Kit().CreateMeshWithTree(terrain.Desc(), longer));
  // The tree of another mesh with as many triangles is well formed: the
  // caller's own check (of the geometry it was built over) rejects that.
  const Terrain other(6, 2.0f);
  EXPECT_TRUE(Kit().CreateMeshWithTree(other.Desc(), good));
  // The untouched bytes load, so the refusals above come from the damage and not from the setup.
  EXPECT_TRUE(Kit().CreateMeshWithTree(terrain.Desc(), good));
}

TEST(KitMeshTree, NoFlippedByteMakesATreeThatCrashesAWalk) {
  ReportScope scope;
  const Terrain terrain(4);
  const std::vector<uint8_t> good = SavedTree(terrain);
  int accepted = 0;
  for (size_t at = 0; at < good.size(); ++at)
    for (uint8_t mask : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
      std::vector<uint8_t> bytes = good;
      bytes[at] ^= mask;
      KitRef<KitMeshShape> mesh = Kit().CreateMeshWithTree(terrain.Desc(), bytes);
      if (!mesh) continue;
      ++accepted;  // bounds of a node changed: the tree still walks
      // The hits are ignored: what matters is that the walk ends without a crash or a hang.
      CastFan(*mesh);
    }
  // Without this the test would also pass if every altered tree were refused and none walked.
  EXPECT_GT(accepted, 0);
}

TEST(KitShape, TrianglesAndRaysAreShapesOfTheirOwn) {
  ReportScope scope;
  KitRef<KitTriangleShape> triangle =
      Kit().CreateTriangle(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 0, 1), 0.01f);
  ASSERT_TRUE(triangle);
  EXPECT_EQ(int(triangle->GetType()), 7);
  EXPECT_EQ(triangle->GetCorner(1), Vector(1, 0, 0));
  KitRef<KitRayShape> ray = Kit().CreateRay(Vector(0, -1, 0), Vector(0, -2, 0));
  ASSERT_TRUE(ray);
  EXPECT_EQ(int(ray->GetType()), 13);
  EXPECT_EQ(ray->GetTo(), Vector(0, -2, 0));
  // A ray's bounds reach its ends, and past them no further than the
  // kit's collision margin.
  const KitAabb box = ray->GetAabb(KitTransform());
  EXPECT_LE(box.min.y, -2);
  EXPECT_GE(box.min.y, -2.05f);
  EXPECT_GE(box.max.y, -1);
  EXPECT_LE(box.max.y, -0.95f);
  EXPECT_LE(box.max.x, 0.051f);

  EXPECT_FALSE(Kit().CreateRay(Vector(1, 1, 1), Vector(1, 1, 1)));
  EXPECT_FALSE(Kit().CreateRay(Vector(0, 0, 0), Vector(0, std::nanf(""), 0)));
  EXPECT_FALSE(Kit().CreateTriangle(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 0, 1), -1));
  // One report for each refusal: a ray of no length, an end that is not a number and a negative
  // radius. The valid shapes above add none.
  EXPECT_EQ(scope.reports->entries.size(), 3u);
}

TEST(KitShape, ABodyStandsOnTheEndOfItsRay) {
  // On a mesh (its triangles' shell of the radius given) and on a box,
  // whose top is at y = 0 either way but for the mesh's shell.
  for (const float radius : {-1.0f, 0.0f, 0.05f}) {
    SCOPED_TRACE(radius);
    KitRef<KitWorld> world = MakeWorld();
    KitRef<KitBody> floor;
    if (radius < 0) {
      floor = MakeBox(Vector(0, -1, 0), Vector(10, 1, 10), KitMotion::Fixed);
      ASSERT_TRUE(world->AddBody(*floor));
    } else {
      floor = AddFloor(*world, 10, radius);
    }
    // A sphere of radius 0.5 with a ray reaching 1.5 below its centre.
    KitRef<KitSphereShape> ball = Kit().CreateSphere(0.5f);
    KitRef<KitRayShape> foot = Kit().CreateRay(Vector(0, -0.5f, 0), Vector(0, -1.5f, 0));
    const KitCompoundChild parts[] = {{ball.Get(), KitTransform()}, {foot.Get(), KitTransform()}};
    KitRef<KitCompoundShape> shape = Kit().CreateCompound(parts);
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.mass = KitSphereMass(0.5f, 10);
    // Kept upright (a ball on a stick topples otherwise), as a character's
    // body is by its controller.
    for (int i = 0; i < 3; ++i) desc.mass.inertia[i][i] = 1e6f;
    desc.transform.translation = Vector(0, 2, 0);
    desc.restitution = 0;
    KitRef<KitBody> body = Kit().CreateBody(desc);
    ASSERT_TRUE(world->AddBody(*body));
    for (int i = 0; i < 120; ++i) world->Step(1.0f / 60);
    // The ray's end, not its rounded tip's centre nor a point above it.
    EXPECT_NEAR(body->GetPosition().y, 1.5f + std::max(radius, 0.0f), 0.005f);
  }
}

TEST(KitShape, BuildHullGivesTheCornersAndTheFaces) {
  // The cube's eight corners, two points inside it and one in the middle of a face; the last three
  // must not come back as corners.
  std::vector<Vector> points = {Vector(-1, -1, -1), Vector(1, -1, -1), Vector(-1, 1, -1),
                                Vector(1, 1, -1),   Vector(-1, -1, 1), Vector(1, -1, 1),
                                Vector(-1, 1, 1),   Vector(1, 1, 1),   Vector(0, 0, 0),
                                Vector(0.5f, 0.2f, -0.3f), Vector(1, 0, 0)};
  std::vector<Vector> corners;
  std::vector<Plane> planes;
  ASSERT_TRUE(Kit().BuildHull(points, corners, planes));
  EXPECT_EQ(corners.size(), 8u);
  // One plane for each side of the cube, not one for each of the 12 triangles its sides divide
  // into.
  EXPECT_EQ(planes.size(), 6u);
  for (const Vector& c : corners) {
    EXPECT_NEAR(std::fabs(c.x), 1, 1e-5f);
    EXPECT_NEAR(std::fabs(c.y), 1, 1e-5f);
    EXPECT_NEAR(std::fabs(c.z), 1, 1e-5f);
  }
  const Vector flat[] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 0, 1), Vector(1, 0, 1)};
  // Points in one plane enclose no volume. Both lists still hold the cube here, so the checks
  // after this show that a failure empties them.
  EXPECT_FALSE(Kit().BuildHull(flat, corners, planes));
  EXPECT_TRUE(corners.empty());
  EXPECT_TRUE(planes.empty());
}

TEST(KitMass, ATrianglePlateWeighsAsAThinPrism) {
  const KitMassProperties p =
      KitTriangleMass(Vector(0, 0, 0), Vector(3, 0, 0), Vector(0, 0, 3), 10, 0.1f);
  EXPECT_FLOAT_EQ(p.mass, 10);
  EXPECT_NEAR(p.volume, 4.5f * 0.1f, 1e-6f);
  EXPECT_NEAR(p.centreOfMass.x, 1, 1e-5f);
  EXPECT_NEAR(p.centreOfMass.y, 0, 1e-6f);
  EXPECT_NEAR(p.centreOfMass.z, 1, 1e-5f);
  // Turning about the plate's normal (y) is the sum of the two in-plane
  // moments plus the thickness's share twice.
  EXPECT_NEAR(p.inertia[1][1], p.inertia[0][0] + p.inertia[2][2] - 2 * 10 * 0.01f / 12, 1e-4f);
  EXPECT_NEAR(p.inertia[0][1], 0, 1e-5f);
  // Corners on one line span no area, so the mass is 0 although 10 was asked for.
  EXPECT_FLOAT_EQ(KitTriangleMass(Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0), 10, 0.1f).mass,
                  0);
}

}  // namespace
