/*
 * Draws waypoint sets, routes and floors as coloured boxes, lines and triangles through a
 * LineRender. Each function returns early when the renderer is not ready, then sets the device
 * state and an identity world matrix, as the points are already in world space. Geometry is
 * gathered into a vector first and sent in one call per colour, because the colour is part of the
 * applied state. DrawGlobalWaypointPath reuses DrawWaypointPath for its current leg, and nothing
 * here changes the sets or paths it is given.
 */
#include "pathfinding/drawing/PathDrawing.h"

#include <vector>

#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/graph/WaypointSet.h"
#include "pathfinding/route/WaypointGPath.h"
#include "render/device/RenderDevice.h"
#include "render/lines/LineRender.h"

namespace {

// Half the side of a waypoint's box, so each box is 0.2 across and centred on its waypoint.
const Vector kHalfBox(0.1f, 0.1f, 0.1f);
// Raises routes above the waypoints they run through.
const Vector kRouteLift(0, 0.5f, 0);

// The common state, the identity world matrix and opaque, depth-written
// lines of the colour.
void BeginLines(LineRender& lines, uint32_t colour) {
  lines.SetState(lines.device);
  lines.ApplyStates(LineRender::kTestDepthWrite, kBlendNone, kCullCounterClockwise, colour);
  lines.device->SetWorldMatrix(&render_detail::kIdentity);
}

}  // namespace

void DrawWaypointSet(LineRender& lines, const WaypointSet& set) {
  if (!lines.Ready()) return;
  lines.SetState(lines.device);
  lines.device->SetWorldMatrix(&render_detail::kIdentity);
  // The boxes in four passes: neither selected nor for all monsters, only
  // selected, only for all monsters, both.
  constexpr uint32_t kBoxColours[4] = {0x000000FFu, 0x0000FF00u, 0x00A00000u, 0x00FF0000u};
  // The selected flag counts 1 and the all-monsters flag 2, so a waypoint with both gives 3 and is
  // drawn in the last pass. The sum matches exactly one pass, so no box is drawn twice.
  for (int pass = 0; pass < 4; ++pass)
    for (int i = 0; i < set.NumberOfWaypoints(); ++i)
      if ((set.IsSelected(i) ? 1 : 0) + (set.IsAllMonsters(i) ? 2 : 0) == pass)
        lines.DrawFilledBox(BoundingBox(set[i] - kHalfBox, set[i] + kHalfBox), kBoxColours[pass],
                            true);

  // The connections, one segment per stored one.
  lines.ApplyStates(LineRender::kTestDepthWrite, kBlendNone, kCullCounterClockwise, 0x00FF0000u);
  // Without a table there are no connections to walk; the boxes are already drawn by now.
  if (set.Form() == WaypointSet::kNoTable) return;
  std::vector<Vector> segments;
  for (int i = 0; i < set.NumberOfWaypoints(); ++i) {
    // The cursor carries the walk through one waypoint's connections and must start at 0 for each;
    // a negative result ends the walk.
    int cursor = 0;
    float length;
    for (int j; (j = set.GetNextAvailableFrom(i, cursor, length)) >= 0;) {
      segments.push_back(set[i]);
      segments.push_back(set[j]);
    }
  }
  lines.DrawList(kLineList, 2, segments.data(), int(segments.size()));
}

void DrawWaypointSet2(LineRender& lines, const Pathfinder2& pathfinder) {
  Vector eye;
  if (!lines.Ready() || !lines.CameraPosition(eye)) return;
  lines.SetState(lines.device);
  lines.device->SetWorldMatrix(&render_detail::kIdentity);
  const float reach = pathfinder.GetViewLimits();
  // A cube around the camera, not a sphere: a waypoint in its corner is farther away than reach
  // and is still collected.
  const BoundingBox near(eye - Vector(reach, reach, reach), eye + Vector(reach, reach, reach));
  const DynamicArray<Waypoint2>& waypoints = pathfinder.GetWaypoints();
  const int current = pathfinder.GetCurrentSet();
  const bool showOff = pathfinder.GetShowDisabled();
  // Six colours shared by all sets: set 8 takes the same one as set 2.
  const auto setColour = [&](int set) {
    return pathfinder.GetColour(Pathfinder2::Colour(Pathfinder2::kColourSet1 + set % 6));
  };

  std::vector<int> collected;
  for (int i = 0; i < waypoints.Size(); ++i)
    if (near.Contains(waypoints[i].pos)) collected.push_back(i);

  // Selection wins over everything, even in a disabled set. Next come enabled sets, with the
  // current one in its own colour. Waypoints of disabled sets are skipped unless they are to be
  // shown.
  for (int i : collected) {
    const Waypoint2& w = waypoints[i];
    uint32_t colour;
    if (w.Has(kWaypointSelected))
      colour = pathfinder.GetColour(Pathfinder2::kColourSelected);
    else if (pathfinder.SetEnabled(w.set))
      colour =
          w.set == current ? pathfinder.GetColour(Pathfinder2::kColourChosenSet) : setColour(w.set);
    else if (showOff)
      colour = pathfinder.GetColour(Pathfinder2::kColourDisabled);
    else
      continue;
    lines.DrawFilledBox(BoundingBox(w.pos - kHalfBox, w.pos + kHalfBox), colour, true);
  }

  // The connections of the collected waypoints, one pass per colour.
  const int32_t* targets = pathfinder.GetConnectionTargets();
  const int connections = pathfinder.GetConnectionCount();
  std::vector<Vector> segments;
  // Gathers the segments for which wanted holds and draws them in one call. Only the starting
  // waypoint has to be near the camera, so a line may run out of the cube, while one that starts
  // outside it is not drawn from that end. The vector is shared by the passes and so is cleared
  // first.
  const auto pass = [&](uint32_t colour, auto&& wanted) {
    segments.clear();
    for (int i : collected) {
      const Waypoint2& from = waypoints[i];
      // Skips a waypoint whose range leaves the connection array: with 100 connections, first 90
      // and count 20 fail because 20 > 10. Subtracting rather than adding first and count keeps
      // the test from overflowing.
      if (from.first < 0 || from.count <= 0 || from.count > connections - from.first) continue;
      for (int k = from.first; k < from.first + from.count; ++k) {
        const int j = targets[k];
        if (j < 0 || j >= waypoints.Size()) continue;
        const Waypoint2& to = waypoints[j];
        if (!wanted(from, to, from.Has(kWaypointSelected) || to.Has(kWaypointSelected))) continue;
        segments.push_back(from.pos);
        segments.push_back(to.pos);
      }
    }
    if (segments.empty()) return;
    lines.ApplyStates(LineRender::kTestDepthWrite, kBlendNone, kCullCounterClockwise, colour);
    lines.DrawList(kLineList, 2, segments.data(), int(segments.size()));
  };
  // Links between two sets. Those touching a selected waypoint are left to the last pass.
  pass(pathfinder.GetColour(Pathfinder2::kColourBorder),
       [](const Waypoint2& a, const Waypoint2& b, bool selected) {
         return a.set != b.set && !selected;
       });
  // One pass per shared colour: o = 2 takes sets 2, 8, 14 and so on. The current set is left out
  // because it has its own pass below.
  for (int o = 0; o < 6; ++o)
    pass(pathfinder.GetColour(Pathfinder2::Colour(Pathfinder2::kColourSet1 + o)),
         [&](const Waypoint2& a, const Waypoint2& b, bool selected) {
           return a.set == b.set && a.set % 6 == o && a.set != current &&
                  pathfinder.SetEnabled(a.set) && !selected;
         });
  if (showOff)
    pass(pathfinder.GetColour(Pathfinder2::kColourDisabled),
         [&](const Waypoint2& a, const Waypoint2& b, bool) {
           return a.set == b.set && !pathfinder.SetEnabled(a.set);
         });
  pass(pathfinder.GetColour(Pathfinder2::kColourChosenSet),
       [&](const Waypoint2& a, const Waypoint2& b, bool selected) {
         return a.set == current && b.set == current && !selected;
       });
  // One selected end is enough, so this shows the links from a selected waypoint as well as those
  // leading to it.
  pass(pathfinder.GetColour(Pathfinder2::kColourSelected),
       [](const Waypoint2&, const Waypoint2&, bool selected) { return selected; });
}

void DrawWaypointPath(LineRender& lines, const WaypointSet& set, const WaypointPath& path) {
  // A single point makes no segment.
  if (!lines.Ready() || path.Size() < 2) return;
  std::vector<Vector> points;
  points.reserve(size_t(path.Size()));
  for (int index : path.indices) {
    // A path left over from an edited set draws nothing.
    if (!set.Valid(index)) return;
    points.push_back(set[index] + kRouteLift);
  }
  BeginLines(lines, 0x0000FF00u);
  lines.DrawStrip(points.data(), int(points.size()));
}

// Up to three strips: the lookahead points, the current leg and the chain of portals. Each is
// drawn only if its data is there, so a missing leg does not hide the portals.
void DrawGlobalWaypointPath(LineRender& lines, const WaypointGPath& path) {
  if (!lines.Ready() || !path.Active()) return;
  const Pathfinder* pathfinder = path.GetPathfinder();
  const WaypointSet* legSet =
      pathfinder ? pathfinder->GetWaypointsInZone(path.GetCurrentZone()) : nullptr;
  const WaypointPath* leg = path.GetLeg();

  const std::vector<Vector>& ahead = path.GetLookahead();
  if (!ahead.empty()) {
    std::vector<Vector> points;
    points.reserve(ahead.size() + 1);
    for (const Vector& p : ahead) points.push_back(p + kRouteLift);
    // Closed by the leg's next waypoint; the last point again when there
    // is none (or it stands at the origin).
    const int next = leg && !leg->Empty() ? leg->PeekNextIndex() : -1;
    const Vector end = legSet && legSet->Valid(next) ? (*legSet)[next] : Vector(0, 0, 0);
    // points.back() already carries the lift and end does not, so only end is raised. Repeating
    // the last point also gives a lone lookahead point the second one a strip needs.
    points.push_back(end == Vector(0, 0, 0) ? points.back() : end + kRouteLift);
    BeginLines(lines, 0x0000FFFFu);
    lines.DrawStrip(points.data(), int(points.size()));
  }
  if (leg && legSet) DrawWaypointPath(lines, *legSet, *leg);

  const std::vector<int>& portals = path.GetPortalPath();
  if (pathfinder && portals.size() >= 2) {
    std::vector<Vector> points;
    // Portals without a node are left out and the strip joins their neighbours directly, so the
    // number of points has to be checked again afterwards.
    for (int node : portals)
      if (const PathfinderPortalNode* n = pathfinder->GetNodeForPortal(node))
        points.push_back(pathfinder->PortalCentre(*n));
    if (points.size() < 2) return;
    BeginLines(lines, 0x0000A000u);
    lines.DrawStrip(points.data(), int(points.size()));
  }
}

// The vertices are read as a triangle list, three to a triangle, so fewer than three draw nothing.
void DrawFloor(LineRender& lines, const Pathfinder2Floor& floor, uint32_t colour) {
  if (!lines.Ready() || floor.vertices.size() < 3) return;
  lines.SetState(lines.device);
  lines.device->SetWorldMatrix(&render_detail::kIdentity);
  lines.ApplyStates(LineRender::kTestDepthWrite, kBlendNone, kCullCounterClockwise, colour);
  // A hair above the level's floor, so the two do not fight for depth.
  std::vector<Vector> raised(floor.vertices.begin(), floor.vertices.end());
  for (Vector& v : raised) v.y += 0.1f;
  lines.DrawList(kTriangleList, 3, raised.data(), int(raised.size()));
}
