/*
 * Routes particle and decal settings through a replaceable pair of links, whose defaults write
 * straight into the graphics device passed with each call.
 */
#include "scene/lib/EffectSettingsLinks.h"

#include "render/graphics/GraphicsDevice.h"

namespace {

// The graphics device's own particle system.
class DeviceParticles : public ParticleSettingsLink {
 public:
  void SetDetailLevel(GraphicsDevice& graphics, int level) override {
    graphics.particles.detailLevel = level;
  }
};

// The graphics device's own decal system.
class DeviceDecals : public DecalSettingsLink {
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
EffectSettingsLinks gLinks{&gDeviceParticles, &gDeviceDecals};

}  // namespace

// The reference tracks later installs, so a caller wanting to restore the pair must keep a copy.
const EffectSettingsLinks& GetEffectSettingsLinks() { return gLinks; }

EffectSettingsLinks SetEffectSettingsLinks(const EffectSettingsLinks& links) {
  const EffectSettingsLinks previous = gLinks;
  // Null selects the default rather than keeping the current link, so passing an empty
  // EffectSettingsLinks resets both.
  gLinks.particles = links.particles ? links.particles : &gDeviceParticles;
  gLinks.decals = links.decals ? links.decals : &gDeviceDecals;
  return previous;
}
