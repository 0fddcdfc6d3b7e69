// MilesEngine's pools of real voices: growing them, putting sounds on them and
// handing a voice given back to the sound that waits for it most.
#include <cmath>

#include "audio/MilesEngine.h"

namespace {

// The Create calls take a priority as an unsigned char, so at most 255; 256 puts a privileged
// sound above every ordinary one.
int EffectivePriority(const MilesSound* sound) {
  return (sound->flags & MilesSound::kPrivileged) ? 256 : sound->priority;
}

bool FileHasVoiceLeft(const MilesLoadedFile* file) {
  return file && file->data && file->voiceLimit > file->playingVoices;
}

}  // namespace

// The library keeps z with the opposite sign, so it is negated back here. Without a listener,
// distances are measured from the origin.
Vector MilesEngine::ListenerPosition() {
  if (!listener) return Vector(0, 0, 0);
  const SoundVector at = ail->Position3D(listener);
  return Vector(at.x, at.y, -at.z);
}

bool MilesEngine::RestartIntervalHolds(const MilesLoadedFile* file) const {
  // The unsigned difference stays right when the tick wraps round. With an interval of 50, a file
  // last started at tick 1000 is held until tick 1050, where 50 < 50 fails.
  return !ignoreRestartInterval && Now() - file->lastStartTick < file->restartInterval;
}

void MilesEngine::TryToPlayRealSound2D(Miles2DSound* sound) {
  MilesLoadedFile* file = sound->file;
  if (!file || !file->data || RestartIntervalHolds(file)) return;
  if (file->voiceLimit > file->playingVoices) Start2DSample(sound, -1);
}

void MilesEngine::TryToPlayRealSound(Miles3DSound* sound) {
  MilesLoadedFile* file = sound->file;
  if (!file || !file->data) return;
  const float distance = (sound->position - ListenerPosition()).Length();
  // Written as a negated test so that a NaN distance is turned away too.
  if (!(distance <= sound->maxDistance)) return;
  if (RestartIntervalHolds(file)) return;
  if (file->voiceLimit > file->playingVoices) Start3DSample(sound, -1);
}

// Voice -1 grows the pool by one; any other value must be a valid index, and its handle is used
// again unless it is 0. When StartOnVoice fails the voice is released and its slot removed, so the
// caller's index no longer names it.
bool MilesEngine::Start2DSample(Miles2DSound* sound, int voice) {
  if (!digitalDriver) return false;
  if (voice == -1 || voices2D[voice] == 0) {
    if (voice == -1 && voiceLimit2D != -1 && voices2D.Size() >= voiceLimit2D) return false;
    const SoundHandle h = ail->AllocateSample(digitalDriver);
    if (!h) {
      // The driver's refusal teaches the pool its size.
      if (voiceLimit2D == -1) voiceLimit2D = voices2D.Size();
      return false;
    }
    if (voice == -1) {
      voice = voices2D.Add(h);
      // Both arrays share their indexes, so a new voice gets an owner entry at once, empty until a
      // sound takes it.
      voiceOwners2D.Add(nullptr);
    } else {
      voices2D[voice] = h;
    }
    ail->InitSample(h);
    ail->SetSampleVolume(h, 1.0f, 1.0f);
  }
  if (sound->StartOnVoice(voice)) return true;
  ail->ReleaseSample(voices2D[voice]);
  Remove2DVoice(voice);
  return false;
}

// Works as Start2DSample does, but on the open 3D provider and with a limit of its own.
bool MilesEngine::Start3DSample(Miles3DSound* sound, int voice) {
  if (!provider3D) return false;
  if (voice == -1 || voices3D[voice] == 0) {
    if (voice == -1 && voiceLimit3D != -1 && voices3D.Size() >= voiceLimit3D) return false;
    const SoundHandle h = ail->Allocate3DSample(provider3D);
    if (!h) {
      if (voiceLimit3D == -1) voiceLimit3D = voices3D.Size();
      return false;
    }
    if (voice == -1) {
      voice = voices3D.Add(h);
      voiceOwners3D.Add(nullptr);
    } else {
      voices3D[voice] = h;
    }
  }
  if (sound->StartOnVoice(voice)) return true;
  ail->ReleaseSample(voices3D[voice]);
  Remove3DVoice(voice);
  return false;
}

// Sounds remember their voice by index, so after a removal at 1 each owner now at 1 or above has
// its index written again.
void MilesEngine::Remove2DVoice(int voice) {
  voices2D.Remove(voice);
  voiceOwners2D.Remove(voice);
  for (int i = voice; i < voiceOwners2D.Size(); ++i)
    if (voiceOwners2D[i]) voiceOwners2D[i]->voice = i;
}

void MilesEngine::Remove3DVoice(int voice) {
  voices3D.Remove(voice);
  voiceOwners3D.Remove(voice);
  for (int i = voice; i < voiceOwners3D.Size(); ++i)
    if (voiceOwners3D[i]) voiceOwners3D[i]->voice = i;
}

// With drop set the voice is closed outright. Otherwise it goes to next or, when that is null, to
// the best waiting sound, and is closed only if nobody waits.
void MilesEngine::Release2DSample(int voice, Miles2DSound* next, bool drop) {
  if (voice < 0 || voice >= voices2D.Size()) return;
  // The owner stops before the search below, which reads each sound's voice and its file's count
  // of playing voices.
  if (Miles2DSound* owner = voiceOwners2D[voice]) owner->StopVoice();
  if (!drop) {
    if (!next) next = Find2DSoundToStart();
    if (next) {
      Start2DSample(next, voice);
      // A sound that fails to start on the voice has already had it released and removed by
      // Start2DSample, so going on would release it twice.
      return;
    }
  }
  ail->ReleaseSample(voices2D[voice]);
  Remove2DVoice(voice);
}

void MilesEngine::Release3DSample(int voice, Miles3DSound* next, bool drop) {
  if (voice < 0 || voice >= voices3D.Size()) return;
  if (Miles3DSound* owner = voiceOwners3D[voice]) owner->StopVoice();
  if (!drop) {
    if (!next) next = Find3DSoundToStart(nullptr);
    if (next) {
      Start3DSample(next, voice);
      return;
    }
  }
  ail->ReleaseSample(voices3D[voice]);
  Remove3DVoice(voice);
}

// The most important waiting sound; among equals the one started last.
Miles2DSound* MilesEngine::Find2DSoundToStart() {
  if (noVoiceStarts || sounds2D.Size() == 0) return nullptr;
  Miles2DSound* best = nullptr;
  int bestPriority = 0;
  uint32_t bestTick = 0;
  for (int i = 0; i < sounds2D.Size(); ++i) {
    Miles2DSound* sound = sounds2D[i];
    if (sound->voice != -1 || !FileHasVoiceLeft(sound->file) || !sound->IsPlaying()) continue;
    const int priority = EffectivePriority(sound);
    if (priority < bestPriority) continue;
    // Of priority 5 at tick 100, 5 at tick 200 and 3 at tick 900, the second wins: priority
    // decides first, the later tick only between equals.
    if (priority > bestPriority || sound->startTick > bestTick) {
      best = sound;
      bestPriority = priority;
      bestTick = sound->startTick;
    }
  }
  return best;
}

// The most important audible waiting sound; among equals the one with the
// highest ratio of its full-volume distance to its distance.
Miles3DSound* MilesEngine::Find3DSoundToStart(MilesLoadedFile* file) {
  if (noVoiceStarts) return nullptr;
  const Vector listenerAt = ListenerPosition();
  Miles3DSound* best = nullptr;
  int bestPriority = 0;
  float bestRatio = 0;
  for (int i = 0; i < sounds3D.Size(); ++i) {
    Miles3DSound* sound = sounds3D[i];
    if (sound->voice != -1 || !sound->file || !sound->file->data) continue;
    // Sounds of the file passed in compete even when it is at its voice limit; null exempts none.
    if (!FileHasVoiceLeft(sound->file) && sound->file != file) continue;
    if (!sound->IsPlaying()) continue;
    const int priority = EffectivePriority(sound);
    if (priority < bestPriority) continue;
    const float distance = (sound->position - listenerAt).Length();
    if (!(distance < sound->maxDistance)) continue;
    // Full volume up to 100 heard from 50 gives 2 and beats 400 heard from 400, which gives 1. At
    // distance 0 a positive minDistance gives infinity, ahead of any finite ratio.
    const float ratio = sound->minDistance / distance;
    if (priority > bestPriority || ratio > bestRatio) {
      best = sound;
      bestPriority = priority;
      bestRatio = ratio;
    }
  }
  return best;
}
