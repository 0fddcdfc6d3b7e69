#pragma once
// PLAYER: the scripts' drive of a player's movement, its floor tests,
// rides, the per-player multiplayer values and movement recordings. The
// global functions GetPlayerSpeed, SetPlayerSpeed and CreatePlayer live
// here too.

#include <lua.hpp>

extern const luaL_Reg kPlayerLibrary[];

// SetPlayerSpeed holds the speed to 0 .. kMaxPlayerSpeed (m/s) and the
// jump strength to 0 .. kMaxJumpStrength.
constexpr float kMaxPlayerSpeed = 50.0f;
constexpr float kMaxJumpStrength = 10.0f;

int GetPlayerSpeed(lua_State* L);
int SetPlayerSpeed(lua_State* L);
int CreatePlayer(lua_State* L);
