#include "core/files/DataPath.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

const char* const kDefaultDataFolder = "../data/";
std::string gDataFolder = kDefaultDataFolder;

// Lower case, '/' separators, runs of '/' collapsed.
std::string Canonical(const char* path) {
  std::string out;
  for (const char* c = path; *c; ++c) {
    const char ch = *c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(*c)));
    if (ch == '/' && !out.empty() && out.back() == '/') continue;
    out += ch;
  }
  return out;
}

bool HasDotDot(const char* text) {
  const char* part = text;
  for (const char* c = text;; ++c) {
    if (*c == '/' || *c == '\\' || *c == 0) {
      if (c - part == 2 && part[0] == '.' && part[1] == '.') return true;
      if (*c == 0) return false;
      part = c + 1;
    }
  }
}

}  // namespace

bool PathStaysInside(const char* relative) {
  if (!relative || !relative[0] || relative[0] == '/' || relative[0] == '\\') return false;
  return !HasDotDot(relative);
}

bool IsInDataFolder(const char* path) {
  if (!path) return false;
  const std::string text = Canonical(path);
  const std::string root = Canonical(gDataFolder.c_str());
  // The folder itself, written without its final '/'.
  if (text.size() + 1 == root.size() && root.compare(0, text.size(), text) == 0) return true;
  if (text.compare(0, root.size(), root) != 0) return false;
  return !HasDotDot(text.c_str() + root.size());
}

const char* GetDataFolder() { return gDataFolder.c_str(); }

void SetDataFolder(const char* folder) {
  gDataFolder = folder && *folder ? folder : kDefaultDataFolder;
  if (gDataFolder.back() != '/' && gDataFolder.back() != '\\') gDataFolder += '/';
}
