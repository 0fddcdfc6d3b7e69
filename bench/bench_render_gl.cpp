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
//                         glDrawArrays a quad;
//   MaterialSwitch10k/ours  10,000 quads a frame drawn with two materials of
//                         compiled shaders in turn (two pixel shaders, two
//                         textures, two blend modes), each quad as the HUD
//                         draws with a material: six vertices locked,
//                         written and unlocked, the pass's states applied,
//                         its textures bound, one draw;
//   MaterialSwitch10k/baseline  the same quads by a hand-written loop over
//                         two programs of the same GLSL bodies, switching
//                         program, texture and blending per quad;
//   PassApplyUnchanged    a material pass applied again as it was, over and
//                         over (ApplyStates and BindTextures), beside the
//                         same loop applying nothing: "ns_over_nothing" is
//                         the difference a pass, "driver_calls" what reached
//                         OpenGL from the first application to a draw after
//                         the last (the goal is none).
// Times are the CPU time of the benchmark's thread (the thread that submits
// the work; Mesa rasterizes on threads of its own), wall time beside; each
// side draws two frames before it is timed (Mesa compiles its shader
// variants on first use). The module's quad benchmarks also report, from one
// frame drawn with the state check on, the state changes that reached OpenGL
// and how many of them were redundant (the goal is none).
//
// Before the benchmarks run, both sides draw the same frame of each of the
// three works and the pictures are compared pixel by pixel: the program
// prints the result and exits with 1 when they differ (VEX_BENCH_DUMP=<dir>
// writes both pictures there as PPM files).

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/GlBenchSupport.h"
#include "bench/VirtualDisplay.h"
#include "core/files/DataPath.h"
#include "platform/sdl/SdlVideo.h"
#include "render/device/RenderModule.h"
#include "render/materials/MaterialSystem.h"
#include "rendmod/gl/GlBaseline.h"
#include "rendmod/gl/GlRenderDevice.h"
#include "system/wiring/EngineWiring.h"

// Goals (BenchRatio.h): no state change that changes nothing, no driver
VEX_BENCH_GOAL("Quads10k", 1.2);
VEX_BENCH_GOAL("QuadByQuad10k", 1.2);
VEX_BENCH_GOAL("MaterialSwitch10k", 1.5);
// call for a pass applied again unchanged.
VEX_BENCH_COUNTER_GOAL("Quads10k/ours", "redundant_gl_calls", 0);
VEX_BENCH_COUNTER_GOAL("QuadByQuad10k/ours", "redundant_gl_calls", 0);
VEX_BENCH_COUNTER_GOAL("MaterialSwitch10k/ours", "redundant_gl_calls", 0);
VEX_BENCH_COUNTER_GOAL("PassApplyUnchanged", "driver_calls", 0);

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

// Quad i of frame f: 8 x 8 pixels, moving a pixel a frame, showing the
// inside of one cell of its texture's checker (so that where exactly a pixel
// samples does not change its colour, and both sides' pictures compare).
void WriteQuad(Vertex* out, int i, int frame) {
  const float px = float((i * 37 + frame) % (kWidth - 8)), py = float((i * 91) % (kHeight - 8));
  const float x0 = 2.0f * px / kWidth - 1.0f, x1 = 2.0f * (px + 8) / kWidth - 1.0f;
  const float y0 = 1.0f - 2.0f * py / kHeight, y1 = 1.0f - 2.0f * (py + 8) / kHeight;
  const uint32_t c = 0xFF000000u | uint32_t(i * 2654435761u >> 8 & 0xFFFFFF);
  const float u0 = float(i % 8) / 8.0f + 0.01f, u1 = u0 + 0.1f;
  const float v0 = float(i / 8 % 8) / 8.0f + 0.01f, v1 = v0 + 0.1f;
  out[0] = {x0, y1, 0, c, u0, v1};
  out[1] = {x0, y0, 0, c, u0, v0};
  out[2] = {x1, y1, 0, c, u1, v1};
  out[3] = {x1, y0, 0, c, u1, v0};
  out[4] = {x1, y1, 0, c, u1, v1};
  out[5] = {x0, y0, 0, c, u0, v0};
}

std::vector<uint32_t> Checker(int seed) {
  std::vector<uint32_t> texels(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      texels[size_t(y) * 64 + size_t(x)] =
          ((x / 8 + y / 8 + seed) & 1) ? 0xC0FFFFFFu : 0xFF000000u | uint32_t(seed * 0x304050);
  return texels;
}

// The two materials of the switching benchmarks, and the hand-written
// programs of the same GLSL bodies.
const char kQuadVertex[] =
    "vexshader vertex\n"
    "void main() { vPosition = vec4(v0.xyz, 1.0); vDiffuse = v1; vTex0 = vec4(v2.xy, 0.0, 1.0); "
    "}\n";
const char kTintedPixel[] =
    "vexshader pixel\nuniform sampler2D s0;\n"
    "void main() { oColor = texture(s0, vTex0.xy) * vDiffuse * pc[0]; }\n";
const char kInvertedPixel[] =
    "vexshader pixel\nuniform sampler2D s0;\n"
    "void main() { vec4 t = texture(s0, vTex0.xy); oColor = vec4(1.0 - t.rgb, t.a) * vDiffuse; }\n";
const char kMaterials[] =
    "shader tinted { pass { vshader = quad def 3c2 fshader = tinted map[0] = $colormap\n"
    "  texenv[0] = clamp bilinear depthtest false depthwrite false cull none blend translucent } "
    "}\n"
    "shader inverted { pass { vshader = quad def 3c2 fshader = inverted map[0] = $colormap\n"
    "  texenv[0] = clamp bilinear depthtest false depthwrite false cull none blend alpha } }\n";
const char kBaselineVertex[] =
    "#version 330 core\n"
    "layout(location = 0) in vec3 p;\nlayout(location = 2) in vec4 c;\n"
    "layout(location = 3) in vec2 t;\nuniform vec2 h; out vec4 vc; out vec2 vt;\n"
    "void main() { vc = c; vt = t; gl_Position = vec4(p.xy + h, p.z, 1.0); }\n";
const char kBaselineTinted[] =
    "#version 330 core\nin vec4 vc; in vec2 vt; uniform sampler2D s; out vec4 o;\n"
    "void main() { o = texture(s, vt) * vc * vec4(1.0, 0.8, 0.6, 1.0); }\n";
const char kBaselineInverted[] =
    "#version 330 core\nin vec4 vc; in vec2 vt; uniform sampler2D s; out vec4 o;\n"
    "void main() { vec4 t = texture(s, vt); o = vec4(1.0 - t.rgb, t.a) * vc; }\n";

// A data folder of its own holding the two materials' files.
struct MaterialFiles {
  MaterialFiles() {
    char path[] = "/tmp/vex-bench-materials-XXXXXX";
    if (!mkdtemp(path)) return;
    folder = path;
    std::error_code error;
    std::filesystem::create_directories(folder / "shaders" / "scripts", error);
    std::ofstream(folder / "shaders" / "quad.vso") << kQuadVertex;
    std::ofstream(folder / "shaders" / "tinted.pso") << kTintedPixel;
    std::ofstream(folder / "shaders" / "inverted.pso") << kInvertedPixel;
    std::ofstream(folder / "shaders" / "scripts" / "bench.shader") << kMaterials;
    SetDataFolder((folder.string() + "/").c_str());
  }
  ~MaterialFiles() {
    SetDataFolder(nullptr);
    std::error_code error;
    if (!folder.empty()) std::filesystem::remove_all(folder, error);
  }
  std::filesystem::path folder;
};

double ThreadSeconds() {
  timespec now = {};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The three pictures both sides draw, frame by frame.
enum class Work { kBatched, kQuadByQuad, kMaterialSwitch };

// The module's device on a window, with its textures and vertex ring (and,
// for the switching work, the two materials).
struct ModuleRun {
  // Null when ready, else why not.
  const char* Open(Work work) {
    if (!window.window) return "no window (no display)";
    SetRenderModule(VEX_BIN_DIR "/rendmod_gl.so");
    device = LoadRenderDevice(kRenderModuleDevice);
    if (!device || !device->Init(window.id) || !device->SetMode(kWidth, kHeight, false, 0))
      return "the OpenGL module makes no device here";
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
    if (!record || shader <= 0 || ring <= 0 || textures[3].handle <= 0)
      return "the OpenGL module's device lacks its record, shader, buffer or textures";
    work_ = work;
    return work == Work::kMaterialSwitch ? OpenMaterials() : nullptr;
  }
  ~ModuleRun() {
    if (!device) return;
    materials.reset();
    device->Shutdown();
    UnloadRenderDevice(device);
  }
  // The switching work's materials from the data folder of MaterialFiles.
  const char* OpenMaterials() {
    materials = std::make_unique<MaterialSystem>(device);
    materials->Init();
    for (int i = 0; i < materials->Messages().Size(); ++i)
      std::fprintf(stderr, "%s\n", materials->Messages()[i].AsChar());
    pair[0] = materials->FindMaterial("tinted");
    pair[1] = materials->FindMaterial("inverted");
    if (!pair[0] || !pair[1] || pair[0]->passCount != 1 || pair[1]->passCount != 1 ||
        pair[0]->passes[0].pixelShader <= 0 || pair[1]->passes[0].pixelShader <= 0)
      return "the benchmark's materials did not load";
    const float tint[4] = {1.0f, 0.8f, 0.6f, 1.0f};
    device->SetPixelShaderConstants(0, tint, 1);
    return nullptr;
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
  void Frame(int frame) {
    Begin();
    switch (work_) {
      case Work::kBatched: {
        auto* out = static_cast<Vertex*>(device->LockVertexBuffer(ring, 0, 0));
        for (int i = 0; i < kQuads; ++i) WriteQuad(out + i * 6, i, frame);
        device->UnlockVertexBuffer(ring);
        device->Draw(kTriangleList, 0, kQuads * 2, -1, -1, 0);
        break;
      }
      case Work::kQuadByQuad:
        for (int i = 0; i < kQuads; ++i) {
          if (i % 100 == 0) device->SetStageTexture(0, textures[i / 100 % 4].handle);
          auto* out = static_cast<Vertex*>(device->LockVertexBuffer(ring, i * 6, 6));
          WriteQuad(out, i, frame);
          device->UnlockVertexBuffer(ring);
          device->Draw(kTriangleList, i * 6, 2, -1, -1, 0);
        }
        break;
      case Work::kMaterialSwitch: {
        MaterialInput input;
        for (int i = 0; i < kQuads; ++i) {
          auto* out = static_cast<Vertex*>(device->LockVertexBuffer(ring, i * 6, 6));
          WriteQuad(out, i, frame);
          device->UnlockVertexBuffer(ring);
          MaterialPass& pass = pair[i % 2]->passes[0];
          input.textures[0] = &textures[i % 2];
          pass.ApplyStates(*materials);
          pass.BindTextures(*materials, &input);
          device->Draw(kTriangleList, i * 6, 2, -1, -1, 0);
        }
        break;
      }
    }
    End();
  }
  // One frame with the state check on: what reached OpenGL.
  void Count(benchmark::State& state) {
    record->config.verifyState = true;
    Frame(0);
    record->config.verifyState = false;
    state.counters["gl_state_changes"] = record->frame.stateChanges;
    state.counters["redundant_gl_calls"] = record->frame.redundantCalls;
  }
  // Frame `frame` as the window showed it.
  std::vector<uint8_t> Picture(int frame) {
    record->config.capturePresent = true;
    Frame(frame);
    record->config.capturePresent = false;
    return record->presented;
  }

  BenchWindow window{"bench_render_gl", kWidth, kHeight};
  RenderDevice* device = nullptr;
  GlDeviceRecord* record = nullptr;
  std::unique_ptr<MaterialSystem> materials;
  Material* pair[2] = {};
  int shader = -1;
  int ring = -1;
  Texture textures[4];

 private:
  Work work_ = Work::kBatched;
};

// The same pictures drawn by GlBaseline.
struct BaselineRun {
  const char* Open(Work work) {
    if (!window.window || !gl.Open(window.id, kQuads * 6)) return "no OpenGL 3.3 context here";
    for (int t = 0; t < 4; ++t) textures[t] = gl.MakeTexture(64, 64, Checker(t).data());
    if (work == Work::kMaterialSwitch) {
      programs[0] = gl.MakeProgram(kBaselineVertex, kBaselineTinted);
      programs[1] = gl.MakeProgram(kBaselineVertex, kBaselineInverted);
      if (programs[0] < 0 || programs[1] < 0) return "the baseline's programs do not compile";
    }
    vertices.resize(size_t(kQuads) * 6);
    work_ = work;
    return nullptr;
  }
  // Frame `frame`; with a picture to fill, what it drew before it is shown.
  void Frame(int frame, std::vector<uint8_t>* picture = nullptr) {
    gl.Begin(kClear);
    Vertex quad[6];
    switch (work_) {
      case Work::kBatched:
        for (int i = 0; i < kQuads; ++i) WriteQuad(&vertices[size_t(i) * 6], i, frame);
        gl.DrawBatch(vertices.data(), kQuads * 6, textures[0]);
        break;
      case Work::kQuadByQuad:
        for (int i = 0; i < kQuads; ++i) {
          WriteQuad(quad, i, frame);
          gl.DrawQuad(quad, i, textures[i / 100 % 4]);
        }
        break;
      case Work::kMaterialSwitch:
        for (int i = 0; i < kQuads; ++i) {
          WriteQuad(quad, i, frame);
          gl.DrawQuadWith(quad, i, programs[i % 2], textures[i % 2], i % 2);
        }
        break;
    }
    if (picture) *picture = gl.Picture(kWidth, kHeight);
    gl.End();
  }

  BenchWindow window{"bench_render_gl", kWidth, kHeight};
  GlBaseline gl;
  int textures[4] = {};
  int programs[2] = {-1, -1};
  std::vector<Vertex> vertices;

 private:
  Work work_ = Work::kBatched;
};

// Frames drawn before timing, so that the driver has made what it makes on
// first use (Mesa compiles its shader variants then) on both sides.
constexpr int kWarmUpFrames = 2;

void ModuleWork(benchmark::State& state, Work work) {
  MaterialFiles files;
  ModuleRun run;
  if (const char* error = run.Open(work)) {
    FailBenchmark(state, error);
    return;
  }
  int f = 0;
  while (f < kWarmUpFrames) run.Frame(++f);
  for (auto _ : state) run.Frame(++f);
  run.Count(state);
  state.SetItemsProcessed(state.iterations() * kQuads);
}

void BaselineWork(benchmark::State& state, Work work) {
  BaselineRun run;
  if (const char* error = run.Open(work)) {
    FailBenchmark(state, error);
    return;
  }
  int f = 0;
  while (f < kWarmUpFrames) run.Frame(++f);
  for (auto _ : state) run.Frame(++f);
  state.SetItemsProcessed(state.iterations() * kQuads);
}

// Each iteration applies the pass anew; the draw before the loop set it up.
void PassApplyUnchanged(benchmark::State& state) {
  MaterialFiles files;
  ModuleRun run;
  if (const char* error = run.Open(Work::kMaterialSwitch)) {
    FailBenchmark(state, error);
    return;
  }
  run.Begin();
  MaterialInput input;
  input.textures[0] = &run.textures[0];
  MaterialPass& pass = run.pair[0]->passes[0];
  auto* out = static_cast<Vertex*>(run.device->LockVertexBuffer(run.ring, 0, 6));
  WriteQuad(out, 0, 0);
  run.device->UnlockVertexBuffer(run.ring);
  pass.ApplyStates(*run.materials);
  pass.BindTextures(*run.materials, &input);
  run.device->Draw(kTriangleList, 0, 2, -1, -1, 0);
  const GlFrameCounters before = run.record->frame;
  int64_t applied = 0;
  const double begin = ThreadSeconds();
  for (auto _ : state) {
    pass.ApplyStates(*run.materials);
    pass.BindTextures(*run.materials, &input);
    ++applied;
  }
  const double perPass = (ThreadSeconds() - begin) / double(applied);
  run.device->Draw(kTriangleList, 0, 2, -1, -1, 0);
  const GlFrameCounters& after = run.record->frame;
  state.counters["driver_calls"] = double(
      after.stateChanges - before.stateChanges + after.constantUploads - before.constantUploads +
      after.textureBinds - before.textureBinds + after.uploads - before.uploads);
  state.counters["draws"] = double(after.draws - before.draws);
  // The same loop applying nothing, timed the same way.
  const double start = ThreadSeconds();
  for (int64_t i = 0; i < applied; ++i) benchmark::DoNotOptimize(i);
  const double nothing = (ThreadSeconds() - start) / double(applied);
  state.counters["nothing_ns"] = nothing * 1e9;
  state.counters["ns_over_nothing"] = (perPass - nothing) * 1e9;
  run.End();
}

// Both sides draw the same frame of each work and the pictures are
// compared: a ratio means something only if the work was the same. Pixels
// may differ by a few levels (the module's shaders are not the baseline's
// texts); anything more is a different picture.
constexpr int kLevelsAllowed = 3;

bool SamePictures() {
  struct Case {
    const char* name;
    Work work;
  };
  const Case cases[] = {{"Quads10k", Work::kBatched},
                        {"QuadByQuad10k", Work::kQuadByQuad},
                        {"MaterialSwitch10k", Work::kMaterialSwitch}};
  bool same = true;
  for (const Case& c : cases) {
    std::vector<uint8_t> ours, theirs;
    const char* error = nullptr;
    {
      MaterialFiles files;
      ModuleRun run;
      if (!(error = run.Open(c.work))) ours = run.Picture(7);
    }
    if (!error) {
      BaselineRun run;
      if (!(error = run.Open(c.work))) run.Frame(7, &theirs);
    }
    if (error) {
      std::printf("%s: pictures not compared (%s)\n", c.name, error);
      continue;
    }
    // Not one pixel beyond the few levels allowed.
    if (!SamePixels(c.name, kWidth, kHeight, ours, theirs, kLevelsAllowed, 0.0)) same = false;
  }
  return same;
}

}  // namespace

BENCHMARK_CAPTURE(ModuleWork, batched, Work::kBatched)
    ->Name("Quads10k/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BaselineWork, batched, Work::kBatched)
    ->Name("Quads10k/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ModuleWork, quadByQuad, Work::kQuadByQuad)
    ->Name("QuadByQuad10k/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BaselineWork, quadByQuad, Work::kQuadByQuad)
    ->Name("QuadByQuad10k/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ModuleWork, materialSwitch, Work::kMaterialSwitch)
    ->Name("MaterialSwitch10k/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BaselineWork, materialSwitch, Work::kMaterialSwitch)
    ->Name("MaterialSwitch10k/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PassApplyUnchanged)->Unit(benchmark::kNanosecond);

int main(int argc, char** argv) {
  WireEngine();
  RestartOnVirtualDisplay(argc, argv);
  benchmark::Initialize(&argc, argv);
  const bool same = SamePictures();
  RatioReporter reporter(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return same && BenchmarksPassed() ? 0 : 1;
}
