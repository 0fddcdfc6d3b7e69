// The level meshes' drawing through the engine against a minimal
// hand-written OpenGL 3.3 loop, on Xvfb with Mesa's software rasterizer (the
// program starts itself again under xvfb-run when it is not on one already):
//   Level500/ours      the sample level's ten pieces of architecture (the
//                      build's Data/maps/tworooms.mpk: the rooms, the bar,
//                      the pillar, the crates and the basin; not the water
//                      surface, whose reflections are other work, nor the
//                      crate's pieces, out of the level until it breaks)
//                      copied fifty times in a grid, 500 level meshes made
//                      ready by
//                      WorldMesh::RenderInitialize (their composed materials
//                      and textures from the build's Data folder) and drawn a
//                      frame through the OpenGL module from Bin/: the frame
//                      begun and cleared, every mesh's Draw in the first and
//                      the second pass, the frame ended and presented;
//   Level500/baseline  the same vertices and indices in buffers of GlBaseline's
//                      own, drawn with one program, one glDrawElements a mesh
//                      and the same textures into a back buffer of its own
//                      as the module keeps one, copied turned over into the
//                      window and swapped.
// The camera stands in the first hall, so what shows is the same on both
// sides while every mesh is drawn. Times are the CPU time of the benchmark's
// thread, wall time beside; each side draws two frames before it is timed.
// Mesa's rasterizer runs on that thread (LP_NUM_THREADS=0 unless the
// environment says otherwise), so the times hold the pixels' work too.
// Both sides draw into a back buffer of their own, not into the window: the
// module keeps one (depth and stencil of 24 and 8 bits, an alpha channel,
// row 0 at the top as the engine's rectangles and copies count rows, a
// picture that outlives Present for screenshots, gamma and contrast applied
// on the way out) and its Present copies it, turned over, into the window,
// which the host shows. The baseline keeps one of the same formats, drawn
// top row first, and copies it into the window the same way (one blit), so
// the ratio holds the drawing and not the presenting arrangement. Mesa's
// software rasterizer makes that copy a textured draw of the whole window
// (with the clear and the swap about 1 ms of a 10 to 12 ms frame here) on
// both sides.
// Before the benchmarks run, both sides draw the same frame and the pictures
// are compared pixel by pixel: the program prints the result and exits with
// 1 when they differ (VEX_BENCH_DUMP=<dir> writes both as PPM files).

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/GlBenchSupport.h"
#include "bench/VirtualDisplay.h"
#include "core/files/DataPath.h"
#include "platform/sdl/SdlVideo.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "rendmod/gl/GlBaseline.h"
#include "rendmod/gl/GlRenderDevice.h"
#include "scene/view/View.h"
#include "system/ORVSystem.h"
#include "system/wiring/EngineWiring.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Level500", 1.2);

namespace {

constexpr int kPieces = 10;
constexpr int kCopies = 50;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr const char* kData = VEX_BIN_DIR "/../Data/";
constexpr const char* kPack = VEX_BIN_DIR "/../Data/maps/tworooms.mpk";
constexpr const char* kNoLevel =
    "the build's Data holds no sample level of the ten pieces drawn here";

bool Architecture(const WorldMesh& mesh) {
  const char* name = mesh.name.AsChar() ? mesh.name.AsChar() : "";
  return mesh.indices.Size() > 0 && mesh.groups.Size() > 0 && !std::strstr(name, "zone") &&
         !std::strstr(name, "portal") && !std::strstr(name, "antyp") &&
         !std::strstr(name, "physdest") && !std::strstr(name, "water");
}

// The level's architecture, copied kCopies times 20 units apart in x and
// 12 in z: the meshes in order, owned by the caller (none unless the level
// has kPieces pieces).
std::vector<WorldMesh*> ScaledLevel() {
  DynamicArray<WorldMesh*> loaded = World::LoadMeshPakArray(kPack);
  std::vector<WorldMesh*> pieces, copies;
  for (int i = 0; i < loaded.Size(); ++i)
    if (Architecture(*loaded[i]))
      pieces.push_back(loaded[i]);
    else
      delete loaded[i];
  for (int c = 0; c < kCopies && pieces.size() == size_t(kPieces); ++c)
    for (const WorldMesh* piece : pieces) {
      WorldMesh* copy = new WorldMesh;
      *copy = *piece;
      const Vector offset(float(c % 10) * 20.0f, 0.0f, float(c / 10) * 12.0f);
      for (int v = 0; v < copy->vertices.Size(); ++v) copy->vertices[v].position += offset;
      copy->RecomputeBox();
      copy->Init();
      copies.push_back(copy);
    }
  for (WorldMesh* piece : pieces) delete piece;
  return copies;
}

// The camera in the first hall, looking across it towards the doorway.
void PlaceCamera(Camera& camera, Viewport& viewport) {
  camera.SetPosition(Vector(1.0f, 1.7f, 6.5f));
  camera.SetRotation(Vector(75.0f, 5.0f, 0.0f));
  camera.InverseTransform();
  viewport.Resize(kWidth, kHeight);
  viewport.width = kWidth;
  viewport.height = kHeight;
  viewport.nearPlane = 0.1f;
  viewport.farPlane = 4096.0f;
  viewport.clearColor = 0xFF000000u;
  viewport.Update(camera);
  viewport.SetCameraToScreen(1.0f);
  viewport.Update(camera);
}

// The engine's side: the OpenGL module's device under a graphics device of
// the engine's own, its material system, a world holding the 500 meshes and
// the active view whose camera they are drawn for.
struct EngineRun {
  const char* Open() {
    if (!window.window) return "no window (no display)";
    SetDataFolder(kData);
    SetRenderModule(VEX_BIN_DIR "/rendmod_gl.so");
    device = LoadRenderDevice(kRenderModuleDevice);
    if (!device || !device->Init(window.id) || !device->SetMode(kWidth, kHeight, false, 0))
      return "the OpenGL module makes no device here";
    void* module = dlopen(VEX_BIN_DIR "/rendmod_gl.so", RTLD_NOW | RTLD_NOLOAD);
    auto recordOf =
        module ? reinterpret_cast<GlDeviceRecordOfFunc>(dlsym(module, kGlDeviceRecordOfExport))
               : nullptr;
    record = recordOf ? recordOf(device) : nullptr;
    if (module) dlclose(module);
    if (!record) return "the OpenGL module's device has no record";
    previous = GEngine;
    GEngine = &engine;
    engine.graphics = new GraphicsDevice;
    engine.graphics->device = device;
    engine.graphics->materials = new MaterialSystem(device);
    engine.graphics->materials->Init();
    view = new View;
    engine.graphics->AddView(view);
    engine.graphics->SetViewAsActive(view);
    world = std::make_unique<World>();
    world->mapTitle = "tworooms";
    for (WorldMesh* mesh : ScaledLevel()) {
      world->AddToKindTable(mesh);
      world->AddEntity(mesh);
      mesh->RenderInitialize(device, engine.graphics->materials, "Levels/tworooms/");
      // No lights yet: drawn at full light, as the sample game draws them.
      mesh->flags |= kMeshUnlit;
      meshes.push_back(mesh);
    }
    if (meshes.size() != size_t(kCopies) * kPieces) return kNoLevel;
    PlaceCamera(view->camera, view->viewport);
    return nullptr;
  }
  ~EngineRun() {
    if (world) world->Release();
    world.reset();
    if (engine.graphics) {
      // The graphics device shuts the module's device down and unloads it.
      delete engine.graphics;
      engine.graphics = nullptr;
      GEngine = previous;
    } else if (device) {
      device->Shutdown();
      UnloadRenderDevice(device);
    }
    SetDataFolder(nullptr);
  }
  void Frame() {
    Viewport& viewport = view->viewport;
    device->BeginFrame(&viewport);
    device->SetViewMatrix(&viewport.view);
    device->SetProjectionMatrix(&viewport.projection);
    for (const uint32_t pass : {uint32_t(kPassFirst), uint32_t(kPassSecond)})
      for (WorldMesh* mesh : meshes) mesh->Draw(device, int(kViewMeshes | pass));
    device->EndFrame();
    device->Present(window.id);
  }
  std::vector<uint8_t> Picture() {
    record->config.capturePresent = true;
    Frame();
    record->config.capturePresent = false;
    return record->presented;
  }

  BenchWindow window{"bench_level_gl", kWidth, kHeight};
  RenderDevice* device = nullptr;
  GlDeviceRecord* record = nullptr;
  ORVSystem engine;
  ORVSystem* previous = nullptr;
  View* view = nullptr;
  std::unique_ptr<World> world;
  std::vector<WorldMesh*> meshes;
};

// The same meshes by GlBaseline: one vertex array a mesh, the textures read
// from the same files.
struct BaselineRun {
  const char* Open() {
    if (!window.window || !gl.Open(window.id, 6)) return "no OpenGL 3.3 context here";
    std::vector<WorldMesh*> level = ScaledLevel();
    std::map<std::string, int> textures;
    for (WorldMesh* mesh : level) {
      const std::string name = mesh->groups[0].name.AsChar();
      if (!textures.count(name)) {
        int width = 0, height = 0;
        std::vector<uint32_t> texels;
        if (!ReadTga(std::string(kData) + "textures/levels/tworooms/" + name + ".tga", width,
                     height, texels))
          return "the sample level's textures are not in the build's Data";
        textures[name] = gl.MakeLevelTexture(width, height, texels.data());
      }
      meshes.push_back(gl.MakeMesh(mesh->vertices.Elements(), mesh->vertices.Size(),
                                   mesh->indices.Elements(), mesh->indices.Size()));
      meshTextures.push_back(textures[name]);
      delete mesh;
    }
    if (meshes.size() != size_t(kCopies) * kPieces) return kNoLevel;
    backBuffer = gl.MakeTarget(kWidth, kHeight, true);
    if (backBuffer < 0) return "no back buffer of depth and stencil here";
    Camera camera;
    Viewport viewport;
    PlaceCamera(camera, viewport);
    const Matrix rows = viewport.worldToScreen.GetTransposed();
    std::memcpy(transposed, &rows.m[0][0], sizeof(transposed));
    return nullptr;
  }
  void Frame(std::vector<uint8_t>* picture = nullptr) {
    gl.BeginMeshesIn(backBuffer, kWidth, kHeight, 0xFF000000u, transposed, true);
    for (size_t i = 0; i < meshes.size(); ++i) gl.DrawMesh(meshes[i], meshTextures[i]);
    gl.ShowTarget(backBuffer);
    if (picture) *picture = gl.Picture(kWidth, kHeight);
    gl.End();
  }

  BenchWindow window{"bench_level_gl", kWidth, kHeight};
  GlBaseline gl;
  std::vector<int> meshes;
  std::vector<int> meshTextures;
  int backBuffer = -1;
  float transposed[16] = {};
};

constexpr int kWarmUpFrames = 2;

void Ours(benchmark::State& state) {
  EngineRun run;
  if (const char* error = run.Open()) {
    FailBenchmark(state, error);
    return;
  }
  for (int f = 0; f < kWarmUpFrames; ++f) run.Frame();
  // What a frame asked of OpenGL (the frame begun last is the one counted).
  run.device->BeginFrame(&run.view->viewport);
  const GlFrameCounters& frame = run.record->lastFrame;
  std::printf("Level500/ours: a frame makes %d draws, %d state calls, %d texture binds, %d "
              "program switches\n",
              frame.draws, frame.stateChanges, frame.textureBinds, frame.programSwitches);
  run.device->EndFrame();
  for (auto _ : state) run.Frame();
  state.SetItemsProcessed(state.iterations() * kCopies * kPieces);
}

void Baseline(benchmark::State& state) {
  BaselineRun run;
  if (const char* error = run.Open()) {
    FailBenchmark(state, error);
    return;
  }
  for (int f = 0; f < kWarmUpFrames; ++f) run.Frame();
  for (auto _ : state) run.Frame();
  state.SetItemsProcessed(state.iterations() * kCopies * kPieces);
}

// Pixels may differ by a few levels (the module's shaders are not the
// baseline's texts); anything more is a different picture.
constexpr int kLevelsAllowed = 3;
constexpr double kPixelsAllowed = 0.002;

bool SamePictures() {
  std::vector<uint8_t> ours, theirs;
  const char* error = nullptr;
  {
    EngineRun run;
    if (!(error = run.Open())) ours = run.Picture();
  }
  if (!error) {
    BaselineRun run;
    if (!(error = run.Open())) run.Frame(&theirs);
  }
  if (error) {
    std::printf("Level500: pictures not compared (%s)\n", error);
    return true;
  }
  return SamePixels("Level500", kWidth, kHeight, ours, theirs, kLevelsAllowed, kPixelsAllowed);
}

}  // namespace

BENCHMARK(Ours)->Name("Level500/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline)->Name("Level500/baseline")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  WireEngine();
  setenv("LP_NUM_THREADS", "0", 0);
  RestartOnVirtualDisplay(argc, argv);
  benchmark::Initialize(&argc, argv);
  const bool same = SamePictures();
  RatioReporter reporter(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return same && BenchmarksPassed() ? 0 : 1;
}
