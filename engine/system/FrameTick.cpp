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
// A pass that finds the next tick not yet due sleeps until it nearly is
// (WaitForTick), in every state with a frame period.
//
// A single-player game whose window is inactive sleeps instead: each pass
// sleeps 1 ms, gathers nothing (the time is dropped), pauses the sounds
// once when it begins and resumes them when the window is active again.
#include <algorithm>
#include <cmath>

#include "core/script/Script.h"
#include "core/system/diagnostics/StackTracer.h"
#include "core/system/window/MessageHandler.h"
#include "system/EngineGame.h"
#include "system/ORVSystem.h"
#include "system/SpectatorNode.h"
#include "system/seams/EngineSeams.h"

void ORVSystem::TickEngine(bool inactive) {
  const EngineSeams seams = GetEngineSeams();
  const bool sleeping = (state == kStateNoChange || state == kStateSinglePlayer) && inactive;
  const bool pauseEdge = sleeping && !frame.wasSleeping;
  const bool wakeEdge = !sleeping && frame.wasSleeping;

  const double elapsed = driver.GetTimeStep();
  if (!sleeping) frame.accumulator += elapsed;
  // Early for the period: wait for the tick (below). A sleeping pass runs no
  // tick, so the period does not hold it back: it sleeps further down.
  if (!sleeping && frame.accumulator < framePeriod) {
    WaitForTick(framePeriod - frame.accumulator);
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

  // script calls Game_GC(), required: At the end of every pass of the engine's loop (whether or not
  //   a tick ran): the place for the game's own garbage collection.
  GScript.Call("Game_GC", 0, nullptr);
  frame.wasSleeping = sleeping;
  frame.lastInactive = inactive;
  seams.network->ThinkHttp();
}

// A pass early for the period sleeps until the tick is nearly due instead of
// returning at once to a host that calls again straight away (a whole core
// spun for a few ticks a second). The sleep's time is the driver's step like
// any other, so the tick arithmetic does not change: the next pass gathers
// it. The kernel wakes a sleeper a little late (its timer slack, the
// scheduler); that lateness is learnt from the sleeps themselves (a running
// mean), and the sleep ends that much (plus a little, at most half a
// millisecond in all) before the tick is due, the rest passing in passes that return at once, so ticks keep
// their time. A dedicated server never spins: it sleeps the whole way.
void ORVSystem::WaitForTick(double remaining) {
  constexpr double kMaxSpin = 0.0005;
  constexpr double kSpinSlack = 0.00002;
  const bool server = state == kStateDedicatedServer;
  const double margin = server ? 0.0 : std::min(kMaxSpin, frame.wakeLate + kSpinSlack);
  if (remaining <= margin) return;
  const double asked = remaining - margin;
  const uint64_t before = driver.Counter();
  driver.SleepNanoseconds(uint64_t(std::ceil(asked * 1e9)));
  const double late = double(driver.Counter() - before) * driver.GetSecondsPerCycle() - asked;
  // A running mean of the last few; one long stall moves it by an eighth of
  // what is left of the spin allowed.
  frame.wakeLate += (std::clamp(late, 0.0, kMaxSpin) - frame.wakeLate) / 8;
}

void ORVSystem::RunFrame(bool inactive) {
  const EngineSeams seams = GetEngineSeams();
  seams.network->UpdateDemoRecorder();
  if (network) seams.network->PreTick(network, float(frame.accumulator));

  double step;
  // The spectator node runs on real time, whatever the game's multiplier.
  double realStep = frame.accumulator;
  if (framePeriod > 0) {
    const double periods = std::floor(frame.accumulator / framePeriod);
    realStep = periods * framePeriod;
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
  if (spectator) spectator->Tick(realStep);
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
  ORVSystem* engine = nullptr;
  try {
    GEngine = engine = new ORVSystem;
    if (GEngine->Initialize(instance, commandLine)) GEngine->RunLoop();
    delete GEngine;
    GEngine = engine = nullptr;
    return 0;
  } catch (...) {
    // Nothing in the engine throws by design; what does (memory exhausted
    // in the standard library) is reported as a crash and ends as a
    // failure. The engine object goes as on the way out (its destructor
    // shuts down the subsystems that exist) and GEngine no longer names it.
    StackTracer::ErrorMessageBox();
    delete engine;
    if (GEngine == engine) GEngine = nullptr;
    return 1;
  }
}
