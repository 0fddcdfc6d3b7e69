// GFileManager's listings: what a folder holds that matches a wildcard
// pattern, real files first, then the entries of the packs mounted over that
// folder, each path once.
//
// Every listing takes a new find serial. A pack record whose found serial
// equals the listing's has been reported already, or is hidden by a real file
// of the same path. So a listing must run to its end before the next one
// starts on the same manager.
//
// Pack entries are matched by their full lower-case path against the
// lower-case pattern ('*' any run, '?' any one character): the text before
// the first '*' must start the path, the text after the last '*' must end it,
// and every run between two '*' must occur somewhere in the path, each on its
// own. Real files are matched by name, case-insensitively, with Windows'
// reading of a trailing ".*" (platform/files/DiskFiles.h).
#include <cstring>
#include <string>
#include <vector>

#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "platform/files/DiskFiles.h"

namespace {

struct FindRecord {
  String pattern;
  std::vector<disk::Entry> disk;
  size_t diskAt = 0;
  FIdx* current = nullptr;
  bool packPhase = false;
  std::string name;
};

FindRecord* Record(long handle) {
  return handle > 0 ? reinterpret_cast<FindRecord*>(handle) : nullptr;
}

bool SameChars(const char* text, const char* pattern, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (pattern[i] != '?' && pattern[i] != text[i]) return false;
  return true;
}

bool Occurs(const char* text, size_t textLength, const char* run, size_t runLength) {
  if (runLength > textLength) return false;
  for (size_t at = 0; at + runLength <= textLength; ++at)
    if (SameChars(text + at, run, runLength)) return true;
  return false;
}

bool MatchPackPath(const char* path, const char* pattern) {
  const size_t pathLength = std::strlen(path);
  const size_t patternLength = std::strlen(pattern);
  const char* first = std::strchr(pattern, '*');
  if (!first) return pathLength == patternLength && SameChars(path, pattern, pathLength);
  const size_t prefix = size_t(first - pattern);
  if (prefix > pathLength || !SameChars(path, pattern, prefix)) return false;
  const char* last = std::strrchr(pattern, '*');
  const size_t suffix = patternLength - size_t(last - pattern) - 1;
  if (suffix > pathLength || !SameChars(path + pathLength - suffix, last + 1, suffix)) return false;
  for (const char* run = first + 1; run < last;) {
    const char* stop = std::strchr(run, '*');
    if (!Occurs(path, pathLength, run, size_t(stop - run))) return false;
    run = stop + 1;
  }
  return true;
}

}  // namespace

long GFileManager::FF_Open(const char* pattern) {
  if (!pattern) return -1;
  ++findSerial;
  auto* record = new FindRecord;
  record->pattern = String(pattern);
  NormalizeSlashes(record->pattern);

  // The disk listing, with the pattern as given (the disk is searched
  // case-insensitively anyway).
  const std::string given = record->pattern.AsChar() ? record->pattern.AsChar() : "";
  const size_t slash = given.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : given.substr(0, slash + 1);
  const std::string namePattern = slash == std::string::npos ? given : given.substr(slash + 1);
  std::vector<disk::Entry> all;
  if (!namePattern.empty() && disk::List(folder.c_str(), all))
    for (disk::Entry& entry : all)
      if (disk::MatchName(entry.name.c_str(), namePattern.c_str())) record->disk.push_back(entry);
  record->pattern.ToLower();

  const long handle = reinterpret_cast<long>(record);
  if (!record->disk.empty()) {
    FF_MarkPackedFileAsFound(handle, record->disk[0].name.c_str());
    return handle;
  }
  record->packPhase = true;
  if (FF_Next(handle) <= 0) {
    delete record;
    return -1;
  }
  return handle;
}

long GFileManager::FF_Next(long handle) {
  FindRecord* record = Record(handle);
  if (!record) return 0;
  if (!record->packPhase) {
    if (++record->diskAt < record->disk.size()) {
      FF_MarkPackedFileAsFound(handle, record->disk[record->diskAt].name.c_str());
      return 1;
    }
    record->packPhase = true;
    record->current = nullptr;
  }
  if (!fileIndex) return -1;
  FIdx* entry = record->current ? record->current->next
                                : FolderHead(String::GetPath(record->pattern).AsChar());
  record->current = nullptr;
  for (; entry; entry = entry->next) {
    if (entry->foundSerial == findSerial) continue;
    String path = String(entry->pack->GetPath()) + entry->name;
    path.ToLower();
    if (!MatchPackPath(path.AsChar(), record->pattern.AsChar())) continue;
    record->current = entry;
    entry->foundSerial = findSerial;
    return 1;
  }
  return -1;
}

const char* GFileManager::FF_GetName(long handle) {
  FindRecord* record = Record(handle);
  if (!record) return nullptr;
  if (!record->packPhase)
    return record->diskAt < record->disk.size() ? record->disk[record->diskAt].name.c_str()
                                                : nullptr;
  if (!record->current) return nullptr;
  std::string name = record->current->name;
  if (!name.empty() && name.back() == '/') name.pop_back();
  const size_t slash = name.rfind('/');
  record->name = slash == std::string::npos ? name : name.substr(slash + 1);
  return record->name.c_str();
}

bool GFileManager::FF_IsDirectory(long handle) {
  FindRecord* record = Record(handle);
  if (!record) return false;
  if (!record->packPhase)
    return record->diskAt < record->disk.size() && record->disk[record->diskAt].isDirectory;
  if (!record->current) return false;
  const size_t length = std::strlen(record->current->name);
  return length && record->current->name[length - 1] == '/';
}

void GFileManager::FF_MarkPackedFileAsFound(long handle, const char* name) {
  FindRecord* record = Record(handle);
  if (!record || !name || !fileIndex) return;
  const char* pattern = record->pattern.AsChar();
  const char* slash = pattern ? std::strrchr(pattern, '/') : nullptr;
  if (!slash) return;
  String key = String(pattern, int(slash - pattern) + 1) + name;
  if (!record->packPhase && record->diskAt < record->disk.size() &&
      record->disk[record->diskAt].isDirectory)
    key += '/';
  key.ToLower();
  if (FIdx* entry = fileIndex->GetValue(key)) entry->foundSerial = findSerial;
}

void GFileManager::FF_Close(long handle) { delete Record(handle); }

void GFileManager::FindFiles(const char* pattern, DynamicArray<String>& out, unsigned long flags) {
  const long handle = FF_Open(pattern);
  if (handle == -1) return;
  do {
    const char* name = FF_GetName(handle);
    if (!name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (FF_IsDirectory(handle) ? (flags & 4) : (flags & 2)) out.Add(String(name));
  } while (FF_Next(handle) > 0);
  FF_Close(handle);
}
