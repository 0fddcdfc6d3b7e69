/*
 * Reads, looks up and writes sectioned key and value texts. Load gathers a whole file and hands it
 * to Parse, which stores each option's texts and links it in through AddStored; AddOption takes
 * the same path without lower-casing. Each option sits both in its section's chain, which Save
 * walks, and, if it is the newest of its key, in the hash table GetString probes. Entries refer to
 * one another by index and to texts by offset, because the arrays move as they grow. Both tables
 * must grow before an insertion, never after the slot is chosen.
 */
#include "core/objects/ConfigFile.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"

namespace {

// Already lower case, so it can be compared with stored names without folding.
constexpr char kNoSection[] = "<null>";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// FNV-1a: texts here are short, and the tables keep the hash beside each
// entry, so it is computed once per text.
uint32_t Hash(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (const char c : text) hash = (hash ^ uint8_t(c)) * 16777619u;
  return hash;
}

// Mixes the section in, so that a key used in many sections does not start every probe at the same
// slot.
uint32_t KeyHash(int section, uint32_t keyHash) {
  return keyHash ^ (uint32_t(section) * 0x9E3779B9u);
}

// A lower-case copy for lookups (short texts stay on the stack).
std::string_view Lowered(const char* text, std::string& storage) {
  // The returned view points into storage, which must outlive it and stay unchanged.
  storage.assign(text);
  for (char& c : storage) c = Lower(c);
  return storage;
}

}  // namespace

// Returns an offset, since the resize may move the buffer. For the same reason text must not point
// into texts itself.
ConfigFile::Text ConfigFile::Store(const char* text, size_t length, bool lower) {
  const Text stored{texts.size(), length};
  texts.resize(texts.size() + length + 1);
  char* out = texts.data() + stored.at;
  if (lower) {
    for (size_t i = 0; i < length; ++i) out[i] = Lower(text[i]);
  } else {
    std::memcpy(out, text, length);
  }
  out[length] = '\0';
  return stored;
}

int ConfigFile::FindSection(std::string_view name, uint32_t hash) const {
  // An empty table has no valid mask. Otherwise the probe ends, because at least half the slots
  // are empty.
  if (sectionSlots.empty()) return -1;
  const size_t mask = sectionSlots.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const int32_t entry = sectionSlots[slot];
    if (entry == 0) return -1;
    const Section& section = sections[size_t(entry - 1)];
    if (section.hash == hash && View(section.name) == name) return entry - 1;
  }
}

// Doubles the table and seats every section again, as the mask has changed. Names need no
// comparing here: SectionFor adds one only after FindSection has missed it.
void ConfigFile::GrowSections() {
  const size_t size = sectionSlots.empty() ? 16 : sectionSlots.size() * 2;
  sectionSlots.assign(size, 0);
  for (size_t i = 0; i < sections.size(); ++i) {
    size_t slot = sections[i].hash & (size - 1);
    while (sectionSlots[slot]) slot = (slot + 1) & (size - 1);
    sectionSlots[slot] = int32_t(i + 1);
  }
}

int ConfigFile::SectionFor(const char* name, size_t length, bool lower) {
  std::string lowered;
  std::string_view wanted(name, length);
  if (lower) {
    lowered.assign(name, length);
    for (char& c : lowered) c = Lower(c);
    wanted = lowered;
  }
  const uint32_t hash = Hash(wanted);
  const int found = FindSection(wanted, hash);
  if (found >= 0) return found;
  // Keeps the table at most half full: 16 slots hold 8 sections, and the ninth makes 18 > 16 and
  // grows it to 32. The slot is searched for only afterwards, with the new mask.
  if ((sections.size() + 1) * 2 > sectionSlots.size()) GrowSections();
  Section section;
  section.name = Store(wanted.data(), wanted.size(), false);
  section.hash = hash;
  sections.push_back(section);
  const size_t mask = sectionSlots.size() - 1;
  size_t slot = hash & mask;
  while (sectionSlots[slot]) slot = (slot + 1) & mask;
  // The size after the push is the new index + 1, leaving 0 to mean an empty slot.
  sectionSlots[slot] = int32_t(sections.size());
  return int(sections.size() - 1);
}

// Returns either the slot holding the key or the empty one where it belongs, so lookup and
// insertion share it. The table must not be empty, or the mask would be meaningless.
size_t ConfigFile::OptionSlot(int section, std::string_view key, uint32_t hash) const {
  const size_t mask = optionSlots.size() - 1;
  for (size_t slot = KeyHash(section, hash) & mask;; slot = (slot + 1) & mask) {
    const int32_t entry = optionSlots[slot];
    if (entry == 0) return slot;
    const Option& option = options[size_t(entry - 1)];
    if (option.hash == hash && option.section == section && View(option.key) == key) return slot;
  }
}

void ConfigFile::GrowOptions() {
  const size_t size = optionSlots.empty() ? 16 : optionSlots.size() * 2;
  optionSlots.assign(size, 0);
  // In insertion order, so the newest option of a key ends in its slot.
  for (size_t i = 0; i < options.size(); ++i) {
    const Option& option = options[i];
    optionSlots[OptionSlot(option.section, View(option.key), option.hash)] = int32_t(i + 1);
  }
}

void ConfigFile::AddStored(int section, Text key, Text value) {
  // Counts distinct keys rather than options, since repeated keys share one slot. Growing must
  // come first: it would invalidate the slot reference taken below.
  if ((distinctKeys + 1) * 2 > optionSlots.size()) GrowOptions();
  Option option;
  option.key = key;
  option.value = value;
  option.section = section;
  option.hash = Hash(View(key));
  const int32_t index = int32_t(options.size());
  options.push_back(option);
  // Appends to the section's chain through its last index, so insertion order is kept without
  // walking the chain.
  Section& owner = sections[size_t(section)];
  if (owner.last >= 0)
    options[size_t(owner.last)].nextInSection = index;
  else
    owner.first = index;
  owner.last = index;
  int32_t& slot = optionSlots[OptionSlot(section, View(key), option.hash)];
  // A filled slot means the key was there already: the newer option takes over the slot, while the
  // older stays in the chain for Save.
  if (slot == 0) ++distinctKeys;
  slot = index + 1;
}

void ConfigFile::Parse(const char* text, size_t size) {
  // Lower-cased texts with their zeros never take more room than the lines
  // they came from.
  texts.reserve(texts.size() + size + 2);
  // A section is made by its first option: a section line alone adds
  // nothing. Until then its name is read from the text.
  int section = -1;
  const char* pendingName = kNoSection;
  size_t pendingLength = sizeof kNoSection - 1;
  bool pendingLower = false;
  size_t start = 0;
  while (start < size) {
    size_t end = start;
    while (end < size && text[end] != '\n' && text[end] != '\r') ++end;
    // One line without its line end. Text after a zero byte is ignored, as
    // it would be by any C-string consumer of the line.
    const char* line = text + start;
    size_t length = end - start;
    // Only the length is cut; start still moves on from the real line end, so the following lines
    // are read as usual.
    if (const void* zero = std::memchr(line, 0, length))
      length = size_t(static_cast<const char*>(zero) - line);
    // CR LF, LF and a lone CR each end one line.
    if (end < size && text[end] == '\r') ++end;
    if (end < size && text[end] == '\n') ++end;
    start = end;

    size_t at = 0;
    while (at < length && IsBlank(line[at])) ++at;
    if (at == length) continue;
    // Recognised only at the start of a line; after a value, the slashes are part of the value.
    if (length - at >= 2 && line[at] == '/' && line[at + 1] == '/') continue;
    if (line[at] == '[') {
      const size_t nameStart = at + 1;
      size_t nameEnd = nameStart;
      while (nameEnd < length && line[nameEnd] != ']') ++nameEnd;
      // An empty name leaves the current section in force. Without a closing bracket the name runs
      // to the end of the line, and text after the bracket is ignored.
      if (nameEnd > nameStart) {
        // Forces the next option to resolve the name. A section named again is found by
        // SectionFor, so its options join the earlier ones.
        section = -1;
        pendingName = line + nameStart;
        pendingLength = nameEnd - nameStart;
        pendingLower = true;
      }
      continue;
    }
    // The first equals sign splits the line, so "a = b = c" gives key "a" and value "b = c".
    const void* equals = std::memchr(line + at, '=', length - at);
    if (!equals) continue;
    const size_t split = size_t(static_cast<const char*>(equals) - line);
    size_t keyEnd = split;
    while (keyEnd > at && IsBlank(line[keyEnd - 1])) --keyEnd;
    size_t valueStart = split + 1;
    while (valueStart < length && IsBlank(line[valueStart])) ++valueStart;
    // For "Size = 10" split is 5, keyEnd 4, valueStart 7 and valueEnd 9, which stores "size" and
    // "10".
    size_t valueEnd = length;
    while (valueEnd > valueStart && IsBlank(line[valueEnd - 1])) --valueEnd;
    // An option without a key or a value is dropped, so looking it up gives null.
    if (keyEnd == at || valueEnd == valueStart) continue;
    if (section < 0) section = SectionFor(pendingName, pendingLength, pendingLower);
    const Text key = Store(line + at, keyEnd - at, true);
    const Text value = Store(line + valueStart, valueEnd - valueStart, true);
    AddStored(section, key, value);
  }
}

int ConfigFile::Load(const String& name) {
  GFile* file = GFileMan.CreateFileReader(name.AsChar() ? name.AsChar() : "", "rb");
  if (!file) return 0;
  // Definition files are small: read the whole file, then parse it, so a
  // line of any length is read whole.
  std::vector<char> text;
  char chunk[4096];
  int n;
  while ((n = file->Read(chunk, int(sizeof chunk))) > 0) text.insert(text.end(), chunk, chunk + n);
  GFileMan.Close(file);
  Parse(text.data(), text.size());
  return 1;
}

// GetString lower-cases what it looks for, so an entry meant to be found by it must be given here
// in lower case.
void ConfigFile::AddOption(const String& section, const String& key, const String& value) {
  const char* name = section.AsChar() ? section.AsChar() : "";
  const int owner = SectionFor(name, std::strlen(name), false);
  const char* keyText = key.AsChar() ? key.AsChar() : "";
  const char* valueText = value.AsChar() ? value.AsChar() : "";
  const Text storedKey = Store(keyText, std::strlen(keyText), false);
  const Text storedValue = Store(valueText, std::strlen(valueText), false);
  AddStored(owner, storedKey, storedValue);
}

const char* ConfigFile::GetString(const char* section, const char* key) const {
  // OptionSlot needs a table that is not empty.
  if (!key || optionSlots.empty()) return nullptr;
  std::string sectionStorage, keyStorage;
  const std::string_view wantedSection = Lowered(section ? section : kNoSection, sectionStorage);
  const int found = FindSection(wantedSection, Hash(wantedSection));
  if (found < 0) return nullptr;
  const std::string_view wantedKey = Lowered(key, keyStorage);
  const int32_t entry = optionSlots[OptionSlot(found, wantedKey, Hash(wantedKey))];
  return entry ? texts.data() + options[size_t(entry - 1)].value.at : nullptr;
}

int ConfigFile::GetInt(const char* section, const char* key) const {
  const char* text = GetString(section, key);
  if (!text) return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  int64_t value = 0;
  // Stops at the first character that is not a digit: "12.5" gives 12.
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Holding the value one past INT_MAX keeps the next multiplication within 64 bits and still
    // lets a minus sign reach INT_MIN. With 32-bit int, "-3000000000" is held at 2147483648 and
    // returns INT_MIN.
    if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

int ConfigFile::Save(const String& name) const {
  // Binary mode, so that the CR LF written below is not translated again on Windows.
  std::FILE* file = std::fopen(name.AsChar() ? name.AsChar() : "", "wb");
  if (!file) return 0;
  bool ok = true;
  for (const Section& section : sections) {
    // Keys from before any section line are written under "[<null>]", which Parse reads back to
    // the same section. After a failed write, ok skips the rest.
    ok = ok && std::fprintf(file, "[%s]\r\n", texts.data() + section.name.at) > 0;
    for (int32_t i = section.first; i >= 0; i = options[size_t(i)].nextInSection) {
      const Option& option = options[size_t(i)];
      ok = ok && std::fprintf(file, "%s = %s\r\n", texts.data() + option.key.at,
                              texts.data() + option.value.at) > 0;
    }
    ok = ok && std::fputs("\r\n", file) >= 0;
  }
  // fclose stands first so that it runs even after a failure; it also flushes buffered output, so
  // its own result counts.
  ok = (std::fclose(file) == 0) && ok;
  return ok ? 1 : 0;
}
