#pragma once
// The pathfinders' walk maps and routes drawn through the line renderer
// (render/lines/LineRender.h): the editor's and the view's walk-map pass
// (Pathfinder::Render, Pathfinder2::Render) and R3D.DrawPath. Each draw
// sets the line renderer's common state and its own render states, draws
// with the identity world matrix (which stays set) and draws nothing while
// the renderer has no ring. Waypoint boxes have a half size of 0.1; routes
// are drawn 0.5 above their points. Main thread only, between BeginFrame
// and EndFrame.

#include <cstdint>

class LineRender;
class Pathfinder2;
class Pathfinder2Floor;
class WaypointGPath;
class WaypointPath;
class WaypointSet;

// A first-pathfinder waypoint set: each waypoint a filled box in four
// passes (blue: neither selected nor for all monsters; green: selected;
// dark red: for all monsters; red: both), then its connections as red
// lines in batches of the ring; no connections without a table. Depth
// tested and written.
void DrawWaypointSet(LineRender& lines, const WaypointSet& set);
// The second pathfinder's waypoints within its view distance of the active
// view's camera (on each axis, bounds included), each a filled box, then
// the connections leaving them as lines, in the pathfinder's colours:
// between sets, inside each other switched-on set (by set number mod 6),
// inside switched-off sets (only while it shows them), inside the current
// set, and last those with a selected end. Boxes: selected, else the
// current set, the set's own colour, or the switched-off colour while
// shown. Nothing without an active view.
void DrawWaypointSet2(LineRender& lines, const Pathfinder2& pathfinder);
// A leg of the first pathfinder (indices into the set) as a green line
// strip; nothing below two waypoints or when an index lies outside the
// set. A strip longer than the ring goes out in batches that share their
// end vertices.
void DrawWaypointPath(LineRender& lines, const WaypointSet& set, const WaypointPath& path);
// A follower's route (nothing unless it is active): its lookahead points,
// closed by its leg's next waypoint, in cyan; its leg; and the centres of
// the portals still to cross, in dark green.
void DrawGlobalWaypointPath(LineRender& lines, const WaypointGPath& path);
// The floor's triangle list in the colour, 0.1 above the floor, in batches
// of whole triangles; depth tested and written, back faces culled.
void DrawFloor(LineRender& lines, const Pathfinder2Floor& floor, uint32_t colour);
