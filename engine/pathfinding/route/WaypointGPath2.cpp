/*
 * Feeds a monster its route point by point, computing each further stretch only when the one
 * before is used up. The back of portalRoute yields the next stretch, InternalGetNext takes
 * waypoints off it, and PeekPos stores them in the peek lists that the other queries read. Because
 * peeking consumes the stretch, even Finished and Save can change state. Position, set and
 * waypoint lists grow and shrink together, while PeekDir fills the headings separately.
 */
#include "pathfinding/route/WaypointGPath2.h"

#include <cfloat>

#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
#include "pathfinding/graph/Pathfinder2.h"

WaypointGPath2::WaypointGPath2() = default;
WaypointGPath2::~WaypointGPath2() = default;

// The stretch is duplicated, so taking points from one follower leaves the other's alone, but both
// stretches still point into the same pathfinder's waypoint list.
WaypointGPath2::WaypointGPath2(const WaypointGPath2& other)
    : pathfinder(other.pathfinder),
      initialised(other.initialised),
      currentPath(other.currentPath ? std::make_unique<WaypointPath2>(*other.currentPath) : nullptr),
      portalRoute(other.portalRoute),
      destination(other.destination),
      remainingLength(other.remainingLength),
      startPosition(other.startPosition),
      currentSet(other.currentSet),
      minLength(other.minLength),
      maxLength(other.maxLength),
      peekedPositions(other.peekedPositions),
      peekedSets(other.peekedSets),
      peekedWaypoints(other.peekedWaypoints),
      peekedDirections(other.peekedDirections) {}

WaypointGPath2& WaypointGPath2::operator=(const WaypointGPath2& other) {
  if (this == &other) return *this;
  pathfinder = other.pathfinder;
  initialised = other.initialised;
  // The copied stretch keeps the window it was made with; later ones use this follower's own,
  // since minLength and maxLength are not assigned.
  currentPath = other.currentPath ? std::make_unique<WaypointPath2>(*other.currentPath) : nullptr;
  portalRoute = other.portalRoute;
  destination = other.destination;
  remainingLength = other.remainingLength;
  startPosition = other.startPosition;
  currentSet = other.currentSet;
  peekedPositions = other.peekedPositions;
  peekedSets = other.peekedSets;
  peekedWaypoints = other.peekedWaypoints;
  peekedDirections = other.peekedDirections;
  return *this;
}

void WaypointGPath2::Init(Pathfinder2* owner) {
  pathfinder = owner;
  initialised = true;
}

void WaypointGPath2::SetMoveConstraints(float min, float max) {
  minLength = min;
  maxLength = max;
}

void WaypointGPath2::Empty() {
  currentPath.reset();
  portalRoute.FastClear();
  peekedPositions.FastClear();
  peekedSets.FastClear();
  peekedWaypoints.FastClear();
  peekedDirections.FastClear();
  remainingLength = 0.0f;
}

std::unique_ptr<WaypointPath2> WaypointGPath2::NewStretch() const {
  auto stretch = std::make_unique<WaypointPath2>();
  stretch->minLength = minLength;
  stretch->maxLength = maxLength;
  return stretch;
}

Vector WaypointGPath2::LastPeeked() const {
  return peekedPositions.Size() > 0 ? peekedPositions[peekedPositions.Size() - 1] : startPosition;
}

bool WaypointGPath2::CalculatePreciselyNextSet() {
  if (!initialised || !pathfinder) return false;
  const DynamicArray<Pathfinder2Portal>& portals = pathfinder->GetPortals();
  const int n = portalRoute.Size();
  const auto known = [&portals](int p) { return p >= 0 && p < portals.Size(); };
  // Both indices are checked because the graph may have changed since the route was searched;
  // dropping currentPath makes InternalGetNext fail at its first test.
  if (n == 0 || !known(portalRoute[n - 1]) || (n >= 2 && !known(portalRoute[n - 2]))) {
    currentPath.reset();
    return false;
  }
  const Pathfinder2Portal& crossing = portals[portalRoute[n - 1]];
  const Vector from = LastPeeked();
  std::unique_ptr<WaypointPath2> stretch = NewStretch();
  if (n == 1) {
    // Into the destination's set, to the waypoint nearest the destination.
    const int goal = pathfinder->GetIndexOfWaypointClosestTo(destination, FLT_MAX);
    if (goal < 0) {
      currentPath.reset();
      return false;
    }
    const Vector goalPosition = (*pathfinder)[goal].pos;
    currentSet = (*pathfinder)[goal].set;
    const int start = pathfinder->GetClosestInPortal(crossing, from, currentSet);
    pathfinder->GetShortestPath(start, &goal, 1, stretch.get(), false, &goalPosition, FLT_MAX,
                                currentSet);
  } else {
    // Across the set behind the portal, to the next portal, aiming through
    // every portal still ahead.
    const Pathfinder2Portal& next = portals[portalRoute[n - 2]];
    // The far side is whichever set is not the current one: with currentSet 3 and a portal joining
    // 3 and 5, the result is 5.
    const int set = crossing.setA == currentSet ? crossing.setB : crossing.setA;
    const int start = pathfinder->GetClosestInPortal(crossing, from, set);
    // Starts from the next portal's centre and adjusts it from the nearest portal ahead to the
    // last: for route [7, 4, 9], 9 is being crossed, and the loop visits 4, then 7.
    Vector aim = next.centre;
    for (int k = n - 2; k >= 0; --k)
      if (known(portalRoute[k])) aim = pathfinder->CenterCalculation(portals[portalRoute[k]], from, aim);
    pathfinder->GetShortestPath(start, next.waypoints.Elements(), next.waypoints.Size(),
                                stretch.get(), false, &aim, FLT_MAX, set);
    currentSet = set;
  }
  // Each successful call uses up one portal, even when the search found nothing and the stretch is
  // empty, so the loop in InternalGetNext must end.
  portalRoute.RemoveLast();
  currentPath = std::move(stretch);
  return true;
}

bool WaypointGPath2::InternalGetNext(Vector& p, int& set, int& waypoint) {
  if (!currentPath || !pathfinder) return false;
  // A new stretch begins at the crossing waypoint on the far side of the
  // portal, which the walk map may lay apart from the near side's (the
  // walk-map tool lays them a unit apart): it is still to be walked to.
  // Where the two coincide, PeekPos drops the repeated point.
  while (currentPath->Count() == 0)
    if (!CalculatePreciselyNextSet()) return false;
  // A stretch made before the graph's list was replaced or grew points
  // into memory the list no longer owns: the route ends there.
  const Waypoint2* next = currentPath->waypoints[currentPath->Count() - 1];
  const DynamicArray<Waypoint2>& list = pathfinder->GetWaypoints();
  if (next < list.Elements() || next >= list.Elements() + list.Size()) {
    currentPath.reset();
    portalRoute.FastClear();
    return false;
  }
  set = currentSet;
  // The index is read first, since TakeNext removes the entry it is derived from.
  waypoint = currentPath->NextIndex();
  p = currentPath->TakeNext();
  return true;
}

int WaypointGPath2::PeekPos(int n, Vector& p) {
  if (n < 0) n = 0;
  // Fetches only what is missing: with one point cached, n = 2 takes two more. Points gained
  // before the route runs out stay cached, so smaller n still succeed after a failure.
  while (peekedPositions.Size() < n + 1) {
    const Vector last = LastPeeked();
    Vector point;
    int set = 0, waypoint = 0;
    bool taken = false;
    while (InternalGetNext(point, set, waypoint))
      if (!(point == last)) {
        taken = true;
        break;
      }
    if (!taken) {
      p = last;
      return 0;
    }
    peekedPositions.Add(point);
    peekedSets.Add(set);
    peekedWaypoints.Add(waypoint);
  }
  p = peekedPositions[n];
  return 1;
}

void WaypointGPath2::PeekDir(int n, Vector& d) {
  if (n < 0) n = 0;
  while (peekedDirections.Size() <= n) {
    const int k = peekedDirections.Size();
    Vector previous = startPosition;
    if (k > 0) PeekPos(k - 1, previous);
    Vector next;
    // The last point has none after it, so its heading runs to the point itself; with nothing
    // ahead the difference is zero. From start (0, 0, 0) with points (1, 0, 0) and (1, 1, 0),
    // heading 0 is about (0.71, 0.71, 0).
    if (!PeekPos(k + 1, next) && !PeekPos(k, next)) next = previous;
    Vector heading = next - previous;
    heading.Normalize();
    peekedDirections.Add(heading);
  }
  d = peekedDirections[n];
}

int WaypointGPath2::Peek(int n, Vector& p, Vector& d) {
  PeekDir(n, d);
  return PeekPos(n, p);
}

int WaypointGPath2::Finished() {
  Vector p;
  return PeekPos(0, p) ? 0 : 1;
}

void WaypointGPath2::Step() {
  Vector heading;
  // Makes sure heading 0 exists, so that removing it keeps the headings in line with the points;
  // it must be computed before its point is removed.
  PeekDir(0, heading);
  peekedDirections.Remove(0);
  Vector first, second;
  const bool hasFirst = PeekPos(0, first) != 0;
  const bool hasSecond = PeekPos(1, second) != 0;
  if (hasFirst && hasSecond) remainingLength -= (second - first).Length();
  if (peekedPositions.Size() > 0) {
    peekedPositions.Remove(0);
    peekedSets.Remove(0);
    peekedWaypoints.Remove(0);
  }
}

Vector WaypointGPath2::Next(Vector& d) {
  Vector p;
  Peek(0, p, d);
  Step();
  return p;
}

void WaypointGPath2::GetPosLast(Vector& p) const { p = LastPeeked(); }

void WaypointGPath2::RecalculatePath() {
  if (!pathfinder) return;
  Vector first;
  if (!PeekPos(0, first) || peekedSets.Size() < 2 || peekedSets[1] != peekedSets[0]) return;
  const int set = peekedSets[0];
  // Starts at 1 because entry 0 is where the new search begins; only points already cached are
  // looked at, and the scan stops at the first one in another set.
  for (int k = 1; k < peekedSets.Size() && peekedSets[k] == set; ++k) {
    const int w = peekedWaypoints[k];
    if (w >= 0 && w < pathfinder->GetWaypointCount() && !pathfinder->WaypointEnabled(w)) {
      const Vector to = destination;
      pathfinder->GetShortestPath(first, to, *this);
      return;
    }
  }
}

bool WaypointGPath2::Save(GFile* file) {
  if (!file || !file->PutToken(kRecordToken)) return false;
  Vector next;
  // The result can be ignored: on failure PeekPos still fills next with the last known point.
  PeekPos(0, next);
  const float values[6] = {next.x, next.y, next.z, destination.x, destination.y, destination.z};
  return file->Write(values, sizeof(values)) > 0;
}

bool WaypointGPath2::ReadRecord(BoundedReader& in, Vector& next, Vector& to) {
  uint16_t token = 0;
  float values[6];
  // Token and all 24 bytes of floats are read before the token is judged, so the outputs are
  // written only for a complete, matching record.
  if (!in.UInt16(token) || !in.Bytes(values, sizeof(values))) return false;
  if (token != kRecordToken) return in.Fail();
  next = Vector(values[0], values[1], values[2]);
  to = Vector(values[3], values[4], values[5]);
  return true;
}

bool WaypointGPath2::Load(GFile* file) {
  if (!file) return false;
  BoundedReader in(*file);
  Vector next, to;
  if (!ReadRecord(in, next, to)) return false;
  if (pathfinder) pathfinder->GetShortestPath(next, to, *this);
  return true;
}
