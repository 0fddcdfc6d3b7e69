// The frame's screen effects at class 6 through the engine and the OpenGL
// module against a minimal hand-written OpenGL 3.3 loop, on Xvfb with Mesa's
// software rasterizer (the program starts itself again under xvfb-run when
// it is not on one already). The engine's side is the build's sample level
// (Data/maps/tworooms.mpk, its textures, the game's materials) in a world
// made ready by World::Init on the module's device, its architecture drawn
// at full light as the sample game draws it:
//   Bloom/ours        a frame of the frame's bloom: begun and cleared, the
//                     window's picture copied into the world's view target,
//                     the bright pass into the first bloom target, the
//                     thirteen-tap blur across into the second and down into
//                     the first again (the game's "bright_pass" and
//                     "gauss_fb1/2" materials, their registers), the
//                     composite added over the window in the bloom's tint;
//                     ended and presented;
//   Bloom/baseline    the same targets, quads and draws by GlBaseline: a
//                     blit into the view target, three screen quads between
//                     framebuffers of its own with programs of the same GLSL
//                     bodies and uniforms, the additive quad, swapped;
//   Water/ours        the reflection and refraction pictures of the store's
//                     pool, seen from the store's doorway: the frame's
//                     reflection step (each picture's visibility pass, its
//                     target bound and cleared, the world drawn into it);
//   Water/baseline    the same two targets bound and cleared, the same
//                     meshes drawn into each with one program, one
//                     glDrawElements a mesh, the same textures and the
//                     engine's matrices of the two pictures (the mirrored
//                     one with its clip plane).
// Times are the CPU time of the benchmark's thread (Mesa rasterizes on
// threads of its own), wall time beside; each side draws two frames before
// it is timed.
//
// Before the benchmarks run both sides are held to the same work: the same
// number of draws and of target binds (what reached OpenGL: a target
// attached on the module, a framebuffer bound on the baseline), and the same
// pixels: the bloom over the engine's picture of the lit hall (the baseline
// starts from that picture), and each water picture as read back from its
// target. The program prints what it found and exits with 1 when the sides
// differ (VEX_BENCH_DUMP=<dir> writes the pictures as PPM files).

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/GlBenchSupport.h"
#include "bench/VirtualDisplay.h"
#include "core/files/DataPath.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "rendmod/gl/GlBaseline.h"
#include "rendmod/gl/GlRenderDevice.h"
#include "scene/screenfx/Bloom.h"
#include "scene/view/FrameLinks.h"
#include "scene/view/View.h"
#include "system/ORVSystem.h"
#include "system/wiring/EngineWiring.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Bloom", 1.3);
VEX_BENCH_GOAL("Water", 1.3);

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTargetSize = 512;
constexpr const char* kData = VEX_BIN_DIR "/../Data/";
constexpr const char* kPack = VEX_BIN_DIR "/../Data/maps/tworooms.mpk";
constexpr uint32_t kClear = 0xFF000000u;
// The bloom as the hall's golden picture has it: what is brighter than half
// white blooms, in white.
constexpr float kThreshold = 0.5f;
constexpr float kIntensity = 2.5f;
constexpr uint32_t kTint = 0xFFFFFFFFu;

enum class Work { kBloom, kWater };

struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(Vertex) == 24);

// What a water picture is: the meshes drawn (by name, in the order drawn),
// the matrices and the rectangle, as the engine's reflection step made them.
struct Picture {
  std::vector<std::string> meshes;
  float rows[16] = {};
  int width = 0;
  int height = 0;
  int draws = 0;        // what the module drew
  int targetBinds = 0;  // what it bound
  GlFrameCounters calls;  // what else reached OpenGL in the picture's frame
  std::vector<uint8_t> rgb;
};
struct WaterPlan {
  Picture refraction;
  Picture reflection;
  bool made = false;
} plan;

bool Architecture(const WorldMesh& mesh) {
  return mesh.indices.Size() > 0 && mesh.groups.Size() > 0 && mesh.groups[0].name.AsChar();
}

// The view, with the size of its reflection pictures set as the frame sets
// it for a window of the viewport's size.
class BenchView : public View {
 public:
  void SizePictures(const Texture& picture) {
    float w = float(viewport.width), h = float(viewport.height);
    while (w > float(picture.imageWidth) || h > float(picture.imageHeight)) {
      w *= 0.95f;
      h *= 0.95f;
    }
    reflectionWidth = int(w);
    reflectionHeight = int(h);
    reflectionScaleX = float(reflectionWidth) / float(picture.imageWidth);
    reflectionScaleY = float(reflectionHeight) / float(picture.imageHeight);
  }
};

void LookFrom(View& view, const Vector& place, const Vector& angles, float farPlane) {
  Camera& camera = view.GetCamera();
  camera.SetPosition(place);
  camera.SetRotation(angles);
  camera.InverseTransform();
  Viewport& viewport = view.GetViewport();
  viewport.Resize(kWidth, kHeight);
  viewport.width = kWidth;
  viewport.height = kHeight;
  viewport.nearPlane = 0.1f;
  viewport.farPlane = farPlane;
  viewport.clearColor = kClear;
  viewport.Update(camera);
  viewport.SetCameraToScreen(1.0f);
  viewport.Update(camera);
}

// A render target's top-left width x height texels (the module keeps row 0
// at the top) as red, green, blue.
std::vector<uint8_t> TargetPixels(RenderDevice& device, Texture* target, int width, int height) {
  std::vector<uint8_t> rgb;
  int pitch = 0;
  const unsigned char* texels = device.LockTexture(target, &pitch);
  if (!texels) return rgb;
  rgb.reserve(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* bgra = texels + size_t(y) * size_t(pitch) + size_t(x) * 4;
      rgb.insert(rgb.end(), {bgra[2], bgra[1], bgra[0]});
    }
  device.UnlockTexture(target);
  return rgb;
}

// The engine's side: the module's device at class 6 under a graphics device
// of the engine's own with the game's materials, the sample level's world
// and the active view.
struct EngineRun {
  const char* Open(Work work) {
    if (!window.window) return "no window (no display)";
    SetDataFolder(kData);
    SetRenderModule(VEX_BIN_DIR "/rendmod_gl.so");
    // Class 6 whatever the settings file says: the module's defaults first.
    void* module = dlopen(VEX_BIN_DIR "/rendmod_gl.so", RTLD_NOW);
    auto defaults =
        module ? reinterpret_cast<GlDeviceDefaultsFunc>(dlsym(module, kGlDeviceDefaultsExport))
               : nullptr;
    auto recordOf =
        module ? reinterpret_cast<GlDeviceRecordOfFunc>(dlsym(module, kGlDeviceRecordOfExport))
               : nullptr;
    if (defaults) defaults()->hwClass = 6;
    device = LoadRenderDevice(kRenderModuleDevice);
    if (!device || !device->Init(window.id) || !device->SetMode(kWidth, kHeight, false, 0)) {
      if (module) dlclose(module);
      return "the OpenGL module makes no device here";
    }
    record = recordOf ? recordOf(device) : nullptr;
    if (module) dlclose(module);
    if (!record) return "the OpenGL module's device has no record";
    if (device->hwClass != kHwClassNV40) return "the module's device is not of class 6";
    previous = GEngine;
    GEngine = &engine;
    engine.graphics = new GraphicsDevice;
    engine.graphics->device = device;
    engine.graphics->materials = new MaterialSystem(device);
    engine.graphics->materials->Init();
    if (!engine.graphics->sprites.Init(device)) return "the sprite ring is not made";
    view = new BenchView;
    engine.graphics->AddView(view);
    engine.graphics->SetViewAsActive(view);
    world = std::make_unique<World>();
    world->mapTitle = "tworooms";
    if (world->LoadMeshPak(kPack) != 1) return "the sample level is not in the build's Data";
    world->Init(1.0f);
    const WorldRenderTargets& t = world->renderTargets;
    if (!t.view || !t.reflection || !t.refraction || !t.waterPass)
      return "the world made no render targets";
    for (Entity* e = world->FirstEntity(); e; e = e->NextInWorld())
      if (WorldMesh* mesh = e->AsMesh()) mesh->flags |= kMeshUnlit;
    view->SetWorld(world.get());
    view->GetScene().world = world.get();
    if (work == Work::kBloom) {
      LookFrom(*view, Vector(1.0f, 1.7f, 6.5f), Vector(75.0f, 5.0f, 0.0f), world->farClip);
      world->bloomParams[0] = kThreshold;
      world->bloomParams[1] = kIntensity;
      std::memcpy(&world->bloomParams[2], &kTint, sizeof(kTint));
      GetFrameLinks().visibility->Occlude(*view, view->GetScene(), false, false);
      return nullptr;
    }
    // The level's water reflects and refracts: its pool takes the material
    // that samples the two pictures.
    if (!world->waterMesh || !world->waterMesh->AsMesh()) return "the sample level has no water";
    world->water.words[15] = 5;
    world->waterMesh->AsMesh()->SetupWaterShader();
    LookFrom(*view, Vector(8.8f, 1.7f, 4.6f), Vector(32.0f, 25.0f, 0.0f), world->farClip);
    view->SizePictures(*t.reflection);
    const FrameLinks& frame = GetFrameLinks();
    frame.visibility->Occlude(*view, view->GetScene(), false, false);
    if (!frame.visibility->FoundReflections(*view)) return "the pool is not in sight";
    return nullptr;
  }
  ~EngineRun() {
    if (view) view->SetWorld(nullptr);
    if (world) world->Release();
    world.reset();
    if (engine.graphics) {
      engine.graphics->sprites.RenderCleanup();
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

  // The bloom's frame: the picture in the window is the cleared one, or,
  // with the world asked for, the level drawn first.
  void BloomFrame(bool drawWorld = false) {
    Viewport& viewport = view->viewport;
    device->BeginFrame(&viewport);
    if (drawWorld) {
      device->SetViewMatrix(&viewport.view);
      device->SetProjectionMatrix(&viewport.projection);
      view->RenderWorld(0);
    }
    const FrameLinks& frame = GetFrameLinks();
    device->CopyBackBufferToTexture(world->renderTargets.view, 0);
    frame.effects->Bloom(*view);
    frame.effects->BloomComposite(*view, viewport.width, viewport.height);
    device->EndFrame();
    device->Present(window.id);
  }
  // The level alone, as the window shows it.
  std::vector<uint8_t> WorldPicture() {
    Viewport& viewport = view->viewport;
    record->config.capturePresent = true;
    device->BeginFrame(&viewport);
    device->SetViewMatrix(&viewport.view);
    device->SetProjectionMatrix(&viewport.projection);
    view->RenderWorld(0);
    device->EndFrame();
    device->Present(window.id);
    record->config.capturePresent = false;
    return record->presented;
  }
  std::vector<uint8_t> BloomPicture() {
    record->config.capturePresent = true;
    BloomFrame(true);
    record->config.capturePresent = false;
    return record->presented;
  }

  // The frame's reflection step; the viewport is the frame's again after.
  void WaterFrame() {
    const Viewport saved = view->viewport;
    GetFrameLinks().effects->RenderReflections(*view);
    view->viewport = saved;
  }
  // One of the two pictures alone (the pool's kind bits say which), as the
  // baseline is to draw it: what the step listed and drew, its matrices.
  void Plan(int kind, Picture& picture) {
    WorldMesh& pool = *world->waterMesh->AsMesh();
    const int kinds = pool.aux3;
    pool.aux3 = kind;
    const Viewport saved = view->viewport;
    const GlFrameCounters before = record->frame;
    GetFrameLinks().effects->RenderReflections(*view);
    // The target is bound before the picture's frame begins.
    picture.draws = record->frame.draws;
    picture.calls = record->frame;
    picture.targetBinds =
        record->lastFrame.targetBinds - before.targetBinds + record->frame.targetBinds;
    const Viewport& drawn = view->viewport;
    const Matrix rows = drawn.worldToScreen.GetTransposed();
    std::memcpy(picture.rows, &rows.m[0][0], sizeof(picture.rows));
    picture.width = drawn.deviceWidth;
    picture.height = drawn.deviceHeight;
    const ViewScene& listed = view->effectScene;
    for (int i = 0; i < listed.VisibleCount(); ++i) {
      Entity* entity = listed.VisibleAt(i).entity;
      WorldMesh* mesh = entity->AsMesh();
      // As the world pass lists them: a reflecting surface stays out of
      // its pictures, the architecture draws in its first category.
      if (!mesh || (entity->flags & kEntityHidden) || entity->aux3 != 0 || !Architecture(*mesh) ||
          entity->gunPass != 1)
        continue;
      picture.meshes.push_back(mesh->name.AsChar() ? mesh->name.AsChar() : "");
    }
    Texture* target = kind == 4 ? world->renderTargets.refraction : world->renderTargets.reflection;
    picture.rgb = TargetPixels(*device, target, picture.width, picture.height);
    view->viewport = saved;
    pool.aux3 = kinds;
  }

  BenchWindow window{"bench_screen_gl", kWidth, kHeight};
  RenderDevice* device = nullptr;
  GlDeviceRecord* record = nullptr;
  ORVSystem engine;
  ORVSystem* previous = nullptr;
  BenchView* view = nullptr;
  std::unique_ptr<World> world;
};

// The baseline's programs: the same GLSL bodies as the game's bloom
// shaders, over quads in OpenGL's own rows.
const char kScreenVertex[] =
    "#version 330 core\n"
    "layout(location = 0) in vec3 p;\nlayout(location = 2) in vec4 c;\n"
    "layout(location = 3) in vec2 t;\nout vec4 vc; out vec2 vt;\n"
    "void main() { vc = c; vt = t; gl_Position = vec4(p.xy, 0.0, 1.0); }\n";
const char kBrightFragment[] =
    "#version 330 core\nin vec4 vc; in vec2 vt; uniform sampler2D s; uniform vec4 pc[1];\n"
    "out vec4 o;\n"
    "void main() { vec4 c = texture(s, vt); float l = dot(c.rgb, pc[0].rgb);\n"
    " o = vec4(c.rgb * step(pc[0].a, l), 1.0); }\n";
const char kGaussVertex[] =
    "#version 330 core\n"
    "layout(location = 0) in vec3 p;\nlayout(location = 3) in vec2 t;\n"
    "uniform vec4 vc[3]; out vec2 t0; out vec4 t1, t2, t3;\n"
    "void main() { t0 = t; t1 = vec4(t + vc[0].xy, t - vc[0].xy);\n"
    " t2 = vec4(t + vc[1].xy, t - vc[1].xy); t3 = vec4(t + vc[2].xy, t - vc[2].xy);\n"
    " gl_Position = vec4(p.xy, 0.0, 1.0); }\n";
const char kGaussFragment[] =
    "#version 330 core\nin vec2 t0; in vec4 t1, t2, t3; uniform sampler2D s;\n"
    "uniform vec4 pc[10]; out vec4 o;\n"
    "void main() { vec4 sum = texture(s, t0) * pc[0];\n"
    " sum += (texture(s, t1.xy) + texture(s, t1.zw)) * pc[1];\n"
    " sum += (texture(s, t2.xy) + texture(s, t2.zw)) * pc[2];\n"
    " sum += (texture(s, t3.xy) + texture(s, t3.zw)) * pc[3];\n"
    " for (int i = 0; i < 3; ++i)\n"
    "  sum += (texture(s, t0 + pc[7 + i].xy) + texture(s, t0 - pc[7 + i].xy)) * pc[4 + i];\n"
    " o = vec4(sum.rgb, 1.0); }\n";
const char kCompositeFragment[] =
    "#version 330 core\nin vec4 vc; in vec2 vt; uniform sampler2D s; out vec4 o;\n"
    "void main() { o = texture(s, vt) * vc; }\n";

// The whole target (or window) as a strip, coordinates 0 to 1 along
// OpenGL's rows.
void FullQuad(Vertex (&quad)[4], uint32_t colour) {
  quad[0] = {-1.0f, -1.0f, 0.0f, colour, 0.0f, 0.0f};
  quad[1] = {1.0f, -1.0f, 0.0f, colour, 1.0f, 0.0f};
  quad[2] = {-1.0f, 1.0f, 0.0f, colour, 0.0f, 1.0f};
  quad[3] = {1.0f, 1.0f, 0.0f, colour, 1.0f, 1.0f};
}

struct BaselineRun {
  const char* Open(Work work) {
    if (!window.window || !gl.Open(window.id, 4096)) return "no OpenGL 3.3 context here";
    work_ = work;
    return work == Work::kBloom ? OpenBloom() : OpenWater();
  }
  const char* OpenBloom() {
    screen = gl.MakeTarget(kTargetSize, kTargetSize, false);
    a = gl.MakeTarget(kTargetSize, kTargetSize, false);
    b = gl.MakeTarget(kTargetSize, kTargetSize, false);
    bright = gl.MakeProgram(kScreenVertex, kBrightFragment);
    gauss = gl.MakeProgram(kGaussVertex, kGaussFragment);
    composite = gl.MakeProgram(kScreenVertex, kCompositeFragment);
    if (screen < 0 || a < 0 || b < 0) return "the baseline's targets are not made";
    if (bright < 0 || gauss < 0 || composite < 0) return "the baseline's programs do not compile";
    // The weights as the bloom makes them, the taps 1.25 texels apart.
    float state[9] = {};
    BloomWeights(state, kIntensity, kBloomWidth);
    for (int i = 0; i < 7; ++i) weights[i][0] = weights[i][1] = weights[i][2] = state[2 + i];
    for (int i = 0; i < 7; ++i) weights[i][3] = 1.0f;
    const float step = 1.25f / float(kTargetSize);
    for (int i = 0; i < 3; ++i) {
      across[i][0] = float(i + 1) * step;
      down[i][1] = float(i + 1) * step;
      farAcross[i][0] = float(i + 4) * step;
      farDown[i][1] = float(i + 4) * step;
    }
    return nullptr;
  }
  const char* OpenWater() {
    if (!plan.made) return "the engine's side drew no water pictures to plan by";
    refraction = gl.MakeTarget(kTargetSize, kTargetSize, true);
    reflection = gl.MakeTarget(kTargetSize, kTargetSize, true);
    if (refraction < 0 || reflection < 0) return "the baseline's targets are not made";
    DynamicArray<WorldMesh*> loaded = World::LoadMeshPakArray(kPack);
    // The meshes the engine drew, with their textures.
    std::set<std::string> planned(plan.refraction.meshes.begin(), plan.refraction.meshes.end());
    planned.insert(plan.reflection.meshes.begin(), plan.reflection.meshes.end());
    std::map<std::string, int> meshes, textures;
    const char* error = nullptr;
    for (int i = 0; i < loaded.Size(); ++i) {
      WorldMesh* mesh = loaded[i];
      if (!error && Architecture(*mesh) && mesh->name.AsChar() && planned.count(mesh->name.AsChar())) {
        const std::string name = mesh->groups[0].name.AsChar();
        if (!textures.count(name)) {
          int width = 0, height = 0;
          std::vector<uint32_t> texels;
          if (ReadTga(std::string(kData) + "textures/levels/tworooms/" + name + ".tga", width,
                      height, texels))
            textures[name] = gl.MakeLevelTexture(width, height, texels.data());
          else
            error = "a texture of the sample level is not in the build's Data";
        }
        if (!error) {
          const int made = gl.MakeMesh(mesh->vertices.Elements(), mesh->vertices.Size(),
                                       mesh->indices.Elements(), mesh->indices.Size());
          meshes[mesh->name.AsChar()] = int(drawn.size());
          drawn.push_back({made, textures[name]});
        }
      }
      delete mesh;
    }
    if (error) return error;
    for (const Picture* picture : {&plan.refraction, &plan.reflection}) {
      std::vector<int>& list = picture == &plan.refraction ? refracted : reflected;
      for (const std::string& name : picture->meshes) {
        if (!meshes.count(name)) return "a mesh the engine drew is not in the level's pack";
        list.push_back(meshes[name]);
      }
    }
    return nullptr;
  }

  void BloomFrame(const std::vector<uint8_t>* start = nullptr) {
    gl.BindTarget(-1);
    gl.Begin(kClear);
    if (start) gl.PutPicture(start->data(), kWidth, kHeight);
    Vertex quad[4];
    FullQuad(quad, 0xFFFFFFFFu);
    gl.CopyWindowTo(screen);
    const float luminance[4] = {0.3f, 0.6f, 0.11f, kThreshold};
    gl.SetUniforms(bright, "pc", luminance, 1);
    gl.BindTarget(a);
    gl.DrawScreenQuad(quad, bright, screen, 0);
    for (const auto& [near, far, from, into] :
         {std::tuple{&across, &farAcross, a, b}, std::tuple{&down, &farDown, b, a}}) {
      float registers[10][4];
      std::memcpy(registers, weights, sizeof(weights));
      std::memcpy(registers[7], *far, sizeof(*far));
      gl.SetUniforms(gauss, "pc", &registers[0][0], 10);
      gl.SetUniforms(gauss, "vc", &(*near)[0][0], 3);
      gl.BindTarget(into);
      gl.DrawScreenQuad(quad, gauss, from, 0);
    }
    gl.BindTarget(-1);
    FullQuad(quad, kTint);
    gl.DrawScreenQuad(quad, composite, a, 1);
  }
  void WaterFrame() {
    for (const auto& [picture, target, list] :
         {std::tuple{&plan.refraction, refraction, &refracted},
          std::tuple{&plan.reflection, reflection, &reflected}}) {
      gl.BeginMeshesIn(target, picture->width, picture->height, 0, picture->rows);
      for (int mesh : *list) gl.DrawMesh(drawn[size_t(mesh)].mesh, drawn[size_t(mesh)].texture);
    }
  }
  void Frame() {
    if (work_ == Work::kBloom) {
      BloomFrame();
      gl.End();
    } else {
      WaterFrame();
    }
  }

  BenchWindow window{"bench_screen_gl", kWidth, kHeight};
  GlBaseline gl;
  int screen = -1, a = -1, b = -1;
  int bright = -1, gauss = -1, composite = -1;
  float weights[7][4] = {};
  float across[3][4] = {}, down[3][4] = {}, farAcross[3][4] = {}, farDown[3][4] = {};
  int refraction = -1, reflection = -1;
  struct Drawn {
    int mesh, texture;
  };
  std::vector<Drawn> drawn;
  std::vector<int> refracted, reflected;

 private:
  Work work_ = Work::kBloom;
};

constexpr int kWarmUpFrames = 2;

void Ours(benchmark::State& state, Work work) {
  EngineRun run;
  if (const char* error = run.Open(work)) {
    FailBenchmark(state, error);
    return;
  }
  const auto frame = [&] { work == Work::kBloom ? run.BloomFrame() : run.WaterFrame(); };
  for (int f = 0; f < kWarmUpFrames; ++f) frame();
  for (auto _ : state) frame();
}

void Baseline(benchmark::State& state, Work work) {
  BaselineRun run;
  if (const char* error = run.Open(work)) {
    FailBenchmark(state, error);
    return;
  }
  for (int f = 0; f < kWarmUpFrames; ++f) run.Frame();
  for (auto _ : state) run.Frame();
}

// Pixels may differ by a few levels (the module's shaders and half-pixel
// rules are not the baseline's texts); anything more is a different picture.
constexpr int kLevelsAllowed = 3;
constexpr double kPixelsAllowed = 0.002;

bool SameCounts(const char* name, int draws, int binds, int theirDraws, int theirBinds) {
  const bool same = draws == theirDraws && binds == theirBinds;
  std::printf("%s: same draws and target binds: %s (ours %d and %d, the baseline's %d and %d)\n",
              name, same ? "yes" : "NO", draws, binds, theirDraws, theirBinds);
  return same;
}

// The bloom over the engine's picture of the hall on both sides; one
// cleared frame's draws and binds.
bool SameBloom() {
  std::vector<uint8_t> world, ours, theirs;
  int draws = 0, binds = 0;
  const char* error = nullptr;
  {
    EngineRun run;
    if (!(error = run.Open(Work::kBloom))) {
      world = run.WorldPicture();
      ours = run.BloomPicture();
      run.BloomFrame();
      draws = run.record->frame.draws;
      binds = run.record->frame.targetBinds;
    }
  }
  if (error) {
    std::printf("Bloom: not compared (%s)\n", error);
    return true;
  }
  BaselineRun run;
  if ((error = run.Open(Work::kBloom))) {
    std::printf("Bloom: not compared (%s)\n", error);
    return true;
  }
  run.BloomFrame(&world);
  theirs = run.gl.Picture(kWidth, kHeight);
  run.gl.End();
  const int drawsBefore = run.gl.Draws(), bindsBefore = run.gl.TargetBinds();
  run.Frame();
  size_t bloomed = 0;
  for (size_t i = 0; i < world.size() && i < ours.size(); ++i) bloomed += world[i] != ours[i];
  std::printf("Bloom: %zu of the hall's colour values changed by the bloom\n", bloomed);
  const bool counts = SameCounts("Bloom", draws, binds, run.gl.Draws() - drawsBefore,
                                 run.gl.TargetBinds() - bindsBefore);
  return SamePixels("Bloom", kWidth, kHeight, ours, theirs, kLevelsAllowed, kPixelsAllowed) &&
         counts && bloomed > 0;
}

// The two water pictures: the engine's side draws each alone and says what
// it drew (the baseline's plan), then the baseline draws both.
bool SameWater() {
  const char* error = nullptr;
  {
    EngineRun run;
    if (!(error = run.Open(Work::kWater))) {
      run.Plan(4, plan.refraction);
      run.Plan(1, plan.reflection);
      plan.made = true;
    }
  }
  if (error) {
    std::printf("Water: not compared (%s)\n", error);
    return true;
  }
  for (const auto& [name, picture] : {std::pair{"WaterRefraction", &plan.refraction},
                                      std::pair{"WaterReflection", &plan.reflection}})
    std::printf("%s: the module's frame: %d state changes, %d program switches, %d texture "
                "binds, %d constant uploads, %d uploads for %d draws\n",
                name, picture->calls.stateChanges, picture->calls.programSwitches,
                picture->calls.textureBinds, picture->calls.constantUploads,
                picture->calls.uploads, picture->draws);
  BaselineRun run;
  if ((error = run.Open(Work::kWater))) {
    std::printf("Water: not compared (%s)\n", error);
    return false;
  }
  const int drawsBefore = run.gl.Draws();
  run.gl.BeginMeshesIn(run.refraction, plan.refraction.width, plan.refraction.height, 0,
                       plan.refraction.rows);
  for (int mesh : run.refracted) run.gl.DrawMesh(run.drawn[size_t(mesh)].mesh, run.drawn[size_t(mesh)].texture);
  const int refractionDraws = run.gl.Draws() - drawsBefore;
  run.gl.BeginMeshesIn(run.reflection, plan.reflection.width, plan.reflection.height, 0,
                       plan.reflection.rows);
  for (int mesh : run.reflected) run.gl.DrawMesh(run.drawn[size_t(mesh)].mesh, run.drawn[size_t(mesh)].texture);
  const int reflectionDraws = run.gl.Draws() - drawsBefore - refractionDraws;
  bool same = SameCounts("WaterRefraction", plan.refraction.draws, plan.refraction.targetBinds,
                         refractionDraws, 1);
  same = SameCounts("WaterReflection", plan.reflection.draws, plan.reflection.targetBinds,
                    reflectionDraws, 1) && same;
  same = SamePixels("WaterRefraction", plan.refraction.width, plan.refraction.height,
                    plan.refraction.rgb,
                    run.gl.TargetPicture(run.refraction, plan.refraction.width,
                                         plan.refraction.height),
                    kLevelsAllowed, kPixelsAllowed) && same;
  same = SamePixels("WaterReflection", plan.reflection.width, plan.reflection.height,
                    plan.reflection.rgb,
                    run.gl.TargetPicture(run.reflection, plan.reflection.width,
                                         plan.reflection.height),
                    kLevelsAllowed, kPixelsAllowed) && same;
  return same && !plan.refraction.meshes.empty() && !plan.reflection.meshes.empty();
}

}  // namespace

BENCHMARK_CAPTURE(Ours, bloom, Work::kBloom)->Name("Bloom/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Baseline, bloom, Work::kBloom)
    ->Name("Bloom/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, water, Work::kWater)->Name("Water/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Baseline, water, Work::kWater)
    ->Name("Water/baseline")
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  WireEngine();
  RestartOnVirtualDisplay(argc, argv);
  benchmark::Initialize(&argc, argv);
  const bool bloom = SameBloom();
  const bool water = SameWater();
  RatioReporter reporter(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return bloom && water && BenchmarksPassed() ? 0 : 1;
}
