#include "scene/lib/EffectSettingsSeams.h"

namespace {

ParticleSettingsSeam gNoParticles;
DecalSettingsSeam gNoDecals;
EffectSettingsSeams gSeams{&gNoParticles, &gNoDecals};

}  // namespace

const EffectSettingsSeams& GetEffectSettingsSeams() { return gSeams; }

EffectSettingsSeams SetEffectSettingsSeams(const EffectSettingsSeams& seams) {
  const EffectSettingsSeams previous = gSeams;
  gSeams.particles = seams.particles ? seams.particles : &gNoParticles;
  gSeams.decals = seams.decals ? seams.decals : &gNoDecals;
  return previous;
}
