#pragma once
// Builds .pak files byte by byte, so tests can state exactly what a
// directory claims (hostile packs included). Well-formed packs come from the
// engine's own writers (GPack::Make, CreatePAK); this is for the rest.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/files/GPack.h"

struct PakEntrySpec {
  std::string name;
  std::string bytes;  // as stored in the pack
  // Overrides of what the directory claims; -1 keeps the true value.
  int64_t nameLength = -1;
  int64_t offset = -1;
  int64_t size = -1;
  int64_t stored = -1;
  int64_t unpackedSize = -1;  // the size field when bytes are compressed
};

inline std::string Compressed(const std::string& bytes) {
  uLongf length = compressBound(uLong(bytes.size()));
  std::string out(length, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &length,
            reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), 1);
  out.resize(length);
  return out;
}

inline void Put32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// count < 0 writes the true number of entries.
inline std::string PakBytes(bool compressed, const std::vector<PakEntrySpec>& entries,
                            int64_t count = -1, int64_t directory = -1) {
  std::string out(1, char(compressed ? 1 : 0));
  Put32(out, 0);
  std::vector<uint32_t> offsets;
  for (const PakEntrySpec& entry : entries) {
    offsets.push_back(uint32_t(out.size()));
    out += entry.bytes;
  }
  const uint32_t directoryAt = uint32_t(directory >= 0 ? directory : int64_t(out.size()));
  Put32(out, uint32_t(count >= 0 ? count : int64_t(entries.size())));
  for (size_t i = 0; i < entries.size(); ++i) {
    const PakEntrySpec& entry = entries[i];
    std::string name = entry.name;
    GPack::ScrambleName(name.data(), uint32_t(name.size()), uint32_t(i));
    Put32(out, uint32_t(entry.nameLength >= 0 ? entry.nameLength : int64_t(name.size())));
    out += name;
    Put32(out, uint32_t(entry.offset >= 0 ? entry.offset : offsets[i]));
    const int64_t trueSize =
        entry.unpackedSize >= 0 ? entry.unpackedSize : int64_t(entry.bytes.size());
    Put32(out, uint32_t(entry.size >= 0 ? entry.size : trueSize));
    Put32(out, uint32_t(entry.stored >= 0 ? entry.stored : int64_t(entry.bytes.size())));
  }
  for (int i = 0; i < 4; ++i) out[1 + i] = char((directoryAt >> (8 * i)) & 0xFF);
  return out;
}

struct PakRecord {
  std::string name;
  uint32_t offset, size, stored;
};

// The directory of a well-formed pack, names restored, in file order.
inline std::vector<PakRecord> PakDirectory(const std::string& pak) {
  auto get32 = [&pak](size_t at) {
    return uint32_t(uint8_t(pak[at])) | uint32_t(uint8_t(pak[at + 1])) << 8 |
           uint32_t(uint8_t(pak[at + 2])) << 16 | uint32_t(uint8_t(pak[at + 3])) << 24;
  };
  std::vector<PakRecord> out;
  size_t at = get32(1);
  const uint32_t count = get32(at);
  at += 4;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t length = get32(at);
    std::string name = pak.substr(at + 4, length);
    GPack::ScrambleName(name.data(), length, i);
    at += 4 + length;
    out.push_back({name, get32(at), get32(at + 4), get32(at + 8)});
    at += 12;
  }
  return out;
}
