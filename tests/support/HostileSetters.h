#pragma once
// Scripts calling an entity's setters with hostile numbers, then the
// entity's save record read back into a fresh entity: what a setter keeps a
// save must be able to restore. Each call fills a template's "%" marks with
// numbers drawn from a list that holds what breaks records (not a number,
// infinities, floats past their range, extreme integers).

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "tests/support/DamagedRecords.h"
#include "world/entities/Entity.h"

inline const std::vector<std::string>& HostileNumbers() {
  static const std::vector<std::string> numbers = {
      "0/0", "1/0", "-1/0", "1e39", "-1e39", "2^31", "-2^31 - 1", "1e-45", "0", "-1", "3", "7", "0.5"};
  return numbers;
}

// The template with each "%" replaced by a number drawn from HostileNumbers.
inline std::string FillHostile(const std::string& call, std::mt19937& random) {
  std::string out;
  for (const char c : call) {
    if (c != '%') {
      out += c;
      continue;
    }
    const auto& numbers = HostileNumbers();
    out += "(" + numbers[random() % numbers.size()] + ")";
  }
  return out;
}

// The entity's record as the world's saver writes it ("" when it fails).
inline std::string SavedRecord(Entity& saved) {
  GMemFile out;
  if (!out.OpenGrowable("record", "", nullptr) || !saved.SaveEntity(&out)) return "";
  return std::string(reinterpret_cast<const char*>(out.GetPtr()), size_t(out.GetSize()));
}

// The record read back by fresh, past the head the world's loader reads.
// Records may hold positions in their file: the head stays before them.
inline bool RecordReadsBack(const std::string& record, Entity& fresh) {
  if (record.empty()) return false;
  GMemFile in;
  void* block = std::malloc(record.size() + 1);
  std::memcpy(block, record.data(), record.size());
  in.Open(block, long(record.size()), true);
  return in.Seek(int64_t(RecordHeadLength(record)), SEEK_SET) == 0 && fresh.LoadEntity(&in);
}

inline bool RecordReadsBack(Entity& saved, Entity& fresh) {
  return RecordReadsBack(SavedRecord(saved), fresh);
}
