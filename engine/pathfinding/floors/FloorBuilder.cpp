#include "pathfinding/floors/FloorBuilder.h"

#include <cmath>
#include <cstring>

#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "world/level/WorldMesh.h"

// An open-addressing table of list indices by hash: the caller compares
// the keys, which live in its own lists. Kept at most half full.
class FloorBuilder::IndexMap {
 public:
  IndexMap() { Rehash(64); }

  // The index whose key the predicate accepts, or -1.
  template <class Same>
  int Find(uint32_t hash, Same same) const {
    for (size_t at = Bucket(hash);; at = (at + 1) & mask) {
      const int32_t index = slots[at];
      if (index < 0) return -1;
      if (hashes[at] == hash && same(index)) return index;
    }
  }

  void Insert(uint32_t hash, int32_t index) {
    if ((used + 1) * 2 > slots.size()) Rehash(slots.size() * 2);
    Place(hash, index);
    ++used;
  }

  void Clear() {
    used = 0;
    Rehash(64);
  }

 private:
  // The hash's bits spread over the table (Fibonacci hashing).
  size_t Bucket(uint32_t hash) const { return size_t((hash * 2654435769u) >> shift) & mask; }

  void Place(uint32_t hash, int32_t index) {
    size_t at = Bucket(hash);
    while (slots[at] >= 0) at = (at + 1) & mask;
    slots[at] = index;
    hashes[at] = hash;
  }

  void Rehash(size_t size) {
    std::vector<int32_t> oldSlots(size, -1);
    std::vector<uint32_t> oldHashes(size, 0);
    oldSlots.swap(slots);
    oldHashes.swap(hashes);
    mask = size - 1;
    shift = 32;
    for (size_t s = size; s > 1; s >>= 1) --shift;
    for (size_t k = 0; k < oldSlots.size(); ++k)
      if (oldSlots[k] >= 0) Place(oldHashes[k], oldSlots[k]);
  }

  std::vector<int32_t> slots;
  std::vector<uint32_t> hashes;
  size_t used = 0;
  size_t mask = 0;
  int shift = 32;
};

namespace {

// The maps' bucket hash: the key's 32-bit words mixed through a 64-bit
// multiply (the builder's own Hash leaves the first bytes of a key only in
// its folded top bits, so keys of small indices collide by the thousand).
uint32_t KeyHash(const uint32_t* words, int n) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (int k = 0; k < n; ++k) {
    h = (h ^ words[k]) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  return uint32_t(h ^ (h >> 32));
}

}  // namespace

FloorBuilder::FloorBuilder()
    : vertexMap(new IndexMap), triangleMap(new IndexMap), edgeMap(new IndexMap) {}

FloorBuilder::~FloorBuilder() {
  delete vertexMap;
  delete triangleMap;
  delete edgeMap;
}

void FloorBuilder::Reset() {
  vertices.clear();
  triangles.clear();
  edges.clear();
  vertexMap->Clear();
  triangleMap->Clear();
  edgeMap->Clear();
  error = "";
}

uint32_t FloorBuilder::Hash(const void* bytes, size_t n) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  uint32_t h = 0;
  for (size_t k = 0; k < n; ++k) {
    h = (h << 4) + b[k];
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
  }
  return h;
}

int FloorBuilder::AddVertex(const Vector& position) {
  // Adding 0 turns -0.0 into 0.0, so equal positions hash alike.
  const float key[3] = {position.x + 0.0f, position.y + 0.0f, position.z + 0.0f};
  uint32_t bits[3];
  std::memcpy(bits, key, sizeof(bits));
  const uint32_t hash = KeyHash(bits, 3);
  const int found = vertexMap->Find(hash, [&](int i) { return vertices[size_t(i)] == position; });
  if (found >= 0) return found;
  vertices.push_back(position);
  const int index = int(vertices.size()) - 1;
  vertexMap->Insert(hash, index);
  return index;
}

int FloorBuilder::FindTriangle(int i0, int i1, int i2, uint32_t& hash) const {
  const uint32_t key[3] = {uint32_t(i0), uint32_t(i1), uint32_t(i2)};
  hash = KeyHash(key, 3);
  return triangleMap->Find(hash, [&](int t) {
    const Triangle& tri = triangles[size_t(t)];
    return tri.i[0] == i0 && tri.i[1] == i1 && tri.i[2] == i2;
  });
}

int FloorBuilder::FindEdge(int low, int high, uint32_t& hash) const {
  const uint32_t key[2] = {uint32_t(low), uint32_t(high)};
  hash = KeyHash(key, 2);
  return edgeMap->Find(hash, [&](int e) {
    return edges[size_t(e)].low == low && edges[size_t(e)].high == high;
  });
}

int FloorBuilder::AddTriangle(int i0, int i1, int i2) {
  uint32_t hash;
  if (FindTriangle(i0, i1, i2, hash) >= 0) return -1;
  Triangle tri;
  tri.i[0] = i0;
  tri.i[1] = i1;
  tri.i[2] = i2;
  triangles.push_back(tri);
  const int index = int(triangles.size()) - 1;
  triangleMap->Insert(hash, index);
  return index;
}

int FloorBuilder::AddEdge(int va, int vb, int triangle, int slot) {
  const int low = va < vb ? va : vb, high = va < vb ? vb : va;
  uint32_t hash;
  const int found = FindEdge(low, high, hash);
  if (found < 0) {
    Edge edge{low, high, 1, triangle, slot};
    edges.push_back(edge);
    const int index = int(edges.size()) - 1;
    edgeMap->Insert(hash, index);
    return index;
  }
  Edge& edge = edges[size_t(found)];
  if (edge.count >= 2) return -1;
  if (edge.firstTriangle == triangle) return found;
  edge.secondTriangle = triangle;
  edge.secondSlot = slot;
  edge.count = 2;
  return found;
}

bool FloorBuilder::AddFace(const Vector& a, const Vector& b, const Vector& c, int angle) {
  Vector n = (b - a).Cross(c - a);
  n.Normalize();
  if (!(n.y < -std::cos(float(angle) * 0.017453292f))) return false;
  if (triangles.size() >= size_t(kMaxTriangles)) {
    error = "more triangles than a build takes";
    return false;
  }

  int ia = AddVertex(a), ib = AddVertex(b), ic = AddVertex(c);
  // The smallest index first, the cyclic order kept.
  while (ia > ib || ia > ic) {
    const int first = ia;
    ia = ib;
    ib = ic;
    ic = first;
  }
  uint32_t hash;
  if (FindTriangle(ia, ib, ic, hash) >= 0) return false;
  // Kept only when none of its edges joins two triangles already.
  const int ends[3][2] = {{ia, ib}, {ib, ic}, {ic, ia}};
  for (const auto& end : ends) {
    uint32_t edgeHash;
    const int e = FindEdge(end[0] < end[1] ? end[0] : end[1], end[0] < end[1] ? end[1] : end[0],
                           edgeHash);
    if (e >= 0 && edges[size_t(e)].count >= 2) return false;
  }
  const int t = AddTriangle(ia, ib, ic);
  for (int slot = 0; slot < 3; ++slot)
    triangles[size_t(t)].e[slot] = AddEdge(ends[slot][0], ends[slot][1], t, slot);
  return true;
}

bool FloorBuilder::AddMesh(const WorldMesh& mesh, int angle) {
  const int vertexCount = mesh.vertices.Size();
  const int indexCount = mesh.indices.Size() / 3 * 3;
  for (int k = 0; k < indexCount; ++k)
    if (mesh.indices[k] >= vertexCount) {
      error = "a mesh's index list names a vertex it does not have";
      return false;
    }
  triangles.reserve(triangles.size() + size_t(indexCount / 3));
  edges.reserve(edges.size() + size_t(indexCount / 2));
  vertices.reserve(vertices.size() + size_t(vertexCount));
  for (int k = 0; k < indexCount; k += 3) {
    const Vector& a = mesh.vertices[mesh.indices[k]].position;
    const Vector& b = mesh.vertices[mesh.indices[k + 1]].position;
    const Vector& c = mesh.vertices[mesh.indices[k + 2]].position;
    AddFace(a, c, b, angle);
  }
  return true;
}

int FloorBuilder::NextBoundaryEdge(int e) {
  passed.clear();
  passed.push_back(e);
  int current = -1;
  for (;;) {
    const Edge& edge = edges[size_t(e)];
    int entered, slot;
    if (edge.count == 1 || current != edge.firstTriangle) {
      entered = edge.firstTriangle;
      slot = edge.firstSlot;
    } else {
      entered = edge.secondTriangle;
      slot = edge.secondSlot;
    }
    current = entered;
    // The entered triangle's edge that shares the pivot with e.
    const int next = triangles[size_t(entered)].e[(slot + 2) % 3];
    for (int32_t seen : passed)
      if (seen == next) return -1;
    passed.push_back(next);
    e = next;
    if (edges[size_t(e)].count == 1) return e;
  }
}

bool FloorBuilder::BuildOne(int seed, Pathfinder2FloorSet& set, int& remaining) {
  Pathfinder2Floor floor;
  stack.clear();
  boundary.clear();
  stack.push_back(seed);
  triangles[size_t(seed)].visited = true;
  --remaining;

  // Flood over interior edges; boundary edges are gathered.
  while (!stack.empty()) {
    const int t = stack.back();
    stack.pop_back();
    const Triangle& tri = triangles[size_t(t)];
    for (int k = 0; k < 3; ++k) floor.vertices.push_back(vertices[size_t(tri.i[k])]);
    for (int slot = 0; slot < 3; ++slot) {
      const Edge& edge = edges[size_t(tri.e[slot])];
      if (edge.count == 1) {
        boundarySlot[size_t(tri.e[slot])] = int32_t(boundary.size());
        boundary.push_back(tri.e[slot]);
        continue;
      }
      const int neighbour = edge.firstTriangle == t ? edge.secondTriangle : edge.firstTriangle;
      if (triangles[size_t(neighbour)].visited) continue;
      triangles[size_t(neighbour)].visited = true;
      stack.push_back(neighbour);
      --remaining;
    }
  }

  // Takes an edge out of the boundary list, the last entry moving into its
  // place (each boundary edge is listed once, so its slot finds it).
  const auto takeOut = [this](int e) {
    const int32_t at = boundarySlot[size_t(e)];
    const int32_t last = boundary.back();
    boundary[size_t(at)] = last;
    boundarySlot[size_t(last)] = at;
    boundary.pop_back();
    boundarySlot[size_t(e)] = -1;
  };

  // Contours: each walk starts at the last boundary edge left.
  while (!boundary.empty()) {
    const int start = boundary.back();
    takeOut(start);
    int current = start;
    int next = NextBoundaryEdge(start);
    FloorContour contour;
    for (;;) {
      // A walk that finds no next edge, repeats one or leaves the boundary
      // list drops the whole floor.
      if (next < 0) return false;
      const Edge& here = edges[size_t(current)];
      const Edge& after = edges[size_t(next)];
      const bool lowShared = here.low == after.low || here.low == after.high;
      contour.points.push_back(vertices[size_t(lowShared ? here.low : here.high)]);
      if (next == start) break;
      if (boundarySlot[size_t(next)] < 0) return false;
      takeOut(next);
      current = next;
      next = NextBoundaryEdge(next);
    }
    if (!contour.ComputeOrientation()) {
      // A contour that turns no way at all (a figure eight): the floor is
      // kept without it and without the contours not yet walked.
      for (int32_t e : boundary) boundarySlot[size_t(e)] = -1;
      boundary.clear();
      break;
    }
    floor.contours.push_back(std::move(contour));
  }
  set.floors.push_back(std::move(floor));
  return true;
}

bool FloorBuilder::BuildFloors(Pathfinder2FloorSet& set) {
  if (*error) return false;
  int remaining = int(triangles.size());
  boundarySlot.assign(edges.size(), -1);
  int seed = 0;
  while (remaining > 0) {
    while (triangles[size_t(seed)].visited) ++seed;
    if (!BuildOne(seed, set, remaining)) {
      // The failed floor's boundary edges leave the list.
      for (int32_t e : boundary) boundarySlot[size_t(e)] = -1;
      boundary.clear();
    }
  }
  return true;
}
