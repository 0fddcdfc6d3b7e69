// The visibility pass over a level of 50 rooms (a 10 x 5 grid of 8 x 4 x 8
// rooms, every neighbour joined by a doorway, a pillar anti-portal in every
// other room) and 2,000 entities (40 per room), seen from eight eyes in
// turn (one per iteration, so the anti-portals' volumes are rebuilt every
// time as for a moving player). Each entity's draw is a world matrix and
// one draw call into the null device built into this program (call log
// off):
//   Frame/ours       SceneRender::Occlude (the portal walk with anti-portal
//                    occlusion), then the listed entities' draws
//   Frame/baseline   a plain frustum test of every entity, then the draws
//                    of those it keeps (goal: ours below 1.00x)
//   Pass/ours        SceneRender::Occlude alone
//   Pass/baseline    the plain frustum test alone (the pass's goal is
//                    0.2 ms at this size: its counter "ms", the wall time
//                    of a pass; and its ratio to the plain test)
// The counter "drawn" is the entities drawn per frame. Before timing, for
// every eye, everything the pass lists must be kept by the plain test too
// (exit 1 when not); both counts are printed.
//   PortalWalk/growth/<n>  SceneRender::Occlude from a room joined to the
//                    next by n small portals side by side in the wall
//                    between them (a square grid of them over 3 x 3 m),
//                    every one in view: the time per portal at the largest
//                    size over that at the smallest is printed (1.00x: the
//                    walk grows with its portals). Every portal must be
//                    passed, and the entity in the far room listed.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/BenchRatio.h"
#include "physicskit/hull/ConvexHull.h"
#include "render/camera/Camera.h"
#include "rendmod/null/NullRenderDevice.h"
#include "scene/visibility/SceneRender.h"
#include "system/wiring/EngineWiring.h"
#include "world/World.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Frame", 1.0);
VEX_BENCH_COUNTER_GOAL("Pass/ours", "ms", 0.2);
VEX_BENCH_GOAL("Pass", 1.3);
VEX_BENCH_GOAL("PortalWalk growth", 1.3);

namespace {

constexpr int kColumns = 10, kRows = 5, kPerRoom = 40;
constexpr float kRoom = 8.0f, kHeight = 4.0f;
constexpr int kEyes = 8;

// A repeatable spread in [0, 1).
float Spread(int i, int salt) {
  const unsigned h = unsigned(i) * 2654435761u + unsigned(salt) * 40503u;
  return float(h % 10007u) / 10007.0f;
}

class DrawingEntity : public Entity {
 public:
  void Draw(RenderDevice* device, int) override {
    device->SetWorldMatrix(&worldMatrix);
    device->Draw(kTriangleList, 0, 12, -1, -1, 0);
  }
};

void AddPortal(World& world, const Vector (&corners)[4]) {
  Portal* portal = new Portal;
  for (const Vector& p : corners) portal->polygon += p;
  portal->BuildBox();
  portal->BuildOtherPoly();
  portal->planeIndex = world.CreatePlane(corners[0], corners[1], corners[2]);
  world.portals.Add(portal);
}

void AddPillar(World& world, const Vector& lo, const Vector& hi) {
  AntiPortal* pillar = new AntiPortal;
  DynamicArray<Vector> corners;
  for (int i = 0; i < 8; ++i)
    corners.Add(Vector(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  ComputeConvexHull(corners, pillar->hullPoints, pillar->hullTriangles);
  pillar->BuildBox();
  pillar->BuildConvex();
  pillar->BuildTriangleAdjacencies();
  world.antiPortals.Add(pillar);
}

// A 640 x 480 viewport with a 90-degree field of view at the eye, looking
// along the direction.
Viewport EyeLooking(const Vector& eye, const Vector& direction) {
  Camera camera;
  camera.SetFOV(90.0f);
  camera.SetPosition(eye);
  Matrix view;
  camera.SetViewMatrix(view.LookAt(eye, eye + direction, Vector(0, 1, 0)));
  Viewport viewport;
  viewport.width = viewport.deviceWidth = 640;
  viewport.height = viewport.deviceHeight = 480;
  viewport.nearPlane = 0.1f;
  viewport.farPlane = 200.0f;
  viewport.Update(camera);
  viewport.SetCameraToScreen(1.0f);
  viewport.Update(camera);
  return viewport;
}

struct Level {
  Level() {
    device = CreateDevice();
    NullDeviceRecord* record = NullDeviceRecordOf(device);
    NullDeviceConfig config = record->config;
    config.snapshotDraws = false;
    config.logCalls = false;
    NullConfigure(device, record, config);
    device->Init(1);
    device->SetMode(640, 480, false, 0);
    Viewport frame;
    device->BeginFrame(&frame);

    for (int i = 0; i < kColumns; ++i)
      for (int j = 0; j < kRows; ++j) {
        const float x = kRoom * float(i), z = kRoom * float(j);
        Zone* zone = new Zone;
        zone->SetBox(BoundingBox(Vector(x, 0, z), Vector(x + kRoom, kHeight, z + kRoom)));
        zone->index = world.AddNormalZone(zone);
        const float mid = 0.5f * kRoom;
        if (i + 1 < kColumns)
          AddPortal(world, {Vector(x + kRoom, 0.1f, z + mid - 1), Vector(x + kRoom, 3, z + mid - 1),
                            Vector(x + kRoom, 3, z + mid + 1), Vector(x + kRoom, 0.1f, z + mid + 1)});
        if (j + 1 < kRows)
          AddPortal(world, {Vector(x + mid - 1, 0.1f, z + kRoom), Vector(x + mid + 1, 0.1f, z + kRoom),
                            Vector(x + mid + 1, 3, z + kRoom), Vector(x + mid - 1, 3, z + kRoom)});
        if ((i + j) % 2)
          AddPillar(world, Vector(x + 3, 0, z + 2.5f), Vector(x + 4, 3.5f, z + 3.5f));
        for (int k = 0; k < kPerRoom; ++k) {
          const int n = (i * kRows + j) * kPerRoom + k;
          Entity* entity = new DrawingEntity;
          const Vector centre(x + 0.5f + 7 * Spread(n, 1), 0.3f + 3.4f * Spread(n, 2),
                              z + 0.5f + 7 * Spread(n, 3));
          entity->localBox = BoundingBox(centre - Vector(0.3f, 0.3f, 0.3f),
                                         centre + Vector(0.3f, 0.3f, 0.3f));
          world.AddEntity(entity);
          entity->UpdateTransform(true);
          entities.push_back(entity);
        }
      }
    world.BuildZones();

    // Eyes spread over the grid, looking along its rows, across them and
    // diagonally.
    for (int e = 0; e < kEyes; ++e) {
      const Vector eye(kRoom * (0.5f + float(e % 4) * 2.3f), 1.7f, kRoom * (0.5f + float(e % 5)));
      const float angle = float(e) * 0.785398f;
      eyes.push_back(EyeLooking(eye, Vector(std::cos(angle), -0.05f, std::sin(angle))));
    }
    pass.world = &world;
  }
  ~Level() {
    device->EndFrame();
    device->Shutdown();
    DestroyDevice(device);
  }

  int PassOnly(int eye) {
    viewport = eyes[size_t(eye)];
    pass.Occlude(true, false);
    return pass.VisibleCount();
  }
  int PassAndDraw(int eye) {
    const int listed = PassOnly(eye);
    for (int i = 0; i < listed; ++i) pass.VisibleAt(i).entity->Draw(device, 0);
    return listed;
  }
  int PlainOnly(int eye) {
    const ConvexVolume& frustum = eyes[size_t(eye)].frustum;
    kept.clear();
    for (Entity* entity : entities) {
      const BoundingBox& box = entity->worldBox;
      if (frustum.BoxTest(box.GetCenter(), box.GetHalfSize()) != 0) kept.push_back(entity);
    }
    return int(kept.size());
  }
  int PlainAndDraw(int eye) {
    const int count = PlainOnly(eye);
    for (Entity* entity : kept) entity->Draw(device, 0);
    return count;
  }

  RenderDevice* device = nullptr;
  World world;
  std::vector<Entity*> entities;
  std::vector<Viewport> eyes;
  Viewport viewport;
  SceneRender pass{viewport};
  std::vector<Entity*> kept;
};

Level& TheLevel() {
  static Level level;
  return level;
}

template <int (Level::*Work)(int)>
void Run(benchmark::State& state) {
  Level& level = TheLevel();
  int eye = 0;
  long drawn = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    drawn += (level.*Work)(eye);
    eye = (eye + 1) % kEyes;
  }
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  state.counters["drawn"] = benchmark::Counter(double(drawn) / double(state.iterations()));
  state.counters["ms"] = spent.count() / double(state.iterations());
}

BENCHMARK(Run<&Level::PassAndDraw>)->Name("Frame/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<&Level::PlainAndDraw>)->Name("Frame/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<&Level::PassOnly>)->Name("Pass/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<&Level::PlainOnly>)->Name("Pass/baseline")->Unit(benchmark::kMicrosecond);

// Two rooms side by side (x 0..8 and 8..16), the wall between them holding
// n portals, an entity in the far room, the eye in the near room looking
// at the wall.
struct PortalRooms {
  explicit PortalRooms(int portals) {
    for (int r = 0; r < 2; ++r) {
      Zone* zone = new Zone;
      zone->SetBox(BoundingBox(Vector(kRoom * float(r), 0, 0), Vector(kRoom * float(r + 1), kHeight, kRoom)));
      zone->index = world.AddNormalZone(zone);
    }
    const int side = int(std::ceil(std::sqrt(double(portals))));
    const float step = 3.0f / float(side), size = step * 0.8f;
    for (int i = 0; i < portals; ++i) {
      const float y = 0.5f + step * float(i / side), z = 2.5f + step * float(i % side);
      AddPortal(world, {Vector(kRoom, y, z), Vector(kRoom, y + size, z),
                        Vector(kRoom, y + size, z + size), Vector(kRoom, y, z + size)});
    }
    far = new DrawingEntity;
    far->localBox = BoundingBox(Vector(12, 1.5f, 3.5f), Vector(13, 2.5f, 4.5f));
    world.AddEntity(far);
    far->UpdateTransform(true);
    world.BuildZones();
    viewport = EyeLooking(Vector(2, 2, 4), Vector(1, 0, 0));
    pass.world = &world;
  }
  World world;
  Entity* far = nullptr;
  Viewport viewport;
  SceneRender pass{viewport};
};

void PortalWalk(benchmark::State& state) {
  const int portals = int(state.range(0));
  PortalRooms rooms(portals);
  for (auto _ : state) rooms.pass.Occlude(true, false);
  bool farListed = false;
  for (int i = 0; i < rooms.pass.VisibleCount(); ++i)
    farListed = farListed || rooms.pass.VisibleAt(i).entity == rooms.far;
  state.counters["passed"] = rooms.pass.portalsPassed;
  state.counters["zones_visited"] = rooms.pass.zonesVisited;
  if (rooms.pass.portalsPassed < portals || !farListed)
    FailBenchmark(state, "PortalWalk: a portal was not passed or the far room not seen");
}
BENCHMARK(PortalWalk)
    ->Name("PortalWalk/growth")
    ->Arg(125)->Arg(500)->Arg(2000)
    ->Unit(benchmark::kMillisecond);

// The pass keeps a part of what the plain test keeps, for every eye.
bool Agree() {
  Level& level = TheLevel();
  bool subset = true;
  for (int e = 0; e < kEyes; ++e) {
    level.PlainOnly(e);
    const int listed = level.PassOnly(e);
    for (int i = 0; i < listed; ++i) {
      Entity* entity = level.pass.VisibleAt(i).entity;
      bool found = false;
      for (Entity* kept : level.kept) found = found || kept == entity;
      subset = subset && found;
    }
    std::printf("eye %d: the pass lists %d of the %d the frustum keeps (%d zones visited)\n", e,
                listed, int(level.kept.size()), int(level.pass.zonesVisited));
  }
  std::printf("%s\n", subset ? "the pass lists only what the frustum keeps" : "DIFFERENT");
  return subset;
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  benchmark::Initialize(&argc, argv);
  const bool same = Agree();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return same && BenchmarksPassed() ? 0 : 1;
}
