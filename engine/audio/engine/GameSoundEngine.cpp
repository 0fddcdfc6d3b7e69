/*
 * Keeps one unowned pointer that overrides EngineSound(), which is asked anew at each call while
 * nothing is placed.
 */
#include "audio/engine/GameSoundEngine.h"

#include "audio/engine/MilesEngine.h"
#include "core/system/engine/EngineContext.h"

namespace {

MilesEngine* gPlaced = nullptr;

}  // namespace

MilesEngine* GameSoundEngine() {
  if (gPlaced) return gPlaced;
  return EngineSound();
}

MilesEngine* SetGameSoundEngine(MilesEngine* engine) {
  MilesEngine* before = gPlaced;
  gPlaced = engine;
  return before;
}
