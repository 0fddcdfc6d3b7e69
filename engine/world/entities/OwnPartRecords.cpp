/*
 * Checks float arrays and writes length-prefixed text for entity records.
 */
#include "world/entities/OwnPartRecords.h"

#include "core/files/ReadRefusal.h"

bool AllFinite(const float* values, int n) {
  for (int i = 0; i < n; ++i)
    if (!FiniteOrNoted(values[i])) return false;
  return true;
}

bool PutCountedText(GFile* file, const String& text) {
  // Empty text gives count 1, then a single zero byte.
  const int32_t count = text.Len() + 1;
  return file->Write(&count, 4) == 4 &&
         file->Write(text.Len() ? text.AsChar() : "", count) == count;
}
