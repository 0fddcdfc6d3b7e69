// The particle pool's free chain, the system's ring of quads and its index
// buffer over the null renderer module, the render state around particle
// drawing, quad corners and colour packing, and the batched draw of one
// emitter as the device's log shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <type_traits>

#include <sys/stat.h>
#include <unistd.h>

#include "render/device/FogSettings.h"
#include "render/camera/Camera.h"
#include "render/particles/ParticleSpriteRenderer.h"
#include "render/particles/ParticleSystem.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(ParticlePool, TheFreeChainVisitsEveryRecordOnceAndTakingThemAllEmptiesIt) {
  ParticlePool pool;
  std::set<const Particle*> seen;
  const Particle* records = pool.Records();
  for (const Particle* p = pool.FreeHead(); p; p = p->freeNext) {
    ASSERT_TRUE(p >= records && p < records + ParticlePool::MaxParticleCount);
    ASSERT_TRUE(seen.insert(p).second) << "visited twice";
  }
  EXPECT_EQ(int(seen.size()), ParticlePool::MaxParticleCount);
  EXPECT_EQ(pool.FreeHead(), &records[0]);

  Particle* last = nullptr;
  for (int i = 0; i < ParticlePool::MaxParticleCount; ++i) last = pool.Alloc();
  EXPECT_EQ(last, &records[ParticlePool::MaxParticleCount - 1]);
  EXPECT_EQ(pool.FreeHead(), nullptr);
  EXPECT_EQ(pool.count, 0);  // callers keep the count
  pool.Free(last);
  EXPECT_EQ(pool.FreeHead(), last);
  EXPECT_EQ(pool.Alloc(), last);
}

class ParticleDevice : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module.Loaded());
    ASSERT_EQ(particles.Init(module.device, nullptr), 1);
  }
  // An emitter of the system with n live particles of the given size at
  // x = 0, 10, 20, ...
  void Fill(ParticleEmitter& emitter, int n, float size) {
    emitter.system = &particles;
    ParticlePool& pool = particles.Pool();
    for (int i = 0; i < n; ++i) {
      Particle* p = pool.Alloc();
      *p = Particle{};
      p->position = Vector(10.0f * float(i), 0, 0);
      p->size = size;
      p->alpha = 1;
      p->color[0] = 1;
      p->color[1] = 0.5f;
      p->prev = emitter.lastParticle;
      (emitter.lastParticle ? emitter.lastParticle->next : emitter.firstParticle) = p;
      emitter.lastParticle = p;
      ++pool.count;
      ++emitter.liveCount;
    }
  }
  int Draws() const { return int(module.record->draws.size()); }

  NullRenderModule module;
  ParticleSystem particles;
};

TEST_F(ParticleDevice, InitMakesTheRingAndTheStaticQuadIndexBuffer) {
  const NullBuffer* ring = module.record->Buffer(particles.GetVBuf().Buffer());
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->format, 262);
  EXPECT_EQ(ring->count, ParticleSystem::kRingVertices);
  EXPECT_EQ(ring->stride, 24);

  // Device handles are ints: the index buffer's is handed out whole, never
  // cut to its low 16 bits.
  static_assert(std::is_same_v<decltype(particles.GetEBuf()), int>);
  const NullBuffer* index = module.record->Buffer(particles.GetEBuf());
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(index->index);
  EXPECT_EQ(index->count, 30000);
  ASSERT_EQ(index->bytes.size(), size_t(30000 * 2));
  const uint16_t* indices = reinterpret_cast<const uint16_t*>(index->bytes.data());
  for (int k : {0, 1, 2499, 4999}) {
    const uint16_t expected[6] = {uint16_t(4 * k),     uint16_t(4 * k + 1), uint16_t(4 * k + 2),
                                  uint16_t(4 * k),     uint16_t(4 * k + 2), uint16_t(4 * k + 3)};
    EXPECT_EQ(std::memcmp(indices + 6 * k, expected, sizeof expected), 0) << "quad " << k;
  }

  const int ringHandle = particles.GetVBuf().Buffer(), indexHandle = particles.GetEBuf();
  particles.RenderCleanup();
  EXPECT_EQ(module.record->Buffer(ringHandle), nullptr);
  EXPECT_EQ(module.record->Buffer(indexHandle), nullptr);
  EXPECT_EQ(particles.GetEBuf(), -1);
}

// The ring restarts at vertex 0 when a request does not fit behind its end;
// a request larger than the ring gets nothing and moves nothing.
TEST_F(ParticleDevice, RingRequestsWrapAndOversizedOnesGetNothing) {
  SpriteRing& ring = particles.GetVBuf();
  const struct {
    int n;
    bool taken;
    int start;
  } steps[] = {{19996, true, 0}, {20000, true, 0}, {8, true, 0},
               {20004, false, 0}, {4, true, 8}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.n);
    SimpleVertex* out = ring.Take(step.n);
    EXPECT_EQ(out != nullptr, step.taken);
    EXPECT_EQ(ring.Start(), step.start);
    if (out) ring.Unlock();
  }
}

TEST_F(ParticleDevice, SetStateAndResetStateSetTheStagesStreamShadersAndFog) {
  FogSettings fog;
  fog.mode = kFogLinear;
  fog.color = 0xFF102030;
  module.record->ClearLog();
  particles.SetState(fog);
  EXPECT_EQ(module.record->Ops(),
            (std::vector<NullOp>{NullOp::SetTextureStages, NullOp::SetStreams, NullOp::SetShader,
                                 NullOp::SetShader, NullOp::SetFog}));
  const NullState& state = module.record->state;
  EXPECT_EQ(state.stages[0].colorOp, 5);
  EXPECT_EQ(state.stages[0].colorArg, 2);
  EXPECT_EQ(state.stages[0].alphaOp, 5);
  EXPECT_EQ(state.stages[0].alphaArg, 2);
  EXPECT_EQ(state.stages[0].filter, 3);
  EXPECT_EQ(state.stages[1].colorOp, 1);
  EXPECT_EQ(state.stages[1].alphaOp, 1);
  EXPECT_EQ(state.streams[0], particles.GetVBuf().Buffer());
  EXPECT_EQ(state.streamCount, 1);
  EXPECT_EQ(state.indexBuffer, -1);
  EXPECT_EQ(state.pixelShader, -1);
  EXPECT_EQ(state.fog.mode, kFogLinear);
  EXPECT_EQ(state.fog.color, 0xFF102030u);

  particles.ResetState(fog);
  EXPECT_EQ(module.record->state.fog.mode, kFogByShader);
  EXPECT_EQ(module.record->state.fog.color, 0xFF102030u);
}

TEST(ParticleQuads, CornersOfBillboardsAndSparks) {
  Particle billboard{};
  billboard.position = Vector(1, 2, 3);
  billboard.size = 2;
  Particle turned = billboard;
  turned.rotation = float(M_PI / 2);
  Particle spark{};
  spark.position = Vector(0, 0, 5);
  spark.velocity = Vector(10, 0, 0);
  spark.length = 0.5f;
  spark.thickness = 1;

  const ParticleView identity;  // right x, up y, forward z, eye at the origin
  const struct {
    const char* name;
    const Particle* particle;
    int type;
    Vector offsets[4];  // corner - position
  } cases[] = {
      {"size 2 facing the camera", &billboard, kEmitterBillboards,
       {{-2, 2, 0}, {2, 2, 0}, {2, -2, 0}, {-2, -2, 0}}},
      // A quarter turn about the view axis: right becomes up.
      {"turned a quarter", &turned, kEmitterBillboards,
       {{-2, -2, 0}, {-2, 2, 0}, {2, 2, 0}, {2, -2, 0}}},
      // Along the velocity times the length; across it, the thickness
      // (velocity x (position - eye) = (10,0,0) x (0,0,5) = (0,-50,0)).
      {"spark", &spark, kEmitterSparks, {{-5, -1, 0}, {5, -1, 0}, {5, 1, 0}, {-5, 1, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vector corners[4];
    ParticleQuadCorners(*c.particle, c.type, identity, corners);
    for (int i = 0; i < 4; ++i) {
      const Vector offset = corners[i] - c.particle->position;
      EXPECT_NEAR(offset.x, c.offsets[i].x, 1e-5) << "corner " << i;
      EXPECT_NEAR(offset.y, c.offsets[i].y, 1e-5) << "corner " << i;
      EXPECT_NEAR(offset.z, c.offsets[i].z, 1e-5) << "corner " << i;
    }
  }
}

TEST(ParticleQuads, ColoursPackAsArgbAndNoChannelSpillsIntoItsNeighbour) {
  const struct {
    float alpha, r, g, b;
    uint32_t packed;
  } cases[] = {
      {1, 1, 0.5f, 0, 0xFFFF7F00},
      {0.5f, 0, 0, 1, 0x7F0000FF},
      {2, 1.5f, -1, 0, 0xFFFF0000},  // out of range: held to 0..255
      {NAN, 0, 0, 0, 0x00000000},
      {INFINITY, -INFINITY, 3e9f, NAN, 0xFF00FF00},  // past any integer, and NaN
  };
  for (const auto& c : cases) {
    Particle p{};
    p.alpha = c.alpha;
    p.color[0] = c.r;
    p.color[1] = c.g;
    p.color[2] = c.b;
    EXPECT_EQ(PackParticleColor(p), c.packed) << std::hex << c.packed;
  }
}

TEST_F(ParticleDevice, AnEmitterDrawsAsOneBatchOfIndexedQuads) {
  ParticleEmitter emitter;
  Fill(emitter, 3, 2);
  particles.GetVBuf().Take(4);  // the batch starts behind this
  particles.GetVBuf().Unlock();
  module.record->ClearLog();

  EXPECT_EQ(particles.DrawQuads(emitter, ParticleView{}), 3);
  ASSERT_EQ(Draws(), 1);
  const NullDraw& draw = module.record->draws[0];
  EXPECT_EQ(draw.kind, 1);
  EXPECT_EQ(draw.first, 6);  // (first vertex 4 / 4) * 6
  EXPECT_EQ(draw.primitives, 6);
  EXPECT_EQ(draw.lowestVertex, 4);
  EXPECT_EQ(draw.vertexCount, 12);
  EXPECT_EQ(draw.state.indexBuffer, particles.GetEBuf());
  EXPECT_EQ(draw.state.streams[0], particles.GetVBuf().Buffer());
  // Only the batch's own vertices were locked, once.
  const std::vector<NullOp> ops = module.record->Ops();
  ASSERT_EQ(std::count(ops.begin(), ops.end(), NullOp::LockVertexBuffer), 1);
  const NullCall* lock = module.record->LastCall(NullOp::LockVertexBuffer);
  EXPECT_EQ(lock->args[0], particles.GetVBuf().Buffer());
  EXPECT_EQ(lock->args[1], 4);
  EXPECT_EQ(lock->args[2], 12);

  const NullBuffer* ring = module.record->Buffer(particles.GetVBuf().Buffer());
  const SimpleVertex* vertices = reinterpret_cast<const SimpleVertex*>(ring->bytes.data()) + 4;
  const SimpleVertex expected[4] = {{Vector(8, 2, 0), 0xFFFF7F00, TexCoord(0, 1)},
                                    {Vector(12, 2, 0), 0xFFFF7F00, TexCoord(1, 1)},
                                    {Vector(12, -2, 0), 0xFFFF7F00, TexCoord(1, 0)},
                                    {Vector(8, -2, 0), 0xFFFF7F00, TexCoord(0, 0)}};
  for (int i = 0; i < 4; ++i) {  // the second particle's quad
    EXPECT_EQ(vertices[4 + i].position, expected[i].position) << i;
    EXPECT_EQ(vertices[4 + i].color, expected[i].color) << i;
    EXPECT_EQ(vertices[4 + i].tex, expected[i].tex) << i;
  }
}

// A batch of more quads than the ring holds is skipped whole: no lock, no
// draw, the ring where it was.
TEST_F(ParticleDevice, ABatchLargerThanTheRingIsNotDrawn) {
  ParticleEmitter emitter;
  Fill(emitter, ParticleSystem::kQuads + 1, 1);
  module.record->ClearLog();
  EXPECT_EQ(particles.DrawQuads(emitter, ParticleView{}), 0);
  EXPECT_EQ(Draws(), 0);
  EXPECT_EQ(module.record->LastCall(NullOp::LockVertexBuffer), nullptr);

  ParticleEmitter fits;
  Fill(fits, ParticleSystem::kQuads, 1);
  EXPECT_EQ(particles.DrawQuads(fits, ParticleView{}), ParticleSystem::kQuads);
  EXPECT_EQ(Draws(), 1);
}

// An effect as the renderers see it: its slots, their transforms, its
// place and whether it draws under a translation to it.
struct Slots : ParticleRenderSource {
  int RenderSlotCount() const override { return int(emitters.size()); }
  ParticleEmitter* RenderSlotEmitter(int slot) const override { return emitters[size_t(slot)]; }
  const Matrix& RenderSlotTransform(int) const override { return transform; }
  bool RenderFixedTransform() const override { return fixed; }
  Vector RenderPosition() const override { return position; }
  std::vector<ParticleEmitter*> emitters;
  Matrix transform = render_detail::kIdentity;
  bool fixed = false;
  Vector position{0, 0, 0};
};

// The full renderer: one draw per emitter with live particles and its
// active bit, each with its blend mode and depth test, depth writes on and
// counter-clockwise culling; the world matrix a translation to the effect
// under a fixed transform. The shader-expanded one writes every billboard
// particle's centre four times with its corner number and size and skips
// other emitter types.
TEST_F(ParticleDevice, TheRenderersDrawEachEmitterOnceAsTheirKindSays) {
  ParticleEmitter billboards, sparks, empty, off;
  Fill(billboards, 3, 2);
  Fill(sparks, 2, 1);
  sparks.type = kEmitterSparks;
  sparks.blendMode = 2;
  sparks.flags &= ~kEmitterDepthTest;
  Fill(off, 2, 1);
  off.flags &= ~kEmitterActive;
  Slots effect;
  effect.emitters = {&billboards, &empty, &sparks, &off};
  effect.fixed = true;
  effect.position = Vector(5, 6, 7);
  ParticleFrame frame;

  FullParticleRenderer full(0, particles);
  module.record->ClearLog();
  full.Render(effect, frame);
  ASSERT_EQ(Draws(), 2);
  const NullDraw* draws = module.record->draws.data();
  EXPECT_EQ(draws[0].state.states.blend, 1);
  EXPECT_EQ(draws[1].state.states.blend, 2);
  EXPECT_NE(draws[0].state.states.testFlags & kStateDepthTest, 0);
  EXPECT_EQ(draws[1].state.states.testFlags & kStateDepthTest, 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(draws[i].state.states.testFlags & kStateDepthWrite, 0) << i;
    EXPECT_EQ(draws[i].state.states.cull, kCullCounterClockwise) << i;
    EXPECT_EQ(draws[i].state.world.m[3][0], 5.0f) << i;
    EXPECT_EQ(draws[i].state.world.m[3][2], 7.0f) << i;
    EXPECT_EQ(draws[i].first, (draws[i].lowestVertex / 4) * 6) << i;
  }
  EXPECT_EQ(draws[0].primitives, 6);
  EXPECT_EQ(draws[1].primitives, 4);

  ShaderParticleRenderer expanded(0, particles);
  module.record->ClearLog();
  expanded.Render(effect, frame);
  ASSERT_EQ(Draws(), 1);
  EXPECT_EQ(module.record->LastCall(NullOp::SetRenderStates), nullptr);
  const NullBuffer* ring = module.record->Buffer(particles.GetVBuf().Buffer());
  const auto* v =
      reinterpret_cast<const SimpleVertex*>(ring->bytes.data()) + module.record->draws[0].lowestVertex;
  for (int corner = 0; corner < 4; ++corner) {
    EXPECT_EQ(v[4 + corner].position, Vector(10, 0, 0)) << corner;  // the second particle
    EXPECT_EQ(v[4 + corner].tex, TexCoord(float(corner), 2.0f)) << corner;
  }
}

// A frame asked for cube-map axes (the renderers' option 0x800000) faces
// the camera's cube-map copy instead of its view axes.
TEST(ParticleQuads, AFrameFacesTheCubeMapAxesWhenAsked) {
  Camera camera;
  Matrix turned;
  turned.RotationY(0.5f);
  camera.SetViewMatrix(turned);
  ParticleFrame frame;
  frame.camera = &camera;
  const ParticleView plain = ParticleViewOf(frame);
  EXPECT_EQ(plain.right, camera.GetRightVector());
  camera.UpdateCubemapViewMatrix();
  camera.SetViewMatrix(render_detail::kIdentity);
  frame.cubemapAxes = true;
  const ParticleView cubemap = ParticleViewOf(frame);
  EXPECT_EQ(cubemap.right, plain.right);
  EXPECT_EQ(cubemap.up, plain.up);
  EXPECT_NE(cubemap.right, camera.GetRightVector());
}

// The sample game's emitters, found by name as the game finds them (its
// data folder beside the program's), simulated for half a second and drawn:
// one batch of indexed quads each, as many as live particles.
TEST_F(ParticleDevice, TheSampleEmittersLoadSimulateAndDrawQuads) {
  TempFolder tree;
  ASSERT_EQ(mkdir((tree.Path() + "/bin").c_str(), 0777), 0);
  ASSERT_EQ(symlink(VEX_SOURCE_DIR "/data", (tree.Path() + "/data").c_str()), 0);
  ScopedDirectory bin(tree.Path() + "/bin");
  ASSERT_TRUE(bin.entered);
  const struct {
    const char* name;
    int type, blend, limit;
  } samples[] = {{"sparks", kEmitterSparks, 2, 64}, {"smoke", kEmitterBillboards, 1, 48}};
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.name);
    ParticleEmitter* emitter = particles.CreateEmitter(sample.name, false);
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->type, sample.type);
    EXPECT_EQ(emitter->blendMode, sample.blend);
    EXPECT_EQ(emitter->particleLimit, sample.limit);
    EXPECT_GT(emitter->killDistanceSquared, 0);
    emitter->Restart();
    for (int tick = 0; tick < 30; ++tick) emitter->Tick(1.0f / 60);
    ASSERT_GT(emitter->liveCount, 0);
    EXPECT_LE(emitter->liveCount, sample.limit);
    EXPECT_LE(emitter->bounds.min.y, emitter->bounds.max.y);
    module.record->ClearLog();
    EXPECT_EQ(particles.DrawQuads(*emitter, ParticleView{}), emitter->liveCount);
    ASSERT_EQ(Draws(), 1);
    EXPECT_EQ(module.record->draws[0].primitives, 2 * emitter->liveCount);
    EXPECT_EQ(module.record->draws[0].vertexCount, 4 * emitter->liveCount);
    emitter->Deactivate(1);
  }
  EXPECT_EQ(particles.Pool().count, 0);
}

}  // namespace
