#pragma once
// The walk-map tool's layout: both pathfinders' walk maps of a level, laid
// out the way a level's designer lays them in the editor. Floors are built
// from the level meshes; waypoints stand on a grid over the large floors
// of the level (half a step in from whole multiples of the step), lifted a
// little above the floor, where they lie outside the level's solids (a
// point inside a box or pillar, seen from behind by the nearest triangle
// above and below it, gets no waypoint: 16 stood inside a pillar of 4 x 4
// units, a set of their own), keep clear of every face, edge and corner of
// the level (a grid point nearer to one than the clearance gets no
// waypoint: one on the corner of a pillar made at half units led routes
// through the pillar) and have head room; each is joined to its grid
// neighbours (along the axes and the diagonals) unless the segment between
// them passes through a level mesh. With zones, a waypoint belongs to the
// zone holding it (the first pathfinder's zone set, the second
// pathfinder's set of the same number); points in no zone are left out.
//
// Limits. The grid points of the level's floors (each floor once) are
// counted before any work: a level past the limit is refused with its
// count and the room whose floor takes it past, and nothing is written.
// The four files are written under names of their own beside their places
// and put in place once all are written and both pathfinders' structures
// hold: a run that fails leaves none of them, and the walk maps there
// before stay whole.
//
// Cost. It grows with the waypoints, not with their square nor with the
// level's meshes: every grid point is looked at once for both
// pathfinders, the questions about a point look only at the level's
// triangles in the columns around it (LevelTriangles.h), neighbours are
// looked for among the points near each (core/math/PointCells.h), and the
// connections of a set are added in one pass. A level four times larger
// takes about four times as long (bench/bench_walkmap.cpp).
//
// The first pathfinder then gets its portal nodes: the waypoints near each
// portal are copied into the sets of the other zones it joins, joined to
// their neighbours there the same way, and the nodes and portal matrices
// built again. The second pathfinder's automatic structures (the portals
// between its sets) are built when its walk map is saved.
//
// Files: <base>.wpm and <base>.flm (first pathfinder), <base>.wps and
// <base>.fls (second), written by the pathfinders' own writers.

#include <string>

class World;

namespace walkmaptool {

struct LayoutOptions {
  float step = 1.0f;          // grid spacing
  float lift = 0.5f;          // height of a waypoint above its floor
  float minFloorArea = 4.0f;  // smaller floors (tops of boxes) get no grid
  float portalReach = 1.0f;   // how far from a portal its waypoints stand
  // The free height a waypoint needs above it: a grid point with a level
  // mesh closer above (the floor under a crate, whose top is no floor of
  // the grid) gets no waypoint, where it would stand inside the crate as a
  // set of its own that nothing reaches.
  float headRoom = 1.0f;
  // How far a waypoint keeps from every face, edge and corner of the level
  // (below the lift, so the floor it stands on never counts).
  float clearance = 0.25f;
  // The grid points the floors of a level may take in all: a million, a
  // square kilometre at a step of 1 (a walk map of a million waypoints
  // takes about half a gigabyte and 15 to 20 s to lay out, and every route
  // search of the game then works over tables of that size).
  double maxGridPoints = 1.0e6;
};

// Lays out both pathfinders' walk maps in the loaded and initialised world
// (replacing what they held) and writes the four files. False, with a
// message and no file written, when floors cannot be built, their grids
// would take more points than the limit, a pathfinder's structure check
// fails, no waypoint could be placed or a file cannot be written.
bool WriteWalkMaps(World& world, const std::string& base, const LayoutOptions& options,
                   std::string& message);

// Loads the map pack into a world of its own and writes its walk maps
// beside it (the pack's name without ".mpk"). A pack that cannot be read
// (missing, damaged: the loader's log line says why) is refused as such.
bool WriteWalkMapsOfPack(const char* packPath, std::string& message);

}  // namespace walkmaptool
