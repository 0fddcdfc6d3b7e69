/*
 * Draws an effect's particles as textured quads through the particle system's shared vertex ring.
 * DrawParticleSlots walks the emitter slots, sets render states, matrix and shaders, then hands
 * the quads to DrawEmitterQuads, which picks one batch or one strip per particle. The full
 * renderer feeds that loop with its own state block, while the shader renderer bypasses it and
 * writes unexpanded corners itself. Both paths take ring vertices, fill them, unlock and then
 * draw, and both rely on the system's device buffers having been created first.
 */
#include "render/particles/ParticleSpriteRenderer.h"

#include "core/math/VertexTypes.h"
#include "render/camera/Camera.h"
#include "render/materials/Material.h"
#include "render/materials/MaterialSystem.h"
#include "render/particles/ParticleEmitter.h"

namespace {

constexpr int kDisable = 1;

// The input slot a material pass reads its warp map from.
constexpr int kWarpInputSlot = kSourceWarpMap - kSourceColorMap;

bool Animated(const ParticleEmitter& emitter) {
  // A missing texture counts as not animated, so DrawEmitterQuads must still cope with a null
  // texture and sets handle 0 for it.
  return emitter.texture && emitter.texture->frameCount > 0;
}

// The emitter's quads: per particle for an animated texture, else its
// texture on stage 0 and one batch. The number of draws.
int DrawEmitterQuads(ParticleSystem& system, RenderDevice& device, const ParticleEmitter& emitter,
                     const ParticleView& view, float colourScale) {
  // The count here is one per particle, while the batched path below counts 1 however many quads
  // it holds.
  if (Animated(emitter)) return DrawAnimatedParticles(system, emitter, view, colourScale);
  device.SetStageTexture(0, emitter.texture ? emitter.texture->handle : 0);
  return system.DrawQuads(emitter, view, colourScale) > 0 ? 1 : 0;
}

}  // namespace

ParticleView ParticleViewOf(const ParticleFrame& frame) {
  ParticleView view;
  // Without a camera the defaults stand: the quads face the world axes as seen from the origin.
  if (!frame.camera) return view;
  const Camera& c = *frame.camera;
  view.right = frame.cubemapAxes ? c.GetCubemapRightVector() : c.GetRightVector();
  view.up = frame.cubemapAxes ? c.GetCubemapUpVector() : c.GetUpVector();
  view.forward = frame.cubemapAxes ? c.GetCubemapForwardVector() : c.GetForwardVector();
  view.eye = c.GetPosition();
  return view;
}

int DrawAnimatedParticles(ParticleSystem& system, const ParticleEmitter& emitter,
                          const ParticleView& view, float colourScale) {
  SpriteRing& ring = system.GetVBuf();
  RenderDevice* device = ring.Device();
  if (!device || !emitter.texture) return 0;
  const int buffer = ring.Buffer();
  // Strips need no index buffer, so the ring is bound again with -1; a DrawQuads for an earlier
  // emitter may have left the quad indices bound.
  device->SetStreams(&buffer, 1, -1, 0);
  const Texture& texture = *emitter.texture;
  int bound = -1;
  int drawn = 0;
  int left = emitter.liveCount;
  for (const Particle* p = emitter.firstParticle; p && left > 0; p = p->next, --left) {
    // A frame outside the texture's range shows frame 0: with 4 frames, both -1 and 4 become 0.
    // This keeps the index into frameHandles valid.
    const int frame = p->frame >= 0 && p->frame < texture.frameCount ? p->frame : 0;
    const int handle = texture.frameHandles[frame];
    if (handle != bound) {
      TextureStage stage;
      InitTextureStage(stage, 0, handle);
      device->SetTextureStages(&stage, 1);
      bound = handle;
    }
    // Taking four vertices at a time keeps the ring's end a multiple of 4, which the indexed
    // batches sharing this ring depend on.
    SimpleVertex* out = ring.Take(4);
    // When the ring gives no vertices the rest of the emitter is dropped, and the particles
    // already drawn are still counted.
    if (!out) break;
    Vector c[4];
    ParticleQuadCorners(*p, emitter.type, view, c);
    const uint32_t colour = PackParticleColor(*p, colourScale);
    // Strip order c0, c1, c3, c2.
    out[0] = SimpleVertex(c[0], colour, TexCoord{0, 1});
    out[1] = SimpleVertex(c[1], colour, TexCoord{1, 1});
    // A strip builds its triangles from vertices 0-1-2 and 1-2-3, here c0, c1, c3 and c1, c3, c2,
    // which together cover the quad. In plain corner order the two triangles would overlap and
    // leave part of it empty. Each corner keeps the texture coordinate it has in DrawQuads.
    out[2] = SimpleVertex(c[3], colour, TexCoord{0, 0});
    out[3] = SimpleVertex(c[2], colour, TexCoord{1, 0});
    ring.Unlock();
    device->Draw(kTriangleStrip, ring.Start(), 2, -1, -1, 0);
    ++drawn;
  }
  return drawn;
}

int DrawParticleSlots(ParticleSystem& system, const ParticleRenderSource& source,
                      const ParticleFrame& frame, RenderStateBlock states) {
  RenderDevice* device = system.GetVBuf().Device();
  if (!device) return 0;
  const ParticleView view = ParticleViewOf(frame);
  const Matrix base = source.RenderFixedTransform() ? Matrix().Translation(source.RenderPosition())
                                                     : render_detail::kIdentity;
  MaterialSystem* materials = system.Materials();
  int draws = 0;
  for (int slot = 0; slot < source.RenderSlotCount(); ++slot) {
    const ParticleEmitter* emitter = source.RenderSlotEmitter(slot);
    if (!emitter || emitter->liveCount <= 0 || !emitter->IsActive()) continue;
    // The depth-test bit is cleared before the emitter's choice is put in, so one slot's setting
    // can't carry over to the next. The block is a by-value copy, so the caller's stays as it was.
    states.testFlags = uint8_t((states.testFlags & ~kStateDepthTest) |
                               ((emitter->flags & kEmitterDepthTest) ? kStateDepthTest : 0));
    states.blend = uint8_t(emitter->blendMode);
    device->SetRenderStates(&states);
    // With row vectors the left matrix applies first: a point goes through the slot's transform
    // and is then moved by the base.
    const Matrix m = source.RenderSlotTransform(slot) * base;
    if (emitter->material && materials) {
      // Transposing puts a column of the row-vector matrix into each register, so a shader can get
      // each output component with one dot product.
      const Matrix constants = (m * frame.viewProjection).GetTransposed();
      device->SetVertexShaderConstants(0, &constants.m[0][0], 4);
      Material& material = *emitter->material;
      // The quads are written to the ring again for each pass, so an emitter with 3 passes takes
      // three times the vertices. A material with no passes draws nothing.
      for (int pass = 0; pass < material.passCount; ++pass) {
        MaterialInput input;
        input.textures[kWarpInputSlot] = emitter->warpTexture;
        material.passes[pass].ApplyStates(*materials);
        // This has to come before the quads: DrawEmitterQuads then sets stage 0 itself, so the
        // emitter's own texture replaces whatever the pass bound there.
        material.passes[pass].BindTextures(*materials, &input);
        draws += DrawEmitterQuads(system, *device, *emitter, view, frame.colourScale);
      }
    } else {
      device->SetWorldMatrix(&m);
      // Without a material system the handle is -1, the same value that selects no pixel shader
      // below.
      device->SetShader(materials ? materials->GetFixedShader(MaterialSystem::kFixedSimple) : -1,
                        kVertexShader);
      device->SetShader(-1, kPixelShader);
      TextureStage stage;
      InitTextureStage(stage, 1, 0);
      stage.colorOp = stage.alphaOp = kDisable;
      device->SetTextureStages(&stage, 1);
      draws += DrawEmitterQuads(system, *device, *emitter, view, frame.colourScale);
    }
  }
  return draws;
}

void ParticleSpriteRenderer::SetState(const ParticleFrame& frame) { system.SetState(frame.fog); }

// Works on a copy, and the option bit decides alone: a cubemapAxes value already set in the
// caller's frame is overwritten.
ParticleFrame ParticleSpriteRenderer::WithOptions(const ParticleFrame& frame) const {
  ParticleFrame own = frame;
  own.cubemapAxes = (options & kCubemapAxes) != 0;
  return own;
}

RenderStateBlock FullParticleRenderer::States() {
  RenderStateBlock states;
  states.testFlags = kStateDepthTest | kStateDepthWrite | kStateColorWrite;
  states.extraFlags = kStateExtraAlways;
  states.cull = kCullCounterClockwise;
  return states;
}

void FullParticleRenderer::Render(const ParticleRenderSource& effect, const ParticleFrame& frame) {
  DrawParticleSlots(system, effect, WithOptions(frame), States());
}

void ShaderParticleRenderer::Render(const ParticleRenderSource& effect, const ParticleFrame& frame) {
  SpriteRing& ring = system.GetVBuf();
  RenderDevice* device = ring.Device();
  // The vertices written below form quads only through the shared index buffer, so nothing is
  // drawn until that exists.
  if (!device || system.GetEBuf() == -1) return;
  for (int slot = 0; slot < effect.RenderSlotCount(); ++slot) {
    const ParticleEmitter* emitter = effect.RenderSlotEmitter(slot);
    if (!emitter || emitter->liveCount <= 0 || !emitter->IsActive() ||
        emitter->type != kEmitterBillboards)
      continue;
    const int n = emitter->liveCount;
    // The size is compared in quads before 4 * n is formed, so a huge count can't overflow the
    // product. An emitter that doesn't fit is skipped and the next slot is still tried.
    SimpleVertex* out = n <= ring.Capacity() / 4 ? ring.Take(4 * n) : nullptr;
    if (!out) continue;
    int written = 0;
    // Both the list's end and the live count bound the loop, so the locked range is never overrun;
    // the draw below uses the number really written.
    for (const Particle* p = emitter->firstParticle; p && written < n; p = p->next, ++written) {
      const uint32_t colour = PackParticleColor(*p, frame.colourScale);
      for (int corner = 0; corner < 4; ++corner)
        *out++ = SimpleVertex(p->position, colour, TexCoord{float(corner), p->size});
    }
    ring.Unlock();
    const int buffer = ring.Buffer();
    device->SetStreams(&buffer, 1, system.GetEBuf(), 0);
    const int first = ring.Start();
    // Uses the same index arithmetic as ParticleSystem::DrawQuads, so it also needs a ring start
    // that is a multiple of 4.
    device->Draw(kTriangleList, (first / 4) * 6, 2 * written, first, 4 * written, 0);
  }
}
