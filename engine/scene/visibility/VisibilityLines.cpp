/*
 * Draws zone and anti-portal shapes in one colour: both functions set the shared render states
 * once, then issue one indexed draw for each shape that passes their filter.
 */
#include "scene/visibility/VisibilityLines.h"

#include "render/device/RenderDevice.h"
#include "render/lines/LineRender.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Zone.h"

namespace {

void BeginShapes(LineRender& lines, uint32_t colour) {
  lines.SetState(lines.device);
  lines.ApplyStates(LineRender::kTestColour, kBlendAdd, kCullCounterClockwise, colour);
}

}  // namespace

void DrawTranslucentZones(LineRender& lines, const DynamicArray<Zone*>& zones, uint32_t colour) {
  // Returning before BeginShapes means no render state is changed when nothing can be drawn.
  if (!lines.Ready()) return;
  BeginShapes(lines, colour);
  for (int z = 0; z < zones.Size(); ++z) {
    const Zone* zone = zones[z];
    if (!zone || !(zone->zoneFlags & Zone::kZoneHighlighted) || zone->triangles.Size() == 0)
      continue;
    lines.DrawIndexed(zone->points, zone->triangles);
  }
}

void DrawAntiPortals(LineRender& lines, const DynamicArray<AntiPortal*>& antiPortals,
                     uint32_t colour) {
  if (!lines.Ready()) return;
  BeginShapes(lines, colour);
  for (int i = 0; i < antiPortals.Size(); ++i) {
    const AntiPortal* antiPortal = antiPortals[i];
    // The null test must stay first, as the others read through the pointer; hull points without
    // triangles draw nothing.
    if (!antiPortal || antiPortal->disabled || antiPortal->hullTriangles.Size() == 0) continue;
    lines.DrawIndexed(antiPortal->hullPoints, antiPortal->hullTriangles);
  }
}
