// MilesEngine's global mix: the master, effects and stream volumes, the
// world's low pass, the world's speed with its blend, the speed spread of
// new sounds and the obstruction settings. The rooms are in MilesEngine.cpp.
#include <cmath>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundMath.h"

namespace {

constexpr float kLeastMasterLevel = 0.0001f;

}  // namespace

// ---------------------------------------------------------------- volumes

void MilesEngine::SetMasterVolumeLevel(float level) {
  Record(3, level);
  if (!(level >= kLeastMasterLevel)) level = kLeastMasterLevel;
  if (!digitalDriver) return;
  const float master = std::max(ail->DigitalMasterVolume(digitalDriver), kLeastMasterLevel);
  if (master == level) return;
  // The effects volume keeps its ratio to the master level.
  const float ratio = effectsVolume / master;
  ail->SetDigitalMasterVolume(digitalDriver, level);
  Set3DDigitalEffectsVolume(ratio);
}

void MilesEngine::Set3DDigitalEffectsVolume(float level) {
  if (!digitalDriver) return;
  Record(6, level);
  if (!std::isfinite(level)) return;
  const float effects = GetMasterVolumeLevel() * std::max(level, 0.0f);
  if (effects == effectsVolume) return;
  effectsVolume = effects;
  // 2D voices take it at their next volume change or start.
  for (int i = 0; i < voices3D.Size(); ++i) {
    const Miles3DSound* owner = voiceOwners3D[i];
    if (!owner) continue;
    const float applied = owner->AppliedVolume();
    ail->SetSampleVolume(voices3D[i], applied, applied);
  }
}

float MilesEngine::Get3DDigitalEffectsVolume() {
  return effectsVolume / std::max(GetMasterVolumeLevel(), kLeastMasterLevel);
}

void MilesEngine::SetStreamingVolume(float volume) {
  if (!digitalDriver) return;
  Record(5, volume);
  volume = SoundClamp01(volume);
  if (volume == streamingVolume) return;
  streamingVolume = volume;
  for (int i = 0; i < streams.Size(); ++i)
    if (streams[i].used) ApplyStreamVolume(streams[i]);
  for (int i = 0; i < feeds.Size(); ++i)
    if (feeds[i].used) ApplyFeedVolume(feeds[i]);
}

// ---------------------------------------------------------------- low pass

// Every real voice of a sound that follows the world hears the lower of its
// own cut-off and the world's (after every sound's own value changed). With
// onlyAboveWorld, only voices whose own cut-off lies above the world's are
// touched: the others keep what they hear.
void MilesEngine::ApplyWorldLowPassToVoices(bool onlyAboveWorld) {
  auto follows = [&](const MilesSound* owner) {
    return owner && !(owner->flags & MilesSound::kSameSpeed) &&
           (!onlyAboveWorld || owner->ownLowPass > globalLowPass);
  };
  for (int i = 0; i < voices2D.Size(); ++i) {
    Miles2DSound* owner = voiceOwners2D[i];
    if (!follows(owner)) continue;
    const float value = std::min(owner->ownLowPass, globalLowPass);
    if (owner->appliedLowPass == value) continue;
    owner->appliedLowPass = value;
    ail->SetSampleLowPass(voices2D[i], value);
  }
  for (int i = 0; i < voices3D.Size(); ++i) {
    Miles3DSound* owner = voiceOwners3D[i];
    if (!follows(owner)) continue;
    const float occlusion = 1 - std::min(owner->ownLowPass, globalLowPass);
    if (owner->appliedOcclusion == occlusion) continue;
    owner->appliedOcclusion = occlusion;
    ail->Set3DSampleOcclusion(voices3D[i], occlusion);
  }
}

void MilesEngine::SetLowPass(float value) {
  Record(2, value);
  if (!(value >= 0.2f)) value = 0.2f;
  if (value > 1) value = 1;
  globalLowPass = value;
  // Only voices whose own cut-off lies above the new value take it; the
  // others keep what they hear, also when the world's value rises past
  // their own.
  ApplyWorldLowPassToVoices(true);
  // A stream keeps the lowest cut-off it was given until its own is set.
  for (int i = 0; i < streams.Size(); ++i) {
    StreamingSound& slot = streams[i];
    if (!slot.used || !(slot.lowPass > value)) continue;
    slot.lowPass = value;
    ail->SetStreamLowPass(slot.stream, value);
  }
}

void MilesEngine::SetAllSoundsToLowPass(float value) {
  Record(10, value);
  value = SoundClamp01(value);
  defaultLowPass = value;
  for (int i = 0; i < sounds2D.Size(); ++i)
    if (!(sounds2D[i]->flags & MilesSound::kSameSpeed)) sounds2D[i]->ownLowPass = value;
  for (int i = 0; i < sounds3D.Size(); ++i)
    if (!(sounds3D[i]->flags & MilesSound::kSameSpeed)) sounds3D[i]->ownLowPass = value;
  ApplyWorldLowPassToVoices();
  const float heard = std::min(value, globalLowPass);
  for (int i = 0; i < streams.Size(); ++i) {
    StreamingSound& slot = streams[i];
    if (!slot.used || slot.lowPass == heard) continue;
    slot.lowPass = heard;
    ail->SetStreamLowPass(slot.stream, heard);
  }
}

// ---------------------------------------------------------------- speed

void MilesEngine::SetSpeed(float speed, float blendSeconds) {
  Record(1, speed, blendSeconds);
  // As a sound's own speed: a value that is not finite changes nothing, and
  // a standstill is the slowest speed a voice can take.
  if (!std::isfinite(speed)) return;
  targetSpeed = std::max(speed, kLeastSpeed);
  const uint32_t now = Now();
  speedStartTick = now;
  if (!(blendSeconds > 0)) {
    speedEndTick = now - 1;
    UpdateSpeed();
    return;
  }
  speedEndTick = now + uint32_t(SoundTruncate(std::floor(double(blendSeconds) * 1000), INT32_MAX));
}

// The blend is linear from the speed at its start to the target; each step
// starts from the speed the last one reached.
void MilesEngine::UpdateSpeed() {
  const uint32_t now = Now();
  float speed;
  if (int32_t(speedEndTick - now) <= 0) {
    speed = targetSpeed;
    speedEndTick = now;
  } else {
    const double span = double(speedEndTick - speedStartTick);
    speed =
        float(currentSpeed + (targetSpeed - currentSpeed) * double(now - speedStartTick) / span);
  }
  speedStartTick = now;
  const double ratio = double(speed) / currentSpeed;
  if (ratio == 1 || !std::isfinite(ratio) || !(speed > 0)) return;
  currentSpeed = speed;
  for (int i = 0; i < sounds2D.Size(); ++i) {
    Miles2DSound* sound = sounds2D[i];
    if (sound->flags & MilesSound::kSameSpeed) continue;
    sound->RescaleTimeline(ratio);
    sound->ApplyPlaybackRate();
  }
  for (int i = 0; i < sounds3D.Size(); ++i) {
    Miles3DSound* sound = sounds3D[i];
    if (sound->flags & MilesSound::kSameSpeed) continue;
    sound->RescaleTimeline(ratio);
    sound->ApplyPlaybackRate();
  }
  for (int i = 0; i < streams.Size(); ++i)
    if (streams[i].used) ApplyStreamRate(streams[i]);
}

void MilesEngine::SetSoundSpeedRandomizer(float spread) {
  Record(9, spread);
  if (!std::isfinite(spread)) return;
  speedRandomizer = std::min(std::fabs(spread), 0.99f);
}

// ---------------------------------------------------------------- obstruction

void MilesEngine::SetDefaultObstruction(bool obstructable) {
  Record(11, obstructable);
  defaultObstruction = obstructable;
}

void MilesEngine::SetObstructionProperties(float riseTime, float fallTime, float reserved,
                                           float nearLevel, float farLevel, float nearDistance,
                                           float farDistance) {
  Record(12, riseTime, fallTime, reserved, nearLevel, farLevel, nearDistance, farDistance);
  obstructionRiseTime = std::isfinite(riseTime) ? riseTime : 0;
  obstructionFallTime = std::isfinite(fallTime) ? fallTime : 0;
  obstructionReserved = SoundClamp01(reserved);
  obstructionNearLevel = SoundClamp01(nearLevel);
  obstructionFarLevel = SoundClamp01(farLevel);
  obstructionNearDistance =
      nearDistance > 0.01f && std::isfinite(nearDistance) ? nearDistance : 0.01f;
  obstructionFarDistance =
      farDistance > obstructionNearDistance + 0.01f && std::isfinite(farDistance)
          ? farDistance
          : obstructionNearDistance + 0.01f;
}
