// The notes of what a save game's readers refused (SaveRefusal.h).
#include "core/files/SaveRefusal.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace {

SaveRefusal gRefusal;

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

SaveRefusal TakeRefusal() {
  SaveRefusal notes;
  std::swap(notes, gRefusal);
  return notes;
}

void ClearRefusal() { gRefusal = SaveRefusal(); }

bool FiniteOrNoted(float value) {
  if (std::isfinite(value)) return true;
  NoteRefusal("a number that is not finite (%g)", double(value));
  return false;
}
