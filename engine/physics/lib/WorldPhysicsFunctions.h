#pragma once
// The WORLD functions on the level's physics world: line traces, pushes,
// explosions and the underwater switch (WorldPhysicsLibrary.cpp). The WORLD table
// (worldlib/world/WorldLibrary.cpp) registers them in its order. Without a level
// or its physics world a trace answers false and the others do nothing.

#include <lua.hpp>

namespace luaworld {

int LineTrace(lua_State* L);
int MultiplayerExplosion(lua_State* L);
int LineTraceHitPlayerBalls(lua_State* L);
int LineTraceFixedGeom(lua_State* L);
int LineTraceFirstHit(lua_State* L);
int HitPhysicObject(lua_State* L);
int Explosion2(lua_State* L);
int ExplosionUp(lua_State* L);
int ExplosionParabolic(lua_State* L);
int CheckStartGlass(lua_State* L);
int IsUnderwater(lua_State* L);
int MakeUnderwater(lua_State* L);

}  // namespace luaworld
