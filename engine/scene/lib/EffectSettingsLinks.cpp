#include "scene/lib/EffectSettingsLinks.h"

#include "render/graphics/GraphicsDevice.h"

namespace {

// The graphics device's own particle system.
class DeviceParticles : public ParticleSettingsSeam {
 public:
  void SetDetailLevel(GraphicsDevice& graphics, int level) override {
    graphics.particles.detailLevel = level;
  }
};

// The graphics device's own decal system.
class DeviceDecals : public DecalSettingsSeam {
 public:
  void SetKeepDecals(GraphicsDevice& graphics, bool keep) override {
    graphics.decals.keepDecals = keep;
  }
  void SetStayTime(GraphicsDevice& graphics, float factor) override {
    graphics.decals.stayFactor = factor;
  }
};

DeviceParticles gDeviceParticles;
DeviceDecals gDeviceDecals;
EffectSettingsSeams gSeams{&gDeviceParticles, &gDeviceDecals};

}  // namespace

const EffectSettingsSeams& GetEffectSettingsSeams() { return gSeams; }

EffectSettingsSeams SetEffectSettingsSeams(const EffectSettingsSeams& seams) {
  const EffectSettingsSeams previous = gSeams;
  gSeams.particles = seams.particles ? seams.particles : &gDeviceParticles;
  gSeams.decals = seams.decals ? seams.decals : &gDeviceDecals;
  return previous;
}
