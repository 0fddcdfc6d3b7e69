#pragma once
// Levels for the first pathfinder's tests: box zones and portals linked by
// hand (no level meshes), and waypoint lines laid through them.

#include <string>
#include <vector>

#include "pathfinding/files/ByteCursor.h"
#include "pathfinding/graph/Pathfinder.h"
#include "world/World.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

struct ZonedLevel {
  ZonedLevel() { pathfinder.Init(&world); }

  int AddZone(const char* name, const Vector& lo, const Vector& hi) {
    Zone* zone = new Zone;
    zone->name = name;
    zone->SetBox(BoundingBox(lo, hi));
    zone->index = world.AddNormalZone(zone);
    return zone->index;
  }

  // A portal of the four corners, joining the zones in this order.
  int AddPortal(const char* name, const std::vector<Vector>& corners, std::vector<int> zones) {
    Portal* portal = new Portal;
    portal->name = name;
    for (const Vector& p : corners) portal->polygon += p;
    portal->BuildBox();
    portal->BuildOtherPoly();
    for (int z : zones) {
      portal->zoneIndices.Add(z);
      portal->zones.Add(world.NormalZoneAt(z));
      world.NormalZoneAt(z)->portalIndices.Add(world.portals.Size());
      world.NormalZoneAt(z)->portals.Add(portal);
    }
    return world.portals.Add(portal);
  }

  // A door in the plane x = at, z from z0 to z1, y from 0 to 2.
  int AddDoor(const char* name, float at, float z0, float z1, int zoneA, int zoneB) {
    return AddPortal(name,
                     {Vector(at, 0, z0), Vector(at, 2, z0), Vector(at, 2, z1), Vector(at, 0, z1)},
                     {zoneA, zoneB});
  }

  World world;
  Pathfinder pathfinder;
};

inline void Link(WaypointSet& set, int a, int b) {
  if (set.Form() == WaypointSet::kNoTable) set.ConnectDisconnectSelected(0, 0, 0, 0);
  set.AddConnection(a, b);
  set.AddConnection(b, a);
}

// Waypoints at the points, usable by every monster, each linked both ways
// to the one before; the index of the first.
inline int AddLine(WaypointSet& set, const std::vector<Vector>& points, bool allMonsters = true) {
  const int first = set.NumberOfWaypoints();
  for (size_t i = 0; i < points.size(); ++i) {
    const int w = set.AddWaypoint(points[i]);
    set.SetAllMonsters(w, allMonsters);
    if (i > 0) Link(set, w - 1, w);
  }
  return first;
}

// zones zones of 8 x 4 x 8 in a row along x ("zone0", "zone1", ...), a
// door ("door1", ...) at each x = 8k, and in each zone a line of waypoints
// along z = 4 from one door to the next, two units apart (the door points
// stand in both zones' sets). Portal nodes are prepared.
inline void BuildCorridor(ZonedLevel& level, int zones) {
  for (int z = 0; z < zones; ++z) {
    const std::string name = "zone" + std::to_string(z);
    level.AddZone(name.c_str(), Vector(8.0f * z, 0, 0), Vector(8.0f * z + 8, 4, 8));
  }
  for (int z = 1; z < zones; ++z) {
    const std::string name = "door" + std::to_string(z);
    level.AddDoor(name.c_str(), 8.0f * z, 3, 5, z - 1, z);
  }
  level.pathfinder.CreateZoneSets();
  for (int z = 0; z < zones; ++z) {
    std::vector<Vector> points;
    for (int step = 0; step <= 4; ++step) points.push_back(Vector(8.0f * z + 2.0f * step, 0, 4));
    AddLine(*level.pathfinder.GetWaypointsInZone(z), points);
  }
  level.pathfinder.PreparePortalNodes(1.0f);
}

// The older ".wpm" layout of a pathfinder (what our writer no longer
// makes): the counts, the set records and the node records, no names.
inline std::vector<unsigned char> OlderLayout(const Pathfinder& pathfinder, float scale = 1) {
  std::vector<unsigned char> bytes;
  ByteWriter out(bytes);
  out.I32(pathfinder.ZoneSetCount());
  out.I32(pathfinder.HowMany());
  for (int z = 0; z < pathfinder.ZoneSetCount(); ++z)
    pathfinder.GetWaypointsInZone(z)->AppendRecord(bytes, scale);
  for (int i = 0; i < pathfinder.HowMany(); ++i) {
    out.I32(pathfinder.GetNodeForPortal(i)->n);
    out.Words(pathfinder.GetNodeForPortal(i)->table);
    out.U8(pathfinder.GetNodeForPortal(i)->wide);
  }
  return bytes;
}
