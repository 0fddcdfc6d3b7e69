/*
 * Turns untrusted relative names into absolute paths under one root and creates folders there.
 * Open must succeed first, since it sets the two real paths that the other methods compare
 * against. Resolve judges a name by its text and then by the links on disk, but changes nothing.
 * MakeFolders checks the links again while it walks, because the disk may have changed since
 * Resolve looked.
 */
#include "updater/update/GamePaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace updater {
namespace {

// With a null buffer realpath allocates the result, so it is freed here. On failure out keeps its
// old value.
bool RealPath(const std::string& path, std::string& out) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return false;
  out = real;
  free(real);
  return true;
}

// "/games/Bin" gives "/games"; "/games" and "/" both give "/", so repeated calls end at the top.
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
  // The general test below expects a slash right after the root's text, which fails for "/": in
  // "/data" the character at index 1 is "d".
  if (root_ == "/") return !real.empty() && real[0] == '/';
  // The slash check stops a sibling with the same beginning: with root "/games/river",
  // "/games/river2/a" is refused.
  return real.size() > root_.size() && real.compare(0, root_.size(), root_) == 0 &&
         real[root_.size()] == '/';
}

bool GameTree::Resolve(std::string_view name, std::string& full, std::string* reason,
                       bool folder) const {
  if (name.empty()) return Fail(reason, "empty name");
  for (const char c : name) {
    // Without the cast, bytes of UTF-8 letters would be negative where char is signed and would be
    // refused as control characters.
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
  // With base "/g/Bin" and name "../Data/a.pak" the parts become g, Data, a.pak, so the result is
  // "/g/Data/a.pak". The parts are views into joined, which must outlive them.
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
  // lstat also finds a link whose target is missing, so the climb stops at that link and RealPath
  // then refuses it. Other errors, such as a folder that may not be searched, refuse the name.
  while (lstat(existing.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return Fail(reason, "the path cannot be examined");
    existing = Parent(existing);
  }
  std::string real;
  if (!RealPath(existing, real)) return Fail(reason, "a link on the path leads nowhere");
  // A missing file directly below the root leaves existing at the root, which is fine. Only a
  // complete path that itself links to the root is refused.
  if (!InsideRoot(real) || (existing == normal && real == root_))
    return Fail(reason, "a link on the path leads outside the game folder");
  // The caller gets the path with its links unresolved.
  full = normal;
  return true;
}

bool GameTree::MakeFolder(const std::string& full) const { return MakeFolders(full, true); }

bool GameTree::MakeParentFolders(const std::string& full) const {
  return MakeFolders(full, false);
}

bool GameTree::MakeFolders(const std::string& full, bool includingLast) const {
  if (full.size() <= root_.size() || full.compare(0, root_.size(), root_) != 0 ||
      (root_ != "/" && full[root_.size()] != '/'))
    return false;
  std::vector<std::string_view> parts;
  const std::string_view rest = std::string_view(full).substr(root_.size());
  for (size_t start = 0; start < rest.size();) {
    size_t slash = rest.find('/', start);
    if (slash == std::string_view::npos) slash = rest.size();
    if (slash > start) parts.push_back(rest.substr(start, slash - start));
    start = slash + 1;
  }
  if (!includingLast && !parts.empty()) parts.pop_back();

  // One descriptor per level: each step looks up one name in the folder
  // above it, never the whole path again.
  int folder = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string real = root_;  // the real path of folder
  for (const std::string_view view : parts) {
    if (folder < 0) return false;
    const std::string part(view);
    // EEXIST says only that the name is taken, perhaps by a file; the openat below decides whether
    // it is a folder.
    if (mkdirat(folder, part.c_str(), 0755) != 0 && errno != EEXIST) {
      close(folder);
      return false;
    }
    if (real.back() != '/') real += '/';
    real += part;
    // O_NOFOLLOW makes a link fail here, so it reaches the check against the root.
    int next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // A symbolic link is followed only to a folder inside the root.
      struct stat st;
      std::string target;
      if (fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
          RealPath(real, target) && InsideRoot(target)) {
        next = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Later levels must be built on the link's target, or a second link would be resolved from
        // the wrong place.
        real = target;
      }
    }
    // The parent is closed even when next is -1; the test at the loop's top or after the loop then
    // reports the failure.
    close(folder);
    folder = next;
  }
  if (folder < 0) return false;
  close(folder);
  return true;
}

}  // namespace updater
