// The view's zone picture drawn through the line renderer, over the null
// renderer module from Bin/: the zones the visibility pass saw and the
// switched-on anti-portals, in batches of the ring.

#include <gtest/gtest.h>

#include <vector>

#include "scene/visibility/VisibilityLines.h"
#include "tests/support/LineRenderFixture.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Zone.h"

namespace {

class VisibilityLinesTest : public LineRenderFixture {};

TEST_F(VisibilityLinesTest, AZoneShapeLargerThanTheRingIsSplitAtWholeTriangles) {
  Zone zone;
  zone.zoneFlags |= Zone::kZoneHighlighted;
  for (int i = 0; i < 4; ++i) zone.points.Add(Vector(float(i), 1, 2));
  for (int t = 0; t < 342; ++t) {  // 1026 indices
    zone.triangles.Add(0);
    zone.triangles.Add(uint16_t(1 + t % 3));
    zone.triangles.Add(3);
  }
  Zone unseen;
  unseen.points = zone.points;
  unseen.triangles = zone.triangles;
  Zone empty;
  empty.zoneFlags |= Zone::kZoneHighlighted;
  DynamicArray<Zone*> zones;
  zones.Add(&unseen);
  zones.Add(&zone);
  zones.Add(&empty);
  DrawTranslucentZones(*lines, zones, 16);
  // Unseen zones and zones without triangles are left out.
  EXPECT_EQ(Draws(), (std::vector<Draw>{{kTriangleList, 0, 341}, {kTriangleList, 0, 1}}));
  EXPECT_EQ(lines->cursor, 3);

  // An index past the points ends the shape there.
  record->ClearLog();
  zone.triangles[4] = 9;
  DrawTranslucentZones(*lines, zones, 16);
  EXPECT_TRUE(Draws().empty());
}

TEST_F(VisibilityLinesTest, AntiPortalsAreDrawnWhileSwitchedOn) {
  AntiPortal on, off;
  for (AntiPortal* a : {&on, &off}) {
    a->hullPoints.Add(Vector(0, 0, 0));
    a->hullPoints.Add(Vector(1, 0, 0));
    a->hullPoints.Add(Vector(0, 1, 0));
    for (uint16_t i : {0, 1, 2}) a->hullTriangles.Add(i);
  }
  off.disabled = 1;
  DynamicArray<AntiPortal*> list;
  list.Add(&off);
  list.Add(&on);
  DrawAntiPortals(*lines, list, 0x101000);
  EXPECT_EQ(Draws(), (std::vector<Draw>{{kTriangleList, 0, 1}}));
  EXPECT_EQ(States().testFlags, kStateColorWrite);
  EXPECT_EQ(States().color, 0x101000u);
}

}  // namespace
