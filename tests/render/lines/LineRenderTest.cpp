// The line renderer over the null renderer module from Bin/: its ring of
// device vertices, batches, render states and the geometry it writes (read
// back from the null device's buffer).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/files/DataPath.h"
#include "core/math/ConvexPolygon.h"
#include "core/math/VertexTypes.h"
#include "core/system/window/MessageHandler.h"
#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/route/WaypointGPath.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/lines/LineRender.h"
#include "scene/view/View.h"
#include "rendmod/null/NullRenderDevice.h"
#include "tests/pathfinding/FirstPathfinderFixtures.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Zone.h"

namespace {

constexpr const char kNullModule[] = VEX_BIN_DIR "/rendmod_null.so";

struct Draw {
  int kind, first, primitives;
  bool operator==(const Draw&) const = default;
};

class LineRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("VEX_REGISTRY_INI", (settings / "registry.ini").c_str(), 1);
    SetDataFolder((settings.Path() + "/data/").c_str());
    ClearWindowMessages();
    SetRenderModule(kNullModule);
    module = dlopen(kNullModule, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto recordOf =
        reinterpret_cast<NullDeviceRecordOfFunc>(dlsym(module, kNullDeviceRecordOfExport));
    graphics = new GraphicsDevice;
    ASSERT_EQ(graphics->Init(1, 0, 0, 0), 1) << RenderModuleError();
    record = recordOf(graphics->device);
    View* view = AsView(graphics->CreateView());
    view->Init();
    graphics->SetViewAsActive(view);
    lines = &graphics->lines;
    ASSERT_GT(lines->buffer, 0);
    record->ClearLog();
  }
  void TearDown() override {
    delete graphics;
    dlclose(module);
    SetRenderModule(nullptr);
    SetDataFolder(nullptr);
    unsetenv("VEX_REGISTRY_INI");
    ClearWindowMessages();
  }

  std::vector<Draw> Draws() const {
    std::vector<Draw> out;
    for (const NullCall& call : record->log)
      if (call.op == NullOp::Draw) out.push_back({call.args[0], call.args[1], call.args[2]});
    return out;
  }
  // The ring's vertex i as the device holds it.
  Vector RingVertex(int i) const {
    const NullBuffer* ring = record->Buffer(lines->buffer);
    Vector v;
    std::memcpy(&v, &ring->bytes[size_t(i) * 12], 12);
    return v;
  }
  const RenderStateBlock& States() const { return record->state.states; }

  TempFolder settings;
  void* module = nullptr;
  GraphicsDevice* graphics = nullptr;
  NullDeviceRecord* record = nullptr;
  LineRender* lines = nullptr;
};

TEST_F(LineRenderTest, TheRingIsOneBufferOf1024PositionOnlyVertices) {
  const NullBuffer* ring = record->Buffer(lines->buffer);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->format, 2);
  EXPECT_EQ(ring->count, 1024);
  EXPECT_EQ(ring->stride, 12);
  // It goes with the graphics device (and is made again for a new device).
  const int buffer = lines->buffer;
  lines->RenderCleanup();
  EXPECT_EQ(lines->buffer, -1);
  EXPECT_EQ(record->Buffer(buffer), nullptr);
  lines->DrawLine(Vector(0, 0, 0), Vector(1, 1, 1), 0xFF, true);
  EXPECT_TRUE(Draws().empty());  // no ring, nothing drawn
}

TEST_F(LineRenderTest, AReservationThatDoesNotFitBehindTheCursorStartsAtVertexZero) {
  lines->cursor = 1000;
  lines->DrawBox(BoundingBox(Vector(0, 0, 0), Vector(10, 20, 30)), 0x123456);
  EXPECT_EQ(Draws(), (std::vector<Draw>{{kLineList, 0, 24}}));
  EXPECT_EQ(lines->start, 0);
  EXPECT_EQ(lines->cursor, 48);
  // The corner marks: 0.3 of each edge from the corner (0, 0, 0).
  EXPECT_EQ(RingVertex(0), Vector(0, 0, 0));
  EXPECT_EQ(RingVertex(1), Vector(3, 0, 0));
  EXPECT_EQ(RingVertex(3), Vector(0, 6, 0));
  EXPECT_EQ(RingVertex(5), Vector(0, 0, 9));
  EXPECT_EQ(States().testFlags, kStateDepthTest | kStateColorWrite);
  EXPECT_EQ(States().color, 0x123456u);
  EXPECT_EQ(States().cull, kCullCounterClockwise);
}

TEST_F(LineRenderTest, ExactlyTheRingFitsAndTheNextReservationWrapsAndTooMuchIsRefused) {
  EXPECT_NE(lines->Reserve(1024), nullptr);
  record->state.streamCount = 0;
  graphics->device->UnlockVertexBuffer(lines->buffer);
  EXPECT_EQ(lines->start, 0);
  EXPECT_EQ(lines->cursor, 1024);
  EXPECT_NE(lines->Reserve(2), nullptr);
  graphics->device->UnlockVertexBuffer(lines->buffer);
  EXPECT_EQ(lines->start, 0);
  EXPECT_EQ(lines->cursor, 2);
  // More than the ring, or nothing, is refused and moves nothing.
  EXPECT_EQ(lines->Reserve(1025), nullptr);
  EXPECT_EQ(lines->Reserve(0), nullptr);
  EXPECT_EQ(lines->cursor, 2);
  EXPECT_EQ(lines->start, 0);
}

TEST_F(LineRenderTest, WireframesGoOutInWholeBufferBatchesOfWholeTriangles) {
  DynamicArray<MeshVertex> vertices;
  for (int i = 0; i < 171 * 3; ++i) {
    MeshVertex v{};
    v.position = Vector(float(i), 0, 0);
    vertices.Add(v);
  }
  lines->cursor = 500;
  Matrix placement = render_detail::kIdentity;
  placement.m[3][1] = 5.0f;
  lines->DrawWireframe(vertices, placement, 0xFF);
  EXPECT_EQ(Draws(), (std::vector<Draw>{{kLineList, 0, 510}, {kLineList, 0, 3}}));
  EXPECT_EQ(lines->cursor, 500);  // batches leave the ring's cursor alone
  // The last batch: the edges of triangle 170 from vertex 0.
  EXPECT_EQ(RingVertex(0), Vector(510, 0, 0));
  EXPECT_EQ(RingVertex(1), Vector(511, 0, 0));
  EXPECT_EQ(RingVertex(5), Vector(510, 0, 0));
  // Drawn placed, identity afterwards.
  EXPECT_EQ(record->state.world.m[3][1], 0.0f);
  EXPECT_EQ(States().blend, kBlendAdd);
}

TEST_F(LineRenderTest, AZoneShapeLargerThanTheRingIsSplitAtWholeTriangles) {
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
  lines->DrawTranslucentZones(zones, 16);
  // Unseen zones and zones without triangles are left out.
  EXPECT_EQ(Draws(), (std::vector<Draw>{{kTriangleList, 0, 341}, {kTriangleList, 0, 1}}));
  EXPECT_EQ(lines->cursor, 3);

  // An index past the points ends the shape there.
  record->ClearLog();
  zone.triangles[4] = 9;
  lines->DrawTranslucentZones(zones, 16);
  EXPECT_TRUE(Draws().empty());
}

TEST_F(LineRenderTest, AntiPortalsAreDrawnWhileSwitchedOn) {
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
  lines->DrawAntiPortals(list, 0x101000);
  EXPECT_EQ(Draws(), (std::vector<Draw>{{kTriangleList, 0, 1}}));
  EXPECT_EQ(States().testFlags, kStateColorWrite);
  EXPECT_EQ(States().color, 0x101000u);
}

TEST_F(LineRenderTest, ShapesWriteTheirDocumentedVertices) {
  // A sphere without a centre lies around the origin: three circles.
  lines->DrawSphere(2.0f, 0xFF, nullptr, false);
  EXPECT_EQ(Draws(), (std::vector<Draw>{{kLineList, 0, 96}}));
  EXPECT_EQ(States().testFlags, kStateColorWrite);
  for (int i = 0; i < 192; ++i) EXPECT_NEAR(RingVertex(i).Length(), 2.0f, 1e-5f) << i;
  EXPECT_EQ(RingVertex(63), RingVertex(0));  // each circle closes

  // A line: identity world matrix, depth tested and written.
  record->ClearLog();
  Matrix moved = render_detail::kIdentity;
  moved.m[3][0] = 7;
  graphics->device->SetWorldMatrix(&moved);
  lines->DrawLine(Vector(1, 2, 3), Vector(4, 5, 6), 0xFF00FF00, true);
  EXPECT_EQ(Draws(), (std::vector<Draw>{{kLineList, 192, 1}}));
  EXPECT_EQ(record->state.world.m[3][0], 0.0f);
  EXPECT_EQ(States().testFlags, kStateDepthTest | kStateDepthWrite | kStateColorWrite);
  EXPECT_EQ(RingVertex(193), Vector(4, 5, 6));

  // A polygon's edges, the last back to the first; a fan of its face.
  record->ClearLog();
  ConvexPolygon square;
  square += Vector(0, 0, 0);
  square += Vector(1, 0, 0);
  square += Vector(1, 1, 0);
  square += Vector(0, 1, 0);
  lines->DrawPoly(square, 1);
  lines->DrawFilledPoly(square, 1);
  EXPECT_EQ(Draws(), (std::vector<Draw>{{kLineList, 194, 4}, {kTriangleFan, 202, 2}}));
  EXPECT_EQ(RingVertex(201), Vector(0, 0, 0));

  // The light gizmo: twelve arrows of six vertices, each drawn alone.
  record->ClearLog();
  lines->DrawDirLight(1, Vector(0, 0, 0), Vector(0, -2, 0));
  const std::vector<Draw> arrows = Draws();
  ASSERT_EQ(arrows.size(), 12u);
  EXPECT_EQ(arrows[0], (Draw{kLineStrip, 206, 5}));
  // The shaft starts one unit behind the base point, against the direction.
  EXPECT_NEAR(RingVertex(206).y, 1.0f, 1e-6f);

  // The plane: two faces of opposite winding, green and red.
  record->ClearLog();
  lines->DrawPlane(Plane(Vector(0, 1, 0), 2.0f));
  EXPECT_EQ(Draws().size(), 2u);
  EXPECT_EQ(States().color, 0x007F0000u);
  const int last = lines->start;
  EXPECT_NEAR(RingVertex(last).y, 2.0f, 1e-6f);
}

}  // namespace

namespace {

// The colour and primitive count of each draw since the log was cleared.
struct Stroke {
  int kind, primitives;
  uint32_t colour;
  bool operator==(const Stroke&) const = default;
};

std::vector<Stroke> Strokes(const NullDeviceRecord& record) {
  std::vector<Stroke> out;
  for (const NullDraw& draw : record.draws)
    out.push_back({draw.kind, draw.primitives, draw.state.states.color});
  return out;
}

TEST_F(LineRenderTest, TheSecondPathfinderDrawsWhatLiesNearTheCameraInItsColours) {
  // Set 0 is current, set 1 switched on, set 2 switched off; waypoint 1 is
  // selected; waypoint 4 stands on the edge of the view distance (50),
  // waypoint 5 beyond it (its connection to waypoint 2 is not drawn, the
  // one from waypoint 4 to it is).
  Pathfinder2 pathfinder;
  const struct {
    Vector at;
    int set;
    uint8_t flags;
  } kWaypoints[] = {{Vector(0, 0, 0), 0, 0},  {Vector(1, 0, 0), 0, kWaypointSelected},
                    {Vector(2, 0, 0), 1, 0},  {Vector(3, 0, 0), 2, 0},
                    {Vector(50, 0, 0), 1, 0}, {Vector(50.5f, 0, 0), 1, 0},
                    {Vector(3, 1, 0), 2, 0},  {Vector(0, 1, 0), 0, 0}};
  for (const auto& w : kWaypoints) pathfinder.AddWaypoint(Waypoint2(w.at, w.set, w.flags));
  const int kConnections[][2] = {{0, 1}, {0, 2}, {2, 4}, {4, 5}, {3, 6}, {5, 2}, {1, 0}, {0, 7}};
  for (const auto& c : kConnections) pathfinder.AddConnection(c[0], c[1]);
  ASSERT_TRUE(pathfinder.ValidateSets());
  ASSERT_EQ(pathfinder.GetSetCount(), 3);
  pathfinder.EnableSet(2, false);
  pathfinder.SetCurrentSet(0);
  graphics->GetActiveView()->GetCamera().SetPosition(Vector(0, 0, 0));

  const uint32_t selected = pathfinder.GetColour(Pathfinder2::kColourSelected);
  const uint32_t current = pathfinder.GetColour(Pathfinder2::kColourChosenSet);
  const uint32_t off = pathfinder.GetColour(Pathfinder2::kColourDisabled);
  const uint32_t border = pathfinder.GetColour(Pathfinder2::kColourBorder);
  const uint32_t set1 = pathfinder.GetColour(Pathfinder2::Colour(Pathfinder2::kColourSet1 + 1));
  const struct {
    bool showOff;
    std::vector<Stroke> strokes;
  } kCases[] = {
      {true,
       {// boxes in waypoint order, waypoint 5 left out
        {kTriangleList, 12, current}, {kTriangleList, 12, selected}, {kTriangleList, 12, set1},
        {kTriangleList, 12, off}, {kTriangleList, 12, set1}, {kTriangleList, 12, off},
        {kTriangleList, 12, current},
        // between sets, inside set 1, switched off, current set, selected
        {kLineList, 1, border}, {kLineList, 2, set1}, {kLineList, 1, off},
        {kLineList, 1, current}, {kLineList, 2, selected}}},
      {false,
       {{kTriangleList, 12, current}, {kTriangleList, 12, selected}, {kTriangleList, 12, set1},
        {kTriangleList, 12, set1}, {kTriangleList, 12, current}, {kLineList, 1, border},
        {kLineList, 2, set1}, {kLineList, 1, current}, {kLineList, 2, selected}}},
  };
  for (const auto& c : kCases) {
    pathfinder.SetShowDisabled(c.showOff);
    record->ClearLog();
    record->draws.clear();
    pathfinder.Render(*lines, 1, 0);
    EXPECT_EQ(Strokes(*record), c.strokes) << "showing switched-off sets: " << c.showOff;
    EXPECT_TRUE(pathfinder.BordersValid());
  }
  // The first box is waypoint 0's, half size 0.1; the border line runs
  // from waypoint 0 to waypoint 2.
  pathfinder.SetShowDisabled(false);
  record->draws.clear();
  pathfinder.Render(*lines, 1, 0);
  EXPECT_NEAR(RingVertex(record->draws[0].first).Length(), std::sqrt(0.03f), 1e-6f);
  EXPECT_EQ(RingVertex(record->draws[5].first + 1), Vector(2, 0, 0));

  // Floors only: no waypoint is drawn.
  record->draws.clear();
  pathfinder.Render(*lines, 0, 1);
  EXPECT_TRUE(record->draws.empty());
}

TEST_F(LineRenderTest, TheSecondPathfindersConnectionsGoOutInBatchesOfTheRing) {
  // 600 connections from one waypoint of the current set: 1200 vertices.
  Pathfinder2 pathfinder;
  pathfinder.AddWaypoint(Waypoint2(Vector(0, 0, 0)));
  for (int i = 1; i <= 600; ++i) {
    pathfinder.AddWaypoint(Waypoint2(Vector(0.01f * float(i), 0, 1)));
    pathfinder.AddConnection(0, i);
  }
  graphics->GetActiveView()->GetCamera().SetPosition(Vector(0, 0, 0));
  record->draws.clear();
  pathfinder.Render(*lines, 1, 0);
  const std::vector<Stroke> strokes = Strokes(*record);
  ASSERT_EQ(strokes.size(), 603u);
  const uint32_t current = pathfinder.GetColour(Pathfinder2::kColourChosenSet);
  EXPECT_EQ(strokes[601], (Stroke{kLineList, 512, current}));
  EXPECT_EQ(strokes[602], (Stroke{kLineList, 88, current}));
  EXPECT_LE(lines->cursor, LineRender::kRingVertices);
}

TEST_F(LineRenderTest, TheFirstPathfindersSetDrawsItsBoxesInFourPassesThenItsConnections) {
  // A level without zones: the default set is the one drawn. Waypoint 0 is
  // selected, 1 for all monsters, 2 both, 3 and 4 neither.
  World world;
  Pathfinder pathfinder;
  pathfinder.Init(&world);
  WaypointSet& set = *pathfinder.GetWaypointsInZone(-1);
  for (int i = 0; i < 5; ++i) set.AddWaypoint(Vector(2.0f * float(i), 0, 0));
  set.SelectUnique(0);
  set.SelectUnique(2);
  set.SetAllMonsters(1, true);
  set.SetAllMonsters(2, true);
  const std::vector<Stroke> boxes = {
      {kTriangleList, 12, 0x000000FFu}, {kTriangleList, 12, 0x000000FFu},  // 3, 4
      {kTriangleList, 12, 0x0000FF00u},                                    // 0
      {kTriangleList, 12, 0x00A00000u},                                    // 1
      {kTriangleList, 12, 0x00FF0000u}};                                   // 2

  // No connection table yet: the boxes alone, then the connection state.
  record->draws.clear();
  pathfinder.Render(*lines, 1, 0);
  EXPECT_EQ(Strokes(*record), boxes);
  EXPECT_EQ(States().testFlags, kStateDepthTest | kStateDepthWrite | kStateColorWrite);
  EXPECT_EQ(States().color, 0x00FF0000u);
  // The first box is waypoint 3's (at x = 6), half size 0.1.
  const Vector corner = RingVertex(record->draws[0].first);
  EXPECT_NEAR(std::fabs(corner.x - 6), 0.1f, 1e-5f);
  EXPECT_NEAR(std::fabs(corner.y), 0.1f, 1e-5f);

  // Two connections in the matrix form, then packed: the same segments.
  set.ConnectDisconnectSelected(0, 0, 0, 0);
  set.AddConnection(0, 1);
  set.AddConnection(4, 3);
  for (bool packed : {false, true}) {
    if (packed) set.PackDistances();
    record->draws.clear();
    pathfinder.Render(*lines, 1, 0);
    std::vector<Stroke> expected = boxes;
    expected.push_back({kLineList, 2, 0x00FF0000u});
    EXPECT_EQ(Strokes(*record), expected) << "packed: " << packed;
    const int first = record->draws.back().first;
    EXPECT_EQ(RingVertex(first + 1), Vector(2, 0, 0));
    EXPECT_EQ(RingVertex(first + 2), Vector(8, 0, 0));
    EXPECT_EQ(RingVertex(first + 3), Vector(6, 0, 0));
  }
}

TEST_F(LineRenderTest, TheFirstPathfindersConnectionsAndFloorsGoOutInBatchesOfTheRing) {
  // 600 connections from waypoint 0: 1200 vertices, 512 segments and 88.
  World world;
  Pathfinder pathfinder;
  pathfinder.Init(&world);
  WaypointSet& set = *pathfinder.GetWaypointsInZone(-1);
  set.AddWaypoint(Vector(0, 0, 0));
  for (int i = 1; i <= 600; ++i) set.AddWaypoint(Vector(0.01f * float(i), 0, 1));
  set.ConnectDisconnectSelected(0, 0, 0, 0);
  for (int i = 1; i <= 600; ++i) set.AddConnection(0, i);
  record->draws.clear();
  pathfinder.Render(*lines, 1, 0);
  const std::vector<Stroke> strokes = Strokes(*record);
  ASSERT_EQ(strokes.size(), 603u);
  EXPECT_EQ(strokes[601], (Stroke{kLineList, 512, 0x00FF0000u}));
  EXPECT_EQ(strokes[602], (Stroke{kLineList, 88, 0x00FF0000u}));

  // A floor of 682 triangles (2046 vertices): two batches of 1023, each
  // vertex 0.1 above the floor, depth tested and written, back faces culled.
  Pathfinder2Floor floor;
  for (int t = 0; t < 682; ++t) {
    const float x = float(t);
    for (const Vector& v : {Vector(x, 0, 0), Vector(x, 0, 1), Vector(x + 1, 0, 0)})
      floor.vertices.push_back(v);
  }
  record->draws.clear();
  lines->DrawFloor(floor, 0xA0A0FFu);
  EXPECT_EQ(Strokes(*record), (std::vector<Stroke>{{kTriangleList, 341, 0xA0A0FFu},
                                                    {kTriangleList, 341, 0xA0A0FFu}}));
  EXPECT_EQ(States().testFlags, kStateDepthTest | kStateDepthWrite | kStateColorWrite);
  EXPECT_EQ(States().cull, kCullCounterClockwise);
  EXPECT_EQ(RingVertex(record->draws[1].first + 2), Vector(342, 0.1f, 0));
}

TEST_F(LineRenderTest, DrawingWaypointPathsWithLegsPortalsAndStaleIndices) {
  WaypointSet set;
  set.AddWaypoint(Vector(0, 0, 0));
  set.AddWaypoint(Vector(1, 0, 0));
  set.AddWaypoint(Vector(2, 0, 0));
  const struct {
    std::vector<int32_t> indices;
    int primitives;  // 0: nothing drawn
  } kCases[] = {{{2, 1, 0}, 2}, {{1}, 0}, {{}, 0}, {{2, 3}, 0}, {{-1, 0}, 0}};
  for (const auto& c : kCases) {
    WaypointPath path;
    path.indices = c.indices;
    record->draws.clear();
    lines->DrawWaypointPath(set, path);
    if (c.primitives == 0) {
      EXPECT_TRUE(record->draws.empty()) << c.indices.size();
      continue;
    }
    ASSERT_EQ(Strokes(*record), (std::vector<Stroke>{{kLineStrip, 2, 0x0000FF00u}}));
    EXPECT_EQ(RingVertex(record->draws[0].first), Vector(2, 0.5f, 0));
  }

  // A leg longer than the ring: strips that share their end vertices.
  WaypointSet line;
  WaypointPath long_path;
  for (int i = 0; i < 1500; ++i) long_path.AddAtEnd(line.AddWaypoint(Vector(float(i), 0, 0)));
  record->draws.clear();
  lines->DrawWaypointPath(line, long_path);
  ASSERT_EQ(Strokes(*record), (std::vector<Stroke>{{kLineStrip, 1023, 0x0000FF00u},
                                                  {kLineStrip, 476, 0x0000FF00u}}));
  EXPECT_EQ(RingVertex(record->draws[1].first), Vector(1023, 0.5f, 0));
}

TEST_F(LineRenderTest, AFollowersRouteDrawsItsLookaheadLegAndPortals) {
  ZonedLevel level;
  BuildCorridor(level, 4);
  WaypointGPath follower;
  // A route found for a follower that was never started is not drawn.
  level.pathfinder.GetShortestPath(Vector(1, 0, 4), Vector(29, 0, 4), GAStarDistanceHeuristic,
                                   follower, 0);
  record->draws.clear();
  lines->DrawGlobalWaypointPath(follower);
  EXPECT_TRUE(record->draws.empty());

  follower.Init(&level.pathfinder, GAStarDistanceHeuristic, 0);
  level.pathfinder.GetShortestPath(Vector(1, 0, 4), Vector(29, 0, 4), GAStarDistanceHeuristic,
                                   follower, 0);
  Vector ahead;
  ASSERT_EQ(follower.PeekPos(1, ahead), 1);
  ASSERT_EQ(follower.GetLookahead().size(), 2u);
  ASSERT_TRUE(follower.HasLeg());
  const int legSize = follower.GetLeg()->Size();
  ASSERT_GE(legSize, 1);
  record->draws.clear();
  lines->DrawGlobalWaypointPath(follower);
  std::vector<Stroke> expected = {{kLineStrip, 2, 0x0000FFFFu}};
  if (legSize >= 2) expected.push_back({kLineStrip, legSize - 1, 0x0000FF00u});
  expected.push_back({kLineStrip, 2, 0x0000A000u});
  ASSERT_EQ(Strokes(*record), expected);
  // The lookahead 0.5 up, closed by the leg's next waypoint.
  const int first = record->draws[0].first;
  EXPECT_EQ(RingVertex(first), follower.GetLookahead()[0] + Vector(0, 0.5f, 0));
  EXPECT_EQ(RingVertex(first + 1), follower.GetLookahead()[1] + Vector(0, 0.5f, 0));
  const WaypointSet& zone0 = *level.pathfinder.GetWaypointsInZone(0);
  EXPECT_EQ(RingVertex(first + 2), zone0[follower.GetLeg()->PeekNextIndex()] + Vector(0, 0.5f, 0));
  // The portals still to cross, at their boxes' centres.
  const int portals = record->draws.back().first;
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(RingVertex(portals + k),
              level.pathfinder.PortalCentre(*level.pathfinder.GetNodeForPortal(2 - k)));

  // Walked to the end: no lookahead left, no leg, no portals.
  while (!follower.Finished()) {
    Vector direction;
    follower.Next(direction);
  }
  record->draws.clear();
  lines->DrawGlobalWaypointPath(follower);
  for (const NullDraw& draw : record->draws) EXPECT_NE(draw.state.states.color, 0x0000A000u);
}

}  // namespace
