#pragma once
// WaypointPath2: a route found by Pathfinder2::GetShortestPath, held as
// pointers into the pathfinder's waypoint list from the route's end back to
// its start (the last entry is the next waypoint to visit).
//
// The pointers stay valid only while the pathfinder's list is not changed
// (adding, removing or sorting waypoints); a path is rebuilt after such a
// change. The length window limits the connections a search may use: only
// lengths strictly between the minimum and the maximum pass.

#include "core/base/DynamicArray.h"
#include "core/math/Vector.h"
#include "pathfinding/graph/Waypoint2.h"

class Pathfinder2;

class WaypointPath2 {
 public:
  WaypointPath2() = default;

  // The position of the next waypoint, which leaves the path; (0, 0, 0)
  // when the path is empty.
  Vector TakeNext();
  // The index of the next waypoint in its pathfinder; 0 when empty.
  int NextIndex() const;
  int Count() const { return waypoints.Size(); }
  void Clear() { waypoints.FastClear(); }

  DynamicArray<Waypoint2*> waypoints;
  float minLength = 0.0f;
  float maxLength = 1000.0f;
  // The pathfinder whose list the pointers point into (set by the search).
  const Pathfinder2* owner = nullptr;
};
