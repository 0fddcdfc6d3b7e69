#pragma once
// The settings the render library hands to the particle and decal systems
// (R3D.SetParticlesDetail, R3D.KeepDecals and R3D.ApplyVideoSettings'
// "ParticlesDetail" and "DecalsStayTime"). Each base class is its system's
// absence: it keeps nothing. A system that lands derives its seam and
// installs it with SetEffectSettingsSeams (or makes it the default in
// EffectSettingsSeams.cpp, as the graphics device's particle system is);
// tests install recording fakes the same way.
// Main thread only.

class GraphicsDevice;

class ParticleSettingsSeam {
 public:
  virtual ~ParticleSettingsSeam() = default;
  // The graphics device's particle system's detail level (0 no spawning,
  // 1 half the particles, 2 all).
  virtual void SetDetailLevel(GraphicsDevice&, int /*level*/) {}
};

class DecalSettingsSeam {
 public:
  virtual ~DecalSettingsSeam() = default;
  // While kept, decals without animation stop ageing.
  virtual void SetKeepDecals(bool) {}
  // The factor by which decals without animation age.
  virtual void SetStayTime(float) {}
};

struct EffectSettingsSeams {
  ParticleSettingsSeam* particles = nullptr;
  DecalSettingsSeam* decals = nullptr;
};

// The seams in use; no member is ever null.
const EffectSettingsSeams& GetEffectSettingsSeams();
// Installs seams (not owned); a null member installs that seam's default.
// Returns the seams in use before, for the caller to put back.
EffectSettingsSeams SetEffectSettingsSeams(const EffectSettingsSeams& seams);
