#pragma once
// ScriptTableIterator: walks every key/value pair of a table held by a
// ScriptObject, in the order of the language's own `next`.
//
//   for (ScriptTableIterator it(table, true); it.IsValid(); it.Next())
//     use(it.GetKey(), it.GetValue());
//
// The iterator holds its own handle on the table, so it may be made from a
// temporary (`ScriptTableIterator it(globals["Cfg"])`). Assigning to existing keys during a walk
// (nil included) is harmless; adding keys can reorganise the table, and a step from a key that is
// then no longer found raises the language's "invalid key" error, which goes where every Lua error
// of that moment goes (Script.h). The stack is left as it was found.

#include "core/script/ScriptObject.h"

class ScriptTableIterator {
 public:
  // Key and value start nil; with `start` the walk steps to the first pair
  // at once (and finishes at once on an empty table).
  ScriptTableIterator(const ScriptObject& table, bool start = true);
  ~ScriptTableIterator() = default;
  ScriptTableIterator(const ScriptTableIterator&) = delete;
  ScriptTableIterator& operator=(const ScriptTableIterator&) = delete;

  // Steps to the pair after the current key: true with key and value set;
  // false, and finished, past the last pair.
  bool Next();
  ScriptTableIterator& operator++() {
    Next();
    return *this;
  }
  bool IsValid() const { return !finished; }
  explicit operator bool() const { return !finished; }
  const ScriptObject& GetKey() const { return key; }
  const ScriptObject& GetValue() const { return value; }
  // Puts the first pair back into key and value. It never clears the
  // finished state: only a new iterator walks again.
  void Reset();
  // Key and value become nil; the finished state is unchanged.
  void Invalidate();

 private:
  bool Step();

  const ScriptObject table;
  // Destroyed in the reverse order: value first, then key.
  ScriptObject key;
  ScriptObject value;
  bool finished = false;
};
