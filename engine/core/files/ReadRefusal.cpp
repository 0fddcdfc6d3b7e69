// The notes of what the readers of outside files refused (ReadRefusal.h).
#include "core/files/ReadRefusal.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace {

ReadRefusal gRefusal;

void Note(std::string& into, const char* format, va_list arguments) {
  if (!into.empty() || !format) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  into = text;
}

}  // namespace

void NoteRefusal(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Note(gRefusal.value, format, arguments);
  va_end(arguments);
}

void NoteRefusedRecord(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Note(gRefusal.record, format, arguments);
  va_end(arguments);
}

ReadRefusal TakeRefusal() {
  ReadRefusal notes;
  std::swap(notes, gRefusal);
  return notes;
}

void ClearRefusal() { gRefusal = ReadRefusal(); }

bool FiniteOrNoted(float value) {
  if (std::isfinite(value)) return true;
  NoteRefusal("a number that is not finite (%g)", double(value));
  return false;
}

RefusalScope::RefusalScope() : outer(TakeRefusal()) {}

RefusalScope::~RefusalScope() { gRefusal = outer; }

std::string RefusalScope::Why() const {
  if (gRefusal.record.empty()) return gRefusal.value;
  return gRefusal.value.empty() ? gRefusal.record : gRefusal.record + ": " + gRefusal.value;
}
