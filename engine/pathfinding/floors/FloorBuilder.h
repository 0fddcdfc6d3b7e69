#pragma once
// FloorBuilder: turns level geometry into walk-map floors. It keeps the
// triangles flat enough to walk on, merges vertices at equal positions,
// joins triangles that share an edge into connected floors (an edge joins
// at most two triangles; a third one on it is left out) and walks the open
// edges of each floor into closed contours, outer boundaries true and holes
// false.
//
// Calling order: make one, AddMesh for each mesh, BuildFloors once.
//
// Winding. The builder's own rule (AddFace) is that of the walk maps: a
// triangle (a, b, c) is walkable when n = (b - a) x (c - a), normalised,
// has n.y < -cos(angle); the floors it makes keep that winding, and their
// contours are walked against it. Level meshes are wound the other way
// round (the side a triangle is seen from is the one (b - a) x (c - a)
// points to), so AddMesh hands each mesh triangle (a, b, c) over as
// (a, c, b): a floor seen from above is walkable, a ceiling is not.
//
// Limits: vertex, triangle and edge indices are 32-bit; a build that would
// pass kMaxTriangles triangles is refused (BuildFloors false, Error says
// why). A contour walk around a vertex keeps every edge it passes, however
// many triangles meet there. A mesh whose index list names a vertex it does
// not have is refused (AddMesh false) and the build with it.
//
// Vertex positions are compared as numbers: -0.0 and 0.0 are one position
// (their bit patterns are made alike before hashing), a coordinate that is
// not a number never equals another.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "core/math/Vector.h"

class Pathfinder2FloorSet;
class WorldMesh;

class FloorBuilder {
 public:
  static constexpr int kWalkableAngle = 45;
  static constexpr int kMaxTriangles = 1 << 26;

  FloorBuilder();
  ~FloorBuilder();
  FloorBuilder(const FloorBuilder&) = delete;
  FloorBuilder& operator=(const FloorBuilder&) = delete;

  // Adds the walkable triangles of one mesh (its triangle index list, three
  // indices a triangle, over its vertex positions). False, with nothing of
  // the mesh added and the builder refusing to build, when an index is not
  // below the mesh's vertex count.
  bool AddMesh(const WorldMesh& mesh, int angle);
  // One triangle in the builder's winding (see the header): added when
  // walkable at the angle (degrees), new (the same rotated triple counts
  // once) and none of its edges already joins two triangles. True when
  // added.
  bool AddFace(const Vector& a, const Vector& b, const Vector& c, int angle);
  // Appends the floors made of every triangle added so far. False (nothing
  // appended) when the builder refused a mesh or has too many triangles.
  bool BuildFloors(Pathfinder2FloorSet& set);
  // Why the build was refused ("" when it was not).
  const char* Error() const { return error; }
  // Empties the lists and maps (and forgets a refusal).
  void Reset();

  // The index of the vertex at the position (a new one when none is).
  int AddVertex(const Vector& position) { return AddVertex(position, VertexHash(position)); }
  // The index of a new triangle (i0 the smallest of its indices), -1 when
  // the same triple is there (looked for through every triangle) or an
  // index names no vertex.
  int AddTriangle(int i0, int i1, int i2);
  // Registers the edge (va, vb) for the triangle's slot: a new edge, the
  // second triangle of an edge that has one, the edge unchanged when its
  // one triangle is this one, -1 when it joins two already or an end names
  // no vertex.
  // These two fill the tables one entry at a time, without joining a
  // triangle to its edges: a builder they added to refuses to build. The
  // triangle must be below kMaxTriangles and the slot 0, 1 or 2 (-1
  // otherwise).
  int AddEdge(int va, int vb, int triangle, int slot);
  // The classic hash over a key's bytes: h = (h << 4) + b; the top four
  // bits folded back by XOR with (g >> 24) and kept. The maps mix their
  // keys' words with a stronger hash of their own (keys of small indices
  // collide under this one by the thousand).
  static uint32_t Hash(const void* bytes, size_t n);

  int VertexCount() const { return int(vertices.size()); }
  int TriangleCount() const { return int(triangles.size()); }
  int EdgeCount() const { return int(edges.size()); }
  const Vector& VertexAt(int i) const { return vertices[size_t(i)]; }

 private:
  // The builder's large lists: a buffer of 2 MB or more is aligned to 2 MB
  // and asks the kernel for huge pages, since a build reads its lists at
  // random places and a miss in the address cache (one entry a 4 KB page)
  // costs as much as the miss in the data cache.
  static void AdviseHugePages(void* block, size_t bytes);
  template <class T>
  struct ListAllocator {
    using value_type = T;
    static constexpr size_t kHugePage = size_t(2) << 20;
    ListAllocator() = default;
    template <class U>
    ListAllocator(const ListAllocator<U>&) {}
    T* allocate(size_t n) {
      const size_t bytes = n * sizeof(T);
      if (bytes < kHugePage) return static_cast<T*>(::operator new(bytes));
      void* block = ::operator new(bytes, std::align_val_t(kHugePage));
      AdviseHugePages(block, bytes);
      return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t n) {
      const size_t bytes = n * sizeof(T);
      if (bytes < kHugePage)
        ::operator delete(block, bytes);
      else
        ::operator delete(block, bytes, std::align_val_t(kHugePage));
    }
    template <class U>
    bool operator==(const ListAllocator<U>&) const { return true; }
  };
  template <class T>
  using List = std::vector<T, ListAllocator<T>>;

  // Each vertex lists the edges it is the low end of: the first kHeld
  // beside their other ends in its own record (a lookup reads one record
  // instead of following a chain of edges), the others chained.
  static constexpr int32_t kShortList = 16;
  static constexpr int32_t kHeld = 3;
  struct VertexLinks {
    int32_t edgeCount = 0, firstEdge = -1;
    int32_t high[kHeld] = {}, edge[kHeld] = {};
  };

  // Who joins whom lives in `across`; the triangles and edges keep only
  // what finding them again needs, small so that more of them share a
  // cache line: an edge its first triangle's slot (where the second one
  // writes itself into `across`) and how many triangles it joins.
  struct Triangle {
    int32_t i[3];
  };
  struct Edge {
    int32_t low, high;
    int32_t nextWithLow = -1;
    uint32_t firstTriangle : 28;
    uint32_t firstSlot : 2;
    uint32_t count : 2;
  };
  // A boundary edge and the triangle slot it was reached from.
  struct BoundaryTurn {
    int32_t edge = -1, triangle = -1, slot = -1;
  };
  class IndexMap;

  static bool Walkable(const Vector& a, const Vector& b, const Vector& c, float limit);
  // The vertex map's hash of a position (-0.0 and 0.0 alike).
  static uint32_t VertexHash(const Vector& position);
  int AddVertex(const Vector& position, uint32_t hash);
  // The normal's y below which a triangle is walkable at the angle.
  static float WalkLimit(int angle);
  // Adds the triangle of three builder vertices (AddFace after the
  // walkability test and the vertex lookups).
  bool AddIndexedFace(int ia, int ib, int ic);
  bool IsVertex(int i) const;
  // The triangle of the triple, looked for through every triangle.
  int FindTriangle(int i0, int i1, int i2) const;
  int FindEdge(int low, int high) const;
  // Register a triangle or an edge known to be new.
  int NewTriangle(int i0, int i1, int i2);
  int NewEdge(int low, int high, int triangle, int slot);
  bool BuildOne(int seed, Pathfinder2FloorSet& set, int& remaining);
  // From the boundary edge in the triangle's slot, turning around its
  // pivot vertex through the floor's triangles, the next boundary edge
  // (edge -1 when the turn comes back to an edge already passed).
  BoundaryTurn NextBoundary(int face, int slot);
  // Whether the boundary edge (by its number) is in the boundary list (at
  // the slot its step names).
  bool InBoundary(int e) const;

  List<Vector> vertices;
  List<VertexLinks> links;
  List<Triangle> triangles;
  List<Edge> edges;
  IndexMap* vertexMap;
  IndexMap* edgeMap;
  // AddMesh's builder vertex of each mesh vertex (-1 not yet looked up).
  std::vector<int32_t> meshVertex;
  // AddMesh's walkable triangles (one flag each), the mesh vertices in the
  // order they are first used and their hashes.
  std::vector<uint8_t> meshWalkable;
  std::vector<int32_t> firstUse;
  std::vector<uint32_t> firstUseHash;
  // The flood's view of the triangles, kept up to date as triangles join
  // their edges: three entries a triangle, in slot order (the edge from
  // i[slot] to i[slot + 1]), each the neighbour across that slot's edge
  // or, for a boundary edge, ~edge; and a flag for each triangle reached.
  List<int32_t> across;
  List<uint8_t> visited;
  // AddTriangle or AddEdge filled the tables (see there).
  bool byHand = false;
  // The turn's passed edges (their two ends), the flood's work lists (its
  // stack, the triangles it reached, the boundary edges) and a contour's
  // points, kept between floors.
  std::vector<uint64_t> passed;
  List<int32_t> stack;
  List<int32_t> members;
  std::vector<int32_t> boundary;
  std::vector<Vector> contourPoints;
  // Each boundary edge's number (the order BuildFloors finds them in) and,
  // by that number, its place in the boundary list (see InBoundary), its
  // next boundary edge and the vertex the two share.
  List<int32_t> boundaryOf;
  struct BoundaryStep {
    int32_t slot = -1, next = -1;
    Vector corner;
  };
  List<BoundaryStep> steps;
  const char* error = "";
};
