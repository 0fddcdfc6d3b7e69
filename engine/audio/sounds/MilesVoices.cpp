// MilesEngine's pools of real voices: growing them, putting sounds on them,
// taking a voice from a less important sound, handing a voice given back to
// the sound that waits for it most, and the frame update that keeps the
// voices with the sounds that can be heard.
#include <cmath>

#include "audio/engine/MilesEngine.h"
#include "audio/sounds/SoundObstruction.h"

namespace {

int EffectivePriority(const MilesSound* sound) {
  return (sound->flags & MilesSound::kPrivileged) ? 256 : sound->priority;
}

bool FileHasVoiceLeft(const MilesLoadedFile* file) {
  return file && file->data && file->voiceLimit > file->playingVoices;
}

float Distance(const SoundVector& a, const SoundVector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The obstructable voice the frame update tests next. Process-wide, as only
// one engine lives at a time; it always stays below the pool's size, so a
// pool that shrank (or another engine's larger one) cannot leave it pointing
// past the last voice.
int gObstructionVoice = 0;

// At most this many sounds of each kind are deleted per StopFinishedSounds;
// the rest are found again by the next call.
constexpr int kMaxRetired = 1024;

}  // namespace

Vector MilesEngine::ListenerPosition() {
  if (!listener) return Vector(0, 0, 0);
  return FromLibrary(ail->Position3D(listener));
}

bool MilesEngine::RestartIntervalHolds(const MilesLoadedFile* file) const {
  return !ignoreRestartInterval && Now() - file->lastStartTick < file->restartInterval;
}

// ---------------------------------------------------------------- asking for a voice

// A new voice while the pool may grow and the file may sound once more;
// else the voice of the least important sound (among equals the one started
// longest ago; among this file's voices when the file has reached its
// limit), when that sound started before this one.
void MilesEngine::TryToPlayRealSound2D(Miles2DSound* sound) {
  MilesLoadedFile* file = sound->file;
  if (!file || !file->data || RestartIntervalHolds(file)) return;
  int victim;
  if (file->voiceLimit > file->playingVoices) {
    if (Start2DSample(sound, -1)) return;
    victim = Find2DSoundToStop();
  } else {
    victim = GetLongestPlaying2DSoundForFile(file);
  }
  if (victim == -1) return;
  const Miles2DSound* owner = voiceOwners2D[victim];
  if (owner && owner->startTick < sound->startTick) Release2DSample(victim, sound, false);
}

// Only a sound in hearing asks. It takes a new voice while it can, else the
// voice of a sound out of hearing, or of the least important sound when this
// one's ratio (full-volume distance / distance) is clearly above the ratio
// the search reports. Its own priority plays no part.
void MilesEngine::TryToPlayRealSound(Miles3DSound* sound) {
  MilesLoadedFile* file = sound->file;
  if (!file || !file->data) return;
  const float distance = (sound->position - ListenerPosition()).Length();
  if (!(distance <= sound->maxDistance)) return;
  const float ratio = sound->minDistance / distance;
  if (RestartIntervalHolds(file)) return;
  MilesLoadedFile* among = file;
  if (file->voiceLimit > file->playingVoices) {
    if (Start3DSample(sound, -1)) return;
    among = nullptr;
  }
  float victimRatio = 0;
  const int victim = Find3DSoundToStop(victimRatio, among);
  if (victim == -1) return;
  if (victimRatio == 0 || victimRatio < ratio - 0.1f) Release3DSample(victim, sound, false);
}

// ---------------------------------------------------------------- victims

// A voice whose sound is out of hearing wins over every voice in hearing;
// among those out of hearing the least important, then the farthest. Among
// voices in hearing the least important; equal priorities compare their
// ratios, and only those comparisons lower the reported ratio from 10, so a
// voice chosen on priority alone is reported with ratio 10.
int MilesEngine::Find3DSoundToStop(float& ratio, MilesLoadedFile* file) {
  const SoundVector listenerAt = listener ? ail->Position3D(listener) : SoundVector();
  int bestPriority = 256;
  float bestRatio = 10.0f;
  float bestDistance = 0;
  int result = -1;
  for (int i = 0; i < voices3D.Size(); ++i) {
    const Miles3DSound* owner = voiceOwners3D[i];
    if (!owner || (file && owner->file != file)) continue;
    const float d = Distance(listenerAt, ail->Position3D(voices3D[i]));
    const int priority = EffectivePriority(owner);
    if (d > owner->maxDistance) {
      if (bestRatio != 0) {
        result = i;
        bestDistance = d;
        bestRatio = 0;
        bestPriority = priority;
      } else if (priority < bestPriority || (priority == bestPriority && d > bestDistance)) {
        result = i;
        bestDistance = d;
        bestPriority = priority;
      }
      continue;
    }
    if (bestRatio <= 0 || priority > bestPriority) continue;
    if (priority < bestPriority) {
      result = i;
      bestPriority = priority;
    } else if (const float r = owner->minDistance / d; r < bestRatio) {
      result = i;
      bestRatio = r;
    }
  }
  ratio = bestRatio;
  return result;
}

int MilesEngine::Find2DSoundToStop() { return Find2DVictim(nullptr); }

int MilesEngine::GetLongestPlaying2DSoundForFile(MilesLoadedFile* file) {
  return Find2DVictim(file);
}

// The least important voice, among equals the one started longest ago.
int MilesEngine::Find2DVictim(const MilesLoadedFile* file) {
  int bestPriority = 256;
  uint32_t bestTick = Now();
  int result = -1;
  for (int i = 0; i < voices2D.Size(); ++i) {
    const Miles2DSound* owner = voiceOwners2D[i];
    if (!owner || (file && owner->file != file)) continue;
    const int priority = EffectivePriority(owner);
    if (priority > bestPriority) continue;
    if (priority < bestPriority || owner->startTick < bestTick) {
      result = i;
      bestPriority = priority;
      bestTick = owner->startTick;
    }
  }
  return result;
}

// ---------------------------------------------------------------- the pools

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

void MilesEngine::Release2DSample(int voice, Miles2DSound* next, bool drop) {
  if (voice < 0 || voice >= voices2D.Size()) return;
  if (Miles2DSound* owner = voiceOwners2D[voice]) owner->StopVoice();
  if (!drop) {
    if (!next) next = Find2DSoundToStart();
    if (next) {
      Start2DSample(next, voice);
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

// ---------------------------------------------------------------- waiting sounds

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
    if (priority > bestPriority || sound->startTick > bestTick) {
      best = sound;
      bestPriority = priority;
      bestTick = sound->startTick;
    }
  }
  return best;
}

// The most important audible waiting sound; among equals the one with the
// highest ratio of its full-volume distance to its distance. A sound of
// `file` counts even when its file has no voice left (the caller is about
// to free one of them).
Miles3DSound* MilesEngine::Find3DSoundToStart(MilesLoadedFile* file) {
  if (noVoiceStarts) return nullptr;
  const Vector listenerAt = ListenerPosition();
  Miles3DSound* best = nullptr;
  int bestPriority = 0;
  float bestRatio = 0;
  for (int i = 0; i < sounds3D.Size(); ++i) {
    Miles3DSound* sound = sounds3D[i];
    if (sound->voice != -1 || !sound->file || !sound->file->data) continue;
    if (!FileHasVoiceLeft(sound->file) && sound->file != file) continue;
    const int priority = EffectivePriority(sound);
    if (priority < bestPriority || !sound->IsPlaying()) continue;
    const float distance = (sound->position - listenerAt).Length();
    if (!(distance < sound->maxDistance)) continue;
    const float ratio = sound->minDistance / distance;
    if (priority > bestPriority || ratio > bestRatio) {
      best = sound;
      bestPriority = priority;
      bestRatio = ratio;
    }
  }
  return best;
}

// ---------------------------------------------------------------- finished sounds

// Sounds whose voice played out (or was stopped), and voice-free sounds whose
// timeline ended, stop playing; a finished voice goes on to the sound that
// waits for it. Returns the play-and-forget ones to delete, in order.
template <class S>
int MilesEngine::ListFinished(DynamicArray<S*>& sounds, S** finished, int capacity) {
  int count = 0;
  for (int i = 0; i < sounds.Size() && count < capacity; ++i) {
    S* sound = sounds[i];
    if (sound->voice >= 0) {
      const int status = ail->SampleStatus(sound->VoiceHandle());
      if (status != kSoundDone && status != kSoundStopped) continue;
    } else if (sound->IsPlaying()) {
      continue;
    }
    sound->flags &= uint8_t(~MilesSound::kPlaying);
    if (sound->flags & MilesSound::kForget)
      finished[count++] = sound;
    else if (sound->voice >= 0)
      sound->ReleaseVoice();
  }
  return count;
}

void MilesEngine::StopFinishedSounds() {
  ReportFailedStreams();
  Miles3DSound* finished3D[kMaxRetired];
  for (int n = ListFinished(sounds3D, finished3D, kMaxRetired); n > 0;)
    Delete3DSound(finished3D[--n]);
  Miles2DSound* finished2D[kMaxRetired];
  for (int n = ListFinished(sounds2D, finished2D, kMaxRetired); n > 0;)
    Delete2DSound(finished2D[--n]);
}

// ---------------------------------------------------------------- frame update

void MilesEngine::Tick(float) {
  if (currentSpeed != targetSpeed) UpdateSpeed();
  for (int i = 0; i < sounds3D.Size(); ++i) {
    Miles3DSound* sound = sounds3D[i];
    if (sound->volumeFade.current != sound->volumeFade.target) sound->UpdateVolumeFade();
    if (sound->effectsFade.current != sound->effectsFade.target) sound->UpdateReverbFade();
    if ((sound->flags & MilesSound::kObstructable) &&
        sound->obstructionFade.current != sound->obstructionFade.target)
      sound->UpdateObstructionFade();
  }
  for (int i = 0; i < sounds2D.Size(); ++i) {
    Miles2DSound* sound = sounds2D[i];
    if (sound->volumeFade.current != sound->volumeFade.target) sound->UpdateVolumeFade();
    if (sound->reverbFade.current != sound->reverbFade.target) sound->UpdateReverbFade();
  }
  HandOnOutOfHearingVoices();
  GiveVoicesToWaitingSounds();
  TestNextObstruction();
  ignoreRestartInterval = false;
}

// Each voice whose sound went out of hearing goes to the most important
// audible waiting sound (one of the same file first, as that file frees a
// voice), or back to the library. A voice handed on sounds in hearing, so
// every voice is visited at most once; the bound only guards against a
// distance that disagrees with itself.
void MilesEngine::HandOnOutOfHearingVoices() {
  float ratio = 0;
  int voice = Find3DSoundToStop(ratio, nullptr);
  for (int guard = voices3D.Size(); voice != -1 && ratio == 0 && guard >= 0; --guard) {
    Miles3DSound* owner = voiceOwners3D[voice];
    Miles3DSound* next = Find3DSoundToStart(owner->file);
    owner->StopVoice();
    if (!next) next = Find3DSoundToStart(nullptr);
    if (next) {
      Start3DSample(next, voice);
    } else {
      ail->ReleaseSample(voices3D[voice]);
      Remove3DVoice(voice);
    }
    voice = Find3DSoundToStop(ratio, nullptr);
  }
}

// Waiting audible sounds ask for voices, most important first, while the
// pool may still grow. A sound that asked in vain is the best again and ends
// the pass; every sound asks at most once a frame on the whole.
void MilesEngine::GiveVoicesToWaitingSounds() {
  const Miles3DSound* previous = nullptr;
  for (int tries = sounds3D.Size(); tries > 0; --tries) {
    Miles3DSound* sound = Find3DSoundToStart(nullptr);
    if (!sound) return;
    if (voiceLimit3D != -1 && voices3D.Size() >= voiceLimit3D) return;
    TryToPlayRealSound(sound);
    if (sound == previous) return;
    previous = sound;
  }
}

float MilesEngine::ObstructionBetween(const Vector& from, const Vector& at) {
  if (!obstructionTrace || !obstructionTrace->LineTraceFixedGeom(from, at)) return 0;
  const float d = (at - from).Length();
  const float nearD = obstructionNearDistance, farD = obstructionFarDistance;
  if (d < nearD) return obstructionNearLevel;
  if (d > farD || farD <= nearD) return obstructionFarLevel;
  return obstructionNearLevel +
         (obstructionFarLevel - obstructionNearLevel) * (d - nearD) / (farD - nearD);
}

// One voice a frame, in turn: with N voices each is tested every N frames,
// so a frame costs at most one line trace.
void MilesEngine::TestNextObstruction() {
  if (!listener) return;
  if (++gObstructionVoice >= voices3D.Size()) gObstructionVoice = 0;
  if (voices3D.Size() == 0) return;
  Miles3DSound* owner = voiceOwners3D[gObstructionVoice];
  const SoundHandle h = voices3D[gObstructionVoice];
  if (!owner || !(owner->flags & MilesSound::kObstructable) ||
      ail->SampleStatus(h) != kSoundPlaying)
    return;
  const float level =
      ObstructionBetween(FromLibrary(ail->Position3D(listener)), FromLibrary(ail->Position3D(h)));
  owner->SetObstruction(
      level, level > owner->obstructionFade.current ? obstructionRiseTime : obstructionFallTime);
}
