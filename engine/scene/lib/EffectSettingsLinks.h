#pragma once
// The settings the render library hands to the particle and decal systems
// (R3D.SetParticlesDetail, R3D.KeepDecals and R3D.ApplyVideoSettings'
// "ParticlesDetail" and "DecalsStayTime"). Each base class keeps nothing;
// the defaults (EffectSettingsSeams.cpp) hand the settings to the graphics
// device's particle and decal systems; tests install recording fakes with
// SetEffectSettingsSeams.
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
  virtual void SetKeepDecals(GraphicsDevice&, bool /*keep*/) {}
  // The factor by which decals without animation age.
  virtual void SetStayTime(GraphicsDevice&, float /*factor*/) {}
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
