#include "core/objects/Object.h"

#include <cstdint>
#include <cstring>

#include "core/files/GFile.h"

namespace {

// Little-endian int32 in whatever byte order the host has.
bool ReadInt32(GFile* file, int32_t& value) {
  unsigned char bytes[4];
  if (file->Read(bytes, 4) != 4) return false;
  value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                  uint32_t(bytes[3]) << 24);
  return true;
}

bool WriteInt32(GFile* file, int32_t value) {
  const uint32_t u = uint32_t(value);
  const unsigned char bytes[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  return file->Write(bytes, 4) > 0;
}

}  // namespace

bool Object::Load(GFile* file) {
  if (!file) return false;
  int32_t n;
  if (!ReadInt32(file, n)) return false;
  if (n <= 0) return true;
  const int64_t remaining = int64_t(file->GetSize()) - file->Tell();
  if (n > remaining) return false;
  String stored(char(0), n - 1);  // n bytes including the zero
  if (file->Read(stored.Elements(), n) != n) return false;
  // The stored zero is part of the format; a name without one is cut at
  // its last byte rather than read past.
  stored.Elements()[n - 1] = 0;
  name = String(stored.AsChar(), int(std::strlen(stored.AsChar())));
  return true;
}

bool Object::Save(GFile* file) {
  if (!file) return false;
  const int32_t n = name.Len() > 0 ? name.Size() : 0;
  if (!WriteInt32(file, n)) return false;
  return n == 0 || file->Write(name.AsChar(), n) > 0;
}
