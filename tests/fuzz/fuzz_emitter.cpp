// Arbitrary bytes as an emitter file: read into an emitter, written back
// and read again (its integers must read back the same), and the
// emitter ticked so that whatever the file set (rates, limits, lives,
// curves, warp) runs through the simulation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/objects/ConfigFile.h"
#include "render/particles/ParticleSystem.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

ParticleSystem& Particles() {
  static ParticleSystem particles;
  return particles;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  ConfigFile config;
  config.Parse(reinterpret_cast<const char*>(bytes), size);
  ParticleEmitter emitter;
  ReadEmitterConfig(config, emitter);

  // Written as a file and read back: the integers must come back the same.
  static const String path = fuzzscratch::Path("emitter").c_str();
  if (!Particles().SaveEmitter(emitter, path)) std::abort();
  ParticleEmitter again;
  if (!Particles().LoadEmitter(again, path)) std::abort();
  if (again.type != emitter.type || again.blendMode != emitter.blendMode ||
      again.particleLimit != emitter.particleLimit || again.immortal != emitter.immortal ||
      again.flags != emitter.flags)
    std::abort();

  emitter.system = &Particles();
  emitter.Restart();
  for (int tick = 0; tick < 8; ++tick) {
    emitter.Tick(0.05f);
    for (const Particle* p = emitter.firstParticle; p; p = p->next)
      if (p->frame < 0) std::abort();
  }
  emitter.Deactivate(1);
  if (Particles().Pool().count != 0) std::abort();
  return 0;
}
