// The route search between positions: the upper level of the second
// pathfinder's search. The waypoints nearest to the two positions are
// joined either by a waypoint search inside one set, or by a route over
// portals: an A* over the portals whose steps are the sets' portal-to-portal
// matrices, priced with waypoint searches from the start to the first
// portal and from the destination to the last.
//
// The routes the game's monsters take depend on the orders below, so they
// are kept exactly: the portal search's estimate is 1.05 x the straight
// distance between portal centres and it gives up past 1.2 x the limit;
// direct portals (those into the goal's set) are tried from the end of
// their list after the one nearest both positions has been moved there;
// among portal routes a later candidate equal to the best replaces it.
#include <cfloat>
#include <memory>
#include <vector>

#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/route/WaypointGPath2.h"
#include "pathfinding/search/SearchHeap.h"
#include "pathfinding/search/WaypointPath2.h"

namespace {

constexpr float kPortalEstimateWeight = 1.05f;
constexpr float kLimitSlack = 1.2f;
// Positions this close ask for no route.
constexpr float kSamePosition = 0.0001f;
// A start this close to the line of the first leg has already passed its
// first point.
constexpr float kOnTheWay = 0.1f;

float Distance(const Vector& a, const Vector& b) { return (a - b).Length(); }

// The distance from point to the line through start along direction (a
// unit vector, or a degenerate one left as it was).
float DistanceToLine(const Vector& point, const Vector& start, const Vector& direction) {
  const Vector offset = point - start;
  return (offset - direction * offset.Dot(direction)).Length();
}

}  // namespace

Vector Pathfinder2::CenterCalculation(const Pathfinder2Portal& portal, const Vector& from,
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

float Pathfinder2::AlongThePortal(const Pathfinder2Portal& portal, int end, float cost) const {
  if (cost == FLT_MAX || end < 0) return cost;
  const int anchor = GetClosestInPortal(portal, portal.centre, -1);
  return anchor < 0 ? cost : cost + Distance(waypoints[end].pos, waypoints[anchor].pos);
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

  struct Record {
    int32_t parent;
    int32_t entrySet;
    float cost;
    float estimate;
  };
  std::vector<Record> records(size_t(count), Record{-1, 0, 0.0f, 10000.0f});
  std::vector<uint8_t> open(size_t(count), 0), closed(size_t(count), 0);
  std::vector<int> slots(size_t(count), -1);
  SearchHeap heap(slots.data());
  const Vector& goalCentre = portals[goalPortal].centre;

  records[size_t(startPortal)] = {
      -1, startSet, 0.0f,
      kPortalEstimateWeight * Distance(portals[startPortal].centre, goalCentre)};
  heap.Push(records[size_t(startPortal)].estimate, startPortal);
  open[size_t(startPortal)] = 1;

  while (!heap.Empty()) {
    const int r = heap.Pop(0);
    open[size_t(r)] = 0;
    closed[size_t(r)] = 1;
    const Record reached = records[size_t(r)];
    if (r == goalPortal) {
      for (int at = r; at != -1; at = records[size_t(at)].parent) route.Add(at);
      return reached.cost;
    }
    if (kLimitSlack * limit < reached.cost) break;

    // The set crossed next: the portal's other side from the one it was
    // entered through.
    const Pathfinder2Portal& portal = portals[r];
    const int crossed = portal.setA == reached.entrySet ? portal.setB : portal.setA;
    if (crossed < 0 || crossed >= sets.Size()) continue;
    const Pathfinder2Set& set = sets[crossed];
    const int p = set.portals.Size();
    int row = -1;
    for (int k = 0; k < p && row < 0; ++k)
      if (set.portals[k] == r) row = k;
    // A portal missing from the set it leads into leads nowhere.
    if (row < 0 || set.matrix.Size() != p * p) continue;

    for (int c = 0; c < p; ++c) {
      const float step = set.matrix[row * p + c];
      if (step == FLT_MAX) continue;
      const int f = set.portals[c];
      if (f < 0 || f >= count) continue;
      const float cost = reached.cost + step;
      Record& record = records[size_t(f)];
      if (!open[size_t(f)] && !closed[size_t(f)]) {
        record = {r, crossed, cost,
                  kPortalEstimateWeight * Distance(portals[f].centre, goalCentre)};
        heap.Push(record.cost + record.estimate, f);
        open[size_t(f)] = 1;
      } else if (record.cost > cost) {
        record = {r, crossed, cost,
                  kPortalEstimateWeight * Distance(portals[f].centre, goalCentre)};
        closed[size_t(f)] = 0;
        if (open[size_t(f)])
          heap.Remove(f);
        else
          open[size_t(f)] = 1;
        heap.Push(record.cost + record.estimate, f);
      }
    }
  }
  return 0;
}

float Pathfinder2::GetShortestPath(Vector from, Vector to, WaypointGPath2& follower) {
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
    // Each side's waypoint search is made at most once, and only when the
    // portal part alone does not already pass the best route.
    std::vector<float> goalCost(size_t(goalRecord.portals.Size()), -1.0f);
    WaypointPath2 scratch;
    for (int j = 0; j < others.Size(); ++j) {
      const Pathfinder2Portal& first = portals[others[j]];
      float startCost = -1.0f;
      std::unique_ptr<WaypointPath2> startLeg;
      for (int k = 0; k < goalRecord.portals.Size(); ++k) {
        const int lastPortal = goalRecord.portals[k];
        DynamicArray<int> route;
        const float pc = GetShortestPortalPath(others[j], lastPortal, route, startSet, best);
        if (route.Size() == 0 || !(pc <= best)) continue;
        if (startCost < 0) {
          startLeg = follower.NewStretch();
          int end = -1;
          startCost = GetShortestPath(s, first.waypoints.Elements(), first.waypoints.Size(),
                                      startLeg.get(), false, &first.centre, best, startSet, &end);
          startCost = AlongThePortal(first, end, startCost);
        }
        if (startCost == FLT_MAX || !(pc + startCost <= best)) continue;
        float& toGoal = goalCost[size_t(k)];
        if (toGoal < 0) {
          const Pathfinder2Portal& goalPortal = portals[lastPortal];
          scratch.Clear();
          scratch.minLength = follower.minLength;
          scratch.maxLength = follower.maxLength;
          int end = -1;
          toGoal = GetShortestPath(g, goalPortal.waypoints.Elements(), goalPortal.waypoints.Size(),
                                   &scratch, false, &goalPortal.centre, best, goalSet, &end);
          toGoal = AlongThePortal(goalPortal, end, toGoal);
        }
        if (toGoal == FLT_MAX || !(pc + startCost + toGoal <= best)) continue;
        best = pc + startCost + toGoal;
        bestRoute = route;
        chosenDirect = -1;
        firstStretch = std::make_unique<WaypointPath2>(*startLeg);
      }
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

  // A start already on the line from the first waypoint to the next point
  // has passed the first waypoint.
  Vector point;
  if (follower.PeekPos(0, point)) {
    bool have = true;
    if (point == follower.startPosition) have = follower.PeekPos(1, point) != 0;
    if (have) {
      Vector direction = point - follower.startPosition;
      direction.Normalize();
      if (DistanceToLine(from, follower.startPosition, direction) < kOnTheWay) follower.Step();
    }
  }
  follower.remainingLength = best;
  return best;
}
