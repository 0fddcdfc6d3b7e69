#include "core/objects/ObjectPackageWriter.h"

#include <climits>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/objects/Object.h"

namespace {

void PutInt(std::string& out, int32_t value) {
  const uint32_t u = uint32_t(value);
  for (int i = 0; i < 4; ++i) out.push_back(char((u >> (8 * i)) & 0xFF));
}

// A stored name: its length including the terminating zero, then the bytes;
// an empty name is the length 0 alone.
void PutName(std::string& out, const std::string& name) {
  if (name.empty()) {
    PutInt(out, 0);
    return;
  }
  PutInt(out, int32_t(name.size() + 1));
  out += name;
  out.push_back('\0');
}

// A file writes all of the bytes (1) or not (0), a memory file answers
// their count: either way above 0 is done.
bool WriteAll(GFile& file, const std::string& bytes) {
  return bytes.empty() || file.Write(bytes.data(), int(bytes.size())) > 0;
}

}  // namespace

ObjectPackageWriter::ObjectPackageWriter(const char* packageName)
    : names{packageName ? packageName : ""} {}

int32_t ObjectPackageWriter::NameIndex(const std::string& text) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return int32_t(i);
  names.push_back(text);
  return int32_t(names.size() - 1);
}

bool ObjectPackageWriter::Add(Object& object, const char* instanceName) {
  if (!instanceName || !*instanceName) return false;
  GMemFile stream;
  if (!stream.OpenGrowable("object", "", nullptr) || !object.Save(&stream)) return false;
  Entry entry;
  entry.data.assign(reinterpret_cast<const char*>(stream.GetPtr()), size_t(stream.GetSize()));
  entry.classIndex = NameIndex(object.GetClassName());
  entry.instanceIndex = NameIndex(instanceName);
  entries.push_back(std::move(entry));
  return true;
}

bool ObjectPackageWriter::Write(GFile& file) const {
  std::string table;
  PutInt(table, int32_t(names.size()));
  for (const std::string& name : names) PutName(table, name);
  PutInt(table, int32_t(entries.size()));
  // Every entry is stored here: external 0, class, instance, reserved,
  // offset (the data follow the table in entry order).
  size_t offset = table.size() + entries.size() * 20;
  for (const Entry& entry : entries) {
    if (offset > size_t(INT32_MAX)) return false;
    PutInt(table, 0);
    PutInt(table, entry.classIndex);
    PutInt(table, entry.instanceIndex);
    PutInt(table, 0);
    PutInt(table, int32_t(offset));
    offset += entry.data.size();
  }
  if (offset > size_t(INT32_MAX)) return false;
  if (!WriteAll(file, table)) return false;
  for (const Entry& entry : entries)
    if (!WriteAll(file, entry.data)) return false;
  return true;
}

bool ObjectPackageWriter::WriteFile(const char* path) const {
  GFile* file = GFileMan.CreateFileWriter(path, "wb");
  if (!file) return false;
  const bool written = Write(*file);
  return GFileMan.Close(file) && written;
}
