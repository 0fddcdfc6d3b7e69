// The engine's frame: one pass per call of TickEngine, from the host's idle
// loop or from RunLoop.
//
// A pass measures the time since the previous one (the driver's step timer)
// and gathers it; a game tick runs once more than the frame period has
// gathered, with the whole periods (times the time multiplier) as its step
// and the rest kept for later. Around the tick: the demo recorder and the
// network's receive before it; finished sounds, the network's send and the
// world's delayed deletions after it. Every counted pass ends with the
// scripts' "Game_GC" and the HTTP layer's work.
//
// A single-player game whose window is inactive sleeps instead: each pass
// sleeps 1 ms, gathers nothing (the time is dropped), pauses the sounds
// once when it begins and resumes them when the window is active again.
#include <cmath>

#include "core/script/Script.h"
#include "core/system/diagnostics/StackTracer.h"
#include "system/EngineGame.h"
#include "system/EngineSeams.h"
#include "system/ORVSystem.h"
#include "core/system/window/MessageHandler.h"

void ORVSystem::TickEngine(bool inactive) {
  const EngineSeams& seams = GetEngineSeams();
  const bool sleeping = (state == kStateNoChange || state == kStateSinglePlayer) && inactive;
  const bool pauseEdge = sleeping && !frame.wasSleeping;
  const bool wakeEdge = !sleeping && frame.wasSleeping;

  const double elapsed = driver.GetTimeStep();
  if (!sleeping) frame.accumulator += elapsed;
  // Early for the period: a dedicated server waits a millisecond rather
  // than spin. A sleeping pass runs no tick, so the period does not hold it
  // back: it sleeps below.
  if (!sleeping && frame.accumulator < framePeriod) {
    if (state == kStateDedicatedServer) driver.ExactSleep(1);
    return;
  }

  // A change of window focus (and the first pass of all) starts the timer
  // afresh and lets the input system drop what it held.
  if (inactive != frame.lastInactive) {
    driver.ResetTimer();
    if (input) seams.input->Reset(input);
  }
  if (wakeEdge && input && seams.input->IsMouseLocked(input))
    seams.input->SetUseDInput(input, true);
  if (sound) {
    if (pauseEdge) {
      frame.pausedSounds = seams.sound->PauseCurrentlyPlayingSounds(sound);
    } else if (wakeEdge && frame.pausedSounds != -1) {
      seams.sound->ResumeSounds(sound, frame.pausedSounds);
      frame.pausedSounds = -1;
    }
  }

  // Passes, sleeping ones included, counted over each full second.
  if (!frame.counting) {
    frame.counting = true;
    frame.counterStart = driver.GetCurrentTimeMS();
  }
  ++frame.passes;
  const uint32_t now = driver.GetCurrentTimeMS();
  if (now - frame.counterStart >= 1000) {
    framesPerSecond = frame.passes;
    frame.passes = 0;
    frame.counterStart = now;
  }

  if (sleeping)
    driver.ExactSleep(1);
  else if (frame.accumulator > framePeriod)
    RunFrame(inactive);

  GScript.Call("Game_GC", 0, nullptr);
  frame.wasSleeping = sleeping;
  frame.lastInactive = inactive;
  seams.network->ThinkHttp();
}

void ORVSystem::RunFrame(bool inactive) {
  const EngineSeams& seams = GetEngineSeams();
  seams.network->UpdateDemoRecorder();
  if (network) seams.network->PreTick(network, float(frame.accumulator));

  double step;
  if (framePeriod > 0) {
    const double periods = std::floor(frame.accumulator / framePeriod);
    step = periods * timeMultiplier * framePeriod;
    frame.accumulator = std::fmod(frame.accumulator, framePeriod);
  } else {
    step = frame.accumulator * timeMultiplier;
    frame.accumulator = 0.0;
  }
  // A stall (or a multiplier that is not a number) never reaches the game
  // as more than a second.
  if (!(step < 1.0)) step = 1.0;
  lastStep = float(step);
  if (step > 0) {
    if (!serverFlag && state == kStateSinglePlayer && step > kSinglePlayerMaxStep) {
      step = kSinglePlayerMaxStep;
      lastStep = float(step);
    }
    if (game) game->Tick(inactive, float(step));
  }

  if (sound) seams.sound->StopFinishedSounds(sound);
  if (network) seams.network->PostTick(network);
  if (world) seams.world->DeleteDelayedEntities(world);
}

void ORVSystem::RunLoop() {
  WindowMessage message;
  PeekWindowMessage(message, false);
  while (message.message != WM_QUIT && !QuitRequested()) {
    if (PeekWindowMessage(message, true)) DispatchWindowMessage(message);
    TickEngine(false);
  }
}

int EngineMain(InstanceHandle instance, const char* commandLine) {
  try {
    GEngine = new ORVSystem;
    if (GEngine->Initialize(instance, commandLine)) GEngine->RunLoop();
    delete GEngine;
    GEngine = nullptr;
    return 0;
  } catch (...) {
    // Nothing in the engine throws by design; what does (memory exhausted
    // in the standard library) is reported as a crash and ends as a
    // failure.
    StackTracer::ErrorMessageBox();
    return 1;
  }
}
