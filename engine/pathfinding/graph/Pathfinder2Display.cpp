// Pathfinder2: its drawing through the line renderer.
#include "pathfinding/graph/Pathfinder2.h"

#include <algorithm>

#include "pathfinding/drawing/PathDrawing.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/lines/LineRender.h"

// Steps the view distance by ten percent a call, growing to at most 1500 or shrinking to at least
// 10, and draws waypoints after calculating their borders, then floors; without EngineGraphics()
// the overload lacking a LineRender draws nothing.
void Pathfinder2::ChangeViewLimits(bool farther) {
  viewDistance = farther ? std::min(viewDistance * 1.1f, 1500.0f) : std::max(viewDistance * 0.9f, 10.0f);
}

void Pathfinder2::Render(LineRender& lines, int drawWaypoints, int drawFloors) {
  if (drawWaypoints) {
    CalculateBorders();
    DrawWaypointSet2(lines, *this);
  }
  if (drawFloors) floors.Draw(lines);
}

void Pathfinder2::Render(int drawWaypoints, int drawFloors) {
  if (EngineGraphics()) Render(EngineGraphics()->lines, drawWaypoints, drawFloors);
}
