// The particle system's frame on the null device built into this program,
// its call log off: 40,960 live particles in 10 emitters of 4,096.
//   Particles40960/ours      each emitter ticked (ParticleEmitter::Tick:
//                            ageing, the velocity, opacity, size and colour
//                            curves, movement, bounds) and drawn as one batch
//                            of quads into the ring (ParticleSystem::DrawQuads)
//   Particles40960/baseline  the same particles as plain arrays (structure
//                            of arrays), updated by a loop doing the same
//                            arithmetic and writing the same quads with the
//                            same locks and draws
// The baseline leaves out what the emitter does on the way that these
// particles never need: spawning (the emitters are full), death and
// rebirth, warp, rotation and texture animation (all off here), and the
// linked list walk (it indexes arrays); it keeps each emitter's bounds as
// the emitter does. Before timing, one frame of each
// from the same start must give the same ring bytes and the same draws
// (exit 1 when not). The sides run in alternating batches, each timed by
// the CPU time of the benchmark's thread (NullDeviceSides.h).

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/NullDeviceSides.h"
#include "render/particles/ParticleSystem.h"
#include "system/wiring/EngineWiring.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Particles40960", 1.3);

namespace {

constexpr int kEmitters = 10;
constexpr int kPerEmitter = 4096;
constexpr float kStep = 1.0f / 60;

// One emitter's particles as arrays, in the emitter's list order.
struct Arrays {
  std::vector<Vector> position, startVelocity, accelerationVelocity, acceleration;
  std::vector<float> age, life, startSize, endSize;
};

struct Setup {
  explicit Setup(bool logCalls) {
    particles = new ParticleSystem;
    particles->Init(device, nullptr);
    baselineRing = device->CreateBuffer(nullptr, SpriteRing::kVertexFormat,
                                        ParticleSystem::kRingVertices, SpriteRing::kVertexBytes);
    view.right = Vector(0.8f, 0, -0.6f);
    view.up = Vector(0, 1, 0);
    view.forward = Vector(0.6f, 0, 0.8f);
    for (int e = 0; e < kEmitters; ++e) {
      ParticleEmitter& emitter = emitters[e];
      emitter.system = particles;
      emitter.particleLimit = kPerEmitter;
      emitter.spawnInterval = 1.0f / 100000;
      emitter.lifeTimeMin = 900;
      emitter.lifeTimeMax = 1000;
      emitter.rotationSpeedMin = emitter.rotationSpeedMax = 0;
      emitter.position = emitter.previousPosition = Vector(float(e) * 10, 0, 0);
      emitter.Restart();
      emitter.Tick(1.0f);  // full: every later tick only moves them
      Arrays& a = arrays[e];
      for (const Particle* p = emitter.firstParticle; p; p = p->next) {
        a.position.push_back(p->position);
        a.startVelocity.push_back(p->startVelocity);
        a.accelerationVelocity.push_back(p->accelerationVelocity);
        a.acceleration.push_back(p->acceleration);
        a.age.push_back(p->age);
        a.life.push_back(p->lifeTime);
        a.startSize.push_back(p->startSize);
        a.endSize.push_back(p->endSize);
      }
    }
    record->config.logCalls = logCalls;
    Viewport viewport;
    device->BeginFrame(&viewport);
  }
  ~Setup() {
    device->EndFrame();
    for (ParticleEmitter& emitter : emitters) emitter.Restart();
    delete particles;
  }

  void Ours() {
    for (ParticleEmitter& emitter : emitters) {
      emitter.Tick(kStep);
      particles->DrawQuads(emitter, view);
    }
  }

  void Baseline() {
    static constexpr TexCoord kUV[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int e = 0; e < kEmitters; ++e) {
      const ParticleEmitter& emitter = emitters[e];
      Arrays& a = arrays[e];
      const int n = int(a.age.size());
      int start = cursor;
      if (ParticleSystem::kRingVertices - start < 4 * n) start = 0;
      SimpleVertex* out =
          static_cast<SimpleVertex*>(device->LockVertexBuffer(baselineRing, start, 4 * n));
      cursor = start + 4 * n;
      BoundingBox& box = bounds[e];
      box.Reset();
      for (int i = 0; i < n; ++i) {
        const float life = a.life[size_t(i)];
        const float age = a.age[size_t(i)] += kStep;
        const float t = age / life;
        a.accelerationVelocity[size_t(i)] += a.acceleration[size_t(i)] * kStep;
        const Vector velocity = a.startVelocity[size_t(i)] + a.accelerationVelocity[size_t(i)];
        const float alpha = emitter.alphaBirth + (emitter.alphaMiddle - emitter.alphaBirth) *
                                                     (age / (emitter.fadeInEnd * life * 0.01f));
        Vector& position = a.position[size_t(i)];
        position += velocity * kStep;
        const float size = a.startSize[size_t(i)] + (a.endSize[size_t(i)] - a.startSize[size_t(i)]) * t;
        if (alpha > 0.001f) {
          box.AddPoint(position + Vector(size, size, size));
          box.AddPoint(position - Vector(size, size, size));
        }
        float rgb[3];
        for (int c = 0; c < 3; ++c)
          rgb[c] = emitter.colorMin[c] + (emitter.colorMax[c] - emitter.colorMin[c]) * t;
        const uint32_t color =
            BenchChannel(alpha) << 24 | BenchChannel(rgb[0]) << 16 | BenchChannel(rgb[1]) << 8 |
            BenchChannel(rgb[2]);
        const Vector right = view.right * size, up = view.up * size;
        const Vector corners[4] = {position - right + up, position + right + up,
                                   position + right - up, position - right - up};
        for (int c = 0; c < 4; ++c) *out++ = SimpleVertex(corners[c], color, kUV[c]);
      }
      device->UnlockVertexBuffer(baselineRing);
      device->SetStreams(&baselineRing, 1, particles->GetEBuf(), 0);
      device->Draw(kTriangleList, (start / 4) * 6, 2 * n, start, 4 * n, 0);
    }
  }

  NullBenchDevice null;
  RenderDevice* const device = null.device;
  NullDeviceRecord* const record = null.record;
  ParticleSystem* particles = nullptr;
  ParticleEmitter emitters[kEmitters];
  Arrays arrays[kEmitters];
  BoundingBox bounds[kEmitters];
  ParticleView view;
  int baselineRing = -1;
  int cursor = 0;
};

// One frame of each side from the same particles: the same draws and the
// same ring bytes.
bool Same() {
  Setup setup(true);
  const SideCalls<Setup> calls(setup);
  std::vector<NullCall> ours, baseline;
  for (const NullCall& call : calls.ours)
    if (call.op == NullOp::Draw || call.op == NullOp::LockVertexBuffer) ours.push_back(call);
  for (const NullCall& call : calls.baseline)
    if (call.op == NullOp::Draw || call.op == NullOp::LockVertexBuffer) baseline.push_back(call);
  bool same = ours.size() == baseline.size() && ours.size() == 2 * kEmitters;
  for (size_t i = 0; same && i < ours.size(); ++i)
    same = ours[i].op == baseline[i].op &&
           std::memcmp(ours[i].args + 1, baseline[i].args + 1, sizeof(int32_t) * 5) == 0;
  const NullBuffer& ringA = setup.record->buffers[size_t(setup.particles->GetVBuf().Buffer()) - 1];
  const NullBuffer& ringB = setup.record->buffers[size_t(setup.baselineRing) - 1];
  same = same && ringA.bytes == ringB.bytes;
  std::printf("Particles40960: %s (%zu draws)\n", same ? "same draws and vertices" : "DIFFERENT",
              ours.size() / 2);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  RegisterSides<Setup>("Particles40960", int64_t(kEmitters) * kPerEmitter);
  const bool same = Same();
  const int result = RunBenchmarks(argc, argv, {});
  return same ? result : 1;
}
