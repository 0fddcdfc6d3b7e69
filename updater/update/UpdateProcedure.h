#pragma once
// The update procedure: one pass over the server's index.
//
//   1. The old "index.idx" in the updater's folder is removed and the new one
//      downloaded (whole or not at all, and stopped once it passes
//      kIndexSizeLimit); a failed download stops the update.
//   2. The index must start with its header; each record is then handled in
//      turn, a failure moving on to the next record:
//      - the path must lie inside the game tree (GameTree) and the size be a
//        decimal number, or the record is refused;
//      - a record whose size line equals the local size text is current and
//        causes no request;
//      - otherwise the file is downloaded to P + ".tmp" (for a file that is
//        not an archive, exactly the index's size must arrive; an archive may
//        be as large as ArchiveDownloadLimit allows). A download is stopped
//        as soon as it passes its size;
//      - a path containing ".zip" is an archive: it is unpacked into the tree
//        (ArchiveUnpacker) and its download deleted;
//      - any other file is swapped in: it takes the old file's permissions
//        (an updated program still runs), the old file stays reachable under
//        its backup name (P.<size>.bak, one more ".bak" while that name is
//        taken, up to three times) while rename() puts the new file in its
//        place atomically, then the backup name is removed. A new file keeps
//        the download's 0644.
//   3. "index.idx" is deleted. An index that is rejected or lists nothing
//      stays on disk for the operator to look at.
//
// The log gets one line for each record, a word and the index's path:
//
//   updated   ../Data/a.pak (1048576 bytes)
//   current   ../Data/b.pak
//   unpacked  ../Data/maps.zip (12 files)
//   refused   ../../etc/x: the path leaves the game folder
//   failed    ../Data/c.pak: the server answered 404 (not found)
//
// (paths and reasons made printable: control bytes as \xHH), and a line for
// a stop before the records.
//
// A run stopped by SIGINT, SIGTERM or SIGHUP removes the index on its way
// out; the temporary files of a run stopped in any way are removed at the
// next run's start (TemporaryLedger).
//
// Downloads go through a Downloader: the download dialog in the program,
// the console or a test's fake elsewhere.

#include <cstdint>
#include <functional>
#include <string>

#include "updater/update/UpdaterOptions.h"

namespace updater {

class Downloader {
 public:
  virtual ~Downloader() = default;
  // Downloads address into target, replacing it only when the whole file
  // arrived (expectedSize bytes, when not -1). A body longer than maxSize
  // (when not -1) is a failure, stopped as soon as it passes that size.
  // True on success.
  virtual bool Download(const std::string& address, const std::string& target,
                        int64_t expectedSize, int64_t maxSize) = 0;
  // Why the last download failed, in plain words ("the server answered 404
  // (not found)"); empty when it cannot say.
  virtual std::string LastFailure() const { return std::string(); }
};

struct UpdateReport {
  enum Stop { kCompleted, kNoFolder, kNoServer, kIndexNotDownloaded, kIndexUnreadable, kBadHeader };
  Stop stop = kCompleted;
  int current = 0;   // records already up to date
  int updated = 0;   // files swapped in
  int unpacked = 0;  // archives unpacked
  int failed = 0;    // downloads, unpacking or swaps that failed
  int refused = 0;   // records refused (path or size)

  // 0 all done, 1 the update could not run, 2 some records failed.
  int ExitCode() const;
};

using UpdateLog = std::function<void(const std::string& line)>;

UpdateReport RunUpdate(const UpdaterOptions& options, Downloader& downloader,
                       const UpdateLog& log = {});

class TemporaryLedger;

// Puts download in place of path: the download takes the old file's
// permissions (without set-id bits), the old file a backup name (from its
// size text, noted in ledger when given), an atomic rename, the backup
// removed. False with errno when the permissions could not be given or the
// rename failed (the download then stays under its own name, the old file
// untouched).
bool SwapIn(const std::string& path, const std::string& download, const std::string& sizeText,
            TemporaryLedger* ledger = nullptr);

}  // namespace updater
