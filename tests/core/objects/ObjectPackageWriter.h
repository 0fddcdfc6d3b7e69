#pragma once
// Test-side writer of object packages: builds the bytes of a package file in
// the layout ObjectPackage reads (see core/objects/ObjectPackage.h), so fixtures are
// made at test time instead of being committed as binaries. Also helpers to
// write raw bytes to disk for hostile-package cases.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace objpack {

struct Item {
  std::string className;
  std::string instanceName;
  bool external = false;
  std::string data;  // the object's stored bytes, its Object part first
};

inline void PutInt(std::string& out, int32_t value) {
  const uint32_t u = uint32_t(value);
  for (int i = 0; i < 4; ++i) out.push_back(char((u >> (8 * i)) & 0xFF));
}

// A stored name: int32 count including the zero, then the bytes; an empty
// name is the int32 0 alone.
inline std::string StoredName(const std::string& name) {
  std::string out;
  if (name.empty()) {
    PutInt(out, 0);
    return out;
  }
  PutInt(out, int32_t(name.size() + 1));
  out += name;
  out.push_back('\0');
  return out;
}

inline std::string Build(const std::string& packageName, const std::vector<Item>& items) {
  std::vector<std::string> names{packageName};
  const auto indexOf = [&names](const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return int32_t(i);
    names.push_back(name);
    return int32_t(names.size() - 1);
  };
  std::vector<int32_t> classIndex, instanceIndex;
  for (const Item& item : items) {
    classIndex.push_back(indexOf(item.className));
    instanceIndex.push_back(indexOf(item.instanceName));
  }

  std::string table;
  PutInt(table, int32_t(names.size()));
  for (const std::string& name : names) table += StoredName(name);
  size_t tableSize = table.size() + 4;
  for (const Item& item : items) tableSize += item.external ? 12 : 20;

  PutInt(table, int32_t(items.size()));
  std::string data;
  for (size_t i = 0; i < items.size(); ++i) {
    PutInt(table, items[i].external ? 1 : 0);
    PutInt(table, classIndex[i]);
    PutInt(table, instanceIndex[i]);
    if (items[i].external) continue;
    PutInt(table, 0);
    PutInt(table, int32_t(tableSize + data.size()));
    data += items[i].data;
  }
  return table + data;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return (std::fclose(file) == 0) && ok;
}

}  // namespace objpack
