#pragma once
// Why a save game's reader refused what it read, for the line the loader
// writes: the reader that refuses a value says which value and why
// (NoteRefusal), the section's reader which record held it
// (NoteRefusedRecord: an entity's id and kind, or the record's index), and
// the loader adds the file and the section.
//
// The first note of each kind since the last Take stays: the innermost
// reader refuses first, and the readers around it only fail on. Main
// thread only.

#include <cmath>
#include <string>

// printf-style; a note after the first is dropped.
void NoteRefusal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NoteRefusedRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct SaveRefusal {
  std::string record;  // "" when no section said
  std::string value;   // "" when no reader said
};
// The notes; they are cleared.
SaveRefusal TakeRefusal();
// Forgets any note (the start of a load or a save's read-back).
void ClearRefusal();
// True for a finite number; else notes it ("a number that is not finite")
// and answers false.
bool FiniteOrNoted(float value);
