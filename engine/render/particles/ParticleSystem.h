#pragma once
// ParticleSystem: the one store of particles for the whole engine. It holds
// the pool every emitter draws from, the emitter definitions read from
// "../Data/Scripts/Emitters/" (one master per file name) with the instances
// made from them, the vertex ring of quads particles are drawn through, and
// the static index buffer that makes every four ring vertices a quad.
//
// The graphics device holds one by value: Init after the material system
// (device buffers), RenderCleanup before a render device goes; the pool, the
// definitions and the instances outlive device changes and levels. Instances
// are never deleted before the system: an effect hands them back (no owner,
// inactive) and the next CreateEmitter of their name takes them again.
//
// Detail level: 2 all particles, 1 every emitter's limit halved, 0 no
// emitter spawns and immortal particles die (R3D.SetParticlesDetail and the
// video settings' ParticlesDetail set it).
//
// Drawing: a batch of n quads takes 4n ring vertices (the ring restarts at
// vertex 0 when they do not fit behind its end; a batch larger than the ring
// is not drawn), binds the ring with the index buffer and draws an indexed
// triangle list from index (first / 4) * 6. The index data make quad k of
// vertices 4k..4k+3 into the triangles 0-1-2 and 0-2-3, so every user keeps
// the ring's end a multiple of 4.
//
// Emitter names come from level records, saves, demos and scripts: a name
// that is empty, absolute or holds a ".." step is refused (no emitter is
// made), so nothing is read from outside the emitter folder.
// Main thread only.

#include <cmath>
#include <memory>

#include "core/base/DynamicArray.h"
#include "core/base/HashMap.h"
#include "core/base/String.h"
#include "core/math/Vector.h"
#include "render/particles/ParticleEmitter.h"
#include "render/particles/ParticlePool.h"
#include "render/sprites/SpriteRing.h"
#include "render/sprites/Sprites.h"

class Camera;
class ConfigFile;
class GFile;
class MaterialSystem;
class RenderDevice;
struct FogSettings;

// The camera axes a batch of particle quads faces (Camera's right, up and
// forward vectors and its position).
struct ParticleView {
  Vector right{1, 0, 0};
  Vector up{0, 1, 0};
  Vector forward{0, 0, 1};
  Vector eye{0, 0, 0};
};

namespace particle_detail {
// A colour channel times scale, truncated and held to 0..255 (NaN: 0). Held
// before the truncation, which then needs no saturating: the same bytes as
// truncating first, without a branch.
inline uint32_t Channel(float value, float scale) {
  float scaled = value * scale;
  scaled = scaled > 0.0f ? scaled : 0.0f;
  scaled = scaled < 255.0f ? scaled : 255.0f;
  return uint32_t(int32_t(scaled));
}
// v turned about axis by the angle whose cosine and sine are c and s, the
// axis taken as it is (not normalised): v c + (axis x v) s + axis (axis .
// v)(1 - c).
inline Vector RotateAbout(const Vector& v, const Vector& axis, float c, float s) {
  return v * c + axis.Cross(v) * s + axis * (axis.Dot(v) * (1 - c));
}
}  // namespace particle_detail

// The packed 0xAARRGGBB colour of a particle: alpha times 255, red, green
// and blue times colourScale (255, or less or more in a bloom scene), each
// truncated and held to 0..255 so that a value out of range never spills
// into its neighbour. Inline: a batch packs one per particle.
inline uint32_t PackParticleColor(const Particle& particle, float colourScale = 255.0f) {
  using particle_detail::Channel;
  return Channel(particle.alpha, 255.0f) << 24 | Channel(particle.color[0], colourScale) << 16 |
         Channel(particle.color[1], colourScale) << 8 | Channel(particle.color[2], colourScale);
}

// The four corners c0..c3 of a particle's quad (texture coordinates (0, 1),
// (1, 1), (1, 0), (0, 0)): camera-facing billboards of half-size `size`
// turned by the particle's rotation about the view axis, or for sparks a
// quad stretched along the velocity (length factor) and as wide as the
// thickness across it. Inline, as PackParticleColor.
inline void ParticleQuadCorners(const Particle& particle, int emitterType,
                                const ParticleView& view, Vector corners[4]) {
  Vector right, up;
  if (emitterType == kEmitterSparks) {
    Vector across = particle.velocity.Cross(particle.position - view.eye);
    across.Normalize();
    right = particle.velocity * particle.length;
    up = across * particle.thickness;
  } else {
    right = view.right * particle.size;
    up = view.up * particle.size;
    if (particle.rotation != 0) {
      const float c = std::cos(particle.rotation), s = std::sin(particle.rotation);
      right = particle_detail::RotateAbout(right, view.forward, c, s);
      up = particle_detail::RotateAbout(up, view.forward, c, s);
    }
  }
  corners[0] = particle.position - right + up;
  corners[1] = particle.position + right + up;
  corners[2] = particle.position + right - up;
  corners[3] = particle.position - right - up;
}

class ParticleSystem {
 public:
  static constexpr int kRingVertices = 20000;
  static constexpr int kQuads = kRingVertices / 4;
  static constexpr int kIndexCount = kQuads * 6;
  static constexpr const char* kEmitterFolder = "../Data/Scripts/Emitters/";

  ParticleSystem();
  // Deletes every master and instance; releases the ring if still there.
  ~ParticleSystem();
  ParticleSystem(const ParticleSystem&) = delete;
  ParticleSystem& operator=(const ParticleSystem&) = delete;

  // The ring and the index buffer on the device; textures and materials of
  // emitters come from the material system (may be null: none). 1 when
  // both buffers exist, else 0 (a failed ring makes no index buffer).
  int Init(RenderDevice* device, MaterialSystem* materialSystem);
  void RenderCleanup();

  // The render state around particle drawing: stage 0 texture times vertex
  // colour (bilinear), stage 1 off, the ring as the only stream, the
  // fixed-function "fixedSimple" vertex shader and no pixel shader, and the
  // world's fog. ResetState selects the shaders again and turns fog off.
  void SetState(const FogSettings& worldFog);
  void ResetState(const FogSettings& worldFog);

  SpriteRing& GetVBuf() { return ring; }
  const SpriteRing& GetVBuf() const { return ring; }
  // The index buffer's handle (-1 when absent), whole.
  int GetEBuf() const { return indexBuffer; }
  const uint16_t* IndexData() const { return indexData.get(); }

  // Particles are not part of save games: nothing is written or read.
  void Save(GFile*) {}
  void Load(GFile*) {}

  // An instance of the emitter of that file name: the master is read on the
  // name's first request (and again when reload is set); a free instance
  // (inactive, no owner) is taken again, else a new one is made. Null for a
  // refused name (see the header).
  ParticleEmitter* CreateEmitter(const char* name, bool reload);
  // The master of that name, or null.
  ParticleEmitter* GetMasterEmitter(const char* name) const;
  // Copies the master's parameters into every instance made from it and
  // tells the owners. Null does nothing.
  void UpdateAllEmittersWithMaster(ParticleEmitter* master);
  // Reads an emitter file into the emitter: 1 when read, 0 when the file
  // cannot be opened (the emitter unchanged).
  int LoadEmitter(ParticleEmitter& emitter, const String& path);
  // Writes it as a file: non-zero on success.
  int SaveEmitter(const ParticleEmitter& emitter, const String& path) const;

  // The emitter's live particles as one batch of quads (see the header):
  // the number of quads drawn, 0 when none or when the batch does not fit.
  int DrawQuads(const ParticleEmitter& emitter, const ParticleView& view,
                float colourScale = 255.0f);

  // Draws one sprite, or one ribbon, now (render/sprites/Sprites.h).
  void RenderSprites(const Camera& camera, const Sprite& sprite, bool worldOriented,
                     const SpriteFrame& frame);
  void RenderSprites(const Camera& camera, const Sprite1DOF& sprite, const SpriteFrame& frame);

  ParticlePool& Pool() { return pool; }
  MaterialSystem* Materials() const { return materials; }
  int detailLevel = 2;

 private:
  struct EmitterEntry {
    std::unique_ptr<ParticleEmitter> master;
    DynamicArray<ParticleEmitter*> instances;  // owned
  };
  // Loads the master's file and looks its textures and material up.
  void LoadMaster(ParticleEmitter& master);
  // The fixed-function "fixedSimple" vertex shader, no pixel shader.
  void SelectShaders(RenderDevice& device) const;
  // The sprites' stage records, and their states around the draw.
  void SpriteStages(RenderDevice& device) const;
  void SpriteStates(RenderDevice& device, int32_t blendMode, int32_t texture,
                    const FogSettings& fog) const;

  ParticlePool pool;
  SpriteRing ring{kRingVertices};
  int indexBuffer = -1;
  std::unique_ptr<uint16_t[]> indexData;
  HashMap<EmitterEntry*> emitters;
  DynamicArray<EmitterEntry*> entries;  // the map's entries, for the destructor
  MaterialSystem* materials = nullptr;
};

// The emitter file's keys read into an emitter, and the emitter written as
// one (EmitterFile.cpp); LoadEmitter and SaveEmitter are these around the
// file.
void ReadEmitterConfig(const ConfigFile& config, ParticleEmitter& emitter);
void WriteEmitterConfig(const ParticleEmitter& emitter, ConfigFile& config);
