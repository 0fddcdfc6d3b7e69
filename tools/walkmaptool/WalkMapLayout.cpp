#include "tools/walkmaptool/WalkMapLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/base/String.h"
#include "core/math/PointCells.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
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
// triangles and lifted. False, with a message naming the room, when the
// grids would hold more points than the options allow (counted before any
// is made).
bool GridOverFloors(const std::vector<const WorldMesh*>& meshes,
                    const Pathfinder2FloorSet& floors, const LayoutOptions& options,
                    std::vector<Vector>& points, std::string& message) {
  const float step = options.step;
  struct Grid {
    const Pathfinder2Floor* floor;
    float x0, z0, maxX, maxZ;
  };
  std::vector<Grid> grids;
  double total = 0;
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
    if (!(total <= options.maxGridPoints)) {
      char text[320];
      std::snprintf(text, sizeof text,
                    "%s (its floor x %g .. %g, z %g .. %g) would take %.0f grid points at a "
                    "step of %g, over the limit of %.0f a level",
                    RoomAt(meshes, floor.vertices[0]).c_str(), minX, maxX, minZ, maxZ, count, step,
                    options.maxGridPoints);
      message = text;
      return false;
    }
    grids.push_back({&floor, x0, z0, maxX, maxZ});
  }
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

// Whether the segment passes through any level mesh.
bool Blocked(const std::vector<const WorldMesh*>& meshes, const Vector& a, const Vector& b) {
  Vector along = b - a;
  const float length = along.Length();
  if (!(length > 0.0f)) return false;
  along = along * (1.0f / length);
  for (const WorldMesh* mesh : meshes)
    if (SegmentHitsMesh(a, along, length, *mesh)) return true;
  return false;
}

// Whether a level mesh stands less than the head room above the point.
bool Buried(const std::vector<const WorldMesh*>& meshes, const Vector& p,
            const LayoutOptions& options) {
  return Blocked(meshes, p, p + Vector(0.0f, options.headRoom, 0.0f));
}

// The squared distance from p to the segment ab.
float DistanceSqToSegment(const Vector& p, const Vector& a, const Vector& b) {
  const Vector ab = b - a;
  const float lengthSq = ab.LengthSq();
  const float t = lengthSq > 0.0f ? std::clamp((p - a).Dot(ab) / lengthSq, 0.0f, 1.0f) : 0.0f;
  return (p - (a + ab * t)).LengthSq();
}

// The squared distance from p to the triangle abc (its face, edges and
// corners).
float DistanceSqToTriangle(const Vector& p, const Vector& a, const Vector& b, const Vector& c) {
  const Vector normal = (b - a).Cross(c - a);
  const float areaSq = normal.LengthSq();
  if (areaSq > 0.0f) {
    // Over the face: the distance to its plane.
    const auto inside = [&](const Vector& from, const Vector& to) {
      return (to - from).Cross(p - from).Dot(normal) >= 0.0f;
    };
    if (inside(a, b) && inside(b, c) && inside(c, a)) {
      const float height = (p - a).Dot(normal);
      return height * height / areaSq;
    }
  }
  return std::min({DistanceSqToSegment(p, a, b), DistanceSqToSegment(p, b, c),
                   DistanceSqToSegment(p, c, a)});
}

// Whether the point keeps the clearance from every face and edge of the
// level.
bool ClearOfLevel(const std::vector<const WorldMesh*>& meshes, const Vector& p, float clearance) {
  const float clearanceSq = clearance * clearance;
  for (const WorldMesh* mesh : meshes) {
    const BoundingBox& box = mesh->worldBox;
    if (p.x < box.min.x - clearance || p.x > box.max.x + clearance ||
        p.y < box.min.y - clearance || p.y > box.max.y + clearance ||
        p.z < box.min.z - clearance || p.z > box.max.z + clearance)
      continue;
    const int vertexCount = mesh->vertices.Size();
    const int indexCount = mesh->indices.Size() / 3 * 3;
    for (int k = 0; k < indexCount; k += 3) {
      const int i0 = mesh->indices[k], i1 = mesh->indices[k + 1], i2 = mesh->indices[k + 2];
      if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
      if (DistanceSqToTriangle(p, mesh->vertices[i0].position, mesh->vertices[i1].position,
                               mesh->vertices[i2].position) < clearanceSq)
        return false;
    }
  }
  return true;
}

// Whether a grid point gets a waypoint: room above it and clear of the
// level.
bool Placeable(const std::vector<const WorldMesh*>& meshes, const Vector& p,
               const LayoutOptions& options) {
  return !Buried(meshes, p, options) && ClearOfLevel(meshes, p, options.clearance);
}

// Grid neighbours: along an axis or a diagonal.
bool Neighbours(const Vector& a, const Vector& b, float step) {
  const float d = (a - b).Length();
  return d >= 0.5f * step && d <= 1.5f * step;
}

// The ordered pairs of grid neighbours among the points whose segment
// passes through no level mesh, by first point and then second, both
// ascending (the points near each are looked at, not all).
std::vector<std::pair<int, int>> FreeNeighbourPairs(const std::vector<const WorldMesh*>& meshes,
                                                    const std::vector<Vector>& points, float step) {
  const PointCells near(points, 1.5f * step * 1.001f);
  std::vector<std::pair<int, int>> pairs;
  std::vector<int> found;
  for (int a = 0; a < int(points.size()); ++a) {
    found.clear();
    near.ForEachNear(points[size_t(a)], [&](int b) {
      if (b != a && Neighbours(points[size_t(a)], points[size_t(b)], step)) found.push_back(b);
    });
    std::sort(found.begin(), found.end());
    for (const int b : found)
      if (!Blocked(meshes, points[size_t(a)], points[size_t(b)])) pairs.push_back({a, b});
  }
  return pairs;
}

// Joins the set's neighbour pairs that are not joined yet and whose segment
// is free.
void JoinNeighbours(const std::vector<const WorldMesh*>& meshes, WaypointSet& set, float step) {
  if (set.NumberOfWaypoints() == 0) return;
  std::vector<std::pair<int, int>> pairs;
  for (const auto& [a, b] : FreeNeighbourPairs(meshes, set.waypoints, step))
    if (!set.Connected(a, b)) pairs.push_back({a, b});
  set.AddConnections(pairs);
}

bool LayOutFirst(World& world, const std::string& base, const LayoutOptions& options,
                 std::string& message) {
  Pathfinder& pathfinder = *world.pathfinder;
  pathfinder.Init(&world);
  pathfinder.ClearContents();
  if (!pathfinder.PrepareFloors()) {
    message = "the first pathfinder's floors could not be built";
    return false;
  }
  const std::vector<const WorldMesh*> meshes = LevelMeshes(world);
  const bool zoned = pathfinder.ZoneSetCount() > 0;
  const int first = zoned ? 0 : -1, last = zoned ? pathfinder.ZoneSetCount() - 1 : -1;
  int placed = 0;
  for (int z = first; z <= last; ++z) {
    WaypointSet& set = *pathfinder.GetWaypointsInZone(z);
    if (!set.HasFloors()) continue;
    std::vector<Vector> grid;
    if (!GridOverFloors(meshes, *set.GetFloorSet(), options, grid, message)) return false;
    for (const Vector& p : grid) {
      // A zone's meshes may reach into its neighbours: each point goes to
      // the zone holding it.
      if (zoned && world.FindZone(p) != z) continue;
      if (!Placeable(meshes, p, options)) continue;
      set.SetAllMonsters(set.AddWaypoint(p), true);
      ++placed;
    }
    JoinNeighbours(meshes, set, options.step);
  }
  if (placed == 0) {
    message = "no floor large enough for waypoints";
    return false;
  }
  // The nodes copy the waypoints near each portal into the other zones'
  // sets; joined there, the nodes are built again over them.
  pathfinder.PreparePortalNodes(options.portalReach);
  for (int z = first; z <= last; ++z) {
    WaypointSet& set = *pathfinder.GetWaypointsInZone(z);
    JoinNeighbours(meshes, set, options.step);
    for (int i = 0; i < set.NumberOfWaypoints(); ++i) set.SetAllMonsters(i, true);
  }
  pathfinder.PreparePortalNodes(options.portalReach);
  pathfinder.UnselectAllWaypointsInPathfinder();
  if (!pathfinder.TestStructuresCorectness()) {
    message = "the first pathfinder's portal nodes do not hold together";
    return false;
  }
  if (!pathfinder.SaveContents((base + ".wpm").c_str(), 1.0f) ||
      !pathfinder.SaveFloors((base + ".flm").c_str(), 1.0f)) {
    message = "cannot write " + base + ".wpm or .flm";
    return false;
  }
  return true;
}

bool LayOutSecond(World& world, const std::string& base, const LayoutOptions& options,
                  std::string& message) {
  Pathfinder2& pathfinder = *world.pathfinder2;
  pathfinder.ClearContents();
  if (!pathfinder.PrepareFloors(world)) {
    message = "the second pathfinder's floors could not be built";
    return false;
  }
  const std::vector<const WorldMesh*> meshes = LevelMeshes(world);
  const bool zoned = world.NormalZoneCount() > 0;
  std::vector<Vector> grid, placed;
  if (!GridOverFloors(meshes, pathfinder.GetFloors(), options, grid, message)) return false;
  for (const Vector& p : grid) {
    const int zone = zoned ? world.FindZone(p) : 0;
    if (zone < 0 || !Placeable(meshes, p, options)) continue;
    pathfinder.AddWaypoint(Waypoint2(p, zone, kWaypointAllMonsters));
    placed.push_back(p);
  }
  DynamicArray<int> from, to;
  for (const auto& [a, b] : FreeNeighbourPairs(meshes, placed, options.step)) {
    from.Add(a);
    to.Add(b);
  }
  pathfinder.MassAddConnection(from, to);
  if (!pathfinder.SaveContents((base + ".wps").c_str(), 1.0f, true) ||
      !pathfinder.SaveFloors((base + ".fls").c_str(), 1.0f)) {
    message = "cannot write " + base + ".wps or .fls";
    return false;
  }
  if (!pathfinder.CheckStructure()) {
    message = "the second pathfinder's graph does not hold together";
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
  if (!LayOutFirst(world, base, options, message) || !LayOutSecond(world, base, options, message))
    return false;
  message = "wrote " + base + ".wpm, .flm, .wps and .fls: " +
            std::to_string(world.pathfinder->ZoneSetCount()) + " zone sets, " +
            std::to_string(world.pathfinder->HowMany()) + " portal nodes; " +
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
  if (!world.LoadMeshPak(packPath)) {
    message = "cannot load " + std::string(packPath);
    return false;
  }
  world.Init(1.0f);
  return WriteWalkMaps(world, base, LayoutOptions(), message);
}

}  // namespace walkmaptool
