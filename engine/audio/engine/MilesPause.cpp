// MilesEngine's pause stack and the resets: pause levels record exactly
// what was playing and bring exactly that back; StopAllSounds silences
// everything without a level; LoadReset empties the whole sound state before
// a saved one is read.
#include "audio/engine/MilesEngine.h"

namespace {

template <class S>
void RestoreForget(S* sound, uint8_t forget) {
  sound->flags = uint8_t((sound->flags & ~MilesSound::kForget) | (forget & MilesSound::kForget));
}

// The sounds of one kind that play go into the level, each with its forget
// flag, which is cleared while it waits so that it is not deleted.
template <class S>
void PauseAll(DynamicArray<S*>& sounds, DynamicArray<S*>* kept, DynamicArray<uint8_t>* forget) {
  for (int i = 0; i < sounds.Size(); ++i) {
    S* sound = sounds[i];
    if (!sound->IsPlaying()) continue;
    if (kept) {
      kept->Add(sound);
      forget->Add(uint8_t(sound->flags & MilesSound::kForget));
      sound->flags &= uint8_t(~MilesSound::kForget);
    }
    sound->Pause();
  }
}

}  // namespace

int MilesEngine::PauseCurrentlyPlayingSounds() {
  Record(16);
  StopFinishedSounds();
  auto* level = new PauseLevel;
  // A voice given back here goes to nobody: every sound that waits for one
  // is paused in this same pass.
  const bool starts = noVoiceStarts;
  noVoiceStarts = true;
  PauseAll(sounds2D, &level->sounds2D, &level->forget2D);
  PauseAll(sounds3D, &level->sounds3D, &level->forget3D);
  noVoiceStarts = starts;
  for (int i = 0; i < streams.Size(); ++i) {
    if (!streams[i].used) continue;
    const int status = ail->StreamStatus(streams[i].stream);
    const bool playing = status == kSoundPlaying || status == kSoundPlayingReleased;
    if (playing) ail->PauseStream(streams[i].stream, 1);
    level->streams.Add(i);
    level->streamsPlaying.Add(playing ? 1 : 0);
  }
  for (int i = 0; i < feeds.Size(); ++i) {
    FedSound& slot = feeds[i];
    if (!slot.used || slot.ownerPaused || slot.levelHolds > 0) continue;
    ++slot.levelHolds;
    level->feeds.Add(slot.stream);
    ApplyFeedPause(slot);
  }
  if (freePauseLevels.Size()) {
    const int number = freePauseLevels[freePauseLevels.Size() - 1];
    freePauseLevels.Remove(freePauseLevels.Size() - 1);
    pauseStack[number] = level;
    return number;
  }
  return pauseStack.Add(level);
}

// A number that names no level held (never taken, resumed already, or
// outside the stack) does nothing.
void MilesEngine::ResumeSounds(int number) {
  Record(17, number);
  if (number < 0 || number >= pauseStack.Size() || !pauseStack[number]) return;
  PauseLevel* level = pauseStack[number];
  pauseStack[number] = nullptr;
  freePauseLevels.Add(number);
  ignoreRestartInterval = true;
  for (int i = 0; i < level->sounds2D.Size(); ++i) {
    Miles2DSound* sound = level->sounds2D[i];
    if (sounds2D.Find(sound) < 0) continue;
    RestoreForget(sound, level->forget2D[i]);
    sound->Resume();
  }
  for (int i = 0; i < level->sounds3D.Size(); ++i) {
    Miles3DSound* sound = level->sounds3D[i];
    if (sounds3D.Find(sound) < 0) continue;
    RestoreForget(sound, level->forget3D[i]);
    sound->Resume();
  }
  for (int i = 0; i < level->streams.Size(); ++i) {
    const int slot = level->streams[i];
    if (slot < 0 || slot >= streams.Size() || !streams[slot].used || !level->streamsPlaying[i])
      continue;
    ail->PauseStream(streams[slot].stream, 0);
  }
  ReleaseFeeds(*level);
  delete level;
  ignoreRestartInterval = false;
}

void MilesEngine::ResetFlagsFromPauseStack() {
  for (int number = pauseStack.Size() - 1; number >= 0; --number) {
    PauseLevel* level = pauseStack[number];
    if (!level) continue;
    for (int i = 0; i < level->sounds2D.Size(); ++i)
      RestoreForget(level->sounds2D[i], level->forget2D[i]);
    for (int i = 0; i < level->sounds3D.Size(); ++i)
      RestoreForget(level->sounds3D[i], level->forget3D[i]);
    ReleaseFeeds(*level);
    delete level;
  }
  pauseStack.Clear();
  freePauseLevels.Clear();
}

// A level a loaded save left for the scripts to resume, and which they have
// not resumed yet, is written as part of the level this save takes, which
// the next load hands to the scripts: written beside it under its own
// number, it would be named by nothing, carried into every later save
// (each one longer) and never resumed. Once written it waits again as it
// was (SaveGame_ResumeSounds): a save changes nothing that plays.
void MilesEngine::SaveGame_PauseSounds() {
  const int waiting = saveGamePauseLevel;
  saveGamePauseLevel = PauseCurrentlyPlayingSounds();
  if (waiting == saveGamePauseLevel || waiting < 0 || waiting >= pauseStack.Size() ||
      !pauseStack[waiting])
    return;
  PauseLevel& saved = *pauseStack[saveGamePauseLevel];
  saveLevelAlone = saved;
  waitingLevel = pauseStack[waiting];
  waitingLevelNumber = waiting;
  JoinPauseLevel(*waitingLevel, saved);
  pauseStack[waiting] = nullptr;
  freePauseLevels.Add(waiting);
}

void MilesEngine::JoinPauseLevel(const PauseLevel& from, PauseLevel& into) {
  const auto join = [](const auto& sounds, const DynamicArray<uint8_t>& forget, auto& intoSounds,
                       DynamicArray<uint8_t>& intoForget) {
    for (int i = 0; i < sounds.Size(); ++i) {
      const int at = intoSounds.Find(sounds[i]);
      if (at >= 0) {
        intoForget[at] = uint8_t(intoForget[at] | forget[i]);
      } else {
        intoSounds.Add(sounds[i]);
        intoForget.Add(forget[i]);
      }
    }
  };
  join(from.sounds2D, from.forget2D, into.sounds2D, into.forget2D);
  join(from.sounds3D, from.forget3D, into.sounds3D, into.forget3D);
  for (int i = 0; i < from.streams.Size(); ++i) {
    const int at = into.streams.Find(from.streams[i]);
    if (at >= 0) {
      into.streamsPlaying[at] = uint8_t(into.streamsPlaying[at] | from.streamsPlaying[i]);
    } else {
      into.streams.Add(from.streams[i]);
      into.streamsPlaying.Add(from.streamsPlaying[i]);
    }
  }
  for (int i = 0; i < from.feeds.Size(); ++i) into.feeds.Add(from.feeds[i]);
}

void MilesEngine::SaveGame_ResumeSounds() {
  privilegedSounds.Clear();
  for (int i = 0; i < sounds2D.Size(); ++i)
    if (sounds2D[i]->flags & MilesSound::kPrivileged)
      privilegedSounds.Add(PrivilegedSound{0, sounds2D[i]->handle});
  for (int i = 0; i < sounds3D.Size(); ++i)
    if (sounds3D[i]->flags & MilesSound::kPrivileged)
      privilegedSounds.Add(PrivilegedSound{1, sounds3D[i]->handle});
  if (saveGamePauseLevel == -1) return;
  // The save's own level resumes what the save paused, and the level a
  // loaded save left waiting waits again under its number.
  if (waitingLevel) *pauseStack[saveGamePauseLevel] = saveLevelAlone;
  ResumeSounds(saveGamePauseLevel);
  saveGamePauseLevel = -1;
  if (!waitingLevel) return;
  const int free = freePauseLevels.Find(waitingLevelNumber);
  if (free >= 0) freePauseLevels.Remove(free);
  pauseStack[waitingLevelNumber] = waitingLevel;
  saveGamePauseLevel = waitingLevelNumber;
  waitingLevel = nullptr;
  waitingLevelNumber = -1;
  saveLevelAlone = PauseLevel();
}

void MilesEngine::Reset() { ResumeSounds(PauseCurrentlyPlayingSounds()); }

void MilesEngine::StopAllSounds() {
  Record(18);
  StopFinishedSounds();
  const bool starts = noVoiceStarts;
  noVoiceStarts = true;
  PauseAll<Miles2DSound>(sounds2D, nullptr, nullptr);
  PauseAll<Miles3DSound>(sounds3D, nullptr, nullptr);
  noVoiceStarts = starts;
  for (int i = 0; i < streams.Size(); ++i)
    if (streams[i].used) ail->PauseStream(streams[i].stream, 1);
  for (int i = 0; i < feeds.Size(); ++i) {
    if (!feeds[i].used) continue;
    feeds[i].ownerPaused = 1;
    ApplyFeedPause(feeds[i]);
  }
}

// Every sound, stream and file record goes; the settings a saved state
// carries return to their defaults. The driver, the provider, the listener,
// the voice pools, the volumes, the room and its intensities, the speed
// spread, the default obstruction, the privileged sounds and the default
// file properties stay.
void MilesEngine::LoadReset() {
  ResetFlagsFromPauseStack();
  ignoreRestartInterval = true;
  const bool starts = noVoiceStarts;
  noVoiceStarts = true;
  while (sounds3D.Size()) Delete3DSound(sounds3D[0]);
  while (sounds2D.Size()) Delete2DSound(sounds2D[0]);
  noVoiceStarts = starts;
  CloseAllStreams();
  // The script's stream table named slots that are gone now.
  for (int i = 0; i < kScriptStreamSlots; ++i) ScriptStreamSlots()[i] = -1;
  for (int i = 0; i < files.Size(); ++i) {
    FreeFileData(files[i]);
    delete files[i];
  }
  files.Clear();
  fileIndex.Clear();
  globalLowPass = defaultLowPass = privilegedMultiplier = 1.0f;
  targetSpeed = currentSpeed = 1.0f;
  obstructionNearLevel = obstructionFarLevel = 1.0f;
  filesInMemory = 0;
  speedStartTick = speedEndTick = 0;
  obstructionRiseTime = obstructionFallTime = 0;
  nextHandle2D = nextHandle3D = 0;
  obstructionNearDistance = 14.0f;
  obstructionFarDistance = 100.0f;
  falloffSpeed = 0.5f;
  obstructionReserved = 0.5f;
  sleepPauseLevel = menuPauseLevel = saveGamePauseLevel = -1;
}
