/*
 * Unpacks an archive in four passes over one plan: check every entry, inflate the files into
 * temporaries, look for folders in the way, rename. The plan carries the state between passes: an
 * entry's temporary name is set only while that file exists and is not yet renamed, so a failure
 * at any point can hand the whole plan to RemoveTemporaries. ArchiveDownloadLimit works from the
 * same limits, before there is an archive to open.
 */
#include "updater/zip/ArchiveUnpacker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files/DiskFiles.h"
#include "updater/update/TemporaryLedger.h"
#include "updater/zip/ZipReader.h"

namespace updater {
namespace {

struct Planned {
  uint64_t index;
  std::string path;
  bool folder;
  mode_t mode;
  time_t modified;
  std::string temporary;
};

// An entry without permission bits gets the usual defaults. Otherwise write access for group and
// others is cleared and the owner's access added: a file stored as 0777 becomes 0755, one stored
// as 0444 becomes 0644.
mode_t MaskedMode(const ZipItem& item, bool folder) {
  const mode_t stored = item.UnixMode() & 0777;
  if (stored == 0) return folder ? 0755 : 0644;
  return (stored & 0755) | (folder ? 0700 : 0600);
}

UnpackResult Refuse(const std::string& what, const std::string& why) {
  UnpackResult result;
  result.error = what.empty() ? why : "\"" + what + "\": " + why;
  return result;
}

void RemoveTemporaries(const std::vector<Planned>& plan) {
  for (const Planned& entry : plan)
    if (!entry.temporary.empty()) unlink(entry.temporary.c_str());
}

// Compares before adding, so the sum cannot wrap. The cap is INT64_MAX because Downloader takes
// its sizes as int64_t.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  constexpr uint64_t kMost = INT64_MAX;
  return b >= kMost || a >= kMost - b ? kMost : a + b;
}

}  // namespace

uint64_t ArchiveDownloadLimit(const UnpackLimits& limits) {
  constexpr uint64_t kLongest = 65535;  // a name, an extra field, a comment
  // The fixed parts are the local header, the central header and the zip64 data descriptor. The
  // five long fields are the name and the extra field, each stored twice, and the comment, stored
  // once: 100 + 5 * 65535 = 327775 bytes per entry.
  constexpr uint64_t kEntryRecords = 30 + 46 + 24 + 5 * kLongest;
  constexpr uint64_t kEndRecords = 56 + 20 + 22 + kLongest;
  // Dividing the maximum first shows whether the product would overflow, without computing it.
  const uint64_t headers = limits.maxEntries > uint64_t(INT64_MAX) / kEntryRecords
                               ? uint64_t(INT64_MAX)
                               : limits.maxEntries * kEntryRecords;
  const uint64_t data = SaturatingAdd(limits.maxTotalBytes, limits.maxTotalBytes / 1024);
  return SaturatingAdd(SaturatingAdd(data, headers), kEndRecords);
}

UnpackResult UnpackArchive(const std::string& archive, const GameTree& tree,
                           const UnpackLimits& limits, TemporaryLedger* ledger) {
  ZipReader reader;
  if (!reader.Open(archive.c_str(), limits.maxEntries))
    return Refuse("", "not a zip archive, a damaged one, or more than " +
                          std::to_string(limits.maxEntries) + " entries");

  // Check every entry before writing anything.
  std::vector<Planned> plan;
  // Open has already held the count to maxEntries, so this reservation is bounded.
  plan.reserve(reader.Count());
  uint64_t total = 0;
  for (uint64_t i = 0; i < reader.Count(); ++i) {
    ZipItem item;
    if (!reader.Item(i, item)) return Refuse("", "damaged directory entry");
    if (item.IsSymbolicLink()) return Refuse(item.name, "symbolic links are not unpacked");
    if (item.IsEncrypted()) return Refuse(item.name, "encrypted entry");
    if (item.method != 0 && item.method != 8) return Refuse(item.name, "unknown method");
    const bool folder = item.IsFolder();
    std::string path, reason;
    if (!tree.Resolve(item.name, path, &reason, folder)) return Refuse(item.name, reason);
    // total never exceeds the limit, so the subtraction cannot wrap, while total + item.size
    // could. With a limit of 100 and 60 bytes planned, an entry of 40 passes and one of 41 is
    // refused.
    if (item.size > limits.maxTotalBytes - total)
      return Refuse(item.name, "the archive unpacks to more than " +
                                   std::to_string(limits.maxTotalBytes) + " bytes");
    total += item.size;
    plan.push_back({i, path, folder, MaskedMode(item, folder), item.modified, {}});
  }

  // Inflate every file into a temporary file beside its target.
  UnpackResult result;
  for (Planned& entry : plan) {
    if (entry.folder) {
      if (!tree.MakeParentFolders(entry.path) || !tree.MakeFolder(entry.path)) {
        RemoveTemporaries(plan);
        return Refuse(entry.path, "the folder cannot be created");
      }
      ++result.folders;
      continue;
    }
    // An archive need not list its folders, so each file makes its own parents; result.folders
    // counts only the listed ones.
    if (!tree.MakeParentFolders(entry.path)) {
      RemoveTemporaries(plan);
      return Refuse(entry.path, "its folder cannot be created");
    }
    // Noting comes first so that a run killed right after the file is made still leaves a trace
    // for the next start to clean up.
    if (ledger) ledger->Note(TemporaryLedger::kTemporaries, entry.path);
    std::string temporary = TemporaryTemplate(entry.path);
    // mkostemp writes the final name into the buffer, so the entry takes the name only after
    // success.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
      RemoveTemporaries(plan);
      return Refuse(entry.path, std::strerror(errno));
    }
    entry.temporary = temporary;
    // Extract returns false for a failed write as well as for bad data; this flag tells the two
    // apart in the message.
    bool written = true;
    const bool extracted = reader.Extract(entry.index, [&](const char* data, size_t size) {
      written = disk::WriteAll(fd, data, size);
      return written;
    });
    // mkostemp creates the file readable by its owner only. The mode is set before the rename, so
    // the file never appears under its real name with the wrong one.
    fchmod(fd, entry.mode);
    if (entry.modified >= 0) {
      // Set after the last write, which would change the time again. UTIME_OMIT leaves the access
      // time alone.
      const timespec times[2] = {{0, UTIME_OMIT}, {entry.modified, 0}};
      futimens(fd, times);
    }
    // On the disk before its rename: a crash leaves the old file or the new.
    const bool synced = !extracted || fsync(fd) == 0;
    // close stands first in the condition so the descriptor is released even when the sync failed.
    const bool closed = close(fd) == 0 && synced;
    if (!extracted || !closed) {
      RemoveTemporaries(plan);
      return Refuse(entry.path,
                    !written || !closed ? "cannot be written" : "damaged data (size or CRC)");
    }
  }

  // A file cannot take the place of a folder, one on disk or one the archive
  // made: found before the first rename, so the tree keeps its files.
  for (const Planned& entry : plan) {
    // This has to wait until every folder exists: an archive with the files "a" and "a/b" makes
    // "a" a folder while inflating the second.
    struct stat st;
    if (!entry.folder && lstat(entry.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      RemoveTemporaries(plan);
      return Refuse(entry.path, "a folder has that name");
    }
  }

  // Everything arrived: put the files in place.
  for (Planned& entry : plan) {
    if (entry.folder) continue;
    if (rename(entry.temporary.c_str(), entry.path.c_str()) != 0) {
      const std::string why = std::strerror(errno);
      RemoveTemporaries(plan);
      return Refuse(entry.path, "cannot be put in place: " + why);
    }
    // Cleared because the temporary name no longer exists; a later failure must not try to remove
    // it.
    entry.temporary.clear();
    ++result.files;
  }
  result.ok = true;
  return result;
}

}  // namespace updater
