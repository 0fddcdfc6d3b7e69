#include "platform/files/DiskFiles.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/files/ChangeJournal.h"

namespace disk {
namespace {

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

std::string LowerCopy(const std::string& text) {
  std::string out(text);
  for (char& c : out) c = FoldCase(c);
  return out;
}

int CompareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(FoldCase(a[i]));
    const unsigned char cb = static_cast<unsigned char>(FoldCase(b[i]));
    if (ca != cb) return int(ca) - int(cb);
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// A listing younger than this after the folder's last change may have missed
// an entry created in the same tick of the file-system clock.
constexpr int64_t kRacyWindowNs = 100 * 1000000LL;
constexpr size_t kMaxCachedFolders = 1024;
constexpr size_t kMaxKnownMissing = 4096;

// What identifies a folder's contents: when none of these changed, no entry
// was added, removed or renamed in it.
struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t modified = 0;
  int64_t changed = 0;

  explicit FolderId(const struct stat& st)
      : device(st.st_dev),
        inode(st.st_ino),
        modified(Nanoseconds(st.st_mtim)),
        changed(Nanoseconds(st.st_ctim)) {}
  FolderId() = default;
  bool operator==(const FolderId&) const = default;
};

// Watches that stand for a folder's listing: the folder itself (its entries
// and itself) and every folder on its path as written (themselves), so that
// neither a new entry nor a folder on the way renamed or replaced goes
// unseen. A relative path also depends on the working directory, which no
// event reports: its identity is kept and compared. Not armed when the
// journal is unavailable or a component is a symbolic link (replacing a link
// is reported only in the folder holding it); then stat decides as before.
struct Watches {
  std::vector<int> ids;
  uint64_t since = 0;
  bool armed = false;
  bool relative = false;
  dev_t cwdDevice = 0;
  ino_t cwdInode = 0;
};

Watches Arm(const std::string& folder) {
  Watches out;
  ChangeJournal& journal = ChangeJournal::Instance();
  if (folder.empty() || !journal.Available()) return out;
  struct stat st;
  out.relative = folder[0] != '/';
  if (out.relative) {
    if (stat(".", &st) != 0) return out;
    out.cwdDevice = st.st_dev;
    out.cwdInode = st.st_ino;
  }
  std::vector<std::string> steps{out.relative ? "." : "/"};
  for (size_t i = 1; i <= folder.size(); ++i)
    if (i == folder.size() || folder[i] == '/') steps.push_back(folder.substr(0, i));
  for (size_t i = 0; i < steps.size(); ++i) {
    if (lstat(steps[i].c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return out;
    const bool last = i + 1 == steps.size();
    const int id =
        journal.Watch(steps[i].c_str(),
                      last ? ChangeJournal::kEntries | ChangeJournal::kSelf : ChangeJournal::kSelf);
    if (id < 0) return out;
    out.ids.push_back(id);
  }
  out.since = journal.Drain();
  out.armed = true;
  return out;
}

// The working folder's identity, read once an operation (a Batch) on this
// thread. False when it cannot be read.
bool WorkingFolder(dev_t& device, ino_t& inode) {
  thread_local uint64_t batch = 0;
  thread_local struct stat known {};
  thread_local bool knownOk = false;
  const uint64_t now = ChangeJournal::Batch::Current();
  if (now == 0 || now != batch) {
    knownOk = stat(".", &known) == 0;
    batch = now;
  }
  device = known.st_dev;
  inode = known.st_ino;
  return knownOk;
}

// True when nothing the watches stand for changed since they were armed.
bool StillHolds(const Watches& watches) {
  if (!watches.armed) return false;
  if (watches.relative) {
    dev_t device;
    ino_t inode;
    if (!WorkingFolder(device, inode) || device != watches.cwdDevice || inode != watches.cwdInode)
      return false;
  }
  return ChangeJournal::Instance().Unchanged(watches.ids.data(), watches.ids.size(), watches.since);
}

// A trusted listing of folder (as it was when identified by id) lacks the
// next component of a path: nothing below that component exists. Shared, so
// handing a proof on costs no copy.
struct ProofData {
  std::string folder;
  FolderId id;
  Watches watches;
};
using Proof = std::shared_ptr<const ProofData>;

// What a path's resolution rests on: the watches of every listing (and of
// every folder resolved before) that answered. While none of them reports a
// change, the answer stands; a listing without watches makes it uncertain.
struct Certificate {
  bool watched = true;
  std::vector<int> ids;

  void Add(const Watches& watches) {
    if (!watches.armed) {
      watched = false;
      return;
    }
    ids.insert(ids.end(), watches.ids.begin(), watches.ids.end());
  }
  void Add(const Certificate& other) {
    watched = watched && other.watched;
    ids.insert(ids.end(), other.ids.begin(), other.ids.end());
  }
};

struct Listing {
  FolderId id;
  bool trusted = false;
  Watches watches;
  std::unordered_map<std::string, std::string> byLowerName;
};

// Look-ups by a piece of a path without making a string of it.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

enum class Lookup { Found, Missing, Unknown };

// File systems whose folders change their modification time whenever an
// entry is added, removed or renamed. Listings of others (/proc, network
// and fuse mounts) are never trusted: they are read again on every look-up.
bool KeepsFolderTimes(int fd) {
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x01021994:  // tmpfs
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0xF2F52010:  // f2fs
    case 0x794C7630:  // overlayfs
      return true;
    default:
      return false;
  }
}

// Every name of dir but "." and "..", by its lower-cased form.
void ReadNames(DIR* dir, std::unordered_map<std::string, std::string>& byLowerName) {
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string& slot = byLowerName[LowerCopy(name)];
    // Several names that differ only in case: the smallest in byte order.
    if (slot.empty() || name < slot) slot = name;
  }
}

class ListingCache;
ListingCache& Cache();

class ListingCache {
 public:
  // The name on disk that equals leaf case-insensitively, in folder (known to
  // exist with the stat given; with none, a folder known to exist whose
  // watched listing needs no stat while it holds). Missing fills proof when
  // the listing is trusted; Unknown when the folder cannot be read. The
  // listing's watches join cert, when one is kept.
  Lookup Find(const std::string& folder, const struct stat* st, const std::string& leaf,
              std::string& actual, Proof& proof, Certificate* cert) {
    const std::string key = LowerCopy(leaf);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = folders_.find(folder);
    const bool held = it != folders_.end() && it->second.trusted &&
                      it->second.watches.armed && StillHolds(it->second.watches);
    FolderId id;
    if (st) {
      id = FolderId(*st);
    } else if (held) {
      id = it->second.id;
    } else {
      struct stat own;
      if (stat(folder.c_str(), &own) != 0 || !S_ISDIR(own.st_mode)) return Lookup::Unknown;
      id = FolderId(own);
    }
    // A listing whose watches saw a change is read again (and re-armed), so
    // the proofs it gives are not dropped on their first check.
    if (it == folders_.end() || !it->second.trusted || !(it->second.id == id) ||
        (it->second.watches.armed && !held)) {
      if (folders_.size() >= kMaxCachedFolders) folders_.clear();
      Listing fresh;
      if (!Read(folder, id, fresh)) return Lookup::Unknown;
      it = folders_.insert_or_assign(folder, std::move(fresh)).first;
    }
    if (cert) {
      if (it->second.trusted) cert->Add(it->second.watches);
      else cert->watched = false;
    }
    auto found = it->second.byLowerName.find(key);
    if (found != it->second.byLowerName.end()) {
      actual = found->second;
      return Lookup::Found;
    }
    if (it->second.trusted)
      proof = std::make_shared<const ProofData>(ProofData{folder, id, it->second.watches});
    return Lookup::Missing;
  }

  // True when a proof that folder is missing still holds: one read of the
  // change journal when the proof's watches are armed, else one stat of the
  // folder the proof stands on.
  bool KnownMissing(std::string_view folder, Proof& proof) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = missing_.find(folder);
      if (it == missing_.end()) return false;
      proof = it->second;
    }
    bool holds;
    if (proof->watches.armed) {
      holds = StillHolds(proof->watches);
    } else {
      struct stat st;
      holds = stat(proof->folder.c_str(), &st) == 0 && FolderId(st) == proof->id;
    }
    if (holds) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = missing_.find(folder); it != missing_.end()) missing_.erase(it);
    proof.reset();
    return false;
  }

  void RememberMissing(const std::string& folder, const Proof& proof) {
    if (!proof) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (missing_.size() >= kMaxKnownMissing) missing_.clear();
    missing_[folder] = proof;
  }

  // Where a folder written in another case was found on disk, while nothing
  // its look-up rested on changed since: one read of the change journal
  // (and a stat of the working folder for a relative path) instead of a
  // look-up a component. Its watches join cert, when one is kept.
  bool KnownFolder(std::string_view folder, std::string& onDisk, Certificate* cert) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = resolved_.find(folder);
    if (it == resolved_.end()) return false;
    if (StillHolds(it->second.watches)) {
      onDisk = it->second.onDisk;
      if (cert) cert->Add(it->second.watches);
      return true;
    }
    resolved_.erase(it);
    return false;
  }

  // folder was found on disk as onDisk by a look-up that began with the
  // journal at since and the working folder at cwd, certified by cert.
  // A change the look-up missed came after since, and its watches report it.
  void RememberFolder(const std::string& folder, const std::string& onDisk, uint64_t since,
                      const struct stat* cwd, Certificate&& cert) {
    if (!cert.watched) return;
    Watches watches;
    std::sort(cert.ids.begin(), cert.ids.end());
    cert.ids.erase(std::unique(cert.ids.begin(), cert.ids.end()), cert.ids.end());
    watches.ids = std::move(cert.ids);
    watches.since = since;
    watches.armed = true;
    watches.relative = cwd != nullptr;
    if (cwd) {
      watches.cwdDevice = cwd->st_dev;
      watches.cwdInode = cwd->st_ino;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (resolved_.size() >= kMaxCachedFolders) resolved_.clear();
    resolved_.insert_or_assign(folder, ResolvedFolder{onDisk, std::move(watches)});
  }

  // A folder remembered by KnownFolder that turned out not to be there.
  void ForgetFolder(std::string_view folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = resolved_.find(folder); it != resolved_.end()) resolved_.erase(it);
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    folders_.clear();
    missing_.clear();
    resolved_.clear();
  }

  // Whether the listing of folder, which this process is about to add an
  // entry to, is current now: trusted, watched, the folder's identity and
  // its watches unchanged. Only then may TakeOwnEntry bring it up to date.
  bool CurrentBeforeOwnChange(const std::string& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = folders_.find(folder);
    return it != folders_.end() && it->second.trusted && it->second.watches.armed &&
           it->second.id == FolderId(st) && StillHolds(it->second.watches);
  }

  // This process added name to folder: a listing that was current before
  // takes the name, the folder's new identity and the journal's counter
  // after this change, so the next look-up reads no listing. Any other
  // listing is left to its own checks, which see the change.
  void TakeOwnEntry(const std::string& folder, bool wasCurrent, const std::string& name) {
    if (!wasCurrent) return;
    struct stat st;
    const bool stands = stat(folder.c_str(), &st) == 0;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = folders_.find(folder);
    if (it == folders_.end()) return;
    if (!stands) {
      folders_.erase(it);
      return;
    }
    Listing& listing = it->second;
    std::string& slot = listing.byLowerName[LowerCopy(name)];
    if (slot.empty() || name < slot) slot = name;
    listing.id = FolderId(st);
    listing.watches.since = ChangeJournal::Instance().Drain();
  }

  uint64_t ListingsRead() const { return listingsRead_.load(); }

 private:
  static bool Read(const std::string& folder, const FolderId& id, Listing& out) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    Cache().listingsRead_.fetch_add(1);
    const bool timesKept = KeepsFolderTimes(dirfd(dir));
    // Armed before the entries are read: a change made while they are read
    // is reported after. Watched, a folder changed in this very tick can be
    // trusted too (a folder this process is filling always is).
    if (timesKept) out.watches = Arm(folder);
    out.trusted = timesKept && (out.watches.armed ||
                                Nanoseconds(now) - std::max(id.modified, id.changed) >= kRacyWindowNs);
    ReadNames(dir, out.byLowerName);
    closedir(dir);
    out.id = id;
    return true;
  }

  std::mutex mutex_;
  std::unordered_map<std::string, Listing> folders_;
  std::unordered_map<std::string, Proof, TextHash, std::equal_to<>> missing_;
  struct ResolvedFolder {
    std::string onDisk;
    Watches watches;
  };
  std::unordered_map<std::string, ResolvedFolder, TextHash, std::equal_to<>> resolved_;
  std::atomic<uint64_t> listingsRead_{0};
};

ListingCache& Cache() {
  static ListingCache cache;
  return cache;
}

// Splits "a/b/c" into "a/b" and "c"; "c" into "." and "c"; "/c" into "/" and "c".
void Split(const std::string& path, std::string& folder, std::string& leaf, bool& bare) {
  const size_t slash = path.rfind('/');
  bare = slash == std::string::npos;
  if (bare) {
    folder = ".";
    leaf = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    leaf = path.substr(slash + 1);
  }
}

std::string Join(const std::string& folder, const std::string& leaf, bool bare) {
  if (bare) return leaf;
  if (folder == "/") return "/" + leaf;
  return folder + "/" + leaf;
}

// Runs make, which creates the entry target names and answers whether it
// did, keeping the cached listing of target's folder up to date with it.
template <class Make>
bool MakeEntry(const std::string& target, Make make) {
  std::string folder, leaf;
  bool bare;
  Split(target, folder, leaf, bare);
  const bool current = Cache().CurrentBeforeOwnChange(folder);
  const bool made = make();
  const int error = errno;
  ChangeJournal::Batch::OwnChange();
  Cache().TakeOwnEntry(folder, current && made, leaf);
  errno = error;
  return made;
}

// Where input is on disk, every component matched case-insensitively (an
// exact name wins over other spellings), without opening it. Missing is
// certain; Unknown means a folder on the way could not be read, and the
// caller may still try the path as written.
//
// cert, when kept, gathers the watches the answer rests on.
Lookup Locate(std::string_view input, std::string& out, Proof& proof, Certificate* cert) {
  std::string_view view = input;
  while (view.size() > 1 && view.back() == '/') view.remove_suffix(1);
  // A folder already shown missing costs one read of the change journal (or
  // one stat), before anything is allocated.
  const size_t cut = view.rfind('/');
  const std::string_view parent = cut == std::string_view::npos ? std::string_view(".")
                                  : cut == 0                    ? "/"
                                                                : view.substr(0, cut);
  if (view.substr(cut == std::string_view::npos ? 0 : cut + 1).empty()) return Lookup::Unknown;
  if (Cache().KnownMissing(parent, proof)) return Lookup::Missing;
  const std::string path(view);
  std::string folder, leaf, folderOnDisk;
  bool bare;
  Split(path, folder, leaf, bare);
  struct stat st;
  const bool known = Cache().KnownFolder(folder, folderOnDisk, cert);
  if (known) {
    // Found before, and nothing that look-up rested on changed since.
  } else if (stat(folder.c_str(), &st) == 0) {
    folderOnDisk = folder;
  } else {
    // Found by a look-up of its own, remembered when all of it was watched.
    // Anything changed from here on counts as a change after it.
    const bool relative = folder[0] != '/';
    struct stat cwd {};
    const bool cwdKnown = !relative || stat(".", &cwd) == 0;
    const uint64_t since = ChangeJournal::Instance().Drain();
    Certificate above;
    const Lookup found = Locate(folder, folderOnDisk, proof, &above);
    if (found != Lookup::Found) {
      if (found == Lookup::Missing) Cache().RememberMissing(folder, proof);
      return found;
    }
    if (stat(folderOnDisk.c_str(), &st) != 0) return Lookup::Missing;
    if (cert) cert->Add(above);
    if (cwdKnown && S_ISDIR(st.st_mode))
      Cache().RememberFolder(folder, folderOnDisk, since, relative ? &cwd : nullptr,
                             std::move(above));
  }
  if (!known && !S_ISDIR(st.st_mode)) return Lookup::Missing;
  const bool keepBare = bare && folderOnDisk == ".";
  if (leaf == "." || leaf == "..") {
    if (cert) cert->watched = false;
    out = Join(folderOnDisk, leaf, keepBare);
    return stat(out.c_str(), &st) == 0 ? Lookup::Found : Lookup::Missing;
  }
  std::string actual;
  const Lookup found =
      Cache().Find(folderOnDisk, known ? nullptr : &st, leaf, actual, proof, cert);
  if (found == Lookup::Unknown && known) {
    // The folder remembered is not there (or cannot be read): look again.
    Cache().ForgetFolder(folder);
    return Locate(input, out, proof, cert);
  }
  if (found != Lookup::Found) return found;
  if (actual != leaf) {
    // Another spelling was listed first; the exact one wins when it exists.
    const std::string exact = Join(folderOnDisk, leaf, keepBare);
    if (stat(exact.c_str(), &st) == 0) actual = leaf;
  }
  out = Join(folderOnDisk, actual, keepBare);
  return Lookup::Found;
}

// Locate for one file operation: the change journal is read once for all
// the caches it asks.
Lookup Locate(std::string_view input, std::string& out, Proof& proof) {
  ChangeJournal::Batch batch;
  return Locate(input, out, proof, nullptr);
}

// The path to open for reading: the entry Locate finds, or the path as
// written when the disk could not tell. False when it surely does not exist.
bool PathToRead(const char* path, std::string& out) {
  Proof proof;
  switch (Locate(path, out, proof)) {
    case Lookup::Found:
      return true;
    case Lookup::Unknown:
      out = path;
      return true;
    case Lookup::Missing:
      break;
  }
  errno = ENOENT;
  return false;
}

// stat of the entry Resolve finds, without a second stat of a path that
// exists as written.
bool StatResolved(const char* path, struct stat& st) {
  if (!path || !*path) return false;
  if (stat(path, &st) == 0) return true;
  std::string found;
  Proof proof;
  return Locate(path, found, proof) == Lookup::Found && stat(found.c_str(), &st) == 0;
}

}  // namespace

bool WriteAll(int fd, const void* bytes, size_t size) {
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t wrote = write(fd, at, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    at += wrote;
    size -= size_t(wrote);
  }
  return true;
}

bool ReadAll(int fd, void* bytes, size_t size) {
  char* at = static_cast<char*>(bytes);
  while (size > 0) {
    const ssize_t got = read(fd, at, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= size_t(got);
  }
  return true;
}

bool ReadAllAt(int fd, void* bytes, size_t size, uint64_t at) {
  char* to = static_cast<char*>(bytes);
  while (size > 0) {
    if (at > uint64_t(INT64_MAX)) return false;
    const ssize_t got = pread(fd, to, size, off_t(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    at += uint64_t(got);
    size -= size_t(got);
  }
  return true;
}

bool Resolve(const std::string& input, std::string& out) {
  if (input.empty()) return false;
  struct stat st;
  if (stat(input.c_str(), &st) == 0) {
    out = input;
    return true;
  }
  Proof proof;
  return Locate(input, out, proof) == Lookup::Found;
}

bool RealPath(const std::string& path, std::string& out) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return false;
  out = real;
  std::free(real);
  return true;
}

std::string ResolveForWrite(const std::string& path) {
  std::string found;
  if (Resolve(path, found)) return found;
  std::string folder, leaf, folderOnDisk;
  bool bare;
  Split(path, folder, leaf, bare);
  if (bare || !Resolve(folder, folderOnDisk)) return path;
  return Join(folderOnDisk, leaf, false);
}

namespace {

// open(2) of a regular file only. The open itself never waits: a FIFO
// would block it until a peer appeared, and a device may too, so it opens
// without blocking, and anything but a regular file is closed again (errno
// EISDIR for a folder, EINVAL for the rest). The size it found is
// filled in when asked for. keepNonBlocking leaves O_NONBLOCK set, which
// reads and writes of a regular file do not heed, and saves a system call.
int OpenRegular(const std::string& path, int flags, uint64_t* size = nullptr,
                time_t* modified = nullptr, bool keepNonBlocking = false) {
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    close(fd);
    errno = folder ? EISDIR : EINVAL;
    return -1;
  }
  // F_SETFL takes only the status flags (O_APPEND here) and ignores the rest.
  if (!keepNonBlocking) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size) *size = uint64_t(st.st_size);
  if (modified) *modified = st.st_mtim.tv_sec;
  return fd;
}

// The open(2) flags of an fopen mode ("r", "wb", "a+", "wx"...); -1 for a
// mode fopen would refuse.
int FlagsOfMode(const char* mode) {
  const bool update = std::strchr(mode, '+') != nullptr;
  int flags;
  switch (mode[0]) {
    case 'r': flags = update ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return -1;
  }
  if (mode[0] != 'r' && std::strchr(mode, 'x')) flags |= O_EXCL;
  return flags;
}

}  // namespace

FILE* Open(const char* path, const char* mode) {
  if (!path || !*path || !mode || !*mode) return nullptr;
  const int flags = FlagsOfMode(mode);
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  std::string target;
  int fd = -1;
  if (mode[0] == 'r') {
    // Most reads of the engine look for pack entries that have no real file:
    // the cached listing answers those without a failed open.
    if (!PathToRead(path, target)) return nullptr;
    fd = OpenRegular(target, flags);
  } else {
    target = ResolveForWrite(path);
    MakeEntry(target, [&] {
      fd = OpenRegular(target, flags);
      return fd >= 0;
    });
  }
  if (fd < 0) return nullptr;
  // fdopen takes the mode without 'x' (the flags carry it).
  std::string fdMode;
  for (const char* c = mode; *c; ++c)
    if (*c != 'x') fdMode += *c;
  FILE* file = fdopen(fd, fdMode.c_str());
  if (!file) close(fd);
  return file;
}

int OpenForReading(const char* path, uint64_t* size, time_t* modified) {
  if (!path || !*path) return -1;
  std::string found;
  if (!PathToRead(path, found)) return -1;
  return OpenRegular(found, O_RDONLY, size, modified, true);
}

bool Stat(const char* path, Info& info) {
  struct stat st;
  if (!StatResolved(path, st)) return false;
  info.isDirectory = S_ISDIR(st.st_mode);
  info.size = uint64_t(st.st_size);
  info.modified = st.st_mtim.tv_sec;
  return true;
}

bool IsDirectory(const char* path) {
  Info info;
  return Stat(path, info) && info.isDirectory;
}

bool IsRegularFile(const char* path) {
  struct stat st;
  return StatResolved(path, st) && S_ISREG(st.st_mode);
}

bool MakeDirectory(const char* path) {
  if (!path || !*path) return false;
  const std::string target = ResolveForWrite(path);
  return MakeEntry(target, [&] { return mkdir(target.c_str(), 0777) == 0; });
}

bool MakeDirectories(const char* path) {
  if (!path || !*path) return false;
  if (IsDirectory(path)) return true;
  std::string text(path);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const size_t slash = text.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(text.substr(0, slash).c_str()))
    return false;
  return MakeDirectory(text.c_str()) || IsDirectory(text.c_str());
}

bool RemoveFile(const char* path) {
  std::string found;
  if (!path || !Resolve(path, found)) return false;
  const bool removed = unlink(found.c_str()) == 0;
  ChangeJournal::Batch::OwnChange();
  return removed;
}

bool RemoveDirectory(const char* path) {
  std::string found;
  if (!path || !Resolve(path, found)) return false;
  const bool removed = rmdir(found.c_str()) == 0;
  ChangeJournal::Batch::OwnChange();
  return removed;
}

bool List(const char* folder, std::vector<Entry>& out) {
  std::string found;
  if (!folder || !Resolve(*folder ? folder : ".", found)) return false;
  DIR* dir = opendir(found.c_str());
  if (!dir) return false;
  std::vector<Entry> entries;
  while (dirent* item = readdir(dir)) {
    Entry entry;
    entry.name = item->d_name;
    if (item->d_type == DT_DIR) {
      entry.isDirectory = true;
    } else if (item->d_type == DT_UNKNOWN || item->d_type == DT_LNK) {
      struct stat st;
      entry.isDirectory = fstatat(dirfd(dir), item->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const int order = CompareNoCase(a.name, b.name);
    return order != 0 ? order < 0 : a.name < b.name;
  });
  out.insert(out.end(), entries.begin(), entries.end());
  return true;
}

namespace {

bool Glob(const char* name, const char* pattern) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern && (*pattern == '?' || FoldCase(*pattern) == FoldCase(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

}  // namespace

bool MatchName(const char* name, const char* pattern) {
  if (!name || !pattern) return false;
  if (Glob(name, pattern)) return true;
  const size_t length = std::strlen(pattern);
  if (length >= 2 && pattern[length - 2] == '.' && pattern[length - 1] == '*') {
    const std::string shorter(pattern, length - 2);
    return Glob(name, shorter.c_str());
  }
  return false;
}

void* Map(const char* path, uint64_t* size) {
  uint64_t length = 0;
  const int fd = OpenForReading(path, &length);
  if (fd < 0) return nullptr;
  void* address;
  if (length == 0) {
    // mmap refuses empty ranges; an anonymous page stands in.
    address = mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
    address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  }
  close(fd);
  if (address == MAP_FAILED) return nullptr;
  if (size) *size = length;
  return address;
}

void Unmap(void* address, uint64_t size) {
  if (address) munmap(address, size ? size : 1);
}

namespace {

// A new file beside target, named target + ".tmp." + a number no file there
// has: made with O_EXCL, so nothing already there (another writer's file, a
// link leading elsewhere) is ever opened. -1 when none could be made.
int CreateTemporary(const std::string& target, std::string& name) {
  static std::atomic<uint32_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = target + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Puts the folder's entries on the disk, so that a rename inside it outlives
// a power cut. A file system that cannot sync folders (EINVAL) keeps the
// entries as it keeps them.
bool SyncFolderOf(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok;
}

}  // namespace

bool ReplaceFile(const char* path, const void* bytes, size_t size, bool synced) {
  if (!path || !*path || (!bytes && size)) return false;
  const std::string target = ResolveForWrite(path);
  const bool placed = MakeEntry(target, [&] {
    std::string temporary;
    const int fd = CreateTemporary(target, temporary);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes, size) && (!synced || fsync(fd) == 0);
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
  });
  return placed && (!synced || SyncFolderOf(target));
}

namespace {

// Whether name is stem + ".tmp.<pid>.<n>" of a process that no longer runs.
bool IsLeftoverOf(std::string_view name, std::string_view stem) {
  constexpr std::string_view kMark = ".tmp.";
  if (name.size() <= stem.size() + kMark.size() || name.substr(0, stem.size()) != stem ||
      name.substr(stem.size(), kMark.size()) != kMark)
    return false;
  const std::string_view rest = name.substr(stem.size() + kMark.size());
  const size_t dot = rest.find('.');
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (dot == std::string_view::npos || !digits(rest.substr(0, dot)) || !digits(rest.substr(dot + 1)))
    return false;
  const long long pid = std::atoll(std::string(rest.substr(0, dot)).c_str());
  if (pid <= 0 || pid > INT_MAX || pid == getpid()) return false;
  // A process that runs (or that this one may not signal) may still write it.
  return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Removes the leftovers in folder of every stem the predicate takes.
template <class Stem>
int RemoveLeftovers(const std::string& folder, Stem stemOf) {
  std::vector<Entry> entries;
  if (!List(folder.c_str(), entries)) return 0;
  int removed = 0;
  for (const Entry& entry : entries) {
    if (entry.isDirectory) continue;
    const size_t mark = entry.name.rfind(".tmp.");
    if (mark == std::string::npos) continue;
    const std::string stem = entry.name.substr(0, mark);
    if (!stemOf(stem) || !IsLeftoverOf(entry.name, stem)) continue;
    if (unlink((folder + "/" + entry.name).c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace

int RemoveLeftoverTemporaries(const char* path) {
  if (!path || !*path) return 0;
  const std::string target = ResolveForWrite(path);
  const size_t slash = target.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return RemoveLeftovers(folder, [&base](const std::string& stem) { return stem == base; });
}

int RemoveLeftoverTemporariesIn(const char* folder, const char* ending) {
  if (!folder || !*folder || !ending) return 0;
  const std::string_view end(ending);
  return RemoveLeftovers(folder, [end](const std::string& stem) {
    return stem.size() > end.size() && stem.compare(stem.size() - end.size(), end.size(), end) == 0;
  });
}

TreeWriter::TreeWriter(std::string root) : root_(std::move(root)) {}

TreeWriter::Folder* TreeWriter::Known(const std::string& path) {
  auto it = folders_.find(path);
  if (it != folders_.end()) return &it->second;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  Folder& folder = folders_[path];
  if (DIR* dir = opendir(path.c_str())) {
    ReadNames(dir, folder.byLowerName);
    closedir(dir);
    folder.listed = true;
  }
  return &folder;
}

std::string TreeWriter::Find(const Folder& folder, const std::string& path,
                             const std::string& name) const {
  struct stat st;
  if (!folder.listed) return stat((path + "/" + name).c_str(), &st) == 0 ? name : std::string();
  auto it = folder.byLowerName.find(LowerCopy(name));
  if (it == folder.byLowerName.end()) return {};
  // Another spelling was listed first; the exact one wins when it exists.
  if (it->second != name && stat((path + "/" + name).c_str(), &st) == 0) return name;
  return it->second;
}

namespace {

// The components of a relative path, "" and "." left out.
std::vector<std::string_view> Components(std::string_view relative) {
  std::vector<std::string_view> parts;
  for (size_t start = 0; start < relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace

TreeWriter::Folder* TreeWriter::Walk(std::string_view relative, bool make, std::string& path) {
  const std::vector<std::string_view> parts = Components(relative);
  // Refused before anything is made.
  if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return nullptr;
  path = root_;
  Folder* folder = Known(path);
  for (size_t i = 0; folder && i < parts.size(); ++i) {
    const std::string name(parts[i]);
    const std::string actual = Find(*folder, path, name);
    if (!actual.empty()) {
      path += "/" + actual;
      folder = Known(path);
      continue;
    }
    if (!make) return nullptr;
    path += "/" + name;
    Folder* parent = folder;
    const bool madeHere = mkdir(path.c_str(), 0777) == 0;
    ChangeJournal::Batch::OwnChange();
    if (madeHere) {
      folder = &folders_[path];
      folder->listed = true;
    } else {
      // Made by someone else meanwhile, or not at all.
      folder = Known(path);
    }
    if (folder) parent->byLowerName[LowerCopy(name)] = name;
  }
  return folder;
}

bool TreeWriter::MakeFolders(std::string_view relative) {
  std::string path;
  return Walk(relative, true, path) != nullptr;
}

bool TreeWriter::WriteFile(std::string_view relative, const void* bytes, size_t size) {
  if (!bytes && size) return false;
  const size_t slash = relative.rfind('/');
  const std::string leaf(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
  if (leaf.empty() || leaf == "." || leaf == "..") return false;
  std::string path;
  Folder* folder =
      Walk(slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash), false,
           path);
  if (!folder) return false;
  const std::string found = Find(*folder, path, leaf);
  const std::string target = path + "/" + (found.empty() ? leaf : found);
  // A name the folder does not hold yet is made new (O_EXCL): what that
  // opens is a regular file of our own, so it needs no check. Anything
  // else, a name that is there or has appeared since the listing, is
  // opened as it is, without waiting (a pipe without a reader would hold
  // the writer forever), and must turn out to be a regular file (as Open).
  int fd = -1;
  if (found.empty()) fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const bool made = fd >= 0;
  if (!made)
    fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  ChangeJournal::Batch::OwnChange();
  if (found.empty()) folder->byLowerName[LowerCopy(leaf)] = leaf;
  struct stat st;
  bool ok = (made || (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))) && WriteAll(fd, bytes, size);
  ok = close(fd) == 0 && ok;
  return ok;
}

void ForgetListings() { Cache().Clear(); }

uint64_t ListingsRead() { return Cache().ListingsRead(); }

std::string ExecutablePath() {
  // The link's length is not known in advance: grow until it fits.
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    if (size_t(n) < path.size()) {
      path.resize(size_t(n));
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.ends_with(deleted))
    path.resize(path.size() - deleted.size());
  return path;
}

}  // namespace disk
