// The first pathfinder's search inside a waypoint set, and the portal data
// built with it. The search is a weighted A*: each step costs the straight
// distance between its waypoints (stored lengths are not used), the
// estimate is the caller's heuristic (GAStarDistanceHeuristic everywhere),
// the open list is SearchHeap (its order of equal keys decides between
// equal routes), neighbours are tried in listing order, and a reached
// waypoint is updated only when strictly cheaper (a closed one opens again,
// keeping its estimate).
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/search/SearchSpace.h"

namespace {

constexpr float kSetLimitSlack = 1.2f;

// The search's work space, one per thread, reached through a call made once
// per search: the compiler otherwise looks a thread's variable up again (a
// call into the loader) at every use.
[[gnu::noinline]] SearchSpace& ThreadWaypointSpace() {
  thread_local SearchSpace space;
  return space;
}

}  // namespace

float WaypointSet::GetShortestPath(int start, const int* targetList, int targetCount,
                                   WaypointHeuristic heuristic, WaypointPath& path,
                                   int allMonstersOnly, const Vector* goal, float maxCost) const {
  const int n = NumberOfWaypoints();
  if (n == 0 || form == kNoTable || targetCount <= 0 || !targetList) return kNoRoute;
  if (!Valid(start) || (!goal && !Valid(targetList[0]))) return kNoRoute;
  if (!heuristic) heuristic = GAStarDistanceHeuristic;
  const Waypoint& from = waypoints[size_t(start)];
  const Vector aim = goal ? *goal : waypoints[size_t(targetList[0])];

  SearchSpace& space = ThreadWaypointSpace();
  space.Prepare(n);
  SearchRecord* records = space.records.data();
  SearchHeap& open = space.open;
  records[start] = {-1, 0.0f, heuristic(from, aim, from)};
  space.stamps[size_t(start)] = space.serial;
  open.Push(records[start].cost + records[start].estimate, start);

  const float giveUp = kSetLimitSlack * maxCost;
  while (!open.Empty()) {
    const int u = open.Pop(0);
    const SearchRecord reached = records[u];
    bool isTarget = false;
    for (int k = 0; k < targetCount && !isTarget; ++k) isTarget = targetList[k] == u;
    if (isTarget) {
      for (int at = u; at != -1; at = records[at].parent) path.AddAtEnd(at);
      return reached.cost;
    }
    if (giveUp < reached.cost) break;

    int cursor = 0;
    float length;
    for (int v; (v = GetNextAvailableFrom(u, cursor, length)) >= 0;) {
      if (IsDisabled(v) || (allMonstersOnly && !IsAllMonsters(v))) continue;
      const float cost = reached.cost + DistanceBetween(u, v);
      SearchRecord& record = records[v];
      if (space.Reached(v)) {
        if (!(cost < record.cost)) continue;
        record.parent = u;
        record.cost = cost;
        if (space.IsOpen(v)) open.Remove(v);
      } else {
        record = {u, cost, heuristic(from, aim, waypoints[size_t(v)])};
        space.stamps[size_t(v)] = space.serial;
      }
      open.Push(record.cost + record.estimate, v);
    }
  }
  return kNoRoute;
}

void WaypointSet::GeneratePortalConnections(const Pathfinder& pathfinder,
                                            const std::vector<int>& nodes,
                                            const std::vector<int>& sides) {
  ClearConnections();
  const size_t p = std::min(nodes.size(), sides.size());
  portals.assign(nodes.begin(), nodes.begin() + ptrdiff_t(p));
  portalMatrix.assign(p * p, kNoRoute);
  passability.Resize(int64_t(p * p));
  std::vector<int> goals;
  for (size_t a = 0; a < p; ++a) {
    const PathfinderPortalNode* from = pathfinder.GetNodeForPortal(nodes[a]);
    for (size_t b = 0; b < p; ++b) {
      const PathfinderPortalNode* to = pathfinder.GetNodeForPortal(nodes[b]);
      if (a == b || !from || !to || from->n == 0 || to->n == 0) continue;
      goals.clear();
      for (int j = 0; j < to->n; ++j) goals.push_back(to->Entry(sides[b], j));
      WaypointPath scratch;
      const int start = from->Entry(sides[a], 0);
      const float cost = GetShortestPath(start, goals.data(), int(goals.size()),
                                         GAStarDistanceHeuristic, scratch, 0, nullptr, kNoRoute);
      portalMatrix[a * p + b] = cost;
      const bool everyMonster =
          cost != kNoRoute &&
          GetShortestPath(start, goals.data(), int(goals.size()), GAStarDistanceHeuristic, scratch,
                          1, nullptr, kNoRoute) != kNoRoute;
      passability.Set(int64_t(a * p + b), everyMonster);
    }
  }
}

int WaypointSet::PlaceOfPortal(int node) const {
  for (size_t a = 0; a < portals.size(); ++a)
    if (portals[a] == node) return int(a);
  return -1;
}

int WaypointSet::GetConnectionFromPortal(int from, int toPlace, float& cost,
                                         int allMonstersOnly) const {
  cost = kNoRoute;
  const int64_t p = HowManyPortals();
  const int a = PlaceOfPortal(from);
  if (a < 0 || toPlace < 0 || toPlace >= p) return -1;
  const int64_t at = a * p + toPlace;
  if (size_t(at) < portalMatrix.size()) cost = portalMatrix[size_t(at)];
  if (allMonstersOnly && !passability.Test(at)) cost = kNoRoute;
  return portals[size_t(toPlace)];
}

void WaypointSet::GetPortalNodesOrderedByDistanceFromPoint(const Pathfinder& pathfinder,
                                                           const Vector& point,
                                                           std::vector<int>& out,
                                                           int zone) const {
  // Removing an entry moves the last one into its place: the order of
  // equally distant nodes depends on it.
  std::vector<int> work(portals.begin(), portals.end());
  const auto removeAt = [&work](size_t i) {
    work[i] = work.back();
    work.pop_back();
  };
  for (size_t i = 0; i < work.size();) {
    const PathfinderPortalNode* node = pathfinder.GetNodeForPortal(work[i]);
    if (!node || node->n == 0)
      removeAt(i);
    else
      ++i;
  }
  std::vector<int> aside;
  while (!work.empty()) {
    size_t best = 0;
    float bestDistance = FLT_MAX;
    for (size_t i = 0; i < work.size(); ++i) {
      const float d =
          (pathfinder.PortalCentre(*pathfinder.GetNodeForPortal(work[i])) - point).Length();
      if (i == 0 || d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    const int picked = work[best];
    removeAt(best);
    if (zone == -1 || pathfinder.SideOfZone(*pathfinder.GetNodeForPortal(picked), zone) >= 0)
      out.push_back(picked);
    else
      aside.push_back(picked);
  }
  out.insert(out.end(), aside.begin(), aside.end());
}
