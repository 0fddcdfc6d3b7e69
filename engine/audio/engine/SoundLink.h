#pragma once
// The sound engine's link: how the system object makes, ticks, saves and
// frees the sound engine, and how the floors above it (the WORLD library's
// speed and low pass, the view's statistics line) ask it for what a test may
// fake.
//
// The base class is its absence, the slot below keeps it in use
// (core/system/engine/LinkSlot.h says how the wiring and a test fill it).

#include <string>

#include "core/files/RecordPass.h"
#include "core/math/Vector.h"
#include "core/system/engine/LinkSlot.h"

class GFile;
class MilesEngine;

// The sound engine: made in states 2, 4 and 5.
class SoundLink {
 public:
  virtual ~SoundLink() = default;
  // A new engine, which may have failed to start (see StartedOk); null: no
  // sound.
  virtual MilesEngine* Create() { return nullptr; }
  // False when the library or its output did not start: the spine then
  // destroys it and runs without sound.
  virtual bool StartedOk(MilesEngine*) { return false; }
  // For the start-up report: what a started engine plays through, or why
  // one did not start ("" when it cannot say).
  virtual std::string OutputName(MilesEngine*) { return std::string(); }
  virtual std::string StartError(MilesEngine*) { return std::string(); }
  virtual void Destroy(MilesEngine*) {}
  virtual void SetDefaultObstruction(MilesEngine*, bool) {}
  virtual void SetObstructionProperties(MilesEngine*, float, float, float, float, float, float,
                                        float) {}
  // Opens the named 3D provider; false when it cannot.
  virtual bool Set3DSoundProvider(MilesEngine*, const char* /*name*/) { return false; }
  virtual bool SetMostSuitableProvider(MilesEngine*) { return false; }
  // True while a 3D provider is open (its handle is not -1).
  virtual bool HasSoundProvider(MilesEngine*) { return false; }
  virtual void SetPlayerOrientation(MilesEngine*, const Vector& /*front*/, const Vector& /*up*/) {}
  virtual void Tick(MilesEngine*, float /*seconds*/) {}
  virtual void StopFinishedSounds(MilesEngine*) {}
  // A handle for the sounds it paused, -1 for none.
  virtual int PauseCurrentlyPlayingSounds(MilesEngine*) { return -1; }
  virtual void ResumeSounds(MilesEngine*, int /*handle*/) {}
  // The save game's pause around writing, the sound state in its audio
  // chunk (Load empties the state first and leaves it empty when it
  // refuses the bytes), and the empty state of a save made without sound.
  virtual void SaveGamePauseSounds(MilesEngine*) {}
  virtual void SaveGameResumeSounds(MilesEngine*) {}
  virtual bool SaveAudio(MilesEngine*, GFile*) { return false; }
  // A read with RecordPass::kCheck only checks the state (RecordPass.h).
  virtual bool LoadAudio(MilesEngine*, GFile*, RecordPass) { return false; }
  virtual void LoadReset(MilesEngine*) {}
  // The world's speed: the sounds' pitch factor (reached at once), their
  // low pass, and a pause and resume of every sound.
  virtual void SetSpeed(MilesEngine*, float /*pitch*/) {}
  virtual void SetLowPass(MilesEngine*, float /*value*/) {}
  virtual void Reset(MilesEngine*) {}
  // The view's statistics line: logical 2D and 3D sounds, stream slots in
  // use, then the playing 2D and 3D voices and streams; false when the
  // engine cannot count them.
  virtual bool GetSoundCounts(MilesEngine*, int /*counts*/[6]) { return false; }
};

// The SoundLink in use and its default.
LinkSlot<SoundLink>& SoundLinkSlot();
inline SoundLink& GetSoundLink() { return SoundLinkSlot().InUse(); }
