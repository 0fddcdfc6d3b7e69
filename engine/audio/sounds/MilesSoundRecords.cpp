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

// A flag byte above 1 fails the check, yet the function still returns, as a non-member; the
// failure stays with the reader and comes out in the caller's final Ok(). The level and forget
// byte follow in the record only when the flag is 1, so they must not be read otherwise.
Membership ReadMembership(SoundRecordReader& in, const DynamicArray<PauseLevel*>& stack) {
  Membership m;
  const uint8_t member = in.Byte();
  in.Check(member <= 1);
  if (member != 1) return m;
  m.member = true;
  m.level = in.Int();
  m.forget = in.Byte();
  // The order of the tests matters: the range is settled before the stack is indexed. With two
  // levels on the stack, 1 goes on to the null test, while -1 and 2 fail without touching the
  // array.
  in.Check(m.level >= 0 && m.level < stack.Size() && stack[m.level] != nullptr);
  return m;
}

// A fade's target, end and tick, then the whole fade with its current
// value first.
void ReadFadeAfterCurrent(SoundRecordReader& in, SoundFade& fade) {
  // Kept apart from ReadFade because the 2D record stores the volume's current value before the
  // file name and the rest of that fade only after the duration.
  fade.target = in.Float();
  fade.endTick = in.Tick();
  fade.tick = in.Tick();
}
void ReadFade(SoundRecordReader& in, SoundFade& fade) {
  fade.current = in.Float();
  ReadFadeAfterCurrent(in, fade);
}

}  // namespace

bool Miles2DSound::Save(GFile* out) {
  if (!out || !out->PutToken(kTag2D)) return false;
  // One tick serves the whole record, so its ages stay consistent with each other. A sound started
  // at 4000 and saved at 10000 has age 6000; loaded at 50000 it gets startTick 44000 and is again
  // 6 seconds in.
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

namespace {

// A 2D sound's record as read, checked against the pause levels given.
struct Saved2D {
  // Load fills this first, so a refused record leaves the sound, the handle map, the file's user
  // count and the pause levels as they were.
  int32_t handle = -1, position = 0;
  SoundFade volume;
  String name;
  uint8_t priority = 0;
  int32_t loops = 0;
  uint8_t flags = 0;
  uint32_t start = 0;
  int32_t duration = 0;
  float ownReverb = 0;
  SoundFade reverb;
  float ownLowPass = 0, speed = 0;
  Membership membership;
};

// The reads must follow the order of Miles2DSound::Save exactly, as the fields carry no marks of
// their own. Tick and stack are parameters so that CheckRecord can run without a sound or an
// engine.
bool ReadSaved2D(GFile* in, uint32_t now, const DynamicArray<PauseLevel*>& stack, Saved2D& out) {
  if (!ReadTag(in, kTag2D)) return false;
  SoundRecordReader r(in, now);
  out.handle = r.Int();
  out.position = r.Int();
  out.volume.current = r.Float();
  out.name = r.Name();
  out.priority = r.Byte();
  out.loops = r.Int();
  out.flags = r.Byte();
  out.start = r.Tick();
  out.duration = r.Int();
  ReadFadeAfterCurrent(r, out.volume);
  out.ownReverb = r.Float();
  ReadFade(r, out.reverb);
  out.ownLowPass = r.Float();
  out.speed = r.Float();
  out.membership = ReadMembership(r, stack);
  // A duration of -1 means endless, so -1 passes and -2 does not. A speed factor of 0 is refused
  // because the playback rate is a product that includes it.
  r.Check(out.position >= 0 && out.duration >= -1 && out.speed > 0);
  return r.Ok();
}

}  // namespace

bool Miles2DSound::CheckRecord(GFile* in, uint32_t now, const DynamicArray<PauseLevel*>& stack) {
  Saved2D saved;
  return ReadSaved2D(in, now, stack, saved);
}

// Expects a sound that has no file, handle entry or pause level yet: nothing held before is given
// back here, and a file already set would be counted a second time.
bool Miles2DSound::Load(GFile* in) {
  Saved2D saved;
  if (!ReadSaved2D(in, Now(), engine->pauseStack, saved)) return false;
  handle = saved.handle;
  // The handle is known only now, so the sound enters itself in the map here; -1 stands for a
  // sound without an entry.
  if (handle != -1) engine->handles2D.Insert(handle) = this;
  samplePosition = saved.position;
  volumeFade = saved.volume;
  if (saved.name.Len() > 0) file = engine->GetFileByName(saved.name.AsChar());
  if (file) ++file->users;  // held until Detach, as a created sound holds it
  priority = saved.priority;
  loopCount = saved.loops;
  // kPlaying returns with the flags, but the record holds no voice and Load requests none. A
  // playing sound therefore resumes as a virtual one, carried by startTick and duration.
  flags = saved.flags;
  startTick = saved.start;
  duration = saved.duration;
  ownReverb = saved.ownReverb;
  reverbFade = saved.reverb;
  ownLowPass = saved.ownLowPass;
  speedFactor = saved.speed;
  const Membership& m = saved.membership;
  if (m.member) {
    // The two lists run in parallel, so both must grow together for the forget byte to stay with
    // its sound. The level was checked against this same stack during the read.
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
  // Flags come before priority here, the reverse of the 2D record. Both are plain bytes, so a
  // swapped pair would load without failing a check.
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

namespace {

// A 3D sound's record as read, checked against the pause levels given.
struct Saved3D {
  int32_t handle = -1, position = 0;
  String name;
  uint8_t flags = 0, priority = 0;
  int32_t loops = 0;
  float minDistance = 0, maxDistance = 0;
  // Here speed is the velocity vector; the pitch factor is speedFactor, whereas Saved2D calls that
  // factor speed.
  Vector where, face, up, speed;
  uint32_t start = 0;
  int32_t duration = 0;
  SoundFade volume;
  float ownEffects = 0;
  SoundFade effects, obstruction;
  float ownLowPass = 0, speedFactor = 0;
  Membership membership;
};

bool ReadSaved3D(GFile* in, uint32_t now, const DynamicArray<PauseLevel*>& stack, Saved3D& out) {
  if (!ReadTag(in, kTag3D)) return false;
  SoundRecordReader r(in, now);
  out.handle = r.Int();
  out.position = r.Int();
  out.name = r.Name();
  out.flags = r.Byte();
  out.priority = r.Byte();
  out.loops = r.Int();
  out.minDistance = r.Float();
  out.maxDistance = r.Float();
  out.where = r.Vec();
  out.face = r.Vec();
  out.up = r.Vec();
  out.speed = r.Vec();
  out.start = r.Tick();
  out.duration = r.Int();
  // Unlike in the 2D record, the volume fade is stored in one piece, current value included.
  ReadFade(r, out.volume);
  out.ownEffects = r.Float();
  ReadFade(r, out.effects);
  ReadFade(r, out.obstruction);
  out.ownLowPass = r.Float();
  out.speedFactor = r.Float();
  out.membership = ReadMembership(r, stack);
  r.Check(out.position >= 0 && out.duration >= -1 && out.speedFactor > 0);
  return r.Ok();
}

}  // namespace

bool Miles3DSound::CheckRecord(GFile* in, uint32_t now, const DynamicArray<PauseLevel*>& stack) {
  Saved3D saved;
  return ReadSaved3D(in, now, stack, saved);
}

// Has the same precondition as the 2D Load: a sound not yet tied to a file, handle or pause level.
bool Miles3DSound::Load(GFile* in) {
  Saved3D saved;
  if (!ReadSaved3D(in, Now(), engine->pauseStack, saved)) return false;
  handle = saved.handle;
  if (handle != -1) engine->handles3D.Insert(handle) = this;
  samplePosition = saved.position;
  if (saved.name.Len() > 0) file = engine->GetFileByName(saved.name.AsChar());
  if (file) ++file->users;  // held until Detach, as a created sound holds it
  flags = saved.flags;
  priority = saved.priority;
  loopCount = saved.loops;
  // Distances and geometry are assigned directly instead of through the setters, since there is no
  // voice to inform; StartOnVoice has its own geometry step for when one is given.
  minDistance = saved.minDistance;
  maxDistance = saved.maxDistance;
  position = saved.where;
  faceDirection = saved.face;
  upDirection = saved.up;
  velocity = saved.speed;
  startTick = saved.start;
  duration = saved.duration;
  volumeFade = saved.volume;
  ownEffectsLevel = saved.ownEffects;
  effectsFade = saved.effects;
  obstructionFade = saved.obstruction;
  ownLowPass = saved.ownLowPass;
  speedFactor = saved.speedFactor;
  const Membership& m = saved.membership;
  if (m.member) {
    engine->pauseStack[m.level]->sounds3D.Add(this);
    engine->pauseStack[m.level]->forget3D.Add(m.forget);
  }
  return true;
}
