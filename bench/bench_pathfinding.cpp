// The second pathfinder against textbook baselines:
//   GridSearch/ours    Pathfinder2::GetShortestPath corner to corner of a
//                      100 x 100 grid of waypoints (eight neighbours, points
//                      jittered so no two routes cost the same), with a path;
//                      baseline a plain weighted A* (the same 1.1 weight) over
//                      std::priority_queue with lazy deletion on the same flat
//                      connection arrays. The two must return the same route;
//                      goal: within 1.2x.
//   WpsLoad/ours       LoadContents of that grid as a 10,000-waypoint ".wps"
//                      (about 0.9 MB); baseline the file read whole
//                      (fopen/fread/fclose) and parsed into flat arrays
//                      (positions, sets, flags, ranges, lengths, targets)
//                      with the same checks of counts, ranges and targets,
//                      checked to hold what ours loaded. Both report MB/s.
//   WpsSave/ours       SaveContents of the same graph (the bytes, a temporary
//                      file, fsync, rename); baseline the flat arrays of
//                      WpsLoad's baseline written out as the same records
//                      into a buffer, then the same temporary file, fsync
//                      and rename through POSIX calls; the two files must
//                      hold the same bytes. It leaves out the graph's own
//                      structures (the part after the connections is copied
//                      as it was read) and the path's normalising. Files go
//                      to /dev/shm when it exists, so the disk's sync time
//                      does not drown the code's.
//   RouteSearch/ours   1,000 route searches between random positions
//                      (Pathfinder2::GetShortestPath into a follower) on the
//                      sample level's floors scaled up until a grid of step 1
//                      over them gives about 10,000 waypoints (hall and store,
//                      two sets joined through the doorway); baseline the
//                      textbook weighted A* below between the waypoints
//                      nearest the same positions (found beforehand), on the
//                      same graph (the doorway's waypoints placed by hand).
//                      Checked: the same cost where both positions lie in
//                      one room; through the doorway both find a route (ours
//                      prices it over the portal; the largest relative
//                      difference is printed);
//                      goal: within 1.3x, the difference being the steps from
//                      positions to waypoints.
//   RouteSets/<sets>   six routes between positions far apart on the
//                      100 x 100 grid split into 1, 25, 100 or 2,500 sets;
//                      baseline the textbook weighted A* between the same
//                      waypoints, the sets ignored. Checked as said at
//                      RouteSetsOurs; goal: within 3x at 2,500 sets.
//   FloorBuild/ours    FloorBuilder over 8 level meshes of 100,000 walkable
//                      triangles each (gently rolling 250 x 200 grids of
//                      quads, with holes, laid 4 x 2 so that their edges
//                      meet in one floor), one builder Reset between builds;
//                      baseline a plain pass over the same triangles that
//                      computes their normals (a floor of the work: it
//                      merges, joins and walks nothing), large enough to
//                      take milliseconds, so that its ratio is steady.
//                      Goal: within 20x.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench/BenchRatio.h"
#include "pathfinding/floors/FloorBuilder.h"
#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/route/WaypointGPath2.h"
#include "pathfinding/search/WaypointPath2.h"
#include "tools/leveltool/LevelDescription.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("GridSearch", 1.2);
VEX_BENCH_GOAL("RouteSearch", 1.3);
VEX_BENCH_GOAL("RouteSets", 3);
VEX_BENCH_GOAL("FloorBuild", 20);
VEX_BENCH_GOAL("WpsLoad", 1.3);
VEX_BENCH_GOAL("WpsSave", 1.3);

namespace {

constexpr int kSide = 100;

// The grid, every waypoint moved by up to 0.2 on x and z (a fixed LCG), in
// square blocks of block x block waypoints, each block a set of its own
// (one set when block is the grid's side).
Pathfinder2 MakeGrid(int block = kSide) {
  Pathfinder2 graph;
  const int blocks = kSide / block;
  unsigned state = 12345;
  const auto jitter = [&state] {
    state = state * 1103515245u + 12345u;
    return (float((state >> 8) & 0xFFFF) / 65535.0f - 0.5f) * 0.4f;
  };
  for (int row = 0; row < kSide; ++row)
    for (int column = 0; column < kSide; ++column)
      graph.AddWaypoint(Waypoint2(Vector(float(column) + jitter(), 0, float(row) + jitter()),
                                  (row / block) * blocks + column / block, kWaypointAllMonsters));
  DynamicArray<int> from, to;
  for (int row = 0; row < kSide; ++row)
    for (int column = 0; column < kSide; ++column)
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int r = row + dr, c = column + dc;
          if ((dr || dc) && r >= 0 && c >= 0 && r < kSide && c < kSide) {
            from.Add(row * kSide + column);
            to.Add(r * kSide + c);
          }
        }
  graph.MassAddConnection(from, to);
  return graph;
}

const Pathfinder2& Grid() {
  static const Pathfinder2 grid = MakeGrid();
  return grid;
}

// A plain weighted A*: open entries (f, g, waypoint), a stale entry (its g
// above the waypoint's best) skipped when popped, a cheaper way pushing the
// waypoint again whether or not it was expanded.
float TextbookSearch(const Pathfinder2& graph, int start, int goal, std::vector<int>& route) {
  const int n = graph.GetWaypointCount();
  const int32_t* targets = graph.GetConnectionTargets();
  const float* lengths = graph.GetConnectionLengths();
  const Vector aim = graph[goal].pos;
  std::vector<float> best(size_t(n), FLT_MAX);
  std::vector<int> parent(size_t(n), -1);
  using Entry = std::tuple<float, float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  best[size_t(start)] = 0;
  open.emplace(1.1f * (aim - graph[start].pos).Length(), 0.0f, start);
  while (!open.empty()) {
    const auto [f, g, u] = open.top();
    open.pop();
    if (g > best[size_t(u)]) continue;
    if (u == goal) {
      route.clear();
      for (int at = u; at != -1; at = parent[size_t(at)]) route.push_back(at);
      return g;
    }
    const Waypoint2& w = graph[u];
    for (int c = w.first; c < w.first + w.count; ++c) {
      const int v = targets[c];
      const float cost = g + lengths[c];
      if (!(cost < best[size_t(v)])) continue;
      best[size_t(v)] = cost;
      parent[size_t(v)] = u;
      open.emplace(cost + 1.1f * (aim - graph[v].pos).Length(), cost, v);
    }
  }
  return FLT_MAX;
}

constexpr int kStart = 0, kGoal = kSide * kSide - 1;

void GridSearchOurs(benchmark::State& state) {
  Pathfinder2 graph = Grid();
  WaypointPath2 path;
  float cost = 0;
  for (auto _ : state) {
    path.Clear();
    cost = graph.GetShortestPath(kStart, &kGoal, 1, &path, false, nullptr, FLT_MAX, -1);
    benchmark::DoNotOptimize(cost);
  }
  std::vector<int> textbook;
  const float textbookCost = TextbookSearch(graph, kStart, kGoal, textbook);
  bool same = int(textbook.size()) == path.Count() && cost == textbookCost;
  for (int k = 0; same && k < path.Count(); ++k)
    same = graph.FastGetWaypointIndex(path.waypoints[k]) == textbook[size_t(k)];
  if (!same) FailBenchmark(state, "the routes differ from the textbook search's");
  state.counters["cost"] = cost;
  state.counters["waypoints"] = path.Count();
}

void GridSearchBaseline(benchmark::State& state) {
  const Pathfinder2& graph = Grid();
  std::vector<int> route;
  for (auto _ : state) benchmark::DoNotOptimize(TextbookSearch(graph, kStart, kGoal, route));
  state.counters["waypoints"] = double(route.size());
}

// A scratch folder, removed when the program ends (the removal is
// registered after the name exists, so it runs while the name still does).
const std::string& Folder() {
  static const std::string folder = [] {
    const std::string root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = root + "/vex-bench-wps-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
  }();
  static const bool removal = std::atexit([] {
                                if (!Folder().empty())
                                  std::system(("rm -rf '" + Folder() + "'").c_str());
                              }) == 0;
  (void)removal;
  return folder;
}

std::string SavedGrid() {
  static const std::string path = [] {
    const std::string file = Folder() + "/grid.wps";
    Pathfinder2 graph = Grid();
    graph.SaveContents(file.c_str(), 1, false);
    return file;
  }();
  return path;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fseek(file, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    std::fclose(file);
  }
  return bytes;
}

void WpsLoadOurs(benchmark::State& state) {
  const std::string path = SavedGrid();
  Pathfinder2 graph;
  for (auto _ : state)
    if (!graph.LoadContents(path.c_str(), 1, false)) FailBenchmark(state, "load failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ReadAll(path).size()));
}

// The graph of a ".wps" in flat arrays: records of 23 bytes (x, y, z, set,
// flag, first connection, count), then the lengths and the targets.
struct FlatWps {
  std::vector<float> x, y, z;
  std::vector<uint16_t> set;
  std::vector<uint8_t> flag;
  std::vector<int32_t> first, count, targets;
  std::vector<float> lengths;
};

template <class T>
T LoadAt(const std::string& bytes, size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

// The bytes of a ".wps" after the connections (the automatic structures),
// kept as read.
size_t ConnectionsEnd(const FlatWps& flat) {
  return 4 + flat.x.size() * 23 + 4 + flat.targets.size() * 8;
}

// False for a file cut short or a range or target out of bounds.
bool ParseWps(const std::string& bytes, FlatWps& out) {
  if (bytes.size() < 4) return false;
  const int32_t n = LoadAt<int32_t>(bytes, 0);
  if (n < 0 || (bytes.size() - 4) / 23 < size_t(n)) return false;
  for (auto* v : {&out.x, &out.y, &out.z}) v->resize(size_t(n));
  out.set.resize(size_t(n));
  out.flag.resize(size_t(n));
  out.first.resize(size_t(n));
  out.count.resize(size_t(n));
  size_t at = 4;
  for (int32_t i = 0; i < n; ++i, at += 23) {
    out.x[size_t(i)] = LoadAt<float>(bytes, at);
    out.y[size_t(i)] = LoadAt<float>(bytes, at + 4);
    out.z[size_t(i)] = LoadAt<float>(bytes, at + 8);
    out.set[size_t(i)] = LoadAt<uint16_t>(bytes, at + 12) & 0xFFF;
    out.flag[size_t(i)] = bytes[at + 14] & 1;
    out.first[size_t(i)] = LoadAt<int32_t>(bytes, at + 15);
    out.count[size_t(i)] = LoadAt<int32_t>(bytes, at + 19);
  }
  if (bytes.size() - at < 4) return false;
  const int32_t m = LoadAt<int32_t>(bytes, at);
  at += 4;
  if (m < 0 || (bytes.size() - at) / 8 < size_t(m)) return false;
  out.lengths.resize(size_t(m));
  out.targets.resize(size_t(m));
  std::memcpy(out.lengths.data(), bytes.data() + at, size_t(m) * 4);
  std::memcpy(out.targets.data(), bytes.data() + at + size_t(m) * 4, size_t(m) * 4);
  for (int32_t t : out.targets)
    if (t < 0 || t >= n) return false;
  for (int32_t i = 0; i < n; ++i)
    if (out.count[size_t(i)] < 0 ||
        (out.count[size_t(i)] > 0 &&
         (out.first[size_t(i)] < 0 || int64_t(out.first[size_t(i)]) + out.count[size_t(i)] > m)))
      return false;
  return true;
}

bool SameGraph(const Pathfinder2& graph, const FlatWps& flat) {
  if (graph.GetWaypointCount() != int(flat.x.size())) return false;
  for (int i = 0; i < graph.GetWaypointCount(); ++i) {
    const Waypoint2& w = graph[i];
    const size_t k = size_t(i);
    if (w.pos.x != flat.x[k] || w.pos.y != flat.y[k] || w.pos.z != flat.z[k] ||
        w.set != flat.set[k] || w.count != flat.count[k])
      return false;
    for (int c = 0; c < w.count; ++c)
      if (graph.GetConnectionTargets()[w.first + c] != flat.targets[size_t(flat.first[k] + c)] ||
          graph.GetConnectionLengths()[w.first + c] != flat.lengths[size_t(flat.first[k] + c)])
        return false;
  }
  return true;
}

void WpsLoadBaseline(benchmark::State& state) {
  const std::string path = SavedGrid();
  FlatWps flat;
  {
    Pathfinder2 graph;
    if (!graph.LoadContents(path.c_str(), 1, false) || !ParseWps(ReadAll(path), flat) ||
        !SameGraph(graph, flat))
      FailBenchmark(state, "the plain parse holds another graph than ours");
  }
  size_t size = 0;
  for (auto _ : state) {
    const std::string bytes = ReadAll(path);
    size = bytes.size();
    if (!ParseWps(bytes, flat)) FailBenchmark(state, "the plain parse refused the file");
    benchmark::DoNotOptimize(flat.targets.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// What a saved file holds, for the agreement check (52 bits: exact in a
// double).
double Fingerprint(const std::string& bytes) {
  return double(std::hash<std::string>{}(bytes) & ((uint64_t(1) << 52) - 1));
}

void WpsSaveOurs(benchmark::State& state) {
  const std::string path = Folder() + "/saved.wps";
  Pathfinder2 graph = Grid();
  for (auto _ : state)
    if (!graph.SaveContents(path.c_str(), 1, false)) FailBenchmark(state, "save failed");
  const std::string saved = ReadAll(path);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(saved.size()));
  CheckSidesAgree(state, "WpsSave", true, Fingerprint(saved));
}

template <class T>
void Put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The flat graph as a ".wps" image, the automatic structures' bytes after it.
void WriteWps(const FlatWps& flat, const std::string& tail, std::string& out) {
  out.clear();
  Put(out, int32_t(flat.x.size()));
  for (size_t i = 0; i < flat.x.size(); ++i) {
    Put(out, flat.x[i]);
    Put(out, flat.y[i]);
    Put(out, flat.z[i]);
    Put(out, flat.set[i]);
    Put(out, flat.flag[i]);
    Put(out, flat.first[i]);
    Put(out, flat.count[i]);
  }
  Put(out, int32_t(flat.targets.size()));
  out.append(reinterpret_cast<const char*>(flat.lengths.data()), flat.lengths.size() * 4);
  out.append(reinterpret_cast<const char*>(flat.targets.data()), flat.targets.size() * 4);
  out += tail;
}

// The bytes into path's temporary file, synced, renamed over path.
bool ReplaceWith(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  return ok && rename(temporary.c_str(), path.c_str()) == 0;
}

void WpsSaveBaseline(benchmark::State& state) {
  const std::string read = ReadAll(SavedGrid());
  FlatWps flat;
  if (!ParseWps(read, flat)) return FailBenchmark(state, "the plain parse refused the file");
  const std::string tail = read.substr(ConnectionsEnd(flat));
  const std::string path = Folder() + "/raw.wps";
  std::string bytes;
  bytes.reserve(read.size());
  for (auto _ : state) {
    WriteWps(flat, tail, bytes);
    if (!ReplaceWith(path, bytes)) FailBenchmark(state, "the plain save failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  CheckSidesAgree(state, "WpsSave", false, Fingerprint(ReadAll(path)));
}

// ---------------------------------------------------------------- routes

// The sample level scaled so that its two rooms' floor (16 x 8 units) holds
// about 10,000 grid points of step 1.
constexpr float kLevelScale = 8.84f;

struct LevelGraph {
  Pathfinder2 graph;
  std::vector<Vector> from, to;
  std::vector<int> fromWaypoint, toWaypoint;
  bool ok = false;
};

// The wall between the rooms stands at x = 8 .. 8.2 (scaled), open in the
// doorway (z 3 .. 5); the pillar covers x, z 3.5 .. 4.5. A step through
// either of its faces outside the doorway goes through the wall.
bool StepThroughWall(const Vector& a, const Vector& b, float s) {
  for (const float wall : {8 * s, 8.2f * s}) {
    if ((a.x - wall) * (b.x - wall) > 0) continue;
    if (a.x == b.x) {
      if (!(a.z > 3 * s && a.z < 5 * s)) return true;
      continue;
    }
    const float z = a.z + (wall - a.x) / (b.x - a.x) * (b.z - a.z);
    if (!(z > 3 * s && z < 5 * s)) return true;
  }
  return false;
}

LevelGraph* MakeLevelGraph() {
  auto* level = new LevelGraph;
  const std::string pack = Folder() + "/tworooms.mpk";
  std::string message;
  if (!leveltool::WriteLevel(VEX_SOURCE_DIR "/data/maps/tworooms.txt", pack.c_str(), message))
    return level;
  World world;
  if (world.LoadMeshPak(pack.c_str()) != 1) return level;
  world.Init(kLevelScale);
  Pathfinder2& graph = level->graph;
  if (!graph.PrepareFloors(world)) return level;
  Pathfinder2FloorSet& floors = graph.GetFloors();
  for (int f = 0; f < floors.Count(); ++f)
    if (floors.floors[size_t(f)].vertices[0].y == 0) floors.SetSelected(f, true);
  std::vector<Vector> grid;
  floors.AddGridOnSelected(1, grid);
  const float s = kLevelScale;
  // The hall is set 0, the store (from the doorway on) set 1. The grid's
  // column at the wall's face lies on the floor contour's edges there,
  // where the parity test may take it in: its points outside the doorway
  // stand on the wall and are left out, and those in the doorway the floor
  // left out are placed by hand, on the grid's rows.
  std::set<std::pair<long, long>> placed;
  for (const Vector& p : grid) {
    const bool pillar = p.x >= 3.5f * s && p.x <= 4.5f * s && p.z >= 3.5f * s && p.z <= 4.5f * s;
    const bool inWall = p.x >= 8 * s && p.x <= 8.2f * s && !(p.z > 3 * s && p.z < 5 * s);
    if (p.x <= 0 || p.x >= 16 * s || p.z <= 0 || p.z >= 8 * s || pillar || inWall) continue;
    graph.AddWaypoint(Waypoint2(p, p.x < 8 * s ? 0 : 1, kWaypointAllMonsters));
    placed.insert({std::lround(p.x * 2), std::lround(p.z * 2)});
  }
  const float rowZero = 4 * s;
  for (int i = -8; i <= 8; ++i) {
    const Vector p(8 * s, 0, rowZero + float(i));
    if (p.z > 3 * s && p.z < 5 * s && !placed.count({std::lround(p.x * 2), std::lround(p.z * 2)}))
      graph.AddWaypoint(Waypoint2(p, 1, kWaypointAllMonsters));
  }
  // Neighbours one step apart on the grid (rows in order of z, columns of
  // x), by position.
  std::map<std::pair<int, int>, int> at;
  for (int i = 0; i < graph.GetWaypointCount(); ++i)
    at[{int(std::lround(graph[i].pos.x * 2)), int(std::lround(graph[i].pos.z * 2))}] = i;
  DynamicArray<int> sources, targets;
  for (int i = 0; i < graph.GetWaypointCount(); ++i) {
    const int x = int(std::lround(graph[i].pos.x * 2)), z = int(std::lround(graph[i].pos.z * 2));
    for (int dz = -2; dz <= 2; dz += 2)
      for (int dx = -2; dx <= 2; dx += 2) {
        auto it = at.find({x + dx, z + dz});
        if ((dx || dz) && it != at.end() && !StepThroughWall(graph[i].pos, graph[it->second].pos, s)) {
          sources.Add(i);
          targets.Add(it->second);
        }
      }
  }
  graph.MassAddConnection(sources, targets);

  // Random positions in the rooms (a fixed LCG), off the pillar.
  unsigned state = 2024;
  const auto next = [&state](float range) {
    state = state * 1103515245u + 12345u;
    return float((state >> 8) & 0xFFFF) / 65535.0f * range;
  };
  while (level->from.size() < 1000) {
    const Vector a(next(16 * s), 0, next(8 * s)), b(next(16 * s), 0, next(8 * s));
    level->from.push_back(a);
    level->to.push_back(b);
  }
  // One search makes the graph ready (sorted, with its structures); then
  // the baseline's waypoints.
  WaypointGPath2 warm;
  warm.Init(&graph);
  graph.GetShortestPath(level->from[0], level->to[0], warm);
  for (size_t k = 0; k < level->from.size(); ++k) {
    level->fromWaypoint.push_back(graph.GetIndexOfWaypointClosestTo(level->from[k], FLT_MAX));
    level->toWaypoint.push_back(graph.GetIndexOfWaypointClosestTo(level->to[k], FLT_MAX));
  }
  level->ok = graph.GetWaypointCount() > 9000 && graph.AutomaticPresent();
  return level;
}

LevelGraph& Level() {
  static LevelGraph* level = MakeLevelGraph();
  return *level;
}

void RouteSearchOurs(benchmark::State& state) {
  LevelGraph& level = Level();
  if (!level.ok) return FailBenchmark(state, "the sample level's walk map could not be made");
  Pathfinder2& graph = level.graph;
  WaypointGPath2 follower;
  follower.Init(&graph);
  std::vector<float> costs(level.from.size());
  for (auto _ : state)
    for (size_t k = 0; k < level.from.size(); ++k)
      costs[k] = graph.GetShortestPath(level.from[k], level.to[k], follower);
  // Inside one room the same cost as the textbook search's. Through the
  // doorway ours prices the route over its portal (two legs, each aimed at
  // the portal's waypoints, that meet there), so its cost is not the
  // textbook search's: both must find a route, and the largest relative
  // difference is reported.
  std::vector<int> route;
  int differ = 0, crossing = 0;
  LargestDifference largest;
  for (size_t k = 0; k < level.from.size(); ++k) {
    const int a = level.fromWaypoint[k], b = level.toWaypoint[k];
    if (a == b) continue;  // positions nearest one waypoint ask for no route
    const float textbook = TextbookSearch(graph, a, b, route);
    if (graph[a].set == graph[b].set) {
      if (costs[k] != textbook) ++differ;
    } else {
      ++crossing;
      if (!(costs[k] > 0) || textbook == FLT_MAX) ++differ;
      else largest.Add(double(costs[k]) / textbook, 1);
    }
  }
  if (differ) FailBenchmark(state, "routes cost other than the textbook search's");
  state.counters["crossing"] = crossing;
  state.counters["largest_difference"] = largest.Value();
  state.counters["waypoints"] = graph.GetWaypointCount();
  state.counters["searches"] = double(level.from.size());
}

void RouteSearchBaseline(benchmark::State& state) {
  LevelGraph& level = Level();
  if (!level.ok) return FailBenchmark(state, "the sample level's walk map could not be made");
  std::vector<int> route;
  for (auto _ : state)
    for (size_t k = 0; k < level.from.size(); ++k)
      benchmark::DoNotOptimize(
          TextbookSearch(level.graph, level.fromWaypoint[k], level.toWaypoint[k], route));
}

// ---------------------------------------------------------------- sets

// The grid split into 1, 25, 100 or 2,500 sets (blocks of 100, 20, 10 or 2
// waypoints a side), and kSetRoutes routes between positions far apart.
constexpr int kSetRoutes = 6;

struct SetGrid {
  Pathfinder2 graph;
  std::vector<Vector> from, to;
  std::vector<int> fromWaypoint, toWaypoint;
  explicit SetGrid(int sets) : graph(MakeGrid(kSide / int(std::lround(std::sqrt(sets))))) {
    unsigned seed = 777;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24);
    };
    const auto nearest = [this](const Vector& p) {
      int best = 0;
      for (int i = 1; i < graph.GetWaypointCount(); ++i)
        if ((graph[i].pos - p).Length() < (graph[best].pos - p).Length()) best = i;
      return best;
    };
    // Built first: it may sort the waypoints, moving their indices.
    graph.GenerateAutomaticStructures();
    const auto place = [&next](float low) {
      const float x = next() * 30.0f + low;
      return Vector(x, 0.0f, next() * 30.0f + low);
    };
    for (int k = 0; k < kSetRoutes; ++k) {
      // From the grid's lower-left quarter to its upper-right one.
      from.push_back(place(2.0f));
      to.push_back(place(67.0f));
      fromWaypoint.push_back(nearest(from.back()));
      toWaypoint.push_back(nearest(to.back()));
    }
  }
};

SetGrid& SetGridOf(int sets) {
  static std::map<int, std::unique_ptr<SetGrid>> grids;
  std::unique_ptr<SetGrid>& grid = grids[sets];
  if (!grid) grid = std::make_unique<SetGrid>(sets);
  return *grid;
}

// Ours: Pathfinder2::GetShortestPath between the positions into a
// follower (its nearest waypoints found, then a search in one set or a
// route over portals, searched from every start-side portal at once). Both
// sides must find every route, at the same cost within one set; a route
// over portals joins the sets' steps at the portals' waypoints nearest
// their centres, so it may cost a little more than the textbook's (both
// searches weigh their estimates): the largest relative difference of cost
// is reported ("largest_difference") and must stay within 5 %.
void RouteSetsOurs(benchmark::State& state) {
  SetGrid& grid = SetGridOf(int(state.range(0)));
  WaypointGPath2 follower;
  follower.Init(&grid.graph);
  std::vector<float> costs(kSetRoutes);
  for (auto _ : state)
    for (size_t k = 0; k < size_t(kSetRoutes); ++k)
      costs[k] = grid.graph.GetShortestPath(grid.from[k], grid.to[k], follower);
  std::vector<int> route;
  LargestDifference largest;
  int missing = 0;
  for (size_t k = 0; k < size_t(kSetRoutes); ++k) {
    const float textbook =
        TextbookSearch(grid.graph, grid.fromWaypoint[k], grid.toWaypoint[k], route);
    const bool oneSet = grid.graph[grid.fromWaypoint[k]].set == grid.graph[grid.toWaypoint[k]].set;
    if (!(costs[k] > 0) || textbook == FLT_MAX || (oneSet && costs[k] != textbook)) ++missing;
    else largest.Add(double(costs[k]) / textbook, 1);
  }
  if (!largest.Within(0.05)) ++missing;
  if (missing)
    FailBenchmark(state, "RouteSets: a route one side found and the other did not, one set's "
                         "route costs other than the textbook's, or one over portals more than "
                         "5 % apart");
  state.counters["sets"] = grid.graph.GetSetCount();
  state.counters["portals"] = grid.graph.GetPortals().Size();
  state.counters["largest_difference"] = largest.Value();
}

// The textbook weighted A* between the waypoints nearest the same
// positions (found beforehand), the sets ignored.
void RouteSetsBaseline(benchmark::State& state) {
  SetGrid& grid = SetGridOf(int(state.range(0)));
  std::vector<int> route;
  for (auto _ : state)
    for (size_t k = 0; k < size_t(kSetRoutes); ++k)
      benchmark::DoNotOptimize(
          TextbookSearch(grid.graph, grid.fromWaypoint[k], grid.toWaypoint[k], route));
}

// ---------------------------------------------------------------- floors

constexpr int kFloorColumns = 250, kFloorRows = 200;
constexpr int kFloorTilesX = 4, kFloorTilesZ = 2;

// 250 x 200 quads, two triangles each, wound as level meshes are (seen from
// above), on gently rolling ground of the level's coordinates, so that
// tiles side by side share their edges' positions; every 37th quad left
// out.
WorldMesh* MakeFloorMesh(int tileX, int tileZ) {
  auto* mesh = new WorldMesh;
  const int columns = kFloorColumns, rows = kFloorRows;
  for (int z = 0; z <= rows; ++z)
    for (int x = 0; x <= columns; ++x) {
      MeshVertex v{};
      const float gx = float(tileX * columns + x), gz = float(tileZ * rows + z);
      v.position = Vector(gx, 0.3f * std::sin(gx * 0.1f) * std::cos(gz * 0.13f), gz);
      mesh->vertices.Add(v);
    }
  int quad = 0;
  for (int z = 0; z < rows; ++z)
    for (int x = 0; x < columns; ++x, ++quad) {
      const uint16_t a = uint16_t(z * (columns + 1) + x), b = uint16_t(a + 1);
      const uint16_t c = uint16_t(a + columns + 1), d = uint16_t(c + 1);
      const bool hole = quad % 37 == 0;
      for (const uint16_t index : {a, c, b, b, c, d}) mesh->indices.Add(index);
      if (hole) {
        // Still 100,000 triangles to look at, but these two face down.
        const int n = mesh->indices.Size();
        std::swap(mesh->indices[n - 5], mesh->indices[n - 4]);
        std::swap(mesh->indices[n - 2], mesh->indices[n - 1]);
      }
    }
  return mesh;
}

const std::vector<const WorldMesh*>& FloorMeshes() {
  static const std::vector<const WorldMesh*> meshes = [] {
    std::vector<const WorldMesh*> tiles;
    for (int z = 0; z < kFloorTilesZ; ++z)
      for (int x = 0; x < kFloorTilesX; ++x) tiles.push_back(MakeFloorMesh(x, z));
    return tiles;
  }();
  return meshes;
}

void FloorBuildOurs(benchmark::State& state) {
  size_t floors = 0, contours = 0, triangles = 0;
  // One builder for every build, as an editor rebuilding floors keeps it:
  // Reset empties it and keeps its lists' and maps' storage.
  FloorBuilder builder;
  {
    // The first build grows the storage; the editor's next ones reuse it.
    Pathfinder2FloorSet set;
    for (const WorldMesh* mesh : FloorMeshes()) builder.AddMesh(*mesh, FloorBuilder::kWalkableAngle);
    builder.BuildFloors(set);
  }
  for (auto _ : state) {
    builder.Reset();
    Pathfinder2FloorSet set;
    for (const WorldMesh* mesh : FloorMeshes()) builder.AddMesh(*mesh, FloorBuilder::kWalkableAngle);
    builder.BuildFloors(set);
    floors = set.floors.size();
    contours = floors ? set.floors[0].contours.size() : 0;
    benchmark::DoNotOptimize(set.floors.data());
  }
  if (floors != 1 || contours < 2) FailBenchmark(state, "the floors are not as the mesh shows");
  for (const WorldMesh* mesh : FloorMeshes()) triangles += size_t(mesh->indices.Size() / 3);
  state.counters["triangles"] = double(triangles);
  state.counters["contours"] = double(contours);
}

void FloorBuildBaseline(benchmark::State& state) {
  for (auto _ : state) {
    float sum = 0;
    for (const WorldMesh* tile : FloorMeshes()) {
      const WorldMesh& mesh = *tile;
      for (int k = 0; k + 2 < mesh.indices.Size(); k += 3) {
        const Vector& a = mesh.vertices[mesh.indices[k]].position;
        const Vector& b = mesh.vertices[mesh.indices[k + 1]].position;
        const Vector& c = mesh.vertices[mesh.indices[k + 2]].position;
        Vector n = (b - a).Cross(c - a);
        n.Normalize();
        sum += n.y;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(GridSearchOurs)->Name("GridSearch/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(GridSearchBaseline)->Name("GridSearch/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(WpsLoadOurs)->Name("WpsLoad/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(WpsLoadBaseline)->Name("WpsLoad/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(WpsSaveOurs)->Name("WpsSave/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(WpsSaveBaseline)->Name("WpsSave/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(RouteSearchOurs)->Name("RouteSearch/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RouteSearchBaseline)->Name("RouteSearch/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(RouteSetsOurs)
    ->Name("RouteSets/ours")
    ->Arg(1)->Arg(25)->Arg(100)->Arg(2500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RouteSetsBaseline)
    ->Name("RouteSets/baseline")
    ->Arg(1)->Arg(25)->Arg(100)->Arg(2500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FloorBuildOurs)->Name("FloorBuild/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FloorBuildBaseline)->Name("FloorBuild/baseline")->Unit(benchmark::kMillisecond);

}  // namespace

VEX_BENCH_MAIN()
