#pragma once
// WaypointGPath: a monster's walk along a route of the first pathfinder
// (Pathfinder::GetShortestPath). It holds the current leg (a waypoint path
// inside one zone), the portal nodes still to cross (the last entry is
// crossed first), the destination, and a lookahead of the next positions
// with their zones, waypoint indices and walking directions. The leg
// through each further zone is searched only when the previous leg runs
// out, so a route across many zones costs exact searches only where the
// monster actually goes.
//
// Positions exactly equal to the one before (a portal position standing in
// both zones' sets) are peeked once. The next point is where the follower
// stands: the route's start, then each position stepped past.
//
// A follower points into its pathfinder's sets and nodes: it is valid
// while the walk map is not cleared, reloaded or edited. Legs through
// further zones are searched only once Init has bound it (a route found for
// an unbound follower ends at its first portal). Single-threaded.

#include <memory>
#include <vector>

#include "core/math/Vector.h"
#include "pathfinding/graph/WaypointSet.h"

class Pathfinder;

class WaypointGPath {
 public:
  WaypointGPath() = default;
  WaypointGPath(const WaypointGPath& other) { *this = other; }
  WaypointGPath& operator=(const WaypointGPath& other);

  void Init(Pathfinder* pathfinder, WaypointHeuristic heuristic, char allMonstersOnly);
  // Drops the leg, the portals, the cost and the lookahead; the binding,
  // flags, target, next point and current zone stay.
  void Empty();
  bool Finished();
  // The position at place 0 and the walking direction there; steps past
  // it. A finished follower gives the next point again and a zero
  // direction.
  Vector Next(Vector& direction);
  // 1 and the position at lookahead place k; 0 (the last position reached)
  // when the route ends before it.
  int PeekPos(int k, Vector& position);
  // The direction from the place before k (the next point for 0) to the
  // place after it (or k itself at the end); zero when nothing is ahead.
  void PeekDir(int k, Vector& direction);
  // Leaves place 0, taking the length from it to place 1 off the cost.
  void Step();
  // Disables the waypoint at place k in its zone's set; its zone, or -1
  // when there is no place k.
  int DisableWaypoint(int k);
  void EnableAllWaypointsInZone(int zone);
  // Searches the route again from place 0 when a waypoint ahead of it in
  // the same zone has been disabled.
  void RecalculatePath();

  bool Active() const { return active; }
  const Vector& GetTarget() const { return target; }
  float GetCost() const { return cost; }
  const Vector& GetNextPoint() const { return nextPoint; }
  int GetCurrentZone() const { return currentZone; }
  bool HasLeg() const { return leg != nullptr; }
  const WaypointPath* GetLeg() const { return leg.get(); }
  const std::vector<int>& GetPortalPath() const { return portalPath; }
  // The pathfinder the follower walks (null while unbound) and the
  // positions it has looked ahead at.
  const Pathfinder* GetPathfinder() const { return pathfinder; }
  const std::vector<Vector>& GetLookahead() const { return lookPositions; }

 private:
  friend class Pathfinder;

  int PeekZoneAndWaypointIndex(int k, int& zone, int& waypoint);
  int InternalGetNext(Vector& position, int& zone, int& waypoint);
  bool CalculatePreciselyNextZone();
  Vector PositionOf(int zone, int waypoint) const;

  Pathfinder* pathfinder = nullptr;
  WaypointHeuristic heuristic = GAStarDistanceHeuristic;
  bool active = false;
  bool allMonstersOnly = false;
  std::unique_ptr<WaypointPath> leg;
  std::vector<int> portalPath;
  Vector target{0, 0, 0};
  float cost = 0;
  Vector nextPoint{0, 0, 0};
  int currentZone = -1;
  std::vector<Vector> lookPositions;
  std::vector<int> lookZones;
  std::vector<int> lookWaypoints;
  std::vector<Vector> lookDirections;
};
