// The saved records of the logical sounds (layout in MilesSound.h).
#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundRecordIO.h"
#include "audio/sounds/MilesSound.h"
#include "core/files/GFile.h"

namespace {

constexpr uint16_t kTag2D = 0x5E57;
constexpr uint16_t kTag3D = 0x5E58;

// Pause-level membership as read: the level must exist.
struct Membership {
  bool member = false;
  int32_t level = -1;
  uint8_t forget = 0;
};

Membership ReadMembership(SoundRecordReader& in, const DynamicArray<PauseLevel*>& stack) {
  Membership m;
  const uint8_t member = in.Byte();
  in.Check(member <= 1);
  if (member != 1) return m;
  m.member = true;
  m.level = in.Int();
  m.forget = in.Byte();
  in.Check(m.level >= 0 && m.level < stack.Size() && stack[m.level] != nullptr);
  return m;
}

}  // namespace

bool Miles2DSound::Save(GFile* out) {
  if (!out || !out->PutToken(kTag2D)) return false;
  SoundRecordWriter w(out, Now());
  w.Int(handle);
  w.Int(samplePosition);
  w.Float(volumeFade.current);
  w.Name(file);
  w.Byte(priority);
  w.Int(loopCount);
  w.Byte(flags);
  w.Age(startTick);
  w.Int(duration);
  w.Float(volumeFade.target);
  w.Age(volumeFade.endTick);
  w.Age(volumeFade.tick);
  w.Float(ownReverb);
  w.Float(reverbFade.current);
  w.Float(reverbFade.target);
  w.Age(reverbFade.endTick);
  w.Age(reverbFade.tick);
  w.Float(ownLowPass);
  w.Float(speedFactor);
  uint8_t forget = 0;
  const int32_t level = PauseLevelOf(forget);
  w.Membership(level, forget);
  return true;
}

bool Miles2DSound::Load(GFile* in) {
  if (!ReadTag(in, kTag2D)) return false;
  SoundRecordReader r(in, Now());
  const int32_t readHandle = r.Int();
  const int32_t position = r.Int();
  SoundFade volume;
  volume.current = r.Float();
  const String name = r.Name();
  const uint8_t readPriority = r.Byte();
  const int32_t loops = r.Int();
  const uint8_t readFlags = r.Byte();
  const uint32_t start = r.Tick();
  const int32_t readDuration = r.Int();
  volume.target = r.Float();
  volume.endTick = r.Tick();
  volume.tick = r.Tick();
  const float readOwnReverb = r.Float();
  SoundFade reverb;
  reverb.current = r.Float();
  reverb.target = r.Float();
  reverb.endTick = r.Tick();
  reverb.tick = r.Tick();
  const float readOwnLowPass = r.Float();
  const float readSpeed = r.Float();
  const Membership m = ReadMembership(r, engine->pauseStack);
  r.Check(position >= 0 && readDuration >= -1 && readSpeed > 0);
  if (!r.Ok()) return false;

  handle = readHandle;
  if (handle != -1) engine->handles2D.Insert(handle) = this;
  samplePosition = position;
  volumeFade = volume;
  if (name.Len() > 0) file = engine->GetFileByName(name.AsChar());
  if (file) ++file->users;  // held until Detach, as a created sound holds it
  priority = readPriority;
  loopCount = loops;
  flags = readFlags;
  startTick = start;
  duration = readDuration;
  ownReverb = readOwnReverb;
  reverbFade = reverb;
  ownLowPass = readOwnLowPass;
  speedFactor = readSpeed;
  if (m.member) {
    engine->pauseStack[m.level]->sounds2D.Add(this);
    engine->pauseStack[m.level]->forget2D.Add(m.forget);
  }
  return true;
}

bool Miles3DSound::Save(GFile* out) {
  if (!out || !out->PutToken(kTag3D)) return false;
  SoundRecordWriter w(out, Now());
  w.Int(handle);
  w.Int(samplePosition);
  w.Name(file);
  w.Byte(flags);
  w.Byte(priority);
  w.Int(loopCount);
  w.Float(minDistance);
  w.Float(maxDistance);
  w.Vec(position);
  w.Vec(faceDirection);
  w.Vec(upDirection);
  w.Vec(velocity);
  w.Age(startTick);
  w.Int(duration);
  w.Float(volumeFade.current);
  w.Float(volumeFade.target);
  w.Age(volumeFade.endTick);
  w.Age(volumeFade.tick);
  w.Float(ownEffectsLevel);
  w.Float(effectsFade.current);
  w.Float(effectsFade.target);
  w.Age(effectsFade.endTick);
  w.Age(effectsFade.tick);
  w.Float(obstructionFade.current);
  w.Float(obstructionFade.target);
  w.Age(obstructionFade.endTick);
  w.Age(obstructionFade.tick);
  w.Float(ownLowPass);
  w.Float(speedFactor);
  uint8_t forget = 0;
  const int32_t level = PauseLevelOf(forget);
  w.Membership(level, forget);
  return true;
}

bool Miles3DSound::Load(GFile* in) {
  if (!ReadTag(in, kTag3D)) return false;
  SoundRecordReader r(in, Now());
  const int32_t readHandle = r.Int();
  const int32_t readPosition = r.Int();
  const String name = r.Name();
  const uint8_t readFlags = r.Byte();
  const uint8_t readPriority = r.Byte();
  const int32_t loops = r.Int();
  const float readMin = r.Float();
  const float readMax = r.Float();
  const Vector where = r.Vec();
  const Vector face = r.Vec();
  const Vector up = r.Vec();
  const Vector speed = r.Vec();
  const uint32_t start = r.Tick();
  const int32_t readDuration = r.Int();
  SoundFade volume;
  volume.current = r.Float();
  volume.target = r.Float();
  volume.endTick = r.Tick();
  volume.tick = r.Tick();
  const float readOwnEffects = r.Float();
  SoundFade effects;
  effects.current = r.Float();
  effects.target = r.Float();
  effects.endTick = r.Tick();
  effects.tick = r.Tick();
  SoundFade obstruction;
  obstruction.current = r.Float();
  obstruction.target = r.Float();
  obstruction.endTick = r.Tick();
  obstruction.tick = r.Tick();
  const float readOwnLowPass = r.Float();
  const float readSpeed = r.Float();
  const Membership m = ReadMembership(r, engine->pauseStack);
  r.Check(readPosition >= 0 && readDuration >= -1 && readSpeed > 0);
  if (!r.Ok()) return false;

  handle = readHandle;
  if (handle != -1) engine->handles3D.Insert(handle) = this;
  samplePosition = readPosition;
  if (name.Len() > 0) file = engine->GetFileByName(name.AsChar());
  if (file) ++file->users;  // held until Detach, as a created sound holds it
  flags = readFlags;
  priority = readPriority;
  loopCount = loops;
  minDistance = readMin;
  maxDistance = readMax;
  position = where;
  faceDirection = face;
  upDirection = up;
  velocity = speed;
  startTick = start;
  duration = readDuration;
  volumeFade = volume;
  ownEffectsLevel = readOwnEffects;
  effectsFade = effects;
  obstructionFade = obstruction;
  ownLowPass = readOwnLowPass;
  speedFactor = readSpeed;
  if (m.member) {
    engine->pauseStack[m.level]->sounds3D.Add(this);
    engine->pauseStack[m.level]->forget3D.Add(m.forget);
  }
  return true;
}
