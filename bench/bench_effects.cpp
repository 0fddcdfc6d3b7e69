// Particle effects drawn on the null device built into this program, its
// call log off: 100 effects of one emitter of 400 live billboards each.
//   Effects100x400/ours      every effect's Draw in the view's second pass
//                            (ParticleEffect::Draw: the particle state, per
//                            emitter its render states, world matrix,
//                            shaders, stages and texture, one locked range
//                            of quads and one indexed draw, the state reset)
//   Effects100x400/baseline  a hand-written loop issuing the same calls with
//                            the same arguments and writing the same quads
//                            into a ring of its own
// Before timing, one frame of each must give the same draws and the same
// ring bytes (exit 1 when not). The sides run in alternating batches, each
// timed by the CPU time of the benchmark's thread (NullDeviceSides.h).

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/NullDeviceSides.h"
#include "render/camera/Camera.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/particles/ParticleSystem.h"
#include "scene/effects/ParticleEffect.h"
#include "system/wiring/EngineWiring.h"
#include "world/registry/RenderScriptLink.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Effects100x400", 1.3);

namespace {

constexpr int kEffects = 100;
constexpr int kPerEffect = 400;

// The graphics device and camera the effects draw with.
class BenchLink : public RenderScriptLink {
 public:
  MaterialSystem* GetMaterialSystem() override { return nullptr; }
  Camera* GetActiveCamera() override { return &camera; }
  Viewport* GetActiveViewport() override { return nullptr; }
  GraphicsDevice* GetGraphicsDevice() override { return graphics; }
  GraphicsDevice* graphics = nullptr;
  Camera camera;
};

// Both sides read the same emitters and particles but write to separate vertex rings. The
// constructor begins a device frame and the destructor ends it, so all calls of Ours and Baseline
// on one Setup fall inside a single frame.
struct Setup {
  explicit Setup(bool logCalls) {
    graphics = std::make_unique<GraphicsDevice>();
    graphics->device = device;
    graphics->particles.Init(device, nullptr);
    link.graphics = graphics.get();
    previousLink = SetRenderScriptLink(&link);
    // Same vertex format, vertex count and stride as the particle system's ring, because Same
    // compares the two buffers byte for byte.
    baselineRing = device->CreateBuffer(nullptr, SpriteRing::kVertexFormat,
                                        ParticleSystem::kRingVertices, SpriteRing::kVertexBytes);
    ParticlePool& pool = graphics->particles.Pool();
    for (int e = 0; e < kEffects; ++e) {
      ParticleEmitter& emitter = emitters[e];
      emitter.system = &graphics->particles;
      // Modes 1 and 2 alternate from effect to effect, so neighbouring draws never share a blend
      // mode.
      emitter.blendMode = 1 + e % 2;
      for (int i = 0; i < kPerEffect; ++i) {
        Particle* p = pool.Alloc();
        *p = Particle{};
        // The fields cycle with different periods to vary the quads. Particle 8 of effect e, for
        // example, gets position (e, 0.08, 1), size 0.25, rotation 2.4, alpha 0.8 and color[1] 0.
        p->position = Vector(float(e), float(i) * 0.01f, float(i % 7));
        p->size = 0.1f + float(i % 5) * 0.05f;
        // Every third particle, and every eleventh, has no rotation, so both the plain and the
        // rotated path of the quad code are run.
        p->rotation = i % 3 == 0 ? 0.0f : 0.3f * float(i % 11);
        p->alpha = float(i % 10) / 10;
        p->color[0] = 1;
        p->color[1] = float(i % 4) / 4;
        p->color[2] = 0.25f;
        // Appended at the tail, so walking from firstParticle visits the particles in the order of
        // i.
        p->prev = emitter.lastParticle;
        (emitter.lastParticle ? emitter.lastParticle->next : emitter.firstParticle) = p;
        emitter.lastParticle = p;
        ++pool.count;
        // Must equal the length of the list: Baseline sizes its lock and its draw by liveCount but
        // writes one quad per linked particle.
        ++emitter.liveCount;
      }
      effects[e] = std::make_unique<ParticleEffect>();
      effects[e]->AddEmitter(&emitter);
    }
    record->config.logCalls = logCalls;
    Viewport viewport;
    device->BeginFrame(&viewport);
  }
  // Teardown order matters: the frame is closed and the effects go while the graphics device they
  // draw with still exists.
  ~Setup() {
    device->EndFrame();
    for (auto& effect : effects) effect.reset();
    SetRenderScriptLink(previousLink);
    graphics->particles.RenderCleanup();
    // The device belongs to the member null, which is declared first and so destroyed last; the
    // pointer is cleared before the GraphicsDevice goes.
    graphics->device = nullptr;
    graphics.reset();
  }

  void Ours() {
    for (auto& effect : effects) effect->Draw(device, int(ParticleEffect::kDrawSecondPass));
  }

  // Calls that look redundant, such as the shaders set twice, have to stay: Same requires both
  // logs to hold the same operations in the same order.
  void Baseline() {
    // In the order of corners below: the first entry goes with the corner at minus right, plus up.
    static constexpr TexCoord kUV[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const ParticleSystem& particles = graphics->particles;
    const Matrix identity = render_detail::kIdentity;
    const FogSettings fog;
    const Vector viewRight = link.camera.GetRightVector(), viewUp = link.camera.GetUpVector();
    const Vector forward = link.camera.GetForwardVector();
    for (int e = 0; e < kEffects; ++e) {
      TextureStage stages[2];
      InitTextureStage(stages[0], 0, 0);
      InitTextureStage(stages[1], 1, 0);
      stages[0].colorOp = stages[0].alphaOp = 5;
      stages[0].colorArg = stages[0].alphaArg = 2;
      stages[0].filter = 3;
      stages[1].colorOp = stages[1].alphaOp = 1;
      device->SetTextureStages(stages, 2);
      const int ring = particles.GetVBuf().Buffer();
      device->SetStreams(&ring, 1, -1, 0);
      device->SetShader(-1, kVertexShader);
      device->SetShader(-1, kPixelShader);
      device->SetFog(fog);

      const ParticleEmitter& emitter = emitters[e];
      RenderStateBlock states = ParticleEffect::States(int(ParticleEffect::kDrawSecondPass));
      states.blend = uint8_t(emitter.blendMode);
      device->SetRenderStates(&states);
      device->SetWorldMatrix(&identity);
      device->SetShader(-1, kVertexShader);
      device->SetShader(-1, kPixelShader);
      TextureStage off;
      InitTextureStage(off, 1, 0);
      off.colorOp = off.alphaOp = 1;
      device->SetTextureStages(&off, 1);
      TextureStage texture;
      InitTextureStage(texture, 0, 0);
      device->SetTextureStages(&texture, 1);

      const int n = emitter.liveCount;
      int start = cursor;
      // An emitter's quads need one contiguous range. With 400 particles that is 1600 vertices; if
      // fewer remain before the ring's end, writing restarts at 0, while exactly 1600 still fit.
      if (ParticleSystem::kRingVertices - start < 4 * n) start = 0;
      SimpleVertex* out =
          static_cast<SimpleVertex*>(device->LockVertexBuffer(baselineRing, start, 4 * n));
      cursor = start + 4 * n;
      for (const Particle* p = emitter.firstParticle; p; p = p->next) {
        Vector right = viewRight * p->size, up = viewUp * p->size;
        if (p->rotation != 0) {
          // Rodrigues' formula: turns both axes about the view direction, which must be of unit
          // length. At angle 0 it would change nothing, hence the test above.
          const float c = std::cos(p->rotation), s = std::sin(p->rotation);
          right = right * c + forward.Cross(right) * s + forward * (forward.Dot(right) * (1 - c));
          up = up * c + forward.Cross(up) * s + forward * (forward.Dot(up) * (1 - c));
        }
        const uint32_t color = BenchChannel(p->alpha) << 24 | BenchChannel(p->color[0]) << 16 |
                               BenchChannel(p->color[1]) << 8 | BenchChannel(p->color[2]);
        // Size is half the quad's side, as each corner lies one full right and up from the centre:
        // size 0.25 gives a quad 0.5 wide.
        const Vector corners[4] = {p->position - right + up, p->position + right + up,
                                   p->position + right - up, p->position - right - up};
        for (int c = 0; c < 4; ++c) *out++ = SimpleVertex(corners[c], color, kUV[c]);
      }
      device->UnlockVertexBuffer(baselineRing);
      device->SetStreams(&baselineRing, 1, particles.GetEBuf(), 0);
      // Six indices serve each four vertices. A range starting at vertex 1600 is quad 400, so its
      // indices start at 2400, with 800 triangles over 1600 vertices. This holds because start is
      // always a multiple of 4.
      device->Draw(kTriangleList, (start / 4) * 6, 2 * n, start, 4 * n, 0);

      device->SetShader(-1, kVertexShader);
      device->SetShader(-1, kPixelShader);
      device->SetFog(fog.WithoutFog());
    }
  }

  NullBenchDevice null;
  RenderDevice* const device = null.device;
  NullDeviceRecord* const record = null.record;
  std::unique_ptr<GraphicsDevice> graphics;
  BenchLink link;
  RenderScriptLink* previousLink = nullptr;
  ParticleEmitter emitters[kEffects];
  std::unique_ptr<ParticleEffect> effects[kEffects];
  int baselineRing = -1;
  // Next free vertex of baselineRing, kept from one Baseline call to the next.
  int cursor = 0;
};

// One frame of each side: the same calls (by operation, the ring's handle
// aside) and the same ring bytes.
bool Same() {
  Setup setup(true);
  const SideCalls<Setup> calls(setup);
  const std::vector<NullCall>& ours = calls.ours;
  const std::vector<NullCall>& baseline = calls.baseline;
  bool same = ours.size() == baseline.size();
  int draws = 0;
  // Stops at the first difference. Arguments are compared for draws only; other calls need just
  // the same operation.
  for (size_t i = 0; same && i < ours.size(); ++i) {
    same = ours[i].op == baseline[i].op;
    if (same && ours[i].op == NullOp::Draw) {
      same = std::memcmp(ours[i].args, baseline[i].args, sizeof ours[i].args) == 0;
      ++draws;
    }
  }
  // Buffer handles count from 1, the record's list from 0.
  const NullBuffer& ringA =
      setup.record->buffers[size_t(setup.graphics->particles.GetVBuf().Buffer()) - 1];
  const NullBuffer& ringB = setup.record->buffers[size_t(setup.baselineRing) - 1];
  // The draw count keeps two empty logs from passing as equal.
  same = same && draws == kEffects && ringA.bytes == ringB.bytes;
  std::printf("Effects100x400: %s (%d draws, %zu calls)\n",
              same ? "same calls and vertices" : "DIFFERENT", draws, ours.size());
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  RegisterSides<Setup>("Effects100x400", int64_t(kEffects) * kPerEffect);
  const bool same = Same();
  const int result = RunBenchmarks(argc, argv, {});
  // A mismatch does not stop the benchmarks; they still run and report, and only the exit code
  // shows it.
  return same ? result : 1;
}
