/*
 * Hands out a route from the back of its list; NextIndex must be asked before TakeNext, which
 * removes the entry.
 */
#include "pathfinding/search/WaypointPath2.h"

#include "pathfinding/graph/Pathfinder2.h"

Vector WaypointPath2::TakeNext() {
  if (waypoints.Size() == 0) return Vector(0, 0, 0);
  const Vector next = waypoints[waypoints.Size() - 1]->pos;
  waypoints.RemoveLast();
  return next;
}

int WaypointPath2::NextIndex() const {
  if (waypoints.Size() == 0 || !owner) return 0;
  return owner->FastGetWaypointIndex(waypoints[waypoints.Size() - 1]);
}
