// 64 walking figures a frame, drawn into the null device, beside a
// hand-written loop issuing the same work:
//   Figures/ours      64 models of the sample figure (Data/models/biped)
//                     in a world, each walking at its own moment and place:
//                     the world frame advances, every model ticks its
//                     layer, then draws in the view's first pass (the pose
//                     once a frame, the skinning matrices, the palette
//                     class's default draw on a class-5 device: view and
//                     ambient registers, the texture factor, the palette,
//                     the vertex-lit constants, streams, the pass's states
//                     and textures, the skinning shader, the draw)
//   Figures/baseline  the same clip evaluated from the same times and
//                     places, the same skinning matrices, and the same
//                     device calls made from flat loops (goal: at most 1.3x)
// Both sides draw into one device; before timing, both must issue the same
// number of draws with the same palette registers at every draw (every
// shape of every figure; the program fails otherwise). The two run in alternating
// batches, the ratio from the medians. Each side is timed by the CPU time
// of the benchmark's thread: a side is about 60 us, and on a machine with
// more runnable threads than cores the wall clock charged whole time slices
// of other programs to one side or the other (the same build read 0.7x to
// 3.1x by the wall clock, 1.2x to 1.4x by the thread's CPU time).
//
// What the baseline leaves out: the layer stack (it steps one clip time per
// figure), each figure's own pose and skinning arrays (it poses every figure
// into one pair of buffers that stay in the cache), the local and world box
// and the world's update after the pose, the draw inputs read from the
// world and environment (its ambient is a constant), the light records (its
// twelve light registers are a constant block) and the model's overrides of
// shapes, materials and textures.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/SampleFigures.h"
#include "core/files/DataPath.h"
#include "render/graphics/DeviceView.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/Material.h"
#include "render/materials/MaterialSystem.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/SkeletalAnimation.h"
#include "rendmod/null/NullRenderDevice.h"
#include "scene/model/Model.h"
#include "system/wiring/EngineWiring.h"
#include "world/World.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Figures", 1.3);

namespace {

using figures::kFigures;
using figures::PlaceOf;
using figures::TimeOf;
constexpr float kStep = 1.0f / 60;

class BenchView : public DeviceView {};

struct Bench {
  RenderDevice* device = nullptr;
  NullDeviceRecord* record = nullptr;
  GraphicsDevice* graphics = nullptr;
  BenchView view;
  World world;
  std::vector<Model*> models;
  AnimatedMesh* mesh = nullptr;
  const KeyframeAnimation* walk = nullptr;
  // The baseline's figures.
  std::vector<float> times;
  std::vector<Matrix> places;
  DynamicArray<Matrix> pose, skinning;

  static inline GraphicsDevice* current = nullptr;

  Bench() {
    SetDataFolder(VEX_BIN_DIR "/../Data/");
    device = CreateDevice();
    record = NullDeviceRecordOf(device);
    NullDeviceConfig config = record->config;
    config.hwClass = kHwClassNV30;
    config.logCalls = config.snapshotDraws = false;
    NullConfigure(device, record, config);
    device->Init(1);
    device->SetMode(640, 480, false, 0);
    graphics = new GraphicsDevice;
    graphics->device = device;
    graphics->materials = new MaterialSystem(device);
    graphics->materials->Init();
    current = graphics;
    GEngineGraphics.Install([] { return current; });
    view.viewport.width = view.viewport.deviceWidth = 640;
    view.viewport.height = view.viewport.deviceHeight = 480;
    view.viewport.worldToScreen.SetPerspectiveFov(0.8f, 640.0f, 480.0f, 0.1f, 1000.0f);
    view.viewport.eye = Vector(0, 2, -10);
    graphics->activeView = &view;
    for (int f = 0; f < kFigures; ++f) {
      Entity* entity = world.CreateEntity(kEntityModel, "biped", "figure");
      Model* model = entity ? entity->AsModel() : nullptr;
      if (!model || !model->GetMesh()) Fail("the sample figure (Data/models/biped) does not load");
      world.AddEntity(model);
      const int clip = model->LoadAnimation("walk", true, -1);
      if (model->ActivateAnimation(clip, true, 1.0f, 0.0f, false) != clip)
        Fail("the walk does not play");
      model->SetAnimationFrameTime(clip, TimeOf(f));
      const Matrix place = PlaceOf(f);
      model->SetPositionAndRotation(place.GetRow(3), Quaternion::FromMatrix(place));
      models.push_back(model);
      times.push_back(model->GetAnimationFrameTime(clip));
      places.push_back(model->worldMatrix);
      mesh = model->GetMesh();
      walk = static_cast<const KeyframeAnimation*>(mesh->clips[clip]);
    }
    pose.Resize(mesh->skeleton.JointCount());
    skinning.Resize(mesh->skeleton.JointCount());
  }
  static void Fail(const char* why) {
    std::fprintf(stderr, "bench_model_draw: %s\n", why);
    std::exit(1);
  }

  void Ours() {
    ++world.frameCounter;
    for (Model* model : models) {
      model->layers.Tick(kStep);
      model->Draw(device, int(Model::kViewDrawsModels | Model::kDrawFirstPass));
    }
  }

  // The default draw of one figure, written out for this mesh: vertex-lit
  // shapes without lights on a class-5 device.
  void Baseline() {
    MaterialSystem& materials = *graphics->materials;
    const Matrix vp = view.viewport.worldToScreen.GetTransposed();
    static const float kDark[48] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
                                    0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
                                    0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const float kZeroLights[48] = {};
    for (int f = 0; f < kFigures; ++f) {
      float& t = times[size_t(f)];
      t = std::fmod(t + kStep + walk->duration, walk->duration);
      walk->Evaluate(pose, t, nullptr, &places[size_t(f)]);
      for (int j = 0; j < pose.Size(); ++j) skinning[j] = mesh->skeleton.inverseBind[j] * pose[j];
      device->SetWorldMatrix(&GIdentityMatrix);
      device->SetVertexShaderConstants(0, &vp.m[0][0], 4);
      const float ambient[4] = {0, 0, 0, 1};
      device->SetVertexShaderConstants(11, ambient, 1);
      for (int p = 0; p < kMaterialMaxPasses; ++p)
        for (int s = 0; s < mesh->shapes.Size(); ++s) {
          MeshShape& shape = mesh->shapes[s];
          Material* material = shape.defaultMaterial;
          if (!material || p >= material->passCount) continue;
          material->passes[0].states.color = 0xFF000000u;
          float palette[MeshShape::kMaxPaletteEntries * 12];
          int registers = 0;
          for (int i = 0; i < shape.boneMap.Size() && i < MeshShape::kMaxPaletteEntries; ++i) {
            const Matrix& m = skinning[shape.boneMap[i]];
            for (int column = 0; column < 3; ++column)
              for (int row = 0; row < 4; ++row)
                palette[12 * i + 4 * column + row] = m.m[row][column];
            registers += 3;
          }
          device->SetVertexShaderConstants(MeshShape::kFirstPaletteRegister, palette, registers);
          if (shape.lit) {
            device->SetVertexShaderConstants(10, shape.parameters, 1);
            device->SetVertexShaderConstants(12, kZeroLights, 12);
          } else {
            device->SetVertexShaderConstants(10, kDark, 1);
            device->SetVertexShaderConstants(12, kDark, 12);
          }
          const int streams[2] = {shape.vertexBuffer, shape.weightsBuffer};
          device->SetStreams(streams, 2, shape.indexBuffer, 0);
          MaterialPass& pass = material->passes[p];
          pass.ApplyStates(materials);
          for (int g = 0; g < shape.groups.Size(); ++g) {
            const MeshMaterialGroup& group = shape.groups[g];
            MaterialInput input;
            input.textures[0] = group.texture;
            input.textures[2] = shape.normalMap;
            input.textures[7] = group.emissive;
            pass.BindTextures(materials, &input);
            device->SetShader(materials.GetSkinningShader(std::max(1, int(shape.maxInfluences)), 0),
                              kVertexShader);
            device->Draw(shape.primitiveKind, group.firstIndex, group.primitiveCount,
                         group.lowestVertex, group.vertexCount, 0);
          }
        }
    }
  }

  // One frame of each side from the same times, each from cleared palette
  // registers: the same number of draws, and at every draw (every shape of
  // every figure) the same palette.
  void CheckSameWork() {
    const auto frame = [this](void (Bench::*side)()) {
      static const float kCleared[4 * 3 * MeshShape::kMaxPaletteEntries] = {};
      device->SetVertexShaderConstants(MeshShape::kFirstPaletteRegister, kCleared,
                                       3 * MeshShape::kMaxPaletteEntries);
      NullDeviceConfig config = record->config;
      config.logCalls = config.snapshotDraws = true;
      NullConfigure(device, record, config);
      record->ClearLog();
      (this->*side)();
      std::vector<NullDraw> draws = record->draws;
      config.logCalls = config.snapshotDraws = false;
      NullConfigure(device, record, config);
      record->ClearLog();
      return draws;
    };
    const std::vector<NullDraw> ours = frame(&Bench::Ours);
    const std::vector<NullDraw> baseline = frame(&Bench::Baseline);
    if (ours.size() != baseline.size() || ours.empty()) {
      std::fprintf(stderr, "bench_model_draw: %zu draws against the baseline's %zu\n", ours.size(),
                   baseline.size());
      std::exit(1);
    }
    LargestDifference worst;
    for (size_t d = 0; d < ours.size(); ++d)
      for (int r = 0; r < 3 * MeshShape::kMaxPaletteEntries; ++r)
        for (int c = 0; c < 4; ++c)
          worst.Add(ours[d].state.vertexConstants[MeshShape::kFirstPaletteRegister + r][c],
                    baseline[d].state.vertexConstants[MeshShape::kFirstPaletteRegister + r][c]);
    if (!worst.Within(1e-4)) {
      std::fprintf(stderr, "bench_model_draw: the palettes differ by %g\n", worst.Value());
      std::exit(1);
    }
    std::printf("Figures: %zu draws on each side, every palette the same (within %g)\n",
                ours.size(), worst.Value());
  }
};

Bench& TheBench() {
  static Bench* bench = new Bench;  // kept to the end: the device outlives the world
  return *bench;
}

void Figures(benchmark::State& state) {
  Bench& bench = TheBench();
  TimeInAlternatingBatches<ThreadCpuClock>(
      state, [&] { bench.Baseline(); }, [&] { bench.Ours(); });
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  TheBench().CheckSameWork();
  benchmark::RegisterBenchmark("Figures/ours", Figures)->UseManualTime()->Iterations(200);
  return RunBenchmarks(argc, argv,
                       {"--benchmark_repetitions=3", "--benchmark_enable_random_interleaving=true",
                        "--benchmark_report_aggregates_only=true"});
}
