#pragma once
// How R3D.DrawPath reaches the path followers the scripts hold. A script
// passes a follower as light user data; only the pathfinding layer, which
// lists the followers it handed out (pathfinding/route/ScriptPaths.h),
// knows what such a pointer is. It installs its drawer here at library
// load; without one R3D.DrawPath draws nothing. Main thread only.

class LineRender;
class World;

// Draws the follower at the address through the line renderer when the
// scripts hold it and it walks the world's first pathfinder (or none yet);
// any other address draws nothing.
using ScriptPathDrawer = void (*)(LineRender& lines, const World& world, const void* path);

// Installs the drawer (null: none) and returns the one installed before.
ScriptPathDrawer SetScriptPathDrawer(ScriptPathDrawer drawer);
// The installed drawer; null while none is.
ScriptPathDrawer GetScriptPathDrawer();
