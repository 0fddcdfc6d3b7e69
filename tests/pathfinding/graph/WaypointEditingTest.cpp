// The first pathfinder's editor operations: the set under the camera,
// picking and rectangle selection through a viewport, copying, moving and
// scaling the selection, floors, zone clean-up, the test grid and the
// search inside the current set.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pathfinding/floors/FloorBuilder.h"
#include "render/device/RenderDevice.h"
#include "tests/pathfinding/FirstPathfinderFixtures.h"

namespace {

// A 640 x 480 viewport whose camera stands at the eye looking along +z.
Viewport WaypointCameraAt(const Vector& eye) {
  Viewport viewport;
  viewport.width = viewport.deviceWidth = 640;
  viewport.height = viewport.deviceHeight = 480;
  viewport.view.m[3][0] = -eye.x;
  viewport.view.m[3][1] = -eye.y;
  viewport.view.m[3][2] = -eye.z;
  viewport.eye = eye;
  viewport.SetCameraToScreen(1.0f);
  return viewport;
}

std::vector<int> Selected(const WaypointSet& set) {
  std::vector<int> out;
  for (int i = 0; i < set.NumberOfWaypoints(); ++i)
    if (set.IsSelected(i)) out.push_back(i);
  return out;
}

// Two zones side by side along x (0..8 and 8..16, z 0..8) with a door at
// x = 8 between z 3 and 5.
struct TwoZones : ::testing::Test {
  TwoZones() {
    level.AddZone("left", Vector(0, 0, 0), Vector(8, 4, 8));
    level.AddZone("right", Vector(8, 0, 0), Vector(16, 4, 8));
    level.AddDoor("door", 8, 3, 5, 0, 1);
    level.pathfinder.CreateZoneSets();
  }
  WaypointSet& Left() { return *level.pathfinder.GetWaypointsInZone(0); }
  WaypointSet& Right() { return *level.pathfinder.GetWaypointsInZone(1); }
  ZonedLevel level;
};

TEST_F(TwoZones, TheEditorWorksOnTheSetOfTheZoneHoldingTheCamera) {
  Pathfinder& pathfinder = level.pathfinder;
  // No viewport: no camera, no current set.
  EXPECT_EQ(pathfinder.GetCurrentWaypointSet(), nullptr);
  const Viewport inRight = WaypointCameraAt(Vector(12, 2, 1));
  pathfinder.SetViewport(&inRight);
  ASSERT_EQ(pathfinder.GetCurrentWaypointSet(), &Right());
  EXPECT_EQ(pathfinder.AddWaypoint(Vector(12, 1, 4)), 0);
  EXPECT_EQ(Right().NumberOfWaypoints(), 1);
  EXPECT_EQ(Left().NumberOfWaypoints(), 0);

  // A camera outside every zone: every operation does nothing.
  const Viewport outside = WaypointCameraAt(Vector(40, 2, 1));
  pathfinder.SetViewport(&outside);
  EXPECT_EQ(pathfinder.GetCurrentWaypointSet(), nullptr);
  EXPECT_EQ(pathfinder.GetCurrentFloorSet(), nullptr);
  EXPECT_EQ(pathfinder.AddWaypoint(Vector(1, 1, 1)), -1);
  EXPECT_EQ(pathfinder.PickWaypoint(320, 240, 100), -1);
  const PixelRect all{0, 0, 640, 480};
  EXPECT_EQ(pathfinder.Selection(100, &all, 1), -1);
  EXPECT_EQ(pathfinder.Selection(100, nullptr, 1), -1);
  pathfinder.CopySelected();
  pathfinder.RemoveSelected();
  pathfinder.FloorSelection(nullptr, 1);
  WaypointPath path;
  const int target = 0;
  EXPECT_EQ(pathfinder.LocalGetShortestPath(0, &target, 1, nullptr, path), Pathfinder::kNoRoute);
  EXPECT_EQ(Right().NumberOfWaypoints(), 1);

  // A level without zones edits its default set.
  ZonedLevel open;
  EXPECT_EQ(open.pathfinder.GetCurrentWaypointSet(), open.pathfinder.GetWaypointsInZone(-1));
  open.pathfinder.Test_InitWithWaypointGrid(2);
  EXPECT_EQ(open.pathfinder.GetWaypointsInZone(-1)->NumberOfWaypoints(), 4);
  // The test grid is for levels without zones only.
  pathfinder.Test_InitWithWaypointGrid(2);
  EXPECT_EQ(Right().NumberOfWaypoints(), 1);
}

TEST_F(TwoZones, PickingAndRectangleSelectionGoThroughTheViewport) {
  const Viewport camera = WaypointCameraAt(Vector(4, 1, 1));
  level.pathfinder.SetViewport(&camera);
  Pathfinder& pathfinder = level.pathfinder;
  WaypointSet& set = Left();
  set.AddWaypoint(Vector(4, 1, 3));   // 0: the centre pixel
  set.AddWaypoint(Vector(4, 1, 6));   // 1: behind 0 on the same ray
  set.AddWaypoint(Vector(5, 1, 3));   // 2: right of 0
  set.AddWaypoint(Vector(4, 1, -2));  // 3: behind the camera
  // Both on the ray: the lower index wins; nothing within a tiny distance
  // away from every waypoint.
  EXPECT_EQ(pathfinder.PickWaypoint(320, 240, 0.5f), 0);
  EXPECT_EQ(pathfinder.PickWaypoint(0, 0, 0.5f), -1);
  // A point rectangle selects what it picks, and unselects it again.
  const PixelRect point{320, 240, 320, 240};
  EXPECT_EQ(pathfinder.Selection(0.5f, &point, 1), 0);
  EXPECT_EQ(Selected(set), (std::vector<int>{0}));
  EXPECT_EQ(pathfinder.Selection(0.5f, &point, 0), -1);
  EXPECT_TRUE(Selected(set).empty());
  // A rectangle around the centre: 0 and 1 project into it, 2 lands to
  // its right, 3 projects to its centre too but lies behind the camera.
  const PixelRect middle{300, 220, 340, 260};
  EXPECT_EQ(pathfinder.Selection(0, &middle, 1), 1);
  EXPECT_EQ(Selected(set), (std::vector<int>{0, 1}));
  const PixelRect wide{300, 220, 500, 260};
  EXPECT_EQ(pathfinder.Selection(0, &wide, 0), -1);
  EXPECT_TRUE(Selected(set).empty());
  EXPECT_EQ(pathfinder.Selection(0, nullptr, 1), 0);
  EXPECT_EQ(Selected(set).size(), 4u);
  pathfinder.InvertSelection();
  EXPECT_TRUE(Selected(set).empty());
}

TEST_F(TwoZones, TheSelectionIsCopiedMovedScaledAndRemoved) {
  const Viewport camera = WaypointCameraAt(Vector(4, 1, 1));
  level.pathfinder.SetViewport(&camera);
  Pathfinder& pathfinder = level.pathfinder;
  WaypointSet& set = Left();
  AddLine(set, {Vector(1, 0, 1), Vector(3, 0, 1), Vector(5, 0, 1)});
  set.SelectUnique(0);
  set.SelectUnique(2);
  pathfinder.CopySelected();
  ASSERT_EQ(set.NumberOfWaypoints(), 5);
  EXPECT_EQ(set[3], Vector(1.5f, 0, 1));
  EXPECT_EQ(set[4], Vector(5.5f, 0, 1));
  EXPECT_EQ(Selected(set), (std::vector<int>{3, 4}));
  EXPECT_EQ(level.pathfinder.GetWaypointPaths(0, 3), 0);
  EXPECT_FALSE(set.IsAllMonsters(3));

  pathfinder.DisplaceSelected(Vector(0, 1, 0));
  EXPECT_EQ(set[3], Vector(1.5f, 1, 1));
  pathfinder.ScaleSelected(Vector(1.5f, 1, 1), 2);
  EXPECT_EQ(set[3], Vector(1.5f, 1, 1));
  EXPECT_EQ(set[4], Vector(9.5f, 1, 1));
  pathfinder.SetSelectedAsForAllMonsters();
  EXPECT_TRUE(set.IsAllMonsters(4));
  pathfinder.SetSelectedAsForSmallMonstersOnly();
  EXPECT_FALSE(set.IsAllMonsters(4));

  // Moving waypoint 1 and recomputing keeps its connections' lengths true.
  pathfinder.MoveWaypoint(1, Vector(3, 0, 3), 1);
  int index;
  float length;
  level.pathfinder.GetWaypointPath(0, 0, 1, index, length);
  EXPECT_EQ(index, 1);
  EXPECT_FLOAT_EQ(length, std::sqrt(8.0f));

  pathfinder.RemoveSelected();
  EXPECT_EQ(set.NumberOfWaypoints(), 3);
  EXPECT_TRUE(Selected(set).empty());
  EXPECT_EQ(level.pathfinder.GetWaypointPaths(0, 1), 2);
}

TEST_F(TwoZones, WaypointsMoveToTheZoneTheyStandInAndAreCleanedOutsideTheirZone) {
  const Viewport camera = WaypointCameraAt(Vector(4, 1, 1));
  level.pathfinder.SetViewport(&camera);
  WaypointSet& left = Left();
  left.AddWaypoint(Vector(2, 1, 4));   // 0: inside
  left.AddWaypoint(Vector(8.5f, 1, 4));  // 1: beyond the door, within its reach
  left.AddWaypoint(Vector(12, 1, 4));  // 2: in the other zone
  left.AddWaypoint(Vector(30, 1, 4));  // 3: in no zone
  level.pathfinder.SelectWaypointsOutsideOfCurrentZone(1.0f);
  EXPECT_EQ(Selected(left), (std::vector<int>{2, 3}));
  // A margin that does not reach it leaves the waypoint by the door out.
  level.pathfinder.SelectWaypointsOutsideOfCurrentZone(0.25f);
  EXPECT_EQ(Selected(left), (std::vector<int>{1, 2, 3}));

  level.pathfinder.MoveSelectedToZoneTheyreIn();
  // 1 and 2 stand in the right zone; 3 in none stays.
  ASSERT_EQ(left.NumberOfWaypoints(), 2);
  EXPECT_EQ(left[1], Vector(30, 1, 4));
  ASSERT_EQ(Right().NumberOfWaypoints(), 2);
  EXPECT_EQ(Right()[0], Vector(12, 1, 4));
  EXPECT_EQ(Right()[1], Vector(8.5f, 1, 4));
  EXPECT_TRUE(Selected(Right()).empty());

  Right().AddWaypoint(Vector(2, 1, 2));
  level.pathfinder.RemoveWaypointsOutsideOfZones(0.5f);
  EXPECT_EQ(left.NumberOfWaypoints(), 1);
  EXPECT_EQ(Right().NumberOfWaypoints(), 2);
}

TEST_F(TwoZones, WaypointsAreLaidOnSelectedFloors) {
  const Viewport camera = WaypointCameraAt(Vector(4, 3, 0.5f));
  level.pathfinder.SetViewport(&camera);
  Pathfinder& pathfinder = level.pathfinder;
  // A floor of two triangles at y = 2 over x, z 2 .. 6.
  FloorBuilder builder;
  builder.AddFace(Vector(2, 2, 2), Vector(6, 2, 2), Vector(6, 2, 6), FloorBuilder::kWalkableAngle);
  builder.AddFace(Vector(2, 2, 2), Vector(6, 2, 6), Vector(2, 2, 6), FloorBuilder::kWalkableAngle);
  Left().floors = std::make_unique<Pathfinder2FloorSet>();
  ASSERT_TRUE(builder.BuildFloors(*Left().floors));
  ASSERT_EQ(pathfinder.GetCurrentFloorSet(), Left().GetFloorSet());

  // The floor under the pixel is picked; nothing is under the top left.
  const PixelRect corner{0, 0, 10, 10};
  pathfinder.FloorSelection(&corner, 1);
  EXPECT_TRUE(Left().GetFloorSet()->selection.empty());
  const Viewport above = [] {
    // Looking straight down from (4, 3.5, 4): the camera's z along world
    // -y, its y along world z.
    Viewport v = WaypointCameraAt(Vector(4, 3.5f, 4));
    v.view = render_detail::kIdentity;
    v.view.m[1][1] = 0;
    v.view.m[2][2] = 0;
    v.view.m[1][2] = -1;
    v.view.m[2][1] = 1;
    v.view.m[3][0] = -4;
    v.view.m[3][1] = -4;
    v.view.m[3][2] = 3.5f;
    v.SetCameraToScreen(1.0f);
    return v;
  }();
  pathfinder.SetViewport(&above);
  const PixelRect centre{320, 240, 330, 250};
  pathfinder.FloorSelection(&centre, 1);
  EXPECT_EQ(Left().GetFloorSet()->selection, (std::vector<int32_t>{0}));

  Left().AddWaypoint(Vector(3, 0, 3));  // over the floor
  Left().AddWaypoint(Vector(7, 0, 3));  // beside it
  pathfinder.SelectUnselectWaypointsOnSelectedFloors(1);
  EXPECT_EQ(Selected(Left()), (std::vector<int>{0}));
  pathfinder.WaypointSelectedSetClearAll(1);
  pathfinder.LevelWaypointsWithFloors(0.5f);
  EXPECT_EQ(Left()[0], Vector(3, 2.5f, 3));
  EXPECT_EQ(Left()[1], Vector(7, 0, 3));
  pathfinder.WaypointSelectedSetClearAll(0);
  pathfinder.AddGridOnSelectedFloors(2);
  EXPECT_EQ(Selected(Left()).size(), size_t(Left().NumberOfWaypoints() - 2));
  EXPECT_GT(Left().NumberOfWaypoints(), 2);
  for (int i : Selected(Left())) EXPECT_EQ(Left()[i].y, 2.0f);

  pathfinder.SelectUnselectFloorsOfAreaLowerHigherThan(0, 0, 1.0f);
  EXPECT_TRUE(Left().GetFloorSet()->selection.empty());
  pathfinder.FloorSelectedSetClearAll(1);
  pathfinder.RemoveSelectedFloors();
  EXPECT_EQ(Left().GetFloorSet()->Count(), 0);
}

TEST(WaypointEditing, TheTestGridJoinsNeighboursAndTheCurrentSetIsSearched) {
  ZonedLevel open;
  Pathfinder& pathfinder = open.pathfinder;
  pathfinder.Test_InitWithWaypointGrid(3);
  const WaypointSet& set = *pathfinder.GetWaypointsInZone(-1);
  ASSERT_EQ(set.NumberOfWaypoints(), 9);
  EXPECT_EQ(set.Form(), WaypointSet::kPackedTable);
  EXPECT_TRUE(Selected(set).empty());
  for (int i = 0; i < 9; ++i) {
    const int n = pathfinder.GetWaypointPaths(-1, i);
    EXPECT_GE(n, 3);
    EXPECT_LE(n, 8);
    EXPECT_FALSE(set.Connected(i, i));
  }
  // (0, 1, 0) to (2, 1, 2) across the diagonal.
  const int corner = set.GetWaypointIndex(Vector(2, 1, 2));
  WaypointPath path;
  EXPECT_FLOAT_EQ(pathfinder.LocalGetShortestPath(0, &corner, 1, GAStarDistanceHeuristic, path),
                  2 * std::sqrt(2.0f));
  EXPECT_EQ(path.Size(), 3);
}

}  // namespace
