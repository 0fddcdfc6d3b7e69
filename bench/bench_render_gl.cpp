// The OpenGL renderer module against a minimal hand-written OpenGL 3.3 loop,
// on Xvfb with Mesa's software rasterizer (the program starts itself again
// under xvfb-run when it is not on one already):
//   Quads10k/ours         10,000 textured, blended quads a frame through the
//                         module from Bin/: the frame begun and cleared, the
//                         vertices locked in one piece, written, unlocked and
//                         drawn with one call, the frame ended and presented;
//   Quads10k/baseline     the same vertices drawn by GlBaseline: cleared,
//                         uploaded with glBufferSubData, one glDrawArrays,
//                         swapped;
//   QuadByQuad10k/ours    the same quads one draw each, as the HUD draws:
//                         six vertices locked, written, unlocked and drawn,
//                         with a texture change every 100 quads;
//   QuadByQuad10k/baseline  the same with one glBufferSubData and one
//                         glDrawArrays a quad.
// The module's benchmarks also report, from one frame drawn with the state
// check on, the state changes that reached OpenGL and how many of them were
// redundant (the goal is none).

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "platform/sdl/SdlVideo.h"
#include "render/device/RenderModule.h"
#include "rendmod/gl/GlBaseline.h"
#include "rendmod/gl/GlRenderDevice.h"

namespace {

constexpr int kQuads = 10000;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr uint32_t kClear = 0xFF203040;

struct Vertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(Vertex) == 24);

// Quad i of frame f: 8 x 8 pixels, moving a pixel a frame.
void WriteQuad(Vertex* out, int i, int frame) {
  const float px = float((i * 37 + frame) % (kWidth - 8)), py = float((i * 91) % (kHeight - 8));
  const float x0 = 2.0f * px / kWidth - 1.0f, x1 = 2.0f * (px + 8) / kWidth - 1.0f;
  const float y0 = 1.0f - 2.0f * py / kHeight, y1 = 1.0f - 2.0f * (py + 8) / kHeight;
  const uint32_t c = 0xFF000000u | uint32_t(i * 2654435761u >> 8 & 0xFFFFFF);
  out[0] = {x0, y1, 0, c, 0, 1};
  out[1] = {x0, y0, 0, c, 0, 0};
  out[2] = {x1, y1, 0, c, 1, 1};
  out[3] = {x1, y0, 0, c, 1, 0};
  out[4] = {x1, y1, 0, c, 1, 1};
  out[5] = {x0, y0, 0, c, 0, 0};
}

std::vector<uint32_t> Checker(int seed) {
  std::vector<uint32_t> texels(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      texels[size_t(y) * 64 + size_t(x)] =
          ((x / 8 + y / 8 + seed) & 1) ? 0xC0FFFFFFu : 0xFF000000u | uint32_t(seed * 0x304050);
  return texels;
}

// A window for one benchmark, closed with it.
struct BenchWindow {
  BenchWindow() {
    window = sdlvideo::CreateWindow("bench_render_gl", 0, 0, kWidth, kHeight, true, &id);
    if (window) sdlvideo::ShowWindow(window);
  }
  ~BenchWindow() {
    if (window) sdlvideo::DestroyWindow(window);
  }
  sdlvideo::NativeWindow* window = nullptr;
  uint32_t id = 0;
};

// The module's device on a window, with its textures and vertex ring.
struct ModuleRun {
  bool Open(benchmark::State& state) {
    if (!window.window) {
      state.SkipWithError("no window (no display)");
      return false;
    }
    SetRenderModule(VEX_BIN_DIR "/rendmod_gl.so");
    device = LoadRenderDevice(kRenderModuleDevice);
    if (!device || !device->Init(window.id) || !device->SetMode(kWidth, kHeight, false, 0)) {
      state.SkipWithError("the OpenGL module makes no device here");
      return false;
    }
    // The module the loader opened: opening it again finds the same one.
    void* module = dlopen(VEX_BIN_DIR "/rendmod_gl.so", RTLD_NOW | RTLD_NOLOAD);
    auto recordOf =
        module ? reinterpret_cast<GlDeviceRecordOfFunc>(dlsym(module, kGlDeviceRecordOfExport))
               : nullptr;
    record = recordOf ? recordOf(device) : nullptr;
    if (module) dlclose(module);
    const int format = 0x106;
    shader = device->LoadShader(kVertexShader, nullptr, 0, &format, 1);
    ring = device->CreateBuffer(nullptr, format, kQuads * 6, 24);
    for (int t = 0; t < 4; ++t) {
      textures[t].flags = kTexBlank32;
      textures[t].surfaceWidth = textures[t].surfaceHeight = 64;
      device->CreateDeviceTexture(&textures[t]);
      int pitch = 0;
      if (unsigned char* pixels = device->LockTexture(&textures[t], &pitch)) {
        const std::vector<uint32_t> texels = Checker(t);
        std::memcpy(pixels, texels.data(), texels.size() * 4);
        device->UnlockTexture(&textures[t]);
      }
    }
    return record && shader > 0 && ring > 0 && textures[3].handle > 0;
  }
  ~ModuleRun() {
    if (!device) return;
    device->Shutdown();
    UnloadRenderDevice(device);
  }

  void Begin() {
    Viewport viewport;
    viewport.clearMask = kClearColor;
    viewport.clearColor = kClear;
    device->BeginFrame(&viewport);
    RenderStateBlock states;
    states.SetDefault2D();
    states.blend = kBlendTranslucent;
    device->SetRenderStates(&states);
    TextureStage stages[2];
    InitTextureStage(stages[0], 0, textures[0].handle);
    stages[0].colorOp = kStageOpModulate;
    stages[0].colorArg = kStageArgDiffuse;
    stages[0].alphaOp = kStageOpSelectTexture;
    stages[0].filter = kFilterBilinear;
    stages[0].address = kAddressClamp;
    InitTextureStage(stages[1], 1, 0);
    stages[1].colorOp = stages[1].alphaOp = kStageOpDisable;
    device->SetTextureStages(stages, 2);
    device->SetWorldMatrix(&render_detail::kIdentity);
    device->SetViewMatrix(&render_detail::kIdentity);
    device->SetProjectionMatrix(&render_detail::kIdentity);
    device->SetShader(shader, kVertexShader);
    device->SetShader(-1, kPixelShader);
    device->SetStreams(&ring, 1, -1, 0);
  }
  void End() {
    device->EndFrame();
    device->Present(window.id);
  }
  void Batched(int frame) {
    Begin();
    auto* out = static_cast<Vertex*>(device->LockVertexBuffer(ring, 0, 0));
    for (int i = 0; i < kQuads; ++i) WriteQuad(out + i * 6, i, frame);
    device->UnlockVertexBuffer(ring);
    device->Draw(kTriangleList, 0, kQuads * 2, -1, -1, 0);
    End();
  }
  void QuadByQuad(int frame) {
    Begin();
    for (int i = 0; i < kQuads; ++i) {
      if (i % 100 == 0) device->SetStageTexture(0, textures[i / 100 % 4].handle);
      auto* out = static_cast<Vertex*>(device->LockVertexBuffer(ring, i * 6, 6));
      WriteQuad(out, i, frame);
      device->UnlockVertexBuffer(ring);
      device->Draw(kTriangleList, i * 6, 2, -1, -1, 0);
    }
    End();
  }
  // One frame with the state check on: what reached OpenGL.
  template <class Frame>
  void Count(benchmark::State& state, Frame frame) {
    record->config.verifyState = true;
    frame(0);
    record->config.verifyState = false;
    state.counters["gl_state_changes"] = record->frame.stateChanges;
    state.counters["redundant_gl_calls"] = record->frame.redundantCalls;
  }

  BenchWindow window;
  RenderDevice* device = nullptr;
  GlDeviceRecord* record = nullptr;
  int shader = -1;
  int ring = -1;
  Texture textures[4];
};

void ModuleQuads(benchmark::State& state, bool quadByQuad) {
  ModuleRun run;
  if (!run.Open(state)) return;
  auto frame = [&](int f) { quadByQuad ? run.QuadByQuad(f) : run.Batched(f); };
  int f = 0;
  for (auto _ : state) frame(++f);
  run.Count(state, frame);
  state.SetItemsProcessed(state.iterations() * kQuads);
}

void BaselineQuads(benchmark::State& state, bool quadByQuad) {
  BenchWindow window;
  GlBaseline gl;
  if (!window.window || !gl.Open(window.id, kQuads * 6)) {
    state.SkipWithError("no OpenGL 3.3 context here");
    return;
  }
  int textures[4];
  for (int t = 0; t < 4; ++t) textures[t] = gl.MakeTexture(64, 64, Checker(t).data());
  std::vector<Vertex> vertices(size_t(kQuads) * 6);
  int f = 0;
  for (auto _ : state) {
    ++f;
    gl.Begin(kClear);
    if (quadByQuad) {
      Vertex quad[6];
      for (int i = 0; i < kQuads; ++i) {
        WriteQuad(quad, i, f);
        gl.DrawQuad(quad, i, textures[i / 100 % 4]);
      }
    } else {
      for (int i = 0; i < kQuads; ++i) WriteQuad(&vertices[size_t(i) * 6], i, f);
      gl.DrawBatch(vertices.data(), kQuads * 6, textures[0]);
    }
    gl.End();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}

}  // namespace

BENCHMARK_CAPTURE(ModuleQuads, batched, false)
    ->Name("Quads10k/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BaselineQuads, batched, false)
    ->Name("Quads10k/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ModuleQuads, quadByQuad, true)
    ->Name("QuadByQuad10k/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BaselineQuads, quadByQuad, true)
    ->Name("QuadByQuad10k/baseline")
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Onto a virtual display with Mesa's software rasterizer, once.
  if (!std::getenv("VEX_BENCH_ON_XVFB") &&
      std::system("command -v xvfb-run >/dev/null 2>&1") == 0) {
    setenv("VEX_BENCH_ON_XVFB", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // The program's own path: xvfb-run's shell would read /proc/self as itself.
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                               const_cast<char*>("-s"), const_cast<char*>("-screen 0 1024x768x24"),
                               length > 0 ? self : argv[0]};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
