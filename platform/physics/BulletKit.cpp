// The Bullet kit itself: the shapes, the checks on what callers hand in, and
// the contact material rule.

#include "platform/physics/BulletKit.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "platform/physics/BulletInternal.h"
#include "platform/physics/KitHullSearch.h"

namespace {

bool Refuse(const char* what) {
  KIT_REPORT_ERROR("Bullet kit", what);
  return false;
}

bool ComputeHull(std::span<const Vector> points, std::vector<Vector>* corners,
                 std::vector<Plane>& planes, KitHullFaces* faces);

// Kit bodies combine friction and restitution by their geometric mean; any
// other pair keeps the rule that was in place.
CalculateCombinedCallback previousFriction = nullptr;
CalculateCombinedCallback previousRestitution = nullptr;

btScalar GeometricMean(btScalar a, btScalar b) { return btSqrt(btMax(a * b, btScalar(0))); }

btScalar CombineFriction(const btCollisionObject* a, const btCollisionObject* b) {
  if (BulletBody::Of(a) && BulletBody::Of(b))
    return GeometricMean(a->getFriction(), b->getFriction());
  return previousFriction(a, b);
}

btScalar CombineRestitution(const btCollisionObject* a, const btCollisionObject* b) {
  if (BulletBody::Of(a) && BulletBody::Of(b))
    return GeometricMean(a->getRestitution(), b->getRestitution());
  return previousRestitution(a, b);
}

// Every shape kind of the kit over its Bullet shape.
template <class Base>
class BulletShape : public Base, public BulletShapeData {
 public:
  template <class... Args>
  explicit BulletShape(std::unique_ptr<btCollisionShape> shape, Args&&... args)
      : Base(std::forward<Args>(args)...) {
    shape_ = std::move(shape);
  }

  KitAabb GetAabb(const KitTransform& placement) const override {
    btVector3 min, max;
    shape_->getAabb(ToBullet(placement), min, max);
    return {FromBullet(min), FromBullet(max)};
  }
};

class BulletHull final : public BulletShape<KitConvexHullShape> {
 public:
  using BulletShape::BulletShape;
  void SetRadius(float radius) override {
    if (!(radius >= 0) || !Finite(radius)) return;
    KitConvexHullShape::SetRadius(radius);
    auto* hull = static_cast<btConvexHullShape*>(shape_.get());
    hull->setMargin(radius);
    hull->recalcLocalAabb();
  }
};

class BulletMultiSphere final : public BulletShape<KitMultiSphereShape> {
 public:
  BulletMultiSphere(std::vector<KitSphere> spheres)
      : BulletShape(std::make_unique<btCompoundShape>(false, int(spheres.size())), spheres) {
    auto* compound = static_cast<btCompoundShape*>(shape_.get());
    for (const KitSphere& s : GetSpheres()) {
      children_.push_back(std::make_unique<btSphereShape>(s.radius));
      compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBullet(s.centre)),
                              children_.back().get());
    }
  }
  ~BulletMultiSphere() override { shape_.reset(); }

 private:
  std::vector<std::unique_ptr<btSphereShape>> children_;
};

class BulletMesh final : public BulletShape<KitMeshShape> {
 public:
  // With a tree read back (KitBvh::Load), or null to build one.
  BulletMesh(std::vector<Vector> vertices, std::vector<KitTriangle> triangles,
             std::unique_ptr<KitBvh> tree)
      : BulletShape(nullptr, std::move(vertices), std::move(triangles)) {
    // Bullet reads the kit's own arrays: floats of 12 bytes, int triples.
    btIndexedMesh part;
    part.m_numTriangles = int(GetTriangles().size());
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(GetTriangles().data());
    part.m_triangleIndexStride = sizeof(KitTriangle);
    part.m_numVertices = int(GetVertices().size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(GetVertices().data());
    part.m_vertexStride = sizeof(Vector);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    arrays_.addIndexedMesh(part, PHY_INTEGER);
    // The bounds of the triangles' corners, in one pass: without them the
    // shape finds its bounds by six walks over every triangle.
    btVector3 low(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), high = -low;
    for (const KitTriangle& t : GetTriangles())
      for (uint32_t corner : {t.a, t.b, t.c}) {
        const btVector3 p = ToBullet(GetVertices()[corner]);
        low.setMin(p);
        high.setMax(p);
      }
    arrays_.setPremadeAabb(low, high);
    const bool quantised = MeshFitsQuantisedTree(part.m_numTriangles);
    auto shape = std::make_unique<btBvhTriangleMeshShape>(&arrays_, quantised, false);
    const bool readBack = tree != nullptr;
    tree_ = readBack ? std::move(tree) : std::make_unique<KitBvh>();
    if (!readBack)
      tree_->build(&arrays_, quantised, shape->getLocalAabbMin(), shape->getLocalAabbMax());
    shape->setOptimizedBvh(tree_.get());
    shape_ = std::move(shape);
  }
  ~BulletMesh() override { shape_.reset(); }

  void SetRadius(float radius) override {
    if (!(radius >= 0) || !Finite(radius)) return;
    KitMeshShape::SetRadius(radius);
    shape_->setMargin(radius);
  }

  const KitBvh& Tree() const { return *tree_; }

 private:
  btTriangleIndexVertexArray arrays_;
  std::unique_ptr<KitBvh> tree_;  // the shape refers to it: freed after the shape
};

class BulletTriangle final : public BulletShape<KitTriangleShape> {
 public:
  BulletTriangle(const Vector& a, const Vector& b, const Vector& c, float radius)
      : BulletShape(std::make_unique<btTriangleShape>(ToBullet(a), ToBullet(b), ToBullet(c)), a,
                    b, c, radius) {
    shape_->setMargin(radius);
  }
};

// A ray: a thin capsule (BulletRayCapsule) of radius 0.01, or a quarter of
// a short ray's length.
class BulletRay final : public BulletShape<KitRayShape> {
 public:
  BulletRay(const Vector& from, const Vector& to) : BulletShape(nullptr, from, to) {
    const btVector3 ends[2] = {ToBullet(from), ToBullet(to)};
    shape_ = std::make_unique<BulletRayCapsule>(ends, std::min(0.01f, 0.25f * (to - from).Length()));
  }
};

class BulletCompound final : public BulletShape<KitCompoundShape> {
 public:
  explicit BulletCompound(std::span<const KitCompoundChild> children)
      : BulletShape(std::make_unique<btCompoundShape>(children.size() > 8, int(children.size())),
                    children) {
    auto* compound = static_cast<btCompoundShape*>(shape_.get());
    for (int i = 0; i < GetChildCount(); ++i)
      compound->addChildShape(ToBullet(GetChildPlacement(i)),
                              BulletShapeData::Of(GetChild(i))->GetBulletShape());
  }
  ~BulletCompound() override { shape_.reset(); }
};

template <class Shape>
KitRef<Shape> Adopt(Shape* shape) {
  return KitRef<Shape>::Adopt(shape);
}

// Reads vertex i's first three floats; the record may be unaligned.
Vector ReadVertex(const KitMeshDesc& desc, int i) {
  float xyz[3];
  std::memcpy(xyz, static_cast<const unsigned char*>(desc.vertices) + size_t(i) * desc.vertexStride,
              sizeof xyz);
  return Vector(xyz[0], xyz[1], xyz[2]);
}

uint32_t ReadIndex(const KitMeshDesc& desc, int triangle, int corner) {
  const unsigned char* at = static_cast<const unsigned char*>(desc.indices) +
                            size_t(triangle) * desc.triangleStride +
                            size_t(corner) * desc.indexSize;
  if (desc.indexSize == 2) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

}  // namespace

bool MeshFitsQuantisedTree(int triangleCount) {
  return triangleCount < (1 << (31 - MAX_NUM_PARTS_IN_BITS));
}

BulletKit& TheBulletKit() {
  static BulletKit kit;
  return kit;
}

PhysicsKit& GetBulletKit() { return TheBulletKit(); }

BulletKit::BulletKit() {
  previousFriction = gCalculateCombinedFrictionCallback;
  previousRestitution = gCalculateCombinedRestitutionCallback;
  gCalculateCombinedFrictionCallback = CombineFriction;
  gCalculateCombinedRestitutionCallback = CombineRestitution;
}

const char* BulletKit::GetName() const {
  static char name[32];
  if (!name[0])
    std::snprintf(name, sizeof name, "Bullet %d.%02d", btGetVersion() / 100, btGetVersion() % 100);
  return name;
}

KitRef<KitWorld> BulletKit::CreateWorld(const KitWorldDesc& desc) {
  if (!Finite(desc.gravity) || !(desc.extent > 0) || !Finite(desc.extent) ||
      !(desc.collisionTolerance >= 0) || !Finite(desc.collisionTolerance)) {
    Refuse("world: gravity, extent or tolerance out of range");
    return nullptr;
  }
  return KitRef<KitWorld>::Adopt(new BulletWorld(desc));
}

KitRef<KitBody> BulletKit::CreateBody(const KitBodyDesc& desc) {
  const BulletShapeData* shape = desc.shape ? BulletShapeData::Of(*desc.shape) : nullptr;
  if (!shape) {
    Refuse("body: no shape, or a shape of another kit");
    return nullptr;
  }
  if (!Finite(desc.transform) || !Finite(desc.linearVelocity) || !Finite(desc.angularVelocity) ||
      !Finite(desc.linearDamping) || !Finite(desc.angularDamping) || !Finite(desc.friction) ||
      !Finite(desc.restitution)) {
    Refuse("body: a placement, velocity or material value is not a finite number");
    return nullptr;
  }
  if (!UsableRotation(desc.transform.rotation)) {
    Refuse("body: a rotation whose length is zero or beyond the float range");
    return nullptr;
  }
  if (desc.motion != KitMotion::Fixed && desc.motion != KitMotion::Keyframed &&
      desc.motion != KitMotion::Dynamic) {
    Refuse("body: unknown motion kind");
    return nullptr;
  }
  const KitMassProperties& m = desc.mass;
  if (!Finite(m.mass) || !Finite(m.centreOfMass)) {
    Refuse("body: mass or centre of mass is not a finite number");
    return nullptr;
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!Finite(m.inertia[r][c])) {
        Refuse("body: inertia tensor is not finite");
        return nullptr;
      }
  if (desc.motion == KitMotion::Dynamic) {
    if (const char* fault = MassPropertiesFault(m)) {
      Refuse(fault);
      return nullptr;
    }
  }
  return KitRef<KitBody>::Adopt(new BulletBody(desc, *shape));
}

KitRef<KitSphereShape> BulletKit::CreateSphere(float radius) {
  if (!(radius > 0) || !Finite(radius)) {
    Refuse("sphere: radius must be positive");
    return nullptr;
  }
  return Adopt(new BulletShape<KitSphereShape>(std::make_unique<btSphereShape>(radius), radius));
}

KitRef<KitBoxShape> BulletKit::CreateBox(const Vector& halfExtents) {
  if (!Finite(halfExtents) || !(halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0)) {
    Refuse("box: half extents must be positive");
    return nullptr;
  }
  auto box = std::make_unique<btBoxShape>(ToBullet(halfExtents));
  // Bullet keeps its margin inside the box; small boxes get a smaller one so
  // that the margin never eats the box.
  const float smallest = std::min(halfExtents.x, std::min(halfExtents.y, halfExtents.z));
  if (box->getMargin() > 0.2f * smallest) box->setMargin(0.2f * smallest);
  return Adopt(new BulletShape<KitBoxShape>(std::move(box), halfExtents));
}

KitRef<KitConvexHullShape> BulletKit::CreateConvexHull(std::span<const Vector> points,
                                                       std::span<const Plane> planes,
                                                       float radius) {
  if (points.empty() || !(radius >= 0) || !Finite(radius)) {
    Refuse("convex hull: no points, or a negative radius");
    return nullptr;
  }
  for (const Vector& p : points)
    if (!Finite(p)) {
      Refuse("convex hull: a point is not finite");
      return nullptr;
    }
  for (const Plane& p : planes)
    if (!Finite(p.normal) || !Finite(p.d)) {
      Refuse("convex hull: a plane is not finite");
      return nullptr;
    }
  std::vector<Plane> hullPlanes(planes.begin(), planes.end());
  std::optional<KitHullFaces> faces;
  if (hullPlanes.empty()) ComputeHull(points, nullptr, hullPlanes, &faces.emplace());
  // The shape copies the points (x, y, z at the start of each record).
  auto hull = std::make_unique<btConvexHullShape>(&points[0].x, int(points.size()),
                                                  int(sizeof(Vector)));
  hull->setMargin(radius);
  hull->recalcLocalAabb();
  return Adopt(new BulletHull(std::move(hull), std::vector<Vector>(points.begin(), points.end()),
                              std::move(hullPlanes), radius, std::move(faces)));
}

KitRef<KitMultiSphereShape> BulletKit::CreateMultiSphere(std::span<const KitSphere> spheres) {
  if (spheres.empty()) {
    Refuse("multi-sphere: no spheres");
    return nullptr;
  }
  for (const KitSphere& s : spheres)
    if (!Finite(s.centre) || !(s.radius > 0) || !Finite(s.radius)) {
      Refuse("multi-sphere: a sphere has no positive radius or is not finite");
      return nullptr;
    }
  return Adopt(new BulletMultiSphere(std::vector<KitSphere>(spheres.begin(), spheres.end())));
}

namespace {

// The vertices and triangles of desc, checked; false (with a report) where
// the kit refuses them.
bool ReadMeshDesc(const KitMeshDesc& desc, std::vector<Vector>& vertices,
                  std::vector<KitTriangle>& triangles) {
  if (!desc.vertices || !desc.indices || desc.vertexCount <= 0 || desc.triangleCount <= 0 ||
      desc.vertexStride < 12 || (desc.indexSize != 2 && desc.indexSize != 4) ||
      desc.triangleStride < 3 * desc.indexSize)
    return Refuse("mesh: no vertices or triangles, or a layout that does not hold them");
  vertices.resize(size_t(desc.vertexCount));
  for (int i = 0; i < desc.vertexCount; ++i) {
    vertices[i] = ReadVertex(desc, i);
    if (!Finite(vertices[i])) return Refuse("mesh: a vertex is not finite");
  }
  triangles.resize(size_t(desc.triangleCount));
  for (int t = 0; t < desc.triangleCount; ++t) {
    const KitTriangle tri{ReadIndex(desc, t, 0), ReadIndex(desc, t, 1), ReadIndex(desc, t, 2)};
    const uint32_t count = uint32_t(desc.vertexCount);
    if (tri.a >= count || tri.b >= count || tri.c >= count)
      return Refuse("mesh: a triangle names a vertex that does not exist");
    triangles[t] = tri;
  }
  return true;
}

}  // namespace

KitRef<KitMeshShape> BulletKit::CreateMesh(const KitMeshDesc& desc) {
  std::vector<Vector> vertices;
  std::vector<KitTriangle> triangles;
  if (!ReadMeshDesc(desc, vertices, triangles)) return nullptr;
  return Adopt(new BulletMesh(std::move(vertices), std::move(triangles), nullptr));
}

KitRef<KitMeshShape> BulletKit::CreateMeshWithTree(const KitMeshDesc& desc,
                                                   std::span<const uint8_t> tree) {
  std::vector<Vector> vertices;
  std::vector<KitTriangle> triangles;
  if (!ReadMeshDesc(desc, vertices, triangles)) return nullptr;
  auto loaded = std::make_unique<KitBvh>();
  if (!MeshFitsQuantisedTree(desc.triangleCount) || !loaded->Load(tree, desc.triangleCount)) {
    Refuse("mesh: the tree bytes are not a tree of these triangles");
    return nullptr;
  }
  return Adopt(new BulletMesh(std::move(vertices), std::move(triangles), std::move(loaded)));
}

bool BulletKit::SaveMeshTree(const KitMeshShape& mesh, std::vector<uint8_t>& out) {
  const auto* ours = dynamic_cast<const BulletMesh*>(&mesh);
  return ours && ours->Tree().Save(out);
}

KitRef<KitTriangleShape> BulletKit::CreateTriangle(const Vector& a, const Vector& b,
                                                   const Vector& c, float radius) {
  if (!Finite(a) || !Finite(b) || !Finite(c) || !(radius >= 0) || !Finite(radius)) {
    Refuse("triangle: a corner is not finite, or the radius is negative");
    return nullptr;
  }
  return Adopt(new BulletTriangle(a, b, c, radius));
}

KitRef<KitRayShape> BulletKit::CreateRay(const Vector& from, const Vector& to) {
  if (!Finite(from) || !Finite(to) || !((to - from).Length() > 0)) {
    Refuse("ray: an end is not finite, or the ray has no length");
    return nullptr;
  }
  return Adopt(new BulletRay(from, to));
}

KitRef<KitCompoundShape> BulletKit::CreateCompound(std::span<const KitCompoundChild> children) {
  if (children.empty()) {
    Refuse("compound: no children");
    return nullptr;
  }
  for (const KitCompoundChild& c : children)
    if (!c.shape || !BulletShapeData::Of(*c.shape) || !Usable(c.placement)) {
      Refuse(
          "compound: a child is missing, of another kit, or placed by a transform that is not "
          "finite or whose rotation has no usable length");
      return nullptr;
    }
  return Adopt(new BulletCompound(children));
}

namespace {

// Bullet's hull computer, one a thread, lent to one hull at a time: its
// lists keep their room from hull to hull instead of growing again from one
// element by doubling (a scene makes thousands of hulls). Room a big hull
// took is let go when the hull is done with.
class ScratchHull {
 public:
  ScratchHull() : hull_(Kept()) {}
  ~ScratchHull() {
    constexpr int kKeep = 4096;
    if (hull_.edges.capacity() <= kKeep && hull_.vertices.capacity() <= kKeep) return;
    hull_.vertices.clear();
    hull_.original_vertex_index.clear();
    hull_.edges.clear();
    hull_.faces.clear();
  }
  ScratchHull(const ScratchHull&) = delete;
  ScratchHull& operator=(const ScratchHull&) = delete;

  btConvexHullComputer& Get() { return hull_; }

 private:
  static btConvexHullComputer& Kept() {
    thread_local btConvexHullComputer hull;
    return hull;
  }

  btConvexHullComputer& hull_;
};

// Bullet's hull of points and the centre of its corners. False for fewer
// than four points, a point that is not finite (reported as what's) or a
// flat hull.
bool HullOf(std::span<const Vector> points, const char* what, btConvexHullComputer& hull,
            btVector3& centre) {
  if (points.size() < 4) return false;
  // Bullet's hull computer crashes on a point that is not a number.
  for (const Vector& p : points)
    if (!Finite(p)) return Refuse((std::string(what) + ": a point is not finite").c_str());
  hull.compute(&points[0].x, int(sizeof(Vector)), int(points.size()), 0, 0);
  if (hull.vertices.size() < 4 || hull.faces.size() < 4) return false;
  centre = btVector3(0, 0, 0);
  for (int i = 0; i < hull.vertices.size(); ++i) centre += hull.vertices[i];
  centre /= btScalar(hull.vertices.size());
  return true;
}

// One face of a hull: its corners in the order Bullet walks them, Newell's
// normal of the polygon (robust for nearly collinear edges; its sense is
// the walk's turn) and the mean of its corners.
struct HullFace {
  std::vector<uint32_t> loop;
  btVector3 normal, middle;
};

void WalkFace(const btConvexHullComputer& hull, int f, HullFace& face) {
  face.loop.clear();
  face.normal = btVector3(0, 0, 0);
  btVector3 sum(0, 0, 0);
  const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
  const btConvexHullComputer::Edge* e = first;
  do {
    const btVector3& a = hull.vertices[e->getSourceVertex()];
    const btVector3& b = hull.vertices[e->getTargetVertex()];
    face.normal += btVector3((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()),
                             (a.x() - b.x()) * (a.y() + b.y()));
    sum += a;
    face.loop.push_back(uint32_t(e->getSourceVertex()));
    e = e->getNextEdgeOfFace();
  } while (e != first && int(face.loop.size()) <= hull.edges.size());
  face.middle = sum / btScalar(face.loop.size());
}

void CornersOf(const btConvexHullComputer& hull, std::vector<Vector>& corners) {
  corners.reserve(size_t(hull.vertices.size()));
  for (int i = 0; i < hull.vertices.size(); ++i) corners.push_back(FromBullet(hull.vertices[i]));
}

// The index of the point of points nearest to p (distances in double
// precision; of equally near points, the first met walking up from p's x,
// then down); byX lists the points' indices sorted by x, so each walk stops
// once x alone is farther than the best distance found. The walk up stops
// also at the distance of the point just below p's x: a rounded corner lies
// on either side of its point, and without that bound the walk up crosses
// every point of the sphere's slice whenever its point lies just below.
uint32_t Nearest(std::span<const Vector> points, std::span<const uint32_t> byX,
                 const btVector3& at) {
  const double px = at.x(), py = at.y(), pz = at.z();
  const auto from = std::lower_bound(byX.begin(), byX.end(), px, [&](uint32_t i, double x) {
    return double(points[i].x) < x;
  });
  const auto distance2 = [&](uint32_t i) {
    const double dx = double(points[i].x) - px, dy = double(points[i].y) - py,
                 dz = double(points[i].z) - pz;
    return dx * dx + dy * dy + dz * dz;
  };
  double best = HUGE_VAL;
  uint32_t found = byX.empty() ? 0 : byX.front();
  const auto consider = [&](uint32_t i) {
    const double d2 = distance2(i);
    if (d2 < best) best = d2, found = i;
  };
  // Points skipped for being farther than the bound are farther than the
  // point below, so none of them is nearest or ties the nearest.
  const double below = from == byX.begin() ? HUGE_VAL : distance2(*(from - 1));
  for (auto it = from; it != byX.end(); ++it) {
    const double dx = double(points[*it].x) - px;
    if (dx * dx > std::min(best, below)) break;
    consider(*it);
  }
  for (auto it = from; it != byX.begin();) {
    --it;
    const double dx = double(points[*it].x) - px;
    if (dx * dx > best) break;
    consider(*it);
  }
  return found;
}

// The faces of hull, Bullet's hull of points, as loops over points. Bullet
// rounds the corners it hands back, so each corner is taken as the point
// nearest to it: the faces then enclose exactly the points' own hull.
void FacesOver(std::span<const Vector> points, const btConvexHullComputer& hull,
               KitHullFaces& faces) {
  // A scene makes thousands of hulls, nearly all of few points: their
  // scratch lists live on the stack; bigger ones keep lists from hull to
  // hull (a thread's own, which a shared library reaches by a call each time).
  constexpr size_t kOnStack = 256;
  uint32_t stackByX[kOnStack], stackPoint[kOnStack];
  thread_local std::vector<uint32_t> heapByX, heapPoint;
  const size_t corners = size_t(hull.vertices.size());
  const bool small = points.size() <= kOnStack && corners <= kOnStack;
  if (!small) {
    heapByX.resize(points.size());
    heapPoint.resize(corners);
  }
  const std::span<uint32_t> byX(small ? stackByX : heapByX.data(), points.size());
  const std::span<uint32_t> point(small ? stackPoint : heapPoint.data(), corners);
  for (uint32_t i = 0; i < byX.size(); ++i) byX[i] = i;
  std::sort(byX.begin(), byX.end(),
            [&](uint32_t a, uint32_t b) { return points[a].x < points[b].x; });
  for (size_t i = 0; i < corners; ++i) point[i] = Nearest(points, byX, hull.vertices[int(i)]);
  faces.corners.clear();
  faces.ends.clear();
  // Every edge of the hull is the side of one face, so one corner of it.
  faces.corners.reserve(size_t(hull.edges.size()));
  faces.ends.reserve(size_t(hull.faces.size()));
  for (int f = 0; f < hull.faces.size(); ++f) {
    const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
    const btConvexHullComputer::Edge* e = first;
    const size_t begin = faces.corners.size();
    do {
      faces.corners.push_back(point[size_t(e->getSourceVertex())]);
      e = e->getNextEdgeOfFace();
    } while (e != first && faces.corners.size() - begin <= size_t(hull.edges.size()));
    faces.ends.push_back(uint32_t(faces.corners.size()));
  }
}

// The hull of points: its corners and its distinct face planes (outward
// unit normals). False, with nothing kept, where HullOf fails or fewer than
// four distinct planes remain. With faces, its faces over points whenever
// Bullet found a hull with volume (none otherwise), planes or not.
bool ComputeHull(std::span<const Vector> points, std::vector<Vector>* corners,
                 std::vector<Plane>& planes, KitHullFaces* faces) {
  planes.clear();
  if (corners) corners->clear();
  if (faces) *faces = {};
  ScratchHull scratch;
  btConvexHullComputer& hull = scratch.Get();
  btVector3 centre;
  if (!HullOf(points, "hull planes", hull, centre)) return false;
  if (faces) FacesOver(points, hull, *faces);
  // Faces split by Bullet's rounding come out as planes equal to one kept.
  KitPlaneSet distinct;
  distinct.Reserve(size_t(hull.faces.size()));
  HullFace face;
  for (int f = 0; f < hull.faces.size(); ++f) {
    WalkFace(hull, f, face);
    btVector3 normal = face.normal;
    if (normal.length2() <= 0) continue;
    normal.normalize();
    if (normal.dot(face.middle - centre) < 0) normal = -normal;
    distinct.Insert(Plane(FromBullet(normal), float(normal.dot(face.middle))));
  }
  planes = distinct.TakePlanes();
  if (planes.size() < 4) {
    planes.clear();
    return false;
  }
  if (corners) CornersOf(hull, *corners);
  return true;
}

}  // namespace

void BulletHullFaces(std::span<const Vector> points, KitHullFaces& faces) {
  faces = {};
  ScratchHull scratch;
  btConvexHullComputer& hull = scratch.Get();
  btVector3 centre;
  if (HullOf(points, "hull faces", hull, centre)) FacesOver(points, hull, faces);
}

bool BulletKit::BuildHullPlanes(std::span<const Vector> points, std::vector<Plane>& planes) {
  return ComputeHull(points, nullptr, planes, nullptr);
}

bool BulletKit::BuildHull(std::span<const Vector> points, std::vector<Vector>& corners,
                          std::vector<Plane>& planes) {
  return ComputeHull(points, &corners, planes, nullptr);
}

bool BulletKit::BuildHullTriangles(std::span<const Vector> points, std::vector<Vector>& corners,
                                   std::vector<uint32_t>& triangles) {
  corners.clear();
  triangles.clear();
  ScratchHull scratch;
  btConvexHullComputer& hull = scratch.Get();
  btVector3 centre;
  if (!HullOf(points, "hull triangles", hull, centre)) return false;
  HullFace face;
  for (int f = 0; f < hull.faces.size(); ++f) {
    WalkFace(hull, f, face);
    const std::vector<uint32_t>& loop = face.loop;
    if (loop.size() < 3) continue;
    // The loop's own turn (Newell's normal) against the way out of the hull
    // decides the order its fan is written in.
    const bool loopFacesOut = face.normal.dot(face.middle - centre) > 0;
    for (size_t i = 1; i + 1 < loop.size(); ++i) {
      triangles.push_back(loop[0]);
      triangles.push_back(loopFacesOut ? loop[i + 1] : loop[i]);
      triangles.push_back(loopFacesOut ? loop[i] : loop[i + 1]);
    }
  }
  if (triangles.size() < 12) {
    triangles.clear();
    return false;
  }
  CornersOf(hull, corners);
  return true;
}
