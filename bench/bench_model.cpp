// Skinned meshes beside plain loops doing the same arithmetic, on the
// sample figure the build writes (Data/models/biped.zjmdl and its walk):
//   Skinning/ours         64 figures a frame, each at its own moment of the
//                         walk, skinned on the CPU: every vertex of both
//                         shapes blended from its joints' skinning matrices
//                         (MeshShape::SkinVertices, the work of
//                         AnimatedMesh::AnimateGeometry without the device's
//                         buffer lock) into the figure's own vertices
//   Skinning/baseline     the same vertices from flat arrays of positions,
//                         normals, coordinates, joint indices and weights,
//                         and a flat palette of matrices (goal: at most 1.2x)
//   ClipEvaluation/ours   the walk evaluated for the 64 figures, each at its
//                         own time and place (KeyframeAnimation::Evaluate:
//                         the keys found, rotations slerped, positions
//                         blended, every joint hung from its parent)
//   ClipEvaluation/baseline
//                         the same from flat arrays of key rotations and
//                         positions per joint and the bind pose of joints
//                         without a track (goal: at most 1.3x)
// The baselines leave out what only the engine's side does: the model's
// joint-rotation overrides (none here) and the checks of the clip's keys.
// Both sides run once first and must agree (the program fails when they do
// not); then they run in alternating batches, each timed, so a busy
// neighbour weighs on both alike; the ratio from the medians.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/SampleFigures.h"
#include "core/files/DataPath.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/AnimatedMeshManager.h"
#include "render/model/SkeletalAnimation.h"
#include "system/wiring/EngineWiring.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Skinning", 1.2);
VEX_BENCH_GOAL("ClipEvaluation", 1.3);

namespace {

using figures::kFigures;
using figures::PlaceOf;
using figures::TimeOf;

// ---------------------------------------------------------------- skinning

// A shape as flat arrays: per vertex its influence count and up to four
// joints and weights (the figure's vertices have at most two).
struct FlatShape {
  std::vector<float> position, normal, tex;  // 3, 3, 2 per vertex
  std::vector<int> count;
  std::vector<int> joint;      // 4 per vertex
  std::vector<float> weight;   // 4 per vertex
  std::vector<float> out;      // 8 per vertex, per figure one after another
};

// The shape's vertices skinned by one figure's palette into its part of
// out, as a careful hand-written loop: the arrays reached through
// restricted locals (the output aliases no input, so nothing is loaded
// again after a store), each vertex read once into registers, a point
// carried with its translation and a normal without, a blended vertex
// summed influence by influence.
void SkinBaseline(FlatShape& shape, const float* __restrict palette, int figure) {
  const int vertices = int(shape.count.size());
  const float* __restrict position = shape.position.data();
  const float* __restrict normal = shape.normal.data();
  const float* __restrict tex = shape.tex.data();
  const int* __restrict count = shape.count.data();
  const int* __restrict joint = shape.joint.data();
  const float* __restrict weight = shape.weight.data();
  float* __restrict out = shape.out.data() + size_t(figure) * size_t(vertices) * 8;
  for (int v = 0; v < vertices; ++v, out += 8) {
    const float px = position[3 * v], py = position[3 * v + 1], pz = position[3 * v + 2];
    const float nx = normal[3 * v], ny = normal[3 * v + 1], nz = normal[3 * v + 2];
    const int k = count[v];
    const int* __restrict joints = joint + 4 * v;
    if (k == 1) {
      const float* __restrict m = palette + 16 * joints[0];
      out[0] = px * m[0] + py * m[4] + pz * m[8] + m[12];
      out[1] = px * m[1] + py * m[5] + pz * m[9] + m[13];
      out[2] = px * m[2] + py * m[6] + pz * m[10] + m[14];
      out[3] = nx * m[0] + ny * m[4] + nz * m[8];
      out[4] = nx * m[1] + ny * m[5] + nz * m[9];
      out[5] = nx * m[2] + ny * m[6] + nz * m[10];
    } else {
      const float* __restrict weights = weight + 4 * v;
      float sx = 0, sy = 0, sz = 0, tx = 0, ty = 0, tz = 0;
      for (int i = 0; i < k; ++i) {
        const float* __restrict m = palette + 16 * joints[i];
        const float w = weights[i];
        sx += (px * m[0] + py * m[4] + pz * m[8] + m[12]) * w;
        sy += (px * m[1] + py * m[5] + pz * m[9] + m[13]) * w;
        sz += (px * m[2] + py * m[6] + pz * m[10] + m[14]) * w;
        tx += (nx * m[0] + ny * m[4] + nz * m[8]) * w;
        ty += (nx * m[1] + ny * m[5] + nz * m[9]) * w;
        tz += (nx * m[2] + ny * m[6] + nz * m[10]) * w;
      }
      out[0] = sx;
      out[1] = sy;
      out[2] = sz;
      out[3] = tx;
      out[4] = ty;
      out[5] = tz;
    }
    out[6] = tex[2 * v];
    out[7] = tex[2 * v + 1];
  }
}

// ---------------------------------------------------------------- clips

// The walk as flat arrays: per joint its parent, whether it has a track,
// its bind pose (16 floats) and its keys' rotations (w, x, y, z) and
// positions; the key times are joint 0's.
struct FlatClip {
  int joints = 0, keys = 0;
  float duration = 0;
  std::vector<int> parent, tracked;
  std::vector<float> bind, rotation, position, times;
  std::vector<float> out;  // 16 per joint, per figure one after another

  void Keys(float time, float& factor, int& k0, int& k1) const {
    factor = 0;
    k0 = k1 = 0;
    if (time <= 0 || keys == 0) return;
    if (time >= duration) {
      k0 = k1 = keys - 1;
      return;
    }
    if (keys < 2) return;
    int i = 1;
    while (i < keys - 1 && time > times[size_t(i)]) ++i;
    k0 = i - 1;
    k1 = i;
    const float spacing = times[1] - times[0];
    factor = spacing > 0 ? std::fmin(std::fmax((time - times[size_t(k0)]) / spacing, 0.0f), 1.0f)
                         : 0.0f;
  }

  void Evaluate(float time, const float* root, int figure) {
    float factor;
    int k0, k1;
    Keys(time, factor, k0, k1);
    float* pose = &out[size_t(figure) * size_t(joints) * 16];
    for (int j = 0; j < joints; ++j) {
      float local[16];
      if (tracked[size_t(j)]) {
        const float* a = &rotation[(size_t(j) * size_t(keys) + size_t(k0)) * 4];
        const float* b = &rotation[(size_t(j) * size_t(keys) + size_t(k1)) * 4];
        const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
        const float ad = std::fabs(d);
        float s1 = 1 - factor, s2 = factor;
        if (1 - ad >= 0.001f) {
          const float theta = std::acos(ad), sine = std::sin(theta);
          s1 = std::sin((1 - factor) * theta) / sine;
          s2 = std::sin(factor * theta) / sine;
        }
        if (d < 0) s2 = -s2;
        const float w = s1 * a[0] + s2 * b[0], x = s1 * a[1] + s2 * b[1],
                    y = s1 * a[2] + s2 * b[2], z = s1 * a[3] + s2 * b[3];
        const float* p0 = &position[(size_t(j) * size_t(keys) + size_t(k0)) * 3];
        const float* p1 = &position[(size_t(j) * size_t(keys) + size_t(k1)) * 3];
        const float rows[16] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 0,
                                2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 0,
                                2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), 0,
                                p0[0] * (1 - factor) + p1[0] * factor,
                                p0[1] * (1 - factor) + p1[1] * factor,
                                p0[2] * (1 - factor) + p1[2] * factor, 1};
        for (int i = 0; i < 16; ++i) local[i] = rows[i];
      } else {
        for (int i = 0; i < 16; ++i) local[i] = bind[16 * size_t(j) + size_t(i)];
      }
      const float* up = parent[size_t(j)] >= 0 ? &pose[16 * size_t(parent[size_t(j)])] : root;
      float* m = &pose[16 * size_t(j)];
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          m[4 * r + c] = local[4 * r] * up[c] + local[4 * r + 1] * up[4 + c] +
                         local[4 * r + 2] * up[8 + c] + local[4 * r + 3] * up[12 + c];
      m[3] = m[7] = m[11] = 0.0f;
      m[15] = 1.0f;
    }
  }
};

// ---------------------------------------------------------------- the bench

struct Bench {
  AnimatedMeshManager manager;
  AnimatedMesh* mesh = nullptr;
  const KeyframeAnimation* walk = nullptr;
  std::vector<DynamicArray<Matrix>> skinning;  // per figure
  std::vector<std::vector<MeshVertex>> vertices;  // per figure and shape
  std::vector<DynamicArray<Matrix>> poses;        // per figure
  std::vector<FlatShape> flatShapes;
  std::vector<float> flatPalettes;  // 16 per joint, per figure
  FlatClip flatClip;
  std::vector<Matrix> places;

  Bench() {
    SetDataFolder(VEX_BIN_DIR "/../Data/");
    mesh = manager.GetMesh("biped", 1.0f);
    if (!mesh || mesh->LoadAnimation("walk", true, -1) != 1) {
      std::fprintf(stderr, "bench_model: the sample figure (Data/models/biped) does not load\n");
      std::exit(1);
    }
    walk = static_cast<const KeyframeAnimation*>(mesh->clips[1]);
    const int joints = mesh->skeleton.JointCount();
    skinning.resize(kFigures);
    poses.resize(kFigures);
    for (int f = 0; f < kFigures; ++f) {
      places.push_back(PlaceOf(f));
      poses[size_t(f)].Resize(joints);
      walk->Evaluate(poses[size_t(f)], TimeOf(f), nullptr, &places.back());
      skinning[size_t(f)].Resize(joints);
      for (int j = 0; j < joints; ++j)
        skinning[size_t(f)][j] = mesh->skeleton.inverseBind[j] * poses[size_t(f)][j];
      for (int j = 0; j < joints; ++j)
        for (int i = 0; i < 16; ++i) flatPalettes.push_back(skinning[size_t(f)][j].Floats()[i]);
      for (int s = 0; s < mesh->shapes.Size(); ++s)
        vertices.emplace_back(size_t(mesh->shapes[s].vertices.Size()));
    }
    for (int s = 0; s < mesh->shapes.Size(); ++s) {
      const MeshShape& shape = mesh->shapes[s];
      FlatShape flat;
      for (int v = 0; v < shape.vertices.Size(); ++v) {
        const MeshVertex& vertex = shape.vertices[v];
        flat.position.insert(flat.position.end(), {vertex.position.x, vertex.position.y, vertex.position.z});
        flat.normal.insert(flat.normal.end(), {vertex.normal.x, vertex.normal.y, vertex.normal.z});
        flat.tex.insert(flat.tex.end(), {vertex.tex.u, vertex.tex.v});
        const DynamicArray<VertexInfluence>& list = shape.influences[v];
        if (list.Size() < 1 || list.Size() > 4) {
          std::fprintf(stderr, "bench_model: a vertex of %d influences\n", list.Size());
          std::exit(1);
        }
        flat.count.push_back(list.Size());
        for (int k = 0; k < 4; ++k) {
          flat.joint.push_back(k < list.Size() ? list[k].joint : 0);
          flat.weight.push_back(k < list.Size() ? list[k].weight : 0.0f);
        }
      }
      flat.out.resize(size_t(shape.vertices.Size()) * 8 * kFigures);
      flatShapes.push_back(std::move(flat));
    }
    FlatClip& c = flatClip;
    c.joints = joints;
    c.keys = walk->GetTracks()[0].keys.Size();
    c.duration = walk->duration;
    for (int k = 0; k < c.keys; ++k) c.times.push_back(walk->GetTracks()[0].keys[k].time);
    for (int j = 0; j < joints; ++j) {
      c.parent.push_back(mesh->skeleton.joints[j].parent);
      const AnimationTrack* track = walk->FindTrack(j);
      c.tracked.push_back(track != nullptr);
      for (int i = 0; i < 16; ++i) c.bind.push_back(mesh->skeleton.joints[j].localBind.Floats()[i]);
      for (int k = 0; k < c.keys; ++k) {
        const AnimationKey* key = track ? &track->keys[k] : nullptr;
        c.rotation.insert(c.rotation.end(), {key ? key->rotation.w : 1.0f, key ? key->rotation.x : 0.0f,
                                             key ? key->rotation.y : 0.0f, key ? key->rotation.z : 0.0f});
        c.position.insert(c.position.end(), {key ? key->position.x : 0.0f, key ? key->position.y : 0.0f,
                                             key ? key->position.z : 0.0f});
      }
    }
    c.out.resize(size_t(joints) * 16 * kFigures);
  }

  void SkinOurs() {
    for (int f = 0; f < kFigures; ++f)
      for (int s = 0; s < mesh->shapes.Size(); ++s)
        mesh->shapes[s].SkinVertices(skinning[size_t(f)],
                                     vertices[size_t(f) * size_t(mesh->shapes.Size()) + size_t(s)].data());
  }
  void SkinBaselines() {
    const size_t joints = size_t(mesh->skeleton.JointCount());
    for (int f = 0; f < kFigures; ++f)
      for (FlatShape& shape : flatShapes)
        SkinBaseline(shape, &flatPalettes[16 * joints * size_t(f)], f);
  }
  void EvaluateOurs() {
    for (int f = 0; f < kFigures; ++f)
      walk->Evaluate(poses[size_t(f)], TimeOf(f), nullptr, &places[size_t(f)]);
  }
  void EvaluateBaseline() {
    for (int f = 0; f < kFigures; ++f) flatClip.Evaluate(TimeOf(f), places[size_t(f)].Floats(), f);
  }

  // Both sides' results, which must agree.
  void CheckSameResults() {
    SkinOurs();
    SkinBaselines();
    LargestDifference worst;
    for (int f = 0; f < kFigures; ++f)
      for (int s = 0; s < mesh->shapes.Size(); ++s) {
        const std::vector<MeshVertex>& ours = vertices[size_t(f) * size_t(mesh->shapes.Size()) + size_t(s)];
        const float* base = &flatShapes[size_t(s)].out[size_t(f) * ours.size() * 8];
        for (size_t v = 0; v < ours.size(); ++v) {
          const float mine[8] = {ours[v].position.x, ours[v].position.y, ours[v].position.z,
                                 ours[v].normal.x,   ours[v].normal.y,   ours[v].normal.z,
                                 ours[v].tex.u,      ours[v].tex.v};
          for (int c = 0; c < 8; ++c) worst.Add(mine[c], base[8 * v + size_t(c)]);
        }
      }
    if (!worst.Within(1e-5)) {
      std::fprintf(stderr, "bench_model: the skinned vertices differ by %g\n", worst.Value());
      std::exit(1);
    }
    EvaluateOurs();
    EvaluateBaseline();
    LargestDifference worstPose;
    for (int f = 0; f < kFigures; ++f)
      for (int j = 0; j < flatClip.joints; ++j)
        for (int i = 0; i < 16; ++i)
          worstPose.Add(poses[size_t(f)][j].Floats()[i],
                        flatClip.out[(size_t(f) * size_t(flatClip.joints) + size_t(j)) * 16 + size_t(i)]);
    if (!worstPose.Within(1e-5)) {
      std::fprintf(stderr, "bench_model: the evaluated poses differ by %g\n", worstPose.Value());
      std::exit(1);
    }
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

template <void (Bench::*Ours)(), void (Bench::*Baseline)()>
void Paired(benchmark::State& state) {
  Bench& bench = TheBench();
  TimeInAlternatingBatches(state, [&] { (bench.*Baseline)(); }, [&] { (bench.*Ours)(); });
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  TheBench().CheckSameResults();
  benchmark::RegisterBenchmark("Skinning/ours", Paired<&Bench::SkinOurs, &Bench::SkinBaselines>)
      ->UseManualTime()
      ->Iterations(400);
  benchmark::RegisterBenchmark("ClipEvaluation/ours",
                               Paired<&Bench::EvaluateOurs, &Bench::EvaluateBaseline>)
      ->UseManualTime()
      ->Iterations(4000);
  return RunBenchmarks(argc, argv,
                       {"--benchmark_repetitions=3", "--benchmark_enable_random_interleaving=true",
                        "--benchmark_report_aggregates_only=true"});
}
