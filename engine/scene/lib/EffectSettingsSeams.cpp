/*
 * Holds the one pair of effect seams in use and swaps it on request, putting a static default
 * wherever the caller passes null, so both pointers stay usable.
 */
#include "scene/lib/EffectSettingsSeams.h"

#include "render/graphics/GraphicsDevice.h"

namespace {

// The graphics device's own particle system.
class DeviceParticles : public ParticleSettingsSeam {
 public:
  void SetDetailLevel(GraphicsDevice& graphics, int level) override {
    graphics.particles.detailLevel = level;
  }
};

DeviceParticles gDeviceParticles;
DecalSettingsSeam gNoDecals;
EffectSettingsSeams gSeams{&gDeviceParticles, &gNoDecals};

}  // namespace

const EffectSettingsSeams& GetEffectSettingsSeams() { return gSeams; }

EffectSettingsSeams SetEffectSettingsSeams(const EffectSettingsSeams& seams) {
  // Must be a copy: gSeams is overwritten in place below, and references from
  // GetEffectSettingsSeams see the new pair.
  const EffectSettingsSeams previous = gSeams;
  gSeams.particles = seams.particles ? seams.particles : &gDeviceParticles;
  gSeams.decals = seams.decals ? seams.decals : &gNoDecals;
  return previous;
}
