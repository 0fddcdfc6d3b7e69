#pragma once
// WaypointSet: the navigation graph of one zone for the first pathfinder
// (Pathfinder.h): waypoint positions, one-way connections with lengths,
// per-waypoint flags (usable by all monsters, disabled, selected), the
// zone's portal nodes with a portal-to-portal cost matrix, and the zone's
// walk-map floors.
//
// A waypoint is its position (y up); its index is its place in the list
// and its flags live in the set's bit sets at that index.
//
// Connection table, three forms:
//   none    no connections at all;
//   matrix  N x N lengths, entry r*N+c from r to c, -1 for none (an entry
//           of 0 or less is skipped when neighbours are listed);
//   packed  row r's connections are places rowStart[r] .. rowStart[r] +
//           rowCount[r] - 1 of targets and lengths; rows follow one another
//           in waypoint order and within a row targets ascend (listing
//           neighbours relies on it).
// Connections are directed; a waypoint may lead to itself (length 0).
// Files always hold the packed form; the matrix form exists for
// UnpackDistances.
//
// Bit sets keep their word count, since a walk-map file stores it: sizing
// one for n bits gives n/32+1 zeroed words; a bit past the words reads as
// clear.
//
// Portals: the places of this zone's portal nodes in the pathfinder's node
// table (indices, not addresses, so they survive the table growing), the
// P x P cost matrix (row = from; 3.4028235e38 where there is no route and
// on the diagonal) and P*P passability bits (bit a*P+b: b is reached from
// a over waypoints every monster may use).
//
// Operations given a waypoint index outside the set do nothing (or report
// nothing: -1, no neighbour, no route). Single-threaded.

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/math/BoundingBox.h"
#include "core/math/Vector.h"
#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "pathfinding/graph/RaySegment.h"

class Pathfinder;
class World;
class WorldMesh;
class Zone;
struct Viewport;

// A rectangle of pixels: left and top inside, right and bottom outside.

using Waypoint = Vector;

// A path found inside one set: waypoint indices from the far end back to
// the near end (the last entry is the next to walk to).
class WaypointPath {
 public:
  bool Empty() const { return indices.empty(); }
  int Size() const { return int(indices.size()); }
  void AddAtEnd(int waypoint) { indices.push_back(waypoint); }
  void Clear() { indices.clear(); }
  // The last entry's index, 0 when empty; the entry k places before it,
  // 0 when there is none.
  int PeekNextIndex() const { return PeekIndex(0); }
  int PeekIndex(int k) const {
    return k >= 0 && k < Size() ? indices[size_t(Size() - 1 - k)] : 0;
  }

  std::vector<int32_t> indices;
};

// A bit set of 32-bit words.
class WaypointBits {
 public:
  bool Test(int64_t i) const {
    return i >= 0 && uint64_t(i / 32) < words.size() && (words[size_t(i / 32)] >> (i % 32) & 1u);
  }
  void Set(int64_t i, bool on);
  // n/32+1 zeroed words.
  void Resize(int64_t n) { words.assign(size_t(n / 32 + 1), 0u); }
  // The same, keeping the bits below n.
  void Grow(int64_t n);
  void ClearAll() { std::fill(words.begin(), words.end(), 0u); }

  std::vector<uint32_t> words;
};

using WaypointHeuristic = float (*)(const Waypoint& start, const Waypoint& goal,
                                    const Waypoint& candidate);

// 1.1 times the distance from the goal to the candidate: the estimate of
// every search of the first pathfinder (not admissible, so routes may be
// a little longer than the shortest).
float GAStarDistanceHeuristic(const Waypoint& start, const Waypoint& goal,
                              const Waypoint& candidate);

// The distance from the point to the line through origin along direction
// (normalised unless of length 1e-7 or less; a zero direction measures the
// distance to the origin).
float DistanceFromRay(const Vector& origin, const Vector& direction, const Vector& point);

// Whether the segment from `from` to `to` passes through a triangle of the
// mesh (its index list three at a time over its vertex positions, either
// face) at a distance strictly between its ends; a mesh whose box the
// segment misses is not looked at. An index past the vertices is skipped.
bool SegmentHitsMesh(const Vector& from, const Vector& to, const WorldMesh& mesh);
// The same for the segment given as its start, unit direction and length
// (above 0): a segment tested against many meshes works them out once.
bool SegmentHitsMesh(const Vector& from, const Vector& direction, float length,
                     const WorldMesh& mesh);

class WaypointSet {
 public:
  enum TableForm { kNoTable, kMatrixTable, kPackedTable };
  static constexpr float kNoRoute = FLT_MAX;

  // ---- access
  int NumberOfWaypoints() const { return int(waypoints.size()); }
  bool Valid(int i) const { return i >= 0 && i < NumberOfWaypoints(); }
  const Waypoint& operator[](int i) const { return waypoints[size_t(i)]; }
  // The first waypoint at exactly this position, -1 when none.
  int GetWaypointIndex(const Waypoint& w) const;
  float DistanceBetween(int a, int b) const { return (waypoints[size_t(a)] - waypoints[size_t(b)]).Length(); }
  TableForm Form() const { return form; }
  int ConnectionCount() const { return int(targets.size()); }

  bool IsAllMonsters(int i) const { return allMonsters.Test(i); }
  bool IsSelected(int i) const { return selection.Test(i); }
  bool IsDisabled(int i) const { return disabled.Test(i); }
  void DisableWaypoint(int i) { if (Valid(i)) disabled.Set(i, true); }
  void EnableWaypoint(int i) { if (Valid(i)) disabled.Set(i, false); }
  void EnableAllWaypoints() { disabled.ClearAll(); }
  void SetAllMonsters(int i, bool on) { if (Valid(i)) allMonsters.Set(i, on); }
  void SelectUnique(int i) { if (Valid(i)) selection.Set(i, true); }
  void SelectedSetClearAll(int all);

  int HowManyPortals() const { return int(portals.size()); }
  // The node index at place k of the portal list.
  int GetPortalNode(int k) const { return portals[size_t(k)]; }
  const std::vector<int32_t>& PortalNodes() const { return portals; }
  const std::vector<float>& PortalMatrix() const { return portalMatrix; }
  const WaypointBits& Passability() const { return passability; }

  bool HasFloors() const { return floors != nullptr; }
  Pathfinder2FloorSet* GetFloorSet() const { return floors.get(); }
  void ClearFloors() { floors.reset(); }
  // Replaces the floors by those built from the zone's level meshes (every
  // mesh when the world has no zones; none for a zone index out of range).
  // False, floors as they were, when a mesh is damaged or the build refused.
  bool GenerateFloors(const World& world, int zone);

  // ---- clearing
  // Portal data, connection table, floors and waypoints; the bit sets keep
  // their words.
  void ClearContents();
  void ClearDistances();
  // The portal list, matrix and passability bits.
  void ClearConnections();

  // ---- graph building
  // Appends an unselected waypoint for small monsters only; clears every
  // disabled flag. Returns its index.
  int AddWaypoint(const Waypoint& w);
  void RemoveWaypoint(int k);
  void MoveWaypoint(int i, const Vector& position, int recalculate);
  bool Connected(int r, int c) const;
  void AddConnection(int r, int c);
  void RemoveConnection(int r, int c);
  void RecalculateDistances(int i);
  // The next neighbour of i at or after the cursor (a waypoint index; start
  // at 0), the cursor moving past it; -1 (length -1) when none is left.
  int GetNextAvailableFrom(int i, int& cursor, float& length) const;
  void PackDistances();
  void UnpackDistances();
  // Connects every ordered pair of selected waypoints whose distance lies
  // in [minDistance, maxDistance] and disconnects the rest of the selected
  // pairs, as asked by connect and disconnect (a set without a table gets
  // an empty packed one first).
  void ConnectDisconnectSelected(float minDistance, float maxDistance, int connect,
                                 int disconnect);
  void ConnectSelected() { ConnectDisconnectSelected(-0.1f, FLT_MAX, 1, 0); }
  // Connects each pair's first waypoint to its second, as AddConnection
  // does one pair at a time, in one pass over the table (a pair already
  // connected, or naming a waypoint outside the set, changes nothing); a
  // set without a table gets an empty packed one first.
  void AddConnections(const std::vector<std::pair<int, int>>& pairs);
  // Removes the waypoints without outgoing connections (nothing without a
  // table).
  void RemoveWaypointsNotConnectedToAnything();
  void SelectWaypointsNotConnectedToAnything();
  // Merges each waypoint into the first one closer than distance, which
  // takes over its connections to and from third waypoints.
  void MergeWaypointsAtSamePosition(float distance);
  // The nearest waypoint strictly closer than maxDistance (the first on
  // ties), -1 when none.
  int GetIndexOfWaypointClosestTo(const Vector& p, float maxDistance) const;
  // Appends the waypoints inside the box, bounds included, in index order.
  void GetWaypointIndicesInBox(const BoundingBox& box, std::vector<int>& out) const;

  void ScaleContents(float f);
  void FlipZ();
  // A deep copy of everything but the floors into target.
  void CopyTo(WaypointSet& target) const;

  // ---- search (search/WaypointSetSearch.cpp)
  // A* from start to the first of the targets reached. Each step costs the
  // distance between its waypoints; disabled waypoints (and, with
  // allMonstersOnly, those for small monsters only) are never entered.
  // The estimate aims at goal (null: targets[0]). Gives up once the
  // cheapest open waypoint costs more than 1.2 x maxCost. On success the
  // route is appended to path (reached target first, start last) and its
  // cost returned; else kNoRoute with path unchanged. Indices outside the
  // set give kNoRoute (a target outside it is never reached).
  float GetShortestPath(int start, const int* targetList, int targetCount,
                        WaypointHeuristic heuristic, WaypointPath& path, int allMonstersOnly,
                        const Vector* goal, float maxCost) const;
  // Fills the portal list, matrix and passability bits from the nodes of
  // this zone's portals (sides[a]: this zone's side of node a's table).
  void GeneratePortalConnections(const Pathfinder& pathfinder, const std::vector<int>& nodes,
                                 const std::vector<int>& sides);
  // The node at place toPlace of the portal list and, in cost, the cost of
  // crossing the zone to it from node `from` (kNoRoute when unknown, not
  // passable for all monsters as asked, or from not in the list).
  int GetConnectionFromPortal(int from, int toPlace, float& cost, int allMonstersOnly) const;
  // Place of a node in the portal list, -1 when absent.
  int PlaceOfPortal(int node) const;
  // Appends the portal nodes with waypoints, nearest portal centre first;
  // with a zone other than -1, those of portals touching it come first.
  void GetPortalNodesOrderedByDistanceFromPoint(const Pathfinder& pathfinder, const Vector& point,
                                                std::vector<int>& out, int zone) const;

  // ---- editing (graph/WaypointSetEditing.cpp); each works on the
  // selection and keeps the connection table in step with the waypoints
  void UnselectUnique(int i) { if (Valid(i)) selection.Set(i, false); }
  void InvertSelection();
  // The waypoint nearest the line through the pixel (the line runs behind
  // the camera too), strictly closer than maxDistance, the lower index on
  // ties; -1 when none (or the viewport has no size).
  int PickWaypoint(const Viewport& viewport, int x, int y, float maxDistance) const;
  // Without a rectangle: all (select) or none, 0 or -1. A rectangle of one
  // point: the waypoint picked there is selected (its index returned, -1
  // when none) or unselected (-1). Otherwise every waypoint in front of
  // the camera whose pixel lies in the rectangle is selected or
  // unselected; the last one selected is returned, -1 when none.
  int Selection(const Viewport& viewport, float maxDistance, const PixelRect* rect, int select);
  // Moves the selected waypoints (their lengths are not recomputed).
  void DisplaceSelected(const Vector& offset);
  // Each selected position becomes centre + factor x (position - centre).
  void ScaleSelected(const Vector& centre, float factor);
  void RemoveSelected();
  // A copy of each selected waypoint at position + offset (unconnected,
  // small monsters only); the copies become the selection.
  void CopySelected(const Vector& offset);
  // Every connected pair of selected waypoints disconnected.
  void DisconnectSelected() { ConnectDisconnectSelected(1.0f, 0.0f, 0, 1); }
  void SelectedForSmallMonstersOnly();
  void SelectedForAllMonsters();
  void RecalculateSelected();
  // Each selected waypoint over one of the selected floors (tried in
  // selection order) is put on it: y = the floor's height there + offset,
  // lengths recomputed. Nothing without floors.
  void LevelWaypointsWithFloors(float offset);
  // The waypoints over each selected floor are selected or unselected.
  void SelectUnselectWaypointsOnSelectedFloors(int select);
  // A selected waypoint at each grid point of the selected floors.
  void AddGridOnSelectedFloors(float step);
  // Selects exactly the waypoints outside the zone and outside the boxes
  // of its portals reaching margin to either side of their planes (a zone
  // index outside the world's zones selects none).
  void SelectWaypointsOutsideOfZoneOrItsPortals(const World& world, int zone, float margin);
  void RemoveWaypointsOutsideOfZoneOrItsPortals(const World& world, int zone, float margin);
  // Each selected waypoint lying in a zone whose set (in the pathfinder)
  // is another set moves there as a plain new waypoint, highest index
  // first; waypoints in no zone stay.
  void MoveSelectedToTheZoneTheyreIn(Pathfinder& pathfinder);
  // 1 when the segment passes through a level mesh the zone lists
  // (SegmentHitsMesh), else 0 (also for a zone without entities).
  static int ConnectionCollidingWithGeometry(const Vector& from, const Vector& to,
                                             const Zone& zone);
  // Removes every connection between two distinct selected waypoints that
  // passes through the zone's level meshes.
  void RemoveConnectionsCollidingWithGeometryInSelected(const Zone& zone);
  // Replaces the set by an n x n grid at y = 1 (one unit apart) joined to
  // its neighbours along the axes and diagonals, packed.
  void Test_InitWithWaypointGrid(int n);

  // ---- the set record of a walk-map file (files/WalkMapFiles.cpp)
  void AppendRecord(std::vector<unsigned char>& out, float scale) const;

  // What a loaded record or the file around it may have broken; empty when
  // the set holds together (connections within the set, rows in order,
  // matrix and bit sizes fit the portal list).
  const char* CheckStructure(int nodeCount) const;

  std::vector<Waypoint> waypoints;
  TableForm form = kNoTable;
  std::vector<float> lengths;
  std::vector<int32_t> targets;
  std::vector<int32_t> rowStart;
  std::vector<int32_t> rowCount;
  WaypointBits allMonsters;
  std::vector<float> portalMatrix;
  WaypointBits passability;
  WaypointBits disabled;
  std::vector<int32_t> portals;
  std::unique_ptr<Pathfinder2FloorSet> floors;
  WaypointBits selection;

 private:
  void RemoveFromBits(WaypointBits& bits, int k, int n);
  // A set without a table gets an empty packed one.
  void EnsureTable();
  // Keeps the waypoints whose newIndex is 0 or more (kept of them), each
  // moving to that place, as RemoveWaypoint would remove the others one by
  // one: their flags and rows move with them, connections to the others go.
  void KeepWaypoints(const std::vector<int>& newIndex, int kept);
  // The packed rows of the waypoints whose newIndex is 0 or more, their
  // targets renumbered so; the connections to the others go.
  void KeepRows(const std::vector<int>& newIndex);
};
