// WaypointGPath: the lookahead over the current leg, and the legs through
// further zones searched on arrival.
#include "pathfinding/route/WaypointGPath.h"

#include "pathfinding/graph/Pathfinder.h"

// Copies the whole walk so both followers can go on separately: the leg is cloned because it is
// held by a unique_ptr, while the pathfinder pointer is shared. The self test must come first,
// since Empty() would otherwise wipe the source before it is read.
WaypointGPath& WaypointGPath::operator=(const WaypointGPath& other) {
  if (this == &other) return *this;
  Empty();
  pathfinder = other.pathfinder;
  heuristic = other.heuristic;
  active = other.active;
  allMonstersOnly = other.allMonstersOnly;
  leg = other.leg ? std::make_unique<WaypointPath>(*other.leg) : nullptr;
  portalPath = other.portalPath;
  target = other.target;
  cost = other.cost;
  nextPoint = other.nextPoint;
  currentZone = other.currentZone;
  lookPositions = other.lookPositions;
  lookZones = other.lookZones;
  lookWaypoints = other.lookWaypoints;
  lookDirections = other.lookDirections;
  return *this;
}

// Sets the binding and flags but leaves any route already held untouched. Without the active flag
// set here, CalculatePreciselyNextZone refuses to search further legs.
void WaypointGPath::Init(Pathfinder* bound, WaypointHeuristic estimate, char allMonsters) {
  pathfinder = bound;
  heuristic = estimate ? estimate : GAStarDistanceHeuristic;
  allMonstersOnly = allMonsters != 0;
  active = true;
}

// The four lookahead lists are cleared together because they are read by the same place number.
void WaypointGPath::Empty() {
  leg.reset();
  portalPath.clear();
  cost = 0;
  lookPositions.clear();
  lookZones.clear();
  lookWaypoints.clear();
  lookDirections.clear();
}

// An unbound follower, a zone without a set or an invalid index gives the zero vector, which
// callers cannot tell from a real position there.
Vector WaypointGPath::PositionOf(int zone, int waypoint) const {
  const WaypointSet* set = pathfinder ? pathfinder->GetWaypointsInZone(zone) : nullptr;
  return set && set->Valid(waypoint) ? (*set)[waypoint] : Vector(0, 0, 0);
}

// Consumes the route one waypoint at a time from the back of the leg, so what it returns must be
// stored by the caller; PeekPos does that.
int WaypointGPath::InternalGetNext(Vector& position, int& zone, int& waypoint) {
  if (!leg) return 0;
  // A loop, not a single test: a new leg holding one waypoint is empty again once its first entry
  // is dropped, and the next portal must then be crossed.
  while (leg->Empty()) {
    if (!CalculatePreciselyNextZone()) return 0;
    // The new leg starts at the portal position just reached.
    leg->indices.pop_back();
  }
  // Read after the loop, because searching a new leg may have changed the current zone.
  zone = currentZone;
  waypoint = leg->PeekNextIndex();
  position = PositionOf(zone, waypoint);
  leg->indices.pop_back();
  return 1;
}

// Extends the lookahead until place k exists. With the next point at P and a leg giving P, A, A,
// B, place 0 is A and place 1 is B. Places found before the route ran out stay stored.
int WaypointGPath::PeekPos(int k, Vector& position) {
  if (k < 0) return 0;
  while (int(lookPositions.size()) <= k) {
    const Vector reference = lookPositions.empty() ? nextPoint : lookPositions.back();
    Vector found;
    int zone = -1, waypoint = -1;
    bool got;
    do
      got = InternalGetNext(found, zone, waypoint) != 0;
    while (got && found == reference);
    if (!got) {
      position = reference;
      return 0;
    }
    lookPositions.push_back(found);
    lookZones.push_back(zone);
    lookWaypoints.push_back(waypoint);
  }
  position = lookPositions[size_t(k)];
  return 1;
}

int WaypointGPath::PeekZoneAndWaypointIndex(int k, int& zone, int& waypoint) {
  Vector position;
  if (!PeekPos(k, position)) return 0;
  zone = lookZones[size_t(k)];
  waypoint = lookWaypoints[size_t(k)];
  return 1;
}

// Directions are computed in order and cached. With next point P and places A and B at the route's
// end, direction 0 runs from P to B and direction 1 from A to B; place 2 gets a zero direction.
void WaypointGPath::PeekDir(int k, Vector& direction) {
  direction = Vector(0, 0, 0);
  if (k < 0) return;
  // Directions join peeked places, so the places around k are peeked
  // first.
  Vector ignored;
  PeekPos(k + 1, ignored);
  while (int(lookDirections.size()) <= k) {
    const int at = int(lookDirections.size());
    if (at > int(lookPositions.size())) return;
    const Vector prev = at == 0 ? nextPoint : lookPositions[size_t(at - 1)];
    const Vector next = at + 1 < int(lookPositions.size()) ? lookPositions[size_t(at + 1)]
                        : at < int(lookPositions.size()) ? lookPositions[size_t(at)]
                                                         : prev;
    Vector d = next - prev;
    // A near-zero difference is kept as it is, since it has no usable length to divide by.
    if (d.Length() > 1e-7f) d.Normalize();
    lookDirections.push_back(d);
  }
  direction = lookDirections[size_t(k)];
}

// The direction for place 0 is made first and then dropped, so the remaining directions still
// match the positions after the shift. If the next two places are (0,0,0) and (3,4,0), the cost
// falls by 5; stepping past the last place takes nothing off.
void WaypointGPath::Step() {
  Vector ignored;
  PeekDir(0, ignored);
  if (!lookDirections.empty()) lookDirections.erase(lookDirections.begin());
  Vector here, after;
  if (!PeekPos(0, here)) return;
  if (PeekPos(1, after)) cost -= (after - here).Length();
  nextPoint = here;
  lookPositions.erase(lookPositions.begin());
  lookZones.erase(lookZones.begin());
  lookWaypoints.erase(lookWaypoints.begin());
}

bool WaypointGPath::Finished() {
  Vector position;
  return !PeekPos(0, position);
}

// Position and direction are copied out before Step() removes place 0.
Vector WaypointGPath::Next(Vector& direction) {
  Vector position;
  if (!PeekPos(0, position)) {
    direction = Vector(0, 0, 0);
    return nextPoint;
  }
  PeekDir(0, direction);
  Step();
  return position;
}

// The mark goes into the pathfinder's own set, so other followers' searches there share it. This
// follower's route stays as it was until RecalculatePath is called.
int WaypointGPath::DisableWaypoint(int k) {
  int zone, waypoint;
  if (!pathfinder || !PeekZoneAndWaypointIndex(k, zone, waypoint)) return -1;
  if (WaypointSet* set = pathfinder->GetWaypointsInZone(zone)) set->DisableWaypoint(waypoint);
  return zone;
}

void WaypointGPath::EnableAllWaypointsInZone(int zone) {
  if (WaypointSet* set = pathfinder ? pathfinder->GetWaypointsInZone(zone) : nullptr)
    set->EnableAllWaypoints();
}

// Checks places already looked ahead at, without peeking beyond place 0, and stops at the first
// one in another zone: with zones 4, 4, 7 just place 1 is tested.
void WaypointGPath::RecalculatePath() {
  Vector here;
  if (!pathfinder || !PeekPos(0, here)) return;
  const int zone = lookZones[0];
  const WaypointSet* set = pathfinder->GetWaypointsInZone(zone);
  for (size_t k = 1; set && k < lookPositions.size() && lookZones[k] == zone; ++k)
    if (set->IsDisabled(lookWaypoints[k])) {
      // The search empties this follower before refilling it, so the start is passed as a local
      // copy and the loop must end here.
      pathfinder->GetShortestPath(here, target, GAStarDistanceHeuristic, *this,
                                  allMonstersOnly ? 1 : 0);
      return;
    }
}

// Replaces a used-up leg with one from the next portal on. With portalPath {9, 5, 2}, node 2 is
// crossed towards node 5; with {9} alone, the leg leads to the target. The portal is taken off the
// list even when the search then fails.
bool WaypointGPath::CalculatePreciselyNextZone() {
  if (!active || !pathfinder) return false;
  if (portalPath.empty()) {
    leg.reset();
    return false;
  }
  // Legs are searched from the end of the lookahead, which may be well ahead of where the follower
  // stands.
  const Vector here = lookPositions.empty() ? nextPoint : lookPositions.back();
  // The waypoint of the node's side nearest to where the follower is (the
  // first on ties); -1 when the side has none.
  const auto nearestOnSide = [&](const PathfinderPortalNode& node, int side,
                                 const WaypointSet& set) {
    int best = -1;
    float bestDistance = 0;
    for (int j = 0; j < node.n; ++j) {
      const int w = node.Entry(side, j);
      if (!set.Valid(w)) continue;
      const float d = (set[w] - here).Length();
      if (best < 0 || d < bestDistance) {
        best = w;
        bestDistance = d;
      }
    }
    return best;
  };
  const PathfinderPortalNode* crossing = pathfinder->GetNodeForPortal(portalPath.back());
  portalPath.pop_back();
  if (!crossing) return false;
  auto found = std::make_unique<WaypointPath>();

  if (portalPath.empty()) {
    // Into the goal zone: from the portal to the waypoint nearest the
    // target, for every monster.
    currentZone = pathfinder->FindZone(target);
    const WaypointSet* set = pathfinder->GetWaypointsInZone(currentZone);
    const int side = pathfinder->SideOfZone(*crossing, currentZone);
    if (!set || side < 0) return false;
    const int start = nearestOnSide(*crossing, side, *set);
    const int goal = set->GetIndexOfWaypointClosestTo(target, FLT_MAX);
    set->GetShortestPath(start, &goal, 1, heuristic, *found, 0, nullptr, FLT_MAX);
  } else {
    const PathfinderPortalNode* after = pathfinder->GetNodeForPortal(portalPath.back());
    if (!after) return false;
    // Aim at the first portal ahead that is not wide, else the target.
    Vector aim = target;
    // Counts down from the nearest portal; testing before the decrement keeps the unsigned index
    // from wrapping at 0.
    for (size_t k = portalPath.size(); k-- > 0;) {
      const PathfinderPortalNode* node = pathfinder->GetNodeForPortal(portalPath[k]);
      if (node && !node->wide) {
        aim = pathfinder->PortalCentre(*node);
        break;
      }
    }
    // Through the zones both portals join, the first that gives a leg.
    std::vector<int> goals;
    for (int sc = 0; sc < crossing->sideCount && found->Empty(); ++sc) {
      const int zone = pathfinder->ZoneOfSide(*crossing, sc);
      const int sb = pathfinder->SideOfZone(*after, zone);
      const WaypointSet* set = pathfinder->GetWaypointsInZone(zone);
      // A negative side means the following portal does not open into this zone, so no leg through
      // it could reach that portal.
      if (sb < 0 || !set || zone == -2) continue;
      goals.clear();
      for (int j = 0; j < after->n; ++j) goals.push_back(after->Entry(sb, j));
      const int start = nearestOnSide(*crossing, sc, *set);
      set->GetShortestPath(start, goals.data(), int(goals.size()), heuristic, *found,
                           allMonstersOnly ? 1 : 0, &aim, FLT_MAX);
      // InternalGetNext reads the leg's indices against the current zone's set, so the two must
      // change together.
      if (!found->Empty()) currentZone = zone;
    }
  }
  if (found->Empty()) return false;
  leg = std::move(found);
  return true;
}
