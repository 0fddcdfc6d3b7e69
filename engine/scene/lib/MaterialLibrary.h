#pragma once
// MATERIAL: cached textures for the scripts. A texture crosses into Lua as a
// light user value, the address of its record in the texture cache
// (render/materials/MaterialSystem.h), so two Create calls of one name give
// the same value. A value coming back from a script is used only when the
// cache knows it as one of its records: a forged number, a value of another
// library or a texture of a cache that is gone reads as nil.
//
// MATERIAL, in registration order (arguments with their defaults):
//   Create(name=nil, flags=0)   -> the texture with one more reference, notex
//                                  when the name has no file; nil without a
//                                  graphics device
//   Release(texture=nil)        drops one reference
//   Replace(name=nil, newName=nil)   the texture of name shows newName's file
//                                  (left as it is when newName has none)
//   Size(texture=nil)           -> image width, height; -1, -1 for nil or an
//                                  unknown value
//   SetPriority(texture=nil, priority=1)  RenderDevice::SetTexturePriority
//
// Without a graphics device (RenderScriptLink) Create gives nil and the
// others do nothing; Size too answers -1, -1 then, even for a value that
// once was a texture: with no cache there is nothing to check a value
// against, and a texture kept from a cache that is gone would be freed
// memory.

#include <lua.hpp>

extern const luaL_Reg kMaterialLibrary[];
