// The world's pathfinders: what the world and its callers do with them,
// through the pathfinding layer's link that made them.
#include "world/World.h"
#include "world/registry/WorldPathfinderLink.h"

// Without a first pathfinder this returns 0, the same value the link gives for a refused file, so
// callers can't tell the two apart.
int World::LoadWaypoints(const char* file, float scale, bool withoutPortalNodes) {
  return pathfinder ? pathfinderLink->LoadWaypoints(*pathfinder, file, scale, withoutPortalNodes)
                    : 0;
}

int World::SaveWaypoints(const char* file, float scale) {
  return pathfinder ? pathfinderLink->SaveWaypoints(*pathfinder, file, scale) : 0;
}

int World::LoadFloors(const char* file, float scale) {
  return pathfinder ? pathfinderLink->LoadFloors(*pathfinder, file, scale) : 0;
}

int World::SaveFloors(const char* file, float scale) {
  return pathfinder ? pathfinderLink->SaveFloors(*pathfinder, file, scale) : 0;
}

// The && stops at a null second pathfinder: the link isn't called, the stream stays where it was
// and the answer is false.
bool World::SavePathfinding(GFile* file) {
  return pathfinder2 && pathfinderLink->SavePathfinding(*pathfinder2, file);
}

bool World::LoadPathfinding(GFile* file, RecordPass pass) {
  return pathfinder2 && pathfinderLink->LoadPathfinding(*pathfinder2, file, pass);
}

// With no first pathfinder the viewport is dropped, not kept for later.
void World::SetPathfinderViewport(const Viewport* viewport) {
  if (pathfinder) pathfinderLink->SetViewport(*pathfinder, viewport);
}

// There is no fallback between the two: second true with a null pathfinder2 draws nothing, even
// when the first pathfinder exists.
void World::RenderPathfinder(LineRender& lines, bool second, int waypoints, int floors) {
  if (second) {
    if (pathfinder2) pathfinderLink->RenderPathfinder2(*pathfinder2, lines, waypoints, floors);
  } else if (pathfinder) {
    pathfinderLink->RenderPathfinder(*pathfinder, lines, waypoints, floors);
  }
}
