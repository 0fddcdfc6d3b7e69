#pragma once
// Particle sprite renderers: turn the live particles of every emitter slot
// of one effect into quads in the particle system's ring and draw them.
//
// The effect that is drawn lives on a floor above rendering (the world's
// particle effect entity); a renderer sees it only through
// ParticleRenderSource, which the effect implements: its emitter slots,
// each slot's transform, and whether the effect draws under a translation
// to its position (fixed transform).
//
// DrawParticleSlots is the one drawing loop. For every slot, in slot order,
// whose emitter is active and has live particles: the caller's render-state
// block with the emitter's depth test and blend mode; M = the slot's
// transform times the base (the identity, or the translation to the
// effect's position for a fixed transform). With a material: vertex
// registers 0..3 = the transpose of M times the frame's view-projection,
// then for every pass the emitter's warp texture as the pass's input, the
// pass's states and textures, and the quads. Without one: world matrix M,
// the fixed-function "fixedSimple" vertex shader, no pixel shader, stage 1
// disabled, and the quads. Quads go out as one locked range and one indexed
// draw per emitter (ParticleSystem::DrawQuads) unless the emitter's texture
// has animation frames: then one strip per particle, the stage-0 texture
// changed only when a particle shows another frame than the one before.
//
// The family (ParticleSpriteRenderer): the full renderer draws the loop
// above with its render-state block (depth write on, no alpha test, cull
// counter-clockwise); the shader-expanded renderer sets no state and writes
// every particle of a billboard emitter as four vertices at its position,
// the corner number and the size as texture coordinates, for a vertex
// shader to spread. Option bit kCubemapAxes takes the camera's cube-map
// axes instead of its view axes. Main thread only.

#include <cstdint>

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "render/device/FogSettings.h"
#include "render/device/RenderDevice.h"
#include "render/particles/ParticleSystem.h"

class Camera;
class ParticleEmitter;

class ParticleRenderSource {
 public:
  virtual int RenderSlotCount() const = 0;
  // The emitter of a slot below RenderSlotCount() (may be null).
  virtual ParticleEmitter* RenderSlotEmitter(int slot) const = 0;
  virtual const Matrix& RenderSlotTransform(int slot) const = 0;
  virtual bool RenderFixedTransform() const = 0;
  virtual Vector RenderPosition() const = 0;

 protected:
  ~ParticleRenderSource() = default;
};

// What one frame gives the drawing: the camera, the view-projection matrix
// (row vectors), the world's fog and the factor the colour channels are
// packed with (255 normally; bloom scenes give another).
struct ParticleFrame {
  const Camera* camera = nullptr;
  Matrix viewProjection = render_detail::kIdentity;
  FogSettings fog;
  float colourScale = 255.0f;
  bool cubemapAxes = false;
};

// The camera axes and eye a frame's quads face.
ParticleView ParticleViewOf(const ParticleFrame& frame);

// The loop of the header, drawing with the caller's render-state block.
// Returns the number of draw calls made.
int DrawParticleSlots(ParticleSystem& system, const ParticleRenderSource& source,
                      const ParticleFrame& frame, RenderStateBlock states);

// One strip per particle for an emitter whose texture has animation frames
// (see the header): the number of particles drawn.
int DrawAnimatedParticles(ParticleSystem& system, const ParticleEmitter& emitter,
                          const ParticleView& view, float colourScale);

class ParticleSpriteRenderer {
 public:
  static constexpr uint32_t kCubemapAxes = 0x800000;

  ParticleSpriteRenderer(uint32_t optionWord, ParticleSystem& particles)
      : options(optionWord), system(particles) {}
  virtual ~ParticleSpriteRenderer() = default;
  ParticleSpriteRenderer(const ParticleSpriteRenderer&) = delete;
  ParticleSpriteRenderer& operator=(const ParticleSpriteRenderer&) = delete;

  // The particle render state (ParticleSystem::SetState with the fog).
  virtual void SetState(const ParticleFrame& frame);
  virtual void Render(const ParticleRenderSource& effect, const ParticleFrame& frame) = 0;

  uint32_t Options() const { return options; }

 protected:
  ParticleFrame WithOptions(const ParticleFrame& frame) const;

  uint32_t options;
  ParticleSystem& system;
};

class FullParticleRenderer final : public ParticleSpriteRenderer {
 public:
  using ParticleSpriteRenderer::ParticleSpriteRenderer;
  // The render-state block of every emitter it draws (before the emitter's
  // depth test and blend mode).
  static RenderStateBlock States();
  void Render(const ParticleRenderSource& effect, const ParticleFrame& frame) override;
};

class ShaderParticleRenderer final : public ParticleSpriteRenderer {
 public:
  using ParticleSpriteRenderer::ParticleSpriteRenderer;
  void Render(const ParticleRenderSource& effect, const ParticleFrame& frame) override;
};
