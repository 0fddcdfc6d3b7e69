#pragma once
// ObjectPackageWriter: makes an object package file (the layout is written
// out in ObjectPackage.h, whose reader opens what this writes) from objects
// in memory. The engine itself never writes packages back; the data tools
// that make the game's model files do, so that what they write is exactly
// what the reader takes.
//
// Each Add stores one object's stream (its Save) as the next entry, under
// the object's class name and the instance name given; names are shared in
// the name table (entry 0 of the table is the package's own name). The
// objects stay the caller's: the writer copies their bytes at Add.
//
// Write fails (false) when the package would pass what the reader accepts
// (offsets are int32) or when the file takes fewer bytes than it is given.

#include <cstdint>
#include <string>
#include <vector>

class GFile;
class Object;

class ObjectPackageWriter {
 public:
  explicit ObjectPackageWriter(const char* packageName);

  // The object's stream as the next entry; false (nothing added) when its
  // Save fails or the instance name is empty.
  bool Add(Object& object, const char* instanceName);
  int EntryCount() const { return int(entries.size()); }

  bool Write(GFile& file) const;
  // Through the engine's file manager (a real file or an archive writer).
  bool WriteFile(const char* path) const;

 private:
  struct Entry {
    int32_t classIndex;
    int32_t instanceIndex;
    std::string data;
  };
  int32_t NameIndex(const std::string& text);

  std::vector<std::string> names;
  std::vector<Entry> entries;
};
