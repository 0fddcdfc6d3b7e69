#pragma once
// R3D's sprite entries (registered in R3D's table, RenderLibrary.cpp):
// a single quad (DrawSprite) and a ribbon (DrawSprite1DOF) drawn at once
// through the particle system (render/sprites/Sprites.h), and ribbons the
// scripts build point by point (Spr_Create, Spr_AddPoint, Spr_Render).
//
// A ribbon made by Spr_Create is held by the Lua state's handle table
// (core/script/ScriptHandles.h): the script gets a handle, never an
// address. Spr_Render draws the ribbon and ends the handle; rendering it
// again, or adding a point to it afterwards, finds nothing and does nothing,
// as does any value that is not a live sprite handle. A ribbon never
// rendered is freed with the Lua state. Until it is rendered, the ribbon
// and its points count against the state's memory limit (ScriptHeap.h):
// a Spr_Create or Spr_AddPoint past it fails with "not enough memory".
// Every entry does nothing without a graphics device.

#include <lua.hpp>

int R3DDrawSprite(lua_State* L);
int R3DDrawSprite1DOF(lua_State* L);
int R3DSprCreate(lua_State* L);
int R3DSprAddPoint(lua_State* L);
int R3DSprRender(lua_State* L);
