// The first pathfinder's route search between two points: a waypoint search
// inside one zone, or exact searches from the start to candidate portals
// of its zone and from the goal to those of its zone, joined by an A* over
// portal nodes whose costs are the zones' portal matrices. Candidates whose
// matrix estimate cannot beat the best total found are dropped before any
// search, and searches are bounded by that total.
//
// Decided here: a start or goal outside every zone of a level with zones
// is looked up in the default set (normally empty: no route); portals
// listing zone -1 are not crossed; a node whose first goal-side entry lies
// outside the goal zone's set has its two sides exchanged once when its
// portal joins exactly two zones, the goal zone one of them (after which
// an entry still outside simply is never reached), and is used as it is
// otherwise.
#include <algorithm>
#include <cfloat>

#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/route/WaypointGPath.h"
#include "pathfinding/search/SearchSpace.h"
#include "world/zones/Portal.h"

namespace {

constexpr float kPortalRouteWeight = 1.05f;

// The portal search's work space (see SearchSpace.h) and the zone each
// node was entered from, one of each per thread. Reached through a call
// made once per search: the compiler otherwise looks a thread's variable up
// again (a call into the loader) at every use.
struct RouteSearchSpace {
  SearchSpace space;
  std::vector<int> enteredFrom;
};
[[gnu::noinline]] RouteSearchSpace& ThreadPortalSearchSpace() {
  thread_local RouteSearchSpace work;
  return work;
}

}  // namespace

float DistanceFromRay(const Vector& origin, const Vector& direction, const Vector& point) {
  Vector d = direction;
  if (d.Length() > 1e-7f) d.Normalize();
  const Vector projection = origin + d * (point - origin).Dot(d);
  return (point - projection).Length();
}

float Pathfinder::GetShortestPortalPath(int from, int to, std::vector<int>& out, int startZone,
                                        int allMonstersOnly) const {
  const int count = HowMany();
  if (from < 0 || from >= count || to < 0 || to >= count) return 0;
  // The search's records (parent, cost so far, estimate) and the zone each
  // node was entered from, kept between searches.
  RouteSearchSpace& work = ThreadPortalSearchSpace();
  SearchSpace& space = work.space;
  std::vector<int>& enteredFrom = work.enteredFrom;
  space.Prepare(count);
  if (enteredFrom.size() < size_t(count)) enteredFrom.resize(size_t(count));
  SearchRecord* records = space.records.data();
  SearchHeap& open = space.open;
  const Vector goal = PortalCentre(nodes[size_t(to)]);
  const auto estimate = [&](int node) {
    return kPortalRouteWeight * (PortalCentre(nodes[size_t(node)]) - goal).Length();
  };
  records[from] = {-1, 0.0f, estimate(from)};
  enteredFrom[size_t(from)] = startZone;
  space.stamps[size_t(from)] = space.serial;
  open.Push(records[from].estimate, from);

  while (!open.Empty()) {
    const int u = open.Pop(0);
    const SearchRecord popped = records[u];
    const int poppedZone = enteredFrom[size_t(u)];
    if (u == to) {
      for (int at = u; at != -1; at = records[at].parent) out.push_back(at);
      return popped.cost;
    }
    const Portal* portal = PortalOf(nodes[size_t(u)]);
    for (int s = 0; portal && s < portal->zoneIndices.Size(); ++s) {
      const int zone = portal->zoneIndices[s];
      const WaypointSet* set = zone == poppedZone || zone < 0 ? nullptr : GetWaypointsInZone(zone);
      for (int b = 0; set && b < set->HowManyPortals(); ++b) {
        float cost;
        const int next = set->GetConnectionFromPortal(u, b, cost, allMonstersOnly);
        if (next < 0 || next >= count || !(cost < FLT_MAX)) continue;
        const float g = popped.cost + cost;
        SearchRecord& record = records[next];
        if (space.Reached(next)) {
          if (!(g < record.cost)) continue;
          if (space.IsOpen(next)) open.Remove(next);
        } else {
          space.stamps[size_t(next)] = space.serial;
          record.estimate = estimate(next);
        }
        record.parent = u;
        record.cost = g;
        enteredFrom[size_t(next)] = zone;
        open.Push(record.cost + record.estimate, next);
      }
    }
  }
  return 0;
}

float Pathfinder::GetShortestPath(const Vector& from, const Vector& to, WaypointHeuristic heuristic,
                                  WaypointGPath& out, int allMonstersOnly) {
  out.Empty();
  if (!out.pathfinder) out.pathfinder = this;
  out.target = to;
  out.cost = FLT_MAX;
  if (!heuristic) heuristic = GAStarDistanceHeuristic;

  const int zoneFrom = FindZone(from), zoneTo = FindZone(to);
  out.currentZone = zoneFrom;
  WaypointSet* setFrom = GetWaypointsInZone(zoneFrom);
  WaypointSet* setTo = GetWaypointsInZone(zoneTo);
  if (!setFrom || !setTo) return 0;
  const int a = setFrom->GetIndexOfWaypointClosestTo(from, FLT_MAX);
  const int g = setTo->GetIndexOfWaypointClosestTo(to, FLT_MAX);
  if (a < 0 || g < 0) return 0;

  // Inside one zone.
  if (zoneFrom == zoneTo) {
    auto leg = std::make_unique<WaypointPath>();
    const float cost =
        setFrom->GetShortestPath(a, &g, 1, heuristic, *leg, allMonstersOnly, nullptr, FLT_MAX);
    if (!leg->Empty()) {
      out.nextPoint = (*setFrom)[leg->PeekNextIndex()];
      leg->indices.pop_back();
      out.leg = std::move(leg);
      out.cost = cost;
      return cost;
    }
  }

  // Candidate portals: of the start zone nearest the goal first, of the
  // goal zone nearest the start first.
  std::vector<int> list1, list2;
  setFrom->GetPortalNodesOrderedByDistanceFromPoint(*this, to, list1, -1);
  if (list1.empty()) return FLT_MAX;
  setTo->GetPortalNodesOrderedByDistanceFromPoint(*this, from, list2, -1);
  if (list2.empty()) return FLT_MAX;
  std::vector<float> cost1(list1.size()), cost2(list2.size());
  std::vector<WaypointPath> leg1, leg2;
  float best = FLT_MAX;

  const auto sideIn = [this](int node, int zone) {
    const int side = SideOfZone(nodes[size_t(node)], zone);
    return side < 0 ? 0 : side;
  };
  const auto aimOf = [this](int node, const Vector& farEnd) {
    return nodes[size_t(node)].wide ? farEnd : PortalCentre(nodes[size_t(node)]);
  };
  // A search from a waypoint to the node's waypoints on the zone's side;
  // the path is kept in legs, the cost returned.
  const auto searchTo = [&](WaypointSet& set, int start, int node, int zone, const Vector& farEnd,
                            float maxCost, std::vector<WaypointPath>& legs) {
    std::vector<int> goals;
    const PathfinderPortalNode& n = nodes[size_t(node)];
    for (int j = 0; j < n.n; ++j) goals.push_back(n.Entry(sideIn(node, zone), j));
    const Vector aim = aimOf(node, farEnd);
    WaypointPath path;
    const float cost = set.GetShortestPath(start, goals.data(), int(goals.size()), heuristic, path,
                                           allMonstersOnly, &aim, maxCost);
    legs.push_back(std::move(path));
    return cost;
  };
  // A node whose goal-side table does not fit the goal zone's set while its
  // other side does has its sides the other way round: they are exchanged
  // (two zones only), so a second check finds them fitting. A node whose
  // portal does not lead into the goal zone (a walk map may list it in the
  // zone's set all the same) has no goal side: exchanging its sides would
  // only put each side's waypoints in the other zone's set, a walk map that
  // its own file then refuses.
  const auto sideCheck = [&](int node) {
    PathfinderPortalNode& n = nodes[size_t(node)];
    const int side = SideOfZone(n, zoneTo);
    if (side < 0 || n.n == 0 || n.sideCount != 2 || setTo->Valid(n.Entry(side, 0)) ||
        !setTo->Valid(n.Entry(1 - side, 0)))
      return;
    std::rotate(n.table.begin(), n.table.begin() + n.n, n.table.end());
  };
  const auto removeAt = [](std::vector<int>& list, std::vector<float>& costs, size_t i) {
    list.erase(list.begin() + ptrdiff_t(i));
    costs.erase(costs.begin() + ptrdiff_t(i));
  };

  // The first start candidate is searched whatever it costs; it becomes
  // the reference the others' estimates are taken against.
  int refStart = -1, refGoal = -1;
  cost1[0] = searchTo(*setFrom, a, list1[0], zoneFrom, to, FLT_MAX, leg1);
  if (cost1[0] == FLT_MAX) {
    removeAt(list1, cost1, 0);
    leg1.clear();
  } else {
    refStart = setFrom->PlaceOfPortal(list1[0]);
  }
  if (refStart >= 0 && list1[0] == list2[0]) {
    // A portal joining the two zones directly.
    sideCheck(list2[0]);
    cost2[0] = searchTo(*setTo, g, list2[0], zoneTo, from, FLT_MAX, leg2);
    if (cost2[0] == FLT_MAX) {
      removeAt(list2, cost2, 0);
      leg2.clear();
    } else {
      refGoal = setTo->PlaceOfPortal(list2[0]);
      best = cost2[0] + cost1[0];
    }
  }
  const auto narrow = [&](WaypointSet& set, int start, int zone, const Vector& farEnd,
                          std::vector<int>& list, std::vector<float>& costs,
                          std::vector<WaypointPath>& legs, int& reference, bool goalSide) {
    for (size_t i = reference >= 0 ? 1 : 0; i < list.size();) {
      if (reference >= 0) {
        float estimate;
        set.GetConnectionFromPortal(list[i], reference, estimate, allMonstersOnly);
        if (estimate == FLT_MAX || estimate > best) {
          removeAt(list, costs, i);
          continue;
        }
      }
      if (goalSide) sideCheck(list[i]);
      legs.resize(i);
      costs[i] = searchTo(set, start, list[i], zone, farEnd, best, legs);
      if (costs[i] == FLT_MAX) {
        removeAt(list, costs, i);
        legs.pop_back();
        continue;
      }
      if (reference < 0) reference = set.PlaceOfPortal(list[i]);
      ++i;
    }
  };
  narrow(*setFrom, a, zoneFrom, to, list1, cost1, leg1, refStart, false);
  narrow(*setTo, g, zoneTo, from, list2, cost2, leg2, refGoal, true);
  if (list1.empty() || list2.empty()) return 0;

  // Every pair of candidates joined over portals; the cheapest total wins
  // (the first on ties).
  float total = FLT_MAX;
  size_t chosenStart = 0;
  std::vector<int> chosenPath;
  for (size_t i = 0; i < list1.size(); ++i)
    for (size_t j = 0; j < list2.size(); ++j) {
      std::vector<int> path;
      float portalCost = 0;
      if (list1[i] != list2[j]) {
        portalCost = GetShortestPortalPath(list1[i], list2[j], path, zoneFrom, allMonstersOnly);
        if (path.empty()) portalCost = FLT_MAX;
      }
      const float sum = cost1[i] + portalCost + cost2[j];
      if (sum < total) {
        total = sum;
        chosenStart = i;
        chosenPath = path.empty() ? std::vector<int>{list2[j]} : path;
      }
    }
  if (!(total < FLT_MAX)) return 0;

  out.portalPath = chosenPath;
  out.leg = std::make_unique<WaypointPath>(leg1[chosenStart]);
  if (out.leg->Size() < 2) {
    out.nextPoint = out.leg->Empty() ? Vector(0, 0, 0) : (*setFrom)[out.leg->PeekNextIndex()];
  } else {
    out.nextPoint = (*setFrom)[out.leg->PeekNextIndex()];
    out.leg->indices.pop_back();
  }
  // Standing on the line to the first position ahead already: step on.
  Vector ahead;
  bool have = out.PeekPos(0, ahead) != 0;
  if (have && ahead == out.nextPoint) have = out.PeekPos(1, ahead) != 0;
  if (have && DistanceFromRay(out.nextPoint, ahead - out.nextPoint, from) < 0.1f) out.Step();
  out.cost = total;
  return total;
}
