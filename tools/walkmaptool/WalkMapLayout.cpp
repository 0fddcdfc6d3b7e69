#include "tools/walkmaptool/WalkMapLayout.h"

#include <cmath>
#include <vector>

#include "core/base/String.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace walkmaptool {
namespace {

// The grid points over the floors of at least the area, placed on their
// triangles and lifted.
std::vector<Vector> GridOverFloors(const Pathfinder2FloorSet& floors, const LayoutOptions& options) {
  std::vector<Vector> points;
  const float step = options.step;
  for (const Pathfinder2Floor& floor : floors.floors) {
    if (floor.vertices.empty() || floor.GetArea() < options.minFloorArea) continue;
    float minX = floor.vertices[0].x, maxX = minX, minZ = floor.vertices[0].z, maxZ = minZ;
    for (const Vector& v : floor.vertices) {
      minX = std::fmin(minX, v.x);
      maxX = std::fmax(maxX, v.x);
      minZ = std::fmin(minZ, v.z);
      maxZ = std::fmax(maxZ, v.z);
    }
    for (float z = (std::floor(minZ / step) + 0.5f) * step; z <= maxZ; z += step)
      for (float x = (std::floor(minX / step) + 0.5f) * step; x <= maxX; x += step) {
        Vector p(x, 0, z);
        if (!floor.ContainsPoint(p) || !floor.PlaceOnTriangles(p)) continue;
        p.y += options.lift;
        points.push_back(p);
      }
  }
  return points;
}

// Whether the segment passes through any level mesh.
bool Blocked(const World& world, const Vector& a, const Vector& b) {
  const DynamicArray<Entity*>* meshes = world.KindTable(kEntityMesh);
  for (int i = 0; meshes && i < meshes->Size(); ++i)
    if (const WorldMesh* mesh = (*meshes)[i] ? (*meshes)[i]->AsMesh() : nullptr)
      if (SegmentHitsMesh(a, b, *mesh)) return true;
  return false;
}

// Whether a level mesh stands less than the head room above the point.
bool Buried(const World& world, const Vector& p, const LayoutOptions& options) {
  return Blocked(world, p, p + Vector(0.0f, options.headRoom, 0.0f));
}

// Grid neighbours: along an axis or a diagonal.
bool Neighbours(const Vector& a, const Vector& b, float step) {
  const float d = (a - b).Length();
  return d >= 0.5f * step && d <= 1.5f * step;
}

// Joins the unconnected neighbour pairs of the set whose segment is free.
void JoinNeighbours(const World& world, WaypointSet& set, float step) {
  if (set.NumberOfWaypoints() == 0) return;
  set.SelectedSetClearAll(1);
  set.ConnectDisconnectSelected(0.5f * step, 1.5f * step, 1, 0);
  set.SelectedSetClearAll(0);
  for (int i = 0; i < set.NumberOfWaypoints(); ++i)
    for (int j = 0; j < set.NumberOfWaypoints(); ++j)
      if (i != j && set.Connected(i, j) && Blocked(world, set[i], set[j])) set.RemoveConnection(i, j);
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
  const bool zoned = pathfinder.ZoneSetCount() > 0;
  const int first = zoned ? 0 : -1, last = zoned ? pathfinder.ZoneSetCount() - 1 : -1;
  int placed = 0;
  for (int z = first; z <= last; ++z) {
    WaypointSet& set = *pathfinder.GetWaypointsInZone(z);
    if (!set.HasFloors()) continue;
    for (const Vector& p : GridOverFloors(*set.GetFloorSet(), options)) {
      // A zone's meshes may reach into its neighbours: each point goes to
      // the zone holding it.
      if (zoned && world.FindZone(p) != z) continue;
      if (Buried(world, p, options)) continue;
      set.SetAllMonsters(set.AddWaypoint(p), true);
      ++placed;
    }
    JoinNeighbours(world, set, options.step);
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
    JoinNeighbours(world, set, options.step);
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
  const bool zoned = world.NormalZoneCount() > 0;
  for (const Vector& p : GridOverFloors(pathfinder.GetFloors(), options)) {
    const int zone = zoned ? world.FindZone(p) : 0;
    if (zone < 0 || Buried(world, p, options)) continue;
    pathfinder.AddWaypoint(Waypoint2(p, zone, kWaypointAllMonsters));
  }
  DynamicArray<int> from, to;
  for (int a = 0; a < pathfinder.GetWaypointCount(); ++a)
    for (int b = 0; b < pathfinder.GetWaypointCount(); ++b)
      if (a != b && Neighbours(pathfinder[a].pos, pathfinder[b].pos, options.step) &&
          !Blocked(world, pathfinder[a].pos, pathfinder[b].pos)) {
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
