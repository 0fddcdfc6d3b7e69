/*
 * Forwards SoundSeam calls to the MilesEngine each caller passes in, keeping no state itself.
 */
#include "audio/MilesSoundSeam.h"

#include "audio/MilesEngine.h"
#include "core/system/EngineSeams.h"

namespace {

class Seam : public SoundSeam {
 public:
  MilesEngine* Create() override { return MilesEngine::Create(); }
  bool StartedOk(MilesEngine* sound) override { return sound->StartedOk(); }
  void Destroy(MilesEngine* sound) override { delete sound; }
  bool Set3DSoundProvider(MilesEngine* sound, const char* name) override {
    return sound->Set3DSoundProvider(String(name));
  }
  bool HasSoundProvider(MilesEngine* sound) override {
    // A provider index of -1 counts as none.
    return sound->GetCurrentSoundProvider() != -1;
  }
};

}  // namespace

SoundSeam* MilesSoundSeam() {
  // Made on the first call and shared; callers must not delete it.
  static Seam seam;
  return &seam;
}
