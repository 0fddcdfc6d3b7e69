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
// Everything lives in a few flat arrays: the texts (zero-terminated) in one
// buffer, the sections and the options in one array each, and two open
// hash tables, sections by name and options by section and key (the newest
// option of a key). Reading a file therefore allocates a few growing blocks
// however many sections it has, and takes time in step with its length.
//
// File as written (every line ends in CR LF, whatever the platform):
//   [section]            one line per section, in the order first seen
//   key = value          one line per option, in insertion order
//   (empty line)         after each section

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/base/String.h"

class ConfigFile {
 public:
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
  // A text in `texts`: its offset and length (a zero follows it).
  struct Text {
    size_t at = 0;
    size_t length = 0;
  };
  struct Section {
    Text name;
    uint32_t hash = 0;
    // Its options in insertion order (indices into `options`; -1 none).
    int32_t first = -1;
    int32_t last = -1;
  };
  struct Option {
    Text key;
    Text value;
    int32_t section = 0;
    uint32_t hash = 0;
    int32_t nextInSection = -1;
  };

  // Appends a text, lower-cased when asked, and its zero.
  Text Store(const char* text, size_t length, bool lower);
  std::string_view View(Text text) const { return {texts.data() + text.at, text.length}; }
  // The section of that name, made when new; -1 only from FindSection.
  int FindSection(std::string_view name, uint32_t hash) const;
  int SectionFor(const char* name, size_t length, bool lower);
  // Adds the option whose key and value texts are stored already.
  void AddStored(int section, Text key, Text value);
  void GrowSections();
  void GrowOptions();
  // The slot in `optionSlots` of this section's key: its option, or empty.
  size_t OptionSlot(int section, std::string_view key, uint32_t hash) const;

  std::vector<char> texts;
  std::vector<Section> sections;  // in the order first seen: Save's order
  std::vector<Option> options;
  // Open addressing with linear probing, a power of two in size, at most
  // half full: index + 1 of a section / of the newest option of a key, 0
  // for an empty slot.
  std::vector<int32_t> sectionSlots;
  std::vector<int32_t> optionSlots;
  size_t distinctKeys = 0;
};
