#pragma once
// The VARRAY library: lists of 3D points kept outside the Lua heap, and the
// Bezier curve they span (core/math/Bezier.h), for camera flights and other
// scripted paths.
//
// A list lives until the script deletes it, or until its state closes, which
// frees whatever the scripts left. Lists count against the scripts' memory
// limit (ScriptHeap.h): a Create, or an AddPoint whose list must grow, that
// would pass it fails with "not enough memory". Scripts hold lists as light user values
// checked through ScriptHandles: a forged value, a deleted list or a handle
// of another kind is treated as null.
//
// In registration order (arguments with their defaults):
//   Create()                     -> list
//   Delete(list)                 frees it; null is ignored
//   AddPoint(list, x=0, y=0, z=0)
//   GetBezierPoint(list, t=0)    -> x, y, z (0, 0, 0 for an empty list, or a
//                                   list that is not live)

#include <lua.hpp>

extern const luaL_Reg kVArrayLibrary[];
