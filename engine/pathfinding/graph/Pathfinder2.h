#pragma once
// Pathfinder2: the second-generation navigation graph of a level.
//
// Every waypoint of the level sits in one flat list (its index is its
// identity everywhere); one-way connections with a stored length join them;
// waypoints are grouped into numbered sets (0..4095), each meant to be one
// connected area. Where two sets touch, the automatic structures describe
// the border: per set its waypoints, its portals and a matrix of route costs
// between those portals; per pair of touching sets the portals (groups of
// border waypoints). Route searches across sets stand on them.
//
// Connection storage: the connections of waypoint i are the range
// [first, first + count) of two parallel arrays (targets and lengths), packed
// in waypoint order; with no connections both arrays are absent. A stored
// length is the distance between the two waypoints when it was last
// computed; moving a waypoint updates it only when the operation says so.
//
// Caches: `sorted` (the list is in ascending x), `borders valid` (every
// border flag is current) and `automatic present` (the automatic
// structures describe the graph) are cleared by the operations that
// invalidate them and rebuilt on demand (SortWaypoints, CalculateBorders,
// GenerateAutomaticStructures). Nearly every change discards the automatic
// structures.
//
// Files: ".wps" walk maps (Pathfinder2Files.cpp holds the byte layout).
// Everything read is checked before the graph changes: a refused load
// leaves an empty graph, a refused merge leaves the graph as it was.
//
// Floors: the level's walk-map floors (pathfinding/floors/), kept beside
// the graph in ".fls" files and built from the level's meshes.
//
// Path followers: the table of live followers (WaypointGPath2), indexed by
// handle; released handles are reused last-in first-out. The table is the
// save game's pathfinding section (SavePathfinding / LoadPathfinding).
//
// Ownership: the pathfinder owns its lists, both connection arrays, the set
// records with their matrices, the portals, the floors and the followers of
// its path table. A copy owns copies of all of them but the followers: a
// copy starts with an empty path table (a follower belongs to the graph it
// was made on). Operations taking waypoint indices expect valid ones unless they say
// otherwise. Single-threaded: the engine's frame or the editor's thread.

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/DynamicArray.h"
#include "core/files/RecordPass.h"
#include "core/math/BoundingBox.h"
#include "core/math/Vector.h"
#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "pathfinding/graph/Waypoint2.h"

class GFile;
class LineRender;
class World;
class WaypointGPath2;
class WaypointPath2;
class WaypointSet;
struct PixelRect;
struct Viewport;

// One set's share of the automatic structures.
struct Pathfinder2Set {
  DynamicArray<int32_t> waypoints;  // ascending index
  DynamicArray<int32_t> portals;    // indices into the portal list
  // P x P route costs between the set's portals through the set, row = from
  // (P = portals.Size()); 3.4028235e38 on the diagonal and where none.
  DynamicArray<float> matrix;
};

// A group of border waypoints joining two sets.
struct Pathfinder2Portal {
  DynamicArray<int32_t> waypoints;  // those of both sets that form it
  int32_t setA = 0;                 // the lower set number
  int32_t setB = 0;
  Vector centre{};   // midpoint of the two ends
  float width = 0;   // distance between the two ends
  int32_t end1 = 0;  // the two waypoints farthest apart
  int32_t end2 = 0;
  // Its waypoint nearest the centre, where the portal matrices' steps join
  // (-1: none), and that waypoint's place (the route search's estimates
  // read it for every portal they reach); found with the structures, made
  // or loaded, and mirrored with them.
  int32_t anchor = -1;
  Vector anchorPosition{};
};

class Pathfinder2 {
 public:
  struct UndoEntry {
    int32_t index;
    Vector position;
  };

  // The display colours (0xRRGGBB), in this order.
  enum Colour {
    kColourSelected,
    kColourChosenSet,
    kColourDisabled,
    kColourBorder,
    kColourSet1,
    kColourCount = kColourSet1 + 6
  };

  // What a search returns when there is no route.
  static constexpr float kNoRoute = FLT_MAX;
  // Set numbers are 12 bits wide.
  static constexpr int kMaxSets = 4096;

  Pathfinder2();

  // The world whose level meshes the geometry checks test and whose first
  // pathfinder the import reads (null: none; those operations then do
  // nothing). The world's pathfinding link binds the pathfinder it makes.
  void BindWorld(World* owner) { world = owner; }
  World* GetWorld() const { return world; }

  // ---- access
  Waypoint2& operator[](int i) { return waypoints[i]; }
  const Waypoint2& operator[](int i) const { return waypoints[i]; }
  int GetWaypointCount() const { return waypoints.Size(); }
  const DynamicArray<Waypoint2>& GetWaypoints() const { return waypoints; }
  int GetConnectionCount() const { return targets.Size(); }
  // Null when there are no connections.
  const int32_t* GetConnectionTargets() const { return targets.Elements(); }
  const float* GetConnectionLengths() const { return lengths.Elements(); }

  int GetSetCount() const { return setCount; }
  // One byte per set: 1 enabled, 0 disabled.
  const DynamicArray<uint8_t>& GetSetEnableFlags() const { return enableFlags; }
  void EnableSet(unsigned short s, bool on);
  bool SetEnabled(int s) const;
  // The set new waypoints go into; the set count stands for a set not yet
  // created.
  unsigned short GetCurrentSet() const { return currentSet; }
  void SetCurrentSet(unsigned short s) { currentSet = s; }

  // The distance around the camera within which the waypoints are drawn:
  // farther multiplies it by 1.1 up to 1500, nearer by 0.9 down to 10.
  void ChangeViewLimits(bool farther);
  float GetViewLimits() const { return viewDistance; }
  // Whether the waypoints and connections of switched-off sets are drawn.
  void SetShowDisabled(bool show) { showDisabled = show; }
  bool GetShowDisabled() const { return showDisabled; }
  uint32_t GetColour(Colour which) const { return colours[which]; }
  const DynamicArray<UndoEntry>& GetUndoList() const { return undo; }

  bool IsSorted() const { return sorted; }
  bool BordersValid() const { return bordersValid; }
  bool AutomaticPresent() const { return automaticPresent; }
  const DynamicArray<Pathfinder2Set>& GetSets() const { return sets; }
  const DynamicArray<Pathfinder2Portal>& GetPortals() const { return portals; }

  // Removes every waypoint and connection (and with them the automatic
  // structures); the set count, enable flags, current set and undo list
  // stay.
  void ClearContents();
  void ClearAutomaticStructures();
  // True when every index the graph holds lies within its table: connection
  // ranges packed in waypoint order within the arrays, targets within the
  // list, sets below the set count (and an enable flag for each), and the
  // automatic structures' waypoints, portals, sets and matrix sizes.
  bool CheckStructure() const;

  // ---- ".wps" walk maps (Pathfinder2Files.cpp)
  // Replaces the graph. False with nothing changed when the name is empty,
  // the file cannot be opened or holds no waypoint count; false with an
  // empty graph when the file is refused. With skipAutomatic the stored
  // automatic structures are not read. A file cut short inside the
  // automatic structures loads without them (true), except inside a matrix.
  bool LoadContents(const char* name, float scale, bool skipAutomatic);
  // With generate, rebuilds the automatic structures first. Writes
  // a temporary file beside name and renames it over name, so a failed save
  // leaves the old file whole; false when anything fails.
  bool SaveContents(const char* name, float scale, bool generate);
  // Appends a file's waypoints and connections as new, selected sets after
  // the highest set in use; every set ends enabled. False with nothing
  // changed when the file is refused or the sets would pass 4,096.
  bool MergeContents(const char* name, float scale);

  // ---- queries (Pathfinder2Graph.cpp)
  int FastGetWaypointIndex(const Waypoint2* w) const { return int(w - waypoints.Elements()); }
  // The first waypoint at exactly these coordinates, or -1.
  int GetWaypointIndex(const Waypoint2& w) const { return GetWaypointByPosition(w.pos); }
  int GetWaypointByPosition(const Vector& p) const;
  float Dist(int a, int b) const { return waypoints[a].Dist(waypoints[b]); }
  int GetWaypointPaths(int i) const { return waypoints[i].count; }
  void GetWaypointPath(int i, int n, int& target, float& length) const;
  // Iterates i's connections: while n is below i's count, stores the n-th
  // connection, advances n and returns its target; then null.
  Waypoint2* GetNextAvailableFrom(int i, int& n, int& target, float& length);
  bool Connected(int a, int b) const;
  bool WaypointEnabled(int i) const { return !waypoints[i].Has(kWaypointDisabled); }
  // The waypoint nearest to p when nearer than maxDist, else -1. Sorts the
  // list first, then walks outwards from p's x.
  int GetIndexOfWaypointClosestTo(const Vector& p, float maxDist);
  // The nearest waypoint and its distance; index -1 (dist untouched) when
  // the list is empty.
  void GetClosestWaypoint(const Vector& p, int& index, float& dist) const;

  // ---- changes (Pathfinder2Graph.cpp); each discards the automatic
  // structures unless it says otherwise.
  // Appends a copy of w without connections; returns its index.
  int AddWaypoint(const Waypoint2& w);
  void RemoveWaypoint(int i);
  // w is a waypoint of the list, or one at the same position.
  void RemoveWaypoint(Waypoint2& w);
  // A place that is not a RoutablePoint is refused (nothing changes).
  void MoveWaypoint(int i, const Vector& p, bool recalc);
  void MoveWaypoint(Waypoint2& w, const Vector& p, bool recalc);
  // Nothing when either index is outside the list or a already leads to b.
  void AddConnection(int a, int b);
  void RemoveConnection(int a, int b);
  // Pairs sources[k] -> targets[k], ordered by source (a pair whose source
  // is below the one before it is never reached). Existing connections are
  // not doubled.
  void MassAddConnection(const DynamicArray<int>& sources, const DynamicArray<int>& targets);
  void MassRemoveConnection(const DynamicArray<int>& sources, const DynamicArray<int>& targets);
  void AssertTwoWayPaths();
  void RecalculateDistances(int i);
  void RecalculateAllDistances();
  void SortWaypoints();
  // Border flags; these keep the automatic structures.
  void CalculateBorder(int i);
  void CalculateBorders();
  // The disabled flag; these keep the automatic structures.
  void EnableWaypoint(int i, bool on);
  void EnableAllWaypoints(bool on);
  void EnableInBox(const BoundingBox& box, bool on);
  void ScaleContents(float f);
  // Mirrors the graph in z; keeps the lengths and the automatic structures
  // (their portal centres are mirrored with it).
  void FlipZ();

  // ---- search (Pathfinder2Search.cpp)
  // Weighted A* from start to the cheapest-found of targets. Returns the sum
  // of the stored lengths of the route, kNoRoute when there is none. With a
  // path, the route is appended to it (target first, start last) and only
  // connections whose length lies strictly inside the path's window are
  // used. goal is the point the estimate aims at (null: targets[0]); the
  // search gives up once it pops a non-target costing more than 1.2 x
  // limit; onlySet -1 means every set. reachedTarget, when given, receives
  // the target the route ends at (left alone when there is none).
  float GetShortestPath(int start, const int* targets, int targetCount, WaypointPath2* path,
                        bool allMonstersOnly, const Vector* goal, float limit, int onlySet,
                        int* reachedTarget = nullptr);

  // ---- route search between positions (route/Pathfinder2Route.cpp)
  // Fills the follower with the route from one position to another: the
  // waypoints nearest to each, a search inside one set when both lie in
  // it, else a route over portals (the goal-side portal first). Returns
  // the route's cost, 0 when none was set up (also for positions within
  // 0.0001 of each other and for an empty graph). Builds the automatic
  // structures first when they are absent. A position that is not a
  // RoutablePoint sets up nothing: the follower is emptied and keeps its
  // destination.
  //
  // Candidate routes over portals are compared on estimates: where a leg
  // ends in a portal at another waypoint than the one the next leg (or a
  // portal matrix's row, which starts at the portal's waypoint nearest its
  // centre) starts from, the straight step between the two is counted, so
  // that no stretch is left out (a portal's steps join at its centre). The
  // cost returned for the route chosen is the length the follower walks
  // along it, from the start's waypoint to the goal's, each later stretch
  // searched as the follower will search it: a route crossing a wide
  // portal far from its centre costs what is walked, not the way round by
  // the centre. estimate, when given, receives the cost the route over
  // portals was chosen on (left alone for a route inside one set or none).
  float GetShortestPath(Vector from, Vector to, WaypointGPath2& follower,
                        float* estimate = nullptr);
  // A* over portals from startPortal (entered from startSet) to goalPortal
  // (the per-pair form; routes between positions search from every start
  // portal at once):
  // appends the portal indices of the cheapest route (goal first, start
  // last) to route and returns its cost; 0 with route unchanged when there
  // is none or the search passed 1.2 x limit.
  float GetShortestPortalPath(int startPortal, int goalPortal, DynamicArray<int>& route,
                              int startSet, float limit);
  // The point to steer for when crossing the portal from `from` towards
  // `to`: `to` itself when the straight line passes between the portal's
  // ends, else the end on `to`'s side.
  // Inline: a follower's every stretch aims through each portal still
  // ahead, calling it once per portal.
  Vector CenterCalculation(const Pathfinder2Portal& portal, const Vector& from,
                           const Vector& to) const {
    const Vector& e1 = waypoints[portal.end1].pos;
    const Vector& e2 = waypoints[portal.end2].pos;
    const Vector across = e1 - e2;
    const Vector n1 = (e1 - from).Cross(across);
    const Vector w1 = n1.Cross(e1 - from);
    if (w1.Dot(to - e1) > 0) return e1;
    const Vector n2 = (e2 - from).Cross(across);
    const Vector w2 = (e2 - from).Cross(n2);
    if (w2.Dot(to - e2) > 0) return e2;
    return to;
  }
  // The portal's waypoint nearest to p among those of the set (every one for
  // -1); -1 when it has none there.
  int GetClosestInPortal(const Pathfinder2Portal& portal, const Vector& p, int set) const;
  // A leg's cost to the portal's waypoint `end`, and on along the portal to
  // its waypoint nearest its centre, where the portals' matrices start and
  // end (kNoRoute stays).
  float AlongThePortal(const Pathfinder2Portal& portal, int end, float cost) const;

  // ---- path followers and the save game's section (route/Pathfinder2Paths.cpp)
  // A new follower bound to this pathfinder, at the most recently released
  // handle (which leaves the free list), else appended; its handle.
  int CreatePath();
  // Deletes the follower at the handle and frees the handle; nothing for a
  // handle outside the table or already free.
  void ReleasePath(int handle);
  // The follower at the handle; null for an empty or unknown handle.
  WaypointGPath2* GetPath(int handle) const;
  int GetPathTableSize() const { return int(pathTable.entries.size()); }
  const std::vector<int32_t>& GetFreePathHandles() const { return pathTable.free; }
  // The section: int32 handle count, then per handle a byte (1 a follower,
  // 0 empty) and for a follower its record (WaypointGPath2::Save). False
  // when a write fails.
  bool SavePathfinding(GFile* file);
  // Reads a section written by SavePathfinding and rebuilds every follower
  // from its next point to its destination. The section is read whole and
  // checked before anything changes: false (the path table as it was) for a
  // section cut short, a wrong token, a count past the bytes left or a
  // position that is not a finite number. With RecordPass::kCheck the
  // section is only checked (RecordPass.h).
  bool LoadPathfinding(GFile* file, RecordPass pass = RecordPass::kApply);

  // ---- floors (floors/FloorRecords.cpp)
  Pathfinder2FloorSet& GetFloors() { return floors; }
  const Pathfinder2FloorSet& GetFloors() const { return floors; }
  // Replaces the floors by those of a ".fls" file read from disk. False for
  // an empty name, a missing file or a damaged one (the floors are then
  // empty).
  bool LoadFloors(const char* name, float scale);
  // Writes the floors to a ".fls" file (a temporary file beside it renamed
  // over name, so a failed save leaves the old file whole). False when
  // anything fails.
  bool SaveFloors(const char* name, float scale);
  // Builds the floors from every level mesh of the world, in its mesh
  // table's order, with walkable slopes up to 45 degrees. False, with the
  // floors as they were and a line in the log, when a mesh is damaged (an
  // index past its vertices) or the build is refused.
  bool PrepareFloors(const World& world);

  // ---- display (Pathfinder2Display.cpp)
  // With waypoints, the border flags brought up to date and the waypoints
  // and connections near the camera drawn through the line renderer; with
  // floors, the floors.
  void Render(LineRender& lines, int waypoints, int floors);
  // The same through the engine's graphics device; nothing without one.
  void Render(int waypoints, int floors);

  // ---- the editor (graph/Pathfinder2Editing.cpp)
  // Waypoints are selected only while their set is enabled; every
  // selection operation empties the undo list unless it says otherwise.
  // Indices outside the list are ignored.
  void Select(int i, bool sel);
  // Selecting: every waypoint of an enabled set; unselecting: every one.
  void Select_All(bool sel);
  // Selecting a disabled set does nothing at all (the undo list stays).
  void Select_AllInSet(bool sel, unsigned short s);
  // Enabled sets' waypoints toggle; disabled sets' are unselected.
  void Select_Invert();
  // Selects the waypoints without connections (in enabled sets); with no
  // connections at all, Select_All(true).
  void Select_NotConnectedToAnything();
  // For each selected floor in selection order, the waypoints it contains
  // get sel (selecting only in enabled sets).
  void Select_OnSelectedFloors(bool sel);
  // The waypoint nearest the line through the pixel, strictly nearer than
  // maxDist; only enabled sets' unless all. -1 when none (or the viewport
  // has no size). Changes nothing.
  int PickWaypoint(const Viewport& viewport, int x, int y, float maxDist, bool all) const;
  // No rectangle: Select_All(sel), 0 when selecting, else -1. A rectangle
  // of no size: the waypoint picked at its corner gets sel (its index when
  // selecting, else -1). Otherwise the waypoints in front of the camera
  // whose pixel lies in [left, right) x [top, bottom) get sel; the last
  // one found when selecting, else -1.
  int Selection(const Viewport& viewport, float maxDist, const PixelRect* rect, bool sel);

  // Sets. Turning every set off also unselects everything and makes the
  // current set the set count (a set not yet created).
  void EnableSets(bool on);
  // Toggles the set of the waypoint picked among all; switching a set off
  // unselects its waypoints (and, when current, makes the current set the
  // set count).
  void SwitchSetEnabling(const Viewport& viewport, int x, int y, float maxDist);
  // The current set becomes the set of the waypoint picked among enabled
  // sets, or the set count when none.
  void FastPickCurrentSet(const Viewport& viewport, int x, int y, float maxDist);
  // Creates the current set when it is the set count (enabled) and returns
  // it. When the set numbers have run out the last set stands in.
  unsigned short GetValidCurrentSet();
  // The one set every selected waypoint shares, else the set count.
  void GetCurrentSetFromSelected();
  // Moves the selection into a new set numbered with the old set count
  // (nothing when the numbers have run out).
  void MakeNewSetFromSelected();
  void Selected_MoveToCurrentSet();
  // Every waypoint of the sets of the second and later selected waypoints
  // (in index order) moves into the set of the first.
  void MergeSetsFromSelected();
  // The waypoints the current set leads to join it; then ValidateSets.
  void ExpandCurrentSet();
  // The current set's waypoints leading into other sets move into the set
  // of their first such connection's target; then ValidateSets.
  void ContractCurrentSet();
  // Renumbers the sets by a random permutation (the enable flags and the
  // current set follow), so neighbouring sets tend to get other colours.
  void RandomizeSets();

  // Edits of the selection.
  // Records each selected waypoint's first position in the undo list and
  // moves it; the lengths wait for Selected_Recalculate.
  void Selected_Displace(const Vector& v);
  // p becomes c + f (p - c); empties the undo list; lengths not
  // recomputed.
  void Selected_Scale(const Vector& c, float f);
  void Selected_Recalculate();
  void Selected_Remove();
  // Unconnected copies at position + offset in the current set (created
  // when needed); then exactly the copies of enabled sets are selected.
  void Selected_Copy(const Vector& offset);
  // Rebuilds the connections among the selection: a selected pair (f, j)
  // is joined f -> j with its current distance when (connect or j leads to
  // f) and (keep or j does not lead to f) and min <= d <= max; a selected
  // waypoint keeps its connections to unselected ones that lead back to it
  // (lengths refreshed); unselected waypoints keep theirs.
  void Selected_ConnectDisconnect(float min, float max, int connect, int keep);
  void Selected_Connect() { Selected_ConnectDisconnect(-0.1f, FLT_MAX, 1, 0); }
  void Selected_Disconnect() { Selected_ConnectDisconnect(1.0f, 0.0f, 0, 1); }
  // A selected waypoint of the current set at each grid point of the
  // selected floors.
  void SelectedFloors_AddGrid(float spacing);
  void Select_FloorsOfAreaLowerHigherThan(bool select, bool lower, float limit);
  void SelectedFloors_Remove();
  // The floor under the rectangle's corner gets select; all or none
  // without a rectangle.
  void FloorSelection(const Viewport& viewport, const PixelRect* rect, bool select);
  // PrepareFloors of the bound world; false without one.
  bool PrepareFloors();

  // Undo of displacements: one entry per waypoint, its position before its
  // first displacement since the list was last emptied.
  void MakeUndo(int i, const Vector& p);
  void ClearUndo(int i);
  // Restores every entry (recomputing its lengths) and empties the list.
  void ApplyUndo();

  // Reads the colours from the scripts' Tweak.PathfinderColors ("SelectedR"
  // ... "SetColor6B"): R x 65536 + G x 256 + B, a component outside 0..255
  // counting as 255; a colour the table lacks keeps its value.
  void GetColorsFromScript();

  // ---- merging, geometry checks, import (graph/Pathfinder2Merge.cpp)
  // Merges groups of waypoints (the selected ones when any is selected)
  // closer than d into one selected waypoint at their centroid, in the
  // set most of them share.
  void MergeWaypointsBelowDistance(float d);
  // 1 when the segment from a to b passes through a triangle of one of the
  // bound world's level meshes, else 0.
  int ConnectionCollidingWithGeometry(const Vector& a, const Vector& b) const;
  // Removes the connections between selected waypoints whose corridor of
  // half width offset (five parallel lines) meets level geometry.
  void Selected_RemoveConnectionsCollidingWithGeometry(float offset);
  // Replaces the graph by the bound world's first pathfinder's sets: the
  // default set as set 0, the zone sets after it. Refused whole (a line in
  // the log, the graph as it was) when the sets would pass 4,096.
  void ImportFromOldPathfinder();
  // Appends one first-generation set as set `set`; a waypoint already
  // standing at exactly an old one's position stands for it. False, with
  // nothing changed, for a set number outside 0..4095.
  bool ImportFromOldPathfinderFromWpSet(const WaypointSet* s, int set);

  // ---- sets and automatic structures (Pathfinder2Sets.cpp)
  // Splits set s into its connected parts; the first part found keeps s,
  // each further part becomes a new set at the end. False when the set
  // numbers ran out (the remaining parts stay in s).
  bool ValidateSet(unsigned short s);
  // Recounts the sets from the waypoints, validates each and renumbers them
  // without gaps. False when some set could not be split for lack of
  // numbers.
  bool ValidateSets();
  // Appends the waypoints of the portal grown from the connection a -> b
  // (a and b in different sets).
  void GeneratePortal(int a, int b, DynamicArray<int>& out);
  void GenerateAutomaticStructures();

 private:
  struct PortalScratch;
  // Each portal's anchor, from its waypoints and centre.
  void FindPortalAnchors();

  void ResetToEmptyGraph();
  // The index of a waypoint of the list, or of the first at its position.
  int IndexOf(const Waypoint2& w) const;
  int RangeEnd(int i) const { return waypoints[i].first + waypoints[i].count; }
  void PadEnableFlags();
  void FreeConnectionsIfEmpty();
  bool LeadsIntoSet(int i, int set) const;
  // Splits set s, given its waypoints in ascending order (where[] is
  // scratch of one entry per waypoint, all -1, and is left so). New parts'
  // sorted member lists are appended to newParts when given.
  bool SplitSet(unsigned short s, DynamicArray<int32_t>& list, int32_t* where,
                std::vector<DynamicArray<int32_t>>* newParts, bool& split);
  void GrowPortal(int a, int b, PortalScratch& scratch, DynamicArray<int32_t>& out);
  // The cheapest route from waypoint start in startSet, through one of
  // startPortals and further portals, to a portal of goalSet and on to
  // waypoint goal, within limit: one search over the portals from every
  // start portal at once. Returns its cost (kNoRoute when there is none),
  // fills route (goal side first) and hands over the walk from start to
  // the first portal (with the follower's length window).
  float RouteOverPortals(int start, int goal, int startSet, int goalSet,
                         const DynamicArray<int>& startPortals, float limit,
                         const WaypointGPath2& follower, DynamicArray<int>& route,
                         std::unique_ptr<WaypointPath2>& firstStretch);
  // The length a follower walks from its start position to the waypoint at
  // goal: the points it has taken, then the rest of its route, each later
  // stretch searched as the follower searches it when it gets there (on a
  // copy). FLT_MAX when the walk ends elsewhere, or takes more than most
  // points.
  static float WalkedLength(const WaypointGPath2& follower, const Vector& goal, int most);
  // Set moves: the automatic structures discarded, borders to recompute.
  void SetsChanged();
  // The connections replaced by per-waypoint lists (targets and lengths).
  void ReplaceConnections(const std::vector<std::vector<int32_t>>& newTargets,
                          const std::vector<std::vector<float>>& newLengths);
  // Moves the waypoints listed in `to` (set number or -1 to stay).
  void MoveToSets(const std::vector<int>& to);
  void MoveSelectedToSet(int s);

  World* world = nullptr;

  bool showDisabled = true;
  DynamicArray<Waypoint2> waypoints;
  bool sorted = true;
  bool bordersValid = false;
  DynamicArray<float> lengths;
  DynamicArray<int32_t> targets;
  uint16_t setCount = 1;
  DynamicArray<uint8_t> enableFlags;
  uint16_t currentSet = 0;
  bool automaticPresent = false;
  DynamicArray<Pathfinder2Set> sets;
  DynamicArray<Pathfinder2Portal> portals;
  float viewDistance = 50.0f;
  DynamicArray<UndoEntry> undo;
  uint32_t colours[kColourCount];
  Pathfinder2FloorSet floors;

  // The followers by handle; owned. A copy of the table is empty, and an
  // assigned pathfinder loses its own followers (their routes pointed into
  // the graph that was replaced).
  struct PathTable {
    std::vector<WaypointGPath2*> entries;
    std::vector<int32_t> free;
    PathTable() = default;
    PathTable(const PathTable&) {}
    PathTable& operator=(const PathTable& other) {
      if (this != &other) Clear();
      return *this;
    }
    ~PathTable() { Clear(); }
    void Clear();
  };
  PathTable pathTable;
};
