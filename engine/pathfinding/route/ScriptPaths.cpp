#include "pathfinding/route/ScriptPaths.h"

#include <unordered_set>

namespace {

std::unordered_set<const void*>& Listed() {
  static std::unordered_set<const void*> listed;
  return listed;
}

}  // namespace

void RegisterScriptPath(WaypointGPath* path) {
  if (path) Listed().insert(path);
}

void UnregisterScriptPath(const WaypointGPath* path) { Listed().erase(path); }

WaypointGPath* FindScriptPath(const void* pointer) {
  if (!pointer || !Listed().count(pointer)) return nullptr;
  // Listed pointers came in as followers.
  return static_cast<WaypointGPath*>(const_cast<void*>(pointer));
}
