// The renderer module boundary:
//   Draw/ours      a draw call into the null renderer module, opened with
//                  dlopen from Bin/ as the engine opens it, with draw
//                  snapshots off and the call log on (emptied every 4096
//                  draws, as a test that draws for long would);
//   Draw/baseline  the same call, virtual, into the same null device built
//                  into this program: the device's own work without the
//                  module boundary.
//   DrawUnlogged   as Draw, with the device's call log off too.
#include <dlfcn.h>

#include "bench/BenchRatio.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderModule.h"
#include "rendmod/null/NullRenderDevice.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Draw", 1.3);
VEX_BENCH_GOAL("DrawUnlogged", 1.3);

namespace {

// Draws into a device until the benchmark ends, configured as the module
// boundary pair needs it.
void DrawLoop(benchmark::State& state, RenderDevice* device, NullDeviceRecord* record,
              bool logCalls) {
  NullDeviceConfig config = record->config;
  config.snapshotDraws = false;
  config.logCalls = logCalls;
  NullConfigure(device, record, config);
  device->Init(1);
  device->SetMode(640, 480, false, 0);
  Viewport viewport;
  device->BeginFrame(&viewport);
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(device);  // keeps the call virtual
    device->Draw(kTriangleList, 0, 2, -1, -1, 0);
    if (++n == 4096) {
      record->ClearLog();
      n = 0;
    }
  }
  benchmark::DoNotOptimize(device->stats.primitives);
  device->EndFrame();
  device->Shutdown();
}

void DrawThroughModule(benchmark::State& state, bool logCalls) {
  SetRenderModule(VEX_BIN_DIR "/rendmod_null.so");
  RenderDevice* device = LoadRenderDevice(kRenderModuleDevice);
  if (!device) {
    FailBenchmark(state, RenderModuleError());
    return;
  }
  // The module the loader opened: opening it again finds the same one.
  void* module = dlopen(VEX_BIN_DIR "/rendmod_null.so", RTLD_NOW | RTLD_NOLOAD);
  auto recordOf =
      module ? reinterpret_cast<NullDeviceRecordOfFunc>(dlsym(module, kNullDeviceRecordOfExport))
             : nullptr;
  NullDeviceRecord* record = recordOf ? recordOf(device) : nullptr;
  if (module) dlclose(module);
  if (!record) {
    UnloadRenderDevice(device);
    FailBenchmark(state, "the null module's record is not reachable");
    return;
  }
  DrawLoop(state, device, record, logCalls);
  UnloadRenderDevice(device);
}

void DrawBaseline(benchmark::State& state, bool logCalls) {
  RenderDevice* device = CreateDevice();
  DrawLoop(state, device, NullDeviceRecordOf(device), logCalls);
  DestroyDevice(device);
}

}  // namespace

BENCHMARK_CAPTURE(DrawThroughModule, logged, true)->Name("Draw/ours");
BENCHMARK_CAPTURE(DrawBaseline, logged, true)->Name("Draw/baseline");
BENCHMARK_CAPTURE(DrawThroughModule, unlogged, false)->Name("DrawUnlogged/ours");
BENCHMARK_CAPTURE(DrawBaseline, unlogged, false)->Name("DrawUnlogged/baseline");

VEX_BENCH_MAIN();
