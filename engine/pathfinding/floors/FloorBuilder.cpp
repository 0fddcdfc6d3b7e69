#include "pathfinding/floors/FloorBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <sys/mman.h>

#include "core/math/Degrees.h"
#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "world/level/WorldMesh.h"

// An open-addressing table of list indices by hash: the caller compares
// the keys, which live in its own lists. Kept at most half full. A slot
// holds the index beside its hash, so a probe reads one place.
class FloorBuilder::IndexMap {
 public:
  IndexMap() { Rehash(kFirstSize); }

  // The index whose key the predicate accepts, or -1.
  template <class Same>
  int Find(uint32_t hash, Same same) const {
    for (size_t at = Bucket(hash);; at = (at + 1) & mask) {
      const Slot& slot = slots[at];
      if (slot.index < 0) return -1;
      if (slot.hash == hash && same(slot.index)) return slot.index;
    }
  }

  // Brings the hash's first slot into the cache ahead of a Find.
  void Prefetch(uint32_t hash) const { __builtin_prefetch(&slots[Bucket(hash)]); }

  void Insert(uint32_t hash, int32_t index) {
    if ((used + 1) * 2 > slots.size()) Rehash(slots.size() * 2);
    Place(hash, index);
    ++used;
  }

  // Makes room for n entries in all, so that inserting them does not grow
  // the table step by step.
  void Reserve(size_t n) {
    size_t size = slots.size();
    while (n * 2 > size) size *= 2;
    if (size != slots.size()) Rehash(size);
  }

  // Empty again; the table keeps its size for the next build.
  void Clear() {
    if (used == 0) return;
    std::fill(slots.begin(), slots.end(), Slot{});
    used = 0;
  }

 private:
  static constexpr size_t kFirstSize = 64;
  struct Slot {
    int32_t index = -1;
    uint32_t hash = 0;
  };

  // The hash's bits spread over the table (Fibonacci hashing).
  size_t Bucket(uint32_t hash) const { return size_t((hash * 2654435769u) >> shift) & mask; }

  void Place(uint32_t hash, int32_t index) {
    size_t at = Bucket(hash);
    while (slots[at].index >= 0) at = (at + 1) & mask;
    slots[at] = Slot{index, hash};
  }

  void Rehash(size_t size) {
    List<Slot> old(size);
    old.swap(slots);
    mask = size - 1;
    shift = 32;
    for (size_t s = size; s > 1; s >>= 1) --shift;
    for (const Slot& slot : old)
      if (slot.index >= 0) Place(slot.hash, slot.index);
  }

  List<Slot> slots;
  size_t used = 0;
  size_t mask = 0;
  int shift = 32;
};

void FloorBuilder::AdviseHugePages(void* block, size_t bytes) { madvise(block, bytes, MADV_HUGEPAGE); }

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
    : vertexMap(new IndexMap), edgeMap(new IndexMap) {}

FloorBuilder::~FloorBuilder() {
  delete vertexMap;
  delete edgeMap;
}

void FloorBuilder::Reset() {
  vertices.clear();
  links.clear();
  triangles.clear();
  edges.clear();
  across.clear();
  byHand = false;
  vertexMap->Clear();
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

uint32_t FloorBuilder::VertexHash(const Vector& position) {
  // Adding 0 turns -0.0 into 0.0, so equal positions hash alike.
  const float key[3] = {position.x + 0.0f, position.y + 0.0f, position.z + 0.0f};
  uint32_t bits[3];
  std::memcpy(bits, key, sizeof(bits));
  return KeyHash(bits, 3);
}

int FloorBuilder::AddVertex(const Vector& position, uint32_t hash) {
  const int found = vertexMap->Find(hash, [&](int i) { return vertices[size_t(i)] == position; });
  if (found >= 0) return found;
  vertices.push_back(position);
  links.push_back(VertexLinks{});
  const int index = int(vertices.size()) - 1;
  vertexMap->Insert(hash, index);
  return index;
}

// A triangle added by a face lies on its first edge (see AddIndexedFace):
// only those AddTriangle added are looked for here, one by one.
int FloorBuilder::FindTriangle(int i0, int i1, int i2) const {
  for (size_t t = 0; t < triangles.size(); ++t) {
    const int32_t* in = triangles[t].i;
    if (in[0] == i0 && in[1] == i1 && in[2] == i2) return int(t);
  }
  return -1;
}

// A vertex's list of edges is short (a handful of triangles meet at a
// vertex of a level mesh): its first kHeld edges are held in the vertex's
// record, the others chained, and walked; past kShortList entries the
// vertex's keys go into the map, so a vertex shared by many triangles
// costs no more than a lookup.
int FloorBuilder::FindEdge(int low, int high) const {
  const VertexLinks& lowLinks = links[size_t(low)];
  if (lowLinks.edgeCount > kShortList) {
    const uint32_t key[2] = {uint32_t(low), uint32_t(high)};
    return edgeMap->Find(KeyHash(key, 2), [&](int e) {
      return edges[size_t(e)].low == low && edges[size_t(e)].high == high;
    });
  }
  const int32_t held = std::min(lowLinks.edgeCount, kHeld);
  for (int32_t k = 0; k < held; ++k)
    if (lowLinks.high[k] == high) return lowLinks.edge[k];
  for (int e = lowLinks.firstEdge; e >= 0; e = edges[size_t(e)].nextWithLow)
    if (edges[size_t(e)].high == high) return e;
  return -1;
}

int FloorBuilder::NewTriangle(int i0, int i1, int i2) {
  triangles.push_back(Triangle{{i0, i1, i2}});
  across.insert(across.end(), {-1, -1, -1});
  return int(triangles.size()) - 1;
}

int FloorBuilder::NewEdge(int low, int high, int triangle, int slot) {
  VertexLinks& lowLinks = links[size_t(low)];
  const bool held = lowLinks.edgeCount < kHeld;
  Edge edge{low, high, held ? -1 : lowLinks.firstEdge, uint32_t(triangle), uint32_t(slot), 1};
  edges.push_back(edge);
  const int e = int(edges.size()) - 1;
  if (held) {
    lowLinks.high[lowLinks.edgeCount] = high;
    lowLinks.edge[lowLinks.edgeCount] = e;
  } else {
    lowLinks.firstEdge = e;
  }
  const auto insert = [this](int index) {
    const uint32_t key[2] = {uint32_t(edges[size_t(index)].low), uint32_t(edges[size_t(index)].high)};
    edgeMap->Insert(KeyHash(key, 2), index);
  };
  if (++lowLinks.edgeCount == kShortList + 1) {
    for (int32_t k = 0; k < kHeld; ++k) insert(lowLinks.edge[k]);
    for (int k = lowLinks.firstEdge; k >= 0; k = edges[size_t(k)].nextWithLow) insert(k);
  } else if (lowLinks.edgeCount > kShortList) {
    insert(e);
  }
  return e;
}

bool FloorBuilder::IsVertex(int i) const { return i >= 0 && size_t(i) < vertices.size(); }

int FloorBuilder::AddTriangle(int i0, int i1, int i2) {
  if (!IsVertex(i0) || !IsVertex(i1) || !IsVertex(i2)) return -1;
  if (FindTriangle(i0, i1, i2) >= 0) return -1;
  byHand = true;
  return NewTriangle(i0, i1, i2);
}

int FloorBuilder::AddEdge(int va, int vb, int triangle, int slot) {
  if (!IsVertex(va) || !IsVertex(vb)) return -1;
  if (triangle < 0 || triangle >= kMaxTriangles || slot < 0 || slot > 2) return -1;
  const int low = va < vb ? va : vb, high = va < vb ? vb : va;
  const int found = FindEdge(low, high);
  if (found >= 0 && edges[size_t(found)].count >= 2) return -1;
  byHand = true;
  if (found < 0) return NewEdge(low, high, triangle, slot);
  Edge& edge = edges[size_t(found)];
  if (int(edge.firstTriangle) == triangle) return found;
  edge.count = 2;
  return found;
}

bool FloorBuilder::Walkable(const Vector& a, const Vector& b, const Vector& c, float limit) {
  // The normalised normal's y alone, divided as Vector::Normalize divides
  // it (a normal too short to normalise is left as it is).
  const Vector n = (b - a).Cross(c - a);
  const float length = n.Length();
  return (length > 1e-7f ? n.y / length : n.y) < limit;
}

bool FloorBuilder::AddFace(const Vector& a, const Vector& b, const Vector& c, int angle) {
  if (!Walkable(a, b, c, WalkLimit(angle))) return false;
  if (triangles.size() >= size_t(kMaxTriangles)) {
    error = "more triangles than a build takes";
    return false;
  }
  const int ia = AddVertex(a), ib = AddVertex(b);
  return AddIndexedFace(ia, ib, AddVertex(c));
}

float FloorBuilder::WalkLimit(int angle) { return -std::cos(float(angle) * kRadiansPerDegree); }

bool FloorBuilder::AddIndexedFace(int ia, int ib, int ic) {
  // Equal positions are one vertex, and a triangle with two equal corners
  // has no normal to walk on: never reached from AddFace, but such a
  // triangle's edges would be one.
  if (ia == ib || ib == ic || ic == ia) return false;
  // The smallest index first, the cyclic order kept.
  while (ia > ib || ia > ic) {
    const int first = ia;
    ia = ib;
    ib = ic;
    ic = first;
  }
  // Kept only when none of its edges joins two triangles already. What the
  // search found is kept for registering the edges below.
  const int ends[3][2] = {{ia, ib}, {ib, ic}, {ic, ia}};
  int found[3];
  for (int slot = 0; slot < 3; ++slot) {
    const int va = ends[slot][0], vb = ends[slot][1];
    found[slot] = FindEdge(va < vb ? va : vb, va < vb ? vb : va);
    if (found[slot] >= 0 && edges[size_t(found[slot])].count >= 2) return false;
  }
  // The same triangle, added before by a face, lies on its first edge as
  // the edge's first triangle (as its second, the full edge refused this
  // one above). Those added by hand are not on their edges.
  if (found[0] >= 0) {
    const size_t first = edges[size_t(found[0])].firstTriangle;
    if (first < triangles.size()) {
      const int32_t* in = triangles[first].i;
      if (in[0] == ia && in[1] == ib && in[2] == ic) return false;
    }
  }
  if (byHand && FindTriangle(ia, ib, ic) >= 0) return false;
  const int t = NewTriangle(ia, ib, ic);
  for (int slot = 0; slot < 3; ++slot) {
    const int va = ends[slot][0], vb = ends[slot][1];
    int e = found[slot];
    if (e < 0) {
      e = NewEdge(va < vb ? va : vb, va < vb ? vb : va, t, slot);
      across[size_t(t) * 3 + size_t(slot)] = ~e;
    } else {
      // The first triangle is read before the count is written: a read
      // of the word a byte was just written into waits for the write.
      Edge& edge = edges[size_t(e)];
      const int32_t first = int32_t(edge.firstTriangle);
      const size_t firstSlot = edge.firstSlot;
      edge.count = 2;
      across[size_t(t) * 3 + size_t(slot)] = first;
      // (An edge added by hand may name a triangle that is not there.)
      if (size_t(first) < triangles.size()) across[size_t(first) * 3 + firstSlot] = t;
    }
  }
  return true;
}

bool FloorBuilder::AddMesh(const WorldMesh& mesh, int angle) {
  const int vertexCount = mesh.vertices.Size();
  const int indexCount = mesh.indices.Size() / 3 * 3;
  // The largest index first (a loop without an early exit runs a lane of
  // indices at a time).
  int largest = -1;
  for (int k = 0; k < indexCount; ++k) largest = std::max(largest, int(mesh.indices[k]));
  if (largest >= vertexCount) {
    error = "a mesh's index list names a vertex it does not have";
    return false;
  }
  // Sized once for the whole mesh (a closed surface has about one and a
  // half edges a triangle), at least doubling: room made for each mesh
  // alone copied every list at each mesh of a level of many small ones.
  const auto makeRoom = [](auto& list, size_t more) {
    if (list.size() + more > list.capacity()) list.reserve(std::max(list.size() + more, list.capacity() * 2));
  };
  const size_t meshTriangles = size_t(indexCount / 3);
  makeRoom(triangles, meshTriangles);
  makeRoom(edges, meshTriangles * 3 / 2);
  makeRoom(vertices, size_t(vertexCount));
  makeRoom(links, size_t(vertexCount));
  vertexMap->Reserve(vertices.size() + size_t(vertexCount));
  // The builder's vertex of each mesh vertex, looked up the first time a
  // walkable triangle uses it.
  meshVertex.assign(size_t(vertexCount), -1);
  const auto vertexOf = [&](int k) {
    int32_t& known = meshVertex[mesh.indices[k]];
    if (known < 0) known = AddVertex(mesh.vertices[mesh.indices[k]].position);
    return int(known);
  };
  const float limit = WalkLimit(angle);
  // The walkable triangles, each handed over reversed (see the header).
  // When the mesh cannot pass the triangle limit, every walkable
  // triangle's vertices are looked up, so they are looked up first, in the
  // order the triangles use them (the vertices' indices are the same): a
  // lookup probes one random place of a map larger than the caches, and
  // knowing the next ones lets their places be fetched ahead. They are
  // listed, with their hashes, in the same pass over the mesh.
  const bool lookUpFirst = triangles.size() + meshTriangles <= size_t(kMaxTriangles);
  meshWalkable.resize(meshTriangles);
  firstUse.clear();
  firstUseHash.clear();
  for (int k = 0; k < indexCount; k += 3) {
    const Vector& a = mesh.vertices[mesh.indices[k]].position;
    const Vector& b = mesh.vertices[mesh.indices[k + 1]].position;
    const Vector& c = mesh.vertices[mesh.indices[k + 2]].position;
    const bool walkable = Walkable(a, c, b, limit);
    meshWalkable[size_t(k / 3)] = walkable;
    if (!walkable || !lookUpFirst) continue;
    for (const int corner : {k, k + 2, k + 1}) {
      int32_t& known = meshVertex[mesh.indices[corner]];
      if (known != -1) continue;
      known = -2;
      firstUse.push_back(int32_t(mesh.indices[corner]));
      firstUseHash.push_back(VertexHash(mesh.vertices[mesh.indices[corner]].position));
    }
  }
  if (lookUpFirst) {
    constexpr size_t kAhead = 48;
    for (size_t n = 0; n < firstUse.size(); ++n) {
      if (n + kAhead < firstUse.size()) vertexMap->Prefetch(firstUseHash[n + kAhead]);
      meshVertex[size_t(firstUse[n])] =
          AddVertex(mesh.vertices[firstUse[n]].position, firstUseHash[n]);
    }
  }
  for (int k = 0; k < indexCount; k += 3) {
    if (!meshWalkable[size_t(k / 3)]) continue;
    if (triangles.size() >= size_t(kMaxTriangles)) {
      error = "more triangles than a build takes";
      continue;
    }
    const int ia = vertexOf(k), ic = vertexOf(k + 2);
    AddIndexedFace(ia, ic, vertexOf(k + 1));
  }
  return true;
}

bool FloorBuilder::InBoundary(int e) const {
  const int32_t slot = steps[size_t(e)].slot;
  return slot >= 0 && size_t(slot) < boundary.size() && boundary[size_t(slot)] == e;
}

FloorBuilder::BoundaryTurn FloorBuilder::NextBoundary(int face, int slot) {
  // An edge is known by its two ends (one edge a pair of vertices): the
  // pivot changes where a neighbour is wound the other way round.
  const auto key = [](int32_t a, int32_t b) {
    return a < b ? uint64_t(uint32_t(a)) << 32 | uint32_t(b) : uint64_t(uint32_t(b)) << 32 | uint32_t(a);
  };
  passed.clear();
  passed.push_back(key(triangles[size_t(face)].i[slot], triangles[size_t(face)].i[(slot + 1) % 3]));
  for (;;) {
    // The triangle's edge that shares the pivot with the one it was
    // entered by.
    const int32_t* in = triangles[size_t(face)].i;
    const int out = (slot + 2) % 3;
    const uint64_t next = key(in[out], in[slot]);
    for (const uint64_t seen : passed)
      if (seen == next) return BoundaryTurn{};
    passed.push_back(next);
    const int32_t neighbour = across[size_t(face) * 3 + size_t(out)];
    if (neighbour < 0) return BoundaryTurn{~neighbour, face, out};
    // Into the neighbour, by its slot of the same edge.
    const int32_t* into = triangles[size_t(neighbour)].i;
    slot = -1;
    for (int k = 0; k < 3; ++k)
      if (key(into[k], into[(k + 1) % 3]) == next) slot = k;
    if (slot < 0) return BoundaryTurn{};
    face = neighbour;
  }
}

bool FloorBuilder::BuildOne(int seed, Pathfinder2FloorSet& set, int& remaining) {
  Pathfinder2Floor floor;
  boundary.clear();
  // The stack and the list of triangles reached hold each triangle once at
  // most and are sized for all of them (BuildFloors), so the flood writes
  // without checks.
  int32_t* const onStack = stack.data();
  int32_t* member = members.data();
  uint8_t* const reached = visited.data();
  size_t top = 0;
  onStack[top++] = seed;
  reached[seed] = 1;

  // Flood over interior edges; boundary edges are gathered.
  while (top > 0) {
    const int t = onStack[--top];
    *member++ = t;
    for (int slot = 0; slot < 3; ++slot) {
      const int32_t neighbour = across[size_t(t) * 3 + size_t(slot)];
      if (neighbour < 0) {
        const int32_t b = boundaryOf[size_t(~neighbour)];
        steps[size_t(b)].slot = int32_t(boundary.size());
        boundary.push_back(b);
        continue;
      }
      if (reached[neighbour]) continue;
      reached[neighbour] = 1;
      __builtin_prefetch(&across[size_t(neighbour) * 3]);
      onStack[top++] = neighbour;
    }
  }
  const size_t reachedCount = size_t(member - members.data());
  remaining -= int(reachedCount);

  // The floor's triangles, in the order the flood reached them; they lie
  // far apart in memory: each is fetched well ahead, its vertices once it
  // has arrived.
  floor.vertices.reserve(reachedCount * 3);
  constexpr size_t kTriangleAhead = 64, kVertexAhead = 32;
  for (size_t n = 0; n < reachedCount; ++n) {
    if (n + kTriangleAhead < reachedCount) __builtin_prefetch(&triangles[size_t(members[n + kTriangleAhead])]);
    if (n + kVertexAhead < reachedCount)
      for (const int32_t i : triangles[size_t(members[n + kVertexAhead])].i) __builtin_prefetch(&vertices[size_t(i)]);
    for (const int32_t i : triangles[size_t(members[n])].i) floor.vertices.push_back(vertices[size_t(i)]);
  }

  // Takes an edge out of the boundary list, the last entry moving into its
  // place (each boundary edge is listed once, so its slot finds it).
  const auto takeOut = [this](int e) {
    const int32_t at = steps[size_t(e)].slot;
    const int32_t last = boundary.back();
    boundary[size_t(at)] = last;
    steps[size_t(last)].slot = at;
    boundary.pop_back();
    steps[size_t(e)].slot = -1;
  };

  // Contours: each walk starts at the last boundary edge left. Its points
  // gather in a list kept between walks and go to the contour at once.
  while (!boundary.empty()) {
    const int start = boundary.back();
    takeOut(start);
    int current = start;
    int next = steps[size_t(start)].next;
    contourPoints.clear();
    for (;;) {
      // A walk that finds no next edge, repeats one or leaves the boundary
      // list drops the whole floor.
      if (next < 0) return false;
      contourPoints.push_back(steps[size_t(current)].corner);
      if (next == start) break;
      if (!InBoundary(next)) return false;
      takeOut(next);
      current = next;
      next = steps[size_t(next)].next;
    }
    FloorContour contour;
    contour.points.assign(contourPoints.begin(), contourPoints.end());
    if (!contour.ComputeOrientation()) {
      // A contour that turns no way at all (a figure eight): the floor is
      // kept without it and without the contours not yet walked.
      for (int32_t e : boundary) steps[size_t(e)].slot = -1;
      boundary.clear();
      break;
    }
    floor.contours.push_back(std::move(contour));
  }
  set.floors.push_back(std::move(floor));
  return true;
}

bool FloorBuilder::BuildFloors(Pathfinder2FloorSet& set) {
  if (byHand) error = "triangles or edges were added one at a time, not joined";
  if (*error) return false;
  int remaining = int(triangles.size());
  // Each boundary edge's next one and the vertex the two share. A turn
  // from one edge does not depend on the others (nor on the floor, which
  // holds every triangle the turn passes), so they are all taken here, in
  // the triangles' order: a turn passes triangles near the last turn's in
  // memory, where in the flood's order each was a miss. The boundary edges
  // are numbered in that order too, so that the walks read a short list
  // instead of one entry far from the next in a list of every edge.
  // Grown, never cleared: only boundary edges are looked up, and each is
  // numbered here.
  if (boundaryOf.size() < edges.size()) boundaryOf.resize(edges.size());
  int32_t count = 0;
  for (size_t n = 0; n < across.size(); ++n)
    if (across[n] < 0) boundaryOf[size_t(~across[n])] = count++;
  // Grown, never cleared: a slot counts only where the boundary list holds
  // its edge there.
  if (steps.size() < size_t(count)) steps.resize(size_t(count));
  for (size_t n = 0; n < across.size(); ++n) {
    if (across[n] >= 0) continue;
    const int t = int(n / 3), slot = int(n % 3);
    const BoundaryTurn turn = NextBoundary(t, slot);
    BoundaryStep& step = steps[size_t(boundaryOf[size_t(~across[n])])];
    step.next = turn.edge < 0 ? -1 : boundaryOf[size_t(turn.edge)];
    if (turn.edge < 0) continue;
    // The vertex the two edges share (the first one's larger end when the
    // smaller is not the other's).
    const int32_t a = triangles[size_t(t)].i[slot], b = triangles[size_t(t)].i[(slot + 1) % 3];
    const int32_t c = triangles[size_t(turn.triangle)].i[turn.slot];
    const int32_t d = triangles[size_t(turn.triangle)].i[(turn.slot + 1) % 3];
    const int32_t low = std::min(a, b);
    step.corner = vertices[size_t(low == c || low == d ? low : std::max(a, b))];
  }
  visited.assign(triangles.size(), 0);
  if (stack.size() < triangles.size()) stack.resize(triangles.size());
  if (members.size() < triangles.size()) members.resize(triangles.size());
  int seed = 0;
  while (remaining > 0) {
    while (visited[size_t(seed)]) ++seed;
    if (!BuildOne(seed, set, remaining)) {
      // The failed floor's boundary edges leave the list.
      for (int32_t e : boundary) steps[size_t(e)].slot = -1;
      boundary.clear();
    }
  }
  return true;
}
