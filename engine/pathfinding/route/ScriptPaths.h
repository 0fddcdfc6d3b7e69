#pragma once
// The first pathfinder's followers the scripts hold: the path library hands
// each one to Lua as light user data and lists it here from its creation to
// its release. A pointer that comes back from a script is followed only
// when it is listed (FindScriptPath): a forged, stale or foreign pointer
// finds nothing. R3D.DrawPath draws a listed follower through the drawer
// this list installs in the scene (scene/lib/ScriptPathDrawing.h). Main
// thread only.

class WaypointGPath;

// Lists the follower (again: nothing).
void RegisterScriptPath(WaypointGPath* path);
// Drops it from the list (absent: nothing); the caller then frees it.
void UnregisterScriptPath(const WaypointGPath* path);
// The listed follower at that address; null for any other pointer.
WaypointGPath* FindScriptPath(const void* pointer);

class LineRender;
class World;

// R3D.DrawPath's drawer (SetScriptPathDrawer): a follower bound to another world's pathfinder
// (perhaps one that has gone) is not followed. The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).
void DrawListedPath(LineRender& lines, const World& world, const void* pointer);
