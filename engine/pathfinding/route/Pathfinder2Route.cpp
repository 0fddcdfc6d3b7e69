// The route search between positions: the upper level of the second
// pathfinder's search. The waypoints nearest to the two positions are
// joined either by a waypoint search inside one set, or by a route over
// portals: an A* over the portals whose steps are the sets' portal-to-portal
// matrices, priced with waypoint searches from the start to the first
// portal and from the destination to the last.
//
// The routes the game's monsters take depend on the orders below: the
// portal search's estimate is 1.05 x the straight distance between portal
// centres and it gives up past 1.2 x the limit; direct portals (those into
// the goal's set) are tried from the end of their list after the one
// nearest both positions has been moved there, and a route over further
// portals that costs no more than the best direct one is taken instead.
//
// A route over further portals is one search from every start-side portal
// at once (each starting at the cost of the walk to it) to the goal
// itself (each goal-side portal leading there at the cost of the walk from
// it): the cheapest route over the portals' matrices, in one pass over the
// portals instead of one search per pair of start-side and goal-side
// portals.
//
// The matrices price a set's crossing from one portal's waypoint nearest
// its centre, so candidates are compared as if every crossing passed there;
// on sets with wide portals that is far from the way walked (a route along
// the edge of two large sets priced at 2.4 times its walk). The route
// chosen is priced by walking it as its follower will, one stretch a set.
#include <cfloat>
#include <memory>
#include <vector>

#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/route/WaypointGPath2.h"
#include "pathfinding/search/SearchHeap.h"
#include "pathfinding/search/SearchSpace.h"
#include "pathfinding/search/WaypointPath2.h"

namespace {

constexpr float kPortalEstimateWeight = 1.05f;
// The search from every start portal at once weighs its estimate as the
// waypoint search does: it favours portals nearer the goal, which keeps the
// search to the portals along the way.
constexpr float kRouteEstimateWeight = 1.1f;
constexpr float kRouteLimitSlack = 1.2f;
// Positions this close ask for no route.
constexpr float kSamePosition = 0.0001f;
// A start this close to the line of the first leg, and beyond its end, has
// already passed its first point.
constexpr float kOnTheWay = 0.1f;

float Distance(const Vector& a, const Vector& b) { return (a - b).Length(); }

// A portal reached by a search over portals.
struct PortalRecord {
  int32_t parent;    // the portal it was reached from, -1 for a start
  int32_t entrySet;  // the set it was reached through
  float cost;
  float estimate;
};
using PortalSearchSpace = SearchSpaceOf<PortalRecord>;

// One per thread, reached through a call made once per search (as the
// waypoint search's space is).
[[gnu::noinline]] PortalSearchSpace& ThreadPortalSpace() {
  thread_local PortalSearchSpace space;
  return space;
}

// Reaches a portal's record at a cost: a new record, or a known one more
// cheaply (open or closed: taken, and opened again). False when the record
// is not cheaper.
bool Reach(PortalSearchSpace& space, int id, int parent, int entrySet, float cost,
           float estimate) {
  PortalRecord& record = space.records[size_t(id)];
  if (!space.Reached(id)) {
    record = {parent, entrySet, cost, estimate};
    space.stamps[size_t(id)] = space.serial;
  } else if (record.cost > cost) {
    record.parent = parent;
    record.entrySet = entrySet;
    record.cost = cost;
    if (space.IsOpen(id)) space.open.Remove(id);
  } else {
    return false;
  }
  space.open.Push(record.cost + record.estimate, id);
  return true;
}

// Calls step(next portal, set crossed, cost of the step) for every step the
// matrices allow from a portal entered through entrySet: across the set on
// its other side, to each of that set's portals with a route. None when the
// portal is missing from the set it leads into, or the set's matrix is not
// its portals' square (it leads nowhere).
template <class Step>
void ForEachStep(const Pathfinder2& graph, int portal, int entrySet, Step step) {
  const Pathfinder2Portal& record = graph.GetPortals()[portal];
  const int crossed = record.setA == entrySet ? record.setB : record.setA;
  if (crossed < 0 || crossed >= graph.GetSets().Size()) return;
  const Pathfinder2Set& set = graph.GetSets()[crossed];
  const int p = set.portals.Size();
  if (set.matrix.Size() != p * p) return;
  int row = 0;
  while (row < p && set.portals[row] != portal) ++row;
  if (row == p) return;
  const int count = graph.GetPortals().Size();
  for (int c = 0; c < p; ++c) {
    const float cost = set.matrix[row * p + c];
    const int next = set.portals[c];
    if (cost != FLT_MAX && next >= 0 && next < count) step(next, crossed, cost);
  }
}

// The distance from point to the line through start along direction (a
// unit vector, or a degenerate one left as it was).
float DistanceToLine(const Vector& point, const Vector& start, const Vector& direction) {
  const Vector offset = point - start;
  return (offset - direction * offset.Dot(direction)).Length();
}

}  // namespace

float Pathfinder2::WalkedLength(const WaypointGPath2& follower, const Vector& goal, int most) {
  WaypointGPath2 walker(follower);
  Vector at = walker.startPosition;
  double length = 0;
  const auto walk = [&](const Vector& next) {
    length += double((next - at).Length());
    at = next;
  };
  for (int k = 0; k < walker.peekedPositions.Size(); ++k) walk(walker.peekedPositions[k]);
  Vector next;
  int set = 0, waypoint = 0;
  for (int k = 0; k < most; ++k) {
    if (!walker.InternalGetNext(next, set, waypoint)) return at == goal ? float(length) : FLT_MAX;
    walk(next);
    // A later stretch starts from the last point taken, as the follower's
    // does.
    walker.peekedPositions.FastClear();
    walker.peekedPositions.Add(next);
  }
  return FLT_MAX;
}

float Pathfinder2::AlongThePortal(const Pathfinder2Portal& portal, int end, float cost) const {
  if (cost == FLT_MAX || end < 0) return cost;
  return portal.anchor < 0 ? cost
                           : cost + Distance(waypoints[end].pos, waypoints[portal.anchor].pos);
}

int Pathfinder2::GetClosestInPortal(const Pathfinder2Portal& portal, const Vector& p,
                                    int set) const {
  int best = -1;
  float bestSq = FLT_MAX;
  for (int k = 0; k < portal.waypoints.Size(); ++k) {
    const int w = portal.waypoints[k];
    if (w < 0 || w >= waypoints.Size()) continue;
    if (set != -1 && waypoints[w].set != set) continue;
    const float d = (waypoints[w].pos - p).LengthSq();
    if (d < bestSq) {
      bestSq = d;
      best = w;
    }
  }
  return best;
}

float Pathfinder2::GetShortestPortalPath(int startPortal, int goalPortal, DynamicArray<int>& route,
                                         int startSet, float limit) {
  const int count = portals.Size();
  if (startPortal < 0 || startPortal >= count || goalPortal < 0 || goalPortal >= count) return 0;

  PortalSearchSpace& space = ThreadPortalSpace();
  space.Prepare(count);
  PortalRecord* records = space.records.data();
  SearchHeap& heap = space.open;
  const Vector& goalCentre = portals[goalPortal].centre;

  Reach(space, startPortal, -1, startSet, 0.0f,
        kPortalEstimateWeight * Distance(portals[startPortal].centre, goalCentre));

  while (!heap.Empty()) {
    const int r = heap.Pop(0);
    const PortalRecord reached = records[r];
    if (r == goalPortal) {
      for (int at = r; at != -1; at = records[at].parent) route.Add(at);
      return reached.cost;
    }
    if (kRouteLimitSlack * limit < reached.cost) break;

    // On across the set on the portal's other side from the one it was
    // entered through.
    ForEachStep(*this, r, reached.entrySet, [&](int next, int crossed, float step) {
      const float estimate =
          space.Reached(next)
              ? records[next].estimate
              : kPortalEstimateWeight * Distance(portals[next].centre, goalCentre);
      Reach(space, next, r, crossed, reached.cost + step, estimate);
    });
  }
  return 0;
}

float Pathfinder2::RouteOverPortals(int start, int goal, int startSet, int goalSet,
                                    const DynamicArray<int>& startPortals, float limit,
                                    const WaypointGPath2& follower, DynamicArray<int>& route,
                                    std::unique_ptr<WaypointPath2>& firstStretch) {
  const int count = portals.Size();
  const Pathfinder2Set& goalRecord = sets[goalSet];
  // The records of the portals, and one more for the goal itself: reached
  // from a goal-side portal at the full cost of the route through it.
  const int arrival = count;
  PortalSearchSpace& space = ThreadPortalSpace();
  space.Prepare(count + 1);
  PortalRecord* records = space.records.data();
  SearchHeap& heap = space.open;

  // The estimate: the straight distance from the portal's waypoint nearest
  // its centre (where the matrices' steps join) to the goal's waypoint.
  const Vector& aim = waypoints[goal].pos;
  const auto estimate = [&](int portal) {
    const Pathfinder2Portal& record = portals[portal];
    return record.anchor < 0 ? 0.0f : kRouteEstimateWeight * Distance(record.anchorPosition, aim);
  };

  // The walk from each goal-side portal to the goal, made once and only
  // for a portal reached within the limit.
  std::vector<float> goalCost(size_t(goalRecord.portals.Size()), -1.0f);
  WaypointPath2 scratch;
  const auto toGoal = [&](int portal) {
    int k = 0;
    while (k < goalRecord.portals.Size() && goalRecord.portals[k] != portal) ++k;
    if (k == goalRecord.portals.Size()) return FLT_MAX;
    float& cost = goalCost[size_t(k)];
    if (cost < 0) {
      const Pathfinder2Portal& record = portals[portal];
      scratch.Clear();
      scratch.minLength = follower.minLength;
      scratch.maxLength = follower.maxLength;
      int end = -1;
      cost = AlongThePortal(record, end,
                            GetShortestPath(goal, record.waypoints.Elements(),
                                            record.waypoints.Size(), &scratch, false,
                                            &record.centre, limit, goalSet, &end));
    }
    return cost;
  };

  // A goal-side portal offers the goal the route through it.
  const auto offerGoal = [&](int portal, float cost) {
    const Pathfinder2Portal& record = portals[portal];
    if (record.setA != goalSet && record.setB != goalSet) return;
    const float leg = toGoal(portal);
    if (leg == FLT_MAX || !(cost + leg <= limit)) return;
    Reach(space, arrival, portal, goalSet, cost + leg, 0.0f);
  };

  // Every start-side portal starts at the cost of the walk to it.
  std::vector<std::unique_ptr<WaypointPath2>> startLegs(size_t(startPortals.Size()));
  for (int j = 0; j < startPortals.Size(); ++j) {
    const int p = startPortals[j];
    const Pathfinder2Portal& portal = portals[p];
    std::unique_ptr<WaypointPath2> leg = follower.NewStretch();
    int end = -1;
    const float cost =
        AlongThePortal(portal, end,
                       GetShortestPath(start, portal.waypoints.Elements(), portal.waypoints.Size(),
                                       leg.get(), false, &portal.centre, limit, startSet, &end));
    if (cost == FLT_MAX || !(cost <= limit)) continue;
    if (Reach(space, p, -1, startSet, cost, estimate(p))) offerGoal(p, cost);
    startLegs[size_t(j)] = std::move(leg);
  }

  while (!heap.Empty()) {
    const int r = heap.Pop(0);
    if (r == arrival) break;
    const PortalRecord reached = records[r];
    if (reached.cost > limit) break;

    // Nothing costing as much as the route to the goal found so far leads
    // to a cheaper one.
    const bool arrived = space.Reached(arrival);
    const float bound = arrived ? records[arrival].cost : limit;
    ForEachStep(*this, r, reached.entrySet, [&](int next, int crossed, float step) {
      const float cost = reached.cost + step;
      if (!(cost <= bound) || (arrived && cost >= bound)) return;
      const float guess = space.Reached(next) ? records[next].estimate : estimate(next);
      if (Reach(space, next, r, crossed, cost, guess)) offerGoal(next, cost);
    });
  }
  if (!space.Reached(arrival)) return FLT_MAX;

  route.FastClear();
  for (int at = records[arrival].parent; at != -1; at = records[at].parent) route.Add(at);
  const int first = route[route.Size() - 1];
  for (int j = 0; j < startPortals.Size(); ++j)
    if (startPortals[j] == first) firstStretch = std::move(startLegs[size_t(j)]);
  return records[arrival].cost;
}

float Pathfinder2::GetShortestPath(Vector from, Vector to, WaypointGPath2& follower,
                                   float* estimate) {
  // Sorting discards structures made on an unsorted list, so it comes
  // first and the structures are made (again) after it.
  SortWaypoints();
  GenerateAutomaticStructures();

  follower.Empty();
  // The route points into this graph's list.
  follower.pathfinder = this;
  if (!RoutablePoint(from) || !RoutablePoint(to)) return 0;
  follower.destination = to;
  follower.startPosition = to;
  if (Distance(from, to) < kSamePosition) return 0;

  const int s = GetIndexOfWaypointClosestTo(from, FLT_MAX);
  const int g = GetIndexOfWaypointClosestTo(to, FLT_MAX);
  if (s < 0 || g < 0) return 0;

  follower.remainingLength = FLT_MAX;
  const int startSet = waypoints[s].set, goalSet = waypoints[g].set;
  follower.currentSet = startSet;

  // Both in one set: one waypoint search.
  if (startSet == goalSet) {
    std::unique_ptr<WaypointPath2> path = follower.NewStretch();
    const float cost = GetShortestPath(s, &g, 1, path.get(), false, nullptr, FLT_MAX, startSet);
    if (path->Count() > 0) {
      follower.remainingLength = cost;
      follower.startPosition = path->TakeNext();
      follower.currentPath = std::move(path);
      return cost;
    }
  }
  if (startSet >= sets.Size() || goalSet >= sets.Size()) return 0;

  // The start set's portals: those into the goal's set, and the others.
  DynamicArray<int> direct, others;
  const Pathfinder2Set& startRecord = sets[startSet];
  for (int k = 0; k < startRecord.portals.Size(); ++k) {
    const int p = startRecord.portals[k];
    (portals[p].setA == goalSet || portals[p].setB == goalSet ? direct : others).Add(p);
  }

  float best = FLT_MAX;
  int chosenDirect = -1;
  DynamicArray<int> bestRoute;
  std::unique_ptr<WaypointPath2> firstStretch;

  if (direct.Size() > 0) {
    // The direct portal nearest both positions goes to the end of the
    // list, whose end is tried first.
    int nearest = 0;
    float nearestSum = FLT_MAX;
    for (int k = 0; k < direct.Size(); ++k) {
      const Vector& centre = portals[direct[k]].centre;
      const float sum = Distance(centre, from) + Distance(centre, to);
      if (sum < nearestSum) {
        nearestSum = sum;
        nearest = k;
      }
    }
    const int last = direct.Size() - 1;
    std::swap(direct[nearest], direct[last]);

    WaypointPath2 scratch;
    for (int k = last; k >= 0; --k) {
      const Pathfinder2Portal& portal = portals[direct[k]];
      Vector aim = CenterCalculation(portal, from, to);
      std::unique_ptr<WaypointPath2> leg = follower.NewStretch();
      int startEnd = -1, goalEnd = -1;
      const float c1 = GetShortestPath(s, portal.waypoints.Elements(), portal.waypoints.Size(),
                                       leg.get(), false, &aim, best, startSet, &startEnd);
      if (c1 == FLT_MAX) continue;
      if (aim == to) aim = from;
      scratch.Clear();
      scratch.minLength = follower.minLength;
      scratch.maxLength = follower.maxLength;
      const float c2 = GetShortestPath(g, portal.waypoints.Elements(), portal.waypoints.Size(),
                                       &scratch, false, &aim, best, goalSet, &goalEnd);
      if (c2 == FLT_MAX) continue;
      // The two legs end at waypoints of the portal: the step between them
      // is walked too.
      const float cost = c1 + c2 + Distance(waypoints[startEnd].pos, waypoints[goalEnd].pos);
      if (cost < best) {
        best = cost;
        chosenDirect = direct[k];
        firstStretch = std::move(leg);
      }
    }
  }

  const Pathfinder2Set& goalRecord = sets[goalSet];
  if (goalRecord.portals.Size() > 0 && others.Size() > 0) {
    std::unique_ptr<WaypointPath2> startLeg;
    const float cost = RouteOverPortals(s, g, startSet, goalSet, others, best, follower,
                                        bestRoute, startLeg);
    if (startLeg && cost <= best) {
      best = cost;
      chosenDirect = -1;
      firstStretch = std::move(startLeg);
    }
  }

  if (!(best < FLT_MAX) || !firstStretch) return 0;

  if (chosenDirect >= 0)
    follower.portalRoute.Add(chosenDirect);
  else
    follower.portalRoute = bestRoute;
  follower.currentPath = std::move(firstStretch);

  WaypointPath2& stretch = *follower.currentPath;
  if (stretch.Count() == 0)
    follower.startPosition = Vector(0, 0, 0);
  else if (stretch.Count() >= 2)
    follower.startPosition = stretch.TakeNext();
  else
    follower.startPosition = stretch.waypoints[0]->pos;


  // A start on the line from the start position to the first point has
  // passed that point when it stands at or beyond it (or when the point is
  // the start position, the line then running on to the next one): the
  // point is not handed out. Short of it the start has not: stepping past
  // the point there cut the turn the route makes at it, through the wall
  // beside a doorway or the corner of a crate.
  Vector first;
  if (follower.PeekPos(0, first)) {
    Vector point = first;
    bool have = true;
    if (point == follower.startPosition) have = follower.PeekPos(1, point) != 0;
    if (have) {
      Vector direction = point - follower.startPosition;
      direction.Normalize();
      const bool passed = first == follower.startPosition ||
                          (from - follower.startPosition).Dot(direction) >=
                              (first - follower.startPosition).Length();
      if (passed && DistanceToLine(from, follower.startPosition, direction) < kOnTheWay)
        follower.Step();
    }
  }
  if (estimate) *estimate = best;
  // What the estimates chose costs what its follower walks (a route
  // between two waypoints at one place walks nothing, and keeps its
  // estimate: 0 reads as no route).
  const float walked =
      WalkedLength(follower, waypoints[g].pos, waypoints.Size() + portals.Size() + 2);
  if (walked > 0 && walked < FLT_MAX) best = walked;
  follower.remainingLength = best;
  return best;
}
