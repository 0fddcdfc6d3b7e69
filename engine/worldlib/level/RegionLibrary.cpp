// REGION: the scripts' world regions.
#include "worldlib/level/RegionLibrary.h"

#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "world/registry/ScriptEntities.h"
#include "world/regions/WorldRegion.h"

namespace {

float Field(lua_State* L, int table, const char* key) {
  lua_getfield(L, table, key);
  const float value = lua_isnumber(L, -1) ? float(lua_tonumber(L, -1)) : 0.0f;
  lua_pop(L, 1);
  return value;
}

// The points table is refused whole (no region is built, the old one
// stays) when it holds more points than a region takes or an element that
// is not a table.
int BuildFromPoint(lua_State* L) {
  Entity* entity = ScriptEntity(L, 1, kEntityRegion);
  WorldRegion* region = entity ? entity->AsRegion() : nullptr;
  if (!region || !lua_istable(L, 2)) return 0;
  const int count = int(lua_objlen(L, 2));
  if (count > WorldRegion::kMaxPoints) {
    GEngineLog.Print("REGION.BuildFromPoint: %d points refused (at most %d)", count,
                     WorldRegion::kMaxPoints);
    return 0;
  }
  DynamicArray<Vector> points;
  for (int i = 1; i <= count; ++i) {
    lua_rawgeti(L, 2, i);
    const int point = lua_gettop(L);
    if (!lua_istable(L, point)) {
      lua_pop(L, 1);
      GEngineLog.Print("REGION.BuildFromPoint: point %d is not a table", i);
      return 0;
    }
    points.Add(Vector(Field(L, point, "X"), Field(L, point, "Y"), Field(L, point, "Z")));
    lua_pop(L, 1);
  }
  region->CreateRegionFromPoints(points, 1.0f);
  return 0;
}

}  // namespace

// lua library: The world regions' shapes. Their crossings reach the scripts as the messages
//   "REGION_ENTERED" and "REGION_LEFT" with the region's and the entity's ids.
const luaL_Reg kRegionLibrary[] = {
    // lua (id, points) -> nothing: Gives the region the volume of the convex hull of the points
    //   (a list of tables with X, Y and Z, a missing one 0); fewer than four points, a point
    //   that is not finite, or points in one plane make none (the old volume is gone either way;
    //   the log says why). A list of more than 4096 points, or holding something other than a
    //   table, is refused whole: the old volume stays and the log says why. An id that names no
    //   region, or points that are not a table, change nothing.
    {"BuildFromPoint", BuildFromPoint},
    {nullptr, nullptr},
};
