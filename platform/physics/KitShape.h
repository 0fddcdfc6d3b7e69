#pragma once
// Collision shapes of the physics kit.
//
// A shape is made by the kit (PhysicsKit::Create*), is immutable afterwards
// except for its radius where it has one, and may be shared by any number of
// bodies and compound shapes, each holding a reference. Every shape keeps
// the values it was made from, in the shape's own frame, so that callers can
// read them back (the ragdoll data, the mass computation, another kit).
// Input arrays are copied: nothing refers to the caller's memory afterwards.
//
// Shape type numbers are the numbering the engine's physics code knows (it
// registers collision handling and marks phantom shapes by these numbers);
// each kind of shape here reports one of them:
//
//   sphere        5  Sphere          box             8  Box
//   convex hull  11  ConvexVertices  multi-sphere   12  MultiSphere
//   triangle mesh 2  BvTree (the mesh always comes with its bounding-volume tree)
//   compound     16  List (children placed by transforms, so a "transform
//                     shape" is a compound of one child)
//   triangle      7  Triangle      ray            13  MultiRay (one ray)

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/math/Plane.h"
#include "platform/physics/KitMath.h"
#include "platform/physics/KitObject.h"

enum class KitShapeType : int {
  Convex = 1,
  BvTree = 2,
  Bv = 3,
  HeightField = 4,
  Sphere = 5,
  Plane = 6,
  Triangle = 7,
  Box = 8,
  Cylinder = 9,
  LineSegment = 10,
  ConvexVertices = 11,
  MultiSphere = 12,
  MultiRay = 13,
  ConnectedTriangle = 14,
  AabbCast = 15,
  List = 16,
  Collection = 17,
  User0 = 18,
  User1 = 19,
  User2 = 20,
  User3 = 21,
  User4 = 22,
  User5 = 23,
  User6 = 24,
  User7 = 25,
  Transform = 26,
  Phantom = 27,
  PhantomWithNoAgent = 28,
  ConvexWelder = 29,
};

class KitShape : public KitObject {
 public:
  KitShapeType GetType() const { return type_; }

  // The shape's bounds when placed by placement, including its radius.
  virtual KitAabb GetAabb(const KitTransform& placement) const = 0;

 protected:
  explicit KitShape(KitShapeType type) : type_(type) {}

 private:
  const KitShapeType type_;
};

class KitSphereShape : public KitShape {
 public:
  float GetRadius() const { return radius_; }

 protected:
  explicit KitSphereShape(float radius) : KitShape(KitShapeType::Sphere), radius_(radius) {}

 private:
  float radius_;
};

// A box centred on the shape's origin. Its faces are where the half extents
// say; the collision margin the library keeps lies inside them.
class KitBoxShape : public KitShape {
 public:
  const Vector& GetHalfExtents() const { return halfExtents_; }

 protected:
  explicit KitBoxShape(const Vector& halfExtents)
      : KitShape(KitShapeType::Box), halfExtents_(halfExtents) {}

 private:
  Vector halfExtents_;
};

// The faces of a convex hull, each a loop of indices into the hull's
// vertices, every loop turning the same way round: face f runs through
// corners[ends[f - 1]] .. corners[ends[f] - 1] (from corners[0] for the
// first face). No faces at all: the points span no volume.
struct KitHullFaces {
  std::vector<uint32_t> corners;
  std::vector<uint32_t> ends;
};

// The convex hull of a point set, grown outwards by its radius. The planes
// are the hull's faces (unit normals pointing out, Plane.h's convention:
// Distance(p) <= 0 inside); the kit computes them when none are given, and
// then keeps the faces it found (GetFaces), so that the mass computation
// need not build the hull again. Given planes leave the faces unknown.
class KitConvexHullShape : public KitShape {
 public:
  std::span<const Vector> GetVertices() const { return vertices_; }
  std::span<const Plane> GetPlanes() const { return planes_; }
  // Null where the kit did not build the hull with the shape.
  const KitHullFaces* GetFaces() const { return faces_ ? &*faces_ : nullptr; }
  float GetRadius() const { return radius_; }
  virtual void SetRadius(float radius) { radius_ = radius; }

 protected:
  KitConvexHullShape(std::vector<Vector> vertices, std::vector<Plane> planes, float radius,
                     std::optional<KitHullFaces> faces = std::nullopt)
      : KitShape(KitShapeType::ConvexVertices),
        vertices_(std::move(vertices)),
        planes_(std::move(planes)),
        faces_(std::move(faces)),
        radius_(radius) {}

 private:
  std::vector<Vector> vertices_;
  std::vector<Plane> planes_;
  std::optional<KitHullFaces> faces_;
  float radius_;
};

struct KitSphere {
  Vector centre;
  float radius;
};

// Several spheres in one shape; each sphere collides on its own (the shape
// is their union, not their hull).
class KitMultiSphereShape : public KitShape {
 public:
  std::span<const KitSphere> GetSpheres() const { return spheres_; }

 protected:
  explicit KitMultiSphereShape(std::vector<KitSphere> spheres)
      : KitShape(KitShapeType::MultiSphere), spheres_(std::move(spheres)) {}

 private:
  std::vector<KitSphere> spheres_;
};

// Where a triangle mesh is read from. Vertices: the first three floats of
// each record are x, y, z. Triangles: three indices of indexSize bytes at the
// start of each record. Every index must name an existing vertex.
struct KitMeshDesc {
  const void* vertices = nullptr;
  int vertexCount = 0;
  int vertexStride = 12;
  const void* indices = nullptr;
  int indexSize = 2;  // 2 (uint16) or 4 (uint32)
  int triangleCount = 0;
  int triangleStride = 6;
};

struct KitTriangle {
  uint32_t a, b, c;
};

// A triangle soup with its bounding-volume tree (built when the shape is
// made). Triangles have no inside: they collide from both sides, and a ray
// reports the face turned towards its start. The radius thickens every
// triangle (0 by default). Triangle i answers ray hits with shape key i.
class KitMeshShape : public KitShape {
 public:
  std::span<const Vector> GetVertices() const { return vertices_; }
  std::span<const KitTriangle> GetTriangles() const { return triangles_; }
  float GetRadius() const { return radius_; }
  virtual void SetRadius(float radius) { radius_ = radius; }

 protected:
  KitMeshShape(std::vector<Vector> vertices, std::vector<KitTriangle> triangles)
      : KitShape(KitShapeType::BvTree),
        vertices_(std::move(vertices)),
        triangles_(std::move(triangles)) {}

 private:
  std::vector<Vector> vertices_;
  std::vector<KitTriangle> triangles_;
  float radius_ = 0;
};

// One flat triangle, thickened by its radius; it collides from both sides.
class KitTriangleShape : public KitShape {
 public:
  const Vector& GetCorner(int i) const { return corners_[i]; }
  float GetRadius() const { return radius_; }

 protected:
  KitTriangleShape(const Vector& a, const Vector& b, const Vector& c, float radius)
      : KitShape(KitShapeType::Triangle), corners_{a, b, c}, radius_(radius) {}

 private:
  Vector corners_[3];
  float radius_;
};

// A ray from one point to another, as a part of a body: anything that meets
// the segment between them touches the body there, and is pushed out along
// its own surface's normal until it meets the ray's end (so a ray under a
// body holds it up at the ray's end, also after the ray's start has sunk
// into the surface by up to the ray's length). Rays do not meet rays. It
// has no volume and no mass of its own.
class KitRayShape : public KitShape {
 public:
  const Vector& GetFrom() const { return from_; }
  const Vector& GetTo() const { return to_; }

 protected:
  KitRayShape(const Vector& from, const Vector& to)
      : KitShape(KitShapeType::MultiRay), from_(from), to_(to) {}

 private:
  Vector from_, to_;
};

struct KitCompoundChild {
  KitShape* shape;  // the compound takes a reference of its own
  KitTransform placement;
};

// Child shapes placed in the compound's frame, in the order given; child i
// answers ray hits with shape key i.
class KitCompoundShape : public KitShape {
 public:
  int GetChildCount() const { return static_cast<int>(children_.size()); }
  const KitShape& GetChild(int i) const { return *children_[i].shape; }
  const KitTransform& GetChildPlacement(int i) const { return children_[i].placement; }

 protected:
  explicit KitCompoundShape(std::span<const KitCompoundChild> children)
      : KitShape(KitShapeType::List) {
    children_.reserve(children.size());
    for (const KitCompoundChild& c : children)
      children_.push_back(Child{KitRef<KitShape>(c.shape), c.placement});
  }

 private:
  struct Child {
    KitRef<KitShape> shape;
    KitTransform placement;
  };
  std::vector<Child> children_;
};
