#pragma once
// Why a reader of a file from outside (a save game, a model file) refused
// what it read, for the line the caller writes: the reader that refuses a
// value says which value and why (NoteRefusal), the reader of a section
// which record held it (NoteRefusedRecord: an entity's id and kind, or the
// record's index), and the caller adds the file and the section.
//
// The first note of each kind since the last Take stays: the innermost
// reader refuses first, and the readers around it only fail on. A reader
// that another's reading may start (a model file loaded while a save's
// entities are made) keeps its notes apart in a RefusalScope. Main thread
// only.

#include <cmath>
#include <string>

// printf-style; a note after the first is dropped.
void NoteRefusal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NoteRefusedRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct ReadRefusal {
  std::string record;  // "" when no section said
  std::string value;   // "" when no reader said
};
// The notes; they are cleared.
ReadRefusal TakeRefusal();
// Forgets any note (the start of a load or a save's read-back).
void ClearRefusal();
// True for a finite number; else notes it ("a number that is not finite")
// and answers false.
bool FiniteOrNoted(float value);

// While it lives, notes go to it; the notes from before come back when it
// goes.
class RefusalScope {
 public:
  RefusalScope();
  ~RefusalScope();
  RefusalScope(const RefusalScope&) = delete;
  RefusalScope& operator=(const RefusalScope&) = delete;
  // The notes made since it began, "record: value" ("" for none).
  std::string Why() const;

 private:
  ReadRefusal outer;
};
