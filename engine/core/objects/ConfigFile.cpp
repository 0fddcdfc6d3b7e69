#include "core/objects/ConfigFile.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"

namespace {

const char kNoSection[] = "<null>";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* Text(const String& s) { return s.AsChar() ? s.AsChar() : ""; }

// One line without its line end. Text after a zero byte is ignored, as it
// would be by any C-string consumer of the line.
void ParseLine(ConfigFile& config, String& section, const char* line, size_t length) {
  const void* zero = std::memchr(line, 0, length);
  if (zero) length = size_t(static_cast<const char*>(zero) - line);
  size_t at = 0;
  while (at < length && IsBlank(line[at])) ++at;
  if (at == length) return;
  if (length - at >= 2 && line[at] == '/' && line[at + 1] == '/') return;

  if (line[at] == '[') {
    const size_t start = at + 1;
    size_t end = start;
    while (end < length && line[end] != ']') ++end;
    if (end > start) section = String(line + start, int(end - start)).ToLower();
    return;
  }

  const void* equals = std::memchr(line + at, '=', length - at);
  if (!equals) return;
  const size_t split = size_t(static_cast<const char*>(equals) - line);
  size_t keyEnd = split;
  while (keyEnd > at && IsBlank(line[keyEnd - 1])) --keyEnd;
  size_t valueStart = split + 1;
  while (valueStart < length && IsBlank(line[valueStart])) ++valueStart;
  size_t valueEnd = length;
  while (valueEnd > valueStart &&
         (IsBlank(line[valueEnd - 1]) || line[valueEnd - 1] == '\r' || line[valueEnd - 1] == '\n'))
    --valueEnd;
  if (keyEnd == at || valueEnd == valueStart) return;
  String key(line + at, int(keyEnd - at));
  String value(line + valueStart, int(valueEnd - valueStart));
  config.AddOption(section, key.ToLower(), value.ToLower());
}

}  // namespace

void ConfigFile::Parse(const char* text, size_t size) {
  String section(kNoSection);
  size_t start = 0;
  while (start < size) {
    size_t end = start;
    while (end < size && text[end] != '\n' && text[end] != '\r') ++end;
    ParseLine(*this, section, text + start, end - start);
    // CR LF, LF and a lone CR each end one line.
    if (end < size && text[end] == '\r') ++end;
    if (end < size && text[end] == '\n') ++end;
    start = end;
  }
}

int ConfigFile::Load(const String& name) {
  GFile* file = GFileMan.CreateFileReader(Text(name), "rb");
  if (!file) return 0;
  // Definition files are small: read the whole file, then parse it, so a
  // line of any length is read whole.
  DynamicArray<char> text;
  char chunk[4096];
  int n;
  while ((n = file->Read(chunk, int(sizeof chunk))) > 0) {
    const int at = text.Grow(n);
    std::memcpy(&text[at], chunk, size_t(n));
  }
  GFileMan.Close(file);
  Parse(text.Elements(), size_t(text.Size()));
  return 1;
}

const ConfigFile::Section* ConfigFile::FindSection(const String& name) const {
  const auto found = sectionIndex.find(Text(name));
  return found == sectionIndex.end() ? nullptr : &sections[found->second];
}

void ConfigFile::AddOption(const String& section, const String& key, const String& value) {
  const auto [place, added] = sectionIndex.try_emplace(Text(section), sections.Size());
  if (added) {
    Section fresh;
    fresh.name = section;
    sections.Add(fresh);
  }
  *sections[place->second].options.Insert(key) = value;
}

const char* ConfigFile::GetString(const char* section, const char* key) const {
  if (!key) return nullptr;
  const String wantedKey = String(key).ToLower();
  const Section* found = FindSection(String(section ? section : kNoSection).ToLower());
  if (!found) return nullptr;
  const String* value = found->options.Find(wantedKey);
  return value ? Text(*value) : nullptr;
}

int ConfigFile::GetInt(const char* section, const char* key) const {
  const char* text = GetString(section, key);
  if (!text) return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

int ConfigFile::Save(const String& name) const {
  std::FILE* file = std::fopen(Text(name), "wb");
  if (!file) return 0;
  bool ok = true;
  for (int i = 0; i < sections.Size(); ++i) {
    const Section& section = sections[i];
    ok = ok && std::fprintf(file, "[%s]\r\n", Text(section.name)) > 0;
    for (int e = 0; e < section.options.EntryCount(); ++e) {
      const auto& entry = section.options.EntryAt(e);
      ok = ok && std::fprintf(file, "%s = %s\r\n", Text(entry.key), Text(entry.value)) > 0;
    }
    ok = ok && std::fputs("\r\n", file) >= 0;
  }
  ok = (std::fclose(file) == 0) && ok;
  return ok ? 1 : 0;
}
