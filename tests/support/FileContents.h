#pragma once
// The whole of a file the engine handed out, read from its start. A missing
// file reads as "<null>", so it shows in a failed comparison.

#include <string>

#include "core/files/GFile.h"

inline std::string Contents(GFile* file) {
  if (!file) return "<null>";
  std::string out(size_t(file->GetSize()), '\0');
  file->Seek(0, 0);
  if (!out.empty()) file->Read(out.data(), int(out.size()));
  return out;
}
