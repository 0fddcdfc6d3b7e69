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
#include "pathfinding/floors/FloorBuilder.h"
#include "pathfinding/graph/Pathfinder.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/lines/LineRender.h"
#include "render/view/View.h"
#include "rendmod/null/NullRenderDevice.h"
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
    View* view = graphics->CreateView();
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

TEST_F(LineRenderTest, TheFirstPathfindersSetDrawsItsWaypointsConnectionsAndFloors) {
  // A level without zones: the default set is the one drawn.
  World world;
  Pathfinder pathfinder;
  pathfinder.Init(&world);
  WaypointSet& set = *pathfinder.GetWaypointsInZone(-1);
  set.AddWaypoint(Vector(0, 0, 0));
  set.AddWaypoint(Vector(2, 0, 0));
  set.SelectUnique(0);
  set.SetAllMonsters(1, true);
  set.ConnectDisconnectSelected(0, 0, 0, 0);
  set.AddConnection(0, 1);
  set.AddConnection(1, 0);
  pathfinder.Render(*lines, 1, 1);
  // A box for each waypoint (each colour its own list), then the two
  // connections; no floors yet.
  std::vector<Draw> draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].kind, kTriangleList);
  EXPECT_EQ(draws[0].primitives, 12);
  EXPECT_EQ(draws[1].primitives, 12);
  EXPECT_EQ(draws[2].kind, kLineList);
  EXPECT_EQ(draws[2].primitives, 2);
  EXPECT_EQ(States().color, 0xFF0000FFu);
  EXPECT_EQ(RingVertex(draws[2].first + 1), Vector(2, 0, 0));
  // The first box is the selected waypoint's, half size 0.1.
  EXPECT_NEAR(RingVertex(draws[0].first).Length(), std::sqrt(0.03f), 1e-6f);

  FloorBuilder builder;
  builder.AddFace(Vector(0, 0, 0), Vector(4, 0, 0), Vector(4, 0, 4), FloorBuilder::kWalkableAngle);
  builder.AddFace(Vector(0, 0, 0), Vector(4, 0, 4), Vector(0, 0, 4), FloorBuilder::kWalkableAngle);
  set.floors = std::make_unique<Pathfinder2FloorSet>();
  ASSERT_TRUE(builder.BuildFloors(*set.floors));
  record->ClearLog();
  pathfinder.Render(*lines, 0, 1);
  draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].kind, kTriangleList);
  EXPECT_EQ(draws[0].primitives, 2);
  EXPECT_EQ(States().color, 0xA0A0FFu);
  EXPECT_EQ(States().cull, kCullNone);
}

}  // namespace
