// The view's frame over many small level meshes with their lights, as a
// script makes them (the sample's boxes: ENTITY.Create of kind 1 from
// Data/items/boxes.dat, a textured box of twelve triangles), on the null
// renderer module from Bin/ with its call log and draw snapshots off:
//   LitMeshes/ours/<n>     View::Render of a world of n boxes stacked in a
//                          grid in the sample's store (8.5 to 15.5 m across,
//                          0.3 to 3.7 up, 0.5 to 7.5 deep), lit as the sample
//                          lights it: the world's ambient colour and
//                          directional light, the hall's and the store's
//                          lamps, the store's environment with its own
//                          ambient colour, seen from the hall as the level
//                          benchmark's camera sees it: the visibility pass,
//                          each mesh's light list for the frame, and each
//                          mesh drawn (its transform, its vertex lights,
//                          its material, its draw)
//   its baseline           the same frame from plain records: each box
//                          tested against the viewport's frustum, the visible
//                          ones sorted near to far, and for each its lights
//                          picked from plain records of the lamps (the
//                          directional light, then each lamp whose sphere
//                          reaches the box, the four strongest by the
//                          lamps' distance rule), their vertex-light
//                          registers worked out (colour times strength,
//                          direction to the lamp, the half vector towards
//                          the camera) beside the ambient colour of the
//                          environment holding the box, and the box drawn
//                          with the same device calls as the engine's: its
//                          world matrix and transform registers, its
//                          streams, the light registers, its material's
//                          shaders, states and texture stages (taken from
//                          the material once), its draw, and the fog
//                          around it. It leaves out what each entity keeps
//                          for itself (its volume update, its light slots)
//                          and the second pass, in which these meshes draw
//                          nothing.
//   LitMeshes/growth/<n>   ours at 500, 2,000 and 8,000 boxes: printed as the
//                          time per box at 8,000 over that at 500 (1.00x:
//                          the frame grows with its meshes).
// Before timing, at each size, both sides draw one frame with draw
// snapshots on and must make the same draws: as many, each of the same
// range with the same shaders, streams, texture stages, states, fog and
// world matrix and the same vertex registers 0 to 23 (the lights to a
// relative 1e-5), compared box by box (exit 1 when not). The two sides then
// draw frames in turn, each timed by the CPU time of the benchmark's
// thread, so a busy neighbour on the machine weighs on both alike.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/NullViewBench.h"
#include "render/materials/Material.h"
#include "system/wiring/EngineWiring.h"
#include "world/level/WorldMesh.h"
#include "world/lighting/Environment.h"
#include "world/lighting/Light.h"

// Goals (BenchRatio.h): the ratio at every size, and the frame's growth.
VEX_BENCH_GOAL("LitMeshes", 1.3);
VEX_BENCH_GOAL("LitMeshes growth", 1.3);

namespace {

constexpr int kSizes[] = {500, 2000, 8000};
constexpr const char kData[] = VEX_BIN_DIR "/../Data/";
constexpr const char kBoxes[] = VEX_BIN_DIR "/../Data/items/boxes.dat";

// The sample's lamps (game.lua's LightScene): place, colour, intensity,
// full strength up to falloff, none past radius.
struct Lamp {
  Vector place;
  uint32_t colour;
  float intensity, falloff, radius;
};
constexpr Lamp kLamps[] = {{Vector(5, 3.2f, 6), 0xFFFFC070u, 1.0f, 3, 9},
                           {Vector(12, 3.2f, 2), 0xFF90B0FFu, 0.8f, 2, 7}};

// What a box is to the baseline.
struct PlainMaterial {
  int vertexShader = -1, pixelShader = -1;
  RenderStateBlock states;
  std::array<TextureStage, kMaxTextureStages> stages;
  int stageCount = 0;
};
struct PlainMesh {
  BoundingBox box;
  Vector centre, halfSize;
  Matrix world;
  int vertexBuffer = -1, indexBuffer = -1;
  int primitiveKind = 0, firstIndex = 0, primitives = 0, lowestVertex = 0, vertexCount = 0;
  const PlainMaterial* material = nullptr;
  int environment = -1;  // index into the plain environments; -1 the world's
};
struct PlainLight {
  Vector place;
  float rgb[3];  // the colour's bytes as units
  float intensity, falloff, radius, radiusSq;
};
struct PlainEnvironment {
  uint32_t ambient;  // its colour; units worked out each frame
};

// The lamps' distance rule (full strength up to falloff, none past
// radius), as the engine's lights have it.
float DistanceFactor(const PlainLight& light, float distance) {
  if (distance > light.radius) return 0.0f;
  if (light.falloff < distance) return (distance - light.radius) / (light.falloff - light.radius);
  return 1.0f;
}

void ColourUnits(uint32_t colour, float out[3]) {
  out[0] = float((colour >> 16) & 0xFF) / 255.0f;
  out[1] = float((colour >> 8) & 0xFF) / 255.0f;
  out[2] = float(colour & 0xFF) / 255.0f;
}

constexpr float kByteToUnit = 0.003921569f;

struct Scene {
  explicit Scene(int meshes) : null(kData) {
    if (!null.ready) return;
    World& world = *null.world;
    // The world's light and the store's environment.
    Environment& fallback = world.DefaultEnvironment();
    fallback.ambientColour = 0xFF303038u;
    fallback.dirLight.SetDirection(Vector(0.3f, 1, 0.2f));
    fallback.dirLight.colour = 0xFF8090B0u;
    fallback.dirLight.intensity = 0.6f;
    Entity* store = world.CreateEntity(kEntityEnvironment, "", "store");
    if (!store || !store->AsEnvironment()) return;
    world.AddEntity(store);
    store->localBox = BoundingBox(Vector(8.1f, 0, 0), Vector(16, 4, 8));
    store->AsEnvironment()->switches |= Environment::kAmbientOn;
    store->AsEnvironment()->ambientColour = 0xFF603828u;
    for (const Lamp& lamp : kLamps) {
      Entity* entity = world.CreateEntity(kEntityLight, "", "lamp");
      Light* light = entity ? entity->AsLight() : nullptr;
      if (!light) return;
      world.AddEntity(light);
      light->SetPosition(lamp.place);
      light->SetType(Light::kPoint);
      light->colour = lamp.colour;
      light->SetDirection(Vector(0, 0, 0));
      light->UpdateProj();
      light->intensity = lamp.intensity;
      light->SetFalloff(lamp.falloff);
      light->SetRadius(lamp.radius);
    }
    // The boxes, a cube of them in the store.
    const int side = int(std::ceil(std::cbrt(double(meshes)) - 1e-9));
    for (int i = 0; i < meshes; ++i) {
      Entity* box = world.CreateEntity(kEntityMesh, kBoxes, "box");
      if (!box || !box->AsMesh()) return;
      world.AddEntity(box);
      const int x = i % side, y = i / side % side, z = i / (side * side);
      box->SetPosition(Vector(8.5f + 7.0f * float(x) / float(side),
                              0.3f + 3.4f * float(y) / float(side),
                              0.5f + 7.0f * float(z) / float(side)));
    }
    world.UpdateAllEntities();
    // The hall's view across the doorway into the store.
    Camera& camera = null.view->GetCamera();
    camera.SetPosition(Vector(1.0f, 1.7f, 6.5f));
    camera.SetRotation(Vector(75.0f, 5.0f, 0.0f));
    camera.InverseTransform();
    if (!Plain()) return;
    ready = true;
  }
  // The plain records, from what the world made.
  bool Plain() {
    World& world = *null.world;
    fallbackAmbient = world.DefaultEnvironment().ambientColour;
    const Light& dir = world.DefaultEnvironment().dirLight;
    for (int c = 0; c < 3; ++c)
      direction.rgb[c] = float((dir.colour >> (16 - 8 * c)) & 0xFF) * kByteToUnit;
    direction.intensity = dir.intensity;
    direction.place = -dir.GetDirection();
    for (Entity* e = world.FirstEntity(); e; e = e->NextInWorld()) {
      if (Environment* environment = e->AsEnvironment()) {
        environments.push_back({environment->ambientColour});
        environmentOf.push_back(environment);
      }
    }
    for (Entity* e = world.FirstEntity(); e; e = e->NextInWorld()) {
      if (const Light* light = e->AsLight()) {
        PlainLight plain;
        plain.place = light->worldPosition;
        for (int c = 0; c < 3; ++c)
          plain.rgb[c] = float((light->colour >> (16 - 8 * c)) & 0xFF) * kByteToUnit;
        plain.intensity = light->intensity;
        plain.falloff = light->GetFalloff();
        plain.radius = light->GetRadius();
        plain.radiusSq = plain.radius * plain.radius;
        lamps.push_back(plain);
      }
    }
    for (Entity* e = world.FirstEntity(); e; e = e->NextInWorld()) {
      WorldMesh* mesh = e->AsMesh();
      if (!mesh) continue;
      if (mesh->groups.Size() != 1 || !mesh->baseMaterial || mesh->baseMaterial->passCount != 1)
        return false;
      const MaterialPass& pass = mesh->baseMaterial->passes[0];
      if (!materialKnown) {
        material.vertexShader = pass.vertexShader;
        material.pixelShader = pass.pixelShader;
        material.states = pass.states;
        // A mesh whose fade material is its own writes its fade alpha (full,
        // as a box is not fading) into the material's colour every frame.
        if (mesh->fadeMaterial == mesh->baseMaterial) material.states.color = 0xFF000000u;
        material.stageCount = std::min(pass.stageCount, kMaxTextureStages);
        for (int s = 0; s < material.stageCount; ++s) {
          // Only the colour map and fixed textures, with fixed transforms:
          // what the boxes' material has.
          TextureStage stage = pass.stages[s];
          const TextureSource& source = pass.sources[s];
          const Texture* texture = source.kind == kSourceTexture    ? source.texture
                                   : source.kind == kSourceColorMap ? mesh->groups[0].texture
                                                                    : nullptr;
          if ((source.kind != kSourceNone && source.kind != kSourceTexture &&
               source.kind != kSourceColorMap) ||
              stage.transformMode != kTransformModeStatic)
            return false;
          stage.texture = texture ? texture->handle : 0;
          material.stages[size_t(s)] = stage;
        }
        materialKnown = true;
      }
      const MeshMaterialGroup& group = mesh->groups[0];
      PlainMesh plain;
      plain.box = mesh->worldBox;
      plain.centre = (mesh->worldBox.Min() + mesh->worldBox.Max()) * 0.5f;
      plain.halfSize = mesh->worldBox.GetHalfSize();
      plain.world = mesh->worldMatrix;
      plain.vertexBuffer = mesh->vertexBuffer;
      plain.indexBuffer = mesh->indexBuffer;
      plain.primitiveKind = mesh->primitiveKind;
      plain.firstIndex = group.firstIndex;
      plain.primitives = group.primitiveCount;
      plain.lowestVertex = group.lowestVertex;
      plain.vertexCount = group.vertexCount;
      plain.material = &material;
      for (size_t k = 0; k < environmentOf.size(); ++k)
        if (mesh->environment == environmentOf[k]) plain.environment = int(k);
      meshes.push_back(plain);
    }
    visible.reserve(meshes.size());
    return materialKnown && !lamps.empty();
  }

  void Ours() { null.view->Render(0.016f); }

  void Baseline() {
    RenderDevice* device = null.Device();
    Viewport& viewport = null.view->GetViewport();
    if (!BeginPlainViewFrame(device, viewport, fog9)) return;
    visible.clear();
    for (const PlainMesh& mesh : meshes) {
      if (viewport.frustum.BoxTest(mesh.centre, mesh.halfSize) == 0) continue;
      const Vector offset = mesh.centre - viewport.eye;
      visible.push_back({&mesh, offset.Dot(offset)});
    }
    std::sort(visible.begin(), visible.end(),
              [](const Visible& a, const Visible& b) { return a.distance < b.distance; });
    // Each environment's ambient colour, and what every box shares.
    float ambients[8][3];
    const size_t environmentCount = std::min(environments.size(), size_t(8));
    for (size_t k = 0; k < environmentCount; ++k) ColourUnits(environments[k].ambient, ambients[k]);
    float fallback[3];
    ColourUnits(fallbackAmbient, fallback);
    const Matrix& viewProjection = viewport.worldToScreen;
    const Vector eye = null.view->GetCamera().GetPosition();
    const World& world = *null.world;
    const FogSettings fog = world.fog, noFog = world.fog.WithoutFog();
    for (const Visible& v : visible) {
      const PlainMesh& mesh = *v.mesh;
      // The four strongest lights: the directional one first, then each
      // lamp reaching the box, by strength at its centre.
      const PlainLight* slot[4] = {};
      float strength[4] = {-1, -1, -1, -1};
      int lit = 0;
      auto insert = [&](const PlainLight* light, float s) {
        if (!(s > 0.0f)) return;
        for (int i = 0; i < 4; ++i) {
          if (!(strength[i] < s)) continue;
          for (int j = 3; j > i; --j) {
            slot[j] = slot[j - 1];
            strength[j] = strength[j - 1];
          }
          slot[i] = light;
          strength[i] = s;
          if (lit < 4) ++lit;
          return;
        }
      };
      insert(&direction, direction.intensity);
      for (const PlainLight& lamp : lamps) {
        float distanceSq = 0.0f;
        const float p[3] = {lamp.place.x, lamp.place.y, lamp.place.z};
        const float lo[3] = {mesh.box.min.x, mesh.box.min.y, mesh.box.min.z};
        const float hi[3] = {mesh.box.max.x, mesh.box.max.y, mesh.box.max.z};
        for (int i = 0; i < 3; ++i) {
          const float outside = p[i] < lo[i] ? lo[i] - p[i] : p[i] > hi[i] ? p[i] - hi[i] : 0.0f;
          distanceSq += outside * outside;
        }
        if (distanceSq > lamp.radiusSq) continue;
        const float centreSq = (mesh.centre - lamp.place).LengthSq();
        if (centreSq > lamp.radiusSq) continue;
        insert(&lamp, DistanceFactor(lamp, std::sqrt(centreSq)) * lamp.intensity);
      }
      // Vertex registers 10 to 23: the specular setting, the ambient
      // colour, then colour, direction and half vector of each light.
      float registers[14][4] = {};
      for (int c = 0; c < 4; ++c) registers[0][c] = world.dynamicSpecular[c];
      const float* ambient = mesh.environment >= 0 && size_t(mesh.environment) < environmentCount
                                 ? ambients[mesh.environment]
                                 : fallback;
      for (int c = 0; c < 3; ++c) registers[1][c] = ambient[c];
      registers[1][3] = 1.0f;
      Vector toCamera = eye - mesh.world.GetRow(3);
      toCamera.Normalize();
      for (int i = 0; i < lit; ++i) {
        const PlainLight& light = *slot[i];
        Vector towards;
        float w = 1.0f, s = light.intensity;
        if (&light == &direction) {
          towards = light.place;
        } else {
          const Vector toLight = light.place - mesh.centre;
          const float distance = toLight.Length();
          const float inverse = distance > 0.0f ? 1.0f / distance : 0.0f;
          towards = toLight * inverse;
          w = inverse;
          s = DistanceFactor(light, distance) * light.intensity;
        }
        Vector half = toCamera + towards;
        half.Normalize();
        float* colour = registers[2 + 3 * i];
        for (int c = 0; c < 3; ++c) colour[c] = light.rgb[c] * s;
        colour[3] = s;
        const float along[2][4] = {{towards.x, towards.y, towards.z, w},
                                   {half.x, half.y, half.z, 1.0f}};
        std::memcpy(registers[3 + 3 * i], along[0], sizeof(along[0]));
        std::memcpy(registers[4 + 3 * i], along[1], sizeof(along[1]));
      }
      // The draw.
      device->SetWorldMatrix(&mesh.world);
      const Matrix toScreen = (mesh.world * viewProjection).GetTransposed();
      device->SetVertexShaderConstants(0, &toScreen.m[0][0], 4);
      device->SetStreams(&mesh.vertexBuffer, 1, mesh.indexBuffer, 0);
      const Matrix toWorld = mesh.world.GetTransposed();
      device->SetVertexShaderConstants(4, &toWorld.m[0][0], 3);
      device->SetVertexShaderConstants(10, &registers[0][0], 14);
      device->SetFog(fog);
      const PlainMaterial& m = *mesh.material;
      device->SetShader(m.vertexShader, kVertexShader);
      device->SetShader(m.pixelShader, kPixelShader);
      device->SetRenderStates(&m.states);
      device->SetTextureStages(m.stages.data(), m.stageCount);
      device->Draw(mesh.primitiveKind, mesh.firstIndex, mesh.primitives, mesh.lowestVertex,
                   mesh.vertexCount, 0);
      device->SetFog(noFog);
    }
    FinishPlainViewFrame(device, viewport, null.view->GetActiveWindow(), [] {});
  }

  struct Visible {
    const PlainMesh* mesh;
    float distance;  // squared
  };
  NullModuleView null;
  std::vector<PlainMesh> meshes;
  std::vector<Visible> visible;
  std::vector<PlainLight> lamps;
  PlainLight direction{};
  std::vector<PlainEnvironment> environments;
  std::vector<const Environment*> environmentOf;
  uint32_t fallbackAmbient = 0;
  PlainMaterial material;
  bool materialKnown = false;
  bool ready = false;
  // Taken from one frame of ours: the fog register.
  float fog9[4] = {};
};

// One frame of ours with the log on, for the fog register the baseline
// sets alike.
void LearnFrame(Scene& scene) {
  scene.null.Log(true);
  scene.null.record->ClearLog();
  scene.Ours();
  scene.null.Log(false);
  PlainFogRegister(scene.null.record->log, scene.fog9);
}

void Pair(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  if (!scene.ready) return FailBenchmark(state, "the boxes, their lights or the module are missing");
  LearnFrame(scene);
  TimeInAlternatingBatches<ThreadCpuClock>(
      state, [&scene] { scene.Baseline(); }, [&scene] { scene.Ours(); });
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Growth(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  if (!scene.ready) return FailBenchmark(state, "the boxes, their lights or the module are missing");
  LearnFrame(scene);
  for (auto _ : state) {
    const ThreadCpuClock::time_point start = ThreadCpuClock::now();
    scene.Ours();
    state.SetIterationTime(std::chrono::duration<double>(ThreadCpuClock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The draws of one frame of a side, box by box (by the world matrix's
// place).
std::vector<NullDraw> FrameDraws(Scene& scene, bool ours) {
  scene.null.Log(true, true);
  scene.null.record->ClearLog();
  if (ours)
    scene.Ours();
  else
    scene.Baseline();
  std::vector<NullDraw> draws = scene.null.record->draws;
  scene.null.Log(false);
  scene.null.record->ClearLog();
  const auto place = [](const NullDraw& d) {
    return std::make_tuple(d.state.world.m[3][0], d.state.world.m[3][1], d.state.world.m[3][2]);
  };
  std::sort(draws.begin(), draws.end(),
            [&](const NullDraw& a, const NullDraw& b) { return place(a) < place(b); });
  return draws;
}

bool SameDraw(const NullDraw& a, const NullDraw& b, LargestDifference& lights) {
  const NullState &x = a.state, &y = b.state;
  for (int r = 0; r < 24; ++r)
    for (int c = 0; c < 4; ++c) {
      const float p = x.vertexConstants[r][c], q = y.vertexConstants[r][c];
      lights.AddDifference(std::fabs(p - q) / std::max(1.0f, std::max(std::fabs(p), std::fabs(q))));
    }
  return a.kind == b.kind && a.first == b.first && a.primitives == b.primitives &&
         a.lowestVertex == b.lowestVertex && a.vertexCount == b.vertexCount &&
         x.vertexShader == y.vertexShader && x.pixelShader == y.pixelShader &&
         x.streamCount == y.streamCount &&
         std::memcmp(x.streams, y.streams, sizeof(x.streams)) == 0 &&
         x.indexBuffer == y.indexBuffer && x.streamOffset == y.streamOffset &&
         std::memcmp(x.stages, y.stages, sizeof(x.stages)) == 0 &&
         std::memcmp(&x.states, &y.states, sizeof(x.states)) == 0 &&
         std::memcmp(&x.fog, &y.fog, sizeof(x.fog)) == 0 && x.fogEnabled == y.fogEnabled &&
         std::memcmp(&x.world, &y.world, sizeof(x.world)) == 0;
}

bool SameDraws(int meshes) {
  Scene scene(meshes);
  if (!scene.ready) {
    std::printf("LitMeshes/%d: the boxes, their lights or the module are missing\n", meshes);
    return false;
  }
  LearnFrame(scene);
  const std::vector<NullDraw> ours = FrameDraws(scene, true);
  const std::vector<NullDraw> baseline = FrameDraws(scene, false);
  LargestDifference lights;
  size_t differ = ours.size() == baseline.size() ? 0 : 1;
  for (size_t i = 0; i < ours.size() && i < baseline.size(); ++i)
    if (!SameDraw(ours[i], baseline[i], lights)) ++differ;
  if (!lights.Within(1e-5)) ++differ;
  std::printf("LitMeshes/%d: %zu draws, the baseline's %zu; %s (vertex registers within %g)\n",
              meshes, ours.size(), baseline.size(), differ ? "DIFFERENT draws" : "the same draws",
              lights.Value());
  return differ == 0 && !ours.empty();
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  benchmark::Initialize(&argc, argv);
  bool same = true;
  for (int meshes : kSizes) same = SameDraws(meshes) && same;
  auto* pair = benchmark::RegisterBenchmark("LitMeshes/ours", Pair);
  auto* growth = benchmark::RegisterBenchmark("LitMeshes/growth", Growth);
  for (int meshes : kSizes) {
    pair->Arg(meshes);
    growth->Arg(meshes);
  }
  pair->UseManualTime();
  growth->UseManualTime();
  RatioReporter reporter;
  if (same) benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return same && BenchmarksPassed() ? 0 : 1;
}
