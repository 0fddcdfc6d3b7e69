/*
 * Checks the shapes the kit makes: what they report back, how they answer bounds and rays, and
 * which input is refused. The tests create or build through Kit(), then read the result through
 * its getters, or put the shape in a body and cast a ray at it without any world. Hulls are
 * covered from two sides, the Build calls that fill the caller's vectors and the hull shapes that
 * keep planes and faces of their own, and one test holds the two against each other. Only the test
 * of the mesh tree looks beneath the kit, at the Bullet shape itself.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "platform/physics/BulletInternal.h"
#include "tests/platform/physics/KitTestSupport.h"

namespace {

// Side 2 about the origin, so each face lies exactly 1 from the centre, which the plane checks
// rely on. The index counts in binary with x as the lowest bit: 5 is (1, -1, 1).
const Vector kCube[8] = {Vector(-1, -1, -1), Vector(1, -1, -1), Vector(-1, 1, -1), Vector(1, 1, -1),
                         Vector(-1, -1, 1),  Vector(1, -1, 1),  Vector(-1, 1, 1),  Vector(1, 1, 1)};

TEST(KitShape, EachKindReportsItsTypeNumber) {
  KitRef<KitSphereShape> sphere = Kit().CreateSphere(1);
  KitRef<KitBoxShape> box = Kit().CreateBox(Vector(1, 2, 3));
  KitRef<KitConvexHullShape> hull = Kit().CreateConvexHull(kCube, {});
  const KitSphere spheres[] = {{Vector(0, 0, 0), 1}, {Vector(0, 1, 0), 0.5f}};
  KitRef<KitMultiSphereShape> multi = Kit().CreateMultiSphere(spheres);
  KitRef<KitMeshShape> mesh = MakeFloorMesh(2);
  const KitCompoundChild children[] = {{sphere.Get(), KitTransform()}};
  KitRef<KitCompoundShape> compound = Kit().CreateCompound(children);
  // The numbers are spelled out instead of using the enumerators, so that renumbering the enum
  // fails here.
  struct Case {
    KitShape* shape;
    int type;
  } cases[] = {{sphere.Get(), 5}, {box.Get(), 8},  {hull.Get(), 11},
               {multi.Get(), 12}, {mesh.Get(), 2}, {compound.Get(), 16}};
  for (const Case& c : cases) {
    ASSERT_TRUE(c.shape);
    EXPECT_EQ(int(c.shape->GetType()), c.type);
  }
}

TEST(KitShape, ShapesKeepWhatTheyWereMadeFrom) {
  KitRef<KitBoxShape> box = Kit().CreateBox(Vector(1, 2, 3));
  EXPECT_EQ(box->GetHalfExtents(), Vector(1, 2, 3));
  // Half extent 1 about x = 10 spans 9 to 11, while z is not moved and ends at 3.
  const KitAabb bounds = box->GetAabb(KitTransform(KitQuat(), Vector(10, 0, 0)));
  EXPECT_NEAR(bounds.min.x, 9, 1e-4f);  // the margin stays inside the box
  EXPECT_NEAR(bounds.max.z, 3, 1e-4f);

  // Hull planes come out of the points when none are given: six faces.
  KitRef<KitConvexHullShape> hull = Kit().CreateConvexHull(kCube, {}, 0.01f);
  ASSERT_EQ(hull->GetPlanes().size(), 6u);
  for (const Plane& p : hull->GetPlanes()) {
    EXPECT_NEAR(p.normal.Length(), 1, 1e-5f);
    EXPECT_NEAR(p.d, 1, 1e-5f);  // outward, one unit from the centre
  }
  EXPECT_EQ(hull->GetVertices().size(), 8u);
  EXPECT_FLOAT_EQ(hull->GetRadius(), 0.01f);
  // Bounds hold the hull grown by its radius.
  const float before = hull->GetAabb(KitTransform()).max.x;
  // Corner at 1 plus radius 0.01. This is a lower limit only, as the bounds may be looser than the
  // hull.
  EXPECT_GE(before, 1.01f);
  hull->SetRadius(0.05f);
  // The radius goes from 0.01 to 0.05, so the bounds must follow by at least 0.04; the 1e-5 allows
  // for float rounding.
  EXPECT_GE(hull->GetAabb(KitTransform()).max.x, before + 0.04f - 1e-5f);

  // Given planes are kept as given.
  const Plane one[] = {Plane(0, 1, 0, 1)};
  // The cube has six faces, so getting a single plane back shows that none were computed from the
  // points.
  KitRef<KitConvexHullShape> given = Kit().CreateConvexHull(kCube, one);
  ASSERT_EQ(given->GetPlanes().size(), 1u);
}

TEST(KitShape, MeshesCopyTheirDataFromAnyLayout) {
  // Vertices of 32 bytes (position first) and 16-bit indices in 6-byte
  // records, as level meshes hold them.
  struct Vertex {
    float x, y, z, rest[5];
  };
  std::vector<Vertex> vertices = {{0, 0, 0, {}}, {1, 0, 0, {}}, {0, 0, 1, {}}, {1, 0, 1, {}}};
  std::vector<uint16_t> indices = {0, 2, 1, 1, 2, 3};
  KitMeshDesc desc;
  desc.vertices = vertices.data();
  desc.vertexCount = 4;
  desc.vertexStride = sizeof(Vertex);
  desc.indices = indices.data();
  desc.indexSize = 2;
  desc.triangleStride = 6;
  desc.triangleCount = 2;
  KitRef<KitMeshShape> mesh = Kit().CreateMesh(desc);
  ASSERT_TRUE(mesh);
  // Spoils the source after creation: all-ones bytes read as NaN floats, and the indices become
  // 65535. A mesh still reading through the caller's pointers would fail every check below.
  std::memset(vertices.data(), 0xFF, vertices.size() * sizeof(Vertex));  // the caller's memory
  indices.assign(indices.size(), 0xFFFF);
  ASSERT_EQ(mesh->GetVertices().size(), 4u);
  EXPECT_EQ(mesh->GetVertices()[3], Vector(1, 0, 1));
  ASSERT_EQ(mesh->GetTriangles().size(), 2u);
  EXPECT_EQ(mesh->GetTriangles()[1].c, 3u);
  KitRef<KitBody> body =
      Kit().CreateBody(BoxDesc(mesh.Get(), Vector(1, 1, 1), Vector(0, 0, 0), KitMotion::Fixed));
  KitRayHit hit;
  // The triangles share the diagonal from (1, 0, 0) to (0, 0, 1), where x + z = 1. Here x + z =
  // 1.8, so the ray meets the second triangle and the key must be 1.
  EXPECT_TRUE(body->CastRay(Vector(0.9f, 1, 0.9f), Vector(0.9f, -1, 0.9f), hit));
  EXPECT_EQ(hit.shapeKey, 1);
}

// Bullet's quantised tree keeps a leaf's part and triangle index in one int,
// the part in the top MAX_NUM_PARTS_IN_BITS bits; true when the index comes
// back whole from a leaf of part 0.
bool QuantisedLeafKeeps(int triangleIndex) {
  btQuantizedBvhNode leaf;
  // With 10 part bits the triangle index has the low 21 bits. Index 2,097,151 comes back whole,
  // but 2,097,152 spills into the part bits and reads as part 1, triangle 0.
  leaf.m_escapeIndexOrTriangleIndex = (0 << (31 - MAX_NUM_PARTS_IN_BITS)) | triangleIndex;
  return leaf.isLeafNode() && leaf.getPartId() == 0 && leaf.getTriangleIndex() == triangleIndex;
}

// The rule is checked on counts alone, as no mesh of such a size is built. Each answer is then
// compared with what a real Bullet leaf can hold, so the rule cannot drift from Bullet's own bit
// layout unnoticed.
TEST(KitShape, MeshesPastTheQuantisedTreesIndexRangeGetTheFullPrecisionTree) {
  struct Case {
    int triangles;
    bool quantised;
  };
  const int range = 1 << (31 - MAX_NUM_PARTS_IN_BITS);  // 2,097,152 with Bullet's 10 part bits
  for (const Case c : {Case{1, true}, Case{1000, true}, Case{range - 1, true},
                       Case{range + 1, false}, Case{range * 2, false}, Case{INT_MAX, false}}) {
    EXPECT_EQ(MeshFitsQuantisedTree(c.triangles), c.quantised) << c.triangles;
    // The last triangle's index must survive the tree it gets.
    if (c.quantised)
      EXPECT_TRUE(QuantisedLeafKeeps(c.triangles - 1)) << c.triangles;
    else
      EXPECT_FALSE(QuantisedLeafKeeps(c.triangles - 1)) << c.triangles;
  }
  // The kit builds its meshes on the tree the rule picks.
  KitRef<KitMeshShape> mesh = MakeFloorMesh(4);
  ASSERT_TRUE(mesh);
  // The cast is unchecked, so the type assertion has to come before any call that only a triangle
  // mesh shape has.
  auto* tree = static_cast<btBvhTriangleMeshShape*>(BulletShapeData::Of(*mesh)->GetBulletShape());
  ASSERT_EQ(tree->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);
  EXPECT_TRUE(tree->usesQuantizedAabbCompression());
  EXPECT_TRUE(tree->getOptimizedBvh()->isQuantized());
}

TEST(KitShape, CreationRefusesBadInput) {
  ReportScope scope;
  const float nan = std::nanf("");
  const Vector points[] = {Vector(0, 0, 0), Vector(nan, 0, 0)};
  const KitSphere badSphere[] = {{Vector(0, 0, 0), 0}};
  const uint16_t indices[] = {0, 1, 7};
  const Vector three[] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)};
  KitMeshDesc outOfRange;
  outOfRange.vertices = three;
  outOfRange.vertexCount = 3;
  // Three vertices allow indices 0 to 2, so 7 points past the end.
  outOfRange.indices = indices;
  outOfRange.triangleCount = 1;
  KitMeshDesc badStride = outOfRange;
  // Less than the 12 bytes that three float coordinates take.
  badStride.vertexStride = 8;
  KitMeshDesc badIndexSize = outOfRange;
  badIndexSize.indexSize = 3;
  KitMeshDesc noTriangles = outOfRange;
  noTriangles.triangleCount = 0;
  const KitCompoundChild noShape[] = {{nullptr, KitTransform()}};

  struct Case {
    const char* what;
    bool made;
  } cases[] = {
      {"sphere radius 0", bool(Kit().CreateSphere(0))},
      {"sphere radius not a number", bool(Kit().CreateSphere(nan))},
      {"flat box", bool(Kit().CreateBox(Vector(1, 0, 1)))},
      {"hull without points", bool(Kit().CreateConvexHull({}, {}))},
      {"hull point not a number", bool(Kit().CreateConvexHull(points, {}))},
      {"hull negative radius", bool(Kit().CreateConvexHull(three, {}, -1))},
      {"multi-sphere radius 0", bool(Kit().CreateMultiSphere(badSphere))},
      {"mesh index out of range", bool(Kit().CreateMesh(outOfRange))},
      {"mesh stride too small", bool(Kit().CreateMesh(badStride))},
      {"mesh index size 3", bool(Kit().CreateMesh(badIndexSize))},
      {"mesh without triangles", bool(Kit().CreateMesh(noTriangles))},
      {"compound child missing", bool(Kit().CreateCompound(noShape))},
      {"compound without children", bool(Kit().CreateCompound({}))},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.made) << c.what;
  // One report for each refusal, neither missing nor doubled. The shapes are attempted while the
  // array above is being filled, so the scope must already be open by then.
  EXPECT_EQ(scope.reports->entries.size(), std::size(cases));
}

TEST(KitShape, HullPlanesNeedASolid) {
  std::vector<Plane> planes;
  // All four points have y = 0, so they enclose no volume.
  const Vector flat[] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 0, 1), Vector(1, 0, 1)};
  EXPECT_FALSE(Kit().BuildHullPlanes(flat, planes));
  EXPECT_TRUE(planes.empty());
  const Vector tetra[] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1),
                          Vector(0.1f, 0.1f, 0.1f)};  // an inner point adds no face
  ASSERT_TRUE(Kit().BuildHullPlanes(tetra, planes));
  EXPECT_EQ(planes.size(), 4u);
  // The probe is inside, since its coordinates are positive and add up to 0.6, below the slanted
  // face at x + y + z = 1. A negative distance to every plane therefore means the normals face
  // outward.
  for (const Plane& p : planes) EXPECT_LT(p.Distance(Vector(0.2f, 0.2f, 0.2f)), 0);
}

TEST(KitShape, HullPlanesRefusePointsThatAreNotNumbers) {
  ReportScope scope;
  std::vector<Plane> planes;
  // The first four points alone make a solid, so a refusal can only come from the last two.
  const Vector points[] = {Vector(0, 0, 0), Vector(1, 0, 0),       Vector(0, 1, 0),
                           Vector(0, 0, 1), Vector(NAN, 0.25f, 1), Vector(0.5f, INFINITY, 0)};
  EXPECT_FALSE(Kit().BuildHullPlanes(points, planes));
  EXPECT_TRUE(planes.empty());
  // Two points are bad, yet the call as a whole reports once.
  EXPECT_EQ(scope.reports->entries.size(), 1u);
}

TEST(KitShape, HullTrianglesCloseTheHullAndFaceInwards) {
  ReportScope scope;
  std::vector<Vector> corners;
  std::vector<uint32_t> triangles;
  const Vector flat[] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 0)};
  EXPECT_FALSE(Kit().BuildHullTriangles(flat, corners, triangles));
  EXPECT_TRUE(corners.empty() && triangles.empty());
  // A cube with a point inside: six square faces, each cut in two.
  std::vector<Vector> cube = {Vector(0.5f, 0.5f, 0.5f)};
  // The bits of i become x, y and z, so i = 5 gives (1, 0, 1). The corners take places 1 to 8,
  // behind the inner point at 0.
  for (int i = 0; i < 8; ++i) cube.push_back(Vector(float(i & 1), float((i >> 1) & 1), float(i >> 2)));
  ASSERT_TRUE(Kit().BuildHullTriangles(cube, corners, triangles));
  EXPECT_EQ(corners.size(), 8u);
  ASSERT_EQ(triangles.size(), 36u);
  const Vector centre(0.5f, 0.5f, 0.5f);
  for (size_t t = 0; t < triangles.size(); t += 3) {
    ASSERT_LT(triangles[t + 2], corners.size());
    const Vector& a = corners[triangles[t]];
    const Vector normal = (corners[triangles[t + 1]] - a).Cross(corners[triangles[t + 2]] - a);
    // The cross product follows the winding, so a positive dot product means the triangle faces
    // the centre, opposite to the outward planes. A triangle without area would give 0 and fail
    // too.
    EXPECT_GT(normal.Dot(centre - a), 0.0f) << "triangle " << t / 3;
  }
}

// A hull whose planes the kit computes keeps the faces it found, as loops
// over the hull's own points: each corner is the point nearest to the hull
// builder's (rounded) corner. Given planes leave the faces unknown.
TEST(KitShape, ComputedHullsKeepTheirFacesOverTheirOwnPoints) {
  std::vector<Vector> cube = {Vector(0.5f, 0.5f, 0.5f)};
  for (int i = 0; i < 8; ++i) cube.push_back(Vector(float(i & 1), float((i >> 1) & 1), float(i >> 2)));
  KitRef<KitConvexHullShape> hull = Kit().CreateConvexHull(cube, {});
  ASSERT_TRUE(hull && hull->GetFaces());
  const KitHullFaces& faces = *hull->GetFaces();
  // Faces lie one after another in corners, and ends holds where each stops. Six squares give ends
  // 4, 8 and so on up to 24, each face beginning where the one before it ended.
  ASSERT_EQ(faces.ends.size(), 6u);
  uint32_t begin = 0;
  for (uint32_t end : faces.ends) {
    ASSERT_EQ(end - begin, 4u);
    // The four corners of one side of the cube, never the inner point.
    const Vector& first = cube[faces.corners[begin]];
    // On a side of the cube exactly one coordinate is constant. Four corners of a diagonal cut,
    // such as those with x = y, would share none.
    int sharedAxes = 0;
    for (int axis = 0; axis < 3; ++axis) {
      bool same = true;
      for (uint32_t k = begin; k < end; ++k) {
        ASSERT_NE(faces.corners[k], 0u);
        ASSERT_LT(faces.corners[k], cube.size());
        const Vector& p = cube[faces.corners[k]];
        // Exact comparison works because the corners index the caller's own points, whose
        // coordinates are exactly 0 or 1, and not the builder's rounded ones.
        same = same && (axis == 0 ? p.x == first.x : axis == 1 ? p.y == first.y : p.z == first.z);
      }
      sharedAxes += same;
    }
    EXPECT_EQ(sharedAxes, 1);
    begin = end;
  }
  // Same points, but with planes given this time, so no faces are known.
  EXPECT_EQ(Kit().CreateConvexHull(cube, hull->GetPlanes())->GetFaces(), nullptr);

  // Points in pairs a hair apart along x, over a sphere far from the origin:
  // the corners the kept faces use are the points nearest to the builder's.
  std::vector<Vector> points;
  for (int i = 0; i < 1500; ++i) {
    const float z = 1 - 2 * (float(i) + 0.5f) / 1500, r = std::sqrt(1 - z * z);
    const float a = float(i) * 2.39996323f;
    const Vector p(200 + 3 * r * std::cos(a), 3 * r * std::sin(a), 3 * z);
    points.push_back(p);
    // The twin is one float step further along x. All x lie between 197 and 203, where that step
    // is about 0.000015, so a slightly rounded corner can end up nearer to the wrong twin.
    points.push_back(Vector(std::nextafter(p.x, 1e9f), p.y, p.z));
  }
  std::vector<Vector> builderCorners;
  std::vector<Plane> planes;
  ASSERT_TRUE(Kit().BuildHull(points, builderCorners, planes));
  std::set<uint32_t> nearest;
  for (const Vector& c : builderCorners) {
    uint32_t best = 0;
    double bestDistance = HUGE_VAL;
    for (uint32_t i = 0; i < points.size(); ++i) {
      // Worked out in double so that the search adds next to no rounding of its own when telling
      // twins apart.
      const double dx = double(points[i].x) - c.x, dy = double(points[i].y) - c.y,
                   dz = double(points[i].z) - c.z;
      const double d = dx * dx + dy * dy + dz * dz;
      // The strict comparison keeps the lowest index when two points are equally near.
      if (d < bestDistance) bestDistance = d, best = i;
    }
    nearest.insert(best);
  }
  KitRef<KitConvexHullShape> sphere = Kit().CreateConvexHull(points, {});
  ASSERT_TRUE(sphere && sphere->GetFaces());
  const std::set<uint32_t> used(sphere->GetFaces()->corners.begin(),
                                sphere->GetFaces()->corners.end());
  // Corners recur in neighbouring faces, so sets are compared. Equality works both ways: no
  // builder corner is left out, and no other point is used.
  EXPECT_EQ(used, nearest);
}

TEST(KitShape, CompoundsHoldTheirChildren) {
  KitRef<KitSphereShape> sphere = Kit().CreateSphere(1);
  KitSphereShape* raw = sphere.Get();
  const KitCompoundChild children[] = {{raw, KitTransform(KitQuat(), Vector(2, 0, 0))},
                                       {raw, KitTransform(KitQuat(), Vector(-2, 0, 0))}};
  KitRef<KitCompoundShape> compound = Kit().CreateCompound(children);
  // One reference from the local handle and one for each of the two child entries, though both
  // name the same sphere.
  EXPECT_EQ(raw->GetReferenceCount(), 3);
  // From here only the compound keeps the sphere alive, and raw stays usable through it.
  sphere = nullptr;
  EXPECT_EQ(&compound->GetChild(1), raw);
  EXPECT_EQ(compound->GetChildPlacement(1).translation, Vector(-2, 0, 0));
  const KitAabb bounds = compound->GetAabb(KitTransform());
  // The child at x = -2 with radius 1 reaches to -3, and its twin to 3.
  EXPECT_NEAR(bounds.min.x, -3, 1e-4f);
  EXPECT_NEAR(bounds.max.x, 3, 1e-4f);
}

TEST(KitShape, MultiSpheresCollideAsSeparateSpheres) {
  // Two spheres far apart: the gap between them is empty, unlike their hull.
  const KitSphere spheres[] = {{Vector(-2, 0, 0), 0.5f}, {Vector(2, 0, 0), 0.5f}};
  KitRef<KitMultiSphereShape> shape = Kit().CreateMultiSphere(spheres);
  KitBodyDesc desc;
  desc.shape = shape.Get();
  desc.motion = KitMotion::Fixed;
  KitRef<KitBody> body = Kit().CreateBody(desc);
  KitRayHit gap;
  // The spheres cover x from -2.5 to -1.5 and from 1.5 to 2.5, so a ray down x = 0 passes between
  // them. A hull around both would be hit at y = 0.5.
  EXPECT_FALSE(body->CastRay(Vector(0, 5, 0), Vector(0, -5, 0), gap));
  KitRayHit second;
  EXPECT_TRUE(body->CastRay(Vector(2, 5, 0), Vector(2, -5, 0), second));
  // The key is the sphere's place in the array it was made from.
  EXPECT_EQ(second.shapeKey, 1);
}

}  // namespace
