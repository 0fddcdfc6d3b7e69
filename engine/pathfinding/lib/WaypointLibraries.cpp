#include "pathfinding/lib/WaypointLibraries.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/base/EngineRand.h"
#include "core/base/MessageSink.h"
#include "core/script/Script.h"
#include "core/system/engine/EngineContext.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/route/ScriptPaths.h"
#include "pathfinding/route/WaypointGPath.h"
#include "pathfinding/route/WaypointGPath2.h"
#include "render/graphics/GraphicsDevice.h"
#include "world/World.h"

namespace {

// ---------------------------------------------------------------- reading

// The second pathfinder when the world's switch names it.
Pathfinder2* RunSecond() {
  World* world = EngineWorld();
  return world && world->pathfinder2InUse ? world->pathfinder2 : nullptr;
}

Pathfinder* First() {
  World* world = EngineWorld();
  return world ? world->pathfinder : nullptr;
}

DeviceView* ActiveView() {
  GraphicsDevice* graphics = EngineGraphics();
  return graphics ? graphics->GetActiveView() : nullptr;
}

// The second pathfinder when the active view shows it (the editor's switch).
Pathfinder2* EditSecond() {
  World* world = EngineWorld();
  DeviceView* view = ActiveView();
  return world && view && (view->flags & kViewSecondWalkMap) ? world->pathfinder2 : nullptr;
}

const Viewport* EditViewport() {
  DeviceView* view = ActiveView();
  return view ? &view->viewport : nullptr;
}

bool ValidWaypoint(const Pathfinder2& graph, int i) {
  return i >= 0 && i < graph.GetWaypointCount();
}

Vector ReadVector(Script& script, int first) {
  return Vector(script.GetFloat(first, 0), script.GetFloat(first + 1, 0),
                script.GetFloat(first + 2, 0));
}

int Push(lua_State* L, const Vector& v) {
  lua_pushnumber(L, v.x);
  lua_pushnumber(L, v.y);
  lua_pushnumber(L, v.z);
  return 3;
}

// The rectangle of two corners, left <= right and top <= bottom.
PixelRect ReadRect(Script& script, int first) {
  const int x1 = script.GetInt(first, 0), y1 = script.GetInt(first + 1, 0);
  const int x2 = script.GetInt(first + 2, 0), y2 = script.GetInt(first + 3, 0);
  return PixelRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// ---------------------------------------------------------------- WPT: editing

int Add(lua_State* L) {
  const Vector at(0.5f, 0.5f, 0.5f);
  if (Pathfinder2* graph = EditSecond()) {
    const int set = graph->GetValidCurrentSet();
    lua_pushnumber(L, graph->AddWaypoint(Waypoint2(at, set, 0)));
    return 1;
  }
  Pathfinder* first = First();
  if (!first) return 0;
  lua_pushnumber(L, first->AddWaypoint(at));
  return 1;
}

int SetPos(lua_State* L) {
  Script script(L);
  const int index = script.GetInt(1, 0);
  const Vector p = ReadVector(script, 2);
  if (Pathfinder2* graph = EditSecond()) {
    if (ValidWaypoint(*graph, index)) graph->MoveWaypoint(index, p, false);
  } else if (Pathfinder* first = First()) {
    const WaypointSet* set = first->GetCurrentWaypointSet();
    if (set && set->Valid(index)) first->MoveWaypoint(index, p, 0);
  }
  return 0;
}

int GetPos(lua_State* L) {
  Script script(L);
  const int index = script.GetInt(1, 0);
  if (Pathfinder2* graph = EditSecond())
    return ValidWaypoint(*graph, index) ? Push(L, (*graph)[index].pos) : 0;
  Pathfinder* first = First();
  const WaypointSet* set = first ? first->GetCurrentWaypointSet() : nullptr;
  return set && set->Valid(index) ? Push(L, (*set)[index]) : 0;
}

int Pick(lua_State* L) {
  Script script(L);
  const int x = script.GetInt(1, 0), y = script.GetInt(2, 0);
  const float radius = script.GetFloat(3, 0);
  int picked = -1;
  if (Pathfinder2* graph = EditSecond())
    picked = graph->PickWaypoint(*EditViewport(), x, y, radius, false);
  else if (Pathfinder* first = First())
    picked = first->PickWaypoint(x, y, radius);
  lua_pushnumber(L, picked);
  return 1;
}

int Select(lua_State* L) {
  Script script(L);
  const PixelRect rect = ReadRect(script, 1);
  const float radius = script.GetFloat(5, 0);
  const int select = script.GetInt(6, 0);
  int result = -1;
  if (Pathfinder2* graph = EditSecond())
    result = graph->Selection(*EditViewport(), radius, &rect, select != 0);
  else if (Pathfinder* first = First())
    result = first->Selection(radius, &rect, select);
  lua_pushnumber(L, result);
  return 1;
}

int SelectFloors(lua_State* L) {
  Script script(L);
  const PixelRect rect = ReadRect(script, 1);
  const int select = script.GetInt(5, 0);
  if (Pathfinder2* graph = EditSecond()) {
    const int pixel[2] = {rect.left, rect.top};
    graph->GetFloors().SelectAtPoint(*EditViewport(), pixel, select != 0);
  } else if (Pathfinder* first = First()) {
    first->FloorSelection(&rect, select);
  }
  return 0;
}

int MoveSelected(lua_State* L) {
  Script script(L);
  const Vector offset = ReadVector(script, 1);
  if (Pathfinder2* graph = EditSecond())
    graph->Selected_Displace(offset);
  else if (Pathfinder* first = First())
    first->DisplaceSelected(offset);
  return 0;
}

int DeleteSelected(lua_State*) {
  if (Pathfinder2* graph = EditSecond())
    graph->Selected_Remove();
  else if (Pathfinder* first = First())
    first->RemoveSelected();
  return 0;
}

int FastPickCurrentSet(lua_State* L) {
  Script script(L);
  if (Pathfinder2* graph = EditSecond())
    graph->FastPickCurrentSet(*EditViewport(), script.GetInt(1, 0), script.GetInt(2, 0),
                              script.GetFloat(3, 0));
  return 0;
}

int EnableDisableSet(lua_State* L) {
  Script script(L);
  if (Pathfinder2* graph = EditSecond())
    graph->SwitchSetEnabling(*EditViewport(), script.GetInt(1, 0), script.GetInt(2, 0),
                             script.GetFloat(3, 0));
  return 0;
}

int RecalculateSelected(lua_State*) {
  if (Pathfinder2* graph = EditSecond())
    graph->Selected_Recalculate();
  else if (Pathfinder* first = First())
    first->RecalculateSelected();
  return 0;
}

int UnselectAll(lua_State*) {
  if (Pathfinder2* graph = EditSecond()) {
    graph->Select_All(false);
    graph->GetFloors().SelectAll(false);
  } else if (Pathfinder* first = First()) {
    first->Selection(0, nullptr, 0);
    first->FloorSelection(nullptr, 0);
  }
  return 0;
}

// ---------------------------------------------------------------- WPT: run time

// GetLength's own followers, one per generation, bound again at every use
// (the world, and with it the pathfinder, may have changed since).
struct LengthFollowers {
  WaypointGPath2 second;
  WaypointGPath first;
};
LengthFollowers& Followers() {
  static LengthFollowers followers;
  return followers;
}

int GetLength(lua_State* L) {
  Script script(L);
  const Vector from = ReadVector(script, 1), to = ReadVector(script, 4);
  World* world = EngineWorld();
  if (!world) return 0;
  float length = 0;
  if (Pathfinder2* graph = RunSecond()) {
    WaypointGPath2& follower = Followers().second;
    follower.Init(graph);
    follower.SetMoveConstraints(0, 1000);
    length = graph->GetShortestPath(from, to, follower);
    follower.Empty();
  } else if (world->pathfinder) {
    WaypointGPath& follower = Followers().first;
    follower.Init(world->pathfinder, GAStarDistanceHeuristic, 0);
    length = world->pathfinder->GetShortestPath(from, to, GAStarDistanceHeuristic, follower, 0);
    follower.Empty();
  }
  lua_pushnumber(L, length);
  return 1;
}

bool Contains(const std::string& name, const char* extension, size_t& at) {
  at = name.find(extension);
  return at != std::string::npos;
}

int Load(lua_State* L) {
  Script script(L);
  World* world = EngineWorld();
  const char* given = script.GetString(1, nullptr);
  if (!world || !given) return 0;
  // Any length the file layer takes: the name is copied whole.
  std::string name = given;
  const bool skip = script.GetBool(2, false);
  if (world->pathfinder2) world->pathfinder2->ClearContents();
  if (world->pathfinder) world->pathfinder->ClearContents();
  world->pathfinder2InUse = true;
  Pathfinder2* graph = world->pathfinder2;
  size_t at;
  if (Contains(name, ".wpm", at)) {
    name.resize(at);
    if (graph && graph->LoadContents((name + ".wps").c_str(), 1.0f, skip)) {
      graph->LoadFloors((name + ".fls").c_str(), 1.0f);
      return 0;
    }
    ShowMessageBox("Old waypoint format don't work with savegame!!", "Warning!!", kMsgTopMost);
    world->pathfinder2InUse = false;
    if (Pathfinder* first = world->pathfinder) {
      first->LoadContents((name + ".wpm").c_str(), 1.0f, skip);
      first->LoadFloors((name + ".flm").c_str(), 1.0f);
    }
  } else if (Contains(name, ".wps", at)) {
    name.resize(at);
    if (graph && graph->LoadContents((name + ".wps").c_str(), 1.0f, skip))
      graph->LoadFloors((name + ".fls").c_str(), 1.0f);
  }
  return 0;
}

int FlipZ(lua_State*) {
  if (Pathfinder2* graph = RunSecond())
    graph->FlipZ();
  else if (Pathfinder* first = First())
    first->FlipZ();
  return 0;
}

int GetRandomPoint(lua_State* L) {
  if (!EngineWorld()) return 0;
  // Drawn from the engine's generator as it stands: seeding it from the
  // clock here would make every later effect, decal and physics draw depend
  // on the time, and a run under VEX_RANDOM_SEED no longer repeatable.
  Vector p;
  if (Pathfinder2* graph = RunSecond()) {
    if (graph->GetWaypointCount() == 0) return 0;
    p = (*graph)[EngineRand() % graph->GetWaypointCount()].pos;
  } else {
    Pathfinder* first = First();
    if (!first || first->ZoneSetCount() == 0) return 0;
    const WaypointSet* set = first->GetWaypointsInZone(EngineRand() % first->ZoneSetCount());
    if (!set || set->NumberOfWaypoints() == 0) return 0;
    p = (*set)[EngineRand() % set->NumberOfWaypoints()];
  }
  return Push(L, Vector(p.x + 1, p.y, p.z - 1));
}

int GetClosest(lua_State* L) {
  Script script(L);
  const Vector p = ReadVector(script, 1);
  int zone = -1, index = -1;
  float distance = 0;
  if (Pathfinder2* graph = RunSecond()) {
    zone = 0;
    graph->GetClosestWaypoint(p, index, distance);
  } else if (Pathfinder* first = First()) {
    first->GetClosestWaypoint(p, zone, index, distance);
  }
  lua_pushnumber(L, zone);
  lua_pushnumber(L, index);
  return 2;
}

int GetPosition(lua_State* L) {
  Script script(L);
  const int zone = script.GetInt(1, 0), index = script.GetInt(2, 0);
  if (Pathfinder2* graph = RunSecond())
    return Push(L, ValidWaypoint(*graph, index) ? (*graph)[index].pos : Vector(0, 0, 0));
  Pathfinder* first = First();
  return Push(L, first ? first->GetWaypointPosition(zone, index) : Vector(0, 0, 0));
}

int GetPathsNumber(lua_State* L) {
  Script script(L);
  const int zone = script.GetInt(1, 0), index = script.GetInt(2, 0);
  int count = 0;
  if (Pathfinder2* graph = RunSecond())
    count = ValidWaypoint(*graph, index) ? graph->GetWaypointPaths(index) : 0;
  else if (Pathfinder* first = First())
    count = first->GetWaypointPaths(zone, index);
  lua_pushnumber(L, count);
  return 1;
}

int GetWaypointByPathNumber(lua_State* L) {
  Script script(L);
  const int zone = script.GetInt(1, 0), index = script.GetInt(2, 0), number = script.GetInt(3, 0);
  int target = -1;
  float length = -1;
  if (Pathfinder2* graph = RunSecond()) {
    if (ValidWaypoint(*graph, index) && number >= 0 && number < graph->GetWaypointPaths(index))
      graph->GetWaypointPath(index, number, target, length);
  } else if (Pathfinder* first = First()) {
    first->GetWaypointPath(zone, index, number, target, length);
  }
  lua_pushnumber(L, target);
  lua_pushnumber(L, length);
  return 2;
}

// ---------------------------------------------------------------- PATH

// The first-generation follower a script holds: listed by PATH and walking
// the world's own first pathfinder; else null.
WaypointGPath* FirstPath(lua_State* L, int slot) {
  Pathfinder* first = First();
  if (!first || lua_type(L, slot) != LUA_TLIGHTUSERDATA) return nullptr;
  WaypointGPath* path = FindScriptPath(lua_touserdata(L, slot));
  return path && path->GetPathfinder() == first ? path : nullptr;
}

// The second-generation follower at the handle; null for anything else.
WaypointGPath2* SecondPath(lua_State* L, Pathfinder2& graph, int slot) {
  if (lua_type(L, slot) != LUA_TNUMBER) return nullptr;
  const lua_Number handle = lua_tonumber(L, slot);
  if (!(handle >= 0 && handle < graph.GetPathTableSize())) return nullptr;
  return graph.GetPath(int(handle));
}

int Create(lua_State* L) {
  if (Pathfinder2* graph = RunSecond()) {
    lua_pushnumber(L, graph->CreatePath());
    return 1;
  }
  Pathfinder* first = First();
  if (!first) return 0;
  auto* path = new WaypointGPath;
  path->Init(first, GAStarDistanceHeuristic, 0);
  RegisterScriptPath(path);
  lua_pushlightuserdata(L, path);
  return 1;
}

int Release(lua_State* L) {
  if (Pathfinder2* graph = RunSecond()) {
    if (SecondPath(L, *graph, 1)) graph->ReleasePath(int(lua_tonumber(L, 1)));
    return 0;
  }
  // A listed follower is freed whichever pathfinder it walks.
  if (lua_type(L, 1) != LUA_TLIGHTUSERDATA) return 0;
  if (WaypointGPath* path = FindScriptPath(lua_touserdata(L, 1))) {
    UnregisterScriptPath(path);
    delete path;
  }
  return 0;
}

int GetShortest(lua_State* L) {
  Script script(L);
  const Vector from = ReadVector(script, 2), to = ReadVector(script, 5);
  float length = 0;
  if (Pathfinder2* graph = RunSecond()) {
    if (WaypointGPath2* path = SecondPath(L, *graph, 1)) {
      path->Empty();
      path->SetMoveConstraints(script.GetFloat(8, 0), script.GetFloat(9, 10000));
      length = graph->GetShortestPath(from, to, *path);
    }
  } else if (WaypointGPath* path = FirstPath(L, 1)) {
    path->Empty();
    length = First()->GetShortestPath(from, to, GAStarDistanceHeuristic, *path, 0);
  }
  lua_pushnumber(L, length);
  return 1;
}

int GetNextPoint(lua_State* L) {
  Vector p(0, 0, 0), d(0, 0, 0);
  if (Pathfinder2* graph = RunSecond()) {
    if (WaypointGPath2* path = SecondPath(L, *graph, 1)) p = path->Next(d);
  } else if (WaypointGPath* path = FirstPath(L, 1)) {
    if (path->PeekPos(0, p)) {
      path->PeekDir(0, d);
      path->Step();
    }
  }
  Push(L, p);
  return Push(L, d) + 3;
}

int IsFinished(lua_State* L) {
  Vector p;
  bool finished = true;
  if (Pathfinder2* graph = RunSecond()) {
    if (WaypointGPath2* path = SecondPath(L, *graph, 1)) finished = !path->PeekPos(0, p);
  } else if (WaypointGPath* path = FirstPath(L, 1)) {
    finished = !path->PeekPos(0, p);
  }
  lua_pushnumber(L, finished ? 1 : 0);
  return 1;
}

}  // namespace

// lua library: The walk maps: loading them, querying waypoints and driving the walk-map editor.
//   The run-time functions serve the pathfinder WPT.Load chose; the editing ones the one the
//   active view shows (its second-walk-map flag), picking through its viewport. A waypoint index
//   outside the graph reads as none; without a world nothing happens, and the questions answer
//   as for none (-1, zeros or 0; Add, GetPos, GetLength and GetRandomPoint answer nothing).
//   Loading a level loads none of its walk maps: the scripts load them (Load).
const luaL_Reg kWaypointLibrary[] = {
    // lua () -> index: A waypoint at (0.5, 0.5, 0.5) in the current set (created when it is
    //   not yet); the first pathfinder's in the set under the camera (-1 without one).
    {"Add", Add},
    // lua (index = 0, x = 0, y = 0, z = 0) -> nothing: Moves the waypoint (lengths kept).
    {"SetPos", SetPos},
    // lua (index = 0) -> x, y, z: The waypoint's position; nothing for an index outside the
    //   graph (the first pathfinder's: outside the set under the camera).
    {"GetPos", GetPos},
    // lua (x = 0, y = 0, radius = 0) -> index: The waypoint of an enabled set nearest the line
    //   through the pixel, strictly within the radius; -1 when none (or no view).
    {"Pick", Pick},
    // lua (x1 = 0, y1 = 0, x2 = 0, y2 = 0, radius = 0, select = 0) -> result: Selects (select
    //   not 0) or unselects the waypoints in the rectangle (the corners in any order; a
    //   rectangle of no size picks within the radius); the last waypoint found when selecting,
    //   else -1.
    {"Select", Select},
    // lua (x1 = 0, y1 = 0, x2 = 0, y2 = 0, select = 0) -> nothing: Selects or unselects the
    //   floor under the rectangle's top-left corner.
    {"SelectFloors", SelectFloors},
    // lua (dx = 0, dy = 0, dz = 0) -> nothing: Moves the selected waypoints (the second
    //   pathfinder records their first positions for undo).
    {"MoveSelected", MoveSelected},
    // lua () -> nothing: Removes the selected waypoints.
    {"DeleteSelected", DeleteSelected},
    // lua (x = 0, y = 0, radius = 0) -> nothing: Second pathfinder: the picked waypoint's set
    //   becomes current, or a new set when nothing is picked.
    {"FastPickCurrentSet", FastPickCurrentSet},
    // lua (x = 0, y = 0, radius = 0) -> nothing: Second pathfinder: switches the set of the
    //   waypoint picked among all sets on or off.
    {"EnableDisableSet", EnableDisableSet},
    // lua () -> nothing: Recomputes the connection lengths of the selected waypoints.
    {"RecalculateSelected", RecalculateSelected},
    // lua (x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0) -> length: The shortest route's
    //   length between the two positions (0 when there is none to set up).
    {"GetLength", GetLength},
    // lua () -> nothing: Unselects every waypoint and every floor.
    {"UnselectAll", UnselectAll},
    // lua (name, skipAutomatic = false) -> nothing: Empties both pathfinders and loads a walk
    //   map: for a name with ".wpm" its ".wps" twin and ".fls" floors into the second (else, with
    //   a warning box, the ".wpm" and ".flm" files into the first, which the world then uses);
    //   for ".wps" the second's files. Any other name loads nothing and leaves the second in use.
    {"Load", Load},
    // lua () -> nothing: Mirrors the walk map in z.
    {"FlipZ", FlipZ},
    // lua () -> x, y, z: A random waypoint's position moved by (1, 0, -1), drawn from the
    //   generator math.randomseed seeds; nothing when there are no waypoints.
    {"GetRandomPoint", GetRandomPoint},
    // lua (x = 0, y = 0, z = 0) -> zone, index: The nearest waypoint (zone always 0 with the
    //   second pathfinder); -1 where there is none.
    {"GetClosest", GetClosest},
    // lua (zone = 0, index = 0) -> x, y, z: The waypoint's position (zone ignored by the
    //   second pathfinder); zeros for a waypoint outside the graph.
    {"GetPosition", GetPosition},
    // lua (zone = 0, index = 0) -> count: The waypoint's connection count; 0 for a waypoint
    //   outside the graph.
    {"GetPathsNumber", GetPathsNumber},
    // lua (zone = 0, index = 0, number = 0) -> index, length: The waypoint's connection of that
    //   number (from 0 with the second pathfinder, from 1 with the first, where 0 reads as 1);
    //   -1, -1 when none.
    {"GetWaypointByPathNumber", GetWaypointByPathNumber},
    {nullptr, nullptr}};

// lua library: Path followers for monsters. With the second pathfinder a handle is a number
//   into the pathfinder's path table (released handles are handed out again, last released
//   first); with the first, a light user value that PATH lists from Create to Release. A handle
//   PATH did not hand out, or released, holds no path. The second pathfinder's route through
//   further sets is one search over the portals from every start-side portal at once (its
//   estimate weighted 1.1, as the waypoint search's), counting the step along each portal from
//   where one leg ends to where the next begins.
const luaL_Reg kPathLibrary[] = {
    // lua () -> handle: A new follower of the pathfinder in use; nothing without a world.
    {"Create", Create},
    // lua (handle) -> nothing: Frees the follower; nothing for nil or a handle holding none.
    {"Release", Release},
    // lua (handle, x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0, min = 0, max = 10000) -> length:
    //   Empties the follower and sets it on the route between the positions (the second
    //   pathfinder's connections limited to lengths between min and max); the route's cost, 0
    //   when the handle holds no path.
    {"GetShortest", GetShortest},
    // lua (handle) -> x, y, z, dx, dy, dz: The next point of the route and the direction to
    //   it, stepping past it; six zeros when the handle holds no path. Past the route's end the
    //   answer is no point of the route (zeros with the first pathfinder): ask IsFinished first.
    {"GetNextPoint", GetNextPoint},
    // lua (handle) -> finished: 1 when the handle holds no path or the route has no point left,
    //   else 0.
    {"IsFinished", IsFinished},
    {nullptr, nullptr}};
