#pragma once
// R3D: the scripts' debug drawing in the 3D scene (lines, boxes, spheres,
// light gizmos through the graphics device's line renderer), projections
// between the screen and the world through the active view, geometric
// helpers, colour packing and the video settings (resolution, picture
// settings, shadows, bloom, warp effects, water quality). The table's
// functions are described beside it (RenderLibrary.cpp) and in
// docs/lua-reference.md.
//
// Drawing functions and setters do nothing without a graphics device (a
// dedicated server); the view's queries answer zeros (ScreenSize 640, 480;
// GetCameraFOV 90) without an active view. The graphics device is the
// RenderScriptLink's (world/registry/RenderScriptLink.h).
//
// Colours are 0xAARRGGBB words; a colour number from -2^31 to 2^32 - 1 is
// taken as its bit pattern. Resolution texts are parsed as values, never
// run as Lua.

#include <lua.hpp>

class GraphicsDevice;

extern const luaL_Reg kRenderLibrary[];

// The corona switch from the configuration's "Coronas" (Cfg.Coronas in the
// scripts); left as it is when the key is not set. Read when the graphics
// device starts and again by R3D.SetResolution.
void ReadCoronaSetting(lua_State* L, GraphicsDevice& graphics);
