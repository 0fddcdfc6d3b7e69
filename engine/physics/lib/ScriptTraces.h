#pragma once
// What the scripts' line traces answer (ENTITY.PO_LineTrace, WORLD.LineTrace
// and its kin), in one place.

#include <lua.hpp>

struct HitData;

// On a hit ten values: true, the distance, the hit point, the normal, the
// kit body as light user data and the hit entity's id (nil when the body
// has none); without one the single value false. Returns the count pushed.
int PushTraceResult(lua_State* L, bool found, const HitData& hit);
