// The saved records of the logical sounds (layout in MilesSound.h).
#include <cmath>

#include "audio/engine/MilesEngine.h"
#include "audio/sounds/MilesSound.h"
#include "core/files/GFile.h"

namespace {

constexpr uint16_t kTag2D = 0x5E57;
constexpr uint16_t kTag3D = 0x5E58;

// Writes little-endian fields; later write failures are not reported, as the
// saved state's writer only checks the tags.
class RecordWriter {
 public:
  RecordWriter(GFile* file, uint32_t now) : file_(file), now_(now) {}
  void Int(int32_t v) { file_->Write(&v, 4); }
  void Byte(uint8_t v) { file_->Write(&v, 1); }
  void Float(float v) { file_->Write(&v, 4); }
  void Age(uint32_t tick) {
    const uint32_t age = now_ - tick;
    file_->Write(&age, 4);
  }
  void Vec(const Vector& v) {
    Float(v.x);
    Float(v.y);
    Float(v.z);
  }
  void Name(const MilesLoadedFile* file) {
    if (!file || file->name.Len() == 0) {
      Int(1);
      Byte(0);
    } else {
      SaveString(*file_, file->name);
    }
  }
  // Pause-level membership: 1, the level and the forget byte; or 0.
  void Membership(int32_t level, uint8_t forget) {
    Byte(level >= 0 ? 1 : 0);
    if (level < 0) return;
    Int(level);
    Byte(forget);
  }

 private:
  GFile* file_;
  uint32_t now_;
};

// Reads fields into locals; one short read or bad value spoils the record.
class RecordReader {
 public:
  RecordReader(GFile* file, uint32_t now) : file_(file), now_(now) {}
  bool Ok() const { return ok_; }
  int32_t Int() {
    int32_t v = 0;
    Raw(&v, 4);
    return v;
  }
  uint8_t Byte() {
    uint8_t v = 0;
    Raw(&v, 1);
    return v;
  }
  float Float() {
    float v = 0;
    Raw(&v, 4);
    if (!std::isfinite(v)) ok_ = false;
    return v;
  }
  uint32_t Tick() {
    uint32_t age = 0;
    Raw(&age, 4);
    return age > now_ ? 0 : now_ - age;
  }
  Vector Vec() {
    const float x = Float(), y = Float(), z = Float();
    return Vector(x, y, z);
  }
  String Name() {
    String name;
    if (ok_ && !ReadSizedString(*file_, name)) ok_ = false;
    return name;
  }
  void Check(bool condition) { ok_ = ok_ && condition; }

 private:
  void Raw(void* out, int n) {
    if (ok_ && file_->Read(out, n) != n) ok_ = false;
  }

  GFile* file_;
  uint32_t now_;
  bool ok_ = true;
};

bool ReadTag(GFile* file, uint16_t tag) {
  uint16_t read = 0;
  return file && file->Read(&read, 2) == 2 && read == tag;
}

// Pause-level membership as read: the level must exist.
struct Membership {
  bool member = false;
  int32_t level = -1;
  uint8_t forget = 0;
};

Membership ReadMembership(RecordReader& in, const DynamicArray<PauseLevel*>& stack) {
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
  RecordWriter w(out, Now());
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
  RecordReader r(in, Now());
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
  RecordWriter w(out, Now());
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
  RecordReader r(in, Now());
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
