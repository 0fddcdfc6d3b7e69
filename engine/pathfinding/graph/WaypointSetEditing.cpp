// WaypointSet: the editor's operations on the selection, and the test of a
// connection against the level's geometry.
#include "pathfinding/graph/WaypointSet.h"

#include <cmath>

#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/RaySegment.h"
#include "render/device/RenderDevice.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

// Goes waypoint by waypoint rather than flipping whole words, so bits past the last waypoint are
// left as they are.
void WaypointSet::InvertSelection() {
  for (int i = 0; i < NumberOfWaypoints(); ++i) selection.Set(i, !selection.Test(i));
}

int WaypointSet::PickWaypoint(const Viewport& viewport, int x, int y, float maxDistance) const {
  Vector origin, direction;
  if (!raysegment::PixelRay(viewport, x, y, origin, direction)) return -1;
  int best = -1;
  // Starting the best distance at the limit lets one strict comparison both enforce maxDistance
  // and keep the earlier waypoint on a tie.
  float bestDistance = maxDistance;
  for (int i = 0; i < NumberOfWaypoints(); ++i) {
    const float d = DistanceFromRay(origin, direction, waypoints[size_t(i)]);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

int WaypointSet::Selection(const Viewport& viewport, float maxDistance, const PixelRect* rect,
                           int select) {
  if (!rect) {
    SelectedSetClearAll(select);
    return select ? 0 : -1;
  }
  // One point needs its own branch: the half-open test below accepts no pixel when left equals
  // right. A miss leaves the selection untouched.
  if (rect->left == rect->right && rect->top == rect->bottom) {
    const int picked = PickWaypoint(viewport, rect->left, rect->top, maxDistance);
    if (picked < 0) return -1;
    selection.Set(picked, select != 0);
    return select ? picked : -1;
  }
  int last = -1;
  for (int i = 0; i < NumberOfWaypoints(); ++i) {
    int sx, sy;
    if (!raysegment::PointPixel(viewport, waypoints[size_t(i)], sx, sy)) continue;
    // With left 10 and right 12, pixel columns 10 and 11 count. A rectangle with height but no
    // width therefore changes nothing and gives -1.
    if (sx < rect->left || sx >= rect->right || sy < rect->top || sy >= rect->bottom) continue;
    selection.Set(i, select != 0);
    if (select) last = i;
  }
  return last;
}

void WaypointSet::DisplaceSelected(const Vector& offset) {
  for (int i = 0; i < NumberOfWaypoints(); ++i)
    if (IsSelected(i)) waypoints[size_t(i)] = waypoints[size_t(i)] + offset;
}

// With centre x 10 and factor 0.5, a waypoint at x 14 goes to 12. Stored connection lengths keep
// their old values until RecalculateSelected runs.
void WaypointSet::ScaleSelected(const Vector& centre, float factor) {
  for (int i = 0; i < NumberOfWaypoints(); ++i)
    if (IsSelected(i)) waypoints[size_t(i)] = centre + (waypoints[size_t(i)] - centre) * factor;
}

void WaypointSet::RemoveSelected() {
  // Runs from the highest index down because a removal moves later waypoints one place lower.
  // Going upwards with 2 and 3 selected, removing 2 would put the old 3 at place 2, and the loop
  // would step over it.
  for (int i = NumberOfWaypoints() - 1; i >= 0; --i)
    if (IsSelected(i)) RemoveWaypoint(i);
}

void WaypointSet::CopySelected(const Vector& offset) {
  std::vector<int> copies;
  // The count is taken before the loop, so the copies appended by AddWaypoint are not visited
  // themselves. AddWaypoint also clears the set's disabled flags.
  const int n = NumberOfWaypoints();
  for (int i = 0; i < n; ++i)
    if (IsSelected(i)) copies.push_back(AddWaypoint(waypoints[size_t(i)] + offset));
  // Cleared only now, since the loop above still reads the old selection.
  SelectedSetClearAll(0);
  for (int c : copies) SelectUnique(c);
}

void WaypointSet::SelectedForSmallMonstersOnly() {
  for (int i = 0; i < NumberOfWaypoints(); ++i)
    if (IsSelected(i)) allMonsters.Set(i, false);
}

void WaypointSet::SelectedForAllMonsters() {
  for (int i = 0; i < NumberOfWaypoints(); ++i)
    if (IsSelected(i)) allMonsters.Set(i, true);
}

void WaypointSet::RecalculateSelected() {
  for (int i = 0; i < NumberOfWaypoints(); ++i)
    if (IsSelected(i)) RecalculateDistances(i);
}

void WaypointSet::LevelWaypointsWithFloors(float offset) {
  if (!floors) return;
  for (int i = 0; i < NumberOfWaypoints(); ++i) {
    if (!IsSelected(i)) continue;
    for (int32_t f : floors->selection) {
      // An entry outside the floor list ends the search for this waypoint; entries after it are
      // not tried.
      if (f < 0 || f >= floors->Count()) break;
      const Pathfinder2Floor& floor = floors->floors[size_t(f)];
      Vector p = waypoints[size_t(i)];
      if (!floor.ContainsPoint(p)) continue;
      floor.PlaceOnTriangles(p);
      p.y += offset;
      // The new position must be stored before RecalculateDistances, which measures from the
      // waypoint list. With the floor at height 2 and offset 0.5, y becomes 2.5.
      waypoints[size_t(i)] = p;
      RecalculateDistances(i);
      // One floor per waypoint: going on could move it again to another selected floor it also
      // lies over.
      break;
    }
  }
}

void WaypointSet::SelectUnselectWaypointsOnSelectedFloors(int select) {
  if (!floors) return;
  for (int32_t f : floors->selection) {
    if (f < 0 || f >= floors->Count()) break;
    const Pathfinder2Floor& floor = floors->floors[size_t(f)];
    for (int i = 0; i < NumberOfWaypoints(); ++i)
      if (floor.ContainsPoint(waypoints[size_t(i)])) selection.Set(i, select != 0);
  }
}

void WaypointSet::AddGridOnSelectedFloors(float step) {
  if (!floors) return;
  std::vector<Vector> grid;
  floors->AddGridOnSelected(step, grid);
  // AddWaypoint appends unselected waypoints, so each is selected here; waypoints selected earlier
  // stay selected too.
  for (const Vector& p : grid) SelectUnique(AddWaypoint(p));
}

void WaypointSet::SelectWaypointsOutsideOfZoneOrItsPortals(const World& world, int zone,
                                                           float margin) {
  // Cleared before the zone check, so a bad zone index leaves an empty selection and
  // RemoveWaypointsOutsideOfZoneOrItsPortals then removes nothing.
  SelectedSetClearAll(0);
  if (zone < 0 || zone >= world.NormalZoneCount()) return;
  const Zone& z = *world.NormalZoneAt(zone);
  // The portal boxes are built once, then tried only for waypoints that fail the zone's own test.
  std::vector<BoundingBox> boxes;
  for (int k = 0; k < z.portals.Size(); ++k)
    if (const Portal* portal = z.portals[k])
      boxes.push_back(Pathfinder::PortalReachBox(
          *portal, Pathfinder::PortalNormal(world, *portal), margin));
  for (int i = 0; i < NumberOfWaypoints(); ++i) {
    const Vector& p = waypoints[size_t(i)];
    bool inside = z.PointTest(p);
    for (size_t b = 0; !inside && b < boxes.size(); ++b) inside = boxes[b].Contains(p);
    if (!inside) selection.Set(i, true);
  }
}

// Replaces whatever selection there was before removing.
void WaypointSet::RemoveWaypointsOutsideOfZoneOrItsPortals(const World& world, int zone,
                                                           float margin) {
  SelectWaypointsOutsideOfZoneOrItsPortals(world, zone, margin);
  RemoveSelected();
}

void WaypointSet::MoveSelectedToTheZoneTheyreIn(Pathfinder& pathfinder) {
  // Downwards, as in RemoveSelected, so that removals do not shift waypoints still to be visited.
  // Flags and connections are not carried over.
  for (int i = NumberOfWaypoints() - 1; i >= 0; --i) {
    if (!IsSelected(i)) continue;
    const Waypoint p = waypoints[size_t(i)];
    const int zone = pathfinder.FindZone(p);
    WaypointSet* target = zone == -1 ? nullptr : pathfinder.GetWaypointsInZone(zone);
    if (!target || target == this) continue;
    target->AddWaypoint(p);
    RemoveWaypoint(i);
  }
}

bool SegmentHitsMesh(const Vector& from, const Vector& to, const WorldMesh& mesh) {
  const Vector along = to - from;
  const float length = along.Length();
  // Written as a negation so that a NaN length is refused along with zero, before the division.
  if (!(length > 0.0f)) return false;
  return SegmentHitsMesh(from, along * (1.0f / length), length, mesh);
}

bool SegmentHitsMesh(const Vector& from, const Vector& direction, float length,
                     const WorldMesh& mesh) {
  if (!raysegment::SegmentMeetsBox(from, direction, length, mesh.worldBox)) return false;
  const int vertexCount = mesh.vertices.Size();
  // Rounds down to whole triangles: 8 indices give 6, and the last two are ignored.
  const int indexCount = mesh.indices.Size() / 3 * 3;
  for (int k = 0; k < indexCount; k += 3) {
    const int i0 = mesh.indices[k], i1 = mesh.indices[k + 1], i2 = mesh.indices[k + 2];
    if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
    const float t = raysegment::IntersectTriangle(from, direction, mesh.vertices[i0].position,
                                                  mesh.vertices[i1].position,
                                                  mesh.vertices[i2].position);
    // The direction is a unit vector, so t is a distance. On a segment of length 4 a hit at 2.5
    // counts and one at exactly 4 does not, so a surface touching an end point does not block.
    if (t > 0.0f && t < length) return true;
  }
  return false;
}

int WaypointSet::ConnectionCollidingWithGeometry(const Vector& from, const Vector& to,
                                                 const Zone& zone) {
  for (const Entity* e = zone.FirstEntity(); e; e = zone.NextEntity(e))
    if (const WorldMesh* mesh = e->AsMesh())
      if (SegmentHitsMesh(from, to, *mesh)) return 1;
  return 0;
}

void WaypointSet::RemoveConnectionsCollidingWithGeometryInSelected(const Zone& zone) {
  const int n = NumberOfWaypoints();
  for (int i = 0; i < n; ++i) {
    if (!IsSelected(i)) continue;
    // Each direction is tested and removed separately. The table lookup comes before the walk over
    // the zone's meshes, which is the costly part. Removing a connection leaves waypoint indices
    // alone, so n stays valid.
    for (int j = 0; j < n; ++j)
      if (j != i && IsSelected(j) && Connected(i, j) &&
          ConnectionCollidingWithGeometry(waypoints[size_t(i)], waypoints[size_t(j)], zone))
        RemoveConnection(i, j);
  }
}

void WaypointSet::Test_InitWithWaypointGrid(int n) {
  ClearDistances();
  waypoints.clear();
  // The origin is added apart from the loops, so n = 0 still gives one waypoint. Point (i, j)
  // lands at index i*n+j; n = 3 gives nine.
  AddWaypoint(Waypoint(0, 1, 0));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i || j) AddWaypoint(Waypoint(float(i), 1, float(j)));
  SelectedSetClearAll(1);
  // The bounds take axis neighbours (distance 1) and diagonal ones (about 1.414) but leave out the
  // waypoint itself (0) and two steps along an axis (2). It works on the selection, hence
  // selecting everything first.
  ConnectDisconnectSelected(0.5f, 1.5f, 1, 1);
  SelectedSetClearAll(0);
  PackDistances();
}
