#pragma once
// BoundedReader: reads a record of an untrusted file (a map pack, an object
// package's object, a mesh body) from the file's current position, never
// past the end the file had when the reader was made.
//
// Every count is checked against the bytes left before anything is
// allocated: an array of n elements is refused unless n elements' bytes
// are still there. A failed read makes the reader fail for good (Ok()
// false), so a record reader can read all its fields and test once; what it
// read into its own variables is then dropped, and the caller's objects are
// changed only after the whole record read well.
//
// Numbers are the file's little-endian bytes as they lie (the engine runs
// on little-endian machines only).

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"

class BoundedReader {
 public:
  explicit BoundedReader(GFile& source)
      : file(source), position(source.Tell()), end(source.GetSize()) {
    if (position < 0 || position > end) failed = true;
  }

  bool Ok() const { return !failed; }
  int64_t Remaining() const { return failed ? 0 : end - position; }
  // Makes the reader fail (a check of the caller's found the record bad).
  bool Fail() {
    failed = true;
    return false;
  }

  bool Bytes(void* out, int64_t n) {
    if (failed || n < 0 || n > end - position) return Short(n);
    if (n > 0 && file.Read(out, int(n)) != int(n)) return Fail();
    position += n;
    return true;
  }
  bool Skip(int64_t n) {
    if (failed || n < 0 || n > end - position) return Short(n);
    if (file.Seek(n, 1) != 0) return Fail();
    position += n;
    return true;
  }
  bool Int32(int32_t& value) { return Bytes(&value, 4); }
  bool UInt32(uint32_t& value) { return Bytes(&value, 4); }
  bool UInt16(uint16_t& value) { return Bytes(&value, 2); }
  bool Float(float& value) { return Bytes(&value, 4); }

  // count plain elements of the file's size of T into out (resized to
  // count); a count below 1 leaves out as it was and reads nothing.
  template <class T>
  bool Array(DynamicArray<T>& out, int32_t count) {
    static_assert(ArrayElementKind<T>::value == 0, "only plain records are read as blocks");
    if (failed) return false;
    if (count <= 0) return true;
    if (int64_t(count) * int64_t(sizeof(T)) > end - position)
      return Short(int64_t(count) * int64_t(sizeof(T)));
    DynamicArray<T> read;
    read.Resize(count);
    if (!Bytes(read.Elements(), int64_t(count) * int64_t(sizeof(T)))) return false;
    out = static_cast<DynamicArray<T>&&>(read);
    return true;
  }

  // A counted name: int32 n (the zero included), then n bytes. n below 1
  // leaves out as it was; n above cap, or past the end, fails. The text
  // kept is the first n - 1 bytes, always terminated.
  bool CountedName(String& out, int32_t cap) {
    int32_t count;
    if (!Int32(count)) return false;
    if (count <= 0) return true;
    if (count > cap) {
      NoteRefusal("a name of %d bytes (at most %d with its zero)", int(count), int(cap));
      return Fail();
    }
    if (count > end - position) return Short(count);
    String text(char(0), count - 1);
    if (!Bytes(text.Elements(), count)) return false;
    text.Elements()[count - 1] = 0;
    out = static_cast<String&&>(text);
    return true;
  }

 private:
  // A read of n bytes the reader refuses: one past the end says so (a
  // save game's log names it, ReadRefusal.h).
  bool Short(int64_t n) {
    if (!failed && n > end - position) {
      const long long missing = n - (end - position);
      NoteRefusal("the file ends %lld byte%s short of it", missing, missing == 1 ? "" : "s");
    }
    return Fail();
  }

  GFile& file;
  int64_t position;
  int64_t end;
  bool failed = false;
};
