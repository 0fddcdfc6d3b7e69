// The waypoint search: a weighted A* whose routes the game's scripts expect
// exactly, so its weighting, limit and tie-breaks are fixed:
//   - the estimate is 1.1 x the straight distance to the goal, which favours
//     waypoints nearer the goal over exact optimality;
//   - the open list is SearchHeap (its order of equal keys is part of it);
//   - connections are tried in storage order, and a waypoint already open
//     or closed is updated only when strictly cheaper (a closed one opens
//     again, keeping its estimate);
//   - the search ends when a target is popped, and gives up when a popped
//     non-target costs more than 1.2 x the limit.
#include <algorithm>
#include <vector>

#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/search/SearchSpace.h"
#include "pathfinding/search/WaypointPath2.h"

namespace {

constexpr float kEstimateWeight = 1.1f;
constexpr float kLimitSlack = 1.2f;

// One per thread: the engine searches from one thread, tools may use others.
// Reached through a call made once per search: the compiler otherwise looks
// a thread's variable up again (a call into the loader) at every use.
[[gnu::noinline]] SearchSpace& ThreadSearchSpace() {
  thread_local SearchSpace space;
  return space;
}

}  // namespace

float Pathfinder2::GetShortestPath(int start, const int* targetList, int targetCount,
                                   WaypointPath2* path, bool allMonstersOnly, const Vector* goal,
                                   float limit, int onlySet, int* reachedTarget) {
  const int n = waypoints.Size();
  if (n == 0 || targets.Size() == 0 || targetCount <= 0 || !targetList) return kNoRoute;
  if (start < 0 || start >= n) return kNoRoute;
  if (!goal && (targetList[0] < 0 || targetList[0] >= n)) return kNoRoute;
  const Vector aim = goal ? *goal : waypoints[targetList[0]].pos;

  SearchSpace& space = ThreadSearchSpace();
  space.Prepare(n);
  SearchRecord* records = space.records.data();
  int* slots = space.slots.data();
  uint32_t* stamps = space.stamps.data();
  const uint32_t serial = space.serial;
  SearchHeap& open = space.open;

  records[start] = {-1, 0.0f, kEstimateWeight * (aim - waypoints[start].pos).Length()};
  stamps[start] = serial;
  open.Push(records[start].cost + records[start].estimate, start);

  const float giveUp = kLimitSlack * limit;
  const Waypoint2* list = waypoints.Elements();
  while (!open.Empty()) {
    const int w = open.Pop(0);
    const SearchRecord reached = records[w];

    bool isTarget = false;
    for (int k = 0; k < targetCount && !isTarget; ++k) isTarget = targetList[k] == w;
    if (isTarget) {
      if (reachedTarget) *reachedTarget = w;
      if (path) {
        for (int at = w; at != -1; at = records[at].parent) path->waypoints.Add(&waypoints[at]);
        path->owner = this;
      }
      return reached.cost;
    }
    if (giveUp < reached.cost) break;

    for (int c = list[w].first; c < list[w].first + list[w].count; ++c) {
      const int t = targets[c];
      const float length = lengths[c];
      const Waypoint2& next = list[t];
      if (next.Has(kWaypointDisabled)) continue;
      if (allMonstersOnly && !next.Has(kWaypointAllMonsters)) continue;
      if (onlySet != -1 && next.set != onlySet) continue;
      if (path && !(path->minLength < length && length < path->maxLength)) continue;
      // A negative length (or one that is not a number) would let costs fall
      // for ever around a cycle; such a connection leads nowhere.
      if (!(length >= 0.0f)) continue;

      const float cost = reached.cost + length;
      SearchRecord& record = records[t];
      if (stamps[t] == serial) {
        // Open or closed: taken (and opened again) only when cheaper.
        if (!(cost < record.cost)) continue;
        record.parent = w;
        record.cost = cost;
        if (slots[t] != -1) open.Remove(t);
        open.Push(record.cost + record.estimate, t);
      } else {
        record = {w, cost, kEstimateWeight * (aim - next.pos).Length()};
        stamps[t] = serial;
        open.Push(record.cost + record.estimate, t);
      }
    }
  }
  return kNoRoute;
}
