#pragma once
// Field readers and writers of the sound engine's saved records (the sound
// records and the saved audio state): little-endian fields, ticks stored as
// their age at the moment of writing and read back as now - age (0 when
// the age is greater than now).

#include <cmath>
#include <cstdint>

#include "audio/files/MilesLoadedFile.h"
#include "core/base/String.h"
#include "core/files/GFile.h"
#include "core/math/Vector.h"

// Writes little-endian fields; later write failures are not reported, as the
// saved state's writer only checks the tags.
class SoundRecordWriter {
 public:
  SoundRecordWriter(GFile* file, uint32_t now) : file_(file), now_(now) {}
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
  void Text(const String& text) { SaveString(*file_, text); }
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
class SoundRecordReader {
 public:
  SoundRecordReader(GFile* file, uint32_t now) : file_(file), now_(now) {}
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
  // Bytes left after the position: what a count read from the file may at
  // most announce.
  int64_t Left() const { return int64_t(file_->GetSize()) - file_->Tell(); }
  uint32_t Now() const { return now_; }

 private:
  void Raw(void* out, int n) {
    if (ok_ && file_->Read(out, n) != n) ok_ = false;
  }

  GFile* file_;
  uint32_t now_;
  bool ok_ = true;
};

inline bool ReadTag(GFile* file, uint16_t tag) {
  uint16_t read = 0;
  return file && file->Read(&read, 2) == 2 && read == tag;
}
