#pragma once
// Damaged copies of an entity's save-game record, for tests that a class's
// LoadEntity refuses them whole: each given damage (bytes written over the
// record at an offset), then the record cut at every length from a given
// one on; each beside a text that says what was done to it.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

struct RecordDamage {
  const char* what;
  size_t at;
  const void* value;
  size_t width;
};

inline std::vector<std::pair<std::string, std::string>> DamagedRecords(
    const std::string& record, std::initializer_list<RecordDamage> damages, size_t firstCut) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const RecordDamage& d : damages) {
    std::string damaged = record;
    std::memcpy(&damaged[d.at], d.value, d.width);
    out.emplace_back(d.what, damaged);
  }
  for (size_t n = firstCut; n < record.size(); ++n)
    out.emplace_back("cut at " + std::to_string(n), record.substr(0, n));
  return out;
}

// The length of the head the world's loader reads before LoadEntity: int32
// kind, two counted strings, float scale, uint8 creation flag.
inline size_t RecordHeadLength(const std::string& record) {
  size_t at = 4;
  for (int i = 0; i < 2; ++i) {
    int32_t count = 0;
    std::memcpy(&count, &record[at], 4);
    at += 4 + size_t(count);
  }
  return at + 5;
}
