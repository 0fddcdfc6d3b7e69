/*
 * Decides whether a path stays below one configurable data folder, first by its text, then by the
 * real file tree. The text check compares canonical forms as prefixes; the disk check begins with
 * it, then compares real paths with links followed. Both read the shared folder text, which
 * SetDataFolder keeps non-empty and ending in a separator.
 */
#include "core/files/DataPath.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/files/DiskFiles.h"

namespace {

const char* const kDefaultDataFolder = "../data/";
std::string gDataFolder = kDefaultDataFolder;

// Lower case, '/' separators, runs of '/' collapsed.
std::string Canonical(const char* path) {
  std::string out;
  for (const char* c = path; *c; ++c) {
    const char ch = *c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(*c)));
    // Backslashes are already '/' here, so mixed runs collapse too: "..\Data\\Saves" becomes
    // "../data/saves".
    if (ch == '/' && !out.empty() && out.back() == '/') continue;
    out += ch;
  }
  return out;
}

// Counts only whole components: "a..b" and "..." pass, while "saves/.." is caught because the
// final zero also ends a component.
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

bool Refuse(std::string* reason, const char* why) {
  if (reason) *reason = why;
  return false;
}

// The folder above a path's last component ("" when there is none).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The real path ends inside the root's (or is it).
bool UnderRoot(const std::string& real, const std::string& root) {
  if (real == root) return true;
  if (root == "/") return true;
  // The separator test keeps out siblings that share the beginning: with root "/g/data",
  // "/g/database" has 'b' at index 7.
  return real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
         real[root.size()] == '/';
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
  // Only the text after the root is searched for "..", as the root itself may begin with one.
  if (text.compare(0, root.size(), root) != 0) return false;
  return !HasDotDot(text.c_str() + root.size());
}

bool IsInDataFolderOnDisk(const char* path, std::string* reason, bool replacing) {
  if (!IsInDataFolder(path)) return Refuse(reason, "the path leads out of the data folder");
  std::string folder = gDataFolder, rootOnDisk, root;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  if (!disk::Resolve(folder, rootOnDisk) || !disk::RealPath(rootOnDisk, root))
    return Refuse(reason, "the data folder is missing");
  std::string text(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // For "../data/a.sav" the folder is "../data", which passes; for "../data" it is "..", which is
  // refused.
  if (replacing && !IsInDataFolder(FolderOf(text).c_str()))
    return Refuse(reason, "the path names the data folder itself");
  if (replacing) text = FolderOf(text);
  // The deepest part that exists; the data folder itself at the latest.
  std::string existing;
  while (!text.empty() && !disk::Resolve(text, existing)) text = FolderOf(text);
  // For "../data/new/a.txt" with no folder "new" yet, the walk up stopped at "../data", so paths
  // still to be created can pass.
  std::string real;
  if (text.empty() || !disk::RealPath(existing, real))
    return Refuse(reason, "a link on the path leads nowhere");
  if (!UnderRoot(real, root))
    return Refuse(reason, "a link on the path leads out of the data folder");
  return true;
}

// The pointer holds only until the next SetDataFolder.
const char* GetDataFolder() { return gDataFolder.c_str(); }

void SetDataFolder(const char* folder) {
  gDataFolder = folder && *folder ? folder : kDefaultDataFolder;
  if (gDataFolder.back() != '/' && gDataFolder.back() != '\\') gDataFolder += '/';
}
