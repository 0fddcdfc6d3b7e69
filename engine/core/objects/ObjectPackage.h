#pragma once
// ObjectPackage: a file of named objects (level files ".dat", model files
// ".zjmdl"), recreated by class name through the ObjectFactory and read
// lazily, one object at a time, the first time each is asked for.
//
// The package does not own its objects: they belong to whoever asked for
// them, and destroying the package leaves them alive. An entry's object is
// created at most once; later requests hand out the same object and count
// the references.
//
// File layout (all integers int32 little-endian):
//   offset 0      N, the number of names (at least 1: entry 0 is the
//                 package's own name)
//   then          N names, each: length L (bytes including the terminating
//                 zero), then L bytes when L > 0
//   after them    M, the number of entries
//   then          M entries, each: external, class index, instance index;
//                 when external is 0, two more: reserved, offset
//   anywhere      each stored object's data at its offset, as its class's
//                 Load reads it (it begins with the Object part)
//
// Files are untrusted: every count, length, index and offset is checked
// against the file before anything is allocated or read. A package that
// fails any check, like a missing file, opens as an empty package (no
// entries, its name the path as given); nothing of it is half-applied.
// An object whose Load fails is destroyed and null is returned.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/objects/Object.h"

struct ObjectEntry {
  int32_t reserved;  // stored in the file, never read by the engine
  int32_t offset;    // file offset of the object's data; 0 when none
  Object* object;    // the object once loaded or created
  int32_t referenceCount;
  int32_t external;       // non-zero: the data is not in this package
  int32_t classIndex;     // into names
  int32_t instanceIndex;  // into names

  bool InThisPackage() const { return external == 0; }
};

class ObjectPackage {
 public:
  explicit ObjectPackage(const String& path);
  // Deletes the objects it created only when told it owns them.
  ~ObjectPackage();
  // A copy holds the same objects but never owns them.
  ObjectPackage(const ObjectPackage& other);
  ObjectPackage& operator=(const ObjectPackage& other);

  // From now on the package deletes the objects its entries hold when it
  // goes (the engine's package cache of item templates asks for it).
  void SetOwnsObjects(bool owns) { ownsObjects = owns; }
  bool OwnsObjects() const { return ownsObjects; }

  const char* GetName() const;
  int GetEntryCount() const { return entries.Size(); }
  const ObjectEntry& GetEntry(int index) const { return entries[index]; }
  int GetNextNumber() const { return nextNumber; }
  const String& GetPath() const { return path; }

  // A copy of the entry's instance name (empty for an index out of range).
  String GetObjectName(int index) const;
  // A copy of the entry's class name (empty for an index out of range).
  String GetEntryClassName(int index) const;
  // Loads the entry's object on first request. className, when given, is
  // the class to create instead of the stored one (data stored as
  // "AnimatedMesh" loaded as "AnimatedMeshMatPal"). Null for an index out
  // of range, an external entry, an unknown class or data that fails to load.
  Object* GetInstance(int index, const char* className = nullptr);
  // The first entry whose instance and class names both match exactly.
  Object* GetInstance(const char* className, const char* instanceName,
                      const char* classToCreate = nullptr);

  // A new object of the class in this package. Without an instance name it
  // is named the class name followed by the next number ("Zone13"). With a
  // name that an entry already has: the same class replaces (and destroys)
  // that entry's object; another class gives null.
  Object* CreateObject(const char* className, const char* instanceName = nullptr);

  // The first entry holding the object forgets it; the object lives on.
  void RemoveInstance(Object* object);
  // The first entry holding the object is removed; the object is destroyed.
  void RemoveObject(Object* object);
  // Every entry holding the object: one with stored data forgets it, one
  // without is removed. The object is destroyed.
  void Delete(Object* object);

  // Kept for callers; packages are never written back by the engine.
  void AddRefObject(Object*) {}
  void Save() {}
  void Dump() {}

 private:
  bool ReadTable();
  int AddName(const String& text);
  const String& NameAt(int32_t index) const;

  DynamicArray<String> names;
  DynamicArray<ObjectEntry> entries;
  int32_t nextNumber = 1;
  String path;
  bool ownsObjects = false;
};
