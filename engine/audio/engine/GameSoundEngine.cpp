#include "audio/engine/GameSoundEngine.h"

#include "system/ORVSystem.h"

namespace {

MilesEngine* gPlaced = nullptr;

}  // namespace

MilesEngine* GameSoundEngine() {
  if (gPlaced) return gPlaced;
  return GEngine ? GEngine->sound : nullptr;
}

MilesEngine* SetGameSoundEngine(MilesEngine* engine) {
  MilesEngine* before = gPlaced;
  gPlaced = engine;
  return before;
}
