/*
 * Opens a package by parsing its whole table once in the constructor, then reopens the file for
 * each object that has to be loaded. The table is read into local arrays that replace the members
 * when all of it has passed, so later lookups start from name indices in range. Loading, creating
 * and removing meet in the entries array: an entry's object pointer tells whether the object is in
 * memory, and its offset where stored data lies. Created objects get entries with offset 0, which
 * Delete later reads to decide whether an entry stays.
 */
#include "core/objects/ObjectPackage.h"

#include <climits>
#include <cstring>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"

namespace {

// Reads the package table with every count and offset checked against the
// file's size, so nothing is allocated or read on the word of the file.
class TableReader {
 public:
  // Starts at the file's present position and keeps its own count from there, so nothing else may
  // move the file while the reader is in use.
  explicit TableReader(GFile* f) : file(f), size(f->GetSize()), position(f->Tell()) {}

  int64_t Remaining() const { return size - position; }
  int64_t Size() const { return size; }

  bool Int32(int32_t& value) {
    unsigned char bytes[4];
    if (Remaining() < 4 || file->Read(bytes, 4) != 4) return false;
    position += 4;
    // Widened to unsigned before shifting, because a byte of 0x80 or more shifted by 24 does not
    // fit a signed int. The bytes 01 02 00 00 give 513.
    value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                    uint32_t(bytes[3]) << 24);
    return true;
  }

  // A stored name: a length including the terminating zero, then the bytes.
  // The last byte must be that zero.
  bool Name(String& out) {
    int32_t length;
    if (!Int32(length) || length < 0 || length > Remaining()) return false;
    if (length == 0) {
      out = String();
      return true;
    }
    // The string has length - 1 characters plus its closing zero, so reading length bytes fills it
    // exactly: "Zone" is stored with length 5, and length 1 is the zero alone.
    String text(char(0), length - 1);
    if (file->Read(text.Elements(), length) != length) return false;
    position += length;
    if (text.Elements()[length - 1] != 0) return false;
    out = static_cast<String&&>(text);
    return true;
  }

 private:
  GFile* file;
  int64_t size;
  int64_t position;
};

// Turns a null text pointer into "", since strcmp and strlen need a real string.
const char* Text(const String& s) { return s.AsChar() ? s.AsChar() : ""; }

// The number that follows the class name in an instance name ("Zone12" ->
// 12); digits only after an optional sign, saturating.
int64_t TrailingNumber(const char* text) {
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  int64_t value = 0;
  // Testing before multiplying keeps value within int64: it stops growing once it reaches INT_MAX,
  // while further digits are still skipped. "99999999999" therefore ends as INT_MAX after the
  // clamp below.
  for (; *text >= '0' && *text <= '9'; ++text)
    if (value < INT_MAX) value = value * 10 + (*text - '0');
  if (value > INT_MAX) value = INT_MAX;
  return negative ? -value : value;
}

}  // namespace

ObjectPackage::ObjectPackage(const String& packagePath) : path(packagePath) {
  if (!ReadTable()) {
    names.Clear();
    names.Add(path);
    entries.Clear();
  }
  // The next number is one above the largest found after a class name, counted over all classes
  // together. With "Zone12" of class Zone and "Portal3" of class Portal, the next unnamed object
  // gets 13 whatever its class.
  int64_t largest = 0;
  bool found = false;
  for (int i = 0; i < entries.Size(); ++i) {
    const char* className = Text(NameAt(entries[i].classIndex));
    const char* instanceName = Text(NameAt(entries[i].instanceIndex));
    const size_t classLength = std::strlen(className);
    if (std::strncmp(instanceName, className, classLength) != 0) continue;
    // An instance named exactly like its class carries no number and is passed over, whereas
    // "ZoneWest" counts as 0.
    if (std::strlen(instanceName) <= classLength) continue;
    const int64_t number = TrailingNumber(instanceName + classLength);
    if (!found || number > largest) largest = number;
    found = true;
  }
  nextNumber = found ? int32_t(largest < INT_MAX ? largest + 1 : INT_MAX) : 1;
}

// The entries' pointers are cleared before the object is destroyed, so a destructor that calls
// RemoveFromPackage finds no entry to change.
ObjectPackage::~ObjectPackage() {
  if (!ownsObjects) return;
  for (int i = 0; i < entries.Size(); ++i) {
    Object* object = entries[i].object;
    if (!object) continue;
    // An object held by several entries goes once.
    for (int j = i; j < entries.Size(); ++j)
      if (entries[j].object == object) entries[j].object = nullptr;
    delete object;
  }
}

// Copies the pointers, not the objects, and leaves ownsObjects at its default of false, so that
// the copy does not delete what the original may own. The objects' package pointers are not
// changed.
ObjectPackage::ObjectPackage(const ObjectPackage& other)
    : names(other.names), entries(other.entries), nextNumber(other.nextNumber), path(other.path) {}

ObjectPackage& ObjectPackage::operator=(const ObjectPackage& other) {
  if (this == &other) return *this;
  names = other.names;
  entries = other.entries;
  nextNumber = other.nextNumber;
  path = other.path;
  ownsObjects = false;
  return *this;
}

bool ObjectPackage::ReadTable() {
  GFile* file = GFileMan.CreateFileReader(Text(path), "rb");
  if (!file) return false;
  TableReader reader(file);
  DynamicArray<String> readNames;
  DynamicArray<ObjectEntry> readEntries;
  bool ok = false;
  int32_t nameCount = 0, entryCount = 0;
  // Each name takes at least 4 bytes and the entry count 4 more.
  if (reader.Int32(nameCount) && nameCount >= 1 && nameCount <= (reader.Remaining() - 4) / 4) {
    // In a file of 100 bytes, 96 remain after the count, so at most (96 - 4) / 4 = 23 names get as
    // far as this allocation.
    readNames.Resize(nameCount);
    ok = true;
    for (int i = 0; i < nameCount && ok; ++i) ok = reader.Name(readNames[i]);
    // Each entry takes at least 12 bytes.
    ok = ok && reader.Int32(entryCount) && entryCount >= 0 && entryCount <= reader.Remaining() / 12;
    if (ok) readEntries.Clear(entryCount);
    for (int i = 0; i < entryCount && ok; ++i) {
      // Zeroed so that an external entry, which stores no offset, has offset 0, and a fresh entry
      // has no object and no references.
      ObjectEntry entry{};
      ok = reader.Int32(entry.external) && reader.Int32(entry.classIndex) &&
           reader.Int32(entry.instanceIndex) && entry.classIndex >= 0 &&
           entry.classIndex < nameCount && entry.instanceIndex >= 0 &&
           entry.instanceIndex < nameCount;
      // An entry with data here takes 20 bytes, an external one 12. The offset must leave 4 bytes
      // before the end, because an object's data begins with the int32 length of its name.
      if (ok && entry.external == 0)
        ok = reader.Int32(entry.reserved) && reader.Int32(entry.offset) && entry.offset >= 0 &&
             entry.offset <= reader.Size() - 4;
      if (ok) readEntries.Add(entry);
    }
  }
  GFileMan.Close(file);
  if (!ok) return false;
  names = static_cast<DynamicArray<String>&&>(readNames);
  entries = static_cast<DynamicArray<ObjectEntry>&&>(readEntries);
  // The stored package name gives way to one taken from the path. Slot 0 exists because a count
  // below 1 was refused.
  names[0] = String::BaseName(path);
  return true;
}

const String& ObjectPackage::NameAt(int32_t index) const {
  static const String none;
  return index >= 0 && index < names.Size() ? names[index] : none;
}

const char* ObjectPackage::GetName() const { return names.Size() ? Text(names[0]) : ""; }

String ObjectPackage::GetObjectName(int index) const {
  if (index < 0 || index >= entries.Size()) return String();
  return NameAt(entries[index].instanceIndex);
}

String ObjectPackage::GetEntryClassName(int index) const {
  if (index < 0 || index >= entries.Size()) return String();
  return NameAt(entries[index].classIndex);
}

Object* ObjectPackage::GetInstance(int index, const char* className) {
  if (index < 0 || index >= entries.Size()) return nullptr;
  ObjectEntry& entry = entries[index];
  if (entry.object) {
    // Counts requests only: no method of this class lowers the count or destroys an object because
    // of it.
    ++entry.referenceCount;
    return entry.object;
  }
  if (!entry.InThisPackage()) return nullptr;

  GFile* file = GFileMan.CreateFileReader(Text(path), "rb");
  if (!file) return nullptr;
  Object* object =
      ObjectFactory::GetInstance().Create(className ? String(className) : NameAt(entry.classIndex));
  bool loaded = false;
  if (object && file->Seek(entry.offset, 0) == 0) loaded = object->Load(file);
  GFileMan.Close(file);
  // One exit for a class the factory does not know, a failed seek and a failed Load. In the first
  // case object is null, and deleting null does nothing. The entry still has no object, so a later
  // request tries again.
  if (!loaded) {
    delete object;
    return nullptr;
  }
  object->package = this;
  // Load may have re-entered this package; look the entry up again.
  ObjectEntry& stored = entries[index];
  stored.object = object;
  ++stored.referenceCount;
  return object;
}

Object* ObjectPackage::GetInstance(const char* className, const char* instanceName,
                                   const char* classToCreate) {
  if (!className || !instanceName) return nullptr;
  // The search ends at the first match even when that entry gives null. className is compared with
  // the stored class, while classToCreate affects only what is built.
  for (int i = 0; i < entries.Size(); ++i) {
    if (std::strcmp(Text(NameAt(entries[i].instanceIndex)), instanceName) == 0 &&
        std::strcmp(Text(NameAt(entries[i].classIndex)), className) == 0)
      return GetInstance(i, classToCreate);
  }
  return nullptr;
}

int ObjectPackage::AddName(const String& text) {
  // New texts go at the end, and removing an entry leaves its names in place, so the indices other
  // entries hold keep their meaning.
  for (int i = 0; i < names.Size(); ++i)
    if (names[i] == text) return i;
  return names.Add(text);
}

Object* ObjectPackage::CreateObject(const char* className, const char* instanceName) {
  if (!className) return nullptr;
  Object* object = ObjectFactory::GetInstance().Create(className);
  if (!object) return nullptr;
  object->package = this;

  if (instanceName) {
    object->name = instanceName;
    for (int i = 0; i < entries.Size(); ++i) {
      ObjectEntry& entry = entries[i];
      if (!entry.InThisPackage() ||
          std::strcmp(Text(NameAt(entry.instanceIndex)), instanceName) != 0)
        continue;
      if (std::strcmp(Text(NameAt(entry.classIndex)), className) != 0) {
        delete object;
        return nullptr;
      }
      // The entry keeps its index and reference count, but offset 0 now marks it as having no
      // stored data. It points to the new object before the old one is destroyed, so a destructor
      // calling RemoveFromPackage cannot clear it.
      Object* previous = entry.object;
      entry.object = object;
      entry.reserved = 0;
      entry.offset = 0;
      if (previous != object) delete previous;
      return object;
    }
  } else {
    object->name = String::Sprintf("%s%d", className, nextNumber);
    if (nextNumber < INT_MAX) ++nextNumber;
  }

  ObjectEntry entry{};
  entry.object = object;
  entry.referenceCount = 1;
  entry.instanceIndex = AddName(object->name);
  // The class recorded is the one the object reports, which can differ from the name it was
  // created under.
  entry.classIndex = AddName(object->GetClassName());
  entries.Add(entry);
  return object;
}

void ObjectPackage::RemoveInstance(Object* object) {
  if (!object) return;
  for (int i = 0; i < entries.Size(); ++i)
    if (entries[i].object == object && entries[i].InThisPackage()) {
      // The entry itself stays, so one with stored data can be loaded again by a later
      // GetInstance, as a new object.
      entries[i].object = nullptr;
      return;
    }
}

// An object knows its package only by a forward declaration; what it asks of
// the package is defined here, beside the package.
void Object::RemoveFromPackage() {
  if (package) package->RemoveInstance(this);
}

void ObjectPackage::RemoveObject(Object* object) {
  if (!object) return;
  for (int i = 0; i < entries.Size(); ++i)
    if (entries[i].object == object && entries[i].InThisPackage()) {
      // Removes the entry even when it has stored data, which this package can then no longer load
      // through it. Indices callers kept may no longer fit.
      entries.Remove(i);
      break;
    }
  delete object;
}

void ObjectPackage::Delete(Object* object) {
  if (!object) return;
  for (int i = 0; i < entries.Size();) {
    ObjectEntry& entry = entries[i];
    if (entry.object != object || !entry.InThisPackage()) {
      ++i;
      continue;
    }
    // A non-zero offset means the object can be read from the file again, so the entry is worth
    // keeping.
    if (entry.offset != 0) {
      entry.object = nullptr;
      ++i;
    } else {
      // The index stays put, because another entry may now occupy this place and must be tested
      // too.
      entries.Remove(i);
    }
  }
  delete object;
}
