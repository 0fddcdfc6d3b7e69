#include "updater/update/GamePaths.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace updater {
namespace {

bool RealPath(const std::string& path, std::string& out) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return false;
  out = real;
  free(real);
  return true;
}

std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool Fail(std::string* reason, const char* text) {
  if (reason) *reason = text;
  return false;
}

}  // namespace

bool GameTree::Open(const std::string& base) {
  if (!RealPath(base, base_)) return false;
  struct stat st;
  if (stat(base_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  root_ = Parent(base_);
  return true;
}

bool GameTree::InsideRoot(const std::string& real) const {
  if (real == root_) return true;
  if (root_ == "/") return !real.empty() && real[0] == '/';
  return real.size() > root_.size() && real.compare(0, root_.size(), root_) == 0 &&
         real[root_.size()] == '/';
}

bool GameTree::Resolve(std::string_view name, std::string& full, std::string* reason,
                       bool folder) const {
  if (name.empty()) return Fail(reason, "empty name");
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return Fail(reason, "control character in the name");
    if (c == '\\') return Fail(reason, "backslash in the name");
  }
  if (name[0] == '/') return Fail(reason, "absolute name");
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
    return Fail(reason, "drive letter in the name");
  if (name.back() == '/' && !folder) return Fail(reason, "the name is a folder");

  // Fold "." and ".." onto the base, lexically.
  std::vector<std::string_view> parts;
  const std::string joined = base_ + "/" + std::string(name);
  for (size_t start = 0; start <= joined.size();) {
    size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    const std::string_view part = std::string_view(joined).substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string normal;
  for (const std::string_view part : parts) (normal += '/') += part;
  if (normal.empty() || normal == root_ || !InsideRoot(normal))
    return Fail(reason, "the name leads outside the game folder");

  // The deepest existing part, links followed, must stay inside as well.
  std::string existing = normal;
  struct stat st;
  while (lstat(existing.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return Fail(reason, "the path cannot be examined");
    existing = Parent(existing);
  }
  std::string real;
  if (!RealPath(existing, real)) return Fail(reason, "a link on the path leads nowhere");
  if (!InsideRoot(real) || (existing == normal && real == root_))
    return Fail(reason, "a link on the path leads outside the game folder");
  full = normal;
  return true;
}

bool GameTree::MakeFolder(const std::string& full) const {
  if (mkdir(full.c_str(), 0755) != 0 && errno != EEXIST) return false;
  std::string real;
  struct stat st;
  return RealPath(full, real) && InsideRoot(real) && stat(real.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

bool GameTree::MakeParentFolders(const std::string& full) const {
  const std::string parent = Parent(full);
  if (parent.size() <= root_.size()) return InsideRoot(parent);
  struct stat st;
  if (stat(parent.c_str(), &st) == 0) {
    std::string real;
    return S_ISDIR(st.st_mode) && RealPath(parent, real) && InsideRoot(real);
  }
  return MakeParentFolders(parent) && MakeFolder(parent);
}

}  // namespace updater
