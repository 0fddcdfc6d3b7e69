// Routes on the sample level's walk map (Data/maps/tworooms.wps, laid out
// by the walk-map tool as the build makes it), as a game script walks them:
// WPT.Load, PATH.GetShortest from a point to another, then each point
// PATH.GetNextPoint gives. No leg of a route, the first one from where the
// walker stands included, passes through the level: each is traced with
// WORLD.LineTraceFirstHit against the level's geometry in the physics world.
#include <string>

#include "tests/system/SampleGame.h"

namespace enginetest {
namespace {

class SampleRoutes : public SampleGameTest {};

// Points all over both rooms at the walk map's height (half a unit above
// the floor), a tenth of a unit or more from the walls, the pillar (x, z
// 3.5 .. 4.5) and the crates (x 13 .. 15, z 1 .. 2): ten thousand routes
// between them, by a fixed seed. Found so: a route from (3.93, 3.24) whose
// first point was the pillar's corner at (4.5, 4.5), across the pillar (the
// waypoints stood on its corners); and one from (8.51, 5.52), beside the
// doorway, whose first point was (7.5, 4.5) through the wall (the follower
// stepped past the first point, where the route turns into the doorway).
TEST_F(SampleRoutes, NoLegOfARouteOnTheWalkMapPassesThroughTheLevel) {
  ASSERT_TRUE(Run(R"lua(
    local function Free(x, z)
      local m = 0.1
      if not ((x > m and x < 8 - m) or (x > 8.2 + m and x < 16 - m)) then return false end
      if not (z > m and z < 8 - m) then return false end
      if x > 3.5 - m and x < 4.5 + m and z > 3.5 - m and z < 4.5 + m then return false end
      if x > 13 - m and x < 15 + m and z > 1 - m and z < 2 + m then return false end
      return true
    end
    -- A generator of its own (Park and Miller's, exact in Lua's numbers):
    -- math.random shares the C library's with the rest of the process.
    local state = 115
    local function Random()
      state = state * 16807 % 2147483647
      return state / 2147483647
    end
    local function Point()
      while true do
        local x, z = Random() * 16, Random() * 8
        if Free(x, z) then return x, z end
      end
    end
    WPT.Load("../Data/maps/tworooms.wps")
    local path = PATH.Create()
    local faults = {}
    RoutesFound = 0
    for route = 1, 10000 do
      local x0, z0 = Point()
      local x1, z1 = Point()
      if PATH.GetShortest(path, x0, 0.5, z0, x1, 0.5, z1) > 0 then
        RoutesFound = RoutesFound + 1
        local px, py, pz = x0, 0.5, z0
        local leg = 0
        while PATH.IsFinished(path) == 0 and leg < 200 do
          local x, y, z = PATH.GetNextPoint(path)
          leg = leg + 1
          if WORLD.LineTraceFirstHit(px, py, pz, x, y, z) then
            faults[#faults + 1] = string.format(
              "(%.2f, %.2f) to (%.2f, %.2f), leg %d: (%.2f, %.2f, %.2f) to (%.2f, %.2f, %.2f)",
              x0, z0, x1, z1, leg, px, py, pz, x, y, z)
          end
          px, py, pz = x, y, z
        end
      end
    end
    PATH.Release(path)
    RouteFaults = table.concat(faults, "\n")
  )lua"));
  EXPECT_EQ(LuaText("RouteFaults"), "") << "legs through the level";
  // (A start and a goal nearest to one waypoint have no route: a few in a
  // hundred.)
  EXPECT_GE(std::stoi(LuaText("RoutesFound")), 9500) << "routes between free points";
}

}  // namespace
}  // namespace enginetest
