#pragma once
// The view's zone picture (View::RenderZones) drawn through the line
// renderer (render/lines/LineRender.h): the shapes of the zones the last
// visibility pass saw and of the anti-portals that occlude, added to the
// picture (additive blend, colour only, no depth test). The caller's world
// matrix stays; nothing is drawn while the renderer has no ring. A shape
// larger than the ring goes out in batches of whole triangles, and one
// whose triangles name a point it lacks is drawn only up to the batch
// holding that index. Main thread only, between BeginFrame and EndFrame.

#include <cstdint>

#include "core/base/DynamicArray.h"

class AntiPortal;
class LineRender;
class Zone;

// The zones highlighted by the last visibility pass (Zone::kZoneHighlighted)
// that have triangles; null entries are passed over.
void DrawTranslucentZones(LineRender& lines, const DynamicArray<Zone*>& zones, uint32_t colour);
// The switched-on anti-portals that have hull triangles; null entries are
// passed over.
void DrawAntiPortals(LineRender& lines, const DynamicArray<AntiPortal*>& antiPortals,
                     uint32_t colour);
