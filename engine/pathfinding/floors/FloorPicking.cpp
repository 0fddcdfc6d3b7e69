// Walk-map floors in the editor: picking through a pixel and drawing.
#include <cfloat>

#include "pathfinding/drawing/PathDrawing.h"
#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "pathfinding/graph/RaySegment.h"
#include "render/device/RenderDevice.h"
#include "render/lines/LineRender.h"

// Shoots a pixel's ray at the triangles of each floor, passes the nearest floor's index on to the
// selection, and draws the floors in colours that show that selection.
int Pathfinder2FloorSet::Pick(const Viewport& viewport, int x, int y) const {
  Vector origin, direction;
  if (!raysegment::PixelRay(viewport, x, y, origin, direction)) return -1;
  int best = -1;
  float bestDistance = FLT_MAX;
  for (int f = 0; f < Count(); ++f) {
    const std::vector<Vector>& v = floors[size_t(f)].vertices;
    // Testing k + 2 against the size passes over one or two trailing vertices and needs no
    // unsigned subtraction that would wrap on an empty list.
    for (size_t k = 0; k + 2 < v.size(); k += 3) {
      const float t = raysegment::IntersectTriangle(origin, direction, v[k], v[k + 1], v[k + 2]);
      if (t >= 0.0f && t < bestDistance) {
        bestDistance = t;
        best = f;
      }
    }
  }
  return best;
}

void Pathfinder2FloorSet::SelectAtPoint(const Viewport& viewport, const int* pixel, bool select) {
  // A pixel that hits no floor gives -1, which SetSelected ignores, so the selection stays as it
  // was.
  if (pixel)
    SetSelected(Pick(viewport, pixel[0], pixel[1]), select);
  else
    SelectAll(select);
}

void Pathfinder2FloorSet::Draw(LineRender& lines) const {
  for (int f = 0; f < Count(); ++f) {
    const Pathfinder2Floor& floor = floors[size_t(f)];
    const uint32_t colour =
        IsSelected(f) ? 0xA00000u : (floor.contours.empty() ? 0xFFA0A0u : 0xA0A0FFu);
    DrawFloor(lines, floor, colour);
  }
}
