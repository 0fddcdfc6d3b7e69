#pragma once
// ConfigFile: the engine's definition files (decals, emitters, trails,
// ragdolls): sections in square brackets and "key = value" lines.
//
// Reading goes through the file manager (so files may lie in packs) and adds
// to what the configuration already holds; writing goes straight to disk.
// Section names, keys and values read from a file are lower-cased (ASCII
// only). Keys before the first section line belong to the section "<null>".
// A key added twice is kept twice: lookups find the newer one, Save writes
// both. Malformed lines are skipped silently; lines have no length limit.
//
// The configuration owns its sections; texts returned by GetString stay
// valid until the configuration is changed or destroyed. Copies are deep.
// Sections are found through an index by name and options through each
// section's hash map, so reading a file takes time in step with its length
// however many sections it has.
//
// File as written (every line ends in CR LF, whatever the platform):
//   [section]            one line per section, in the order first seen
//   key = value          one line per option, in insertion order
//   (empty line)         after each section

#include <cstddef>
#include <string>
#include <unordered_map>

#include "core/base/DynamicArray.h"
#include "core/base/HashMap.h"
#include "core/base/String.h"

class ConfigFile {
 public:
  struct Section {
    String name;
    HashMap<String> options;
  };

  ConfigFile() = default;
  ConfigFile(const ConfigFile& other) = default;
  ConfigFile& operator=(const ConfigFile& other) = default;
  ~ConfigFile() = default;

  // 1 when the file was opened (and parsed), 0 when it was not found.
  int Load(const String& name);
  // 1 on success, 0 when the file cannot be created or written.
  int Save(const String& name) const;

  // section may be null (the keys before any section line). Null when the
  // key is null or absent.
  const char* GetString(const char* section, const char* key) const;
  // The value as a decimal integer (leading blanks, a sign, digits; 0 when
  // there are none or the key is absent; out of range values saturate).
  int GetInt(const char* section, const char* key) const;
  // No case folding here: the section is matched exactly, created when new.
  void AddOption(const String& section, const String& key, const String& value);

  // Parses text as the contents of a file (what Load does once the file is
  // read); adds to what the configuration holds.
  void Parse(const char* text, size_t size);

 private:
  const Section* FindSection(const String& name) const;

  // In the order first seen, which is the order Save writes.
  DynamicArray<Section> sections;
  // Section name to its place in sections. The engine's HashMap has a fixed
  // number of buckets, so its lookups would still grow with the count.
  std::unordered_map<std::string, int> sectionIndex;
};
