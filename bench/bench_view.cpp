// The view's frame over a world of 2,000 entities, on the null renderer
// module from Bin/ with its call log and draw snapshots off:
//   Frame2000/ours      View::Render: the viewport, the visibility pass
//                       (each entity's box against the frustum), the
//                       category lists, the fog and shader constants, the
//                       entities' draws by category, the overlays and the
//                       present
//   Frame2000/baseline  the same device calls issued by a plain loop over
//                       the entities the frame drew, in its order (what the
//                       frame's own bookkeeping adds is the difference)
// The entities are of the base kind, spread in a grid around the camera
// (about half behind it), in categories 1 to 3; each draws itself as a
// world matrix and one draw call. Before timing, both sides draw one frame
// with the call log on and must make the same calls (exit 1 when not).

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/files/DataPath.h"
#include "core/system/window/MessageHandler.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/view/View.h"
#include "rendmod/null/NullRenderDevice.h"
#include "world/World.h"
#include "world/entities/Entity.h"

namespace {

constexpr int kEntities = 2000;
constexpr const char kNullModule[] = VEX_BIN_DIR "/rendmod_null.so";

std::vector<Entity*>* gDrawOrder = nullptr;

// An entity that draws: its world matrix and twelve triangles.
class DrawingEntity : public Entity {
 public:
  void Draw(RenderDevice* device, int) override {
    if (gDrawOrder) gDrawOrder->push_back(this);
    device->SetWorldMatrix(&worldMatrix);
    device->Draw(kTriangleList, 0, 12, -1, -1, 0);
  }
};

struct Setup {
  Setup() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("VEX_REGISTRY_INI", "/nonexistent/registry.ini", 1);
    ClearWindowMessages();
    SetRenderModule(kNullModule);
    module = dlopen(kNullModule, RTLD_NOW | RTLD_LOCAL);
    if (!module) return;
    recordOf = reinterpret_cast<NullDeviceRecordOfFunc>(dlsym(module, kNullDeviceRecordOfExport));
    graphics = new GraphicsDevice;
    if (graphics->Init(1, 0, 0, 0) != 1) return;
    record = recordOf(graphics->device);
    Log(false);
    view = AsView(graphics->CreateView());
    view->Init();
    view->displayOptions = 0;
    graphics->SetViewAsActive(view);
    world = new World;
    view->SetWorld(world);
    // A grid of boxes 2 m apart around the camera at the origin, which
    // looks toward -z: about half lie behind it or beside the frustum.
    for (int i = 0; i < kEntities; ++i) {
      auto* entity = new DrawingEntity;
      const float x = float(i % 50 - 25) * 2.0f, z = float(i / 50 - 20) * 2.0f;
      entity->worldBox = BoundingBox(Vector(x - 0.5f, -0.5f, z - 0.5f), Vector(x + 0.5f, 0.5f, z + 0.5f));
      entity->worldMatrix.m[3][0] = x;
      entity->worldMatrix.m[3][2] = z;
      entity->gunPass = 1 + i % 3;
      world->AddEntity(entity);
    }
    ready = true;
  }
  ~Setup() {
    delete world;
    delete graphics;
    if (module) dlclose(module);
    SetRenderModule(nullptr);
    unsetenv("VEX_REGISTRY_INI");
    ClearWindowMessages();
  }
  void Log(bool on) {
    NullDeviceConfig config = record->config;
    config.logCalls = on;
    config.snapshotDraws = false;
    NullConfigure(graphics->device, record, config);
  }

  void Ours() { view->Render(0.016f); }

  // The frame's calls as the view makes them, around the entities' own.
  void Baseline(const std::vector<Entity*>& order) {
    RenderDevice* device = graphics->device;
    Viewport& viewport = view->GetViewport();
    const Matrix identity = render_detail::kIdentity;
    if (!device->BeginFrame(&viewport)) return;
    device->SetWorldMatrix(&identity);
    device->SetViewMatrix(&viewport.view);
    device->SetProjectionMatrix(&viewport.projection);
    device->RestoreBackBuffer();
    device->ClearDepth(1.0f);
    device->EnableFog(false);
    const Matrix worldToScreen = viewport.worldToScreen.GetTransposed();
    device->SetVertexShaderConstants(4, &worldToScreen.m[0][0], 4);
    const float constants8[4] = {27.5f, 765.0f, 1.0f, 0.5f};
    device->SetVertexShaderConstants(8, constants8, 1);
    device->SetVertexShaderConstants(9, fog9, 1);
    size_t at = 0;
    auto drawTo = [&](size_t end) {
      for (; at < end; ++at) {
        const Entity* entity = order[at];
        device->SetWorldMatrix(&entity->worldMatrix);
        device->Draw(kTriangleList, 0, 12, -1, -1, 0);
      }
    };
    drawTo(scaledFrom);
    viewport.SetCameraToScreen(1.01f, false);
    device->SetProjectionMatrix(&viewport.projection);
    drawTo(plainFrom);
    viewport.SetCameraToScreen(1.0f, false);
    device->SetProjectionMatrix(&viewport.projection);
    drawTo(order.size());
    device->EnableFog(false);
    device->SetViewport(0, 0, viewport.deviceWidth, viewport.deviceHeight, 0.0f, 0.3f);
    device->SetViewport(0, 0, viewport.deviceWidth, viewport.deviceHeight, viewport.minZ,
                        viewport.maxZ);
    device->EnableFog(false);
    device->EndFrame();
    device->Present(view->GetActiveWindow());
  }

  GraphicsDevice* graphics = nullptr;
  View* view = nullptr;
  World* world = nullptr;
  void* module = nullptr;
  NullDeviceRecordOfFunc recordOf = nullptr;
  NullDeviceRecord* record = nullptr;
  bool ready = false;
  // Taken from one frame of ours: the fog register and the draws before
  // the depth-scaled projection and before the plain one again.
  float fog9[4] = {};
  size_t scaledFrom = 0;
  size_t plainFrom = 0;
};

// One frame of ours with the log on: the order of the entities' draws and
// what the baseline repeats of it.
std::vector<Entity*> LearnFrame(Setup& setup) {
  std::vector<Entity*> order;
  setup.Log(true);
  setup.record->ClearLog();
  gDrawOrder = &order;
  setup.Ours();
  gDrawOrder = nullptr;
  setup.Log(false);
  int projections = 0;
  size_t draws = 0;
  for (const NullCall& call : setup.record->log) {
    if (call.op == NullOp::SetProjectionMatrix) {
      if (projections == 1) setup.scaledFrom = draws;
      if (projections == 2) setup.plainFrom = draws;
      ++projections;
    }
    if (call.op == NullOp::SetVertexShaderConstants && call.args[0] == 9)
      std::memcpy(setup.fog9, call.floats, sizeof(setup.fog9));
    draws += call.op == NullOp::Draw;
  }
  return order;
}

void FrameOurs(benchmark::State& state) {
  Setup setup;
  if (!setup.ready) {
    FailBenchmark(state, "no null module or graphics device");
    return;
  }
  for (auto _ : state) setup.Ours();
  state.SetItemsProcessed(state.iterations() * kEntities);
}

void FrameBaseline(benchmark::State& state) {
  Setup setup;
  if (!setup.ready) {
    FailBenchmark(state, "no null module or graphics device");
    return;
  }
  const std::vector<Entity*> order = LearnFrame(setup);
  for (auto _ : state) setup.Baseline(order);
  state.SetItemsProcessed(state.iterations() * kEntities);
}

BENCHMARK(FrameOurs)->Name("Frame2000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameBaseline)->Name("Frame2000/baseline")->Unit(benchmark::kMicrosecond);

bool SameCalls() {
  Setup setup;
  if (!setup.ready) {
    std::printf("calls not compared: no null module or graphics device\n");
    return true;
  }
  const std::vector<Entity*> order = LearnFrame(setup);
  const std::vector<NullCall> ours = setup.record->log;
  setup.Log(true);
  setup.record->ClearLog();
  setup.Baseline(order);
  const std::vector<NullCall> theirs = setup.record->log;
  setup.Log(false);
  size_t differ = ours.size() == theirs.size() ? 0 : 1;
  for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
    if (ours[i].op != theirs[i].op ||
        std::memcmp(ours[i].args, theirs[i].args, sizeof(ours[i].args)) != 0) {
      if (differ == 0)
        std::printf("first difference at call %zu: %s against %s\n", i, NullOpName(ours[i].op),
                    NullOpName(theirs[i].op));
      ++differ;
    }
  if (differ && ours.size() != theirs.size()) {
    std::printf("ours %zu calls, the baseline %zu; ours end:", ours.size(), theirs.size());
    for (size_t i = ours.size() > 6 ? ours.size() - 6 : 0; i < ours.size(); ++i)
      std::printf(" %s", NullOpName(ours[i].op));
    std::printf("\n");
  }
  std::printf("frame: %zu calls, %zu entity draws, %s\n", ours.size(), order.size(),
              differ ? "DIFFERENT calls" : "the same calls");
  return differ == 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool same = SameCalls();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return same && BenchmarksPassed() ? 0 : 1;
}
