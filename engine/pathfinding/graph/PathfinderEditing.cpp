// Pathfinder: the editor's operations on the set under the camera, the
// search inside it and its drawing.
#include "pathfinding/graph/Pathfinder.h"

#include "pathfinding/drawing/PathDrawing.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/lines/LineRender.h"
#include "world/World.h"
#include "world/zones/Zone.h"

// Gives -1 when there is no viewport. The lookups below reject that value with the same range test
// that rejects a zone without a set.
int Pathfinder::CameraZone() const { return viewport ? FindZone(viewport->eye) : -1; }

// With no world, or a world without normal zones, the default set answers and the camera is not
// consulted. Otherwise the camera's zone is the index into zoneSets, and anything out of range
// gives null: with 3 sets, zone 2 gives the last one, zones -1 and 3 give null. The pointer leads
// into this object's own storage, so callers must not free it, and the answer can change whenever
// the camera moves.
WaypointSet* Pathfinder::GetCurrentWaypointSet() {
  if (!world || world->NormalZoneCount() == 0) return &defaultSet;
  const int zone = CameraZone();
  return zone >= 0 && zone < ZoneSetCount() ? &zoneSets[size_t(zone)] : nullptr;
}

// Null when there is no current set, so every caller tests the result before use.
Pathfinder2FloorSet* Pathfinder::GetCurrentFloorSet() {
  WaypointSet* set = GetCurrentWaypointSet();
  return set ? set->GetFloorSet() : nullptr;
}

int Pathfinder::AddWaypoint(const Waypoint& w) {
  WaypointSet* set = GetCurrentWaypointSet();
  return set ? set->AddWaypoint(w) : -1;
}

// The set is looked up once, so the index found for w and the move apply to the same set.
void Pathfinder::MoveWaypoint(const Waypoint& w, const Vector& position, int recalculate) {
  if (WaypointSet* set = GetCurrentWaypointSet())
    set->MoveWaypoint(set->GetWaypointIndex(w), position, recalculate);
}

// The index counts within the current set; once the camera enters another zone, the same number
// refers to that zone's set.
void Pathfinder::MoveWaypoint(int index, const Vector& position, int recalculate) {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->MoveWaypoint(index, position, recalculate);
}

void Pathfinder::RecalculateDistances(int index) {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->RecalculateDistances(index);
}

void Pathfinder::RemoveWaypoint(const Waypoint& w) {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->RemoveWaypoint(set->GetWaypointIndex(w));
}

void Pathfinder::RemoveWaypoint(int index) {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->RemoveWaypoint(index);
}

// The viewport needs its own test because the default set is returned even without one.
int Pathfinder::PickWaypoint(int x, int y, float maxDistance) {
  WaypointSet* set = GetCurrentWaypointSet();
  return set && viewport ? set->PickWaypoint(*viewport, x, y, maxDistance) : -1;
}

int Pathfinder::Selection(float maxDistance, const PixelRect* rect, int select) {
  WaypointSet* set = GetCurrentWaypointSet();
  if (!set) return -1;
  // Selecting all or none needs no camera.
  if (!rect) {
    // The return value here is no waypoint found by picking: 0 says all were selected, -1 that all
    // were cleared.
    set->SelectedSetClearAll(select);
    return select ? 0 : -1;
  }
  return viewport ? set->Selection(*viewport, maxDistance, rect, select) : -1;
}

void Pathfinder::DisplaceSelected(const Vector& offset) {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->DisplaceSelected(offset);
}

// The fixed vector of 0.5 along x is the only argument; callers cannot choose another.
void Pathfinder::CopySelected() {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->CopySelected(Vector(0.5f, 0, 0));
}

void Pathfinder::ScaleSelected(const Vector& centre, float factor) {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->ScaleSelected(centre, factor);
}

void Pathfinder::RecalculateSelected() {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->RecalculateSelected();
}

void Pathfinder::WaypointSelectedSetClearAll(int all) {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->SelectedSetClearAll(all);
}

void Pathfinder::ConnectDisconnectSelected(float minDistance, float maxDistance, int connect,
                                           int disconnect) {
  if (WaypointSet* set = GetCurrentWaypointSet())
    set->ConnectDisconnectSelected(minDistance, maxDistance, connect, disconnect);
}

void Pathfinder::ConnectSelected() {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->ConnectSelected();
}

void Pathfinder::DisconnectSelected() {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->DisconnectSelected();
}

void Pathfinder::LevelWaypointsWithFloors(float offset) {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->LevelWaypointsWithFloors(offset);
}

void Pathfinder::AddGridOnSelectedFloors(float step) {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->AddGridOnSelectedFloors(step);
}

void Pathfinder::SelectUnselectWaypointsOnSelectedFloors(int select) {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->SelectUnselectWaypointsOnSelectedFloors(select);
}

void Pathfinder::SelectWaypointsNotConnectedToAnythingInCurrentRoom() {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->SelectWaypointsNotConnectedToAnything();
}

void Pathfinder::SetSelectedAsForSmallMonstersOnly() {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->SelectedForSmallMonstersOnly();
}

void Pathfinder::SetSelectedAsForAllMonsters() {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->SelectedForAllMonsters();
}

void Pathfinder::InvertSelection() {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->InvertSelection();
}

void Pathfinder::RemoveSelected() {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->RemoveSelected();
}

// The set receives the whole Pathfinder, since the zone a waypoint lies in may have a different
// set from the one under the camera.
void Pathfinder::MoveSelectedToZoneTheyreIn() {
  if (WaypointSet* set = GetCurrentWaypointSet()) set->MoveSelectedToTheZoneTheyreIn(*this);
}

void Pathfinder::FloorSelection(const PixelRect* rect, int select) {
  Pathfinder2FloorSet* floors = GetCurrentFloorSet();
  if (!floors) return;
  if (!rect) {
    floors->SelectAll(select != 0);
  } else if (viewport) {
    // Only the rectangle's left top corner counts: one from (10, 20) to (200, 300) tests just
    // pixel (10, 20).
    const int pixel[2] = {rect->left, rect->top};
    floors->SelectAtPoint(*viewport, pixel, select != 0);
  }
}

void Pathfinder::SelectUnselectFloorsOfAreaLowerHigherThan(int select, int lower, float limit) {
  if (Pathfinder2FloorSet* floors = GetCurrentFloorSet())
    floors->SelectByArea(select != 0, lower != 0, limit);
}

void Pathfinder::RemoveSelectedFloors() {
  if (Pathfinder2FloorSet* floors = GetCurrentFloorSet()) floors->RemoveSelected();
}

// Makes the same SelectAll call as FloorSelection without a rectangle; any nonzero value selects.
void Pathfinder::FloorSelectedSetClearAll(int all) {
  if (Pathfinder2FloorSet* floors = GetCurrentFloorSet()) floors->SelectAll(all != 0);
}

// Looks up the zone itself instead of calling GetCurrentWaypointSet, because the zone's geometry
// is needed along with its set. The default set has no zone, so nothing happens there.
void Pathfinder::RemoveConnectionsCollidingWithGeometryInSelected() {
  if (!world || world->NormalZoneCount() == 0) return;
  const int zone = CameraZone();
  // The index is used on both zoneSets and the world's zones, so it must be within both counts:
  // with 5 sets and 4 zones, zone 4 is rejected.
  if (zone >= 0 && zone < ZoneSetCount() && zone < world->NormalZoneCount())
    zoneSets[size_t(zone)].RemoveConnectionsCollidingWithGeometryInSelected(
        *world->NormalZoneAt(zone));
}

void Pathfinder::SelectWaypointsOutsideOfCurrentZone(float margin) {
  if (!world || world->NormalZoneCount() == 0) return;
  const int zone = CameraZone();
  if (zone >= 0 && zone < ZoneSetCount())
    zoneSets[size_t(zone)].SelectWaypointsOutsideOfZoneOrItsPortals(*world, zone, margin);
}

// Covers every zone's set, wherever the camera is and even without a viewport; the default set is
// left alone.
void Pathfinder::RemoveWaypointsOutsideOfZones(float margin) {
  if (!world) return;
  for (int z = 0; z < ZoneSetCount(); ++z)
    zoneSets[size_t(z)].RemoveWaypointsOutsideOfZoneOrItsPortals(*world, z, margin);
}

// Fills the default set only when a world exists and has no normal zones; without a world it does
// nothing.
void Pathfinder::Test_InitWithWaypointGrid(int n) {
  if (world && world->NormalZoneCount() == 0) defaultSet.Test_InitWithWaypointGrid(n);
}

// The start and targets are indices in the set under the camera, so the search never leaves that
// set. A null heuristic falls back to GAStarDistanceHeuristic, and without a set the result is
// kNoRoute with path left untouched.
float Pathfinder::LocalGetShortestPath(int start, const int* targets, int count,
                                       WaypointHeuristic heuristic, WaypointPath& path) {
  WaypointSet* set = GetCurrentWaypointSet();
  if (!set) return kNoRoute;
  return set->GetShortestPath(start, targets, count, heuristic ? heuristic : GAStarDistanceHeuristic,
                              path, 0, nullptr, FLT_MAX);
}

// Draws only the set under the camera; floors are skipped when the set has none, so GetFloorSet is
// dereferenced only after HasFloors.
void Pathfinder::Render(LineRender& lines, int waypoints, int floors) {
  WaypointSet* set = GetCurrentWaypointSet();
  if (!set) return;
  if (waypoints) DrawWaypointSet(lines, *set);
  if (floors && set->HasFloors()) set->GetFloorSet()->Draw(lines);
}

// Draws into the graphics device's own line list through the overload above, and does nothing
// while there is no device.
void Pathfinder::Render(int waypoints, int floors) {
  if (EngineGraphics()) Render(EngineGraphics()->lines, waypoints, floors);
}
