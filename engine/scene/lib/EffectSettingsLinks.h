#pragma once
// The settings the render library hands to the particle and decal systems
// (R3D.SetParticlesDetail, R3D.KeepDecals and R3D.ApplyVideoSettings'
// "ParticlesDetail" and "DecalsStayTime"). Each base class keeps nothing;
// the defaults (EffectSettingsLinks.cpp) hand the settings to the graphics
// device's particle and decal systems; tests install recording fakes with
// SetEffectSettingsLinks.
// Main thread only.

class GraphicsDevice;

class ParticleSettingsLink {
 public:
  virtual ~ParticleSettingsLink() = default;
  // The graphics device's particle system's detail level (0 no spawning,
  // 1 half the particles, 2 all).
  virtual void SetDetailLevel(GraphicsDevice&, int /*level*/) {}
};

class DecalSettingsLink {
 public:
  virtual ~DecalSettingsLink() = default;
  // While kept, decals without animation stop ageing.
  virtual void SetKeepDecals(GraphicsDevice&, bool /*keep*/) {}
  // The factor by which decals without animation age.
  virtual void SetStayTime(GraphicsDevice&, float /*factor*/) {}
};

struct EffectSettingsLinks {
  ParticleSettingsLink* particles = nullptr;
  DecalSettingsLink* decals = nullptr;
};

// The links in use; no member is ever null.
const EffectSettingsLinks& GetEffectSettingsLinks();
// Installs links (not owned); a null member installs that link's default.
// Returns the links in use before, for the caller to put back.
EffectSettingsLinks SetEffectSettingsLinks(const EffectSettingsLinks& links);
