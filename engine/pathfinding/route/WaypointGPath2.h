#pragma once
// WaypointGPath2: a route being followed by one monster over the second
// pathfinder's graph.
//
// Pathfinder2::GetShortestPath(from, to, follower) gives it the first
// stretch of waypoints (the set it starts in) and the portals still to
// cross, the next one last. The follower hands the route out point by
// point and computes the stretch through each further set when the one
// before is used up, aiming through the portals that follow.
//
// Points taken off the stretches wait in the peek lists (position, set and
// waypoint index; entry 0 is the next point ahead) until Step passes them;
// a point equal to the one before it is never handed out twice. The
// heading at a point runs from the point before it (the start position for
// the first) to the point after it, as a unit vector ((0, 0, 0) when the
// two coincide); headings are worked out when asked for.
//
// The stretch being followed points into the pathfinder's waypoint list:
// after a change of the graph a follower is searched again
// (GetShortestPath) before it is used. A follower never reads past the
// list it was made on: a stretch whose next waypoint lies outside the
// pathfinder's current list, or a portal index the graph no longer has,
// ends the route there. A route search binds the follower to the
// pathfinder it searched (a follower never made ready with Init still
// computes no stretch past the first).
//
// Save-game record (Save / Load): uint16 token 0x5E44, the next point
// (3 x float32; the last position known when nothing lies ahead), the
// destination (3 x float32). A loaded follower searches its route again
// from the point it was heading for.

#include <cstdint>
#include <memory>

#include "core/base/DynamicArray.h"
#include "core/math/Vector.h"
#include "pathfinding/search/WaypointPath2.h"

class BoundedReader;
class GFile;
class Pathfinder2;

class WaypointGPath2 {
 public:
  static constexpr uint16_t kRecordToken = 0x5E44;
  // Bytes of one record.
  static constexpr int kRecordBytes = 2 + 24;

  // Not initialised, no route, length window 0 .. 1000.
  WaypointGPath2();
  ~WaypointGPath2();
  // Copies every member; the copy owns a copy of the stretch.
  WaypointGPath2(const WaypointGPath2& other);
  // Copies every member but the length window, which stays.
  WaypointGPath2& operator=(const WaypointGPath2& other);

  // Binds it to a pathfinder and marks it initialised.
  void Init(Pathfinder2* pathfinder);
  // The length window copied into every stretch it computes: only
  // connections strictly longer than min and strictly shorter than max.
  void SetMoveConstraints(float min, float max);
  // Drops the route: stretch, portals and peeked points; remaining 0.
  void Empty();

  // 1 when no next point can be peeked.
  int Finished();
  // The n-th next point (0 the next one); 0 when the route has fewer, p
  // then holding the last point there is (the start position when none).
  int PeekPos(int n, Vector& p);
  // The heading at the n-th next point.
  void PeekDir(int n, Vector& d);
  // PeekDir, then PeekPos.
  int Peek(int n, Vector& p, Vector& d);
  // The next point with its heading in d, then Step. Without a route: the
  // start position, nothing removed.
  Vector Next(Vector& d);
  // Passes the next point; the remaining length drops by the distance to
  // the point after it.
  void Step();
  // The last point peeked, or the start position when none is.
  void GetPosLast(Vector& p) const;
  // Searches the route again when a disabled waypoint lies ahead among the
  // points already peeked in the current set.
  void RecalculatePath();

  // The record (see the header). False when a write fails.
  bool Save(GFile* file);
  // Reads a record and searches the route again; false for a short record
  // or a wrong token (the follower is then untouched).
  bool Load(GFile* file);
  // The record's fields without the search: false, nothing read into the
  // outputs' users, when the reader fails or the token is wrong.
  static bool ReadRecord(BoundedReader& in, Vector& next, Vector& destination);

  // ---- state (for the route search and tests)
  Pathfinder2* GetPathfinder() const { return pathfinder; }
  bool IsInitialised() const { return initialised; }
  const WaypointPath2* GetCurrentPath() const { return currentPath.get(); }
  // Portal indices still to cross; the next one is the last entry.
  const DynamicArray<int32_t>& GetPortalRoute() const { return portalRoute; }
  const Vector& GetDestination() const { return destination; }
  const Vector& GetStartPosition() const { return startPosition; }
  float GetRemainingLength() const { return remainingLength; }
  int GetCurrentSet() const { return currentSet; }
  float GetMinLength() const { return minLength; }
  float GetMaxLength() const { return maxLength; }
  int PeekedCount() const { return peekedPositions.Size(); }
  // The set and waypoint index of the n-th peeked point (n < PeekedCount).
  int PeekedSet(int n) const { return peekedSets[n]; }
  int PeekedWaypoint(int n) const { return peekedWaypoints[n]; }

 private:
  friend class Pathfinder2;

  // Takes the next point off the stretches, computing the next stretch
  // when the current one is used up. False when the route is at its end.
  bool InternalGetNext(Vector& p, int& set, int& waypoint);
  // The stretch through the next set; false when there is none.
  bool CalculatePreciselyNextSet();
  // A new, empty stretch with the follower's length window.
  std::unique_ptr<WaypointPath2> NewStretch() const;
  Vector LastPeeked() const;

  Pathfinder2* pathfinder = nullptr;
  bool initialised = false;
  std::unique_ptr<WaypointPath2> currentPath;
  DynamicArray<int32_t> portalRoute;
  Vector destination{0, 0, 0};
  float remainingLength = 0.0f;
  Vector startPosition{0, 0, 0};
  int32_t currentSet = 0;
  float minLength = 0.0f;
  float maxLength = 1000.0f;
  DynamicArray<Vector> peekedPositions;
  DynamicArray<int32_t> peekedSets;
  DynamicArray<int32_t> peekedWaypoints;
  DynamicArray<Vector> peekedDirections;
};
