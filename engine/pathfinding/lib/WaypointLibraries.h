#pragma once
// WPT and PATH: the walk maps for the scripts.
//
// Every function serves the pathfinder in use. The run-time functions
// (WPT.FlipZ, GetRandomPoint, GetClosest, GetPosition, GetPathsNumber,
// GetWaypointByPathNumber and all of PATH) follow the world's switch
// (World::pathfinder2InUse, set by WPT.Load); the editing functions follow
// the active view's kViewSecondWalkMap flag and pick through that view's
// viewport. The world is the engine's (EngineWorld()); without one every
// function does nothing and answers nothing.
//
// Nothing a script passes is trusted: a waypoint index outside the graph
// reads as no waypoint (no results, zeros or -1 as each function says); a
// second-generation path handle is looked up in the pathfinder's table (an
// unknown or released handle holds no path); a first-generation handle is a
// light user datum that is followed only while PATH lists it (from
// PATH.Create to PATH.Release) and only while it walks the world's own first
// pathfinder, so a forged, stale or foreign pointer holds no path.

#include <lua.hpp>

extern const luaL_Reg kWaypointLibrary[];
extern const luaL_Reg kPathLibrary[];
