// The second pathfinder's whole-map editor tools against plain baselines.
// Each iteration runs the baseline and then ours on the same input (fresh
// copies made before either is timed), so both see the same load of the
// machine; the ratio pairs their times per iteration.
//   Merge/ours/N       MergeWaypointsBelowDistance(0.3) over a graph of N
//                      waypoints (N = 2,000 or 20,000): a jittered grid of
//                      step 1 in which every other point has a twin 0.1
//                      away (so a third of the waypoints merge), each
//                      joined both ways to its eight grid neighbours.
//                      Baseline: a plain grid-bucket merge of the same
//                      points (cells of the distance, union-find over pairs
//                      closer than it, centroids, connections renumbered,
//                      doubled ones dropped, and their lengths). Both must
//                      make the same graph: the same waypoint positions,
//                      the same connections between them and the same total
//                      length; the program fails otherwise. Goal: within
//                      1.5x.
//   (Merge/ours also gives the merged graph's fingerprint, a hash of what
//   it made, so a change to the merge shows whether its result moved.)
//   MergeGrowth/ours   one merge of 20,000 waypoints; baseline ten merges of
//                      2,000 (the same waypoints in all): linear growth
//                      reads 1.00x. Goal: within 1.5x.
//   Geometry/ours/N    Selected_RemoveConnectionsCollidingWithGeometry(0.2)
//                      over the same grid (every waypoint selected) in a
//                      world of 40 level meshes (walls, 12 triangles each)
//                      standing across it; baseline a plain loop over the
//                      same connected pairs, the same five lines, every
//                      mesh's box and triangles with the textbook
//                      Moller-Trumbore test. Both must remove the same
//                      connections. Goal: within 1.5x.
//   GeometryGrowth/ours  as MergeGrowth, for the geometry check.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/BenchRatio.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Merge", 1.5);
VEX_BENCH_GOAL("MergeGrowth", 1.5);
VEX_BENCH_GOAL("Geometry", 1.5);
VEX_BENCH_GOAL("GeometryGrowth", 1.5);

namespace {

constexpr float kMergeDistance = 0.3f;
constexpr float kCorridor = 0.2f;

float Jitter(unsigned& state) {
  state = state * 1103515245u + 12345u;
  return (float((state >> 8) & 0xFFFF) / 65535.0f - 0.5f) * 0.2f;
}

// About n waypoints: a square grid, every other point with a twin 0.1 away
// in z (joined to it both ways); grid neighbours joined both ways.
Pathfinder2 MakeGraph(int n) {
  Pathfinder2 graph;
  const int side = int(std::lround(std::sqrt(double(n) / 1.5)));
  unsigned state = 777;
  std::vector<int> at(static_cast<size_t>(side * side));
  std::vector<std::pair<int, int>> pairs;
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      const Vector p(float(c) + Jitter(state), 0, float(r) + Jitter(state));
      const int i = graph.AddWaypoint(Waypoint2(p, 0, kWaypointAllMonsters));
      at[size_t(r * side + c)] = i;
      if ((r + c) % 2 != 0) continue;
      const int twin = graph.AddWaypoint(Waypoint2(p + Vector(0, 0, 0.1f), 0, kWaypointAllMonsters));
      pairs.emplace_back(i, twin);
      pairs.emplace_back(twin, i);
    }
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c)
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int rr = r + dr, cc = c + dc;
          if ((dr || dc) && rr >= 0 && cc >= 0 && rr < side && cc < side)
            pairs.emplace_back(at[size_t(r * side + c)], at[size_t(rr * side + cc)]);
        }
  std::sort(pairs.begin(), pairs.end());
  DynamicArray<int> sources, targets;
  for (const auto& [a, b] : pairs) {
    sources.Add(a);
    targets.Add(b);
  }
  graph.MassAddConnection(sources, targets);
  return graph;
}

const Pathfinder2& Graph(int n) {
  static std::unordered_map<int, Pathfinder2> made;
  auto found = made.find(n);
  if (found == made.end()) found = made.emplace(n, MakeGraph(n)).first;
  return found->second;
}

// ---------------------------------------------------------------- merge

struct Flat {
  std::vector<Vector> pos;
  std::vector<std::vector<int>> links;
};

Flat Flatten(const Pathfinder2& graph) {
  Flat flat;
  const int n = graph.GetWaypointCount();
  flat.pos.resize(static_cast<size_t>(n));
  flat.links.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    flat.pos[size_t(i)] = graph[i].pos;
    for (int k = 0; k < graph.GetWaypointPaths(i); ++k) {
      int t;
      float l;
      graph.GetWaypointPath(i, k, t, l);
      flat.links[size_t(i)].push_back(t);
    }
  }
  return flat;
}

int Find(std::vector<int>& parent, int i) {
  while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
  return i;
}

// The plain merge: buckets of the distance, union-find, centroids,
// connections renumbered without doubles. Returns the waypoint count.
int PlainMerge(const Flat& in, float d, std::vector<Vector>& out,
               std::vector<std::vector<int>>& links, std::vector<std::vector<float>>& lengths) {
  const int n = int(in.pos.size());
  const auto cell = [d](float v) { return int64_t(std::floor(v / d)); };
  const auto key = [](int64_t x, int64_t z) { return (x << 32) ^ (z & 0xFFFFFFFF); };
  std::unordered_map<int64_t, std::vector<int>> buckets;
  buckets.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    buckets[key(cell(in.pos[size_t(i)].x), cell(in.pos[size_t(i)].z))].push_back(i);
  std::vector<int> parent(static_cast<size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  const float d2 = d * d;
  for (int i = 0; i < n; ++i) {
    const Vector& p = in.pos[size_t(i)];
    const int64_t cx = cell(p.x), cz = cell(p.z);
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dz = -1; dz <= 1; ++dz) {
        const auto b = buckets.find(key(cx + dx, cz + dz));
        if (b == buckets.end()) continue;
        for (const int j : b->second)
          if (j > i && (in.pos[size_t(j)] - p).LengthSq() < d2) {
            const int a = Find(parent, i), c = Find(parent, j);
            if (a != c) parent[size_t(std::max(a, c))] = std::min(a, c);
          }
      }
  }
  std::vector<int> index(size_t(n), -1), count;
  out.clear();
  for (int i = 0; i < n; ++i) {
    const int root = Find(parent, i);
    if (index[size_t(root)] < 0) {
      index[size_t(root)] = int(out.size());
      out.push_back(Vector(0, 0, 0));
      count.push_back(0);
    }
    index[size_t(i)] = index[size_t(root)];
    out[size_t(index[size_t(i)])] = out[size_t(index[size_t(i)])] + in.pos[size_t(i)];
    ++count[size_t(index[size_t(i)])];
  }
  for (size_t k = 0; k < out.size(); ++k) out[k] = out[k] * (1.0f / float(count[k]));
  links.assign(out.size(), {});
  lengths.assign(out.size(), {});
  for (int i = 0; i < n; ++i) {
    const int ni = index[size_t(i)];
    std::vector<int>& row = links[size_t(ni)];
    for (const int t : in.links[size_t(i)]) {
      const int nt = index[size_t(t)];
      if (nt != ni && std::find(row.begin(), row.end(), nt) == row.end()) {
        row.push_back(nt);
        lengths[size_t(ni)].push_back((out[size_t(nt)] - out[size_t(ni)]).Length());
      }
    }
  }
  return int(out.size());
}

// A 32-bit FNV-1a hash of a merged graph's bytes (every waypoint's
// position, set and flags, the connections' targets and lengths): a change
// in what the merge makes shows in it.
uint32_t Fingerprint(const Pathfinder2& graph) {
  uint32_t h = 2166136261u;
  const auto mix = [&h](const void* bytes, size_t size) {
    for (size_t k = 0; k < size; ++k) h = (h ^ static_cast<const uint8_t*>(bytes)[k]) * 16777619u;
  };
  for (int i = 0; i < graph.GetWaypointCount(); ++i) {
    const Waypoint2& w = graph[i];
    const int32_t fields[4] = {int32_t(w.set), int32_t(w.flags), w.first, w.count};
    mix(&w.pos, sizeof w.pos);
    mix(fields, sizeof fields);
  }
  mix(graph.GetConnectionTargets(), sizeof(int32_t) * size_t(graph.GetConnectionCount()));
  mix(graph.GetConnectionLengths(), sizeof(float) * size_t(graph.GetConnectionCount()));
  return h;
}

// A merged graph in a form both merges can be compared in: the waypoint
// positions, the connections as pairs of end positions (each sorted), and
// the total length of the connections.
struct Canonical {
  std::vector<std::tuple<float, float, float>> points;
  std::vector<std::tuple<float, float, float, float, float, float>> links;
  double length = 0;
};

std::tuple<float, float, float> Key(const Vector& p) { return {p.x, p.y, p.z}; }

void AddLink(Canonical& c, const Vector& a, const Vector& b, float length) {
  c.links.emplace_back(a.x, a.y, a.z, b.x, b.y, b.z);
  c.length += length;
}

void Finish(Canonical& c) {
  std::sort(c.points.begin(), c.points.end());
  std::sort(c.links.begin(), c.links.end());
}

Canonical CanonicalOf(const Pathfinder2& graph) {
  Canonical c;
  for (int i = 0; i < graph.GetWaypointCount(); ++i) {
    c.points.push_back(Key(graph[i].pos));
    for (int k = 0; k < graph.GetWaypointPaths(i); ++k) {
      int t;
      float l;
      graph.GetWaypointPath(i, k, t, l);
      AddLink(c, graph[i].pos, graph[t].pos, l);
    }
  }
  Finish(c);
  return c;
}

Canonical CanonicalOf(const std::vector<Vector>& out, const std::vector<std::vector<int>>& links,
                      const std::vector<std::vector<float>>& lengths) {
  Canonical c;
  for (size_t i = 0; i < out.size(); ++i) {
    c.points.push_back(Key(out[i]));
    for (size_t k = 0; k < links[i].size(); ++k)
      AddLink(c, out[i], out[size_t(links[i][k])], lengths[i][k]);
  }
  Finish(c);
  return c;
}

// Fails the benchmark when the two merges made different graphs.
void CheckMergesAgree(benchmark::State& state, const Pathfinder2& ours,
                      const std::vector<Vector>& out, const std::vector<std::vector<int>>& links,
                      const std::vector<std::vector<float>>& lengths) {
  const Canonical a = CanonicalOf(ours), b = CanonicalOf(out, links, lengths);
  const std::string pair = "Merge/" + std::to_string(state.range(0));
  if (a.points != b.points || a.links != b.links)
    FailBenchmark(state, pair + ": the merges made different graphs");
  else if (!(std::fabs(a.length - b.length) <= 1e-6 * std::max(a.length, b.length)))
    FailBenchmark(state, pair + ": the merges' connections differ in length");
}

void MergeOurs(benchmark::State& state) {
  const Pathfinder2& input = Graph(int(state.range(0)));
  const Flat flat = Flatten(input);
  Pathfinder2 graph;
  std::vector<Vector> out;
  std::vector<std::vector<int>> links;
  std::vector<std::vector<float>> lengths;
  TimeInAlternatingBatches(
      state, [&] { graph = input; },
      [&] { benchmark::DoNotOptimize(PlainMerge(flat, kMergeDistance, out, links, lengths)); },
      [&] { graph.MergeWaypointsBelowDistance(kMergeDistance); });
  state.counters["fingerprint"] = double(Fingerprint(graph));
  state.counters["waypoints"] = graph.GetWaypointCount();
  CheckMergesAgree(state, graph, out, links, lengths);
}

void MergeGrowthOurs(benchmark::State& state) {
  const Pathfinder2& large = Graph(20000);
  const Pathfinder2& small = Graph(2000);
  Pathfinder2 graph;
  std::vector<Pathfinder2> smalls(10);
  TimeInAlternatingBatches(
      state,
      [&] {
        graph = large;
        for (Pathfinder2& g : smalls) g = small;
      },
      [&] {
        for (Pathfinder2& g : smalls) g.MergeWaypointsBelowDistance(kMergeDistance);
      },
      [&] { graph.MergeWaypointsBelowDistance(kMergeDistance); });
}

// ---------------------------------------------------------------- geometry

// Walls standing across the grid: 40 thin boxes along z at spread x.
struct Walled {
  explicit Walled(const Pathfinder2& input) : graph(input) {
    graph.BindWorld(&world);
    const float extent = std::sqrt(float(input.GetWaypointCount()));
    for (int k = 0; k < 40; ++k) {
      const float x = 0.37f + extent * float(k) / 40.0f;
      const float z0 = float(k % 5) * extent / 5.0f;
      WorldMesh* mesh = new WorldMesh;
      mesh->name = "wall";
      const Vector lo(x, -1, z0), hi(x + 0.1f, 2, z0 + extent / 8.0f);
      for (int c = 0; c < 8; ++c)
        mesh->vertices.Add(MeshVertex(Vector(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y,
                                             c & 4 ? hi.z : lo.z),
                                      Vector(0, 1, 0), TexCoord(0, 0)));
      const uint16_t faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                    {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
      for (const auto& f : faces)
        for (const uint16_t i : {f[0], f[1], f[2], f[0], f[2], f[3]}) mesh->indices.Add(i);
      mesh->RecomputeBox();
      world.AddToKindTable(mesh);
      world.AddEntity(mesh);
      meshes.push_back(mesh);
    }
    graph.Select_All(true);
  }
  World world;
  Pathfinder2 graph;
  std::vector<const WorldMesh*> meshes;
};

Walled& WalledGraph(int n) {
  static std::unordered_map<int, std::unique_ptr<Walled>> made;
  auto found = made.find(n);
  if (found == made.end()) found = made.emplace(n, std::make_unique<Walled>(Graph(n))).first;
  return *found->second;
}

bool TextbookTriangle(const Vector& o, const Vector& d, const Vector& a, const Vector& b,
                      const Vector& c, float& t) {
  const Vector e1 = b - a, e2 = c - a, p = d.Cross(e2);
  const float det = e1.Dot(p);
  if (std::fabs(det) < 1e-4f) return false;
  const float inv = 1.0f / det;
  const Vector s = o - a;
  const float u = s.Dot(p) * inv;
  if (u < 0 || u > 1) return false;
  const Vector q = s.Cross(e1);
  const float v = d.Dot(q) * inv;
  if (v < 0 || u + v > 1) return false;
  t = e2.Dot(q) * inv;
  return true;
}

bool BoxHit(const Vector& o, const Vector& d, float length, const BoundingBox& box) {
  float lo = 0, hi = length;
  const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
  const float mins[3] = {box.min.x, box.min.y, box.min.z}, maxs[3] = {box.max.x, box.max.y, box.max.z};
  for (int a = 0; a < 3; ++a) {
    if (ds[a] == 0) {
      if (os[a] < mins[a] || os[a] > maxs[a]) return false;
      continue;
    }
    float t0 = (mins[a] - os[a]) / ds[a], t1 = (maxs[a] - os[a]) / ds[a];
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0);
    hi = std::min(hi, t1);
    if (lo > hi) return false;
  }
  return true;
}

// The pairs whose corridor meets a wall, by the plain loop (i < j).
std::vector<std::pair<int, int>> PlainGeometry(const Walled& w, const Pathfinder2& g) {
  std::vector<std::pair<int, int>> blocked;
  const Vector shifts[5] = {Vector(0, 0, 0), Vector(kCorridor, 0, 0), Vector(-kCorridor, 0, 0),
                            Vector(0, 0, kCorridor), Vector(0, 0, -kCorridor)};
  for (int i = 0; i < g.GetWaypointCount(); ++i)
    for (int k = 0; k < g.GetWaypointPaths(i); ++k) {
      int j;
      float l;
      g.GetWaypointPath(i, k, j, l);
      if (j <= i) continue;
      bool hit = false;
      for (const Vector& s : shifts) {
        const Vector a = g[i].pos + s, b = g[j].pos + s;
        const float length = (b - a).Length();
        const Vector dir = (b - a) * (1.0f / length);
        for (const WorldMesh* m : w.meshes) {
          if (!BoxHit(a, dir, length, m->worldBox)) continue;
          for (int t = 0; t + 2 < m->indices.Size() && !hit; t += 3) {
            float at;
            hit = TextbookTriangle(a, dir, m->vertices[m->indices[t]].position,
                                   m->vertices[m->indices[t + 1]].position,
                                   m->vertices[m->indices[t + 2]].position, at) &&
                  at > 0 && at < length;
          }
          if (hit) break;
        }
        if (hit) break;
      }
      if (hit) blocked.emplace_back(i, j);
    }
  return blocked;
}

// The pairs (i < j) whose connections the check removed.
std::vector<std::pair<int, int>> Removed(const Pathfinder2& before, const Pathfinder2& after) {
  std::vector<std::pair<int, int>> removed;
  for (int i = 0; i < before.GetWaypointCount(); ++i) {
    std::vector<int> kept;
    for (int k = 0; k < after.GetWaypointPaths(i); ++k) {
      int t;
      float l;
      after.GetWaypointPath(i, k, t, l);
      kept.push_back(t);
    }
    for (int k = 0; k < before.GetWaypointPaths(i); ++k) {
      int t;
      float l;
      before.GetWaypointPath(i, k, t, l);
      if (t > i && std::find(kept.begin(), kept.end(), t) == kept.end()) removed.emplace_back(i, t);
    }
  }
  std::sort(removed.begin(), removed.end());
  removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
  return removed;
}

void GeometryOurs(benchmark::State& state) {
  Walled& w = WalledGraph(int(state.range(0)));
  const Pathfinder2 input = w.graph;
  std::vector<std::pair<int, int>> blocked;
  TimeInAlternatingBatches(
      state,
      [&] {
        w.graph = input;
        w.graph.BindWorld(&w.world);
      },
      [&] { blocked = PlainGeometry(w, w.graph); },
      [&] { w.graph.Selected_RemoveConnectionsCollidingWithGeometry(kCorridor); });
  const std::vector<std::pair<int, int>> removed = Removed(input, w.graph);
  // Pairs joined both ways: two connections each.
  if (removed != blocked ||
      w.graph.GetConnectionCount() != input.GetConnectionCount() - 2 * int(removed.size()))
    FailBenchmark(state, "Geometry/" + std::to_string(state.range(0)) +
                             ": the checks removed different connections");
  state.counters["removed"] = double(input.GetConnectionCount() - w.graph.GetConnectionCount());
  w.graph = input;
  w.graph.BindWorld(&w.world);
}

void GeometryGrowthOurs(benchmark::State& state) {
  Walled& large = WalledGraph(20000);
  Walled& small = WalledGraph(2000);
  const Pathfinder2 largeInput = large.graph;
  std::vector<Pathfinder2> smalls(10);
  TimeInAlternatingBatches(
      state,
      [&] {
        large.graph = largeInput;
        large.graph.BindWorld(&large.world);
        for (Pathfinder2& g : smalls) {
          g = small.graph;
          g.BindWorld(&small.world);
        }
      },
      [&] {
        for (Pathfinder2& g : smalls) g.Selected_RemoveConnectionsCollidingWithGeometry(kCorridor);
      },
      [&] { large.graph.Selected_RemoveConnectionsCollidingWithGeometry(kCorridor); });
  large.graph = largeInput;
  large.graph.BindWorld(&large.world);
}

}  // namespace

BENCHMARK(MergeOurs)->Name("Merge/ours")->Arg(2000)->Arg(20000)->UseManualTime();
BENCHMARK(MergeGrowthOurs)->Name("MergeGrowth/ours")->UseManualTime();
BENCHMARK(GeometryOurs)->Name("Geometry/ours")->Arg(2000)->Arg(20000)->UseManualTime();
BENCHMARK(GeometryGrowthOurs)->Name("GeometryGrowth/ours")->UseManualTime();

VEX_BENCH_MAIN();
