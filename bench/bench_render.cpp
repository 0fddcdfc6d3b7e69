// The renderer module boundary:
//   Draw/ours      a draw call into the null renderer module, opened with
//                  dlopen from Bin/ as the engine opens it, with draw
//                  snapshots off and the call log on (emptied every 4096
//                  draws, as a test that draws for long would);
//   Draw/baseline  the same call, virtual, into a device of this program
//                  whose Draw only counts: what any call through the
//                  interface costs.
//   DrawUnlogged   as Draw, with the null module's call log off too.
#include <dlfcn.h>

#include "bench/BenchRatio.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderModule.h"
#include "rendmod/null/NullRenderDevice.h"

namespace {

// Every operation does nothing but Draw, which counts its primitives.
class CountingDevice final : public RenderDevice {
 public:
  bool Init(WindowHandle) override { return true; }
  void Shutdown() override {}
  bool SetMode(int, int, bool, int) override { return true; }
  void SetContrastGammaAndBrightness(float, float, float) override {}
  bool BeginFrame(const Viewport*) override { return true; }
  void EndFrame() override {}
  void Present(WindowHandle) override {}
  bool SaveScreenshot(const char*) override { return false; }
  void SetViewport(int, int, int, int, float, float) override {}
  void ClearDepth(float) override {}
  void ClearColor(uint32_t) override {}
  void CreateDeviceTexture(Texture*) override {}
  void SetRenderTarget(Texture*, Texture*, int) override {}
  void RestoreBackBuffer() override {}
  bool CopyBackBufferToTexture(Texture*, WindowHandle) override { return false; }
  void GetBackBufferSize(int*, int*) override {}
  unsigned char* LockTexture(Texture*, int*) override { return nullptr; }
  void UnlockTexture(Texture*) override {}
  void SetTexturePriority(Texture*, int) override {}
  void PreloadTexture(Texture*) override {}
  int CreateBuffer(const void*, int, int, int) override { return -1; }
  void* LockVertexBuffer(int, int, int) override { return nullptr; }
  void UnlockVertexBuffer(int) override {}
  int LoadShader(int, const void*, int, const int*, int) override { return -1; }
  void SetVertexShaderConstants(int, const float*, int) override {}
  void SetPixelShaderConstants(int, const float*, int) override {}
  void SetShaderBoolConstants(int, const int*, int) override {}
  void SetShader(int, int) override {}
  RenderEffect* LoadEffect(int, const void*, int) override { return nullptr; }
  void SetRenderStates(const RenderStateBlock*) override {}
  void SetStreams(const int*, int, int, int) override {}
  void SetTextureStages(const TextureStage*, int) override {}
  void BeginDepthFill() override {}
  void SetFog(const FogSettings&) override {}
  void EnableFog(bool) override {}
  void Draw(int, int, int primitives, int, int, int) override { stats.primitives += primitives; }
  void Release(int, const int*, int) override {}
  void SetWorldMatrix(const Matrix*) override {}
  void SetViewMatrix(const Matrix*) override {}
  void SetProjectionMatrix(const Matrix*) override {}
  void SetColorWrites(bool, bool) override {}
};

void DrawThroughModule(benchmark::State& state, bool logCalls) {
  SetRenderModule(VEX_BIN_DIR "/rendmod_null.so");
  RenderDevice* device = LoadRenderDevice(kRenderModuleDevice);
  if (!device) {
    state.SkipWithError(RenderModuleError());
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
    state.SkipWithError("the null module's record is not reachable");
    return;
  }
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
    device->Draw(kTriangleList, 0, 2, -1, -1, 0);
    if (++n == 4096) {
      record->ClearLog();
      n = 0;
    }
  }
  benchmark::DoNotOptimize(device->stats.primitives);
  device->EndFrame();
  device->Shutdown();
  UnloadRenderDevice(device);
}

void DrawBaseline(benchmark::State& state) {
  CountingDevice counting;
  RenderDevice* device = &counting;
  for (auto _ : state) {
    benchmark::DoNotOptimize(device);  // keeps the call virtual
    device->Draw(kTriangleList, 0, 2, -1, -1, 0);
  }
  benchmark::DoNotOptimize(device->stats.primitives);
}

}  // namespace

BENCHMARK_CAPTURE(DrawThroughModule, logged, true)->Name("Draw/ours");
BENCHMARK(DrawBaseline)->Name("Draw/baseline");
BENCHMARK_CAPTURE(DrawThroughModule, unlogged, false)->Name("DrawUnlogged/ours");
BENCHMARK(DrawBaseline)->Name("DrawUnlogged/baseline");

VEX_BENCH_MAIN();
