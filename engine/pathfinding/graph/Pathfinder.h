#pragma once
// Pathfinder: the first pathfinder of a level. One WaypointSet per world
// zone (index = zone index) and a default set standing for zone -1 and for
// levels without zones; one portal node per world portal, pairing the
// waypoints that stand at the same place on each side of the portal.
//
// PathfinderPortalNode: node i belongs to world portal i once portal nodes
// are prepared or a walk map is loaded. Its table holds sideCount x n
// waypoint indices, side-major: entry s*n+j is the index, in the set of the
// portal's s-th zone, of the waypoint at the node's j-th position. n = 0
// (no table) when no waypoint stands near the portal.
//
// Files: ".wpm" walk maps (waypoint sets, connections, portal data and
// nodes; files/WalkMapFiles.cpp gives the layout) and ".flm" floor files.
// Zones and portals are recorded by name and matched to the world's on
// loading. A file is read whole and checked (every count against the bytes
// left, every index against its table, then TestStructuresCorectness)
// before the pathfinder changes: a refused file leaves it as it was. Saves
// write a temporary file beside the name and rename it over the name, so a
// failed save leaves the old file whole.
//
// Route search across zones (route/PathfinderRoute.cpp): waypoint searches
// inside the start and goal zones and an A* over portal nodes whose costs
// are the zone sets' portal matrices; the follower (WaypointGPath) searches
// each further zone's leg when it gets there.
//
// The pathfinder owns its sets and nodes. Bound to its world with Init;
// zone-indexed queries given an index outside the sets (or a waypoint
// outside the set) report nothing (-1, zero position). Single-threaded.

#include <cfloat>
#include <cstdint>
#include <vector>

#include "core/math/BoundingBox.h"
#include "core/math/Vector.h"
#include "pathfinding/graph/WaypointSet.h"

class LineRender;
class Portal;
class WaypointGPath;
class World;
struct Viewport;

struct PathfinderPortalNode {
  int32_t portal = -1;
  std::vector<int32_t> table;  // sideCount x n, side-major
  int32_t n = 0;
  int32_t sideCount = 0;  // the zone count of the portal
  uint8_t wide = 0;

  // Entry j of the side; -1 for a side or place outside the table.
  int Entry(int side, int j) const {
    if (side < 0 || side >= sideCount || j < 0 || j >= n) return -1;
    return table[size_t(side) * size_t(n) + size_t(j)];
  }
};

class Pathfinder {
 public:
  static constexpr float kNoRoute = FLT_MAX;

  Pathfinder() = default;
  Pathfinder(const Pathfinder&) = delete;
  Pathfinder& operator=(const Pathfinder&) = delete;

  void Init(World* world) { this->world = world; }
  World* GetWorld() const { return world; }
  int HowMany() const { return int(nodes.size()); }
  int ZoneSetCount() const { return int(zoneSets.size()); }
  // The zone's set; the default set for -1; null for any other index
  // outside the sets.
  WaypointSet* GetWaypointsInZone(int zone);
  const WaypointSet* GetWaypointsInZone(int zone) const;
  PathfinderPortalNode* GetNodeForPortal(int i) { return i >= 0 && i < HowMany() ? &nodes[size_t(i)] : nullptr; }
  const PathfinderPortalNode* GetNodeForPortal(int i) const {
    return i >= 0 && i < HowMany() ? &nodes[size_t(i)] : nullptr;
  }

  // ---- world geometry the sets and searches use
  // The world portal of the node; null when the world has no such portal.
  const Portal* PortalOf(const PathfinderPortalNode& node) const;
  // The zone index of side s of the node's portal (-1 when unknown).
  int ZoneOfSide(const PathfinderPortalNode& node, int side) const;
  // The place of the zone in the node's portal's zone list, -1 when absent.
  int SideOfZone(const PathfinderPortalNode& node, int zone) const;
  // The centre of the bounding box of the node's portal.
  Vector PortalCentre(const PathfinderPortalNode& node) const;
  // The zone holding the point (World::FindZone); -1 without a world.
  int FindZone(const Vector& point) const;
  // The normal of the portal's plane (of its polygon when it has no plane
  // in the world's list; zero when neither).
  static Vector PortalNormal(const World& world, const Portal& portal);
  // The portal's box grown to hold its centre moved reach along the normal
  // to either side.
  static BoundingBox PortalReachBox(const Portal& portal, const Vector& normal, float reach);

  // ---- clearing
  void ClearContents() {
    ClearWaypointSets();
    ClearPortalNodes();
  }
  void ClearWaypointSets();
  void ClearPortalNodes();

  // ---- building
  // One empty set per world zone when there are none yet and the world has
  // zones.
  void CreateZoneSets();
  // Each zone set's floors from its zone's meshes, or the default set's
  // from every mesh of a level without zones. False when some build was
  // refused.
  bool PrepareFloors();
  // Cleans the sets, makes one node per world portal from the waypoints in
  // a box around each portal (adding, selected, the waypoints a side lacks)
  // and fills every zone set's portal data. Returns the waypoints added.
  int PreparePortalNodes(float distance);
  void DeterminePortalNodesWideness();
  // Clears selections, drops unconnected waypoints and merges waypoints
  // closer than 0.1, in the default set and every zone set.
  void CleanStructures();
  // 1 when every entry of every node's table lies within the set of its
  // side, else 0.
  int TestStructuresCorectness() const;
  void UnselectAllWaypointsInPathfinder();
  void SelectWaypointsNotConnectedToAnything();
  void ScaleContents(float f);
  void FlipZ();

  // ---- files (files/WalkMapFiles.cpp); 1 on success, 0 on failure
  int SaveContents(const char* name, float scale);
  // withoutPortalNodes: no nodes, and no portal data in any set.
  int LoadContents(const char* name, float scale, bool withoutPortalNodes);
  int SaveFloors(const char* name, float scale);
  int LoadFloors(const char* name, float scale);
  // The same on bytes in memory (what the file routines read and write;
  // the fuzz target and the benchmarks use them directly). LoadBytes
  // leaves the reason for a refusal in error.
  bool SaveBytes(std::vector<unsigned char>& out, float scale);
  bool LoadBytes(const unsigned char* bytes, size_t size, float scale, bool withoutPortalNodes,
                 const char** error = nullptr);
  bool SaveFloorBytes(std::vector<unsigned char>& out, float scale) const;
  bool LoadFloorBytes(const unsigned char* bytes, size_t size, float scale,
                      const char** error = nullptr);

  // ---- queries
  // The zone holding the position and the nearest waypoint of its set with
  // its distance; zone -1 (nothing else set) outside every zone; index -1
  // (distance FLT_MAX) when the set is empty.
  void GetClosestWaypoint(const Vector& position, int& zone, int& index, float& distance) const;
  // The number of neighbours of the waypoint; 0 for a bad zone or index.
  int GetWaypointPaths(int zone, int waypoint) const;
  // The k-th neighbour (from 1): its index and length; -1 and -1 when
  // there are fewer than k (or the zone or waypoint is bad).
  void GetWaypointPath(int zone, int waypoint, int k, int& index, float& length) const;
  // (0, 0, 0) for a bad zone or index.
  Vector GetWaypointPosition(int zone, int waypoint) const;

  // ---- the editor (graph/PathfinderEditing.cpp)
  // The viewport whose camera picks the current set (null: none).
  void SetViewport(const Viewport* v) { viewport = v; }
  const Viewport* GetViewport() const { return viewport; }
  // The zone holding the bound viewport's camera; -1 without a viewport.
  int CameraZone() const;
  // The default set when the world has no zones; else the set of the
  // camera's zone, null when the camera is in no zone with a set.
  WaypointSet* GetCurrentWaypointSet();
  // The current set's floors, null when it has none.
  Pathfinder2FloorSet* GetCurrentFloorSet();
  // The operations below act on the current set (its floors for the floor
  // operations) and do nothing, or return -1, without one (the picking
  // ones also without a viewport). See WaypointSet.
  int AddWaypoint(const Waypoint& w);
  void MoveWaypoint(const Waypoint& w, const Vector& position, int recalculate);
  void MoveWaypoint(int index, const Vector& position, int recalculate);
  void RecalculateDistances(int index);
  void RemoveWaypoint(const Waypoint& w);
  void RemoveWaypoint(int index);
  int PickWaypoint(int x, int y, float maxDistance);
  int Selection(float maxDistance, const PixelRect* rect, int select);
  void DisplaceSelected(const Vector& offset);
  // Copies land 0.5 along x.
  void CopySelected();
  void ScaleSelected(const Vector& centre, float factor);
  void RecalculateSelected();
  void WaypointSelectedSetClearAll(int all);
  void ConnectDisconnectSelected(float minDistance, float maxDistance, int connect, int disconnect);
  void ConnectSelected();
  void DisconnectSelected();
  void LevelWaypointsWithFloors(float offset);
  void AddGridOnSelectedFloors(float step);
  void SelectUnselectWaypointsOnSelectedFloors(int select);
  void SelectWaypointsNotConnectedToAnythingInCurrentRoom();
  void SetSelectedAsForSmallMonstersOnly();
  void SetSelectedAsForAllMonsters();
  void InvertSelection();
  void RemoveSelected();
  void MoveSelectedToZoneTheyreIn();
  // The floor under the rectangle's top-left pixel selected or unselected;
  // all or none without a rectangle.
  void FloorSelection(const PixelRect* rect, int select);
  void SelectUnselectFloorsOfAreaLowerHigherThan(int select, int lower, float limit);
  void RemoveSelectedFloors();
  void FloorSelectedSetClearAll(int all);
  // In the camera's zone set (a world with zones only): the selected
  // connections through the zone's level meshes removed; the waypoints
  // outside the zone and its portals' boxes selected.
  void RemoveConnectionsCollidingWithGeometryInSelected();
  void SelectWaypointsOutsideOfCurrentZone(float margin);
  // Every zone set loses its waypoints outside its zone and its portals'
  // boxes.
  void RemoveWaypointsOutsideOfZones(float margin);
  // The default set becomes an n x n test grid (a world without zones
  // only).
  void Test_InitWithWaypointGrid(int n);
  // The current set's search (every monster, no goal, no cost bound);
  // kNoRoute without a current set.
  float LocalGetShortestPath(int start, const int* targets, int count, WaypointHeuristic heuristic,
                             WaypointPath& path);
  // Draws the current set's waypoints (and its portal waypoints) and, when
  // it has them, its floors through the line renderer.
  void Render(LineRender& lines, int waypoints, int floors);
  // The same through the engine's graphics device; nothing without one.
  void Render(int waypoints, int floors);

  // ---- route search (route/PathfinderRoute.cpp)
  // Loads the follower with the route from one point to another and
  // returns its cost: kNoRoute or 0 when there is none (the follower then
  // has no current leg); a route through a single waypoint also costs 0.
  float GetShortestPath(const Vector& from, const Vector& to, WaypointHeuristic heuristic,
                        WaypointGPath& out, int allMonstersOnly);
  // A* over portal nodes from `from`, entered from startZone, to `to`:
  // appends the nodes of the cheapest route (to first, from last) to out
  // and returns its cost; 0 with out unchanged when to is not reached.
  float GetShortestPortalPath(int from, int to, std::vector<int>& out, int startZone,
                              int allMonstersOnly) const;

 private:
  void FillPortalNode(int i, float distance, int& added);
  const char* CheckAfterLoad() const;

  World* world = nullptr;
  const Viewport* viewport = nullptr;
  std::vector<WaypointSet> zoneSets;
  WaypointSet defaultSet;
  std::vector<PathfinderPortalNode> nodes;
};
