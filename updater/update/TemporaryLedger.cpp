#include "updater/update/TemporaryLedger.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

#include "updater/update/UpdateIndex.h"

namespace updater {
namespace {

// A list longer than this is not ours; what it names stays.
constexpr off_t kLargestList = 64 << 20;

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += size_t(wrote);
  }
  return true;
}

bool ReadAll(int fd, std::string& text) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestList) return false;
  text.resize(size_t(st.st_size));
  for (size_t done = 0; done < text.size();) {
    const ssize_t got = pread(fd, text.data() + done, text.size() - done, off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      text.resize(done);
      break;
    }
    done += size_t(got);
  }
  return true;
}

constexpr std::string_view kTemporaryMark = ".updating-";

// "<base>.updating-XXXXXX": a name TemporaryTemplate(base) gives mkstemp.
bool TemporaryOf(const std::string& name, std::string& base) {
  constexpr size_t kRandom = 6;
  const size_t suffix = kTemporaryMark.size() + kRandom;
  if (name.size() <= suffix ||
      name.compare(name.size() - suffix, kTemporaryMark.size(), kTemporaryMark) != 0)
    return false;
  for (size_t i = name.size() - kRandom; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return false;
  }
  base = name.substr(0, name.size() - suffix);
  return true;
}

// The names of our files that are not temporaries: a finished download
// ("<path>.tmp"), a backup link ("<path>.<size>.bak") and the index.
bool OwnFileName(const std::string& name) {
  const auto endsWith = [&](std::string_view end) {
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  return endsWith(".tmp") || endsWith(".bak") || name == kIndexFile;
}

// Removes name in folder when it is a file or a link (never a folder).
bool RemoveEntry(int folder, const char* name) {
  struct stat st;
  if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
  return unlinkat(folder, name, 0) == 0;
}

struct FolderNotes {
  std::set<std::string> files;        // removed by name
  std::set<std::string> temporaries;  // bases whose temporaries go
};

}  // namespace

std::string TemporaryTemplate(const std::string& target) {
  return target + std::string(kTemporaryMark) + "XXXXXX";
}

TemporaryLedger::~TemporaryLedger() {
  if (fd_ < 0) return;
  unlink(path_.c_str());
  close(fd_);  // the lock goes with the descriptor
}

bool TemporaryLedger::Open(const GameTree& tree) {
  path_ = tree.Base() + "/" + kLedgerFile;
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  std::string list;
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0 || !ReadAll(fd_, list) || ftruncate(fd_, 0) != 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  RemoveLeftovers(list, tree);
  return true;
}

void TemporaryLedger::Note(Kind kind, const std::string& path) {
  if (fd_ < 0 || path.empty() || path[0] != '/' || path.find('\n') != std::string::npos) return;
  const std::string line = std::string(1, kind) + " " + path + "\n";
  // The list is ours alone while it is locked: each note goes at its end.
  if (lseek(fd_, 0, SEEK_END) >= 0) WriteAll(fd_, line);
}

int TemporaryLedger::RemoveLeftovers(const std::string& list, const GameTree& tree) {
  // Grouped by folder, so each folder is read once however many notes it
  // has (an archive's entries are noted one by one).
  std::map<std::string, FolderNotes> folders;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    const std::string line = list.substr(at, end - at);
    at = end + 1;
    if (line.size() < 4 || line[1] != ' ' || line[2] != '/' || line.size() > PATH_MAX + 2)
      continue;
    const char kind = line[0];
    if (kind != kFile && kind != kTemporaries && kind != kBoth) continue;
    const size_t slash = line.rfind('/');
    const std::string folder = slash == 2 ? "/" : line.substr(2, slash - 2);
    const std::string name = line.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") continue;
    FolderNotes& notes = folders[folder];
    if (kind != kTemporaries && OwnFileName(name)) notes.files.insert(name);
    if (kind != kFile) notes.temporaries.insert(name);
  }

  int removed = 0;
  for (const auto& [folder, notes] : folders) {
    char* real = realpath(folder.c_str(), nullptr);
    const bool inside = real && tree.InsideRoot(real);
    const int fd = inside ? open(real, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    free(real);
    if (fd < 0) continue;
    for (const std::string& name : notes.files) removed += RemoveEntry(fd, name.c_str()) ? 1 : 0;
    if (notes.temporaries.empty()) {
      close(fd);
      continue;
    }
    // fdopendir takes the descriptor; a second one stays for the removals.
    const int listing = dup(fd);
    DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!entries && listing >= 0) close(listing);
    std::set<std::string> doomed;
    std::string base;
    while (entries) {
      const dirent* entry = readdir(entries);
      if (!entry) break;
      if (TemporaryOf(entry->d_name, base) && notes.temporaries.count(base))
        doomed.insert(entry->d_name);
    }
    if (entries) closedir(entries);
    for (const std::string& name : doomed) removed += RemoveEntry(fd, name.c_str()) ? 1 : 0;
    close(fd);
  }
  return removed;
}

}  // namespace updater
