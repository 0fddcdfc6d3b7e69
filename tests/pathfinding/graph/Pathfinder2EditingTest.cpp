// The second pathfinder's editor operations: picking and rectangle
// selection through synthetic viewports, selections and sets, edits of the
// selection, connecting, undo of displacements and the scripts' colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/script/Script.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/graph/RaySegment.h"
#include "render/device/RenderDevice.h"
#include "tests/pathfinding/PathfindingFixtures.h"

namespace {

// A 640 x 480 viewport whose camera stands at the eye looking along +z.
Viewport CameraAt(const Vector& eye) {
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

std::vector<int> Selected(const Pathfinder2& graph) {
  std::vector<int> out;
  for (int i = 0; i < graph.GetWaypointCount(); ++i)
    if (graph[i].Has(kWaypointSelected)) out.push_back(i);
  return out;
}

std::vector<int> Sets(const Pathfinder2& graph) {
  std::vector<int> out;
  for (int i = 0; i < graph.GetWaypointCount(); ++i) out.push_back(graph[i].set);
  return out;
}

// Sets 0 .. sets-1 exist (enabled), the current set is 0.
void MakeSets(Pathfinder2& graph, int sets) {
  graph.SetCurrentSet(graph.GetSetCount());
  while (graph.GetSetCount() < sets) {
    graph.GetValidCurrentSet();
    graph.SetCurrentSet(graph.GetSetCount());
  }
  graph.SetCurrentSet(0);
}

float LengthOf(const Pathfinder2& graph, int from, int to) {
  for (int n = 0; n < graph.GetWaypointPaths(from); ++n) {
    int target;
    float length;
    graph.GetWaypointPath(from, n, target, length);
    if (target == to) return length;
  }
  return -1;
}

TEST(Pathfinder2Picking, ThePickFollowsTheLineThroughThePixelAndSkipsDisabledSets) {
  Pathfinder2 graph;
  MakeSets(graph, 2);
  const Viewport camera = CameraAt(Vector(0, 0, -10));
  AddAt(graph, 0, 0, 0);        // the screen's centre
  AddAt(graph, 0, 0, 10, 1);    // behind it on the same line, set 1
  AddAt(graph, 3, 0, 0);        // off to the right
  // Equal distances: the lower index wins.
  EXPECT_EQ(graph.PickWaypoint(camera, 320, 240, 0.5f, false), 0);
  // Nothing within the distance.
  EXPECT_EQ(graph.PickWaypoint(camera, 20, 20, 0.5f, false), -1);
  graph.EnableSet(0, false);
  EXPECT_EQ(graph.PickWaypoint(camera, 320, 240, 0.5f, false), 1);
  graph.EnableSet(1, false);
  EXPECT_EQ(graph.PickWaypoint(camera, 320, 240, 0.5f, false), -1);
  EXPECT_EQ(graph.PickWaypoint(camera, 320, 240, 0.5f, true), 0);
  // A viewport without a size picks nothing.
  EXPECT_EQ(graph.PickWaypoint(Viewport(), 320, 240, 100, true), -1);
}

TEST(Pathfinder2Picking, RectangleSelectionTakesThePointsInFrontOfTheCameraInsideIt) {
  Pathfinder2 graph;
  const Viewport camera = CameraAt(Vector(0, 0, -10));
  AddAt(graph, 0, 0, 0);     // pixel (320, 240)
  AddAt(graph, -2, 0, 0);    // left of the centre
  AddAt(graph, 0, 0, -20);   // behind the camera: its projection falls inside too
  AddAt(graph, 100, 0, 0);   // far off screen
  const PixelRect everything{0, 0, 640, 480};
  EXPECT_EQ(graph.Selection(camera, 0.5f, &everything, true), 1);
  EXPECT_EQ(Selected(graph), (std::vector<int>{0, 1}));

  // Right and bottom edges are outside; the centre pixel is 320, 240.
  const PixelRect leftHalf{0, 0, 320, 480};
  EXPECT_EQ(graph.Selection(camera, 0.5f, &leftHalf, false), -1);
  EXPECT_EQ(Selected(graph), (std::vector<int>{0}));

  // A rectangle of no size picks; over nothing it gives -1 and selects
  // nothing.
  graph.Select_All(false);
  const PixelRect centre{320, 240, 320, 240}, corner{5, 5, 5, 5};
  EXPECT_EQ(graph.Selection(camera, 0.5f, &corner, true), -1);
  EXPECT_TRUE(Selected(graph).empty());
  EXPECT_EQ(graph.Selection(camera, 0.5f, &centre, true), 0);
  EXPECT_EQ(Selected(graph), (std::vector<int>{0}));
  EXPECT_EQ(graph.Selection(camera, 0.5f, &centre, false), -1);
  EXPECT_TRUE(Selected(graph).empty());

  // No rectangle: all or none.
  EXPECT_EQ(graph.Selection(camera, 0.5f, nullptr, true), 0);
  EXPECT_EQ(Selected(graph).size(), 4u);
  EXPECT_EQ(graph.Selection(camera, 0.5f, nullptr, false), -1);
  EXPECT_TRUE(Selected(graph).empty());

  // A waypoint of a disabled set found in the rectangle is still the result.
  Pathfinder2 disabled;
  MakeSets(disabled, 2);
  AddAt(disabled, 0, 0, 0, 1);
  disabled.EnableSet(1, false);
  EXPECT_EQ(disabled.Selection(camera, 0.5f, &everything, true), 0);
  EXPECT_TRUE(Selected(disabled).empty());
  // An empty graph.
  Pathfinder2 empty;
  EXPECT_EQ(empty.Selection(camera, 0.5f, &everything, true), -1);
}

TEST(Pathfinder2Selection, SelectingKeepsToEnabledSetsAndEmptiesTheUndoList) {
  Pathfinder2 graph;
  MakeSets(graph, 3);
  for (int s : {0, 1, 1, 2}) AddAt(graph, float(graph.GetWaypointCount()), 0, 0, s);
  graph.EnableSet(1, false);
  const auto withUndo = [&] {
    graph.Select_All(false);
    graph.Select(0, true);
    graph.Selected_Displace(Vector(0, 0, 0));
    graph[0].SetFlag(kWaypointSelected, false);
    ASSERT_EQ(graph.GetUndoList().Size(), 1);
  };

  withUndo();
  graph.Select(1, true);  // set 1 is disabled
  EXPECT_TRUE(Selected(graph).empty());
  EXPECT_EQ(graph.GetUndoList().Size(), 0);

  withUndo();
  graph.Select_AllInSet(true, 1);  // a disabled set: nothing at all
  EXPECT_TRUE(Selected(graph).empty());
  EXPECT_EQ(graph.GetUndoList().Size(), 1);
  graph.Select_AllInSet(true, 2);
  EXPECT_EQ(Selected(graph), (std::vector<int>{3}));
  EXPECT_EQ(graph.GetUndoList().Size(), 0);

  graph.Select_All(true);
  EXPECT_EQ(Selected(graph), (std::vector<int>{0, 3}));
  graph[1].SetFlag(kWaypointSelected, true);  // selected before its set went off
  graph.Select(3, false);
  graph.Select_Invert();
  EXPECT_EQ(Selected(graph), (std::vector<int>{3}));

  // Waypoints without connections; with no connections at all, every
  // enabled one.
  graph.Select_All(false);
  graph.Select_NotConnectedToAnything();
  EXPECT_EQ(Selected(graph), (std::vector<int>{0, 3}));
  graph.Select_All(false);
  Link(graph, 0, 3);
  graph.EnableSet(1, true);
  graph.Select_NotConnectedToAnything();
  EXPECT_EQ(Selected(graph), (std::vector<int>{1, 2}));
}

TEST(Pathfinder2Selection, WaypointsOnSelectedFloorsAreSelected) {
  Pathfinder2 graph;
  Pathfinder2Floor floor;
  floor.vertices = {Vector(0, 0, 0), Vector(4, 0, 0), Vector(0, 0, 4)};
  FloorContour contour;
  contour.points = floor.vertices;
  contour.orientation = true;  // an outer boundary
  floor.contours.push_back(contour);
  graph.GetFloors().floors.push_back(floor);
  AddAt(graph, 1, 0, 1);
  AddAt(graph, 5, 0, 5);
  graph.Select_OnSelectedFloors(true);  // no floor selected
  EXPECT_TRUE(Selected(graph).empty());
  graph.GetFloors().SetSelected(0, true);
  graph.Select_OnSelectedFloors(true);
  EXPECT_EQ(Selected(graph), (std::vector<int>{0}));
  graph.Select_OnSelectedFloors(false);
  EXPECT_TRUE(Selected(graph).empty());
}

TEST(Pathfinder2Sets, SwitchingPickingAndCreatingSets) {
  Pathfinder2 graph;
  MakeSets(graph, 2);
  const Viewport camera = CameraAt(Vector(0, 0, -10));
  AddAt(graph, 0, 0, 0, 1);
  AddAt(graph, 3, 0, 0, 0);
  graph.Select_All(true);
  graph.SetCurrentSet(1);

  // Switching off the picked waypoint's set unselects it; it was current.
  graph.SwitchSetEnabling(camera, 320, 240, 0.5f);
  EXPECT_FALSE(graph.SetEnabled(1));
  EXPECT_EQ(Selected(graph), (std::vector<int>{1}));
  EXPECT_EQ(graph.GetCurrentSet(), 2);
  // Picking among all sets switches it back on; nothing picked, nothing.
  graph.SwitchSetEnabling(camera, 320, 240, 0.5f);
  EXPECT_TRUE(graph.SetEnabled(1));
  graph.SwitchSetEnabling(camera, 5, 5, 0.5f);
  EXPECT_TRUE(graph.SetEnabled(0) && graph.SetEnabled(1));

  graph.FastPickCurrentSet(camera, 320, 240, 0.5f);
  EXPECT_EQ(graph.GetCurrentSet(), 1);
  graph.FastPickCurrentSet(camera, 5, 5, 0.5f);
  EXPECT_EQ(graph.GetCurrentSet(), graph.GetSetCount());

  // The set count stands for a set created on demand.
  EXPECT_EQ(graph.GetValidCurrentSet(), 2);
  EXPECT_EQ(graph.GetSetCount(), 3);
  EXPECT_TRUE(graph.SetEnabled(2));
  EXPECT_EQ(graph.GetValidCurrentSet(), 2);
  EXPECT_EQ(graph.GetSetCount(), 3);

  graph.Select_All(false);
  graph.Select(1, true);
  graph.GetCurrentSetFromSelected();
  EXPECT_EQ(graph.GetCurrentSet(), 0);
  graph.Select_All(true);
  graph.GetCurrentSetFromSelected();  // the selection spans sets
  EXPECT_EQ(graph.GetCurrentSet(), graph.GetSetCount());

  // Everything off: nothing selected, a set not yet created is current.
  graph.EnableSets(false);
  EXPECT_TRUE(Selected(graph).empty());
  EXPECT_FALSE(graph.SetEnabled(0) || graph.SetEnabled(1) || graph.SetEnabled(2));
  EXPECT_EQ(graph.GetCurrentSet(), graph.GetSetCount());
  graph.EnableSets(true);
  EXPECT_TRUE(graph.SetEnabled(0) && graph.SetEnabled(1) && graph.SetEnabled(2));
}

TEST(Pathfinder2Sets, TheSetNumbersRunOutAtTheTwelveBitField) {
  Pathfinder2 graph;
  MakeSets(graph, Pathfinder2::kMaxSets);
  ASSERT_EQ(graph.GetSetCount(), Pathfinder2::kMaxSets);
  AddAt(graph, 0, 0, 0, 7);
  graph.Select_All(true);
  graph.MakeNewSetFromSelected();  // no number left: nothing
  EXPECT_EQ(graph[0].set, 7);
  graph.SetCurrentSet(graph.GetSetCount());
  // No set 4096 (it would wrap to 0): the last set takes the waypoints.
  EXPECT_EQ(graph.GetValidCurrentSet(), Pathfinder2::kMaxSets - 1);
  graph.Selected_MoveToCurrentSet();
  EXPECT_EQ(graph[0].set, Pathfinder2::kMaxSets - 1);
  EXPECT_TRUE(graph.CheckStructure());
}

TEST(Pathfinder2Sets, MovingWaypointsBetweenSets) {
  Pathfinder2 graph;
  MakeSets(graph, 5);
  // 0, 1 in set 4; 2 in set 2; 3 in set 2; 4 in set 0.
  for (int s : {4, 4, 2, 2, 0}) AddAt(graph, float(graph.GetWaypointCount()), 0, 0, s);

  graph.Select(0, true);
  graph.MergeSetsFromSelected();  // one entry: nothing
  EXPECT_EQ(Sets(graph), (std::vector<int>{4, 4, 2, 2, 0}));
  graph.Select(2, true);
  graph.MergeSetsFromSelected();
  EXPECT_EQ(Sets(graph), (std::vector<int>{4, 4, 4, 4, 0}));
  EXPECT_FALSE(graph.BordersValid());

  graph.Select_All(false);
  graph.Select(4, true);
  graph.MakeNewSetFromSelected();
  EXPECT_EQ(Sets(graph), (std::vector<int>{4, 4, 4, 4, 5}));
  EXPECT_EQ(graph.GetSetCount(), 6);
  EXPECT_EQ(graph.GetCurrentSet(), 0);

  graph.SetCurrentSet(1);
  graph.Selected_MoveToCurrentSet();
  EXPECT_EQ(Sets(graph), (std::vector<int>{4, 4, 4, 4, 1}));
}

TEST(Pathfinder2Sets, ExpandingAndContractingTheCurrentSet) {
  // A line 0 - 1 - 2 - 3 - 4: waypoints 0, 1 in set 0, 2 in set 1, 3, 4 in
  // set 2.
  const auto line = [](Pathfinder2& graph) {
    MakeSets(graph, 3);
    for (int s : {0, 0, 1, 2, 2}) AddAt(graph, float(graph.GetWaypointCount()), 0, 0, s);
    for (int i = 0; i < 4; ++i) Link(graph, i, i + 1);
  };
  Pathfinder2 expand;
  line(expand);
  expand.SetCurrentSet(1);
  expand.ExpandCurrentSet();
  // 1 and 3 join set 1; the sets are then renumbered in order of waypoints.
  EXPECT_EQ(expand[1].set, expand[2].set);
  EXPECT_EQ(expand[3].set, expand[2].set);
  EXPECT_NE(expand[0].set, expand[1].set);
  EXPECT_NE(expand[4].set, expand[3].set);
  EXPECT_TRUE(expand.CheckStructure());

  Pathfinder2 contract;
  line(contract);
  contract.SetCurrentSet(1);
  contract.ContractCurrentSet();
  // Waypoint 2's first connection leads to 1, in set 0.
  EXPECT_EQ(contract[2].set, contract[1].set);
  EXPECT_NE(contract[3].set, contract[2].set);
  EXPECT_TRUE(contract.CheckStructure());
}

TEST(Pathfinder2Sets, RandomizingRenumbersTheSetsWithTheirFlags) {
  Pathfinder2 single;
  AddAt(single, 0, 0, 0);
  AddAt(single, 1, 0, 0);
  Link(single, 0, 1);
  single.GenerateAutomaticStructures();
  ASSERT_TRUE(single.AutomaticPresent());
  single.RandomizeSets();
  EXPECT_FALSE(single.AutomaticPresent());
  EXPECT_EQ(Sets(single), (std::vector<int>{0, 0}));

  Pathfinder2 graph;
  MakeSets(graph, 6);
  for (int s = 0; s < 6; ++s) AddAt(graph, float(s), 0, 0, s);
  graph.EnableSet(3, false);
  graph.SetCurrentSet(3);
  graph.RandomizeSets();
  std::vector<int> sets = Sets(graph);
  const int moved3 = sets[3];
  std::sort(sets.begin(), sets.end());
  EXPECT_EQ(sets, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // Set 3's flag and the current set went where set 3 went.
  EXPECT_EQ(graph.GetCurrentSet(), moved3);
  for (int s = 0; s < 6; ++s) EXPECT_EQ(graph.SetEnabled(s), s != moved3) << s;
}

TEST(Pathfinder2Edits, DisplacementsAreUndoneToTheirFirstPositions) {
  Pathfinder2 graph;
  AddAt(graph, 0, 0, 0);
  AddAt(graph, 1, 0, 0);
  AddAt(graph, 5, 0, 0);
  Link(graph, 0, 1);
  graph.Select(0, true);
  graph.Select(1, true);
  graph.Selected_Displace(Vector(0, 2, 0));
  graph.Selected_Displace(Vector(0, 0, 3));
  EXPECT_EQ(graph[0].pos, Vector(0, 2, 3));
  EXPECT_EQ(graph[2].pos, Vector(5, 0, 0));
  EXPECT_FALSE(graph.IsSorted());
  // Lengths wait for a recalculation.
  EXPECT_FLOAT_EQ(LengthOf(graph, 0, 1), 1.0f);
  ASSERT_EQ(graph.GetUndoList().Size(), 2);
  graph.Selected_Displace(Vector(1, 0, 0));
  graph.Selected_Recalculate();
  EXPECT_FLOAT_EQ(LengthOf(graph, 0, 1), 1.0f);

  graph.ClearUndo(1);
  graph.ApplyUndo();
  EXPECT_EQ(graph[0].pos, Vector(0, 0, 0));
  EXPECT_EQ(graph[1].pos, Vector(2, 2, 3));
  EXPECT_FLOAT_EQ(LengthOf(graph, 0, 1), (Vector(2, 2, 3)).Length());
  EXPECT_FLOAT_EQ(LengthOf(graph, 1, 0), (Vector(2, 2, 3)).Length());
  EXPECT_EQ(graph.GetUndoList().Size(), 0);

  // An entry naming a waypoint that has gone is skipped.
  graph.MakeUndo(7, Vector(9, 9, 9));
  graph.MakeUndo(2, Vector(4, 0, 0));
  graph.MakeUndo(2, Vector(8, 0, 0));
  graph.ApplyUndo();
  EXPECT_EQ(graph[2].pos, Vector(4, 0, 0));
  EXPECT_EQ(graph.GetWaypointCount(), 3);
}

TEST(Pathfinder2Edits, ScalingRemovingAndCopyingTheSelection) {
  Pathfinder2 graph;
  MakeSets(graph, 2);
  AddAt(graph, 2, 0, 0);
  AddAt(graph, 4, 0, 2);
  AddAt(graph, 9, 9, 9);
  Link(graph, 0, 1);
  graph.Select(0, true);
  graph.Select(1, true);
  graph.Selected_Displace(Vector(0, 0, 0));
  graph.Selected_Scale(Vector(2, 0, 0), 0.5f);
  EXPECT_EQ(graph[0].pos, Vector(2, 0, 0));
  EXPECT_EQ(graph[1].pos, Vector(3, 0, 1));
  EXPECT_EQ(graph.GetUndoList().Size(), 0);

  // Copies go into the current set, unconnected, with only they selected.
  graph.SetCurrentSet(1);
  graph.Selected_Copy(Vector(0, 1, 0));
  ASSERT_EQ(graph.GetWaypointCount(), 5);
  EXPECT_EQ(Selected(graph), (std::vector<int>{3, 4}));
  EXPECT_EQ(graph[3].pos, Vector(2, 1, 0));
  EXPECT_EQ(graph[4].pos, Vector(3, 1, 1));
  for (int i : {3, 4}) {
    EXPECT_EQ(graph[i].set, 1);
    EXPECT_EQ(graph.GetWaypointPaths(i), 0);
    EXPECT_EQ(graph[i].flags, kWaypointSelected);
  }
  // Into a disabled set: copied but not selected.
  graph.EnableSet(1, false);
  graph.Select_All(false);
  graph.Select(0, true);
  graph.Selected_Copy(Vector(0, 0, 5));
  EXPECT_EQ(graph.GetWaypointCount(), 6);
  EXPECT_TRUE(Selected(graph).empty());

  graph.EnableSet(1, true);
  graph.Select(0, true);
  graph.Select(2, true);
  graph.Selected_Remove();
  EXPECT_EQ(graph.GetWaypointCount(), 4);
  EXPECT_EQ(graph[0].pos, Vector(3, 0, 1));
  EXPECT_TRUE(graph.CheckStructure());
}

TEST(Pathfinder2Edits, ConnectingAndDisconnectingTheSelection) {
  Pathfinder2 graph;
  AddAt(graph, 0, 0, 0);
  AddAt(graph, 3, 0, 0);
  AddAt(graph, 0, 0, 4);  // unselected
  graph.Select(0, true);
  graph.Select(1, true);
  graph.Selected_Disconnect();
  EXPECT_EQ(graph.GetConnectionCount(), 0);
  graph.Selected_Connect();
  // Both ways, and each to itself with length 0.
  EXPECT_EQ(TargetsOf(graph, 0), (std::vector<int>{0, 1}));
  EXPECT_EQ(TargetsOf(graph, 1), (std::vector<int>{0, 1}));
  EXPECT_FLOAT_EQ(LengthOf(graph, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(LengthOf(graph, 0, 1), 3.0f);
  // Connecting again toggles the linked pairs off.
  graph.Selected_Connect();
  EXPECT_EQ(graph.GetConnectionCount(), 0);

  // To unselected waypoints: kept (length refreshed) only where the other
  // end leads back; the unselected waypoint keeps its own.
  graph.Selected_Connect();
  Link(graph, 0, 2);
  graph.AddConnection(1, 2);  // one way
  graph.MoveWaypoint(2, Vector(0, 0, 5), false);
  graph.Selected_Disconnect();
  EXPECT_EQ(TargetsOf(graph, 0), (std::vector<int>{2}));
  EXPECT_FLOAT_EQ(LengthOf(graph, 0, 2), 5.0f);
  EXPECT_TRUE(TargetsOf(graph, 1).empty());
  EXPECT_EQ(TargetsOf(graph, 2), (std::vector<int>{0}));
  EXPECT_FLOAT_EQ(LengthOf(graph, 2, 0), 4.0f);

  // A range: exactly the selected pairs 2 to 5 apart.
  Pathfinder2 range;
  for (float x : {0.0f, 1.0f, 3.0f, 8.0f}) AddAt(range, x, 0, 0);
  range.Select_All(true);
  range.Selected_ConnectDisconnect(2, 5, 1, 1);
  EXPECT_EQ(TargetsOf(range, 0), (std::vector<int>{2}));
  EXPECT_EQ(TargetsOf(range, 1), (std::vector<int>{2}));
  EXPECT_EQ(TargetsOf(range, 2), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(TargetsOf(range, 3), (std::vector<int>{2}));
  EXPECT_TRUE(range.CheckStructure());
}

TEST(Pathfinder2Edits, GridWaypointsOnSelectedFloors) {
  Pathfinder2 graph;
  Pathfinder2Floor floor;
  floor.vertices = {Vector(0, 1, 0), Vector(2, 1, 0), Vector(2, 1, 2),
                    Vector(0, 1, 0), Vector(2, 1, 2), Vector(0, 1, 2)};
  graph.GetFloors().floors.push_back(floor);
  graph.SelectedFloors_AddGrid(1.0f);  // nothing selected
  EXPECT_EQ(graph.GetWaypointCount(), 0);
  graph.GetFloors().SetSelected(0, true);
  graph.SetCurrentSet(graph.GetSetCount());
  graph.SelectedFloors_AddGrid(1.0f);
  ASSERT_GT(graph.GetWaypointCount(), 0);
  EXPECT_EQ(graph.GetSetCount(), 2);
  for (int i = 0; i < graph.GetWaypointCount(); ++i) {
    EXPECT_EQ(graph[i].flags, kWaypointSelected);
    EXPECT_EQ(graph[i].set, 1);
    EXPECT_FLOAT_EQ(graph[i].pos.y, 1.0f);
  }
  graph.SelectedFloors_Remove();
  EXPECT_EQ(graph.GetFloors().Count(), 0);
}

TEST(Pathfinder2Display, ColoursComeFromTheScriptsTweakTable) {
  ASSERT_TRUE(GScript.Init());
  GScript.DoString(
      "Tweak = { PathfinderColors = { SelectedR = 1, SelectedG = 2, SelectedB = 3,"
      " BorderR = 0, BorderG = 300, BorderB = 0, ChosenSetR = -1, ChosenSetG = 0,"
      " ChosenSetB = 0, SetColor6R = 16, SetColor6G = 32, SetColor6B = 48,"
      " DisabledR = 5 } }");
  Pathfinder2 graph;
  const uint32_t disabled = graph.GetColour(Pathfinder2::kColourDisabled);
  graph.GetColorsFromScript();
  EXPECT_EQ(graph.GetColour(Pathfinder2::kColourSelected), 0x010203u);
  EXPECT_EQ(graph.GetColour(Pathfinder2::kColourBorder), 0x00FF00u);
  EXPECT_EQ(graph.GetColour(Pathfinder2::kColourChosenSet), 0xFF0000u);
  EXPECT_EQ(graph.GetColour(Pathfinder2::Colour(Pathfinder2::kColourSet1 + 5)), 0x102030u);
  // A colour the table gives only in part keeps its value.
  EXPECT_EQ(graph.GetColour(Pathfinder2::kColourDisabled), disabled);
  GScript.Release();
  // Without a Lua state nothing changes.
  Pathfinder2 later;
  later.GetColorsFromScript();
  EXPECT_EQ(later.GetColour(Pathfinder2::kColourSelected), Pathfinder2().GetColour(Pathfinder2::kColourSelected));
}

TEST(Pathfinder2Display, TheViewDistanceStaysWithinItsBounds) {
  Pathfinder2 graph;
  while (graph.GetViewLimits() < 1400) graph.ChangeViewLimits(true);
  for (int k = 0; k < 5; ++k) graph.ChangeViewLimits(true);
  EXPECT_FLOAT_EQ(graph.GetViewLimits(), 1500.0f);
  for (int k = 0; k < 100; ++k) graph.ChangeViewLimits(false);
  EXPECT_FLOAT_EQ(graph.GetViewLimits(), 10.0f);
}

}  // namespace
