#include "pathfinding/route/ScriptPaths.h"

#include <unordered_set>

#include "pathfinding/drawing/PathDrawing.h"
#include "pathfinding/route/WaypointGPath.h"
#include "scene/lib/ScriptPathDrawing.h"
#include "world/World.h"

namespace {

std::unordered_set<const void*>& Listed() {
  static std::unordered_set<const void*> listed;
  return listed;
}

}  // namespace

// R3D.DrawPath's drawer: a follower bound to another world's pathfinder
// (perhaps one that has gone) is not followed.
void DrawListedPath(LineRender& lines, const World& world, const void* pointer) {
  const WaypointGPath* path = FindScriptPath(pointer);
  if (!path || (path->GetPathfinder() && path->GetPathfinder() != world.pathfinder)) return;
  DrawGlobalWaypointPath(lines, *path);
}

void RegisterScriptPath(WaypointGPath* path) {
  if (path) Listed().insert(path);
}

void UnregisterScriptPath(const WaypointGPath* path) { Listed().erase(path); }

WaypointGPath* FindScriptPath(const void* pointer) {
  if (!pointer || !Listed().count(pointer)) return nullptr;
  // Listed pointers came in as followers.
  return static_cast<WaypointGPath*>(const_cast<void*>(pointer));
}
