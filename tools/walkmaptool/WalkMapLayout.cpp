#include "tools/walkmaptool/WalkMapLayout.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/base/String.h"
#include "core/files/GFileManager.h"
#include "core/math/PointCells.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "tools/walkmaptool/LevelTriangles.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace walkmaptool {
namespace {

// The level meshes waypoints and their connections keep clear of.
std::vector<const WorldMesh*> LevelMeshes(const World& world) {
  std::vector<const WorldMesh*> meshes;
  const DynamicArray<Entity*>* table = world.KindTable(kEntityMesh);
  for (int i = 0; table && i < table->Size(); ++i)
    if (const WorldMesh* mesh = (*table)[i] ? (*table)[i]->AsMesh() : nullptr)
      meshes.push_back(mesh);
  return meshes;
}

// The name of a level mesh holding the point (the room a floor lies in),
// else the point itself.
std::string RoomAt(const std::vector<const WorldMesh*>& meshes, const Vector& p) {
  for (const WorldMesh* mesh : meshes) {
    const BoundingBox& box = mesh->worldBox;
    const float e = 1e-3f;
    if (p.x >= box.min.x - e && p.x <= box.max.x + e && p.y >= box.min.y - e &&
        p.y <= box.max.y + e && p.z >= box.min.z - e && p.z <= box.max.z + e &&
        mesh->name.Len() > 0)
      return "the room \"" + std::string(mesh->name.AsChar()) + "\"";
  }
  char text[96];
  std::snprintf(text, sizeof text, "the floor at (%g, %g, %g)", p.x, p.y, p.z);
  return text;
}

// The grid points over the floors of at least the area, placed on their
// triangles and lifted. The level's points are counted before any is made:
// past the options' limit, false with a message giving the count and the
// room whose floor passes the limit.
bool GridOverFloors(const std::vector<const WorldMesh*>& meshes, const Pathfinder2FloorSet& floors,
                    const LayoutOptions& options, std::vector<Vector>& points,
                    std::string& message) {
  const float step = options.step;
  struct Grid {
    const Pathfinder2Floor* floor;
    float x0, z0, minX, maxX, minZ, maxZ;
    double count;
  };
  std::vector<Grid> grids;
  double total = 0;
  size_t passing = 0;  // the first grid whose points take the total past the limit
  for (const Pathfinder2Floor& floor : floors.floors) {
    if (floor.vertices.empty() || floor.GetArea() < options.minFloorArea) continue;
    float minX = floor.vertices[0].x, maxX = minX, minZ = floor.vertices[0].z, maxZ = minZ;
    for (const Vector& v : floor.vertices) {
      minX = std::fmin(minX, v.x);
      maxX = std::fmax(maxX, v.x);
      minZ = std::fmin(minZ, v.z);
      maxZ = std::fmax(maxZ, v.z);
    }
    const float x0 = (std::floor(minX / step) + 0.5f) * step;
    const float z0 = (std::floor(minZ / step) + 0.5f) * step;
    const double columns = std::floor((double(maxX) - x0) / step) + 1;
    const double rows = std::floor((double(maxZ) - z0) / step) + 1;
    const double count = std::max(columns, 0.0) * std::max(rows, 0.0);
    total += count;
    if (total <= options.maxGridPoints) passing = grids.size() + 1;
    grids.push_back({&floor, x0, z0, minX, maxX, minZ, maxZ, count});
  }
  if (!grids.empty() && !(total <= options.maxGridPoints)) {
    const Grid& at = grids[std::min(passing, grids.size() - 1)];
    char text[480];
    std::snprintf(text, sizeof text,
                  "the level's floors would take %.0f grid points at a step of %g, over the "
                  "limit of %.0f a level: %s (its floor x %g .. %g, z %g .. %g) would take %.0f "
                  "of them",
                  total, step, options.maxGridPoints, RoomAt(meshes, at.floor->vertices[0]).c_str(),
                  at.minX, at.maxX, at.minZ, at.maxZ, at.count);
    message = text;
    return false;
  }
  points.reserve(size_t(total));
  for (const Grid& grid : grids)
    for (float z = grid.z0; z <= grid.maxZ; z += step)
      for (float x = grid.x0; x <= grid.maxX; x += step) {
        Vector p(x, 0, z);
        if (!grid.floor->ContainsPoint(p) || !grid.floor->PlaceOnTriangles(p)) continue;
        p.y += options.lift;
        points.push_back(p);
      }
  return true;
}

// Whether a grid point gets a waypoint: outside the level's solids, room
// above it and clear of the level.
bool Placeable(const LevelTriangles& level, const Vector& p, const LayoutOptions& options) {
  return !level.InsideSolid(p) &&
         !level.SegmentBlocked(p, p + Vector(0.0f, options.headRoom, 0.0f)) &&
         level.KeepsClear(p, options.clearance);
}

// Grid neighbours: along an axis or a diagonal.
bool Neighbours(const Vector& a, const Vector& b, float step) {
  const float d = (a - b).Length();
  return d >= 0.5f * step && d <= 1.5f * step;
}

// The farthest a grid point's neighbour stands (Neighbours), with a little
// to spare.
float NeighbourReach(float step) { return 1.5f * step * 1.001f; }

// How far from a grid point the questions about it look: its neighbours
// and its clearance.
float Reach(const LayoutOptions& options) {
  return std::max(NeighbourReach(options.step), options.clearance);
}

// The ordered pairs of grid neighbours among the points whose segment
// passes through no level mesh, by first point and then second, both
// ascending (the points near each are looked at, not all).
std::vector<std::pair<int, int>> FreeNeighbourPairs(const LevelTriangles& level,
                                                    const std::vector<Vector>& points, float step) {
  const PointCells near(points, NeighbourReach(step));
  std::vector<std::pair<int, int>> pairs;
  std::vector<int> found;
  for (int a = 0; a < int(points.size()); ++a) {
    found.clear();
    near.ForEachNear(points[size_t(a)], [&](int b) {
      if (b != a && Neighbours(points[size_t(a)], points[size_t(b)], step)) found.push_back(b);
    });
    std::sort(found.begin(), found.end());
    for (const int b : found)
      if (!level.SegmentBlocked(points[size_t(a)], points[size_t(b)])) pairs.push_back({a, b});
  }
  return pairs;
}

// Joins the set's neighbour pairs that are not joined yet and whose segment
// is free.
void JoinNeighbours(const LevelTriangles& level, WaypointSet& set, float step) {
  if (set.NumberOfWaypoints() == 0) return;
  std::vector<std::pair<int, int>> pairs;
  for (const auto& [a, b] : FreeNeighbourPairs(level, set.waypoints, step))
    if (!set.Connected(a, b)) pairs.push_back({a, b});
  set.AddConnections(pairs);
}

// A waypoint of the level: where it stands and the zone holding it (-1 in
// a level without zones).
struct Placed {
  Vector position;
  int zone;
};

// The first pathfinder's sets: each waypoint in its zone's set (the one
// set of a level without zones), joined, then the portal nodes.
bool LayOutFirst(World& world, const std::vector<Placed>& placed, const LevelTriangles& level,
                 const LayoutOptions& options, std::string& message) {
  Pathfinder& pathfinder = *world.pathfinder;
  int count = 0;
  for (const Placed& p : placed) {
    WaypointSet* set = pathfinder.GetWaypointsInZone(p.zone);
    if (!set || !set->HasFloors()) continue;
    set->SetAllMonsters(set->AddWaypoint(p.position), true);
    ++count;
  }
  if (count == 0) {
    message = "no floor large enough for waypoints";
    return false;
  }
  const bool zoned = pathfinder.ZoneSetCount() > 0;
  const int first = zoned ? 0 : -1, last = zoned ? pathfinder.ZoneSetCount() - 1 : -1;
  for (int z = first; z <= last; ++z)
    JoinNeighbours(level, *pathfinder.GetWaypointsInZone(z), options.step);
  // The nodes copy the waypoints near each portal into the other zones'
  // sets; joined there, the nodes are built again over them.
  pathfinder.PreparePortalNodes(options.portalReach);
  for (int z = first; z <= last; ++z) {
    WaypointSet& set = *pathfinder.GetWaypointsInZone(z);
    JoinNeighbours(level, set, options.step);
    for (int i = 0; i < set.NumberOfWaypoints(); ++i) set.SetAllMonsters(i, true);
  }
  pathfinder.PreparePortalNodes(options.portalReach);
  pathfinder.UnselectAllWaypointsInPathfinder();
  if (!pathfinder.TestStructuresCorectness()) {
    message = "the first pathfinder's portal nodes do not hold together";
    return false;
  }
  return true;
}

// The second pathfinder's waypoints (each in the set of its zone's number,
// 0 in a level without zones) and their connections.
void LayOutSecond(World& world, const std::vector<Placed>& placed, const LevelTriangles& level,
                  const LayoutOptions& options) {
  Pathfinder2& pathfinder = *world.pathfinder2;
  std::vector<Vector> positions;
  positions.reserve(placed.size());
  for (const Placed& p : placed) {
    pathfinder.AddWaypoint(Waypoint2(p.position, std::max(p.zone, 0), kWaypointAllMonsters));
    positions.push_back(p.position);
  }
  DynamicArray<int> from, to;
  for (const auto& [a, b] : FreeNeighbourPairs(level, positions, options.step)) {
    from.Add(a);
    to.Add(b);
  }
  pathfinder.MassAddConnection(from, to);
}

// The four files, each written beside its place under a name of its own
// and put in place once all are written and the second pathfinder's
// structure holds: a run refused or failing to write leaves none of them,
// and the walk maps there before stay whole. (Only a rename refused on the
// way, the name taken by a folder, leaves those before it in place.)
bool WriteFiles(World& world, const std::string& named, std::string& message) {
  Pathfinder& first = *world.pathfinder;
  Pathfinder2& second = *world.pathfinder2;
  // The path the pathfinders' writers take (their slashes made the disk's),
  // so that each file is put in place from where it was written.
  String normal(named.c_str());
  GFileManager::NormalizeSlashes(normal);
  const std::string base(normal.AsChar());
  const char* const extensions[] = {".wpm", ".flm", ".wps", ".fls"};
  const auto part = [&base](const char* extension) { return base + extension + ".part"; };
  const auto dropParts = [&]() {
    for (const char* extension : extensions) std::remove(part(extension).c_str());
  };
  errno = 0;
  // The second pathfinder makes its automatic structures as it saves.
  const char* failed = !first.SaveContents(part(".wpm").c_str(), 1.0f)          ? ".wpm"
                       : !first.SaveFloors(part(".flm").c_str(), 1.0f)          ? ".flm"
                       : !second.SaveContents(part(".wps").c_str(), 1.0f, true) ? ".wps"
                       : !second.SaveFloors(part(".fls").c_str(), 1.0f)         ? ".fls"
                                                                                : nullptr;
  if (failed) {
    const int error = errno;
    dropParts();
    message =
        "cannot write " + base + failed + (error ? ": " + std::string(std::strerror(error)) : "");
    return false;
  }
  if (!second.CheckStructure()) {
    dropParts();
    message = "the second pathfinder's graph does not hold together";
    return false;
  }
  for (const char* extension : extensions) {
    const std::string path = base + extension;
    if (std::rename(part(extension).c_str(), path.c_str()) == 0) continue;
    // The first pathfinder writes no floors file for a level whose first
    // set has none; every other file must be there.
    if (errno == ENOENT && std::strcmp(extension, ".flm") == 0) continue;
    const int error = errno;
    dropParts();
    message = "cannot put " + path + " in place: " + std::strerror(error);
    return false;
  }
  return true;
}

}  // namespace

bool WriteWalkMaps(World& world, const std::string& base, const LayoutOptions& options,
                   std::string& message) {
  if (!world.pathfinder || !world.pathfinder2) {
    message = "the world has no pathfinders";
    return false;
  }
  Pathfinder& first = *world.pathfinder;
  Pathfinder2& second = *world.pathfinder2;
  first.Init(&world);
  first.ClearContents();
  second.ClearContents();
  if (!first.PrepareFloors()) {
    message = "the first pathfinder's floors could not be built";
    return false;
  }
  if (!second.PrepareFloors(world)) {
    message = "the second pathfinder's floors could not be built";
    return false;
  }
  // The grid over the level's floors, each floor once, counted against the
  // limit before a point is made; every point is then looked at once, for
  // both pathfinders.
  const std::vector<const WorldMesh*> meshes = LevelMeshes(world);
  std::vector<Vector> grid;
  if (!GridOverFloors(meshes, second.GetFloors(), options, grid, message)) return false;
  const LevelTriangles level(meshes, grid, Reach(options));
  const bool zoned = world.NormalZoneCount() > 0;
  std::vector<Placed> placed;
  for (const Vector& p : grid) {
    const int zone = zoned ? world.FindZone(p) : -1;
    if (zoned && zone < 0) continue;
    if (Placeable(level, p, options)) placed.push_back({p, zone});
  }
  grid = std::vector<Vector>();
  if (!LayOutFirst(world, placed, level, options, message)) return false;
  LayOutSecond(world, placed, level, options);
  if (!WriteFiles(world, base, message)) return false;
  message = "wrote " + base +
            ".wpm, .flm, .wps and .fls: " + std::to_string(world.pathfinder->ZoneSetCount()) +
            " zone sets, " + std::to_string(world.pathfinder->HowMany()) + " portal nodes; " +
            std::to_string(world.pathfinder2->GetWaypointCount()) + " waypoints in " +
            std::to_string(world.pathfinder2->GetSetCount()) + " sets";
  return true;
}

bool WriteWalkMapsOfPack(const char* packPath, std::string& message) {
  std::string base = packPath;
  if (base.size() < 4 || base.compare(base.size() - 4, 4, ".mpk") != 0) {
    message = "not a map pack (\".mpk\"): " + base;
    return false;
  }
  base.resize(base.size() - 4);
  World world;
  // The loader logs why a pack could not be read; laying out the level
  // without it would only find no floor.
  if (!world.LoadMeshPak(packPath) || !world.LastPackAdded()) {
    message = "cannot read the map pack " + std::string(packPath) + ": nothing laid out";
    return false;
  }
  world.Init(1.0f);
  return WriteWalkMaps(world, base, LayoutOptions(), message);
}

}  // namespace walkmaptool
