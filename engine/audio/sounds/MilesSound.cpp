#include "audio/sounds/MilesSound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundMath.h"

namespace {

int64_t Truncate(double value, int64_t limit) { return SoundTruncate(value, limit); }

int32_t SaturateMs(int64_t ms) { return ms > INT32_MAX ? INT32_MAX : int32_t(ms); }

bool IsFinite(const Vector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// ---------------------------------------------------------------- fades

void SoundFade::Start(float value, float seconds, uint32_t now) {
  value = SoundClamp01(value);
  const bool atOnce = !(seconds > 0);
  if (atOnce) current = value;
  target = value;
  tick = now;
  endTick = now + uint32_t(atOnce ? 0 : Truncate(std::floor(double(seconds) * 1000), INT32_MAX));
}

void SoundFade::Step(uint32_t now) {
  // Serial-number order, so a fade across the tick counter's wrap runs on.
  if (int32_t(endTick - now) > 0) {
    const uint32_t span = endTick - tick;
    if (span != 0) current += float(now - tick) / float(span) * (target - current);
  } else {
    current = target;
    endTick = now;
  }
  tick = now;
}

// ---------------------------------------------------------------- basics

MilesSound::MilesSound(bool is3D, MilesLoadedFile* f, MilesEngine* e, int h)
    : handle(h),
      file(f),
      engine(e),
      ownLowPass(e->defaultLowPass),
      speedFactor(e->NewSpeedFactor()),
      is3D_(is3D) {}

uint32_t MilesSound::Now() const { return engine->Now(); }

SoundLibrary& MilesSound::Library() const { return engine->Library(); }

SoundHandle MilesSound::VoiceHandle() const {
  if (voice < 0) return 0;
  return is3D_ ? engine->voices3D[voice] : engine->voices2D[voice];
}

float MilesSound::Speed() const { return (flags & kSameSpeed) ? 1.0f : engine->currentSpeed; }

bool MilesSound::Info(SoundInfo& info, bool fresh) const {
  if (!file) return false;
  if (!fresh) {
    info = file->info;
    return true;
  }
  return Library().WavInfo(file->data, info);
}

// Both are at most INT32_MAX (24 days): the products with loop counts below
// stay within 64 bits whatever a saved record holds.
int64_t MilesSound::PeriodMs(const SoundInfo& info) const {
  const double rate = double(info.rate) * speedFactor * Speed();
  return Truncate(double(info.samples) * 1000.0 / rate, INT32_MAX);
}

int64_t MilesSound::PositionMs(const SoundInfo& info) const {
  if (info.blockSize <= 0 || samplePosition <= 0) return 0;
  const int64_t frames = samplePosition / info.blockSize;
  const double rate = double(info.rate) * speedFactor * Speed();
  return Truncate(double(frames) * 1000.0 / rate, INT32_MAX);
}

int MilesSound::PlaybackRate(const SoundInfo& info) const {
  return int(Truncate(double(Speed()) * speedFactor * info.rate, INT32_MAX));
}

float MilesSound::AppliedVolume() const {
  float applied = engine->effectsVolume * volumeFade.current;
  if (engine->privilegedSounds.Size() && !(flags & kPrivileged))
    applied *= engine->privilegedMultiplier;
  return applied;
}

void MilesSound::RequestVoice() {
  if (is3D_)
    engine->TryToPlayRealSound(static_cast<Miles3DSound*>(this));
  else
    engine->TryToPlayRealSound2D(static_cast<Miles2DSound*>(this));
}

void MilesSound::ReleaseVoice() {
  if (is3D_)
    engine->Release3DSample(voice, nullptr, false);
  else
    engine->Release2DSample(voice, nullptr, false);
}

void MilesSound::SetOwner(int voiceIndex, bool own) {
  if (is3D_)
    engine->voiceOwners3D[voiceIndex] = own ? static_cast<Miles3DSound*>(this) : nullptr;
  else
    engine->voiceOwners2D[voiceIndex] = own ? static_cast<Miles2DSound*>(this) : nullptr;
}

// ---------------------------------------------------------------- play state

// duration from the timeline's start: the loops to play less the position
// the timeline starts at; -1 for endless loops, 0 when the file's
// information cannot be read.
void MilesSound::SetTimeline(bool fresh) {
  SoundInfo info;
  if (!Info(info, fresh)) {
    duration = 0;
    return;
  }
  if (loopCount <= 0) {
    duration = -1;
    return;
  }
  const int64_t ms = PeriodMs(info) * loopCount - PositionMs(info);
  duration = SaturateMs(std::max<int64_t>(ms, 0));
}

void MilesSound::Play() {
  if (flags & kPlaying) Pause();
  flags |= kPlaying;
  samplePosition = 0;
  startTick = Now();
  RequestVoice();
  SetTimeline(!is3D_);
}

void MilesSound::Pause() {
  flags &= uint8_t(~kPlaying);
  duration = 0;
  if (voice < 0) {
    samplePosition = 0;
  } else {
    const SoundHandle h = VoiceHandle();
    samplePosition = Library().SamplePosition(h);
    if (file && file->info.blockSize > 0) samplePosition -= samplePosition % file->info.blockSize;
    loopCount = Library().SampleLoopCount(h);
    ReleaseVoice();
  }
  startTick = 0;
}

// The kept position and loops go on from now: the timeline restarts at the
// kept position, and the voice (when one is free) starts there. A sound on a
// voice plays already: its voice and timeline stay as they are.
void MilesSound::Resume() {
  if (voice >= 0) return;
  flags |= kPlaying;
  startTick = Now();
  SetTimeline(!is3D_);
  RequestVoice();
}

void MilesSound::SetLoopCount(int loops) {
  if (voice < 0) {
    loopCount = loops;
    return;
  }
  Pause();
  loopCount = loops;
  const bool ignored = engine->ignoreRestartInterval;
  engine->ignoreRestartInterval = true;
  Resume();
  engine->ignoreRestartInterval = ignored;
}

int MilesSound::GetLoopCount() {
  if (voice >= 0) {
    const int loops = Library().SampleLoopCount(VoiceHandle());
    if (!is3D_) loopCount = loops;
    return loops;
  }
  return is3D_ ? 0 : loopCount;
}

bool MilesSound::IsPlaying() {
  if (voice >= 0) {
    const int status = Library().SampleStatus(VoiceHandle());
    return status == kSoundPlaying || status == kSoundPlayingReleased;
  }
  if (!(flags & kPlaying)) return false;
  if (loopCount == 0 || duration == -1) return true;
  return Now() - startTick < uint32_t(duration);
}

// The time already played counts at the new speed: the start moves so that
// the elapsed time is scaled by old / new, and so does the time left. A
// speed factor that was never a positive number (a randomizer of 1 or more
// can make one) gives no scale to rescale by; the timeline then stays.
void MilesSound::SetSoundSpeed(float speed) {
  if (!std::isfinite(speed)) return;
  speed = std::max(speed, 0.001f);
  const double ratio = double(speed) / speedFactor;
  const bool rescale = speedFactor > 0 && std::isfinite(ratio);
  speedFactor = speed;
  if (rescale) RescaleTimeline(ratio);
  ApplyPlaybackRate();
}

void MilesSound::RescaleTimeline(double ratio) {
  const uint32_t now = Now();
  if (startTick != 0)
    startTick = now - uint32_t(Truncate(double(now - startTick) / ratio, UINT32_MAX));
  if (duration != -1) duration = int32_t(Truncate(duration / ratio, INT32_MAX));
}

void MilesSound::ApplyPlaybackRate() {
  if (voice >= 0 && file) Library().SetSamplePlaybackRate(VoiceHandle(), PlaybackRate(file->info));
}

void MilesSound::SetAlwaysSameSpeed(bool same) {
  if (same)
    flags |= kSameSpeed;
  else
    flags &= uint8_t(~kSameSpeed);
}

void MilesSound::SetVolume(float value, float fadeSeconds) {
  volumeFade.Start(value, fadeSeconds, Now());
  if (!(fadeSeconds > 0) && voice >= 0) {
    const float applied = AppliedVolume();
    Library().SetSampleVolume(VoiceHandle(), applied, applied);
  }
}

void MilesSound::UpdateVolumeFade() {
  volumeFade.Step(Now());
  if (voice >= 0) {
    const float applied = AppliedVolume();
    Library().SetSampleVolume(VoiceHandle(), applied, applied);
  }
}

// ---------------------------------------------------------------- voices

bool MilesSound::StartOnVoice(int voiceIndex) {
  const SoundHandle h = is3D_ ? engine->voices3D[voiceIndex] : engine->voices2D[voiceIndex];
  if (!file || !file->data) return false;
  if (!Library().SetSampleFile(h, file->name.AsChar(), file->data)) return false;
  const SoundInfo& info = file->info;
  const uint32_t now = Now();

  const double speed = Speed();
  Library().SetSamplePlaybackRate(h, PlaybackRate(info));
  ApplyLowPassOnVoice(h);
  file->lastUsedTick = now;
  SetOwner(voiceIndex, true);
  voice = voiceIndex;

  // Where the timeline stands now: the passes played so far leave fewer
  // loops for the voice, and the rest of the last pass is the offset. The
  // sound's own loop count stays as it is, so a sound that loses its voice
  // and gets another later counts from the same start again. Counted in
  // frames of the file: the time since the start at the sound's rate after
  // the kept position, so a sound resumed at once starts on the very frame
  // it was paused at (through whole ms it crept back at every save and load).
  const int64_t kept =
      info.blockSize > 0 && samplePosition > 0 ? samplePosition / info.blockSize : 0;
  int64_t elapsed =
      Truncate(double(info.rate) * speedFactor * speed * double(now - startTick) * 0.001,
               INT64_C(1) << 52) +
      kept;
  int64_t loops = loopCount;
  if (PeriodMs(info) > 0) {
    if (loopCount >= 1) loops = std::max<int64_t>(1, loopCount - elapsed / info.samples);
    elapsed %= info.samples;
  } else {
    // Shorter than a millisecond a pass: start it from the beginning.
    elapsed = 0;
  }
  const int64_t offsetFrames = std::min<int64_t>(elapsed, std::max<int64_t>(info.samples - 1, 0));
  const int64_t byteOffset = offsetFrames * info.blockSize;
  Library().SetSamplePosition(h, int32_t(std::min<int64_t>(byteOffset, INT32_MAX)));
  Library().SetSampleLoopCount(h, int(loops));

  ApplyGeometry(h);
  const float applied = AppliedVolume();
  Library().SetSampleVolume(h, applied, applied);
  ApplyObstruction(h);
  if (!engine->ignoreRestartInterval) file->lastStartTick = now;
  ++file->playingVoices;
  ApplyRoomLevel(h);
  if (byteOffset != 0)
    Library().ResumeSample(h);
  else
    Library().StartSample(h);
  return true;
}

void MilesSound::StopVoice() {
  if (voice < 0) return;
  const SoundHandle h = VoiceHandle();
  if (file) --file->playingVoices;
  Library().StopSample(h);
  ReadBackVoice(h);
  SetOwner(voice, false);
  voice = -1;
}

int32_t MilesSound::PauseLevelOf(uint8_t& forget) const {
  for (int i = 0; i < engine->pauseStack.Size(); ++i) {
    const PauseLevel* level = engine->pauseStack[i];
    if (!level) continue;
    const int at =
        is3D_ ? level->sounds3D.Find(static_cast<Miles3DSound*>(const_cast<MilesSound*>(this)))
              : level->sounds2D.Find(static_cast<Miles2DSound*>(const_cast<MilesSound*>(this)));
    if (at < 0) continue;
    forget = is3D_ ? level->forget3D[at] : level->forget2D[at];
    return i;
  }
  return -1;
}

void MilesSound::Detach() {
  if (detached_) return;
  detached_ = true;
  for (int i = 0; i < engine->pauseStack.Size(); ++i) {
    PauseLevel* level = engine->pauseStack[i];
    if (!level) continue;
    if (is3D_) {
      const int at = level->sounds3D.Find(static_cast<Miles3DSound*>(this));
      if (at >= 0) {
        level->sounds3D.FastRemove(at);
        level->forget3D.FastRemove(at);
      }
    } else {
      const int at = level->sounds2D.Find(static_cast<Miles2DSound*>(this));
      if (at >= 0) {
        level->sounds2D.FastRemove(at);
        level->forget2D.FastRemove(at);
      }
    }
  }
  if (is3D_) {
    const int at = engine->sounds3D.Find(static_cast<Miles3DSound*>(this));
    if (at >= 0) engine->sounds3D.Remove(at);
  } else {
    const int at = engine->sounds2D.Find(static_cast<Miles2DSound*>(this));
    if (at >= 0) engine->sounds2D.Remove(at);
  }
  if (voice >= 0) {
    ReleaseVoice();
    voice = -1;
  }
  if (file) --file->users;
  // Only this sound's entry: another sound may carry the same handle (two
  // records of one save), and its entry must stay.
  if (handle != -1) {
    if (is3D_)
      engine->handles3D.RemoveValue(handle, static_cast<Miles3DSound*>(this));
    else
      engine->handles2D.RemoveValue(handle, static_cast<Miles2DSound*>(this));
  }
}

// ---------------------------------------------------------------- 2D

Miles2DSound::Miles2DSound(MilesLoadedFile* f, MilesEngine* e, int h) : MilesSound(false, f, e, h) {
  if (h != -1) e->handles2D.Insert(h) = this;
}

Miles2DSound::~Miles2DSound() { Detach(); }

void Miles2DSound::SetReverb(float level, float fadeSeconds) {
  reverbFade.Start(level, fadeSeconds, Now());
  if (!(fadeSeconds > 0) && voice >= 0)
    Library().SetSampleReverbLevels(VoiceHandle(), 1.0f, reverbFade.current);
}

void Miles2DSound::UpdateReverbFade() {
  reverbFade.Step(Now());
  if (voice >= 0) Library().SetSampleReverbLevels(VoiceHandle(), 1.0f, reverbFade.current);
}

void Miles2DSound::SetLowPass(float value) {
  value = SoundClamp01(value);
  ownLowPass = value;
  if (!(flags & kSameSpeed)) value = std::min(value, engine->globalLowPass);
  if (voice < 0 || appliedLowPass == value) return;
  appliedLowPass = value;
  Library().SetSampleLowPass(VoiceHandle(), std::max(value, 0.2f));
}

void Miles2DSound::ApplyLowPassOnVoice(SoundHandle h) {
  const float value =
      (flags & kSameSpeed) ? ownLowPass : std::min(engine->globalLowPass, ownLowPass);
  appliedLowPass = Library().SampleLowPass(h);
  if (appliedLowPass != value) {
    appliedLowPass = value;
    Library().SetSampleLowPass(h, value);
  }
}

void Miles2DSound::ApplyRoomLevel(SoundHandle h) {
  Library().SetSampleReverbLevels(h, 1.0f, reverbFade.current);
}

// ---------------------------------------------------------------- 3D

Miles3DSound::Miles3DSound(MilesLoadedFile* f, MilesEngine* e, int h) : MilesSound(true, f, e, h) {
  flags = e->defaultObstruction ? kObstructable : 0;
  if (h != -1) e->handles3D.Insert(h) = this;
}

Miles3DSound::~Miles3DSound() { Detach(); }

void Miles3DSound::SetVolume(float value, float fadeSeconds) {
  if (value == volumeFade.current) return;
  MilesSound::SetVolume(value, fadeSeconds);
}

void Miles3DSound::SetEffectsLevel(float level, float fadeSeconds) {
  if (level == effectsFade.target) return;
  effectsFade.Start(level, fadeSeconds, Now());
  if (!(fadeSeconds > 0) && voice >= 0)
    Library().Set3DSampleEffectsLevel(VoiceHandle(), effectsFade.current);
}

void Miles3DSound::UpdateReverbFade() {
  effectsFade.Step(Now());
  if (voice >= 0) Library().Set3DSampleEffectsLevel(VoiceHandle(), effectsFade.current);
}

void Miles3DSound::SetObstruction(float level, float fadeSeconds) {
  if (level == obstructionFade.target) return;
  obstructionFade.Start(level, fadeSeconds, Now());
  if (!(fadeSeconds > 0) && voice >= 0)
    Library().Set3DSampleObstruction(VoiceHandle(), obstructionFade.current);
}

void Miles3DSound::UpdateObstructionFade() {
  obstructionFade.Step(Now());
  if (voice >= 0) Library().Set3DSampleObstruction(VoiceHandle(), obstructionFade.current);
}

void Miles3DSound::SetLowPass(float value) {
  value = SoundClamp01(value);
  ownLowPass = value;
  if (!(flags & kSameSpeed)) value = std::min(value, engine->globalLowPass);
  if (voice < 0 || appliedOcclusion == 1 - value) return;
  appliedOcclusion = 1 - value;
  Library().Set3DSampleOcclusion(VoiceHandle(), 1 - std::max(value, 0.2f));
}

void Miles3DSound::ApplyLowPassOnVoice(SoundHandle h) {
  const float value =
      (flags & kSameSpeed) ? ownLowPass : std::min(engine->globalLowPass, ownLowPass);
  appliedOcclusion = Library().Sample3DOcclusion(h);
  if (appliedOcclusion != 1 - value) {
    appliedOcclusion = 1 - value;
    Library().Set3DSampleOcclusion(h, 1 - value);
  }
}

void Miles3DSound::SendVelocity(SoundHandle h) { engine->SendVelocity(h, velocity); }

void Miles3DSound::ApplyGeometry(SoundHandle h) {
  Library().Set3DSampleDistances(h, maxDistance, minDistance);
  Library().Set3DPosition(h, ToLibrary(position));
  Library().Set3DOrientation(h, ToLibrary(faceDirection), ToLibrary(upDirection));
  SendVelocity(h);
}

float Miles3DSound::ObstructionLevel() {
  return engine->ObstructionBetween(engine->ListenerPosition(), position);
}

void Miles3DSound::ApplyObstruction(SoundHandle h) {
  if (flags & kObstructable) {
    SetObstruction(ObstructionLevel(), 0);
    // The voice may come from a sound with another obstruction: always send
    // this sound's own, even when the level above changed nothing.
    Library().Set3DSampleObstruction(h, obstructionFade.current);
  } else {
    Library().Set3DSampleObstruction(h, 0);
  }
}

void Miles3DSound::ApplyRoomLevel(SoundHandle h) {
  if (engine->providerHasRooms) Library().Set3DSampleEffectsLevel(h, effectsFade.current);
}

void Miles3DSound::ReadBackVoice(SoundHandle h) {
  SoundLibrary& library = Library();
  SoundVector face, up;
  library.Orientation3D(h, face, up);
  faceDirection = FromLibrary(face);
  upDirection = FromLibrary(up);
  position = FromLibrary(library.Position3D(h));
  library.Sample3DDistances(h, maxDistance, minDistance);
}

// Numbers that are not finite are not taken: the sound's save record
// refuses them, and with it the whole save.
void Miles3DSound::SetDistances(float minD, float maxD) {
  if (!std::isfinite(minD) || !std::isfinite(maxD)) return;
  minDistance = minD;
  maxDistance = maxD;
  if (voice >= 0) Library().Set3DSampleDistances(VoiceHandle(), maxD, minD < 0 ? 0 : minD);
}

void Miles3DSound::SetPosition(const Vector& p) {
  if (!IsFinite(p)) return;
  position = p;
  if (voice >= 0) Library().Set3DPosition(VoiceHandle(), ToLibrary(p));
}

void Miles3DSound::SetOrientation(const Vector& face, const Vector& up) {
  if (!IsFinite(face) || !IsFinite(up)) return;
  faceDirection = face;
  upDirection = up;
  if (voice >= 0) Library().Set3DOrientation(VoiceHandle(), ToLibrary(face), ToLibrary(up));
}

void Miles3DSound::SetVelocity(const Vector& v) {
  if (!IsFinite(v)) return;
  velocity = v;
  if (voice >= 0) SendVelocity(VoiceHandle());
}

void Miles3DSound::GetDistances(float& minD, float& maxD) {
  if (voice >= 0) Library().Sample3DDistances(VoiceHandle(), maxDistance, minDistance);
  minD = minDistance;
  maxD = maxDistance;
}

Vector Miles3DSound::GetPosition() {
  if (voice >= 0) position = FromLibrary(Library().Position3D(VoiceHandle()));
  return position;
}

void Miles3DSound::GetOrientation(Vector& face, Vector& up) {
  if (voice >= 0) {
    SoundVector f, u;
    Library().Orientation3D(VoiceHandle(), f, u);
    faceDirection = FromLibrary(f);
    upDirection = FromLibrary(u);
  }
  face = faceDirection;
  up = upDirection;
}

// The velocity given: the library keeps it as a direction and a speed a ms,
// whose product gives back a rounded value (at every pause the velocity
// moved by a rounding, and a save no longer saved back the same) that
// overflows for the largest.
Vector Miles3DSound::GetVelocity() { return velocity; }
